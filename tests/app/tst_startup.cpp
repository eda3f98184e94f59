// The start-up: settings from both INI files and the command line, the
// session opening's outcomes, and errors that no step catches.
#include "Recorders.h"
#include "TcpProxy.h"
#include "TempAppDir.h"
#include "TestDb.h"
#include "Watcher.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "app/TrayIcon.h"
#include "watch/PollCycle.h"

#include <QApplication>
#include <QtTest>

using namespace oz;
using namespace oz::test;

// Runs the real MainWindow start-up against a test database; StandIns supplies services() and the
// message-box recorder `box`, whose `shown` entries keep each box's caption, text and icon.
class TestStartup : public QObject, StandIns
{
    Q_OBJECT

    std::unique_ptr<TestDb> db;
    // Returns the test database's LogOn section, with `extra` lines added, as it is written into
    // the settings file.
    QString logOn(const QString& extra = {}) const { return db->logOnSection(extra); }

private slots:
    // One database serves the whole class; tests that count audit rows empty historiem themselves
    // first.
    void initTestCase() { db = std::make_unique<TestDb>(QStringLiteral("startup")); }
    // Clears the recorded boxes before each test, so size checks see only that test's messages.
    void init() { box.shown.clear(); }

    // Both INI files are present and the server answers: settings are read, the session opens, one
    // audit row is written and polling is scheduled.
    void normalStart()
    {
        TempAppDir app;
        TempAppDir::writeCp1250(app.settingsFile(), logOn(QStringLiteral("CisloPC=12\r\n")));
        TempAppDir::writeCp1250(app.programIni(),
                                QStringLiteral("[TForm1]\r\nsuiSpinEdit1_Text=5,7\r\n"
                                               "suiSpinEdit2_Text=3\r\nsuiSpinEdit3_Text=12\r\n"
                                               "suicheckbox1_checked=False\r\n"
                                               "suiSpinEdit4_Text=120\r\n"));
        // Empties the audit table so the single-row select below returns only this start's row.
        db->exec(QStringLiteral("DELETE FROM historiem"));
        MainWindow w(AppPaths::forProgram(app.programFile()), services());
        bool updateChecked = false;
        // Swaps the update check for a flag; FormCreate must call it.
        w.Aktualizaceprogr = [&](MainWindow&) { updateChecked = true; };
        w.FormCreate({});
        QVERIFY(box.shown.isEmpty());
        QVERIFY(updateChecked);
        QVERIFY(!w.endRequested());
        QVERIFY(w.poll().scheduled());
        // suiSpinEdit4_Text=120 is seconds: 120 × 1000 = 120000 ms.
        QCOMPARE(w.poll().periodMs(), 120000);
        QCOMPARE(w.settings().dealerText(), QStringLiteral("5,7"));
        QCOMPARE(w.settings().branchText(), QStringLiteral("3"));
        QCOMPARE(w.settings().pcText(), QStringLiteral("12"));
        QCOMPARE(w.settings().soundOn(), false);
        QVERIFY(w.mainConnection().Connected());
        // The pc field carries CisloPC=12 from the settings file.
        QCOMPARE(db->scalar(QStringLiteral("select concat(modul, '/', pc, '/', stredisko) "
                                           "from historiem")),
                 QStringLiteral("Oznamky/12/00"));
        // Nothing has been announced yet, so the hint has no document count after it.
        QCOMPARE(w.tray().toolTip(), QStringLiteral("Vorna05 - na vědomí"));
        // The settings window stays hidden at start.
        QVERIFY(!w.settings().isVisible());
    }

    // Installations copied from Windows servers carry either INI name in
    // any case; both are found as long as no second spelling makes it a guess.
    void iniNamesInAnyCase_data()
    {
        QTest::addColumn<QString>("settingsName");
        QTest::addColumn<QString>("programName");
        QTest::newRow("as the program names them") << "vorna05.ini"
                                                   << "oznamky.INI";
        QTest::newRow("settings file in capitals") << "VORNA05.INI"
                                                   << "oznamky.INI";
        QTest::newRow("program INI file in small letters") << "vorna05.ini"
                                                           << "oznamky.ini";
        QTest::newRow("both mixed") << "Vorna05.Ini"
                                    << "OZNAMKY.ini";
    }
    // Files are written under root() and appDir() with the row's names rather than through
    // settingsFile()/programIni(), so the casing on disk is the row's.
    void iniNamesInAnyCase()
    {
        QFETCH(QString, settingsName);
        QFETCH(QString, programName);
        TempAppDir app;
        TempAppDir::writeCp1250(app.root() + settingsName, logOn(QStringLiteral("CisloPC=12\r\n")));
        TempAppDir::writeCp1250(app.appDir() + programName,
                                QStringLiteral("[TForm1]\r\nsuiSpinEdit2_Text=3\r\n"
                                               "suiSpinEdit4_Text=120\r\n"));
        db->exec(QStringLiteral("DELETE FROM historiem"));
        MainWindow w(AppPaths::forProgram(app.programFile()), services());
        // An empty hook keeps FormCreate from checking for updates.
        w.Aktualizaceprogr = [](MainWindow&) {};
        w.FormCreate({});
        // On failure, prints every recorded box text joined by '|'.
        QVERIFY2(box.shown.isEmpty(), qPrintable(box.texts().join(u'|')));
        QVERIFY(w.mainConnection().Connected());
        // pc 12 shows the settings file was found; branch and period show the program INI was
        // found.
        QCOMPARE(db->scalar(QStringLiteral("select pc from historiem")), QStringLiteral("12"));
        QCOMPARE(w.settings().branchText(), QStringLiteral("3"));
        QCOMPARE(w.poll().periodMs(), 120000);
    }

    // Defaults, when nothing overrides them: host localhost, user root, password tureko, database
    // vorna, port 3306, workstation 00, sound on and a 60000 ms period.
    void settings_data()
    {
        QTest::addColumn<QString>("settingsFile"); // "<none>": no file
        QTest::addColumn<QString>("programIni");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("sqlPort");
        QTest::addColumn<QString>("workstation");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<int>("interval");
        const QString none = QStringLiteral("<none>");
        QTest::newRow("no settings file") << none << QString() << QStringList() << "localhost"
                                          << "root"
                                          << "tureko"
                                          << "vorna"
                                          << "3306"
                                          << "00" << true << 60000;
        // With no SQLport line the port is 3306, while IP and CisloPC are still taken from the
        // file.
        QTest::newRow("no SQLport") << "[LogOn]\r\nIP=db\r\nCisloPC=07\r\n"
                                    << QString() << QStringList() << "db"
                                    << "root"
                                    << "tureko"
                                    << "vorna"
                                    << "3306"
                                    << "07" << true << 60000;
        // The command line beats Database=vorna2 from the file; "-x" is skipped and the last /D:
        // gives test2.
        QTest::newRow("last /D: wins")
            << "[LogOn]\r\nDatabase=vorna2\r\n"
            << QString() << QStringList{"/d:test1", "-x", "/D:test2"} << "localhost"
            << "root"
            << "tureko"
            << "test2"
            << "3306"
            << "00" << true << 60000;
        // "/D:" with nothing after it gives an empty database name, not the default vorna.
        QTest::newRow("/D: alone") << none << QString() << QStringList{"/D:"} << "localhost"
                                   << "root"
                                   << "tureko"
                                   << ""
                                   << "3306"
                                   << "00" << true << 60000;
        // A 60-character name after /D: is cut to its first 50 characters.
        QTest::newRow("long name cut to 50")
            << none << QString() << QStringList{"/D:" + QString(60, u'x')} << "localhost"
            << "root"
            << "tureko" << QString(50, u'x') << "3306"
            << "00" << true << 60000;
        // Like False in normalStart, this present value leaves sound off; only rows without the
        // key give true.
        QTest::newRow("sound true in lower case")
            << none << "[TForm1]\r\nsuicheckbox1_checked=true\r\n"
            << QStringList() << "localhost"
            << "root"
            << "tureko"
            << "vorna"
            << "3306"
            << "00" << false << 60000;
        // A non-numeric interval falls back to the 60-second default.
        QTest::newRow("interval abc") << none << "[TForm1]\r\nsuiSpinEdit4_Text=abc\r\n"
                                      << QStringList() << "localhost"
                                      << "root"
                                      << "tureko"
                                      << "vorna"
                                      << "3306"
                                      << "00" << true << 60000;
        // No lower bound of 60 s: 20 becomes 20000 ms.
        QTest::newRow("interval 20 not clamped") << none << "[TForm1]\r\nsuiSpinEdit4_Text=20\r\n"
                                                 << QStringList() << "localhost"
                                                 << "root"
                                                 << "tureko"
                                                 << "vorna"
                                                 << "3306"
                                                 << "00" << true << 20000;
        // 0 would make a timer that fires at every idle turn of the loop
        QTest::newRow("interval 0 taken as 1 s") << none << "[TForm1]\r\nsuiSpinEdit4_Text=0\r\n"
                                                 << QStringList() << "localhost"
                                                 << "root"
                                                 << "tureko"
                                                 << "vorna"
                                                 << "3306"
                                                 << "00" << true << 1000;
        // 100000 s is more than a day, so the period is held to 86400 s = 86400000 ms.
        QTest::newRow("interval over a day") << none << "[TForm1]\r\nsuiSpinEdit4_Text=100000\r\n"
                                             << QStringList() << "localhost"
                                             << "root"
                                             << "tureko"
                                             << "vorna"
                                             << "3306"
                                             << "00" << true << 86400000;
        // The surrounding double quotes are stripped from the password.
        QTest::newRow("quoted values") << "[LogOn]\r\nPassword=\"tajne heslo\"\r\n"
                                       << QString() << QStringList() << "localhost"
                                       << "root"
                                       << "tajne heslo"
                                       << "vorna"
                                       << "3306"
                                       << "00" << true << 60000;
    }
    void settings()
    {
        QFETCH(QString, settingsFile);
        QFETCH(QString, programIni);
        QFETCH(QStringList, arguments);
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(QString, sqlPort);
        QFETCH(QString, workstation);
        QFETCH(bool, sound);
        QFETCH(int, interval);
        TempAppDir app;
        if (settingsFile != u"<none>")
            TempAppDir::writeCp1250(app.settingsFile(), settingsFile);
        if (!programIni.isEmpty())
            TempAppDir::writeCp1250(app.programIni(), programIni);
        MainWindow w(AppPaths::forProgram(app.programFile()), services());
        // Nothing listens on port 1: the session cannot open.
        w.mainConnection().setProperties({QStringLiteral("timeout=2")});
        // The hook runs inside FormCreate, after the settings are read and before the connection
        // attempt. Because it rewrites the host, the host column cannot be compared afterwards;
        // hostFromSettings checks it instead.
        w.Aktualizaceprogr = [](MainWindow& m) {
            // keep the attempt fast and local whatever the settings say
            m.mainConnection().setHostName(QStringLiteral("127.0.0.1"));
        };
        // The row's arguments are given as the program's command line.
        w.FormCreate(arguments);
        QCOMPARE(w.mainConnection().User(), user);
        QCOMPARE(w.mainConnection().Password(), password);
        QCOMPARE(w.mainConnection().Database(), database);
        // The port is kept and compared as text, as read from the file.
        QCOMPARE(w.connectionSettings().sqlPort, sqlPort);
        QCOMPARE(w.connectionSettings().workstation, workstation);
        QCOMPARE(w.settings().soundOn(), sound);
        QCOMPARE(w.poll().periodMs(), interval);
        // The host is checked in hostFromSettings, since the hook has already replaced it here.
        Q_UNUSED(host);
        // Nothing in the settings file is ever written.
        if (settingsFile != u"<none>")
            QCOMPARE(TempAppDir::readBytes(app.settingsFile()), settingsFile.toLatin1());
        else
            QVERIFY(!QFile::exists(app.settingsFile()));
    }

    // The IP value is already the connection's HostName when the hook runs. The hook then points
    // it at loopback, so the .invalid name is never looked up.
    void hostFromSettings()
    {
        TempAppDir app;
        TempAppDir::writeCp1250(app.settingsFile(),
                                QStringLiteral("[LogOn]\r\nIP=db.example.invalid\r\n"));
        MainWindow w(AppPaths::forProgram(app.programFile()), services());
        w.Aktualizaceprogr = [](MainWindow& m) {
            QCOMPARE(m.mainConnection().HostName(), QStringLiteral("db.example.invalid"));
            m.mainConnection().setHostName(QStringLiteral("127.0.0.1"));
        };
        w.FormCreate({});
    }

    void refusedLoginEndsTheProgram()
    {
        TempAppDir app;
        TempAppDir::writeCp1250(app.settingsFile(),
                                logOn().replace(QStringLiteral("ozheslo"), QStringLiteral("bad")));
        MainWindow w(AppPaths::forProgram(app.programFile()), services());
        w.FormCreate({});
        // One Stop box captioned Vorna05; the program asks to end and never schedules a poll.
        QCOMPARE(box.shown.size(), 1);
        QCOMPARE(box.shown[0].caption, QStringLiteral("Vorna05"));
        QCOMPARE(box.shown[0].text, QStringLiteral("Chyba přístupu k SQL! Aplikace ukončena."));
        QVERIFY(box.shown[0].icon == MessageBox::Icon::Stop);
        QVERIFY(w.endRequested());
        QVERIFY(!w.poll().scheduled());
    }

    // A workstation started while its server is away stays in the tray,
    // says so, and opens its session once the server answers.
    void serverAwayAtStart()
    {
        // Starts the proxy only to get a port, then stops it, so connections to that port are
        // refused until it is started again.
        TcpProxy proxy(quint16(TestDb::port()));
        QVERIFY(proxy.start());
        proxy.stop(); // refused
        TempAppDir app;
        // The settings file points the session at the proxy's port instead of the database's own.
        TempAppDir::writeCp1250(app.settingsFile(), db->logOnSection({}, proxy.port()));
        TempAppDir::writeCp1250(app.programIni(),
                                QStringLiteral("[TForm1]\r\nsuiSpinEdit3_Text=12\r\n"));
        db->exec(QStringLiteral("DELETE FROM historiem"));
        MainWindow w(AppPaths::forProgram(app.programFile()), services());
        w.FormCreate({});
        QVERIFY(box.shown.isEmpty());
        QVERIFY(!w.endRequested());
        QVERIFY(w.tray().serverAway());
        QVERIFY(!w.poll().scheduled());
        // While the server is away, the session is retried every 60 s instead of polling.
        QVERIFY(w.sessionRetryTimer().isActive());
        QCOMPARE(w.sessionRetryTimer().interval(), 60000);

        // Still away at the first retry.
        w.sessionRetryTimer().start(0);
        // start(0) has set the interval to 0; waiting for 60000 again shows the retry ran, failed
        // and re-armed its timer.
        QTRY_COMPARE(w.sessionRetryTimer().interval(), 60000);
        QVERIFY(w.sessionRetryTimer().isActive());
        // No audit row while the session is still closed.
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from historiem")), QStringLiteral("0"));

        // With the proxy listening again, the next retry reaches the database.
        QVERIFY(proxy.start());
        w.sessionRetryTimer().start(0);
        // Waits for the retry to open the session and schedule polling; the retry timer is then
        // stopped and the tray no longer shows the server as away.
        QTRY_VERIFY(w.poll().scheduled());
        QVERIFY(!w.sessionRetryTimer().isActive());
        QVERIFY(!w.tray().serverAway());
        // Exactly one audit row: the failed attempts wrote nothing.
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from historiem")), QStringLiteral("1"));
        QVERIFY(box.shown.isEmpty());
    }

    // SQLport=abc raises a conversion error that no step catches. It reaches the error box
    // captioned "oznamky", not the Vorna05 stop box, and the program does not end.
    void uncaughtErrorGoesToTheErrorBox()
    {
        TempAppDir app;
        TempAppDir::writeCp1250(app.settingsFile(), QStringLiteral("[LogOn]\r\nSQLport=abc\r\n"));
        TempAppDir::writeCp1250(app.programIni(),
                                QStringLiteral("[TForm1]\r\nsuiSpinEdit1_Text=5\r\n"));
        MainWindow w(AppPaths::forProgram(app.programFile()), services());
        w.FormCreate({});
        QCOMPARE(box.shown.size(), 1);
        QCOMPARE(box.shown[0].caption, QStringLiteral("oznamky"));
        QCOMPARE(box.shown[0].text, QStringLiteral("'abc' is not a valid integer value."));
        QVERIFY(!w.endRequested());
        QVERIFY(!w.poll().scheduled());
        // the error came before the watch settings were read
        QCOMPARE(w.settings().dealerText(), QStringLiteral("0"));
        QCOMPARE(w.settings().intervalText(), QStringLiteral("60"));
        QVERIFY(w.settings().soundOn());
    }

    void auditErrorGoesToTheErrorBox()
    {
        // A second database whose historiem table is dropped, so the session opens but the audit
        // insert fails.
        TestDb broken(QStringLiteral("startup_broken"));
        broken.exec(QStringLiteral("DROP TABLE historiem"));
        TempAppDir app;
        // Swaps the database name inside the LogOn text for the broken one's.
        TempAppDir::writeCp1250(app.settingsFile(), logOn().replace(db->name(), broken.name()));
        MainWindow w(AppPaths::forProgram(app.programFile()), services());
        w.FormCreate({});
        QCOMPARE(box.shown.size(), 1);
        QCOMPARE(box.shown[0].caption, QStringLiteral("oznamky"));
        // Only the prefix is compared, because the rest of the message names the table; the text
        // is printed if the check fails.
        QVERIFY2(box.shown[0].text.startsWith(QStringLiteral("SQL Error: Table '")),
                 qPrintable(box.shown[0].text));
        QVERIFY(box.shown[0].text.endsWith(u'.'));
        QVERIFY(!w.poll().scheduled());
    }
};

// Creates the application object and runs every private slot in order.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
