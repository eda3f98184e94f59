// A session's bytes in the character set the connection names, both ways,
// on every system (Qt on Windows has no converters of its own for these).
#include "platform/TextCodec.h"

#include <QtTest>

using namespace oz;

class TestTextCodec : public QObject
{
    Q_OBJECT
private slots:
    void bothWays_data()
    {
        QTest::addColumn<QString>("codepage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("cp1250") << "cp1250" << QByteArray("\x9A\xE8") << QStringLiteral("šč");
        QTest::newRow("latin2") << "latin2" << QByteArray("\xB9\xE8") << QStringLiteral("šč");
        QTest::newRow("cp852") << "cp852" << QByteArray("\xE7\x9F") << QStringLiteral("šč");
        QTest::newRow("cp1251") << "cp1251" << QByteArray("\xCF\xF0\xE8") << QStringLiteral("При");
        QTest::newRow("latin1 is cp1252")
            << "latin1" << QByteArray("\x80\xE9") << QStringLiteral("€é");
        QTest::newRow("ascii") << "ascii" << QByteArray("abc") << QStringLiteral("abc");
        QTest::newRow("utf8mb4") << "utf8mb4" << QByteArray("\xC5\xA1\xC4\x8D")
                                 << QStringLiteral("šč");
        QTest::newRow("the library's default")
            << "" << QByteArray("\xC5\xA1") << QStringLiteral("š");
        QTest::newRow("name in capitals")
            << " LATIN2 " << QByteArray("\xB9") << QStringLiteral("š");
    }

    void bothWays()
    {
        QFETCH(QString, codepage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const std::shared_ptr<const TextCodec> codec = TextCodec::forCodepage(codepage);
        QCOMPARE(codec->decode(bytes), text);
        QCOMPARE(codec->encode(text), bytes);
    }

    // A character the set lacks is sent as "?", never as a byte of another.
    void characterTheSetLacks()
    {
        QCOMPARE(TextCodec::forCodepage(QStringLiteral("latin2"))->encode(QStringLiteral("a€b")),
                 QByteArray("a?b"));
        QCOMPARE(TextCodec::forCodepage(QStringLiteral("cp1251"))->encode(QStringLiteral("ač")),
                 QByteArray("a?"));
    }
};

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
