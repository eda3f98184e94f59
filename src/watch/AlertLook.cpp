/*
 * Fixed geometry, colours and fonts for the alert window: its place in the bottom-right corner of
 * the work area, the close and drop-down button rectangles in window coordinates, a banded
 * vertical gradient, and text with line breaks made uniform.
 */
#include "watch/AlertLook.h"

#include <QPainter>

namespace oz {

namespace AlertLook {

QRect placement(const QRect& workArea)
{
    // The window's bottom-right corner meets the work area's bottom-right corner.
    return QRect(workArea.x() + workArea.width() - Width, workArea.y() + workArea.height() - Height,
                 Width, Height);
}

QRect closeButtonRect()
{
    return QRect(Width - CloseRightGap - ButtonSize, ButtonTop, ButtonSize, ButtonSize);
}

QRect dropDownButtonRect()
{
    return closeButtonRect().translated(-DropDownOffset, 0);
}

QColor bandColor(const QColor& top, const QColor& bottom, int band, int bands)
{
    if (bands <= 1)
        return top;
    // Linear interpolation per channel: top 0, bottom 255, bands 5, band 2 gives 0 + 255*2/4 =
    // 127. The last band reaches the bottom colour exactly.
    const auto mix = [&](int a, int b) { return a + (b - a) * band / (bands - 1); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                  mix(top.blue(), bottom.blue()));
}

void paintGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& bottom)
{
    // Rectangles under 255 pixels high get one band per pixel row; taller ones get 32 bands.
    paintGradient(painter, rect, top, bottom, rect.height() < 255 ? rect.height() : 32);
}

void paintGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& bottom,
                   int bands)
{
    const int h = rect.height();
    if (h <= 0 || bands <= 0)
        return;
    for (int band = 0; band < bands; ++band) {
        // Integer edges make bands meet without gaps: height 10 in 3 bands gives edges 0, 3, 6,
        // 10.
        const int y0 = rect.top() + h * band / bands;
        const int y1 = rect.top() + h * (band + 1) / bands;
        if (y1 > y0)
            painter.fillRect(QRect(rect.left(), y0, rect.width(), y1 - y0),
                             bandColor(top, bottom, band, bands));
    }
}

QString withLineBreaks(const QString& text)
{
    QString out = text;
    // CR LF is replaced first, so it becomes one separator instead of two.
    out.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    out.replace(QLatin1Char('\r'), QChar::LineSeparator);
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return out;
}

QFont headerFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

QFont messageFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

} // namespace AlertLook

} // namespace oz
