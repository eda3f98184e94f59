// The FTP client against a real FTP server (pyftpdlib) and, for replies a
// real server will not give on demand, the scripted peer.
#include "ScriptedPeer.h"
#include "ServerProcess.h"
#include "update/FtpClient.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace oz;
using namespace oz::test;

namespace {

// Fills n / 4 32-bit words from a generator seeded with seed, so every run makes the same bytes;
// both sizes used here, 1000 and 50 MiB, are multiples of 4, so every byte gets a value.
QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

// Gives "<missing>" for a file that cannot be read, so a comparison against expected bytes fails
// instead of matching empty content.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opening WriteOnly truncates, so texts such as "old content" or "left from before" replace
// anything an earlier row left.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The peer's pattern: byte i of a transfer is i % 251.
QByteArray pattern(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(i % 251);
    return b;
}

// The peer's steps for a plain login: accept, greet with 220, require USER oz then PASS tajne,
// answer 230; scripted rows append their own steps, and the client's password is set to tajne to
// match.
const char* const loginScript = "accept\n"
                                "send 220 ready\n"
                                "expect USER oz\n"
                                "send 331 Password required\n"
                                "expect PASS tajne\n"
                                "send 230 Logged in\n";

} // namespace

// One real FTP server over a temporary root serves all tests that need it; small and big stay in
// memory so downloads into the local folder can be checked byte for byte.
class TestFtpClient : public QObject
{
    Q_OBJECT

    QTemporaryDir root;
    QTemporaryDir local;
    // Started in initTestCase and stopped by its own destructor when the test object goes.
    ServerProcess server;
    QByteArray small;
    QByteArray big;

    // Points the client at the real server on loopback with its account; the time limit of 60
    // leaves room for the 50 MB transfers.
    void configureForServer(FtpClient& ftp, bool passive)
    {
        ftp.setHostName(QStringLiteral("127.0.0.1"));
        ftp.setPort(QString::number(server.port()));
        ftp.setUserName(QStringLiteral("oz"));
        ftp.setPassWord(QStringLiteral("ozheslo"));
        ftp.setPassive(passive);
        ftp.setTimeout(60);
    }

private slots:
    void initTestCase()
    {
        // The server serves root, so lorkan/vorna05 inside it is the folder the client changes to.
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("lorkan/vorna05")));
        small = randomBytes(1000, 1);
        // 50 MiB, the file that overshoots the 20 MiB limit in sizeLimit.
        big = randomBytes(50 * 1024 * 1024, 2);
        writeFile(root.filePath(QStringLiteral("lorkan/vorna05/small.bin")), small);
        writeFile(root.filePath(QStringLiteral("lorkan/vorna05/big.bin")), big);
        // ftp-server.py gets the root and the account; start waits for its PORT line, and a
        // failure here stops the whole test case.
        QVERIFY2(server.start(python(), {script(QStringLiteral("ftp-server.py")), root.path(),
                                         QStringLiteral("oz"), QStringLiteral("ozheslo")}),
                 qPrintable(server.error()));
    }

    void retrieveFromRealServer_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<QString>("file");
        // Each file is fetched both passive and active, so each direction of the data connection
        // is tried with a small and a 50 MB transfer.
        QTest::newRow("passive, small") << true << QStringLiteral("small.bin");
        QTest::newRow("passive, 50 MB") << true << QStringLiteral("big.bin");
        QTest::newRow("active, small") << false << QStringLiteral("small.bin");
        QTest::newRow("active, 50 MB") << false << QStringLiteral("big.bin");
    }

    void retrieveFromRealServer()
    {
        QFETCH(bool, passive);
        QFETCH(QString, file);
        FtpClient ftp;
        configureForServer(ftp, passive);
        // A successful login is expected to leave no error text.
        QVERIFY2(ftp.connectAndLogin(), qPrintable(ftp.errorMessage()));
        QCOMPARE(ftp.errorMessage(), QString());
        ftp.setHostDirName(QStringLiteral("lorkan/vorna05"));
        QVERIFY2(ftp.changeDirectory(), qPrintable(ftp.errorMessage()));
        QVERIFY2(ftp.rawCommand(QStringLiteral("TYPE I")), qPrintable(ftp.errorMessage()));
        const QString target = local.filePath(file);
        ftp.setHostFileName(file);
        ftp.setLocalFileName(target);
        QVERIFY2(ftp.retrieve(), qPrintable(ftp.errorMessage()));
        QCOMPARE(ftp.errorMessage(), QString());
        QVERIFY(fileBytes(target) == (file == QLatin1String("big.bin") ? big : small));
        // abort is expected to drop the connection.
        ftp.abort();
        QVERIFY(!ftp.isConnected());
    }

    void missingFileLeavesAnEmptyLocalFile()
    {
        FtpClient ftp;
        configureForServer(ftp, true);
        QVERIFY(ftp.connectAndLogin());
        const QString target = local.filePath(QStringLiteral("missing.bin"));
        // The local file holds old content; after the 550 refusal it is expected to exist with
        // size 0, so a refused retrieval still empties it.
        writeFile(target, "old content");
        ftp.setHostFileName(QStringLiteral("lorkan/vorna05/missing.bin"));
        ftp.setLocalFileName(target);
        QVERIFY(!ftp.retrieve());
        QVERIFY2(ftp.errorMessage().startsWith(QLatin1String("550 ")),
                 qPrintable(ftp.errorMessage()));
        // statusCode holds the number of the refusing reply.
        QCOMPARE(ftp.statusCode(), 550);
        QVERIFY(QFile::exists(target));
        QCOMPARE(QFileInfo(target).size(), 0);
    }

    void refusedPasswordIsTheReplyLine()
    {
        FtpClient ftp;
        configureForServer(ftp, true);
        ftp.setPassWord(QStringLiteral("wrong"));
        // A wrong password makes the login fail with the server's 530 reply line as the error
        // text.
        QVERIFY(!ftp.connectAndLogin());
        QVERIFY2(ftp.errorMessage().startsWith(QLatin1String("530 ")),
                 qPrintable(ftp.errorMessage()));
    }

    // Failures before any server reply are expected as a 500 line with the reason, in the exact
    // text each row gives.
    void connectFailures_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("localAddr");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown host")
            << QStringLiteral("no-such-host.invalid") << QStringLiteral("21")
            << QStringLiteral("0.0.0.0") << QStringLiteral("500 Host not found (Winsock error #1)");
        // Nothing is expected to listen on loopback port 1, so the connect is refused.
        QTest::newRow("nobody listening")
            << QStringLiteral("127.0.0.1") << QStringLiteral("1") << QStringLiteral("0.0.0.0")
            << QStringLiteral("500 Connection refused (Winsock error #0)");
        // An empty port is rejected before any connect and quoted as "" in the text.
        QTest::newRow("empty port")
            << QStringLiteral("127.0.0.1") << QString() << QStringLiteral("0.0.0.0")
            << QStringLiteral("500 SocketError: Invalid port \"\"");
        // A service both Linux's and Windows' services files know: port 7.
        QTest::newRow("service name")
            << QStringLiteral("127.0.0.1") << QStringLiteral("echo") << QStringLiteral("0.0.0.0")
            << QStringLiteral("500 Connection refused (Winsock error #0)");
        // A local address that is not an IP address is refused before any connect.
        QTest::newRow("local address not an address")
            << QStringLiteral("127.0.0.1") << QStringLiteral("21") << QStringLiteral("here")
            << QStringLiteral("500 SocketError: Invalid local address \"here\"");
    }

    void connectFailures()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, localAddr);
        QFETCH(QString, error);
        FtpClient ftp;
        ftp.setHostName(host);
        ftp.setPort(port);
        ftp.setLocalAddr(localAddr);
        ftp.setUserName(QStringLiteral("oz"));
        // No password is set; every row fails before the login could need one.
        QVERIFY(!ftp.connectAndLogin());
        QCOMPARE(ftp.errorMessage(), error);
        // Each failure is expected to leave the client disconnected.
        QVERIFY(!ftp.isConnected());
    }

    // Without a connection each call fails; refusal says why, while errorMessage stays empty
    // because no server reply was read.
    void preconditionsLeaveNoStatusText()
    {
        FtpClient ftp;
        QVERIFY(!ftp.changeDirectory());
        QVERIFY(!ftp.rawCommand(QStringLiteral("TYPE I")));
        QCOMPARE(ftp.refusal(), QStringLiteral("FTP component not connected"));
        QVERIFY(!ftp.retrieve());
        QCOMPARE(ftp.errorMessage(), QString());
    }

    // In proxy mode passive stays on whatever setPassive asks; back in direct mode
    // setPassive(false) takes effect.
    void proxyModeKeepsPassiveOn()
    {
        FtpClient ftp;
        QVERIFY(ftp.setConnectionType(FtpClient::ftpProxy));
        QVERIFY(ftp.passive());
        ftp.setPassive(false);
        QVERIFY(ftp.passive());
        QVERIFY(ftp.setConnectionType(FtpClient::ftpDirect));
        ftp.setPassive(false);
        QVERIFY(!ftp.passive());
    }

    // Each row gives a peer script, the client steps in order, each step's result as "+" or "-"
    // followed by errorMessage, the passive flag, the time limit and the pattern bytes the local
    // file must end with.
    void scripted_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("steps");   // login cwd raw retr
        QTest::addColumn<QStringList>("results"); // "+" or "-" and the status text
        QTest::addColumn<bool>("passive");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("localBytes"); // -1: no retrieval

        const QString login = QString::fromLatin1(loginScript);
        // Replies with continuation lines, 220- up to 220 and 230- up to 230, including a line
        // that starts with a blank, must be read to their final line before the next command.
        QTest::newRow("multi-line banner")
            << QStringLiteral("accept\n"
                              "send 220-Welcome to the\n"
                              "send 220-update server\n"
                              "send  of the suite\n"
                              "send 220 ready\n"
                              "expect USER oz\n"
                              "send 331 Password\n"
                              "expect PASS tajne\n"
                              "send 230-Logged in\n"
                              "send 230 go on\n"
                              "expectclose\n")
            << QStringList{"login"} << QStringList{"+"} << true << 5 << -1;
        // A 230 to USER completes the login; the script's next step is expectclose, so a PASS
        // would not match it.
        QTest::newRow("USER answered 230 needs no PASS")
            << QStringLiteral("accept\n"
                              "send 220 ready\n"
                              "expect USER oz\n"
                              "send 230 Come in\n"
                              "expectclose\n")
            << QStringList{"login"} << QStringList{"+"} << true << 5 << -1;
        // The 530 reply line becomes the error text after the "-".
        QTest::newRow("USER answered 530")
            << QStringLiteral("accept\n"
                              "send 220 ready\n"
                              "expect USER oz\n"
                              "send 530 Not logged in\n"
                              "expectclose\n")
            << QStringList{"login"} << QStringList{"-530 Not logged in"} << true << 5 << -1;
        // A greeting other than 220 fails the login with that reply as the error.
        QTest::newRow("banner other than 220")
            << QStringLiteral("accept\n"
                              "send 421 Too many users\n"
                              "expectclose\n")
            << QStringList{"login"} << QStringList{"-421 Too many users"} << true << 5 << -1;
        QTest::newRow("TYPE I answered 504")
            << login + QStringLiteral("expect TYPE I\n"
                                      "send 504 Command not implemented for that parameter\n"
                                      "expectclose\n")
            << QStringList{"login", "raw"}
            << QStringList{"+", "-504 Command not implemented for that parameter"} << true << 5
            << -1;
        // CWD carries the folder set by setHostDirName, lorkan/vorna05.
        QTest::newRow("TYPE I answered 200, CWD 250")
            << login + QStringLiteral("expect CWD lorkan/vorna05\n"
                                      "send 250 OK\n"
                                      "expect TYPE I\n"
                                      "send 200 Type set to I\n"
                                      "expectclose\n")
            << QStringList{"login", "cwd", "raw"} << QStringList{"+", "+", "+"} << true << 5 << -1;
        // The peer listens for data before sending the 227 and then writes 3000 pattern bytes,
        // which must land whole in the local file.
        QTest::newRow("227 names the data address")
            << login + QStringLiteral("expect PASV\n"
                                      "data-listen\n"
                                      "send 227 Entering Passive Mode (${PASV})\n"
                                      "data-accept\n"
                                      "expect RETR setupozk.ver\n"
                                      "send 150 Opening BINARY mode data connection\n"
                                      "data-bytes 3000\n"
                                      "data-close\n"
                                      "send 226 Transfer complete\n"
                                      "expectclose\n")
            << QStringList{"login", "retr"} << QStringList{"+", "+"} << true << 5 << 3000;
        // A 227 without the numbers becomes a 550 error quoting the reply; localBytes 0 expects
        // the old content to be gone anyway.
        QTest::newRow("malformed 227")
            << login + QStringLiteral("expect PASV\n"
                                      "send 227 Entering Passive Mode\n"
                                      "expectclose\n")
            << QStringList{"login", "retr"}
            << QStringList{"+", "-550 Malformed passive mode reply: 227 Entering Passive Mode"}
            << true << 5 << 0;
        // Five numbers are one short of the four address and two port numbers, so this reply is
        // malformed too.
        QTest::newRow("227 with five numbers")
            << login + QStringLiteral("expect PASV\n"
                                      "send 227 Entering Passive Mode (127,0,0,1,4)\n"
                                      "expectclose\n")
            << QStringList{"login", "retr"}
            << QStringList{"+", "-550 Malformed passive mode reply: 227 Entering Passive Mode "
                                "(127,0,0,1,4)"}
            << true << 5 << 0;
        // In active mode the client names its loopback address in PORT, and the peer connects to
        // it after the 150.
        QTest::newRow("active mode, loopback PORT")
            << login + QStringLiteral("expect-port 127,0,0,1\n"
                                      "send 200 PORT command successful\n"
                                      "expect RETR setupozk.ver\n"
                                      "send 150 Opening data connection\n"
                                      "data-connect\n"
                                      "data-bytes 5000\n"
                                      "data-close\n"
                                      "send 226 Transfer complete\n"
                                      "expectclose\n")
            << QStringList{"login", "retr"} << QStringList{"+", "+"} << false << 5 << 5000;
        // After 1000 bytes the data goes quiet with no 226; with a time limit of 2 the retrieval
        // fails with 426 Timeout, and the 1000 bytes already written stay.
        QTest::newRow("stall mid-transfer")
            << login + QStringLiteral("expect PASV\n"
                                      "data-listen\n"
                                      "send 227 Entering Passive Mode (${PASV})\n"
                                      "data-accept\n"
                                      "expect RETR setupozk.ver\n"
                                      "send 150 Opening data connection\n"
                                      "data-bytes 1000\n"
                                      "expectclose\n")
            << QStringList{"login", "retr"} << QStringList{"+", "-426 Timeout"} << true << 2
            << 1000;
        // The peer trickles out 600 bytes over more time than the limit of 3 allows in total;
        // success is expected, so the limit applies to silence rather than to the whole transfer.
        QTest::newRow("trickle slower than the time limit in total")
            << login + QStringLiteral("expect PASV\n"
                                      "data-listen\n"
                                      "send 227 Entering Passive Mode (${PASV})\n"
                                      "data-accept\n"
                                      "expect RETR setupozk.ver\n"
                                      "send 150 Opening data connection\n"
                                      "data-trickle 100 6 1\n"
                                      "data-close\n"
                                      "send 226 Transfer complete\n"
                                      "expectclose\n")
            << QStringList{"login", "retr"} << QStringList{"+", "+"} << true << 3 << 600;
        // Data flows, then the final reply is 451 instead of 226, and that reply is the error;
        // localBytes -1 leaves the file unchecked.
        QTest::newRow("second reply fails")
            << login + QStringLiteral("expect PASV\n"
                                      "data-listen\n"
                                      "send 227 Entering Passive Mode (${PASV})\n"
                                      "data-accept\n"
                                      "expect RETR setupozk.ver\n"
                                      "send 150 Opening data connection\n"
                                      "data-bytes 10\n"
                                      "send 451 Local error in processing\n"
                                      "expectclose\n")
            << QStringList{"login", "retr"} << QStringList{"+", "-451 Local error in processing"}
            << true << 5 << -1;
        // The peer closes the control connection instead of answering CWD, which the client
        // reports as a 500 line.
        QTest::newRow("control connection lost")
            << login + QStringLiteral("expect CWD lorkan/vorna05\n"
                                      "close\n")
            << QStringList{"login", "cwd"}
            << QStringList{"+", "-500 Control connection closed. The remote host closed the "
                                "connection (Winsock error #1)"}
            << true << 5 << -1;
        // The peer accepts but never greets; with a time limit of 1 the login ends in 426 Timeout.
        QTest::newRow("silent server")
            << QStringLiteral("accept\n"
                              "expectclose\n")
            << QStringList{"login"} << QStringList{"-426 Timeout"} << true << 1 << -1;
    }

    void scripted()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, results);
        QFETCH(bool, passive);
        QFETCH(int, timeout);
        QFETCH(int, localBytes);
        ScriptedPeer peer;
        QVERIFY2(peer.start(script), qPrintable(peer.error()));
        FtpClient ftp;
        ftp.setHostName(peer.address());
        ftp.setPort(QString::number(peer.port()));
        ftp.setUserName(QStringLiteral("oz"));
        ftp.setPassWord(QStringLiteral("tajne"));
        ftp.setPassive(passive);
        ftp.setTimeout(timeout);
        ftp.setHostDirName(QStringLiteral("lorkan/vorna05"));
        ftp.setHostFileName(QStringLiteral("setupozk.ver"));
        const QString target = local.filePath(QStringLiteral("scripted.ver"));
        // Every row starts from stale content, so a row with localBytes 0 shows that the retrieval
        // emptied the file.
        writeFile(target, "left from before");
        QStringList got;
        // The steps run in the row's order on one client; each adds + or - and the error text
        // after it, e.g. "-530 Not logged in".
        for (const QString& step : steps) {
            bool ok = false;
            if (step == QLatin1String("login")) {
                ok = ftp.connectAndLogin();
            } else if (step == QLatin1String("cwd")) {
                ok = ftp.changeDirectory();
            } else if (step == QLatin1String("raw")) {
                ok = ftp.rawCommand(QStringLiteral("TYPE I"));
            } else if (step == QLatin1String("retr")) {
                ftp.setLocalFileName(target);
                ok = ftp.retrieve();
            }
            got << (ok ? u'+' : u'-') + ftp.errorMessage();
        }
        // Aborted before any comparison, so the peer sees the close its expectclose waits for even
        // when a comparison fails and returns early.
        ftp.abort();
        QCOMPARE(got, results);
        if (localBytes >= 0)
            QCOMPARE(fileBytes(target), pattern(localBytes));
        // An empty finish means the client sent exactly the lines the script expected, in order.
        QCOMPARE(peer.finish(), QString());
    }

    void dataConnectionsOnlyWithTheServer_data()
    {
        // Each row gives a peer script, the passive flag, the time limit, the expected result, the
        // notices expected afterwards and the pattern bytes the file must end with.
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<int>("localBytes");
        const QString login = QString::fromLatin1(loginScript);
        // The peer listens on 127.0.0.1 alone: obeying the 227 reply would
        // find nobody at 127.0.0.2.
        QTest::newRow("passive, 227 names another host")
            << login + QStringLiteral("expect PASV\n"
                                      "data-listen\n"
                                      "send 227 Entering Passive Mode (127,0,0,2,${PASVPORT})\n"
                                      "data-accept\n"
                                      "expect RETR setupozk.ver\n"
                                      "send 150 Opening BINARY mode data connection\n"
                                      "data-bytes 3000\n"
                                      "data-close\n"
                                      "send 226 Transfer complete\n"
                                      "expectclose\n")
            << true << 5 << "+"
            << QStringList{"Passive address 127.0.0.2 replaced by the server's address 127.0.0.1"}
            << 3000;
        // Linux routes all of 127/8 to the loopback interface, so another
        // host can be played from 127.0.0.2.
        QTest::newRow("active, a third party connects first")
            << login + QStringLiteral("expect-port 127,0,0,1\n"
                                      "send 200 PORT command successful\n"
                                      "intruder-connect 127.0.0.2\n"
                                      "expect RETR setupozk.ver\n"
                                      "send 150 Opening data connection\n"
                                      "data-connect\n"
                                      "data-bytes 5000\n"
                                      "data-close\n"
                                      "send 226 Transfer complete\n"
                                      "expectclose\n")
            << false << 5 << "+"
            << QStringList{"Data connection from 127.0.0.2 refused: the server is 127.0.0.1"}
            << 5000;
        // Only the third party ever connects; it is refused, the wait times out after 1, and the
        // file is expected to end empty.
        QTest::newRow("active, only a third party connects")
            << login + QStringLiteral("expect-port 127,0,0,1\n"
                                      "send 200 PORT command successful\n"
                                      "intruder-connect 127.0.0.2\n"
                                      "expect RETR setupozk.ver\n"
                                      "send 150 Opening data connection\n"
                                      "expectclose\n")
            << false << 1 << "-426 Timeout"
            << QStringList{"Data connection from 127.0.0.2 refused: the server is 127.0.0.1"} << 0;
    }

    void dataConnectionsOnlyWithTheServer()
    {
        QFETCH(QString, script);
        QFETCH(bool, passive);
        QFETCH(int, timeout);
        QFETCH(QString, result);
        QFETCH(QStringList, notices);
        QFETCH(int, localBytes);
        ScriptedPeer peer;
        QVERIFY2(peer.start(script), qPrintable(peer.error()));
        FtpClient ftp;
        ftp.setHostName(peer.address());
        ftp.setPort(QString::number(peer.port()));
        ftp.setUserName(QStringLiteral("oz"));
        ftp.setPassWord(QStringLiteral("tajne"));
        ftp.setPassive(passive);
        ftp.setTimeout(timeout);
        QVERIFY2(ftp.connectAndLogin(), qPrintable(ftp.errorMessage()));
        const QString target = local.filePath(QStringLiteral("dataconnection.ver"));
        ftp.setHostFileName(QStringLiteral("setupozk.ver"));
        ftp.setLocalFileName(target);
        const bool ok = ftp.retrieve();
        // One retrieval checks both its result and the notices the client kept about data
        // addresses it replaced or connections it refused.
        QCOMPARE((ok ? u'+' : u'-') + ftp.errorMessage(), result);
        QCOMPARE(ftp.notices(), notices);
        ftp.abort();
        // Nothing of what the third party sent is in the file.
        QCOMPARE(fileBytes(target), pattern(localBytes));
        QCOMPARE(peer.finish(), QString());
    }

    // The small file is 1000 bytes, so a limit of 1000 passes and 999 fails; the 20 MiB row uses
    // the 50 MiB file.
    void sizeLimit_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("result");
        QTest::newRow("passive, exactly the limit") << true << qint64(1000) << "+";
        QTest::newRow("passive, one byte over")
            << true << qint64(999) << "-550 Download larger than the limit of 999 bytes";
        QTest::newRow("active, one byte over")
            << false << qint64(999) << "-550 Download larger than the limit of 999 bytes";
        // 20 * 1024 * 1024 is 20971520, the number the expected text carries.
        QTest::newRow("passive, 50 MB over 20 MB")
            << true << qint64(20 * 1024 * 1024)
            << "-550 Download larger than the limit of 20971520 bytes";
    }

    void sizeLimit()
    {
        QFETCH(bool, passive);
        QFETCH(qint64, limit);
        QFETCH(QString, result);
        // Limits above 1000 pick the big file, the others the small one.
        const QByteArray& source = limit > 1000 ? big : small;
        FtpClient ftp;
        configureForServer(ftp, passive);
        ftp.setSizeLimit(limit);
        QVERIFY(ftp.connectAndLogin());
        QVERIFY(ftp.rawCommand(QStringLiteral("TYPE I")));
        const QString target = local.filePath(QStringLiteral("limited.bin"));
        ftp.setHostFileName(limit > 1000 ? QStringLiteral("lorkan/vorna05/big.bin")
                                         : QStringLiteral("lorkan/vorna05/small.bin"));
        ftp.setLocalFileName(target);
        const bool ok = ftp.retrieve();
        QCOMPARE((ok ? u'+' : u'-') + ftp.errorMessage(), result);
        if (ok) {
            QVERIFY(fileBytes(target) == source);
        } else {
            // Stopped at the limit: the connection is dropped and what came
            // stays, never more than the limit.
            QVERIFY(!ftp.isConnected());
            QVERIFY(QFileInfo(target).size() <= limit);
            QVERIFY(fileBytes(target) == source.left(QFileInfo(target).size()));
        }
        ftp.abort();
    }

    void plantedLinkIsReplaced()
    {
        FtpClient ftp;
        configureForServer(ftp, true);
        QVERIFY(ftp.connectAndLogin());
        QVERIFY(ftp.rawCommand(QStringLiteral("TYPE I")));
        const QString victim = local.filePath(QStringLiteral("victim.txt"));
        writeFile(victim, "keep me");
        const QString target = local.filePath(QStringLiteral("linked.bin"));
        // Removed first, since QFile::link fails when the name already exists.
        QFile::remove(target);
        // The target is a symbolic link to victim; a retrieval that wrote through the link would
        // change victim's content.
        QVERIFY(QFile::link(victim, target));
        ftp.setHostFileName(QStringLiteral("lorkan/vorna05/small.bin"));
        ftp.setLocalFileName(target);
        QVERIFY2(ftp.retrieve(), qPrintable(ftp.errorMessage()));
        ftp.abort();
        // Victim is expected untouched and the link replaced by a plain file holding the download.
        QCOMPARE(fileBytes(victim), QByteArray("keep me"));
        QVERIFY(!QFileInfo(target).isSymLink());
        QVERIFY(fileBytes(target) == small);
        // No hidden file named after the target with a leading dot may be left over in the folder
        // once the retrieval is done.
        QCOMPARE(QDir(local.path())
                     .entryList({QStringLiteral(".linked.bin*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void proxyLogin()
    {
        ScriptedPeer peer;
        QVERIFY(peer.start(QStringLiteral("accept\n"
                                          "send 220 proxy ready\n"
                                          "expect USER oz@ftp.example.cz:2121\n"
                                          "send 331 Password\n"
                                          "expect PASS tajne\n"
                                          "send 230 Logged in\n"
                                          "expectclose\n")));
        FtpClient ftp;
        ftp.setHostName(QStringLiteral("ftp.example.cz"));
        ftp.setPort(QStringLiteral("2121"));
        ftp.setUserName(QStringLiteral("oz"));
        ftp.setPassWord(QStringLiteral("tajne"));
        ftp.setProxyServer(peer.address());
        ftp.setProxyPort(QString::number(peer.port()));
        QVERIFY(ftp.setConnectionType(FtpClient::ftpProxy));
        QVERIFY2(ftp.connectAndLogin(), qPrintable(ftp.errorMessage()));
        QVERIFY(!ftp.setConnectionType(FtpClient::ftpDirect)); // refused while connected
        ftp.abort();
        QCOMPARE(peer.finish(), QString());
    }

    // Must stay the last test: once the application has been asked to end,
    // every later event loop of this process returns at once.
    void endingApplicationEndsTheWait()
    {
        // The peer accepts and then only waits for the close, never greeting, so the login has
        // nothing to end it but the application's end.
        ScriptedPeer peer;
        QVERIFY(peer.start(QStringLiteral("accept\nexpectclose\n")));
        FtpClient ftp;
        ftp.setHostName(peer.address());
        ftp.setPort(QString::number(peer.port()));
        ftp.setUserName(QStringLiteral("oz"));
        ftp.setTimeout(0); // no limit: only the application's end stops it
        // After 200 ms the application is asked to exit while the login is still waiting inside
        // the outer loop.
        QTimer::singleShot(200, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        QEventLoop outer; // stands in for the application's own loop
        // The login runs from within the outer loop, as it would from the application's loop; it
        // is expected to fail, and the outer loop then quits.
        QTimer::singleShot(0, &outer, [&] {
            QVERIFY(!ftp.connectAndLogin());
            outer.quit();
        });
        outer.exec();
        // The application's end is reported as the same 426 Timeout a time limit gives.
        QCOMPARE(ftp.errorMessage(), QStringLiteral("426 Timeout"));
        QCOMPARE(peer.finish(), QString());
    }
};

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
