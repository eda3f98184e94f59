#pragma once

namespace oz {

class Clock;
class MessageBox;
class Processes;
class Shell;
class SoundPlayer;

// The OS services the windows use; tests give recording stand-ins.
struct Services
{
    MessageBox* messageBox = nullptr;
    Shell* shell = nullptr;
    Processes* processes = nullptr;
    SoundPlayer* sound = nullptr;
    Clock* clock = nullptr;
};

} // namespace oz
