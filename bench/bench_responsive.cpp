// How quickly the watcher answers its user while its server does not answer:
// the longest gap between two turns of the event loop (a 10 ms timer's ticks)
// while the poll runs every second, first with the server running, then with
// the server stopped (SIGSTOP) for the same span. A turn of the loop is what
// a click on the tray icon waits for.
//   bench_responsive [seconds]     the length of each span, 30 by default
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
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace oz;
using namespace oz::bench;

namespace {

const QString kDatabase = QStringLiteral("bench_watch");

struct Span
{
    const char* name;
    int seconds;
    std::vector<double> gaps;
    int cyclesReachingServer = 0;
};

void signalServer(const char* signal)
{
    QFile pidFile(qEnvironmentVariable("OZ_BENCH_DB_DIR") + QStringLiteral("/mysqld.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        qFatal("no server pid");
    const QString pid = QString::fromLatin1(pidFile.readAll().trimmed());
    if (QProcess::execute(QStringLiteral("kill"), {QString::fromLatin1(signal), pid}) != 0)
        qFatal("kill %s failed", signal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 30;
    ensureWatchDatabase(kDatabase);

    Workstation12 settings;
    DbConnection connection;
    configure(connection, kDatabase, true);
    DbQuery query;
    query.setConnection(&connection);
    NoSound sound;
    SystemClock systemClock;
    CountingBox box;
    ErrorReporter errors(box, QStringLiteral("bench"));
    int reached = 0;
    PollCycle::View view;
    view.overviewVisible = [] { return false; };
    view.alertShowing = [] { return false; };
    view.showAlert = [](const QString&, const QString&) {};
    view.setBlinking = [](bool) {};
    view.setHint = [&](const QString&) { ++reached; };
    view.setServerAway = [](bool) {};
    PollCycle poll(settings, connection, query, sound, systemClock, errors, view);
    poll.setPeriodSeconds(1);
    poll.resume();

    // One event loop for the whole run: ending a loop would end the steps
    // waiting in it as well, as at the program's end.
    std::vector<Span> spans{{"server running", seconds, {}},
                            {"server stopped", seconds, {}},
                            {"server back", std::min(seconds, 15), {}}};
    size_t current = 0;
    int reachedAtStart = 0;
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        spans[current].gaps.push_back((now - last) / 1e6);
        last = now;
    });
    QTimer phase;
    phase.setSingleShot(true);
    QObject::connect(&phase, &QTimer::timeout, [&] {
        spans[current].cyclesReachingServer = reached - reachedAtStart;
        reachedAtStart = reached;
        ++current;
        if (current == 1)
            signalServer("-STOP");
        if (current == 2)
            signalServer("-CONT");
        if (current == spans.size()) {
            QCoreApplication::exit(0);
            return;
        }
        phase.start(spans[current].seconds * 1000);
    });
    clock.start();
    ticker.start(10);
    phase.start(spans[0].seconds * 1000);
    QCoreApplication::exec();

    std::printf("event-loop gaps of the watcher polling every second:\n");
    double longest[3] = {};
    for (size_t k = 0; k < spans.size(); ++k) {
        std::vector<double>& g = spans[k].gaps;
        std::sort(g.begin(), g.end());
        longest[k] = g.empty() ? 0 : g.back();
        std::printf("  %-15s %3d s: longest %6.1f ms, p99 %5.1f ms, %5zu turns, %3d polls "
                    "answered\n",
                    spans[k].name, spans[k].seconds, longest[k],
                    g.empty() ? 0.0 : g[g.size() * 99 / 100], g.size(),
                    spans[k].cyclesReachingServer);
    }
    std::printf("  target: longest gap under 200 ms in both; ratio stopped/running %.2f\n",
                longest[1] / std::max(longest[0], 0.001));
    if (spans[2].cyclesReachingServer == 0)
        std::printf("  the watch did not come back after the server did\n");
    return 0;
}
