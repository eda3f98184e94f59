// One poll cycle that finds no new notice, connect to disconnect, beside the
// same work done with the bare MySQL C API in the same run: connect with the
// same options, set the character set, the select, disconnect.
//   bench_pollcycle [cycles]     200 by default
#include "BenchDb.h"
#include "WatchDb.h"
#include "WatchStandIns.h"
#include "db/DbQuery.h"
#include "platform/Clock.h"
#include "platform/ErrorReporter.h"
#include "platform/MessageBox.h"
#include "platform/SoundPlayer.h"
#include "watch/PollCycle.h"
#include "watch/WatchSettings.h"

#include <QCoreApplication>
#include <cstdio>
#include <mysql.h>

using namespace oz;
using namespace oz::bench;

namespace {

const QString kDatabase = QStringLiteral("bench_watch");
const char kSelect[] = "select * from oznamky where avizovano is null\r\nand\r\n"
                       "((propc in (\"12\")))";

// The same requests the data-access layer makes for one cycle.
bool rawCycle(int port)
{
    MYSQL* h = mysql_init(nullptr);
    const unsigned int tcp = MYSQL_PROTOCOL_TCP, timeout = 0;
    mysql_options(h, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_options(h, MYSQL_OPT_COMPRESS, nullptr);
    mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    bool ok = mysql_real_connect(h, "127.0.0.1", "oz", "ozheslo", "bench_watch", unsigned(port),
                                 nullptr, CLIENT_CONNECT_WITH_DB) &&
              mysql_query(h, "SET CHARACTER SET cp1250") == 0 && mysql_query(h, kSelect) == 0;
    if (ok) {
        MYSQL_RES* r = mysql_store_result(h);
        ok = r && mysql_num_rows(r) == 0;
        mysql_free_result(r);
    }
    mysql_close(h);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    ensureWatchDatabase(kDatabase);
    const int port = serverPort();

    Workstation12 settings(true);
    DbConnection connection;
    configure(connection, kDatabase, true);
    DbQuery query;
    query.setConnection(&connection);
    NoSound sound;
    SystemClock clock;
    CountingBox box;
    ErrorReporter errors(box, QStringLiteral("bench"));
    int announced = 0;
    PollCycle::View view;
    view.overviewVisible = [] { return false; };
    view.setServerAway = [](bool) {};
    view.alertShowing = [] { return false; };
    view.showAlert = [&](const QString&, const QString&) { ++announced; };
    view.setBlinking = [](bool) {};
    view.setHint = [](const QString&) {};
    PollCycle poll(settings, connection, query, sound, clock, errors, view);

    // warm both paths up, then alternate them so that load from elsewhere
    // falls on both alike
    for (int i = 0; i < 5; ++i) {
        poll.Timer1Timer();
        rawCycle(port);
    }
    std::vector<double> ours, raw;
    bool ok = true;
    for (int i = 0; i < cycles; ++i) {
        ours.push_back(millis([&] { poll.Timer1Timer(); }));
        raw.push_back(millis([&] { ok = rawCycle(port) && ok; }));
    }
    if (!ok || box.shown > 0 || announced > 0 || !poll.scheduled() || connection.Connected())
        qFatal("a cycle did not run as it should");

    const double oursMs = median(ours), rawMs = median(raw);
    std::printf("one poll cycle with no new notice, connect to disconnect, median of %d:\n",
                cycles);
    std::printf("  Timer1Timer %.3f ms, bare C API %.3f ms, ratio %.2f (target <= 1.5)\n", oursMs,
                rawMs, oursMs / rawMs);
    return 0;
}
