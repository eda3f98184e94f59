#pragma once

#include "report/NoticeReport.h"

#include <QFont>
#include <QRectF>

class QPainter;

namespace oz::ReportBands {

// Band heights and the printable width, in millimetres.
constexpr double bandWidth = 190.0;
constexpr double titleHeight = 22.0;
constexpr double detailHeight = 15.9;
constexpr double footerHeight = 7.9;

// A painter on a page whose origin is the top left corner inside the
// margins, addressed in millimetres. Pictures keep their size at the
// 96 dots per inch they were made for.
class Canvas
{
public:
    Canvas(QPainter& painter, double dotsPerMm) : m_painter(painter), m_dotsPerMm(dotsPerMm) {}

    QPainter& painter() { return m_painter; }
    double dots(double mm) const { return mm * m_dotsPerMm; }
    QRectF rect(double left, double top, double width, double height) const;
    static double pixelsToMm(int pixels) { return pixels * 25.4 / 96.0; }

private:
    QPainter& m_painter;
    double m_dotsPerMm;
};

QFont tahoma(double points, bool bold = false, bool italic = false);

void drawTitle(Canvas& canvas, double top, const QString& printTime);
void drawDetail(Canvas& canvas, double top, const NoticeRow& row, const DetailBand& band);
void drawFooter(Canvas& canvas, double top, int page);

} // namespace oz::ReportBands
