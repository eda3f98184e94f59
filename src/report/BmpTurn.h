#pragma once

#include <QByteArray>
#include <QImage>

namespace oz {

// Turns the picture of an uncompressed bottom-up BMP file by 90 degrees
// counter-clockwise: the top edge becomes the left edge. Works on the stored
// rows directly, so every depth keeps its pixel values and colour table; the
// headers are copied with width and height exchanged. Raises BmpError.
QByteArray turnBmp90(const QByteArray& bmp);

// The same turn for an image, through a BMP file of the given depth in
// memory.
QImage turnImage90(const QImage& image, int bitsPerPixel);

} // namespace oz
