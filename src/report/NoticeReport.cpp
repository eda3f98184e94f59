/*
 * Builds the notice report on any paged device. print walks the rows in order, and
 * QRBand2BeforePrint skips unselected rows while filling each printed band with its barcode, send
 * time and alternating background. ReportBands draws the title once, the details, and a footer
 * whenever a page ends. writePdf runs the same print on a PDF writer over a SafeFile. m_shading is
 * reset by QuickRep1BeforePrint at the start of each run.
 */
#include "report/NoticeReport.h"

#include "platform/DateText.h"
#include "platform/Error.h"
#include "platform/Fonts.h"
#include "platform/SafeFile.h"
#include "platform/TextCodec.h"
#include "report/BarcodeImage.h"
#include "report/ReportBands.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace oz {

namespace {

// The barcode's height in image pixels.
constexpr int barcodeHeight = 25;
const QString dateTimePattern = QStringLiteral("dd.mm.yyyy hh:nn:ss");

} // namespace

QString noticeBarcodeText(const QString& ztypdokladu, const QString& doklad)
{
    // Type "5" and document "123" give "0500123"; a type of "123" keeps only "23".
    return (QStringLiteral("0") + ztypdokladu).right(2) + QStringLiteral("00") + doklad;
}

NoticeReport::NoticeReport(QString appDir) : m_appDir(std::move(appDir)) {}

void NoticeReport::setRows(QVector<NoticeRow> rows)
{
    m_rows = std::move(rows);
}

void NoticeReport::setUpPage(QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

void NoticeReport::QuickRep1BeforePrint()
{
    // Starting at 1 makes the first printed row even, so it is grey.
    m_shading = 1;
}

QString NoticeReport::QRBand1BeforePrint(const QDateTime& printTime)
{
    return formatDateTime(dateTimePattern, printTime);
}

bool NoticeReport::QRBand2BeforePrint(const NoticeRow& row, DetailBand& band)
{
    // Skipped rows leave the shading alone, so the stripes alternate among printed rows only.
    if (!row.selected)
        return false;
    // The database's text is Windows-1250: a letter outside ASCII becomes one
    // byte that code set A lacks, so it prints as a space.
    barcodeImage(TextCodec::cp1250().encode(noticeBarcodeText(row.ztypdokladu, row.doklad)),
                 band.barcode, barcodeHeight, false, QStringLiteral("H"), m_appDir);
    band.timeSent =
        row.odeslano.isValid() ? formatDateTime(dateTimePattern, row.odeslano) : QString();
    ++m_shading;
    band.background = m_shading % 2 == 0 ? QColor(0xe3, 0xe4, 0xe6) : QColor(Qt::white);
    return true;
}

int NoticeReport::print(QPagedPaintDevice& device, const QDateTime& printTime)
{
    Fonts::ensureWindowsFonts();
    QPainter painter;
    if (!painter.begin(&device))
        throw Error(QStringLiteral("The report cannot be printed on this device"));
    // Band positions are in millimetres and are converted through the device's logical resolution.
    const double dotsPerMm = device.logicalDpiY() / 25.4;
    ReportBands::Canvas canvas(painter, dotsPerMm);
    // The footer is pinned to the bottom of every page.
    const double footerTop = device.height() / dotsPerMm - ReportBands::footerHeight;

    int page = 1;
    double top = 0;
    QuickRep1BeforePrint();
    ReportBands::drawTitle(canvas, top, QRBand1BeforePrint(printTime));
    top += ReportBands::titleHeight;
    for (const NoticeRow& row : std::as_const(m_rows)) {
        DetailBand band;
        if (!QRBand2BeforePrint(row, band))
            continue;
        // A detail that would reach the footer opens a new page; later pages start at the top,
        // without the title.
        if (top + ReportBands::detailHeight > footerTop) {
            ReportBands::drawFooter(canvas, footerTop, page);
            device.newPage();
            ++page;
            top = 0;
        }
        ReportBands::drawDetail(canvas, top, row, band);
        top += ReportBands::detailHeight;
    }
    ReportBands::drawFooter(canvas, footerTop, page);
    // With no printed rows this is still 1, because the title and footer fill the first page.
    return page;
}

int NoticeReport::writePdf(const QString& path, const QDateTime& printTime)
{
    // A half-written report never takes the place of a file.
    SafeFile file(path);
    int pages = 0;
    {
        QPdfWriter writer(&file.device());
        writer.setCreator(QStringLiteral("oznamky"));
        writer.setTitle(QStringLiteral("VYBRANÉ ZÁZNAMY NA VĚDOMÍ"));
        setUpPage(writer);
        pages = print(writer, printTime);
    }
    file.commit();
    return pages;
}

} // namespace oz
