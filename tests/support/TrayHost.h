#pragma once

#include <QRect>

namespace oz::test {

// Where the display's tray host (trayer) shows a docked icon, in screen
// coordinates, as the X server has it; an empty rectangle while nothing is
// docked. Under Wine QSystemTrayIcon::geometry() is always empty (Wine's
// Shell_NotifyIconGetRect is a stub), so the tests ask the X server instead;
// the test program's icon is the only one in the tray.
QRect trayIconInHost();

// Where the icon is on the screen: where Qt says it is (reported, the
// icon's geometry()), or under Wine where the tray host has it.
QRect trayIconPlace(const QRect& reported);

// Whether the screen shows the program's picture (its green arrow) in the
// place, or only the tray's ground.
bool showsPicture(const QRect& place);

} // namespace oz::test
