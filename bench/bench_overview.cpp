// The overview on 100,000 listed notices beside the bare C API's fetch of
// the same select: the "všechny" command until the grid is painted, one
// title click (sort by firma), and the grid's memory per row before and
// after the click (which keeps the column's ranks).
#include "BenchDb.h"
#include "WatchStandIns.h"
#include "overview/DocumentOpener.h"
#include "overview/NotePopup.h"
#include "overview/NoticeGrid.h"
#include "overview/OverviewCommands.h"
#include "overview/OverviewWindow.h"
#include "platform/Clock.h"
#include "platform/ErrorReporter.h"
#include "platform/MessageBox.h"
#include "report/NoticeReport.h"
#include "ui/WindowPlacementStorage.h"
#include "watch/WatchSettings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <mysql.h>

using namespace oz;
using namespace oz::bench;

namespace {

const QString kDatabase = QStringLiteral("bench_notices");

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    ensureNotices(kDatabase, 100000);

    QTemporaryDir dir;
    SystemClock clock;
    CountingBox box;
    ErrorReporter errors(box, QStringLiteral("oznamky"));
    WindowPlacementStorage storage(dir.filePath(QStringLiteral("oznamky.INI")),
                                   QStringLiteral("TForm1"));
    NotePopup popup(storage, errors);
    DbConnection main;
    configure(main, kDatabase, false);
    main.setProperties({QStringLiteral("Codepage=cp1250"), QStringLiteral("Compress=no")});
    Workstation12 settings;
    OverviewWindow window(
        OverviewWindow::Env{main, errors, clock, popup,
                            [](OverviewWindow&) { return std::unique_ptr<DocumentOpener>(); },
                            [](const QVector<NoticeRow>&) {}});
    window.ownConnection().setProperties({QStringLiteral("Codepage=cp1250")});

    RawConnection raw(kDatabase, false);
    std::vector<double> openMs, fetchMs, sortMs;
    size_t gridBytes = 0, sortedBytes = 0, rawBytes = 0;
    int rows = 0;
    for (int i = 0; i < 5; ++i) {
        const size_t before = heapInUse();
        openMs.push_back(millis([&] {
            prepareOverview(Selection::All, window, settings, main, clock);
            window.show();
            window.grid().viewport()->repaint();
        }));
        gridBytes = heapInUse() - before;
        rows = window.list().RecordCount();
        sortMs.push_back(millis([&] {
            window.RxDBGrid1TitleClick(4);
            window.grid().viewport()->repaint();
        }));
        sortedBytes = heapInUse() - before;
        window.suiButton1Click();
        window.list().Close();
        QCoreApplication::processEvents();

        const QString select = window.list().SQL().text();
        const size_t rawBefore = heapInUse();
        MYSQL_RES* r = nullptr;
        fetchMs.push_back(millis([&] { r = raw.run(select); }));
        rawBytes = heapInUse() - rawBefore;
        mysql_free_result(r);
    }
    const double open = median(openMs), fetch = median(fetchMs), sort = median(sortMs);
    std::printf("rows listed: %d\n", rows);
    std::printf("\"všechny\" to the painted grid: %.1f ms; C API fetch of the select: %.1f ms; "
                "ratio %.2f (target <= 1.5)\n",
                open, fetch, open / fetch);
    std::printf("title click (sort by firma): %.1f ms = %.2f of the fetch (target < 0.25)\n", sort,
                sort / fetch);
    std::printf("memory per row: grid %.0f B, C API stored result %.0f B, ratio %.2f "
                "(target <= 1.5)\n",
                double(gridBytes) / rows, double(rawBytes) / rows, double(gridBytes) / rawBytes);
    std::printf("after the title click: grid %.0f B per row, ratio %.2f (target <= 1.5)\n",
                double(sortedBytes) / rows, double(sortedBytes) / rawBytes);
    return 0;
}
