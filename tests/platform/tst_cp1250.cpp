// Our Windows-1250 table against the system's own converter, byte for byte.
#include "platform/Cp1250.h"
#include "platform/SingleByteCharset.h"

#include <QtTest>

using namespace oz;

// Both tests measure Cp1250 against the system's windows-1250 table, and fail at once if
// singleByteTable cannot supply it.
class TestCp1250 : public QObject
{
    Q_OBJECT
private slots:
    void everyByteAsTheSystemReadsIt()
    {
        const std::optional<SingleByteTable> system = singleByteTable("windows-1250");
        QVERIFY(system);
        QByteArray all;
        QString expected;
        // Decoding all 256 bytes in order must match the system table entry by entry, and encoding
        // that text back must give the same bytes.
        for (int b = 0; b < 256; ++b) {
            all.append(char(b));
            expected.append(QChar((*system)[b]));
        }
        QCOMPARE(Cp1250::decode(all), expected);
        QCOMPARE(Cp1250::encode(Cp1250::decode(all)), all); // every byte survives
    }

    void encoding()
    {
        const std::optional<SingleByteTable> system = singleByteTable("windows-1250");
        QVERIFY(system);
        const QString czech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy – „€“");
        QByteArray expected;
        for (const QChar c : czech) {
            // The expected byte is the character's index in the system table; a character absent
            // from it fails the test and is named in the message.
            const auto at = std::find(system->begin(), system->end(), c.unicode());
            QVERIFY2(at != system->end(), qPrintable(QString(c)));
            expected.append(char(at - system->begin()));
        }
        QCOMPARE(Cp1250::encode(czech), expected);
        // A character outside the code page becomes a question mark.
        QCOMPARE(Cp1250::encode(QStringLiteral("a中b")), QByteArray("a?b"));
    }
};

QTEST_GUILESS_MAIN(TestCp1250)
#include "tst_cp1250.moc"
