#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace oz {

// Where the parts of the alert lie, its colours and fonts, and how its
// background is painted. Rows and columns are counted from the window's
// top-left corner.
namespace AlertLook {

constexpr int Width = 350;
constexpr int Height = 100;
constexpr int CaptionRows = 8; // rows 0..7; row 8 stays button face
constexpr int BodyTop = 9;
constexpr int BodyBottom = 98;
constexpr QPoint IconPos{8, 13};
constexpr QPoint HeaderPos{45, 13};
constexpr int MessageLeft = 53;
constexpr int ButtonSize = 15;
constexpr int ButtonTop = 10;
constexpr int CloseRightGap = 2;
constexpr int DropDownOffset = 16;

inline const QColor CaptionTop{0xFF, 0xFF, 0xFF};
inline const QColor CaptionBottom{0xE6, 0xA2, 0x02};
inline const QColor BodyTopColor{0xE6, 0xA2, 0x02};
inline const QColor BodyBottomColor{0xFF, 0xFF, 0xFF};
inline const QColor Frame{0x80, 0x80, 0x80};
inline const QColor HeaderColor{0x80, 0x00, 0x00};
inline const QColor LinkColor{0x00, 0x00, 0x80};
inline const QColor ButtonBorder{0x00, 0x33, 0x66};
inline const QColor ButtonHover{0xB5, 0xBE, 0xD6};
inline const QColor ButtonDown{0x99, 0x99, 0xCC};

// Bottom-right corner of the work area.
QRect placement(const QRect& workArea);
QRect closeButtonRect();
QRect dropDownButtonRect();

// Colour of band `band` of `bands` running from `top` to `bottom`; the first
// band has the top colour and the last the bottom one.
QColor bandColor(const QColor& top, const QColor& bottom, int band, int bands);
// One band per row, or 32 bands from 255 rows on.
void paintGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& bottom);
void paintGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& bottom,
                   int bands);

// The notice texts separate lines with a carriage return (13).
QString withLineBreaks(const QString& text);

QFont headerFont();
QFont messageFont();

} // namespace AlertLook

} // namespace oz
