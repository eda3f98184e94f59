// The poll cycle against the real server: what it selects, announces and
// stamps, and how it carries on after errors and outages.
#include "PlantedLink.h"
#include "Recorders.h"
#include "TcpProxy.h"
#include "TempAppDir.h"
#include "TestDb.h"
#include "Watcher.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "app/TrayIcon.h"
#include "platform/DateText.h"
#include "ui/TrayMenu.h"
#include "watch/AlertWindow.h"
#include "watch/NotificationSound.h"
#include "watch/PollCycle.h"
#include "watch/WatchFilter.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace oz;
using namespace oz::test;

// Where a server falls silent.
enum class Silence { Greeting, Handshake, Reply };
Q_DECLARE_METATYPE(Silence)

class TestPollCycle : public QObject, StandIns
{
    Q_OBJECT

    std::unique_ptr<TestDb> db;
    std::unique_ptr<TcpProxy> proxy;
    std::unique_ptr<TempAppDir> app;
    std::unique_ptr<MainWindow> w;

    TestDb::Notice notice(const QString& doklad, const QString& pc = QStringLiteral("12"))
    {
        TestDb::Notice n;
        n.doklad = doklad;
        n.propc = pc;
        return n;
    }
    QString stamp(int id)
    {
        return db->scalar(
            QStringLiteral("select ifnull(avizovano, 'NULL') from oznamky where id = %1").arg(id));
    }
    void setFields(const QString& d, const QString& b, const QString& p, bool sound = true)
    {
        w->settings().setDealerText(d);
        w->settings().setBranchText(b);
        w->settings().setPcText(p);
        w->settings().setSoundOn(sound);
    }

private slots:
    void initTestCase()
    {
        // the formats of a Czech workstation, whatever this machine's locale
        FormatSettings::process() = {QStringLiteral("d.m.yyyy"), QStringLiteral("h:nn:ss")};
        db = std::make_unique<TestDb>(QStringLiteral("poll"));
        proxy = std::make_unique<TcpProxy>(quint16(TestDb::port()));
        QVERIFY(proxy->start());
    }

    void init()
    {
        db->exec(QStringLiteral("DELETE FROM oznamky"));
        app = std::make_unique<TempAppDir>();
        QVERIFY(QDir::setCurrent(app->root()));
        TempAppDir::writeCp1250(app->settingsFile(), db->logOnSection({}, proxy->port()));
        box.shown.clear();
        speaker.played.clear();
        w = makeWatcher(*app);
        w->mainConnection().setSQLHourGlass(false);
        w->FormCreate({});
        QVERIFY(w->poll().scheduled());
        w->poll().pause(); // the test drives the cycles
        w->mainConnection().Disconnect();
    }

    void cleanup()
    {
        w.reset();
        QDir::setCurrent(QDir::tempPath());
    }

    void filter_data()
    {
        QTest::addColumn<QString>("dealers");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("pcs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("branch") << "0"
                                << "12"
                                << "0"
                                << "((prostredisko = 12))";
        QTest::newRow("pc") << "0"
                            << "0"
                            << "12"
                            << "((propc in (\"12\")))";
        QTest::newRow("dealers and pcs") << "5,7"
                                         << "0"
                                         << "12,14"
                                         << "((prodealer in (5,7)) or (propc in (\"12\",\"14\")))";
        QTest::newRow("all three")
            << "5"
            << "3"
            << "1"
            << "((prodealer in (5)) or (prostredisko = 3) or (propc in (\"1\")))";
        QTest::newRow("empty dealer list") << ""
                                           << "0"
                                           << "0"
                                           << "((prodealer in ()))";
        QTest::newRow("final comma") << "5,7,"
                                     << "0"
                                     << "0"
                                     << "((prodealer in (5,7,)))";
        QTest::newRow("quote in a pc") << "0"
                                       << "0"
                                       << "1\"2"
                                       << "((propc in (\"1\\\"2\")))";
        QTest::newRow("no number") << "5) or (1=1"
                                   << "0"
                                   << "0"
                                   << "'5) or (1=1' is not a valid integer value";
        QTest::newRow("branch no number") << "0"
                                          << "x"
                                          << "0"
                                          << "'x' is not a valid integer value";
    }
    void filter()
    {
        QFETCH(QString, dealers);
        QFETCH(QString, branch);
        QFETCH(QString, pcs);
        QFETCH(QString, expected);
        QString got;
        try {
            got = watchFilter(dealers, branch, pcs);
        } catch (const Error& e) {
            got = e.text();
        }
        QCOMPARE(got, expected);
    }

    void announcesOne()
    {
        TestDb::Notice n = notice(QStringLiteral("1071990001"));
        n.poznamka = QStringLiteral("Volat po 14. hodině");
        const int id = db->addNotice(n);
        db->addNotice(notice(QStringLiteral("999"), QStringLiteral("13"))); // not ours
        setFields("0", "0", "12");
        const PlantedLink link(QStringLiteral("dotaz.txt")); // replaced, never followed
        const int before = proxy->connections();
        w->poll().Timer1Timer();
        QCOMPARE(proxy->connections(), before + 1);
        QVERIFY(link.replaced());
        QVERIFY(link.targetUntouched());
        QVERIFY(box.shown.isEmpty());
        QVERIFY(w->alert().isShowing());
        QCOMPARE(w->alert().headerText(), QStringLiteral("Příkaz: 1071990001"));
        QCOMPARE(w->alert().messageText(),
                 QStringLiteral("(5.3.2024 9:15:00, pc: 07, stř.: 12)\rŠkoda Žďár s.r.o., IČO: "
                                "12345678\rVolat po 14. hodině"));
        QCOMPARE(w->tray().toolTip(), QStringLiteral("Vorna05 - na vědomí - dokladů: 1"));
        QVERIFY(w->tray().blinking());
        QCOMPARE(speaker.played.size(), 1);
        QCOMPARE(speaker.played[0], notificationSound());
        QCOMPARE(w->poll().last().doklad, QStringLiteral("1071990001"));
        QCOMPARE(w->poll().last().typ, QStringLiteral("23"));
        QCOMPARE(stamp(id), QStringLiteral("2024-03-05 10:00:00"));
        QCOMPARE(TempAppDir::readBytes(QStringLiteral("dotaz.txt")),
                 QStringLiteral("update oznamky set avizovano = \"2024-03-05 10:00:00\" where "
                                "avizovano is null\r\nand\r\n((propc in (\"12\")))\r\n"
                                "and id = %1\r\n")
                     .arg(id)
                     .toLatin1());
        QVERIFY(!w->mainConnection().Connected());
        QVERIFY(!w->poll().scheduled()); // the alert holds it
        w->alert().closeAlert();
        QVERIFY(w->poll().scheduled());

        // The next cycle finds nothing new: the icon stops blinking.
        w->poll().Timer1Timer();
        QVERIFY(!w->alert().isShowing());
        QVERIFY(!w->tray().blinking());
        QCOMPARE(w->tray().toolTip(), QStringLiteral("Vorna05 - na vědomí"));
        QVERIFY(w->poll().scheduled());
    }

    void announcesThreeWithoutSound()
    {
        for (const char* d : {"A1", "A2", "A3"})
            db->addNotice(notice(QString::fromLatin1(d)));
        setFields("0", "0", "12", false);
        w->poll().Timer1Timer();
        QVERIFY(w->alert().headerText().endsWith(QStringLiteral(" (+2!)")));
        QCOMPARE(w->tray().toolTip(), QStringLiteral("Vorna05 - na vědomí - dokladů: 3"));
        QVERIFY(speaker.played.isEmpty());
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from oznamky where avizovano is null")),
                 QStringLiteral("0"));
        w->alert().closeAlert();
    }

    void lateNoticeWaitsForTheNextCycle()
    {
        db->addNotice(notice(QStringLiteral("FIRST")));
        setFields("0", "0", "12");
        int late = 0;
        // While the alert comes up, between the select and the stamp, a new
        // notice arrives.
        auto c = connect(&w->alert(), &AlertWindow::shown, this,
                         [&] { late = db->addNotice(notice(QStringLiteral("LATE"))); });
        w->poll().Timer1Timer();
        disconnect(c);
        QVERIFY(late > 0);
        QCOMPARE(stamp(late), QStringLiteral("NULL"));
        w->alert().closeAlert();
        clock.advance(60);
        w->poll().Timer1Timer();
        QCOMPARE(w->alert().headerText(), QStringLiteral("Příkaz: LATE"));
        QCOMPARE(stamp(late), QStringLiteral("2024-03-05 10:01:00"));
        w->alert().closeAlert();
        clock.advance(-60);
    }

    void statementErrorToldOnceKeepsPolling()
    {
        setFields("", "0", "0"); // "(prodealer in ())" is refused by the server
        w->poll().Timer1Timer();
        QCOMPARE(box.shown.size(), 1);
        QCOMPARE(box.shown[0].caption, QStringLiteral("oznamky"));
        QVERIFY(!box.shown[0].modal); // it holds nothing up
        QVERIFY2(box.shown[0].text.startsWith(QStringLiteral("SQL Error: ")),
                 qPrintable(box.shown[0].text));
        QVERIFY(w->poll().scheduled());
        QVERIFY(!w->mainConnection().Connected());
        QVERIFY(w->poll().showingError());
        // the same fault next period: no second box
        w->poll().Timer1Timer();
        QCOMPARE(box.shown.size(), 1);
        QVERIFY(w->poll().scheduled());
        QVERIFY(!w->tray().serverAway()); // the server answers; the statement is wrong

        // fixed by the user: the next cycle works and takes the box away
        db->addNotice(notice(QStringLiteral("B1")));
        setFields("0", "0", "12");
        w->poll().Timer1Timer();
        QVERIFY(w->alert().isShowing());
        QVERIFY(!w->poll().showingError());
        QVERIFY(box.openModeless.isEmpty());
        w->alert().closeAlert();
    }

    // The connection is cut between the select and the claims: the error is
    // told once, the tray says the server is away, and the first good cycle
    // puts everything back by itself and announces the notice once.
    void connectionLostMidCycle()
    {
        const int id = db->addNotice(notice(QStringLiteral("CUT")));
        setFields("0", "0", "12");
        bool cut = false;
        w->poll().onSelected = [&] {
            if (!cut) {
                cut = true;
                proxy->stop();
            }
        };
        w->poll().Timer1Timer();
        w->poll().onSelected = nullptr;
        QVERIFY(cut);
        QVERIFY(!w->alert().isShowing());
        QCOMPARE(box.shown.size(), 1);
        QVERIFY2(box.shown[0].text.contains(QStringLiteral("SQL Error")),
                 qPrintable(box.shown[0].text));
        QVERIFY(w->tray().serverAway());
        QCOMPARE(w->tray().toolTip(),
                 QStringLiteral("Vorna05 - na vědomí - spojení s SQL přerušeno"));
        QVERIFY(w->poll().scheduled());
        QCOMPARE(stamp(id), QStringLiteral("NULL"));

        // still away: silent
        w->poll().Timer1Timer();
        QCOMPARE(box.shown.size(), 1);

        QVERIFY(proxy->start());
        w->poll().Timer1Timer();
        QVERIFY(!w->tray().serverAway());
        QVERIFY(box.openModeless.isEmpty()); // nobody had to close it
        QCOMPARE(w->alert().headerText(), QStringLiteral("Příkaz: CUT"));
        QCOMPARE(w->tray().toolTip(), QStringLiteral("Vorna05 - na vědomí - dokladů: 1"));
        QCOMPARE(box.shown.size(), 1);
        w->alert().closeAlert();
    }

    // A claim that reached the server but whose answer never came back is
    // found by the next cycle: the notice is ours and is announced then.
    void lostAnswerToAClaim_data()
    {
        QTest::addColumn<bool>("stampSeenLate");
        QTest::newRow("stamp seen at the next look") << false;
        // On a cluster the claim was made on a node that died; the node the
        // next cycle reaches applies it only after the cycle looked for it,
        // just before the cycle claims the notice again.
        QTest::newRow("stamp applied after the next look") << true;
    }
    void lostAnswerToAClaim()
    {
        QFETCH(bool, stampSeenLate);
        const int id = db->addNotice(notice(QStringLiteral("LOST")));
        setFields("0", "0", "12");
        w->mainConnection().setProperties(w->mainConnection().Properties()
                                          << QStringLiteral("replytimeout=1"));
        w->poll().onSelected = [&] { proxy->setHolding(true); };
        w->poll().Timer1Timer();
        w->poll().onSelected = nullptr;
        proxy->setHolding(false);
        QVERIFY(!w->alert().isShowing());
        QCOMPARE(stamp(id), QStringLiteral("2024-03-05 10:00:00"));
        QVERIFY(w->tray().serverAway());

        const auto setStamp = [&](const QString& value) {
            db->exec(QStringLiteral("UPDATE oznamky SET avizovano = %1 WHERE id = %2")
                         .arg(value)
                         .arg(id));
        };
        if (stampSeenLate) {
            setStamp(QStringLiteral("NULL"));
            w->poll().onClaiming = [&] { setStamp(QStringLiteral("'2024-03-05 10:00:00'")); };
        }
        clock.advance(60);
        w->poll().Timer1Timer();
        clock.advance(-60);
        w->poll().onClaiming = nullptr;
        QVERIFY(w->alert().isShowing());
        QCOMPARE(w->alert().headerText(), QStringLiteral("Příkaz: LOST"));
        QCOMPARE(stamp(id), QStringLiteral("2024-03-05 10:00:00"));
        w->alert().closeAlert();
    }

    // A server that accepts but does not answer: the program goes on
    // handling its events while the step waits, and the step ends at its
    // time limit.
    void eventsRunWhileTheServerIsSilent_data()
    {
        QTest::addColumn<Silence>("silence");
        // connected, and the server sends no greeting
        QTest::newRow("connect") << Silence::Greeting;
        // the connection itself is never made: the server's queue of
        // connections is full (a stopped server, a lost network), so the
        // system drops the request and the connect waits at its first packet
        QTest::newRow("connect request dropped") << Silence::Handshake;
        QTest::newRow("query") << Silence::Reply;
    }
    void eventsRunWhileTheServerIsSilent()
    {
        QFETCH(Silence, silence);
        db->addNotice(notice(QStringLiteral("SILENT")));
        setFields("0", "0", "12");
        w->mainConnection().setProperties(w->mainConnection().Properties()
                                          << QStringLiteral("timeout=1")
                                          << QStringLiteral("replytimeout=1"));
        // A listener that accepts nothing and queues at most one connection,
        // which the test fills itself.
        QTcpServer full;
        QTcpSocket filler;
        if (silence == Silence::Greeting) {
            proxy->setHolding(true);
        } else if (silence == Silence::Handshake) {
            full.setListenBacklogSize(0);
            QVERIFY(full.listen(QHostAddress::LocalHost));
            full.pauseAccepting();
            filler.connectToHost(QHostAddress::LocalHost, full.serverPort());
            QVERIFY(filler.waitForConnected(2000));
            w->mainConnection().setPort(full.serverPort());
        } else {
            w->poll().onSelected = [&] { proxy->setHolding(true); };
        }
        // the select itself is answered; the hold starts with the claims
        QElapsedTimer clockwork;
        qint64 last = 0, longestGap = 0;
        int ticks = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        connect(&ticker, &QTimer::timeout, this, [&] {
            const qint64 now = clockwork.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
            ++ticks;
        });
        clockwork.start();
        ticker.start(10);
        w->poll().Timer1Timer();
        const qint64 took = clockwork.elapsed();
        ticker.stop();
        w->poll().onSelected = nullptr;
        proxy->setHolding(false);
        QVERIFY2(took >= 900 && took < 5000, qPrintable(QString::number(took)));
        QVERIFY2(ticks > 30, qPrintable(QString::number(ticks)));
        QVERIFY2(longestGap < 200, qPrintable(QString::number(longestGap)));
        QVERIFY(w->tray().serverAway());
        QVERIFY(!w->mainConnection().Connected());
        QVERIFY(w->poll().scheduled());
        QCOMPARE(box.shown.size(),
                 silence == Silence::Reply ? 1 : 0); // a failed connect stays silent
    }

    void serverAwayAndBack()
    {
        setFields("0", "0", "12");
        proxy->stop();
        w->poll().Timer1Timer();
        QVERIFY(box.shown.isEmpty()); // silent
        QVERIFY(w->poll().scheduled());
        QVERIFY(proxy->start());
        db->addNotice(notice(QStringLiteral("BACK")));
        w->poll().Timer1Timer();
        QVERIFY(box.shown.isEmpty());
        QCOMPARE(w->alert().headerText(), QStringLiteral("Příkaz: BACK"));
        w->alert().closeAlert();
    }

    // Two workstations with the same filter: the second runs its whole cycle
    // between the first one's select and its claims. Each notice is
    // announced once; the first stays silent.
    void racingWatchers()
    {
        const int a = db->addNotice(notice(QStringLiteral("R1")));
        db->addNotice(notice(QStringLiteral("R2")));
        db->addNotice(notice(QStringLiteral("R3")));
        setFields("0", "0", "12");
        TempAppDir otherApp;
        TempAppDir::writeCp1250(otherApp.settingsFile(), db->logOnSection({}, proxy->port()));
        RecordingSound otherSpeaker;
        MainWindow other(AppPaths::forProgram(otherApp.programFile()),
                         Services{&box, &shell, &processes, &otherSpeaker, &clock});
        other.mainConnection().setSQLHourGlass(false);
        other.FormCreate({});
        other.poll().pause();
        other.mainConnection().Disconnect();
        other.settings().setPcText(QStringLiteral("12"));

        w->poll().onSelected = [&] { other.poll().Timer1Timer(); };
        w->poll().Timer1Timer();
        w->poll().onSelected = nullptr;

        QVERIFY(other.alert().isShowing());
        QCOMPARE(other.alert().headerText(), QStringLiteral("Příkaz: R1 (+2!)"));
        QCOMPARE(otherSpeaker.played.size(), 1);
        QVERIFY(!w->alert().isShowing());
        QVERIFY(speaker.played.isEmpty());
        QVERIFY(!w->poll().last().exists());
        QCOMPARE(w->tray().toolTip(), QStringLiteral("Vorna05 - na vědomí"));
        QVERIFY(w->poll().scheduled());
        QVERIFY(box.shown.isEmpty());
        QCOMPARE(stamp(a), QStringLiteral("2024-03-05 10:00:00"));
        other.alert().closeAlert();
    }

    // Another workstation claims one notice between this one's select and
    // its claims: it is left out of the alert, its count and the hint.
    void claimTakenInBetween()
    {
        const int taken = db->addNotice(notice(QStringLiteral("TAKEN")));
        db->addNotice(notice(QStringLiteral("LEFT")));
        setFields("0", "0", "12");
        w->poll().onSelected = [&] {
            db->exec(QStringLiteral("update oznamky set avizovano = '2024-03-05 09:59:59' "
                                    "where id = %1")
                         .arg(taken));
        };
        w->poll().Timer1Timer();
        w->poll().onSelected = nullptr;
        QCOMPARE(w->alert().headerText(), QStringLiteral("Příkaz: LEFT"));
        QCOMPARE(w->tray().toolTip(), QStringLiteral("Vorna05 - na vědomí - dokladů: 1"));
        QCOMPARE(w->poll().last().doklad, QStringLiteral("LEFT"));
        QCOMPARE(stamp(taken), QStringLiteral("2024-03-05 09:59:59"));
        w->alert().closeAlert();
    }

    void earlyReturns_data()
    {
        QTest::addColumn<int>("why");
        QTest::newRow("overview visible") << 0;
        QTest::newRow("alert showing") << 1;
        QTest::newRow("no address set") << 2;
    }
    void earlyReturns()
    {
        QFETCH(int, why);
        db->addNotice(notice(QStringLiteral("WAIT")));
        setFields("0", "0", why == 2 ? "0" : "12");
        if (why == 0)
            w->overviewVisible = [] { return true; };
        if (why == 1) {
            w->alert().setHeaderText(QStringLiteral("x"));
            w->alert().showAlert();
        }
        w->tray().setToolTip(QStringLiteral("unchanged"));
        w->poll().resume();
        const int before = proxy->connections();
        w->poll().Timer1Timer();
        QCOMPARE(proxy->connections(), before);
        QVERIFY(w->poll().scheduled());
        QCOMPARE(w->tray().toolTip(), QStringLiteral("unchanged"));
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from oznamky where avizovano is null")),
                 QStringLiteral("1"));
        w->alert().closeAlert();
    }

    // "Konec sledování" while a poll waits on a server that does not answer:
    // the wait is given up at once and the program ends, without a box.
    void endWhileWaiting_data()
    {
        QTest::addColumn<Silence>("silence");
        QTest::newRow("connected, no greeting") << Silence::Greeting;
        // with no time limit of the client library's own to end the connect
        QTest::newRow("connect request dropped") << Silence::Handshake;
    }
    void endWhileWaiting()
    {
        QFETCH(Silence, silence);
        setFields("0", "0", "12");
        QTcpServer full;
        QTcpSocket filler;
        if (silence == Silence::Greeting) {
            proxy->setHolding(true);
        } else {
            full.setListenBacklogSize(0);
            QVERIFY(full.listen(QHostAddress::LocalHost));
            full.pauseAccepting();
            filler.connectToHost(QHostAddress::LocalHost, full.serverPort());
            QVERIFY(filler.waitForConnected(2000));
            w->mainConnection().setPort(full.serverPort());
        }
        bool cycleOver = false;
        QTimer::singleShot(0, this, [&] {
            w->poll().Timer1Timer();
            cycleOver = true;
        });
        // The cycle is already waiting when this timer fires: it started
        // first, and only its wait runs the events.
        QTimer::singleShot(20, this, [&] { w->trayMenu().endWatching()->trigger(); });
        QElapsedTimer took;
        took.start();
        QCoreApplication::exec();
        proxy->setHolding(false);
        QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(cycleOver);
        QVERIFY(w->endRequested());
        QVERIFY(box.shown.isEmpty());
        QVERIFY(!w->mainConnection().Connected());
        QVERIFY(!w->poll().scheduled());
    }
};

QTEST_MAIN(TestPollCycle)
#include "tst_pollcycle.moc"
