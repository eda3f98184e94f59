// The notice report rendered to PDF and read back with poppler's tools and
// zbarimg.
#include "ExternalTools.h"
#include "platform/Error.h"
#include "report/NoticeReport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace oz;
using oz::test::runTool;

namespace {

const QDateTime printTime(QDate(2024, 3, 5), QTime(14, 30, 15));
// The grey expected under every other printed row, compared exactly with the rendered pixel.
const QColor shade(0xe3, 0xe4, 0xe6);

// Every text field carries the document number, so each field can be found in the extracted text
// and told apart from other rows' fields; the type defaults to one digit.
NoticeRow row(const QString& doklad, bool selected, const QString& type = QStringLiteral("5"))
{
    NoticeRow r;
    r.znazevm = QStringLiteral("Příjemka ") + doklad;
    r.doklad = doklad;
    r.ztypdokladu = type;
    r.odeslano = QDateTime(QDate(2024, 2, 29), QTime(8, 5, 9));
    r.ico = QStringLiteral("ICO") + doklad;
    r.firma = QStringLiteral("Dvořák ") + doklad;
    r.poznamka = QStringLiteral("pozn ") + doklad;
    r.selected = selected;
    return r;
}

// Selected rows named R01 up to R<count>, the number padded to two digits.
QVector<NoticeRow> selectedRows(int count)
{
    QVector<NoticeRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.append(row(QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')), true));
    return rows;
}

} // namespace

class TestNoticeReport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The file the last render wrote, read by text, pageImage and pdffonts.
    QString m_pdf;
    // The page count writePdf returned for that file.
    int m_pages = 0;

    // Every render overwrites the same report.pdf in the temporary folder; the report is built on
    // that folder's path with a trailing slash.
    void render(const QVector<NoticeRow>& rows)
    {
        NoticeReport report(m_dir.path() + u'/');
        report.setRows(rows);
        m_pdf = m_dir.filePath(QStringLiteral("report.pdf"));
        m_pages = report.writePdf(m_pdf, printTime);
    }

    QString text(int page = 0)
    {
        QStringList args{QStringLiteral("-layout")};
        // Page 0 extracts the whole document; any other number limits pdftotext to that one page
        // with -f and -l.
        if (page)
            args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                 << QString::number(page);
        QString error;
        const QByteArray out =
            runTool(QStringLiteral("pdftotext"), args << m_pdf << QStringLiteral("-"), error);
        if (!error.isEmpty())
            qWarning() << error;
        // On a tool error the text is empty, so the caller's contains checks fail after the
        // warning is logged.
        return error.isEmpty() ? QString::fromUtf8(out) : QString();
    }

    QImage pageImage(int page, int dpi, const QString& extra = {})
    {
        // -singlefile makes pdftoppm write exactly prefix.png with no page suffix; each call
        // overwrites it, and barcodesReadBackFromThePage reads that file by name.
        const QString prefix = m_dir.filePath(QStringLiteral("page"));
        QStringList args{QStringLiteral("-r"),          QString::number(dpi),
                         QStringLiteral("-f"),          QString::number(page),
                         QStringLiteral("-l"),          QString::number(page),
                         QStringLiteral("-singlefile"), QStringLiteral("-png")};
        if (!extra.isEmpty())
            args << extra;
        QString error;
        runTool(QStringLiteral("pdftoppm"), args << m_pdf << prefix, error);
        if (!error.isEmpty())
            qWarning() << error;
        return QImage(prefix + QStringLiteral(".png"));
    }

    // The colour at a point given in millimetres from the paper's corner.
    static QColor at(const QImage& page, double xMm, double yMm, int dpi)
    {
        // Millimetres to pixels, truncated: at 50 dpi, 140.4 mm is 140.4 * 50 / 25.4 = 276.4, so
        // column 276.
        return page.pixelColor(int(xMm * dpi / 25.4), int(yMm * dpi / 25.4));
    }

private slots:
    // A one- or two-digit type is padded to two digits and followed by "00" and the number; a
    // three-digit type keeps only its last two digits, so 123 and 77 give 230077.
    void barcodeText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one digit") << "5"
                                   << "A1"
                                   << "0500A1";
        QTest::newRow("two digits") << "23"
                                    << "77"
                                    << "230077";
        QTest::newRow("three digits") << "123"
                                      << "77"
                                      << "230077";
        QTest::newRow("empty type") << ""
                                    << "77"
                                    << "00077";
        QTest::newRow("empty number") << "3"
                                      << ""
                                      << "0300";
    }

    void barcodeText()
    {
        QFETCH(QString, type);
        QFETCH(QString, number);
        QFETCH(QString, expected);
        QCOMPARE(noticeBarcodeText(type, number), expected);
    }

    void printsSelectedRowsInTheGridsOrder()
    {
        // Unselected rows are mixed in, and the selected ones are out of numeric order, so the
        // output must follow the given order (D3, D5, D4) and skip D1 and D2.
        render({row("D3", true), row("D1", false), row("D5", true), row("D2", false),
                row("D4", true)});
        QCOMPARE(m_pages, 1);
        const QString t = text();
        const QStringList inOrder{"VYBRANÉ ZÁZNAMY NA VĚDOMÍ",
                                  "05.03.2024 14:30:15",
                                  "Příjemka D3",
                                  "29.02.2024 08:05:09",
                                  "ICOD3",
                                  "Dvořák D3",
                                  "pozn D3",
                                  "Příjemka D5",
                                  "Příjemka D4",
                                  "strana: 1"};
        // Each search starts after the previous match, so a string that appears but too early
        // counts as missing.
        qsizetype from = 0;
        for (const QString& s : inOrder) {
            const qsizetype found = t.indexOf(s, from);
            QVERIFY2(found >= 0,
                     qPrintable(s + QStringLiteral(" missing or out of order in\n") + t));
            from = found + s.size();
        }
        QVERIFY(!t.contains("D1"));
        QVERIFY(!t.contains("D2"));
    }

    void shadesPrintedRowsAlternately()
    {
        // B is not selected, so the printed rows are A, C and D: grey, white, grey, with the
        // fourth band empty and white. Shading follows printed rows, not grid rows.
        render({row("A", true), row("B", false), row("C", true), row("D", true)});
        const int dpi = 50;
        const QImage page = pageImage(1, dpi);
        QVERIFY(!page.isNull());
        // Left of the time sent, right of the note box, in each band.
        const double x = 10 + 130.4;
        // Bands start 15.9 mm apart; each point is sampled 2 mm below a band's top.
        const double firstBand = 10 + 22.0;
        QCOMPARE(at(page, x, firstBand + 2.0, dpi), shade);
        QCOMPARE(at(page, x, firstBand + 15.9 + 2.0, dpi), QColor(Qt::white));
        QCOMPARE(at(page, x, firstBand + 2 * 15.9 + 2.0, dpi), shade);
        QCOMPARE(at(page, x, firstBand + 3 * 15.9 + 2.0, dpi), QColor(Qt::white));
        // The barcode stands on white inside the grey band.
        QCOMPARE(at(page, 10 + 132.9, firstBand + 4.6, dpi), QColor(Qt::white));
    }

    void numbersEveryPage()
    {
        // Twenty rows: 15 on the first page under the title and 5 on the second.
        render(selectedRows(20));
        QCOMPARE(m_pages, 2);
        const QString first = text(1);
        const QString second = text(2);
        QVERIFY(first.contains("VYBRANÉ ZÁZNAMY NA VĚDOMÍ"));
        QVERIFY(!second.contains("VYBRANÉ ZÁZNAMY NA VĚDOMÍ"));
        QVERIFY(first.contains("strana: 1"));
        QVERIFY(second.contains("strana: 2"));
        // Fifteen bands fit under the title, the rest go on.
        QVERIFY(first.contains("Příjemka R15"));
        QVERIFY(!first.contains("Příjemka R16"));
        QVERIFY(second.contains("Příjemka R16"));
        QVERIFY(second.contains("Příjemka R20"));
        // The footer and its logo close both pages.
        for (int p : {1, 2}) {
            // 300 dpi so the sampled point falls inside the logo's colour rather than on an edge.
            const int dpi = 300;
            const QImage page = pageImage(p, dpi);
            const double logoTop = 10 + 277 - 7.9 + 1.3;
            QCOMPARE(at(page, 10 + 168.0 + 8.0, logoTop + 4.2, dpi), QColor(0x1f, 0x3a, 0x6e));
        }
    }

    void emptySelectionStillPrints_data()
    {
        QTest::addColumn<QVector<NoticeRow>>("rows");
        // An empty list and a list with no selected rows must both give the same one-page report.
        QTest::newRow("no rows") << QVector<NoticeRow>();
        QTest::newRow("none selected") << QVector<NoticeRow>{row("N1", false), row("N2", false)};
    }

    void emptySelectionStillPrints()
    {
        QFETCH(QVector<NoticeRow>, rows);
        render(rows);
        QCOMPARE(m_pages, 1);
        const QString t = text();
        QVERIFY(t.contains("VYBRANÉ ZÁZNAMY NA VĚDOMÍ"));
        QVERIFY(t.contains("05.03.2024 14:30:15"));
        QVERIFY(t.contains("strana: 1"));
        QVERIFY(!t.contains("N1"));
        const int dpi = 50;
        const QImage page = pageImage(1, dpi);
        // Where the first grey band would start stays white: no band is drawn without a row.
        QCOMPARE(at(page, 10 + 130.4, 10 + 22.0 + 2.0, dpi), QColor(Qt::white));
    }

    void cutsTheNoteToItsBox()
    {
        NoticeRow r = row("L1", true);
        r.poznamka = QStringLiteral(
            "Začátek poznámky. Zboží bylo dodáno poškozené, reklamace je vyřízena u dodavatele "
            "a čekáme na dobropis, který dorazí příští týden spolu s opravenou fakturou. Další "
            "text pokračuje tak dlouho, aby se nevešel ani na druhý řádek rámečku a musel být "
            "oříznut. Konec poznámky.");
        NoticeRow lines = row("L2", true);
        // Both \r\n and \n end a line; the box shows two lines, so "třetí" is dropped.
        lines.poznamka = QStringLiteral("první\r\ndruhý\ntřetí");
        render({r, lines});
        const QString t = text();
        QVERIFY(t.contains("Začátek poznámky."));
        QVERIFY(!t.contains("Konec poznámky."));
        QVERIFY(t.contains("první"));
        QVERIFY(t.contains("druhý"));
        QVERIFY(!t.contains("třetí"));
    }

    void markupPrintsAsText()
    {
        // Markup in every field must come out literally, never interpreted as rich text.
        NoticeRow r = row("<b>M1</b>", true);
        r.firma = QStringLiteral("<i>Firma</i> & syn");
        r.poznamka = QStringLiteral("<img src=\"/dev/zero\"> pozn");
        render({r});
        const QString t = text();
        for (const QString& s : {QStringLiteral("<b>M1</b>"), QStringLiteral("<i>Firma</i> & syn"),
                                 QStringLiteral("<img src=\"/dev/zero\"> pozn")})
            QVERIFY2(t.contains(s), qPrintable(s + QStringLiteral(" missing in\n") + t));
    }

    void barcodesReadBackFromThePage()
    {
        // FV2024002 is unselected, so three barcodes are expected. ÚČET9 with type 123 gives
        // "2300" + "  ET9", its two accented letters becoming spaces.
        QVector<NoticeRow> rows{row("FV2024001", true, "5"), row("FV2024002", false, "23"),
                                row("PR-17/24", true, "23"), row("ÚČET9", true, "123")};
        render(rows);
        const QString file = m_dir.filePath(QStringLiteral("page.png"));
        // Grey rendering of page 1 at 300 dpi into page.png, which zbarimg then reads.
        QVERIFY(!pageImage(1, 300, QStringLiteral("-gray")).isNull());
        QString error;
        QStringList read = oz::test::zbarCode128(file, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Sorted because the scan order is not fixed; the space in "2300  ET9" sorts it before
        // "2300PR-17/24".
        read.sort();
        // Letters outside code set A print as spaces.
        QCOMPARE(read, (QStringList{"0500FV2024001", "2300  ET9", "2300PR-17/24"}));
    }

    void usesTahoma()
    {
        render({row("F1", true)});
        QString error;
        // pdffonts lists the fonts the PDF uses, which must include both Tahoma faces.
        const QString fonts =
            QString::fromUtf8(runTool(QStringLiteral("pdffonts"), {m_pdf}, error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(fonts.contains("TahomaBold"), qPrintable(fonts));
        // The regular face: "Tahoma" as Linux names it, "TahomaRegular" as
        // Windows does.
        QVERIFY2(fonts.contains(QRegularExpression("Tahoma(Regular)?\\s")), qPrintable(fonts));
    }

    void unwritablePdfRaisesError()
    {
        NoticeReport report(m_dir.path() + u'/');
        // The "missing" subfolder is never created, so writePdf cannot open the file, must throw
        // oz::Error and must leave nothing behind.
        const QString path = m_dir.filePath(QStringLiteral("missing/report.pdf"));
        QVERIFY_THROWS_EXCEPTION(oz::Error, report.writePdf(path, printTime));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(TestNoticeReport)
#include "tst_noticereport.moc"
