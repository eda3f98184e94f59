#pragma once

class QWidget;

namespace oz::Taskbar {

// Keeps a top-level window off the taskbar and the pager every time it is
// shown: the program lives in the tray and has no taskbar button, ever.
// Qt's tool windows are only typed as utility windows on X11, which many
// taskbars still list. Does nothing where the platform needs no help.
void keepOff(QWidget* window);

} // namespace oz::Taskbar
