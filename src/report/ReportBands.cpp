/*
 * Paints the notice report's three bands (title, detail row and footer) onto a Canvas that turns
 * millimetre positions into device dots. Each public draw function takes the band's top in
 * millimetres and places labels, rules and pictures at fixed offsets from it. Private helpers draw
 * single-line labels, horizontal rules, clipped pictures and word-wrapped notes. Pictures are
 * scaled so that one image pixel covers 1/96 inch on any device. Painter state is left as the last
 * step set it, so each helper sets the pen or font it needs before drawing.
 */
#include "report/ReportBands.h"

#include "report/PixelPainter.h"
#include "report/ReportLogo.h"

#include <QPainter>
#include <QTextLayout>

namespace oz::ReportBands {

namespace {

// The rules are horizontal lines through the middle of a 186.8 x 2.9 box.
constexpr double ruleLeft = 1.3;
// Starting at 1.3 mm, the rule ends at 188.1 mm, inside the 190 mm band width.
constexpr double ruleWidth = 186.8;
constexpr double ruleBoxHeight = 2.9;

// A label whose width follows its text; centred labels span the band.
void drawLabel(Canvas& canvas, double left, double top, double height, const QFont& font,
               const QString& text, Qt::Alignment alignment = Qt::AlignLeft)
{
    QPainter& p = canvas.painter();
    p.setFont(font);
    p.setPen(Qt::black);
    // A left-aligned label runs from its left edge to the band's right edge; with AlignHCenter the
    // left argument is ignored and the text centres on the full band width.
    const QRectF box = alignment & Qt::AlignHCenter
                           ? canvas.rect(0, top, bandWidth, height)
                           : canvas.rect(left, top, bandWidth - left, height);
    // TextDontClip lets text longer than the box run past it instead of being cut off, which is
    // why drawDetail paints over the barcode column afterwards.
    p.drawText(box, int(alignment | Qt::AlignTop) | Qt::TextSingleLine | Qt::TextDontClip, text);
}

void drawRule(Canvas& canvas, double top)
{
    QPainter& p = canvas.painter();
    // The pen is one 96-dpi pixel wide (about 0.26 mm) at any printer resolution.
    p.setPen(QPen(Qt::black, canvas.dots(Canvas::pixelsToMm(1))));
    // The line runs through the middle of the box: for a top of 19.3 mm, y is 19.3 + 1.45 = 20.75
    // mm.
    const double y = canvas.dots(top + ruleBoxHeight / 2);
    p.drawLine(QPointF(canvas.dots(ruleLeft), y), QPointF(canvas.dots(ruleLeft + ruleWidth), y));
}

// A picture at its own size, cut to its box where it is larger.
void drawPicture(Canvas& canvas, const QRectF& box, const QImage& image)
{
    // A null image draws nothing and leaves the painter untouched.
    if (image.isNull())
        return;
    QPainter& p = canvas.painter();
    // save and restore keep the clip limited to this picture, so later drawing is not cut by it.
    p.save();
    p.setClipRect(box);
    // Each image pixel is drawn 25.4/96 mm wide, so the picture keeps its 96-dpi size; the clip
    // cuts away whatever extends past the box.
    paintPixels(p, box.topLeft(), canvas.dots(Canvas::pixelsToMm(1)), image);
    p.restore();
}

// Word-wrapped into a fixed box; only the lines that fit whole are printed.
void drawNote(Canvas& canvas, const QRectF& box, const QString& note)
{
    QString text = note;
    // Every form of line break becomes QChar::LineSeparator, which QTextLayout breaks on within
    // one paragraph; \r\n is replaced first so that it does not turn into two breaks.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\r', QChar::LineSeparator);
    text.replace(u'\n', QChar::LineSeparator);
    QPainter& p = canvas.painter();
    // The layout is made against the painter's device, so line widths and heights match the
    // printed metrics.
    QTextLayout layout(text, tahoma(8, false, true), p.device());
    QTextOption option;
    // A word wider than the box is broken mid-word instead of overflowing it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int fitting = 0;
    // Every line is laid out, but only those ending within the box height are counted; since y
    // only grows, the counted lines are always the leading ones.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        // Example: if each line were 3.4 mm high in a 6.9 mm box, the lines ending at 3.4 and 6.8
        // mm would be printed and the third, ending at 10.2 mm, dropped.
        if (y <= box.height())
            ++fitting;
    }
    layout.endLayout();
    p.setPen(Qt::black);
    for (int i = 0; i < fitting; ++i)
        layout.lineAt(i).draw(&p, box.topLeft());
}

} // namespace

// All four values are millimetres from the canvas origin, scaled by the same dots-per-millimetre
// factor.
QRectF Canvas::rect(double left, double top, double width, double height) const
{
    return QRectF(dots(left), dots(top), dots(width), dots(height));
}

QFont tahoma(double points, bool bold, bool italic)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void drawTitle(Canvas& canvas, double top, const QString& printTime)
{
    // Both title lines are centred across the band; the rule at 19.3 mm lies within the 22 mm
    // title height.
    drawLabel(canvas, 0, top + 4.0, 5.3, tahoma(12, true),
              QStringLiteral("VYBRANÉ ZÁZNAMY NA VĚDOMÍ"), Qt::AlignHCenter);
    drawLabel(canvas, 0, top + 10.6, 5.3, tahoma(10, true), printTime, Qt::AlignHCenter);
    drawRule(canvas, top + 19.3);
}

void drawDetail(Canvas& canvas, double top, const NoticeRow& row, const DetailBand& band)
{
    QPainter& p = canvas.painter();
    // The background is filled first, across the full 15.9 mm band, so the texts sit on top of it.
    p.fillRect(canvas.rect(0, top, bandWidth, detailHeight), band.background);
    drawLabel(canvas, 2.6, top, 4.5, tahoma(8, true), row.znazevm);
    drawLabel(canvas, 48.9, top, 4.5, tahoma(8, true), row.doklad);
    drawLabel(canvas, 133.6, top, 4.5, tahoma(8, true), band.timeSent);
    drawLabel(canvas, 2.6, top + 4.0, 4.5, tahoma(10), row.ico);
    drawLabel(canvas, 23.8, top + 4.0, 4.5, tahoma(10), row.firma);
    // The note box spans 7.9 to 14.8 mm into the 15.9 mm band.
    drawNote(canvas, canvas.rect(2.6, top + 7.9, 125.9, 6.9), row.poznamka);
    // Drawn after the texts: a long company name must not cross the bars.
    p.setPen(Qt::white);
    p.setBrush(Qt::white);
    p.drawRect(canvas.rect(132.3, top + 4.0, 55.8, 9.5));
    p.setBrush(Qt::NoBrush);
    // The barcode box shares the white box's right edge at 188.1 mm and starts 1.3 mm inside its
    // left edge.
    drawPicture(canvas, canvas.rect(133.6, top + 5.3, 54.5, 6.6), band.barcode);
}

void drawFooter(Canvas& canvas, double top, int page)
{
    // The rule is drawn half a millimetre above the footer's top.
    drawRule(canvas, top - 0.5);
    drawLabel(canvas, 0, top + 1.3, 4.5, tahoma(8),
              QStringLiteral("strana: ") + QString::number(page), Qt::AlignHCenter);
    // The logo is built on the first call and reused for every later page.
    static const QImage logo = reportLogo();
    // The box is the logo's own 96-dpi size: 65 x 18 pixels is about 17.2 x 4.8 mm, so from 168 mm
    // it ends near 185.2 mm.
    drawPicture(canvas,
                canvas.rect(168.0, top + 1.3, Canvas::pixelsToMm(logo.width()),
                            Canvas::pixelsToMm(logo.height())),
                logo);
}

} // namespace oz::ReportBands
