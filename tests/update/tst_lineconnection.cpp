// The command/response engine under the update's clients, against the
// scripted peer: replies cut anywhere, bytes left for the next reply, the
// end of the connection, and waits that other event sources end.
#include "ScriptedPeer.h"
#include "update/LineConnection.h"

#include <QtTest>

using namespace oz;
using namespace oz::test;

namespace {

// A reply rule: the reply ends after `marker`; consumes up to and with it.
LineConnection::ReplyRule until(QByteArray marker, QByteArray& reply)
{
    // The marker is captured by value and the reply by reference, so `reply` must outlive the read
    // that uses the rule. While the marker is absent, the rule returns false and the read keeps
    // waiting. For "one.two." and ".", at is 3 and consumed is 4, so the reply is "one." and
    // "two." is left for the next read.
    return [marker, &reply](QByteArrayView received, qsizetype& consumed) {
        // Searches from the start each time, since `received` holds all unconsumed bytes, not just
        // the newest ones.
        const qsizetype at = received.indexOf(marker);
        if (at < 0)
            return false;
        consumed = at + marker.size();
        reply = received.first(consumed).toByteArray();
        return true;
    };
}

} // namespace

class TestLineConnection : public QObject
{
    Q_OBJECT
private slots:
    // Each row scripts the peer's answers and the replies expected from repeated reads with the
    // "." rule.
    void readsByTheRule_data()
    {
        QTest::addColumn<QString>("replies"); // the peer's script after the client's line
        QTest::addColumn<QByteArrayList>("read");
        QTest::addColumn<QString>("result"); // of the last read
        // Both replies arrive in one send, so the second read must be satisfied from bytes left
        // over by the first.
        QTest::newRow("two replies in one receive") << "sendraw one.two.\nwaitclose\n"
                                                    << QByteArrayList{"one.", "two."} << "done";
        // The sleeps split "one." over two receives, so the rule is asked again as more bytes
        // arrive.
        QTest::newRow("a reply in pieces")
            << "sendraw o\nsleep 0.05\nsendraw ne\nsleep 0.05\nsendraw .two.\nwaitclose\n"
            << QByteArrayList{"one.", "two."} << "done";
        // "tw" never reaches a ".", so the second reply stays empty. The close turns the read into
        // Closed with the socket's error text.
        QTest::newRow("closed before the reply ended")
            << "sendraw one.tw\nclose\n"
            << QByteArrayList{"one.", ""}
            << "closed: The remote host closed the connection (Error #1)";
    }

    void readsByTheRule()
    {
        QFETCH(QString, replies);
        QFETCH(QByteArrayList, read);
        QFETCH(QString, result);
        ScriptedPeer peer;
        // The peer accepts and waits for the client's "HELLO" before it runs the row's replies.
        QVERIFY2(peer.start(QStringLiteral("accept\nexpect HELLO\n") + replies),
                 qPrintable(peer.error()));
        LineConnection c(10000);
        QVERIFY2(c.open(peer.address(), peer.port()), qPrintable(c.errorText()));
        c.sendLine("HELLO");
        QByteArrayList got;
        // It starts as Done and is overwritten by each read. Only the last read's result is
        // checked.
        LineConnection::Read last = LineConnection::Read::Done;
        for (qsizetype i = 0; i < read.size(); ++i) {
            QByteArray reply;
            last = c.read(until(".", reply));
            got << reply;
        }
        QCOMPARE(got, read);
        // The result is compared as text, so a Closed read also checks the exact error message.
        QCOMPARE(last == LineConnection::Read::Done ? QStringLiteral("done")
                                                    : QStringLiteral("closed: ") + c.errorText(),
                 result);
        // A Done read leaves the connection open. A Closed read leaves it shut.
        QCOMPARE(c.isOpen(), last == LineConnection::Read::Done);
        c.close();
        // An empty string from finish() means the peer's script ran as written.
        QCOMPARE(peer.finish(), QString());
    }

    void readLineLimit()
    {
        ScriptedPeer peer;
        QVERIFY(peer.start(QStringLiteral("accept\nsend +OK\nsend ") + QString(20, u'x') +
                           QStringLiteral("\nwaitclose\n")));
        // The third argument, 16, bounds a reply line. "+OK" fits, but the 20 'x' bytes do not.
        LineConnection c(10000, LineConnection::Deadline::SinceLastByte, 16);
        QVERIFY(c.open(peer.address(), peer.port()));
        QCOMPARE(c.readLine(), std::optional<QByteArray>("+OK"));
        // An over-long line gives nullopt and the error text "Reply line too long". The checks
        // below require the connection to be closed.
        QCOMPARE(c.readLine(), std::nullopt);
        QCOMPARE(c.errorText(), QStringLiteral("Reply line too long"));
        QVERIFY(!c.isOpen());
        QCOMPARE(peer.finish(), QString());
    }

    void otherSourcesWakeTheWait()
    {
        ScriptedPeer peer;
        QVERIFY(peer.start(QStringLiteral("accept\nwaitclose\n")));
        // The peer only waits for the close and sends nothing, so the rule can succeed only after
        // the timer sets the flag and calls wake().
        LineConnection c(10000, LineConnection::Deadline::PerStep);
        QVERIFY(c.open(peer.address(), peer.port()));
        // A reply rule may stop on what happens elsewhere in the step.
        bool elsewhere = false;
        QTimer::singleShot(20, [&] {
            elsewhere = true;
            c.wake();
        });
        // The rule ignores the received bytes and leaves `consumed` as it is. Done here comes from
        // the flag alone.
        QCOMPARE(c.read([&](QByteArrayView, qsizetype&) { return elsewhere; }),
                 LineConnection::Read::Done);
        // Ending the read through wake() does not close the connection.
        QVERIFY(c.isOpen());
        c.close();
        QCOMPARE(peer.finish(), QString());
    }

    void closingEndsAWaitingRead()
    {
        ScriptedPeer peer;
        QVERIFY(peer.start(QStringLiteral("accept\nwaitclose\n")));
        LineConnection c(10000);
        QVERIFY(c.open(peer.address(), peer.port()));
        // An event handled during the wait drops the connection.
        QTimer::singleShot(20, [&] { c.close(); });
        QByteArray reply;
        QCOMPARE(c.read(until(".", reply)), LineConnection::Read::Closed);
        QCOMPARE(c.errorText(), QStringLiteral("Connection closed"));
        QCOMPARE(peer.finish(), QString());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("text");
        // The .invalid top-level name is reserved and never resolves, so open() fails at the
        // lookup stage.
        QTest::newRow("unknown host") << "no-such-host.invalid" << 1
                                      << int(LineConnection::Failure::Lookup) << "Host not found";
        // Nothing listens on port 1 of the loopback address, so the socket is refused instead.
        QTest::newRow("nobody listening")
            << "127.0.0.1" << 1 << int(LineConnection::Failure::Socket)
            << "Connection refused (Error #0)";
    }

    void failures()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(int, failure);
        QFETCH(QString, text);
        LineConnection c(10000);
        QVERIFY(!c.open(host, quint16(port)));
        QCOMPARE(int(c.failure()), failure);
        QCOMPARE(c.errorText(), text);
        QVERIFY(!c.isOpen());
        QByteArray reply;
        // After a failed open, read() returns Closed at once with "Not connected".
        QCOMPARE(c.read(until(".", reply)), LineConnection::Read::Closed);
        QCOMPARE(c.errorText(), QStringLiteral("Not connected"));
    }
};

QTEST_GUILESS_MAIN(TestLineConnection)
#include "tst_lineconnection.moc"
