#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

namespace oz {

// Paints an image as filled rectangles, one per run of equal pixels (runs
// that repeat on the next rows grow downwards), each pixel `pixel` device
// units square from `topLeft`. Qt's PDF output stores images as JPEG, which
// smears one-pixel bars; rectangles stay exact on every device.
void paintPixels(QPainter& painter, const QPointF& topLeft, double pixel, const QImage& image);

} // namespace oz
