// Reading FTP reply lines and the addresses of data connections.
#include "update/FtpReply.h"

#include <QtTest>

using namespace oz;

namespace {

struct ReplyRead
{
    FtpReplyReader::Result result;
    qsizetype taken; // bytes of the input the reply took
    int code;
    QByteArray lastLine;
};

// Feeds the input as it would come from two receives, cut after `cut` bytes.
ReplyRead readReply(const QByteArray& input, qsizetype cut, LineEnd end)
{
    FtpReplyReader reader(end);
    QByteArray buffer;
    qsizetype taken = 0;
    FtpReplyReader::Result r = FtpReplyReader::Result::NeedMore;
    for (const QByteArray& piece : {input.left(cut), input.mid(cut)}) {
        buffer += piece;
        qsizetype consumed = 0;
        r = reader.feed(buffer, consumed);
        buffer.remove(0, consumed);
        taken += consumed;
        if (r != FtpReplyReader::Result::NeedMore)
            break;
    }
    return {r, taken, reader.code(), reader.lastLine()};
}

} // namespace

class TestFtpReply : public QObject
{
    Q_OBJECT
private slots:
    void classify_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("final");
        QTest::addColumn<int>("code");
        QTest::newRow("final") << QByteArray("220 ready") << true << 220;
        QTest::newRow("continuation") << QByteArray("220-welcome") << false << 0;
        QTest::newRow("text line") << QByteArray(" second line") << false << 0;
        QTest::newRow("empty") << QByteArray() << false << 0;
        QTest::newRow("code alone") << QByteArray("226") << true << 226;
        QTest::newRow("code without blank") << QByteArray("230ok") << true << 230;
        QTest::newRow("other number continues") << QByteArray("211-a") << false << 0;
        QTest::newRow("huge number stays bounded")
            << QByteArray("99999999999999999999 x") << true << 999999999;
    }

    void classify()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, final);
        QFETCH(int, code);
        const FtpReplyLine r = classifyFtpReplyLine(line);
        QCOMPARE(r.final, final);
        if (final)
            QCOMPARE(r.code, code);
    }

    void reply_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("taken");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("lastLine");
        const int lf = int(LineEnd::Lf), crlf = int(LineEnd::CrLf);
        const int complete = int(FtpReplyReader::Result::Complete);
        const int needMore = int(FtpReplyReader::Result::NeedMore);
        QTest::newRow("one line, the next reply stays")
            << QByteArray("220 ready\r\n331 next\r\n") << lf << complete << 11 << 220
            << QByteArray("220 ready");
        QTest::newRow("multi-line with a text line")
            << QByteArray("230-Welcome\r\n of the suite\r\n230 go on\r\nrest") << lf << complete
            << 39 << 230 << QByteArray("230 go on");
        QTest::newRow("lf alone ends a line")
            << QByteArray("200 ok\n") << lf << complete << 7 << 200 << QByteArray("200 ok");
        QTest::newRow("lf alone is no line end with crlf")
            << QByteArray("200 a\n200-b\r\n") << crlf << complete << 13 << 200
            << QByteArray("200 a\n200-b");
        QTest::newRow("unfinished")
            << QByteArray("150-x\r\n150 y") << lf << needMore << 7 << 0 << QByteArray("150-x");
    }

    void reply()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, end);
        QFETCH(int, result);
        QFETCH(int, taken);
        QFETCH(int, code);
        QFETCH(QByteArray, lastLine);
        for (qsizetype cut = 0; cut <= input.size(); ++cut) {
            const ReplyRead r = readReply(input, cut, LineEnd(end));
            QCOMPARE(int(r.result), result);
            QCOMPARE(r.taken, qsizetype(taken));
            QCOMPARE(r.code, code);
            QCOMPARE(r.lastLine, lastLine);
        }
    }

    void replyLineLimit_data()
    {
        QTest::addColumn<int>("textLength");
        QTest::addColumn<bool>("tooLong");
        // "220 ", the text and CR LF.
        QTest::newRow("4096 bytes") << 4090 << false;
        QTest::newRow("4097 bytes") << 4091 << true;
    }

    void replyLineLimit()
    {
        QFETCH(int, textLength);
        QFETCH(bool, tooLong);
        const QByteArray input = "220 " + QByteArray(textLength, 't') + "\r\n";
        for (const qsizetype cut : {qsizetype(0), qsizetype(100), input.size()}) {
            const ReplyRead r = readReply(input, cut, LineEnd::Lf);
            QCOMPARE(r.result == FtpReplyReader::Result::LineTooLong, tooLong);
        }
    }

    void successCodes()
    {
        QVERIFY(ftpReplySucceeds(331, {331, 230}));
        QVERIFY(!ftpReplySucceeds(530, {331, 230}));
        QVERIFY(!ftpReplySucceeds(200, {331, 230}));
        QVERIFY(ftpReplySucceeds(499, {}));
        QVERIFY(!ftpReplySucceeds(504, {}));
    }

    void pasv_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("host"); // empty: malformed
        QTest::addColumn<int>("port");
        QTest::newRow("usual") << QByteArray("227 Entering Passive Mode (10,0,0,5,4,1)")
                               << QStringLiteral("10.0.0.5") << 1025;
        QTest::newRow("blanks") << QByteArray("227 =( 127, 0, 0, 1, 200 , 10 )")
                                << QStringLiteral("127.0.0.1") << 51210;
        QTest::newRow("no parenthesis")
            << QByteArray("227 Entering Passive Mode 1,2,3,4,5,6") << QString() << 0;
        QTest::newRow("five numbers") << QByteArray("227 (1,2,3,4,5)") << QString() << 0;
        QTest::newRow("byte over 255") << QByteArray("227 (1,2,3,256,5,6)") << QString() << 0;
        QTest::newRow("four digits") << QByteArray("227 (1,2,3,0255,5,6)") << QString() << 0;
        QTest::newRow("letters") << QByteArray("227 (a,b,c,d,e,f)") << QString() << 0;
        QTest::newRow("ends early") << QByteArray("227 (1,2,3,4,5,") << QString() << 0;
    }

    void pasv()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, host);
        QFETCH(int, port);
        const std::optional<FtpDataAddress> a = parsePasvReply(line);
        QCOMPARE(a.has_value(), !host.isEmpty());
        if (a) {
            QCOMPARE(a->host, host);
            QCOMPARE(int(a->port), port);
        }
    }

    void portCommandForms()
    {
        QCOMPARE(portCommand(0xC0000202, 0x1234, false), QByteArray("PORT 192,0,2,2,18,52"));
        QCOMPARE(portCommand(0xC0000202, 1025, true), QByteArray("PORT 127,0,0,1,4,1"));
    }
};

QTEST_GUILESS_MAIN(TestFtpReply)
#include "tst_ftpreply.moc"
