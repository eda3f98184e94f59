// The update check at start against a real FTP server: which settings it
// uses, and what a newer build sets going.
#include "Recorders.h"
#include "ServerProcess.h"
#include "TempAppDir.h"
#include "TestDb.h"
#include "UpdateSigner.h"
#include "Watcher.h"
#include "app/MainWindow.h"
#include "app/UpdateCheck.h"
#include "platform/Cp1250.h"
#include "platform/DateText.h"
#include "platform/ErrorReporter.h"
#include "watch/PollCycle.h"

#include <QtTest>

using namespace oz;
using namespace oz::test;

namespace {

// Parent directories are made first, so paths such as lorkan/vorna05 can be written into a fresh
// server root or app directory. A file that cannot be opened fails the running test through
// QVERIFY, which returns only from this helper.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestUpdateCheck : public QObject, StandIns
{
    Q_OBJECT

public:
    // Every expected update-log line is built from this instant, e.g. "05.03.2024 9:07:05". The
    // clock lives as long as the test object, so newerBuildIsInstalled moves it back after moving
    // it an hour on.
    TestUpdateCheck() { clock.set(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 5))); }

private:
    // The directory the FTP server script serves. Files under lorkan/vorna05 become the remote
    // stamp, installer and signature, and they are shared by every test.
    QTemporaryDir serverRoot;
    ServerProcess ftp;
    // Gives the public key used in UpdateKey lines and signs the served installer bytes.
    UpdateSigner signer;
    std::unique_ptr<TestDb> db;
    std::unique_ptr<TempAppDir> app;
    // The current directory during each test: installers are expected to be downloaded and started
    // here (work->path() + "/setupozk.exe"), not beside the program.
    std::unique_ptr<QTemporaryDir> work;
    QString startDir;

    QString logOn(const QString& update) const { return db->logOnSection(update); }
    // The port is the running server's own, and the user and password match the arguments given to
    // ftp-server.py in initTestCase, so these keys lead to a successful login.
    QString ftpKeys() const
    {
        return QStringLiteral(
                   "FTP=127.0.0.1\r\nFTPport=%1\r\nFTPuser=oz\r\nFTPpassword=ozheslo\r\n")
            .arg(ftp.port());
    }
    // The stamp is the third tab-separated field after the SETUPOZK line; the other fields are
    // filler. It is compared with the program file's modification time set in init, and a later
    // stamp counts as a newer build.
    void serveStamp(const QByteArray& stamp)
    {
        writeFile(serverRoot.filePath("lorkan/vorna05/setupozk.ver"),
                  "SETUPOZK\r\nx\ty\t" + stamp + "\tz\r\n");
    }
    // The log is read as Latin-1 with CRLF turned into LF and one trailing empty line dropped, so
    // "a\r\nb\r\n" gives ["a", "b"]. Its first seven lines are the connection values listed in
    // keysFromBothFiles_data.
    QStringList transferLog() const
    {
        QString t = QString::fromLatin1(TempAppDir::readBytes(app->root() + "ftplog/vvorna.log"));
        t.replace("\r\n", "\n");
        QStringList lines = t.split(u'\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return lines;
    }
    // FormCreate runs the whole start-up, the update check included, before it returns. The window
    // is handed back so the caller decides how long it lives.
    std::unique_ptr<MainWindow> start()
    {
        auto w = makeWatcher(*app);
        w->mainConnection().setSQLHourGlass(false);
        w->FormCreate({});
        return w;
    }

private slots:
    // The server is started once for all tests. Rows that change the served installer or signature
    // put them back afterwards.
    void initTestCase()
    {
        startDir = QDir::currentPath();
        db = std::make_unique<TestDb>(QStringLiteral("update"));
        writeFile(serverRoot.filePath("lorkan/vorna05/setupozk.exe"), "installer bytes");
        QVERIFY2(signer.start(), qPrintable(signer.error()));
        QVERIFY2(ftp.start(python(), {script(QStringLiteral("ftp-server.py")), serverRoot.path(),
                                      QStringLiteral("oz"), QStringLiteral("ozheslo")}),
                 qPrintable(ftp.error()));
    }

    // The program file's modification time is fixed to 12 May 2008 10:00:01. Every served stamp is
    // compared with it. processes.startResult is reset to true because some tests set it to false.
    void init()
    {
        FormatSettings::process() = {QStringLiteral("d.m.yyyy"), QStringLiteral("h:nn:ss")};
        app = std::make_unique<TempAppDir>();
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(work->path()));
        box.shown.clear();
        processes.detached.clear();
        processes.startResult = true;
        QFile program(app->programFile());
        QVERIFY(program.open(QIODevice::ReadWrite));
        QVERIFY(program.setFileTime(QDateTime(QDate(2008, 5, 12), QTime(10, 0, 1)),
                                    QFileDevice::FileModificationTime));
    }

    void cleanup() { QDir::setCurrent(startDir); }

    void keysFromBothFiles_data()
    {
        QTest::addColumn<QString>("programIni");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("logged"); // host, port, user, dir, files, passive
        // Here the host comes from the settings file even though the program INI has one. The user
        // and port, set only in the program INI, are still used.
        QTest::newRow("settings file wins")
            << "[LogOn]\r\nFTP=127.0.0.2\r\nFTPuser=program\r\nFTPport=1\r\n"
            << "FTP=127.0.0.1\r\nFTPpassive=true\r\n"
            << QStringList{"127.0.0.1",    "1",    "program", "lorkan/vorna05", "setupozk.ver",
                           "setupozk.exe", "false"};
        // An empty FTPport is passed on as it is. It is not replaced by the 21 that the
        // built-in-defaults row shows when the key is absent.
        QTest::newRow("empty port passed on")
            << ""
            << "FTP=127.0.0.1\r\nFTPport=\r\n"
            << QStringList{"127.0.0.1",    "",    "", "lorkan/vorna05", "setupozk.ver",
                           "setupozk.exe", "true"};
        QTest::newRow("built-in defaults")
            << ""
            << ""
            << QStringList{"", "21", "", "lorkan/vorna05", "setupozk.ver", "setupozk.exe", "true"};
    }
    void keysFromBothFiles()
    {
        QFETCH(QString, programIni);
        QFETCH(QString, settings);
        QFETCH(QStringList, logged);
        TempAppDir::writeCp1250(app->programIni(), programIni);
        TempAppDir::writeCp1250(app->settingsFile(), logOn(settings));
        auto w = start();
        // None of these rows reaches the running server, so the check fails quietly and the
        // start-up has to go on as without it.
        QCOMPARE(transferLog().mid(0, 7), logged);
        QVERIFY(box.shown.isEmpty()); // a failed check is not shown
        QVERIFY(processes.detached.isEmpty());
        QVERIFY(!w->endRequested());
        QVERIFY(w->poll().scheduled()); // the session opened as usual
        QVERIFY(!QFile::exists(app->root() + "updlog/oznamky.log"));
    }

    void newerBuildIsInstalled()
    {
        serveStamp("2024-01-01 10:00:00");
        TempAppDir::writeCp1250(app->settingsFile(), logOn(ftpKeys()));
        db->exec("DELETE FROM historiem");
        // A stale (or planted) installer beside the program is not the one
        // that runs.
        writeFile(app->appDir() + "setupozk.exe", "stale installer");
        auto w = start();
        QCOMPARE(TempAppDir::readBytes(QStringLiteral("setupozk.exe")),
                 QByteArray("installer bytes"));
        QCOMPARE(box.shown.size(), 1);
        QCOMPARE(box.shown[0].caption, QStringLiteral("Vorna05"));
        QCOMPARE(
            box.shown[0].text,
            QStringLiteral("Nyní bude aktualizován program Oznamky.\nNutný restart programu!"));
        // The download in the work directory is what gets started. The stale file beside the
        // program is left byte for byte as it was, as the next check shows.
        QCOMPARE(processes.detached, QStringList{work->path() + "/setupozk.exe"});
        QCOMPARE(TempAppDir::readBytes(app->appDir() + "setupozk.exe"),
                 QByteArray("stale installer"));
        QVERIFY(w->endRequested());
        // the start-up carried on to its end: the start is recorded
        QCOMPARE(db->scalar("select count(*) from historiem"), QStringLiteral("1"));
        // the log, created with the date as the comparison left the format
        const QByteArray line = "05.03.2024 9:07:05 - NOV\xc1 VERZE programu\r\n";
        QCOMPARE(TempAppDir::readBytes(app->root() + "updlog/oznamky.log"), line);
        // Six empty lines follow the settings here, against five when the build is the same in
        // sameBuildStartsNormally.
        QCOMPARE(transferLog().mid(7), QStringList(6, QString()));

        // the next update adds a line, keeping the first
        w.reset();
        box.shown.clear();
        // An hour later the second update appends "05.03.2024 10:07:05 - …". The clock is set back
        // afterwards so later tests still see 9:07:05.
        clock.advance(3600);
        start();
        QCOMPARE(TempAppDir::readBytes(app->root() + "updlog/oznamky.log"),
                 line + "05.03.2024 10:07:05 - NOV\xc1 VERZE programu\r\n");
        clock.advance(-3600);
    }

    void checkNeedsNoMainWindow_data()
    {
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("texts");
        const QString updating =
            QStringLiteral("Nyní bude aktualizován program Oznamky.\nNutný restart programu!");
        QTest::newRow("installer started")
            << true << QStringList{"requestEnd", "hideWindows"} << QStringList{updating};
        QTest::newRow("installer that cannot start")
            << false << QStringList()
            << QStringList{updating, "Instalační program \"setupozk.exe\" nelze spustit."};
    }

    void checkNeedsNoMainWindow()
    {
        QFETCH(bool, starts);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, texts);
        serveStamp("2024-01-01 10:00:00");
        TempAppDir::writeCp1250(app->settingsFile(), logOn(ftpKeys()));
        processes.startResult = starts;
        const ErrorReporter errors(box, QStringLiteral("oznamky"));
        QStringList called;
        // The check is called with no MainWindow, only the two callbacks. When the installer
        // starts, requestEnd runs before hideWindows. When it cannot start, neither runs and a
        // second message follows.
        Aktualizaceprogr({AppPaths::forProgram(app->programFile()), clock, box, processes, errors,
                          [&] { called << QStringLiteral("requestEnd"); },
                          [&] { called << QStringLiteral("hideWindows"); }});
        QCOMPARE(processes.detached, QStringList{work->path() + "/setupozk.exe"});
        QCOMPARE(box.texts(), texts);
        QCOMPARE(called, calls);
    }

    void installerThatCannotStart()
    {
        serveStamp("2024-01-01 10:00:00");
        TempAppDir::writeCp1250(app->settingsFile(), logOn(ftpKeys()));
        processes.startResult = false;
        auto w = start();
        QCOMPARE(box.texts(),
                 (QStringList{"Nyní bude aktualizován program Oznamky.\nNutný restart programu!",
                              "Instalační program \"setupozk.exe\" nelze spustit."}));
        // The failure message carries the caption oznamky, unlike the first message's Vorna05.
        QCOMPARE(box.shown[1].caption, QStringLiteral("oznamky"));
        QVERIFY(!w->endRequested());
        QVERIFY(w->poll().scheduled());
    }

    void sameBuildStartsNormally()
    {
        // 10:00:01 taken at two-second steps compares equal to 10:00:00, so nothing is downloaded.
        serveStamp("2008-05-12 10:00:00"); // the program file's time at two-second steps
        TempAppDir::writeCp1250(app->settingsFile(), logOn(ftpKeys()));
        auto w = start();
        QVERIFY(box.shown.isEmpty());
        QVERIFY(processes.detached.isEmpty());
        QVERIFY(!w->endRequested());
        QVERIFY(!QFile::exists(QStringLiteral("setupozk.exe")));
        QCOMPARE(transferLog().mid(7), QStringList(5, QString()));
    }

    void signedUpdate_data()
    {
        QTest::addColumn<QString>("programIniKey");
        QTest::addColumn<QString>("settingsKey");
        QTest::addColumn<QString>("change");  // "": the published signature fits
        QTest::addColumn<QString>("refusal"); // empty: the update goes ahead
        // Another key: RFC 8032's first test key.
        const QString otherKey =
            QStringLiteral("MCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
        QTest::newRow("key in the program INI file") << "publisher"
                                                     << ""
                                                     << ""
                                                     << "";
        QTest::newRow("the settings file's key wins") << otherKey << "publisher"
                                                      << ""
                                                      << "";
        QTest::newRow("installer changed on the server")
            << ""
            << "publisher"
            << "installer"
            << "NOVÁ VERZE programu odmítnuta: podpis setupozk.sig nesouhlasí";
        QTest::newRow("signature missing on the server")
            << "publisher"
            << ""
            << "missing"
            << "NOVÁ VERZE programu odmítnuta: chybí podpis setupozk.sig";
        // The settings file's key overrides the publisher's key in the program INI, so a correct
        // signature is still refused.
        QTest::newRow("signed with another key")
            << "publisher" << otherKey << ""
            << "NOVÁ VERZE programu odmítnuta: podpis setupozk.sig nesouhlasí";
    }

    void signedUpdate()
    {
        QFETCH(QString, programIniKey);
        QFETCH(QString, settingsKey);
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        // "publisher" stands for the signer's real public key. An empty key gives no UpdateKey
        // line at all.
        const auto keyLine = [&](const QString& key) {
            if (key.isEmpty())
                return QString();
            return QStringLiteral("UpdateKey=") +
                   (key == QLatin1String("publisher") ? signer.publicKey() : key) +
                   QStringLiteral("\r\n");
        };
        const QByteArray signature = signer.sign("installer bytes");
        // The signature is 64 bytes, the Ed25519 size. Any other size means the signer failed, and
        // its error is shown.
        QVERIFY2(signature.size() == 64, qPrintable(signer.error()));
        const QString signatureOnServer = serverRoot.filePath("lorkan/vorna05/setupozk.sig");
        // The signature is removed first, so the "missing" row cannot see a file left over from an
        // earlier row.
        QFile::remove(signatureOnServer);
        if (change != QLatin1String("missing"))
            writeFile(signatureOnServer, signature);
        // The served installer is changed after it was signed, so the signature no longer fits it.
        if (change == QLatin1String("installer"))
            writeFile(serverRoot.filePath("lorkan/vorna05/setupozk.exe"), "installer bytez");
        serveStamp("2024-01-01 10:00:00");
        TempAppDir::writeCp1250(app->programIni(), "[LogOn]\r\n" + keyLine(programIniKey));
        TempAppDir::writeCp1250(app->settingsFile(), logOn(ftpKeys() + keyLine(settingsKey)));
        auto w = start();
        // The original installer is served again and the signature removed, because serverRoot is
        // shared with later rows and tests.
        writeFile(serverRoot.filePath("lorkan/vorna05/setupozk.exe"), "installer bytes");
        QFile::remove(signatureOnServer);
        const QByteArray log = TempAppDir::readBytes(app->root() + "updlog/oznamky.log");
        if (refusal.isEmpty()) {
            QCOMPARE(processes.detached, QStringList{work->path() + "/setupozk.exe"});
            QCOMPARE(box.shown.size(), 1);
            QVERIFY(w->endRequested());
            QCOMPARE(log, QByteArray("05.03.2024 9:07:05 - NOV\xc1 VERZE programu\r\n"));
            return;
        }
        // Refused: deleted, logged, nothing shown or started, start-up goes on.
        QVERIFY(!QFile::exists(QStringLiteral("setupozk.exe")));
        QVERIFY(processes.detached.isEmpty());
        QVERIFY(box.shown.isEmpty());
        QVERIFY(!w->endRequested());
        QVERIFY(w->poll().scheduled());
        // The refusal is logged after the same timestamp, encoded in Cp1250 like the rest of the
        // log.
        QCOMPARE(log, "05.03.2024 9:07:05 - " + Cp1250::encode(refusal) + "\r\n");
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
