#pragma once

#include <QPixmap>

namespace oz {

// The settings window's picture, 212 × 210: heading, white turning to gold,
// the footer band, and a fuchsia strip on the right that is cut out of the
// window's shape.
QPixmap settingsBackground();

inline constexpr QRgb cutOutColour = 0xFFFF00FF;
inline constexpr QSize settingsSize(212, 210);

} // namespace oz
