/*
 * Finds a docked tray icon on the X display and checks what it shows. trayIconInHost asks xdotool
 * for the panel window and xwininfo for that window's tree, then takes the first icon-sized child.
 * trayIconPlace uses that place only when Qt reported an empty one under Wine. showsPicture grabs
 * that rectangle of the screen and looks for a strongly green pixel.
 */
#include "TrayHost.h"

#include "HostTools.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>

namespace oz::test {

namespace {

// Gives empty text whenever the tool returns anything but 0, which callers take as nothing found.
QString run(const QString& tool, const QStringList& arguments)
{
    QByteArray out;
    if (runHostTool(tool, arguments, &out, 5000) != 0)
        return {};
    return QString::fromLocal8Bit(out);
}

} // namespace

QRect trayIconInHost()
{
    // Only the first window xdotool lists is used; with no window at all there is no icon.
    const QString panel =
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("^panel$")})
            .section(u'\n', 0, 0)
            .trimmed();
    if (panel.isEmpty())
        return {};
    const QString tree =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), panel, QStringLiteral("-tree")});
    // "     0x20002e (has no name): ()  20x30+179+1  +1259+993": size, place in
    // the parent, place on the screen. The first icon-sized child is the icon.
    static const QRegularExpression child(
        QStringLiteral(R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)"),
        QRegularExpression::MultilineOption);
    for (auto it = child.globalMatch(tree); it.hasNext();) {
        const auto m = it.next();
        const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
        // Both sides must lie from 16 to 64 to count as the icon: the example's 20x30 qualifies
        // and gives the screen place (1259, 993) with that size.
        if (w >= 16 && w <= 64 && h >= 16 && h <= 64)
            return QRect(m.captured(3).toInt(), m.captured(4).toInt(), w, h);
    }
    return {};
}

QRect trayIconPlace(const QRect& reported)
{
    // Wine cannot tell the icon's place; the tray host can.
    return reported.isEmpty() && underWine() ? trayIconInHost() : reported;
}

bool showsPicture(const QRect& place)
{
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                            .toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // A pixel counts as picture when its green beats both red and blue by more than 60,
            // e.g. (10, 200, 30); a grey such as (128, 128, 128) does not.
            if (c.green() > c.red() + 60 && c.green() > c.blue() + 60)
                return true;
        }
    return false;
}

} // namespace oz::test
