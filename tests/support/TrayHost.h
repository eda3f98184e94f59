#pragma once

#include <QRect>

namespace oz::test {

// Where the display's tray host (trayer) shows a docked icon, in screen
// coordinates, as the X server has it; an empty rectangle while nothing is
// docked. Under Wine QSystemTrayIcon::geometry() is always empty (Wine's
// Shell_NotifyIconGetRect is a stub), so the tests ask the X server instead;
// the test program's icon is the only one in the tray.
QRect trayIconInHost();

} // namespace oz::test
