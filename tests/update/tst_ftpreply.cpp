// Reading FTP reply lines and the addresses of data connections.
#include "update/FtpReply.h"

#include <QtTest>

using namespace oz;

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
