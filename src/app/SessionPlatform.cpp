/*
 * Decides from environment variables whether to ask Qt for xcb and whether the program runs under
 * XWayland; both treat a set WAYLAND_DISPLAY or an XDG_SESSION_TYPE of wayland as a Wayland
 * session.
 */
#include "app/SessionPlatform.h"

namespace oz {

namespace {

bool waylandSession(const QProcessEnvironment& environment)
{
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           environment.value(QStringLiteral("XDG_SESSION_TYPE")) == u"wayland";
}

} // namespace

QByteArray preferredPlatform(const QProcessEnvironment& environment)
{
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        return {};
    const bool xwayland = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    // Without DISPLAY there is no X server to join, so Qt keeps its own choice.
    return waylandSession(environment) && xwayland ? QByteArrayLiteral("xcb") : QByteArray();
}

bool runsOnXWayland(const QString& platformName, const QProcessEnvironment& environment)
{
    return platformName == u"xcb" && waylandSession(environment);
}

} // namespace oz
