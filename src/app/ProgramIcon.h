#pragma once

#include <QIcon>
#include <QImage>

namespace oz::ProgramIcon {

// The program's picture: a person's head and shoulders with a green arrow
// pointing at the head, drawn for 16, 24, 32 and 48 pixels.
QImage image(int size);
QIcon icon();
// The picture while the server cannot be reached.
QImage awayImage(int size);
QIcon awayIcon();
// A fully transparent 16 × 16 icon, the "off" phase of blinking.
QIcon emptyIcon();

} // namespace oz::ProgramIcon
