#pragma once

#include <QImage>

namespace oz {

constexpr int reportLogoWidth = 65;
constexpr int reportLogoHeight = 18;

// The logo in the report's page footer: 65 x 18 pixels, 8 bits per pixel.
QImage reportLogo();

} // namespace oz
