// DownloadNewVersion over FTP, HTTP and POP3 against real local servers.
#include "HostProcess.h"
#include "Pop3Server.h"
#include "ScriptedPeer.h"
#include "ServerProcess.h"
#include "TempAppDir.h"
#include "UpdateSigner.h"
#include "platform/DateText.h"
#include "update/VersionDownload.h"

#include <QtTest>

using namespace oz;
using namespace oz::test;

namespace {

const QByteArray installerBytes = QByteArray("MZ installer \x00\x01\xff", 16).repeated(4096);

QByteArray versionFile(const QByteArray& secondLine)
{
    return "Oznamky 1.0\r\n" + secondLine + "\r\n";
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

QStringList lines(const QString& path)
{
    if (!QFile::exists(path))
        return {QStringLiteral("<missing>")};
    QStringList l = QString::fromLatin1(readFile(path)).split(QStringLiteral("\r\n"));
    if (l.last().isEmpty())
        l.removeLast();
    return l;
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

QByteArray mail(const QByteArray& subject, const QList<QPair<QByteArray, QByteArray>>& files)
{
    QByteArray m = "From: vorna@example.cz\r\nSubject: " + subject +
                   "\r\nContent-Type: multipart/mixed; boundary=\"=_p\"\r\n\r\n"
                   "--=_p\r\nContent-Type: text/plain\r\n\r\nNova verze.\r\n";
    for (const auto& [name, content] : files) {
        m += "--=_p\r\nContent-Type: application/octet-stream; name=\"" + name +
             "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64Lines(content);
    }
    return m + "--=_p--\r\n";
}

// Script lines that send a message as the reply to RETR.
QString retrReply(const QByteArray& message)
{
    QString s = QStringLiteral("send +OK message follows\n");
    for (QByteArray line : message.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        s += QStringLiteral("send ") +
             QString::fromLatin1(line.startsWith('.') ? '.' + line : line) + u'\n';
    }
    return s + QStringLiteral("send .\n");
}

// Script of a POP3 session that logs in as oz/tajne and fetches the update
// message (one message of 500 bytes whose UIDL is uid) and quits.
QString updateMailSession(const QString& uid)
{
    return QStringLiteral("accept\n"
                          "send +OK ready\n"
                          "expect USER oz\n"
                          "send +OK\n"
                          "expect PASS tajne\n"
                          "send +OK\n"
                          "expect STAT\n"
                          "send +OK 1 500\n"
                          "expect LAST\n"
                          "send +OK 0\n"
                          "expect LIST 1\n"
                          "send +OK 1 500\n"
                          "expect UIDL 1\n"
                          "send +OK 1 ") +
           uid +
           QStringLiteral("\n"
                          "expect RETR 1\n") +
           retrReply(mail("Setupv08", {{"setupozk.ver", "v"}, {"setupozk.eee", "e"}})) +
           QStringLiteral("expect QUIT\n"
                          "send +OK\n"
                          "expectclose\n");
}

} // namespace

class TestVersionDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir serverRoot;
    ServerProcess ftp;
    ServerProcess http;
    Pop3Server pop;
    UpdateSigner signer;
    QByteArray installerSignature;
    std::unique_ptr<TempAppDir> app;
    std::unique_ptr<QTemporaryDir> work;
    QString startDir;
    UpdateContext updateContext;
    UpdateReport report;

    QString serverFile(const QString& name) const
    {
        return serverRoot.filePath(QStringLiteral("lorkan/vorna05/") + name);
    }
    QString transferLog() const { return app->root() + QStringLiteral("ftplog/vvorna.log"); }
    QString versionLog() const { return app->appDir() + QStringLiteral("verze.log"); }
    QString inWork(const QString& name) const { return work->filePath(name); }

    void setProgramTime(const QDateTime& t)
    {
        QFile f(app->programFile());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
    }

    void serve(const QByteArray& secondLine)
    {
        QFile::remove(serverFile(QStringLiteral("setupozk.ver")));
        if (!secondLine.isNull())
            writeFile(serverFile(QStringLiteral("setupozk.ver")), versionFile(secondLine));
    }

    const UpdateContext& context() const { return updateContext; }

    // The update's request for lorkan/vorna05, setupozk.ver and setupozk.exe.
    static VersionDownloadRequest request(const QString& host, const QString& port)
    {
        VersionDownloadRequest r;
        r.host = host;
        r.port = port;
        r.ftpUser = QStringLiteral("oz");
        r.ftpPassword = QStringLiteral("ozheslo");
        r.serverDir = QStringLiteral("lorkan/vorna05");
        r.versionFile = QStringLiteral("setupozk.ver");
        r.installer = QStringLiteral("setupozk.exe");
        r.passive = true;
        return r;
    }

    QChar run(const VersionDownloadRequest& r)
    {
        QChar outcome = u'X';
        DownloadNewVersion(r, outcome, context(), &report);
        return outcome;
    }

    QChar runFtp(const QString& port, const QString& password,
                 const QString& comparisonFile = QString(),
                 const QString& user = QStringLiteral("oz"))
    {
        VersionDownloadRequest r = request(QStringLiteral("127.0.0.1"), port);
        r.ftpUser = user;
        r.ftpPassword = password;
        r.comparisonFile = comparisonFile;
        return run(r);
    }

    QChar runHttp(const QString& host, const QString& transport = QStringLiteral("http"))
    {
        VersionDownloadRequest r = request(host, QStringLiteral("21"));
        r.alternativeTransport = true;
        r.transport = transport;
        return run(r);
    }

    QChar runPop3(quint16 port, const QString& password)
    {
        VersionDownloadRequest r =
            request(QStringLiteral("update.example.cz"), QStringLiteral("21"));
        r.ftpUser = QStringLiteral("ftpuser");
        r.ftpPassword = QStringLiteral("ftppass");
        r.proxyHost = QStringLiteral("127.0.0.1");
        r.proxyPort = QString::number(port);
        r.alternativeTransport = true;
        r.transport = QStringLiteral("pop3");
        r.mailUser = QStringLiteral("oz");
        r.mailPassword = password;
        return run(r);
    }

private slots:
    void initTestCase()
    {
        FormatSettings::process() = {QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss")};
        startDir = QDir::currentPath();
        QVERIFY(QDir(serverRoot.path()).mkpath(QStringLiteral("lorkan/vorna05")));
        writeFile(serverFile(QStringLiteral("setupozk.exe")), installerBytes);
        QVERIFY2(ftp.start(python(), {script(QStringLiteral("ftp-server.py")), serverRoot.path(),
                                      QStringLiteral("oz"), QStringLiteral("ozheslo")}),
                 qPrintable(ftp.error()));
        QVERIFY2(
            http.start(python(), {script(QStringLiteral("http-server.py")), serverRoot.path()}),
            qPrintable(http.error()));
        QVERIFY2(pop.start(), qPrintable(pop.error()));
        QVERIFY2(signer.start(), qPrintable(signer.error()));
        installerSignature = signer.sign(installerBytes);
        QVERIFY2(installerSignature.size() == 64, qPrintable(signer.error()));
    }

    void init()
    {
        app = std::make_unique<TempAppDir>();
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(work->path()));
        pop.clear();
        updateContext = {app->appDir(), app->programFile()};
        report = UpdateReport();
        writeFile(serverFile(QStringLiteral("setupozk.exe")), installerBytes);
        QFile::remove(serverFile(QStringLiteral("setupozk.sig")));
    }

    void cleanup() { QDir::setCurrent(startDir); }

    // FTP against the real server.

    void ftpPath_data()
    {
        QTest::addColumn<QByteArray>("secondLine"); // null: no Version file on the server
        QTest::addColumn<QDateTime>("programTime");
        QTest::addColumn<QString>("port"); // "ftp": the server's port
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("statusLines"); // after the seven opening lines
        QTest::addColumn<QStringList>("versionLog");  // empty: not written
        const QDateTime march1(QDate(2024, 3, 1), QTime(8, 0, 0));
        const QString ok = QStringLiteral("ozheslo");
        const QString server = QStringLiteral("ftp");
        QTest::newRow("server newer") << QByteArray("x\ty\t2024-03-05 10:00:00\tz") << march1
                                      << server << ok << "A" << QStringList{"", "", "", "", "", ""}
                                      << QStringList{"Verze programu: 2024-03-01 08:00:00",
                                                     "Verze internet: 2024-03-05 10:00:00"};
        QTest::newRow("equal stamps") << QByteArray("x\ty\t2024-03-01 08:00:00") << march1 << server
                                      << ok << "N" << QStringList{"", "", "", "", ""}
                                      << QStringList{"Verze programu: 2024-03-01 08:00:00",
                                                     "Verze internet: 2024-03-01 08:00:00"};
        QTest::newRow("two-second resolution")
            << QByteArray("x\ty\t2008-05-12 10:00:01")
            << QDateTime(QDate(2008, 5, 12), QTime(10, 0, 1)) << server << ok << "A"
            << QStringList{"", "", "", "", "", ""}
            << QStringList{"Verze programu: 2008-05-12 10:00:00",
                           "Verze internet: 2008-05-12 10:00:01"};
        QTest::newRow("one-digit hour") << QByteArray("x\ty\t2009-01-02 3:04:05")
                                        << QDateTime(QDate(2009, 1, 2), QTime(3, 4, 6)) << server
                                        << ok << "A" << QStringList{"", "", "", "", "", ""}
                                        << QStringList{"Verze programu: 2009-01-02 03:04:06",
                                                       "Verze internet: 2009-01-02 3:04:05"};
        QTest::newRow("too few TAB fields")
            << QByteArray("x y 2030-01-02 03:04:05 z") << march1 << server << ok << "N"
            << QStringList{"", "", "", "", ""}
            << QStringList{"Verze programu: 2024-03-01 08:00:00", "Verze internet: "};
        QTest::newRow("login refused")
            << QByteArray("x\ty\t2030-01-01 00:00:00") << march1 << server
            << QStringLiteral("wrong") << "E"
            << QStringList{"530 Authentication failed.", "530 Authentication failed."}
            << QStringList{};
        QTest::newRow("Version file missing")
            << QByteArray() << march1 << server << ok << "E"
            << QStringList{"", "", "", "550 No such file or directory.",
                           "550 No such file or directory."}
            << QStringList{};
        QTest::newRow("empty FTPport")
            << QByteArray("x\ty\t2030-01-01 00:00:00") << march1 << QString() << ok << "E"
            << QStringList{"500 SocketError: Invalid port \"\"",
                           "500 SocketError: Invalid port \"\""}
            << QStringList{};
    }

    void ftpPath()
    {
        QFETCH(QByteArray, secondLine);
        QFETCH(QDateTime, programTime);
        QFETCH(QString, port);
        QFETCH(QString, password);
        QFETCH(QString, outcome);
        QFETCH(QStringList, statusLines);
        QFETCH(QStringList, versionLog);
        serve(secondLine);
        setProgramTime(programTime);
        const QString portText = port == QLatin1String("ftp") ? QString::number(ftp.port()) : port;
        QCOMPARE(runFtp(portText, password), outcome.at(0));
        QCOMPARE(lines(transferLog()), (QStringList{"127.0.0.1", portText, "oz", "lorkan/vorna05",
                                                    "setupozk.ver", "setupozk.exe", "true"} +
                                        statusLines));
        if (outcome == QLatin1String("A")) {
            QVERIFY(readFile(inWork(QStringLiteral("setupozk.exe"))) == installerBytes);
            QCOMPARE(report.installerPath, inWork(QStringLiteral("setupozk.exe")));
        } else {
            QVERIFY(!QFile::exists(inWork(QStringLiteral("setupozk.exe"))));
            QCOMPARE(report.installerPath, QString());
        }
        QVERIFY(!QFile::exists(inWork(QStringLiteral("setupozk.sig")))); // unsigned: not asked
        if (versionLog.isEmpty())
            QVERIFY(!QFile::exists(this->versionLog()));
        else
            QCOMPARE(lines(this->versionLog()), versionLog);
    }

    void ftpLocalFileThatCannotBeCreated()
    {
        serve("x\ty\t2030-01-01 00:00:00");
        QVERIFY(QDir(work->path()).mkdir(QStringLiteral("setupozk.ver")));
        QCOMPARE(runFtp(QString::number(ftp.port()), QStringLiteral("ozheslo")), u'E');
        const QStringList log = lines(transferLog());
        QCOMPARE(log.size(), 12);
        QCOMPARE(log[10], QStringLiteral("Unable to open local file ") +
                              inWork(QStringLiteral("setupozk.ver")));
    }

    // HTTP against the real server.

    void httpPath_data()
    {
        QTest::addColumn<QString>("host"); // "http": the server
        QTest::addColumn<QString>("transport");
        QTest::addColumn<bool>("installerOnServer");
        QTest::addColumn<bool>("blockVersionFile");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("results"); // after the five opening lines
        const QString server = QStringLiteral("http");
        const QString viaHttp = QStringLiteral("http");
        QTest::newRow("newer") << server << viaHttp << true << false << "A"
                               << QStringList{"setupozk.ver - ok", "setupozk.exe - ok"};
        QTest::newRow("Installer missing")
            << server << viaHttp << false << false << "N"
            << QStringList{"setupozk.ver - ok", "setupozk.exe - chyba cteni, pripojeni"};
        QTest::newRow("unreachable server")
            << QStringLiteral("127.0.0.1:1") << viaHttp << true << false << "N"
            << QStringList{"setupozk.ver - chyba cteni, pripojeni"};
        QTest::newRow("Version file cannot be created")
            << server << viaHttp << true << true << "N"
            << QStringList{"setupozk.ver - chyba cteni, pripojeni"};
        QTest::newRow("transport name in capitals does nothing")
            << server << QStringLiteral("HTTP") << true << false << "X" << QStringList{};
    }

    void httpPath()
    {
        QFETCH(QString, host);
        QFETCH(QString, transport);
        QFETCH(bool, installerOnServer);
        QFETCH(bool, blockVersionFile);
        QFETCH(QString, outcome);
        QFETCH(QStringList, results);
        serve("x\ty\t2024-03-05 10:00:00");
        if (!installerOnServer)
            QFile::rename(serverFile(QStringLiteral("setupozk.exe")),
                          serverFile(QStringLiteral("hidden.exe")));
        if (blockVersionFile)
            QVERIFY(QDir(work->path()).mkdir(QStringLiteral("setupozk.ver")));
        setProgramTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0)));
        const QString hostText =
            host == QLatin1String("http") ? QStringLiteral("127.0.0.1:%1").arg(http.port()) : host;
        const QChar got = runHttp(hostText, transport);
        QFile::rename(serverFile(QStringLiteral("hidden.exe")),
                      serverFile(QStringLiteral("setupozk.exe")));
        QCOMPARE(got, outcome.at(0));
        if (results.isEmpty()) {
            QVERIFY(!QFile::exists(transferLog()));
            return;
        }
        QCOMPARE(lines(transferLog()),
                 (QStringList{hostText, "21", "lorkan/vorna05", "setupozk.ver", "setupozk.exe"} +
                  results));
        if (host != QLatin1String("http"))
            QCOMPARE(readFile(inWork(QStringLiteral("setupozk.ver"))), QByteArray());
        if (outcome == QLatin1String("A"))
            QVERIFY(readFile(inWork(QStringLiteral("setupozk.exe"))) == installerBytes);
    }

    // POP3 against the real server.

    void pop3SavesOnlyUpdateMailAndDeletesIt()
    {
        const QByteArray ver = versionFile("x\ty\t2024-03-05 10:00:00");
        pop.deliver("Subject: hello\r\n\r\nplain\r\n");
        pop.deliver(
            mail("Setupv08 build", {{"setupozk.ver", ver}, {"setupozk.eee", installerBytes}}));
        pop.deliver(mail("SETUPV08 one", {{"one.ver", "1"}}));
        pop.deliver(mail("setupv08 four", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}));
        pop.deliver(mail("other", {{"other.ver", "1"}, {"other.exe", "2"}}));
        const QByteArrayList before = pop.mailbox();
        setProgramTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0)));
        // The comparison reads the Version file from the working directory.
        QVERIFY(QDir::setCurrent(app->appDir()));
        QCOMPARE(runPop3(pop.port(), Pop3Server::password()), u'A');
        QCOMPARE(readFile(app->appDir() + QStringLiteral("setupozk.ver")), ver);
        QVERIFY(readFile(app->appDir() + QStringLiteral("setupozk.exe")) == installerBytes);
        QVERIFY(!QFile::exists(app->appDir() + QStringLiteral("setupozk.eee")));
        for (const char* absent : {"one.ver", "a", "other.ver"})
            QVERIFY(!QFile::exists(app->appDir() + QLatin1String(absent)));
        QCOMPARE(pop.mailbox(), (QByteArrayList{before[0], before[2], before[3], before[4]}));
        QCOMPARE(lines(transferLog()),
                 (QStringList{"update.example.cz", "21", "oz", "****", "setupozk.ver",
                              "setupozk.exe", "setupozk.ver - ok"}));
    }

    void pop3ExeNames()
    {
        pop.deliver(mail("Setupv08", {{"setupozk.ver", versionFile("x\ty\t2000-01-01 00:00:00")},
                                      {"setupozk.EEE", "upper"},
                                      {"x.EEE.eee", "both"}}));
        QCOMPARE(runPop3(pop.port(), Pop3Server::password()), u'N');
        QCOMPARE(readFile(app->appDir() + QStringLiteral("setupozk.EEE")), QByteArray("upper"));
        QCOMPARE(readFile(app->appDir() + QStringLiteral("x.exe.exe")), QByteArray("both"));
        QVERIFY(pop.mailbox().isEmpty());
    }

    // A mail as Python's email package writes it: a Czech name and one past
    // 60 characters go out in RFC 2231 form, the subject as an encoded word.
    void pop3SavesNamesAsMailClientsWriteThem()
    {
        const QString czech = QString::fromUtf8("Nová verze účtů.ver");
        const QString longName = QStringLiteral("setupozk-") + QString(87, u'x') + ".eee";
        QCOMPARE(longName.size(), 100);
        HostProcess writer;
        QVERIFY2(writer.start(python(), {QStringLiteral("-c"), QStringLiteral(R"(
import sys
from email import policy
from email.message import EmailMessage
m = EmailMessage()
m['From'] = 'vorna@example.cz'
m['Subject'] = 'Setupv08 nová verze'
m.set_content('Nová verze programu.')
m.add_attachment(b'version', maintype='application', subtype='octet-stream', filename=sys.argv[1])
m.add_attachment(b'\x00installer\xff', maintype='application', subtype='octet-stream',
                 filename=sys.argv[2])
sys.stdout.buffer.write(m.as_bytes(policy=policy.SMTP))
)"),
                                         czech, longName}),
                 qPrintable(writer.errorString()));
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.readStandardError(), QByteArray());
        const QByteArray message = writer.readOutput();
        QVERIFY(message.contains("filename*=utf-8''Nov%C3%A1"));
        QVERIFY(message.contains("filename*0*="));
        pop.deliver(message);

        QVERIFY(Pop3FetchAttachments(QStringLiteral("setupozk.ver"), QStringLiteral("127.0.0.1"),
                                     QString::number(pop.port()), Pop3Server::user(),
                                     Pop3Server::password(), app->appDir()));
        QStringList saved =
            QDir(app->appDir()).entryList({QStringLiteral("*.ver"), QStringLiteral("*.exe")});
        saved.sort();
        QCOMPARE(saved, (QStringList{czech, longName.chopped(4) + ".exe"}));
        QCOMPARE(readFile(app->appDir() + czech), QByteArray("version"));
        QCOMPARE(readFile(app->appDir() + longName.chopped(4) + ".exe"),
                 QByteArray("\x00installer\xff", 11));
    }

    void pop3Failures_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("updateMail");
        QTest::newRow("refused login") << QStringLiteral("wrong") << true;
        QTest::newRow("no update mail") << Pop3Server::password() << false;
    }

    void pop3Failures()
    {
        QFETCH(QString, password);
        QFETCH(bool, updateMail);
        pop.deliver(updateMail ? mail("Setupv08", {{"setupozk.ver", "v"}, {"setupozk.eee", "e"}})
                               : mail("Setupv08", {{"setupozk.ver", "v"}}));
        const QByteArrayList before = pop.mailbox();
        QCOMPARE(runPop3(pop.port(), password), u'N');
        QCOMPARE(lines(transferLog()).last(),
                 QStringLiteral("setupozk.ver - chyba cteni, pripojeni"));
        QCOMPARE(pop.mailbox(), before);
    }

    // POP3 sessions a real server will not stage on demand.

    void messageChangedBetweenSessionsIsKept()
    {
        ScriptedPeer peer;
        const QString session1 = updateMailSession(QStringLiteral("update-uid"));
        // Meanwhile another client has taken the update mail away and a new
        // message has arrived under number 1.
        const QString session2 = QStringLiteral("accept\n"
                                                "send +OK ready\n"
                                                "expect USER oz\n"
                                                "send +OK\n"
                                                "expect PASS tajne\n"
                                                "send +OK\n"
                                                "expect STAT\n"
                                                "send +OK 1 90\n"
                                                "expect UIDL 1\n"
                                                "send +OK 1 newcomer-uid\n"
                                                "expect QUIT\n"
                                                "send +OK\n"
                                                "expectclose\n");
        QVERIFY(peer.start(session1 + session2));
        QVERIFY(Pop3FetchAttachments(QStringLiteral("setupozk.ver"), peer.address(),
                                     QString::number(peer.port()), QStringLiteral("oz"),
                                     QStringLiteral("tajne"), app->appDir()));
        QCOMPARE(readFile(app->appDir() + QStringLiteral("setupozk.exe")), QByteArray("e"));
        QCOMPARE(peer.finish(), QString());
    }

    void failedDeleteSessionEndsAsN()
    {
        ScriptedPeer peer;
        QVERIFY(peer.start(updateMailSession(QStringLiteral("u1")) +
                           QStringLiteral("accept\n"
                                          "send -ERR maintenance\n"
                                          "expectclose\n")));
        QCOMPARE(runPop3(peer.port(), QStringLiteral("tajne")), u'N');
        QCOMPARE(lines(transferLog()).last(),
                 QStringLiteral("setupozk.ver - chyba cteni, pripojeni"));
        QCOMPARE(peer.finish(), QString());
    }

    // Signed updates.

    void signedUpdate_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("change"); // what differs from a good signed update
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("results"); // the Transfer log after its opening lines
        QTest::addColumn<QString>("refusal");
        const QString ok = QStringLiteral("setupozk.sig - podpis ok");
        const QString wrong =
            QStringLiteral("setupozk.sig - podpis nesouhlasi, setupozk.exe smazan");
        const QString missing = QStringLiteral("setupozk.sig - podpis chybi, setupozk.exe smazan");
        const QString refusedWrong =
            QStringLiteral("NOVÁ VERZE programu odmítnuta: podpis setupozk.sig nesouhlasí");
        const QString refusedMissing =
            QStringLiteral("NOVÁ VERZE programu odmítnuta: chybí podpis setupozk.sig");
        const QStringList ftpOk{"", "", "", "", "", "", ""};
        const QString noFile = QStringLiteral("550 No such file or directory.");
        QTest::newRow("ftp, signed") << "ftp"
                                     << ""
                                     << "A" << ftpOk + QStringList{ok} << "";
        QTest::newRow("ftp, installer changed")
            << "ftp"
            << "installer"
            << "E" << ftpOk + QStringList{wrong} << refusedWrong;
        QTest::newRow("ftp, signature changed")
            << "ftp"
            << "signature"
            << "E" << ftpOk + QStringList{wrong} << refusedWrong;
        QTest::newRow("ftp, signature missing")
            << "ftp"
            << "missing"
            << "E" << QStringList{"", "", "", "", "", noFile, noFile, missing} << refusedMissing;
        QTest::newRow("ftp, key not a key")
            << "ftp"
            << "key"
            << "E" << ftpOk + QStringList{"UpdateKey - neplatny klic, setupozk.exe smazan"}
            << "NOVÁ VERZE programu odmítnuta: neplatný klíč UpdateKey";
        QTest::newRow("ftp, no key: signature not asked for")
            << "ftp"
            << "nokey"
            << "A" << QStringList{"", "", "", "", "", ""} << "";
        QTest::newRow("http, signed")
            << "http"
            << ""
            << "A" << QStringList{"setupozk.ver - ok", "setupozk.exe - ok", "setupozk.sig - ok", ok}
            << "";
        QTest::newRow("http, installer changed")
            << "http"
            << "installer"
            << "E"
            << QStringList{"setupozk.ver - ok", "setupozk.exe - ok", "setupozk.sig - ok", wrong}
            << refusedWrong;
        QTest::newRow("http, signature missing")
            << "http"
            << "missing"
            << "E"
            << QStringList{"setupozk.ver - ok", "setupozk.exe - ok",
                           "setupozk.sig - chyba cteni, pripojeni", missing}
            << refusedMissing;
        QTest::newRow("pop3, signed") << "pop3"
                                      << ""
                                      << "A" << QStringList{"setupozk.ver - ok", ok} << "";
        QTest::newRow("pop3, signed with a third file: four attachments")
            << "pop3"
            << "readme"
            << "A" << QStringList{"setupozk.ver - ok", ok} << "";
        QTest::newRow("pop3, signature changed")
            << "pop3"
            << "signature"
            << "E" << QStringList{"setupozk.ver - ok", wrong} << refusedWrong;
        QTest::newRow("pop3, signature missing")
            << "pop3"
            << "missing"
            << "E" << QStringList{"setupozk.ver - ok", missing} << refusedMissing;
    }

    void signedUpdate()
    {
        QFETCH(QString, transport);
        QFETCH(QString, change);
        QFETCH(QString, outcome);
        QFETCH(QStringList, results);
        QFETCH(QString, refusal);
        QByteArray installer = installerBytes;
        QByteArray signature = installerSignature;
        if (change == QLatin1String("installer"))
            installer[1000] = char(installer[1000] ^ 0x20);
        if (change == QLatin1String("signature"))
            signature[3] = char(signature[3] ^ 0x01);
        updateContext.updateKey = change == QLatin1String("key")     ? QStringLiteral("AAAA")
                                  : change == QLatin1String("nokey") ? QString()
                                                                     : signer.publicKey();
        const QByteArray ver = versionFile("x\ty\t2024-03-05 10:00:00");
        serve("x\ty\t2024-03-05 10:00:00");
        writeFile(serverFile(QStringLiteral("setupozk.exe")), installer);
        if (change != QLatin1String("missing"))
            writeFile(serverFile(QStringLiteral("setupozk.sig")), signature);
        setProgramTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0)));

        QChar got;
        QString dir = work->path() + u'/';
        if (transport == QLatin1String("ftp")) {
            got = runFtp(QString::number(ftp.port()), QStringLiteral("ozheslo"));
        } else if (transport == QLatin1String("http")) {
            got = runHttp(QStringLiteral("127.0.0.1:%1").arg(http.port()));
        } else {
            QList<QPair<QByteArray, QByteArray>> files{{"setupozk.ver", ver},
                                                       {"setupozk.eee", installer}};
            if (change != QLatin1String("missing"))
                files.append(qMakePair(QByteArray("setupozk.sig"), signature));
            if (change == QLatin1String("readme"))
                files.append(qMakePair(QByteArray("readme.txt"), QByteArray("Nova verze")));
            pop.deliver(mail("Setupv08 build", files));
            dir = app->appDir();
            // The comparison reads the Version file from the working directory.
            QVERIFY(QDir::setCurrent(dir));
            got = runPop3(pop.port(), Pop3Server::password());
            QVERIFY(pop.mailbox().isEmpty());
        }
        QCOMPARE(got, outcome.at(0));
        const int opening = transport == QLatin1String("ftp")    ? 7
                            : transport == QLatin1String("http") ? 5
                                                                 : 6;
        QCOMPARE(lines(transferLog()).mid(opening), results);
        QCOMPARE(report.refusal, refusal);
        if (outcome == QLatin1String("A")) {
            QCOMPARE(report.installerPath, dir + QStringLiteral("setupozk.exe"));
            QVERIFY(readFile(dir + QStringLiteral("setupozk.exe")) == installer);
        } else {
            QCOMPARE(report.installerPath, QString());
            QVERIFY(!QFile::exists(dir + QStringLiteral("setupozk.exe")));
            QVERIFY(!QFile::exists(dir + QStringLiteral("setupozk.sig")));
        }
    }

    // Files are replaced, never written through a link planted at their
    // names.

    void plantedLinksAreReplaced_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::newRow("ftp") << "ftp";
        QTest::newRow("http") << "http";
        QTest::newRow("pop3") << "pop3";
    }

    void plantedLinksAreReplaced()
    {
        QFETCH(QString, transport);
        const QByteArray ver = versionFile("x\ty\t2024-03-05 10:00:00");
        serve("x\ty\t2024-03-05 10:00:00");
        setProgramTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0)));
        const QString dir =
            transport == QLatin1String("pop3") ? app->appDir() : work->path() + u'/';
        QVERIFY(QDir().mkpath(app->root() + QStringLiteral("ftplog")));
        QTemporaryDir elsewhere;
        const QStringList names{dir + "setupozk.ver", dir + "setupozk.exe", versionLog(),
                                transferLog()};
        QStringList victims;
        for (const QString& name : names) {
            victims << elsewhere.filePath(QFileInfo(name).fileName() + ".victim");
            writeFile(victims.last(), "untouched");
            QVERIFY(QFile::link(victims.last(), name));
        }
        QChar got;
        if (transport == QLatin1String("ftp")) {
            got = runFtp(QString::number(ftp.port()), QStringLiteral("ozheslo"));
        } else if (transport == QLatin1String("http")) {
            got = runHttp(QStringLiteral("127.0.0.1:%1").arg(http.port()));
        } else {
            pop.deliver(
                mail("Setupv08 build", {{"setupozk.ver", ver}, {"setupozk.eee", installerBytes}}));
            QVERIFY(QDir::setCurrent(app->appDir()));
            got = runPop3(pop.port(), Pop3Server::password());
        }
        QCOMPARE(got, u'A');
        for (const QString& victim : victims)
            QCOMPARE(readFile(victim), QByteArray("untouched"));
        for (const QString& name : names)
            QVERIFY2(!QFileInfo(name).isSymLink(), qPrintable(name));
        QCOMPARE(readFile(dir + "setupozk.ver"), ver);
        QVERIFY(readFile(dir + "setupozk.exe") == installerBytes);
        QCOMPARE(lines(versionLog()).value(1),
                 QStringLiteral("Verze internet: 2024-03-05 10:00:00"));
    }

    // Sizes.

    void downloadLimit_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("results");
        const QString tooLarge = QStringLiteral("550 Download larger than the limit of %1 bytes")
                                     .arg(installerBytes.size() - 1);
        QTest::newRow("ftp") << "ftp"
                             << "E" << QStringList{"", "", "", "", tooLarge, tooLarge};
        QTest::newRow("http") << "http"
                              << "N"
                              << QStringList{"setupozk.ver - ok",
                                             "setupozk.exe - chyba cteni, pripojeni"};
    }

    void downloadLimit()
    {
        QFETCH(QString, transport);
        QFETCH(QString, outcome);
        QFETCH(QStringList, results);
        serve("x\ty\t2024-03-05 10:00:00");
        setProgramTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0)));
        updateContext.downloadLimit = installerBytes.size() - 1;
        const QChar got = transport == QLatin1String("ftp")
                              ? runFtp(QString::number(ftp.port()), QStringLiteral("ozheslo"))
                              : runHttp(QStringLiteral("127.0.0.1:%1").arg(http.port()));
        QCOMPARE(got, outcome.at(0));
        QCOMPARE(lines(transferLog()).mid(transport == QLatin1String("ftp") ? 7 : 5), results);
        QVERIFY(QFileInfo(inWork(QStringLiteral("setupozk.exe"))).size() < installerBytes.size());
    }

    void foreignPassiveAddressIsNoted()
    {
        ScriptedPeer peer;
        QVERIFY(peer.start(
            QStringLiteral("accept\n"
                           "send 220 ready\n"
                           "expect USER oz\n"
                           "send 331 Password required\n"
                           "expect PASS tajne\n"
                           "send 230 Logged in\n"
                           "expect CWD lorkan/vorna05\n"
                           "send 250 OK\n"
                           "expect TYPE I\n"
                           "send 200 Type set to I\n"
                           "expect PASV\n"
                           "data-listen\n"
                           "send 227 Entering Passive Mode (127,0,0,2,${PASVPORT})\n"
                           "data-accept\n"
                           "expect RETR setupozk.ver\n"
                           "send 150 Opening BINARY mode data connection\n"
                           "data-send Oznamky 1.0\\r\\nx\\ty\\t2024-03-01 08:00:00\\r\\n\n"
                           "data-close\n"
                           "send 226 Transfer complete\n"
                           "expectclose\n")));
        setProgramTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0)));
        QCOMPARE(runFtp(QString::number(peer.port()), QStringLiteral("tajne")), u'N');
        QCOMPARE(lines(transferLog()).mid(7),
                 (QStringList{"", "", "", "",
                              "Passive address 127.0.0.2 replaced by the server's address "
                              "127.0.0.1",
                              ""}));
        QCOMPARE(peer.finish(), QString());
    }
};

QTEST_GUILESS_MAIN(TestVersionDownload)
#include "tst_versiondownload.moc"
