// Stands in for the programs the watcher starts on Windows (pdftk, the
// installer). With an exit code as its argument it writes its working
// folder and how it was asked to show its window to "here.txt" there, and
// ends with that code; without arguments it leaves "started" beside itself.
#include <fstream>
#include <string>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::string self = argv[0];
        std::ofstream(self.substr(0, self.find_last_of("\\/") + 1) + "started") << "started\n";
        return 0;
    }
    char dir[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, dir);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const bool hidden = (startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow == SW_HIDE;
    std::ofstream("here.txt") << dir << "\n" << (hidden ? "hidden" : "shown") << "\n";
    return std::stoi(argv[1]);
}
