// POP3 status lines, counts, and the end of a multi-line response.
#include "update/Pop3Reply.h"

#include <QtTest>

using namespace oz;

class TestPop3Reply : public QObject
{
    Q_OBJECT
private slots:
    void reply_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("ok") << QByteArray("+OK 2 320\r\n") << QByteArray("+OK")
                            << QByteArray("2 320");
        QTest::newRow("err") << QByteArray("-ERR no such message") << QByteArray("-ERR")
                             << QByteArray("no such message");
        QTest::newRow("bare ok") << QByteArray("+OK") << QByteArray("+OK") << QByteArray();
    }

    void reply()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, text);
        const Pop3Reply r = parsePop3Reply(line);
        QCOMPARE(r.status, status);
        QCOMPARE(r.text, text);
        QCOMPARE(r.failed(), status == "-ERR");
    }

    void statCount_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("plain") << QByteArray("3 1200") << 3;
        QTest::newRow("words first") << QByteArray("mailbox has 7 messages (900 octets)") << 7;
        QTest::newRow("braces") << QByteArray("{4} messages") << 4;
        QTest::newRow("none") << QByteArray("no messages") << 0;
    }

    void statCount()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, count);
        QCOMPARE(pop3StatCount(text), count);
    }

    void tokens()
    {
        QCOMPARE(pop3SecondNumber("1 345", 100), qint64(345));
        QCOMPARE(pop3SecondNumber("1", 100), qint64(100));
        QCOMPARE(pop3SecondToken("2 000000016b1d9b17"), QByteArray("000000016b1d9b17"));
        QCOMPARE(pop3FirstToken("+OK Dovecot ready."), QByteArray("+OK"));
    }

    void multilineEnd_data()
    {
        QTest::addColumn<QByteArray>("data"); // what follows the status line
        QTest::addColumn<int>("end");         // -1: not ended
        QTest::newRow("empty message") << QByteArray(".\r\nnext") << 3;
        QTest::newRow("usual") << QByteArray("a\r\nb\r\n.\r\n") << 9;
        QTest::newRow("stuffed dot is no end") << QByteArray("..\r\nx\r\n") << -1;
        QTest::newRow("dot inside a line") << QByteArray("a.\r\n.b\r\n") << -1;
        QTest::newRow("cr cr lf") << QByteArray("a\r\r\n.\r\n") << 7;
    }

    void multilineEnd()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, end);
        for (qsizetype cut = 0; cut <= data.size(); ++cut) {
            Pop3MultilineEnd watcher;
            const qsizetype first = watcher.feed(QByteArrayView(data).first(cut));
            const qsizetype second =
                first >= 0 ? -1 : watcher.feed(QByteArrayView(data).sliced(cut));
            const qsizetype found = first >= 0 ? first : (second >= 0 ? cut + second : -1);
            QCOMPARE(found, qsizetype(end));
        }
    }

    void messageLinesAreUnstuffed()
    {
        const QByteArray data = "Subject: x\r\n\r\n..\r\n..dots\r\n.\r\nlone cr\rend\r\n.\r\n";
        QList<QByteArray> lines;
        for (QByteArrayView l : pop3MessageLines(data))
            lines << l.toByteArray();
        QCOMPARE(lines, (QList<QByteArray>{"Subject: x", "", ".", ".dots", ".", "lone cr", "end"}));
    }
};

QTEST_GUILESS_MAIN(TestPop3Reply)
#include "tst_pop3reply.moc"
