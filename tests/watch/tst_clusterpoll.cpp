// Four watchers polling a three-node Galera cluster (scripts/cluster.sh,
// started by the CTest fixture): two through HAProxy, one on each of the
// other nodes, racing for the same group notices while the node behind
// HAProxy is killed and rejoins. Each notice is announced once, none is lost,
// and no box waits for a click.
#include "ClusterTools.h"
#include "Recorders.h"
#include "TempAppDir.h"
#include "TestDb.h"
#include "app/MainWindow.h"
#include "app/TrayIcon.h"
#include "watch/AlertWindow.h"
#include "watch/PollCycle.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace oz;
using namespace oz::test;

namespace {

const int kDealer = 41;

struct Watcher
{
    QString via; // "haproxy", "node2", "node3"
    QString pc;
    std::unique_ptr<TempAppDir> app;
    RecordingMessageBox box;
    RecordingShell shell;
    RecordingProcesses processes;
    RecordingSound speaker;
    std::unique_ptr<MockClock> clock;
    QString trace;
    std::unique_ptr<MainWindow> w;
};

// "<epoch ms> <text>" lines of a watcher's trace.
QList<QPair<qint64, QString>> traceOf(const QString& path)
{
    QList<QPair<qint64, QString>> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const qsizetype space = raw.indexOf(' ');
        if (space > 0)
            lines.append({raw.left(space).toLongLong(), QString::fromUtf8(raw.mid(space + 1))});
    }
    return lines;
}

} // namespace

class TestClusterPoll : public QObject
{
    Q_OBJECT

    QHash<QString, int> ports;
    QString database;
    QString run;
    QTemporaryDir work;
    std::vector<std::unique_ptr<Watcher>> watchers;
    int written = 0;
    QMap<int, QString> addressedTo; // notice id -> "dealer" or a workstation

    int port(const QString& via) const
    {
        if (via == u"haproxy")
            return ports.value(QStringLiteral("HAPROXY"));
        return ports.value(QStringLiteral("SQL") + via.back());
    }

    // The node HAProxy gives the next session to.
    QString nodeBehindHaproxy()
    {
        try {
            return Session(port(QStringLiteral("haproxy")))
                .scalar(QStringLiteral("select @@wsrep_node_name"));
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

    // One notice written through node 3, as the suite's other programs
    // write them, for the dealer all four watch (forWatcher < 0) or for one
    // watcher's workstation; tried again while the cluster settles.
    void write(int forWatcher = -1)
    {
        const int i = written++;
        const QString pc = forWatcher < 0 ? QString() : watchers[size_t(forWatcher)]->pc;
        QString lastError;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            try {
                Session s(port(QStringLiteral("node3")), database);
                s.exec(QStringLiteral("insert into oznamky (doklad, ztypdokladu, znazevm, "
                                      "odeslano, prodealer, propc) select '%1-%2', 23, "
                                      "'Příkaz', now(), %3, '%4' from dual where not exists "
                                      "(select 1 from oznamky where doklad = '%1-%2')")
                           .arg(run)
                           .arg(i)
                           .arg(forWatcher < 0 ? kDealer : 0)
                           .arg(pc));
                const int id = s.scalar(QStringLiteral("select id from oznamky where doklad = "
                                                       "'%1-%2'")
                                            .arg(run)
                                            .arg(i))
                                   .toInt();
                addressedTo.insert(id, forWatcher < 0 ? QStringLiteral("dealer") : pc);
                return;
            } catch (const std::exception& e) {
                lastError = QString::fromUtf8(e.what());
            }
            QTest::qWait(100);
        }
        QFAIL(qPrintable(QStringLiteral("notice not written: ") + lastError));
    }

    // Runs `fault` once, in the middle of watcher k's next cycle that finds
    // a notice of its own: after its select, before its claim.
    bool midCycle(int k, const std::function<void()>& fault)
    {
        bool done = false;
        PollCycle& poll = watchers[size_t(k)]->w->poll();
        poll.onSelected = [&] {
            if (done)
                return;
            done = true;
            fault();
        };
        write(k);
        QDeadlineTimer deadline(15000);
        while (!done && !deadline.hasExpired())
            QTest::qWait(50);
        poll.onSelected = nullptr;
        return done;
    }

    void setRejecting(int node, bool on)
    {
        Session(port(QStringLiteral("node%1").arg(node)))
            .exec(QStringLiteral("set global wsrep_reject_queries = %1")
                      .arg(on ? QStringLiteral("ALL") : QStringLiteral("NONE")));
    }

    // Notices of this run nobody has claimed yet.
    int unclaimed()
    {
        try {
            return Session(port(QStringLiteral("node2")), database)
                .scalar(QStringLiteral("select count(*) from oznamky where avizovano is null"))
                .toInt();
        } catch (const std::exception&) {
            return -1;
        }
    }

    // The watchers poll on their own timers meanwhile.
    bool pollUntilClaimed(int seconds)
    {
        QDeadlineTimer deadline(seconds * 1000);
        while (!deadline.hasExpired()) {
            if (unclaimed() == 0)
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    // Watchers that made a whole cycle (their select answered) in [from, to).
    QStringList polledBetween(qint64 from, qint64 to, const QString& via)
    {
        QStringList who;
        for (const auto& w : watchers) {
            if (w->via != via)
                continue;
            for (const auto& [ms, text] : traceOf(w->trace))
                if (ms >= from && ms < to && text.startsWith(QStringLiteral("cycle "))) {
                    who << w->pc;
                    break;
                }
        }
        return who;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!clusterDir().isEmpty(), "OZ_TEST_CLUSTER_DIR is not set");
        ports = clusterPorts();
        QVERIFY2(port(QStringLiteral("haproxy")) > 0,
                 "the test cluster is not running (OZ_TEST_CLUSTER_DIR/ports)");
        QVERIFY(work.isValid());
        QVERIFY(QDir::setCurrent(work.path()));
        run = QStringLiteral("cp%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000000);
        database = QStringLiteral("t_clusterpoll_") + run;
        // A test before may have left the first node rejoining.
        QDeadlineTimer ready(60000);
        while (nodeBehindHaproxy() != u"node1" && !ready.hasExpired())
            QTest::qWait(200);
        QCOMPARE(nodeBehindHaproxy(), QStringLiteral("node1"));
        {
            Session admin(port(QStringLiteral("haproxy")));
            admin.exec(
                QStringLiteral("create database %1 default character set cp1250").arg(database));
        }
        DbConnection schema;
        schema.setHostName(QStringLiteral("127.0.0.1"));
        schema.setPort(port(QStringLiteral("haproxy")));
        schema.setUser(QStringLiteral("oz"));
        schema.setPassword(QStringLiteral("ozheslo"));
        schema.setDatabase(database);
        schema.setSQLHourGlass(false);
        TestDb::runScript(schema, sourcePath(QStringLiteral("scripts/sql/schema.sql")));
        schema.Disconnect();
        // The other nodes apply the tables after the first one: a read that
        // waits for what the cluster committed before it.
        for (const char* node : {"node2", "node3"}) {
            Session s(port(QString::fromLatin1(node)), database);
            s.exec(QStringLiteral("set session wsrep_sync_wait = 1"));
            QCOMPARE(s.scalar(QStringLiteral("select count(*) from historiem")),
                     QStringLiteral("0"));
        }

        // Two through HAProxy, one on each of the nodes HAProxy keeps as
        // backups. Each has a clock of its own a second apart: workstations'
        // stamps are their own clocks'.
        const char* const vias[] = {"haproxy", "haproxy", "node2", "node3"};
        for (int k = 0; k < 4; ++k) {
            auto w = std::make_unique<Watcher>();
            w->via = QString::fromLatin1(vias[k]);
            w->pc = QString::number(301 + k);
            w->app = std::make_unique<TempAppDir>();
            w->clock = std::make_unique<MockClock>(
                QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)).addSecs(k));
            TempAppDir::writeCp1250(
                w->app->settingsFile(),
                QStringLiteral("[LogOn]\r\nIP=127.0.0.1\r\nSQLport=%1\r\nUser=oz\r\n"
                               "Password=ozheslo\r\nDatabase=%2\r\nCisloPC=%3\r\n")
                    .arg(port(w->via))
                    .arg(database, w->pc));
            // one dealer for all four, a workstation each; a poll a second
            TempAppDir::writeCp1250(
                w->app->programIni(),
                QStringLiteral("[TForm1]\r\nsuiSpinEdit1_Text=%1\r\nsuiSpinEdit2_Text=0\r\n"
                               "suiSpinEdit3_Text=%2\r\nsuicheckbox1_checked=False\r\n"
                               "suiSpinEdit4_Text=1\r\n")
                    .arg(kDealer)
                    .arg(w->pc));
            w->trace = work.filePath(QStringLiteral("watcher%1.trace").arg(k + 1));
            qputenv("OZNAMKY_TRACE", w->trace.toLocal8Bit());
            w->w = std::make_unique<MainWindow>(
                AppPaths::forProgram(w->app->programFile()),
                Services{&w->box, &w->shell, &w->processes, &w->speaker, w->clock.get()});
            qunsetenv("OZNAMKY_TRACE");
            w->w->mainConnection().setSQLHourGlass(false);
            // Somebody reads each alert at once: the poll goes on after it.
            MainWindow* mw = w->w.get();
            connect(&mw->alert(), &AlertWindow::shown, this,
                    [mw] { QTimer::singleShot(0, mw, [mw] { mw->alert().closeAlert(); }); });
            w->w->FormCreate({});
            QVERIFY2(w->box.shown.isEmpty(), qPrintable(w->box.texts().join(u'\n')));
            QVERIFY(w->w->poll().scheduled());
            watchers.push_back(std::move(w));
        }
    }

    void cleanupTestCase()
    {
        watchers.clear();
        QDir::setCurrent(QDir::tempPath());
        try {
            setRejecting(3, false);
            Session(port(QStringLiteral("haproxy")))
                .exec(QStringLiteral("drop database if exists %1").arg(database));
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
        }
    }

    void eachNoticeOnceWhileANodeDiesAndRejoins()
    {
        // calm: group notices race on three nodes
        for (int i = 0; i < 8; ++i)
            write(i % 2 == 0 ? -1 : i % 4);
        QVERIFY(pollUntilClaimed(30));

        // A node that takes no statements (1047, as while it joins) under
        // the watcher on it, between its select and its claim: the server
        // is away for it, told once, and the claim is made once it is back.
        Watcher& onNode3 = *watchers[3];
        QVERIFY(midCycle(3, [&] { setRejecting(3, true); }));
        QTest::qWait(2500); // a couple of cycles meet the same
        const bool awayMeanwhile = onNode3.w->tray().serverAway();
        const qsizetype boxes = onNode3.box.shown.size();
        setRejecting(3, false);
        QVERIFY(awayMeanwhile);
        QCOMPARE(boxes, 1);
        QVERIFY(pollUntilClaimed(20));
        QVERIFY(!onNode3.w->tray().serverAway());
        QVERIFY(onNode3.box.openModeless.isEmpty());

        // The node behind HAProxy dies in the middle of a watcher's cycle
        // there, between its select and its claim.
        Watcher& first = *watchers[0];
        const qint64 killed = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(midCycle(0, [] {
            QVERIFY(!runClusterScript({QStringLiteral("kill-node"), QStringLiteral("1")}, 30000)
                         .isEmpty());
        }));
        for (int i = 0; i < 8; ++i) {
            write(i % 2 == 0 ? -1 : i % 4);
            QTest::qWait(150);
        }
        QVERIFY(pollUntilClaimed(40));
        QCOMPARE(nodeBehindHaproxy(), QStringLiteral("node2"));
        // that cycle failed; the next one went on through HAProxy
        QCOMPARE(first.box.shown.size(), 1);
        QVERIFY(first.box.openModeless.isEmpty());

        // It rejoins while the watchers go on polling and notices come in.
        HostProcess restart;
        QVERIFY(startClusterScript(restart, {QStringLiteral("restart-node"), QStringLiteral("1")}));
        const qint64 restarting = QDateTime::currentMSecsSinceEpoch();
        QDeadlineTimer rejoin(240000);
        while (restart.isRunning() && !rejoin.hasExpired()) {
            if (written < 30)
                write(written % 2 == 0 ? -1 : written % 4);
            QTest::qWait(200);
        }
        QCOMPARE(restart.exitCode(), 0);
        const QString rejoined =
            QString::fromUtf8(restart.readOutput() + restart.readStandardError());
        QVERIFY2(rejoined.contains(QStringLiteral("(IST)")), qPrintable(rejoined));
        const qint64 back = QDateTime::currentMSecsSinceEpoch();
        QDeadlineTimer inService(15000);
        while (nodeBehindHaproxy() != u"node1" && !inService.hasExpired())
            QTest::qWait(200);
        QCOMPARE(nodeBehindHaproxy(), QStringLiteral("node1"));
        for (int i = 0; i < 6; ++i)
            write(i % 2 == 0 ? -1 : i % 4);
        QVERIFY(pollUntilClaimed(30));
        // a cycle more each, for a claim whose answer was lost
        QTest::qWait(2500);

        // Through HAProxy the watchers went on while the node was away.
        QCOMPARE(polledBetween(killed + 1000, restarting, QStringLiteral("haproxy")).size(), 2);
        QCOMPARE(polledBetween(back, QDateTime::currentMSecsSinceEpoch(), QStringLiteral("node2"))
                     .size(),
                 1);

        // Each notice announced once, by a watcher it was for.
        QMap<int, QStringList> announcedBy;
        int conflicts = 0, failed = 0;
        for (const auto& w : watchers) {
            for (const auto& [ms, text] : traceOf(w->trace)) {
                if (text.startsWith(QStringLiteral("announce ")))
                    for (const QString& id : text.mid(9).split(u','))
                        announcedBy[id.toInt()] << w->pc;
                conflicts += text.endsWith(QStringLiteral(" conflict"));
                failed += text.startsWith(QStringLiteral("failed "));
            }
        }
        qInfo("%d notices, %d claims lost to a certification conflict, %d cycles failed", written,
              conflicts, failed);
        QCOMPARE(addressedTo.size(), written);
        for (auto it = addressedTo.cbegin(); it != addressedTo.cend(); ++it) {
            const QStringList by = announcedBy.value(it.key());
            QVERIFY2(by.size() == 1, qPrintable(QStringLiteral("notice %1 announced by [%2]")
                                                    .arg(it.key())
                                                    .arg(by.join(u','))));
            if (it.value() != u"dealer")
                QCOMPARE(by.first(), it.value());
        }
        QCOMPARE(announcedBy.size(), written);
        // No box is left for anyone to close, and every watcher polls on.
        for (const auto& w : watchers) {
            QVERIFY2(w->box.openModeless.isEmpty(), qPrintable(w->box.texts().join(u'\n')));
            QVERIFY(w->w->poll().scheduled() || w->w->alert().isShowing());
            QVERIFY(!w->w->tray().serverAway());
        }
    }
};

QTEST_MAIN(TestClusterPoll)
#include "tst_clusterpoll.moc"
