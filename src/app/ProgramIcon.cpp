/*
 * Draws the program picture with QPainter on a 48-unit grid scaled to the asked size, and builds
 * icons from it. image paints shoulders, head and an arrow; awayImage starts from image, fades it
 * and adds a red disc with a white cross. inAllSizes renders either drawing function at 16, 24, 32
 * and 48 pixels into one QIcon, and emptyIcon is a transparent 16-pixel pixmap.
 */
#include "app/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace oz::ProgramIcon {

QImage image(int size)
{
    // Premultiplied ARGB filled transparent, so everything outside the drawing stays see-through.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in a 48 × 48 space; for size 16 each unit is a third of a pixel.
    p.scale(size / 48.0, size / 48.0);

    // shoulders
    QPainterPath body;
    // The outline starts and ends at y 47, the bottom of the grid, and closes along it.
    body.moveTo(6, 47);
    body.cubicTo(6, 34, 14, 29, 24, 29);
    body.cubicTo(34, 29, 42, 34, 42, 47);
    body.closeSubpath();
    QLinearGradient suit(0, 29, 0, 47);
    suit.setColorAt(0, QColor(0x3A, 0x5F, 0xA8));
    suit.setColorAt(1, QColor(0x1C, 0x33, 0x66));
    p.setPen(QPen(QColor(0x10, 0x20, 0x40), 1.5));
    p.setBrush(suit);
    p.drawPath(body);

    // head
    QRadialGradient skin(22, 15, 12);
    skin.setColorAt(0, QColor(0xFF, 0xE0, 0xC0));
    skin.setColorAt(1, QColor(0xE0, 0xA0, 0x70));
    p.setPen(QPen(QColor(0x80, 0x50, 0x30), 1.5));
    p.setBrush(skin);
    p.drawEllipse(QRectF(14, 5, 20, 22));

    // green arrow from the upper right towards the head
    QPainterPath arrow;
    arrow.moveTo(47, 3);
    arrow.lineTo(41, 3);
    arrow.lineTo(43, 5.5);
    arrow.lineTo(35, 13.5);
    arrow.lineTo(38.5, 17);
    arrow.lineTo(46.5, 9);
    arrow.lineTo(47, 11.5);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0x0A, 0x50, 0x0A), 1.2));
    p.setBrush(QColor(0x22, 0xB1, 0x22));
    p.drawPath(arrow);
    return img;
}

namespace {

QIcon inAllSizes(QImage (*draw)(int))
{
    QIcon i;
    for (int size : {16, 24, 32, 48})
        i.addPixmap(QPixmap::fromImage(draw(size)));
    return i;
}

} // namespace

QIcon icon()
{
    return inAllSizes(image);
}

QImage awayImage(int size)
{
    // The same person, faded, with a red cross over the lower left: the
    // watcher cannot reach its server.
    QImage img = image(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // DestinationIn keeps the colours and scales every alpha by 140/255, so a fully opaque pixel
    // ends at 140 and a transparent one stays transparent.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillRect(img.rect(), QColor(0, 0, 0, 140));
    // Back to normal painting so the cross drawn next stays opaque.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Scaled only now, after the fade has covered the full pixel rectangle.
    p.scale(size / 48.0, size / 48.0);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The white disc is 2 units larger on every side than the red one, leaving a white ring round
    // it.
    p.drawEllipse(QRectF(1, 21, 26, 26));
    p.setBrush(QColor(0xCC, 0x00, 0x00));
    p.drawEllipse(QRectF(3, 23, 22, 22));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 29), QPointF(19, 39));
    p.drawLine(QPointF(19, 29), QPointF(9, 39));
    return img;
}

QIcon awayIcon()
{
    return inAllSizes(awayImage);
}

QIcon emptyIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    return QIcon(pm);
}

} // namespace oz::ProgramIcon
