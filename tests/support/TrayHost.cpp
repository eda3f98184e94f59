#include "TrayHost.h"

#include "HostTools.h"

#include <QRegularExpression>

namespace oz::test {

namespace {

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
        if (w >= 16 && w <= 64 && h >= 16 && h <= 64)
            return QRect(m.captured(3).toInt(), m.captured(4).toInt(), w, h);
    }
    return {};
}

} // namespace oz::test
