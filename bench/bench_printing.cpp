// Barcode images per second beside zint making the same texts as Code 128
// PNG files in the same run, and the time to render a 500-row report to PDF.
//   bench_printing [barcodes]
#include "report/BarcodeImage.h"
#include "report/NoticeReport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace oz;

namespace {

QByteArray textOf(int i)
{
    return QByteArray("0500FV") + QByteArray::number(20240000 + i);
}

double ourBarcodes(int count, const QString& appDir)
{
    QElapsedTimer timer;
    timer.start();
    QImage picture;
    for (int i = 0; i < count; ++i)
        barcodeImage(textOf(i), picture, 25, false, QStringLiteral("H"), appDir);
    return double(timer.nsecsElapsed()) / 1e9;
}

// zint in batch mode, one process for all texts, so that start-up does not
// dominate.
double zintBarcodes(int count, const QString& dir)
{
    QFile input(dir + QStringLiteral("/texts.txt"));
    if (!input.open(QIODevice::WriteOnly))
        return -1;
    for (int i = 0; i < count; ++i)
        input.write(textOf(i) + '\n');
    input.close();
    QElapsedTimer timer;
    timer.start();
    QProcess zint;
    zint.start(QStringLiteral("zint"),
               {QStringLiteral("-b"), QStringLiteral("20"), QStringLiteral("--height=25"),
                QStringLiteral("--batch"), QStringLiteral("--filetype=PNG"), QStringLiteral("-o"),
                dir + QStringLiteral("/~~~~~~.png"), QStringLiteral("-i"), input.fileName()});
    if (!zint.waitForFinished(600000) || zint.exitCode() != 0) {
        std::fprintf(stderr, "zint failed: %s\n", zint.readAllStandardError().constData());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

double reportToPdf(int rows, const QString& appDir)
{
    QVector<NoticeRow> list;
    for (int i = 0; i < rows; ++i) {
        NoticeRow r;
        r.znazevm = QStringLiteral("Faktura vydaná");
        r.doklad = QStringLiteral("FV%1").arg(20240000 + i);
        r.ztypdokladu = QString::number(i % 30);
        r.odeslano = QDateTime(QDate(2024, 3, 5), QTime(9, i % 60));
        r.ico = QStringLiteral("12345678");
        r.firma = QStringLiteral("Autoservis Dvořák s.r.o.");
        r.poznamka = QStringLiteral("Prosím o kontrolu ceny a doplnění čísla objednávky.");
        r.selected = true;
        list.append(r);
    }
    NoticeReport report(appDir);
    report.setRows(list);
    QElapsedTimer timer;
    timer.start();
    const int pages =
        report.writePdf(appDir + QStringLiteral("report.pdf"), QDateTime::currentDateTime());
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("report: %d rows, %d pages\n", rows, pages);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing is shown: run without a display unless one is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir ours, theirs;
    const QString appDir = ours.path() + u'/';

    const double zint = zintBarcodes(count, theirs.path());
    const double own = ourBarcodes(count, appDir);
    std::printf("barcodes: %d texts\n", count);
    std::printf("  ours (through _gck.bmp): %8.0f images/s\n", count / own);
    if (zint > 0) {
        std::printf("  zint --batch PNG:        %8.0f images/s\n", count / zint);
        std::printf("  ratio ours/zint:         %8.2f\n", zint / own);
    }
    const double pdf = reportToPdf(500, appDir);
    std::printf("  500-row report to PDF:   %8.3f s\n", pdf);
    return 0;
}
