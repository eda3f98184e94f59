/*
 * Paints an image as filled rectangles. runsOf splits each row into runs of one colour.
 * paintPixels carries a run down when the row below has a run with the same x, width and colour,
 * so a barcode bar becomes one tall rectangle. A run is filled once it stops continuing, and runs
 * still open after the last row are filled at the bottom.
 */
#include "report/PixelPainter.h"

#include <QPainter>
#include <QVector>

namespace oz {

namespace {

struct Run
{
    int x;
    int width;
    QRgb colour;
    int top; // first row of the rectangle the run belongs to

    // top is left out, since a matched run inherits it.
    bool sameAs(const Run& o) const { return x == o.x && width == o.width && colour == o.colour; }
};

QVector<Run> runsOf(const QImage& image, int y)
{
    QVector<Run> runs;
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width();) {
        int end = x + 1;
        while (end < image.width() && line[end] == line[x])
            ++end;
        runs.append({x, end - x, line[x], y});
        x = end;
    }
    return runs;
}

} // namespace

void paintPixels(QPainter& painter, const QPointF& topLeft, double pixel, const QImage& source)
{
    if (source.isNull())
        return;
    // RGB32 lets every row be read as QRgb values.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    auto fill = [&](const Run& run, int bottom) {
        painter.fillRect(QRectF(topLeft.x() + run.x * pixel, topLeft.y() + run.top * pixel,
                                run.width * pixel, (bottom - run.top) * pixel),
                         QColor(run.colour));
    };
    QVector<Run> open;
    for (int y = 0; y < image.height(); ++y) {
        QVector<Run> runs = runsOf(image, y);
        // Both lists are ordered by x: walk them together.
        int i = 0;
        for (Run& run : runs) {
            // An open run starting left of this one can no longer continue, so it is painted down
            // to row y.
            while (i < open.size() && open[i].x < run.x)
                fill(open[i++], y);
            // An open run at the same x but of another width or colour is not used here; the next
            // loop pass or the tail loop paints it.
            if (i < open.size() && open[i].sameAs(run))
                run.top = open[i++].top;
        }
        while (i < open.size())
            fill(open[i++], y);
        open = std::move(runs);
    }
    // Runs still open after the last row reach the image's bottom edge.
    for (const Run& run : std::as_const(open))
        fill(run, image.height());
}

} // namespace oz
