// Our Windows-1250 table against ICU's converter, byte for byte.
#include "platform/Cp1250.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>

using namespace oz;

class TestCp1250 : public QObject
{
    Q_OBJECT
private slots:
    void everyByteAsIcuReadsIt()
    {
        QStringDecoder icu("windows-1250");
        QVERIFY(icu.isValid());
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        QCOMPARE(Cp1250::decode(all), icu.decode(all));
        QCOMPARE(Cp1250::encode(Cp1250::decode(all)), all); // every byte survives
    }

    void encoding()
    {
        QStringEncoder icu("windows-1250");
        const QString czech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy – „€“");
        QCOMPARE(Cp1250::encode(czech), QByteArray(icu.encode(czech)));
        QCOMPARE(Cp1250::encode(QStringLiteral("a中b")), QByteArray("a?b"));
    }
};

QTEST_GUILESS_MAIN(TestCp1250)
#include "tst_cp1250.moc"
