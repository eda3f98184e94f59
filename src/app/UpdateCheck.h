#pragma once

#include "app/AppPaths.h"

#include <functional>

namespace oz {

class Clock;
class ErrorReporter;
class MessageBox;
class Processes;

// What the update check needs of the program.
struct UpdateCheckNeeds
{
    AppPaths paths;              // the INI files, the logs' folders, the program file
    Clock& clock;                // the Update log's time
    MessageBox& messageBox;      // tells the user the program is being updated
    Processes& processes;        // starts the installer
    const ErrorReporter& errors; // an installer that cannot start
    // Asks the program to end once start-up is over.
    std::function<void()> requestEnd;
    // Hides every window of the program.
    std::function<void()> hideWindows;
};

// The update check at start: reads the update keys (the program INI file,
// then the suite's settings file, which wins), asks the update server for a
// newer build and, when one has been fetched, logs it, tells the user,
// starts the installer and asks the program to end.
void Aktualizaceprogr(const UpdateCheckNeeds& needs);

} // namespace oz
