#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

namespace oz {

// The windowing platform the program asks Qt for, or empty to leave Qt its
// own choice. Under Wayland a client cannot place its windows, so the alert
// could not sit in the corner of the work area; when the session offers
// XWayland the program runs as an X client there. A platform the user set
// in QT_QPA_PLATFORM always wins.
QByteArray preferredPlatform(const QProcessEnvironment& environment);

// Whether the program runs as an X client inside a Wayland session.
bool runsOnXWayland(const QString& platformName, const QProcessEnvironment& environment);

} // namespace oz
