// The POP3 fetch and delete sessions against a real POP3 server (Dovecot)
// and, for refusals and split replies, the scripted peer.
#include "Pop3Server.h"
#include "ScriptedPeer.h"
#include "platform/Error.h"
#include "update/Pop3Client.h"
#include "update/Pop3DeleteClient.h"

#include <QtTest>

using namespace oz;
using namespace oz::test;

namespace {

// Returns a copy with every LF turned into CRLF, so "a\nb" becomes "a\r\nb"; text that already has
// CRLF would gain a second CR, so callers pass LF-only text.
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Builds a multipart mail with a text part and two base64 attachments, setupozk.ver and
// setupozk.eee; the text part has a line starting with a dot and a line holding only a dot, which
// must survive the dot-stuffing of a multi-line POP3 reply.
QByteArray mailWithAttachments(const QByteArray& subject, const QByteArray& payload)
{
    // The payload is encoded once and then cut into lines, because a mail body line must not run
    // unbounded.
    QByteArray base64 = payload.toBase64();
    QByteArray wrapped;
    // Cuts the base64 text into 76-character lines, each ending in LF; 200 characters would give
    // lines of 76, 76 and 48.
    for (qsizetype i = 0; i < base64.size(); i += 76)
        wrapped += base64.mid(i, 76) + '\n';
    // The setupozk.ver content is 24 bytes (x, tab, y, tab, the 19-character timestamp and LF),
    // which is the "(24)" the real-server test expects.
    return crlf("From: vorna@example.cz\n"
                "Subject: " +
                subject +
                "\n"
                "MIME-Version: 1.0\n"
                "Content-Type: multipart/mixed; boundary=\"=_b\"\n"
                "\n"
                "--=_b\n"
                "Content-Type: text/plain\n"
                "\n"
                ".a line that needs stuffing\n"
                ".\n"
                "--=_b\n"
                "Content-Type: application/octet-stream; name=\"setupozk.ver\"\n"
                "Content-Transfer-Encoding: base64\n"
                "\n" +
                QByteArray("x\ty\t2009-01-02 03:04:05\n").toBase64() +
                "\n"
                "--=_b\n"
                "Content-Type: application/octet-stream; name=\"setupozk.eee\"\n"
                "Content-Transfer-Encoding: base64\n"
                "\n" +
                wrapped + "--=_b--\n");
}

// What a fetch session saw, one line per event.
QStringList fetchAll(const QString& host, quint16 port, const QString& user,
                     const QString& password, int timeoutMs = 60000)
{
    // The fetch client takes its port as a string, unlike Pop3DeleteClient, which takes a number.
    Pop3Client pop;
    pop.setHost(host);
    pop.setPort(QString::number(port));
    pop.setUserName(user);
    pop.setPassWord(password);
    // The timeout defaults to 60 s, so large real-server downloads finish; silentServerGivesUp
    // passes 1000 ms so a mute peer fails quickly.
    pop.setTimeout(timeoutMs);
    QStringList seen;
    // A failed connection is reported as one line and nothing more is tried.
    if (!pop.connectToServer())
        return {QStringLiteral("no connection")};
    // On refusal the connection state is also recorded; every refusal case in this file expects
    // "closed".
    if (!pop.login())
        return {QStringLiteral("login refused"), pop.isConnected() ? "open" : "closed"};
    // The count comes from the server's STAT reply; when STAT is refused the scripted case expects
    // 0.
    seen << QStringLiteral("count %1").arg(pop.readMessageCount());
    pop.retrieveAll();
    for (const Pop3Message& m : pop.messages()) {
        QStringList names;
        for (const MailAttachment& a : m.mail.attachments)
            names << a.fileName + QStringLiteral(" (%1)").arg(a.content.size());
        // One line per message, "number retrieved|empty: subject [name (size),...]"; an empty
        // message has an empty subject, hence the double space in "1 empty:  []".
        seen << QStringLiteral("%1 %2: %3 [%4]")
                    .arg(m.number)
                    .arg(m.retrieved ? "retrieved" : "empty")
                    .arg(m.mail.subject)
                    .arg(names.join(u','));
    }
    // Records whether retrieval left the connection open; an over-limit message or a refused RETR
    // closes it.
    seen << (pop.isConnected() ? QStringLiteral("open") : QStringLiteral("closed"));
    // quit() is called whatever state the connection is in; the scripted peers expect QUIT only
    // when the connection is still open.
    pop.quit();
    return seen;
}

QString deleteError(const std::function<void(Pop3DeleteClient&)>& steps, quint16 port,
                    const QString& user = QStringLiteral("oz"),
                    const QString& password = QStringLiteral("tajne"))
{
    Pop3DeleteClient d;
    d.setHost(QStringLiteral("127.0.0.1"));
    d.setPort(port);
    d.setUserName(user);
    d.setPassWord(password);
    try {
        steps(d);
    } catch (const Error& e) {
        return e.text();
    }
    return QString();
}

// Shared script prefix for scripted rows that get past login: greet, then accept USER oz and PASS
// tajne, the same defaults deleteError and fetchScripted use.
const char* const greetingAndLogin = "accept\n"
                                     "send +OK POP3 ready\n"
                                     "expect USER oz\n"
                                     "send +OK\n"
                                     "expect PASS tajne\n"
                                     "send +OK logged in\n";

} // namespace

// Runs both POP3 clients against one Pop3Server started for the whole run, and against a
// ScriptedPeer for refusals, timeouts and split replies.
class TestPop3Client : public QObject
{
    Q_OBJECT

    Pop3Server server;

private slots:
    // The server is started once; if it cannot start, its error text is shown and every test is
    // skipped.
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.error())); }

    // The mailbox is emptied before each test, so message numbers and mailbox sizes start fresh.
    void init() { server.clear(); }

    void fetchFromRealServer()
    {
        // 2 MiB of 'i' plus a CRLF-dot-CRLF and "end", 2097160 bytes in all; it travels
        // base64-encoded, so the expected attachment size is the size of the decoded content.
        const QByteArray installer = QByteArray(2 * 1024 * 1024, 'i') + "\r\n.\r\n" + "end";
        server.deliver(crlf("Subject: hello\n\njust text\n"));
        server.deliver(mailWithAttachments("Setupv08 build", installer));
        // A uuencoded body with no MIME headers; the expected result treats it as a 3-byte
        // attachment named cat.txt.
        server.deliver(crlf("Subject: uu\n\nbegin 644 cat.txt\n#0V%T\n`\nend\n"));
        const QStringList seen = fetchAll(QStringLiteral("127.0.0.1"), server.port(),
                                          Pop3Server::user(), Pop3Server::password());
        QCOMPARE(
            seen,
            (QStringList{
                "count 3",
                "1 retrieved: hello []",
                QStringLiteral("2 retrieved: Setupv08 build [setupozk.ver (24),setupozk.eee (%1)]")
                    .arg(installer.size()),
                "3 retrieved: uu [cat.txt (3)]",
                "open",
            }));
        // Fetching does not delete, so all three mails stay on the server.
        QCOMPARE(server.mailbox().size(), 3);
    }

    void attachmentContentSurvives()
    {
        // A 10-byte pattern with CR, LF, dots, a NUL and 0xff, repeated to 10000 bytes; the
        // explicit length 10 is needed because the NUL would otherwise end the literal.
        const QByteArray installer = QByteArray("MZ\r\n.\r\n..\x00\xff", 10).repeated(1000);
        server.deliver(mailWithAttachments("Setupv08", installer));
        Pop3Client pop;
        pop.setHost(QStringLiteral("127.0.0.1"));
        pop.setPort(QString::number(server.port()));
        pop.setUserName(Pop3Server::user());
        pop.setPassWord(Pop3Server::password());
        QVERIFY(pop.connectToServer() && pop.login());
        QCOMPARE(pop.readMessageCount(), 1);
        pop.retrieveAll();
        const MailMessage& m = pop.messages().value(0).mail;
        QCOMPARE(m.attachments.size(), 2);
        // The small attachment must decode byte for byte.
        QCOMPARE(m.attachments[0].content, QByteArray("x\ty\t2009-01-02 03:04:05\n"));
        QVERIFY(m.attachments[1].content == installer);
        pop.quit();
    }

    void messageOverTheSizeLimit()
    {
        // A message over the limit stays empty and the connection goes, as
        // after a failed retrieval; a smaller one before it is read whole.
        const QByteArray installer = QByteArray(300 * 1024, 'i');
        server.deliver(crlf("Subject: small\n\nshort\n"));
        server.deliver(mailWithAttachments("Setupv08", installer));
        Pop3Client pop;
        pop.setHost(QStringLiteral("127.0.0.1"));
        pop.setPort(QString::number(server.port()));
        pop.setUserName(Pop3Server::user());
        pop.setPassWord(Pop3Server::password());
        // 200 * 1024 = 204800 bytes, the number in the expected reply below; the base64 form of
        // the 300 KiB payload is about 400 KiB, well over it.
        pop.setSizeLimit(200 * 1024);
        QVERIFY(pop.connectToServer() && pop.login());
        QCOMPARE(pop.readMessageCount(), 2);
        pop.retrieveAll();
        QVERIFY(pop.messages().value(0).retrieved);
        QCOMPARE(pop.messages().value(0).mail.subject, QByteArray("small"));
        QVERIFY(!pop.messages().value(1).retrieved);
        QVERIFY(pop.messages().value(1).mail.attachments.isEmpty());
        // lastReply holds the client's own limit message, not a server reply.
        QCOMPARE(pop.lastReply(), QStringLiteral("Download larger than the limit of 204800 bytes"));
        QVERIFY(!pop.isConnected());
        // The failed download deletes nothing on the server.
        QCOMPARE(server.mailbox().size(), 2);
    }

    // Message numbers here start at 1, so message 2 is "two" and its UID must differ from that of
    // message 3.
    void deleteOnRealServer()
    {
        server.deliver(crlf("Subject: one\n\n1\n"));
        server.deliver(crlf("Subject: two\n\n2\n"));
        server.deliver(crlf("Subject: three\n\n3\n"));
        Pop3DeleteClient d;
        d.setHost(QStringLiteral("127.0.0.1"));
        d.setPort(server.port());
        d.setUserName(Pop3Server::user());
        d.setPassWord(Pop3Server::password());
        d.connectAndLogin();
        QCOMPARE(d.messageCount(), 3);
        QVERIFY(!d.uidOf(2).isEmpty());
        QVERIFY(d.uidOf(2) != d.uidOf(3));
        d.deleteMessage(2);
        // In POP3, DELE only marks a message; the server removes it when the session ends with
        // QUIT, so the mailbox is checked only after quit().
        d.quit();
        const QByteArrayList left = server.mailbox();
        QCOMPARE(left.size(), 2);
        QVERIFY(left[0].contains("Subject: one"));
        QVERIFY(left[1].contains("Subject: three"));
    }

    // The same wrong password must be refused by both clients: the fetch client reports it and
    // closes, the delete client throws "Authentication failed".
    void refusedLoginOnRealServer()
    {
        QCOMPARE(fetchAll(QStringLiteral("127.0.0.1"), server.port(), Pop3Server::user(),
                          QStringLiteral("wrong")),
                 (QStringList{"login refused", "closed"}));
        QCOMPARE(deleteError([](Pop3DeleteClient& d) { d.connectAndLogin(); }, server.port(),
                             Pop3Server::user(), QStringLiteral("wrong")),
                 QStringLiteral("Authentication failed"));
    }

    // Each row pairs a peer script with the lines fetchAll should return for it.
    void fetchScripted_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("seen");
        const QString login = QString::fromLatin1(greetingAndLogin);
        QTest::newRow("-ERR at USER") << QStringLiteral("accept\n"
                                                        "send +OK ready\n"
                                                        "expect USER oz\n"
                                                        "send -ERR no such user\n"
                                                        "expectclose\n")
                                      << QStringList{"login refused", "closed"};
        QTest::newRow("-ERR at PASS") << QStringLiteral("accept\n"
                                                        "send +OK ready\n"
                                                        "expect USER oz\n"
                                                        "send +OK\n"
                                                        "expect PASS tajne\n"
                                                        "send -ERR wrong password\n"
                                                        "expectclose\n")
                                      << QStringList{"login refused", "closed"};
        // A refused STAT is not fatal to fetchAll: it reports a count of 0, fetches nothing and
        // finds the connection closed.
        QTest::newRow("-ERR at STAT") << login + QStringLiteral("expect STAT\n"
                                                                "send -ERR mailbox locked\n"
                                                                "expectclose\n")
                                      << QStringList{"count 0", "closed"};
        // The fetch sequence is STAT, LAST, then LIST, UIDL and RETR for each message, then QUIT;
        // a refused LAST is ignored, and "..text" checks that one stuffed dot is removed.
        QTest::newRow("-ERR at LAST is no failure")
            << login + QStringLiteral("expect STAT\n"
                                      "send +OK 1 30\n"
                                      "expect LAST\n"
                                      "send -ERR unknown command\n"
                                      "expect LIST 1\n"
                                      "send +OK 1 30\n"
                                      "expect UIDL 1\n"
                                      "send +OK 1 u1\n"
                                      "expect RETR 1\n"
                                      "send +OK\n"
                                      "send Subject: only\n"
                                      "send \n"
                                      "send ..text\n"
                                      "send .\n"
                                      "expect QUIT\n"
                                      "send +OK bye\n"
                                      "expectclose\n")
            << QStringList{"count 1", "1 retrieved: only []", "open"};
        // A refused UIDL is tolerated, but a refused RETR closes the connection: message 2 is
        // never requested, both stay empty, and no QUIT is expected.
        QTest::newRow("-ERR at RETR leaves the rest empty")
            << login + QStringLiteral("expect STAT\n"
                                      "send +OK 2 60\n"
                                      "expect LAST\n"
                                      "send +OK 0\n"
                                      "expect LIST 1\n"
                                      "send +OK 1 30\n"
                                      "expect UIDL 1\n"
                                      "send -ERR no UIDL here\n"
                                      "expect RETR 1\n"
                                      "send -ERR message gone\n"
                                      "expectclose\n")
            << QStringList{"count 2", "1 empty:  []", "2 empty:  []", "closed"};
        // Replies arrive in pieces 0.2 s apart, split mid-word, between CR and LF, and inside the
        // final ".\r\n", so the client must buffer until a whole line or terminator has come.
        QTest::newRow("split replies")
            << QStringLiteral("accept\n"
                              "sendraw +OK PO\n"
                              "sleep 0.2\n"
                              "sendraw P3 ready\\r\n"
                              "sleep 0.2\n"
                              "sendraw \\n\n"
                              "expect USER oz\n"
                              "sendraw +\n"
                              "sleep 0.2\n"
                              "sendraw OK\\r\\n\n"
                              "expect PASS tajne\n"
                              "send +OK\n"
                              "expect STAT\n"
                              "sendraw +OK 1\n"
                              "sleep 0.2\n"
                              "sendraw  99\\r\\n\n"
                              "expect LAST\n"
                              "send +OK 0\n"
                              "expect LIST 1\n"
                              "send +OK 1 99\n"
                              "expect UIDL 1\n"
                              "send +OK 1 u1\n"
                              "expect RETR 1\n"
                              "sendraw +OK message follows\\r\\nSubject: Setupv08 split\\r\\n\\r\\n"
                              "begin 644 cat.txt\\r\\n#0V%T\\r\\nend\\r\\n\\r\n"
                              "sleep 0.2\n"
                              "sendraw \\n.\\r\n"
                              "sleep 0.2\n"
                              "sendraw \\n\n"
                              "expect QUIT\n"
                              "send +OK\n"
                              "expectclose\n")
            << QStringList{"count 1", "1 retrieved: Setupv08 split [cat.txt (3)]", "open"};
    }

    // fetchScripted runs fetchAll against the scripted peer; finish() returns an empty string when
    // the client followed the script to its end.
    void fetchScripted()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, seen);
        ScriptedPeer peer;
        QVERIFY2(peer.start(script), qPrintable(peer.error()));
        QCOMPARE(
            fetchAll(peer.address(), peer.port(), QStringLiteral("oz"), QStringLiteral("tajne")),
            seen);
        QCOMPARE(peer.finish(), QString());
    }

    // The peer accepts but never greets; with a 1000 ms timeout connectToServer fails, and
    // expectclose checks that the client then drops the socket.
    void silentServerGivesUp()
    {
        ScriptedPeer peer;
        QVERIFY(peer.start(QStringLiteral("accept\nexpectclose\n")));
        QCOMPARE(fetchAll(peer.address(), peer.port(), QStringLiteral("oz"),
                          QStringLiteral("tajne"), 1000),
                 QStringList{"no connection"});
        QCOMPARE(peer.finish(), QString());
    }

    // Each row gives the text the delete steps should throw; every row here fails at some step.
    void deleteScripted_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("error");
        const QString login = QString::fromLatin1(greetingAndLogin);
        // A greeting that is not +OK is reported with the server's own reply text.
        QTest::newRow("greeting not +OK") << QStringLiteral("accept\n"
                                                            "send -ERR busy\n"
                                                            "expectclose\n")
                                          << QStringLiteral("-ERR busy");
        // A refused USER gives the same generic message as a refused password, not the server's
        // text.
        QTest::newRow("USER refused") << QStringLiteral("accept\n"
                                                        "send +OK ready\n"
                                                        "expect USER oz\n"
                                                        "send -ERR who?\n"
                                                        "expectclose\n")
                                      << QStringLiteral("Authentication failed");
        QTest::newRow("STAT refused") << login + QStringLiteral("expect STAT\n"
                                                                "send -ERR locked\n"
                                                                "expectclose\n")
                                      << QStringLiteral("-ERR locked");
        // The delete client sends DELE right after STAT, with no LIST or UIDL in between.
        QTest::newRow("DELE refused") << login + QStringLiteral("expect STAT\n"
                                                                "send +OK 2 10\n"
                                                                "expect DELE 1\n"
                                                                "send -ERR no such message\n"
                                                                "expectclose\n")
                                      << QStringLiteral("-ERR no such message");
        // Even after DELE succeeds, a refused QUIT is an error, because the deletion is only
        // carried out when QUIT succeeds.
        QTest::newRow("QUIT refused") << login + QStringLiteral("expect STAT\n"
                                                                "send +OK 2 10\n"
                                                                "expect DELE 1\n"
                                                                "send +OK deleted\n"
                                                                "expect QUIT\n"
                                                                "send -ERR could not expunge\n"
                                                                "expectclose\n")
                                      << QStringLiteral("-ERR could not expunge");
    }

    void deleteScripted()
    {
        QFETCH(QString, script);
        QFETCH(QString, error);
        ScriptedPeer peer;
        QVERIFY2(peer.start(script), qPrintable(peer.error()));
        // The steps assume the "+OK 2 10" STAT reply; rows that fail earlier throw before
        // messageCount is checked.
        QCOMPARE(deleteError(
                     [](Pop3DeleteClient& d) {
                         d.connectAndLogin();
                         QCOMPARE(d.messageCount(), 2);
                         d.deleteMessage(1);
                         d.quit();
                     },
                     peer.port()),
                 error);
        QCOMPARE(peer.finish(), QString());
    }

    // An empty password makes connectAndLogin throw at once with the same text a server refusal
    // gives.
    void deleteWithoutCredentialsConnectsNowhere()
    {
        // Port 1: were a connection tried, it would fail differently.
        QCOMPARE(deleteError([](Pop3DeleteClient& d) { d.connectAndLogin(); }, 1,
                             QStringLiteral("oz"), QString()),
                 QStringLiteral("Authentication failed"));
    }
};

// Runs the tests with a QCoreApplication and no GUI; the clients' sockets still need its event
// loop.
QTEST_GUILESS_MAIN(TestPop3Client)
#include "tst_pop3client.moc"
