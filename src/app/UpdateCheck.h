#pragma once

namespace oz {

class MainWindow;

// The update check at start: reads the five update keys (the program INI
// file, then the suite's settings file, which wins), asks the update server
// for a newer build and, when one has been fetched, logs it, tells the user,
// starts the installer and asks the program to end.
void Aktualizaceprogr(MainWindow& window);

} // namespace oz
