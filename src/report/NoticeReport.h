#pragma once

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVector>

class QPagedPaintDevice;

namespace oz {

// One row of the overview, in the grid's current order, with the columns the
// report prints and whether the row is in the grid's selection list.
struct NoticeRow
{
    QString znazevm;
    QString doklad;
    QString ztypdokladu;
    QDateTime odeslano; // an invalid value prints as an empty text
    QString ico;
    QString firma;
    QString poznamka;
    bool selected = false;
};

// What a detail band shows beyond the row's own texts.
struct DetailBand
{
    QImage barcode;
    QString timeSent;
    QColor background;
};

// The barcode text of a notice: "0" and the type, of which the last two
// characters stay, then "00" and the document number.
QString noticeBarcodeText(const QString& ztypdokladu, const QString& doklad);

// The report of the selected notices: A4 portrait with 10 mm margins, the
// title band once, one detail band per selected row in the order of the rows,
// and the page footer on every page. One drawing serves any paged device:
// the print preview's printer as well as a PDF file.
class NoticeReport
{
public:
    // appDir: the Application directory, where the barcode images are made.
    explicit NoticeReport(QString appDir);

    void setRows(QVector<NoticeRow> rows);
    const QVector<NoticeRow>& rows() const { return m_rows; }

    // A4 portrait, 10 mm margins on all sides.
    static void setUpPage(QPagedPaintDevice& device);

    // Paints the report on a device set up by setUpPage, printed at
    // printTime; returns the number of pages. Raises Error when a barcode
    // image cannot pass through its temporary file.
    int print(QPagedPaintDevice& device, const QDateTime& printTime);

    // The report as a PDF file. Raises Error when the file cannot be written.
    int writePdf(const QString& path, const QDateTime& printTime);

    // The steps of one run, named after the report events they answer.
    void QuickRep1BeforePrint();
    static QString QRBand1BeforePrint(const QDateTime& printTime);
    // Fills `band` and returns true when the row prints.
    bool QRBand2BeforePrint(const NoticeRow& row, DetailBand& band);

private:
    QString m_appDir;
    QVector<NoticeRow> m_rows;
    int m_shading = 1;
};

} // namespace oz
