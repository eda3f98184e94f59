// Collation keys against the collator itself (QCollator; on Windows the
// system's collation asked by the locale's name, see TextOrder.h): for
// texts made of the letters that contract or carry accents in some
// language, the rest of Windows-1250, combining marks and other scripts, the
// keys must order every pair as the collator compares it, equal keys for
// texts it calls equal.
#include "TextOrder.h"
#include "db/CollationKeys.h"
#include "platform/Cp1250.h"

#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <numeric>

using namespace oz;

namespace {

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int compareKeys(const CollationKeys& keys, quint32 a, quint32 b)
{
    const size_t common = std::min(keys.length(a), keys.length(b));
    if (const int c = std::memcmp(keys.key(a), keys.key(b), common))
        return sign(c);
    return sign(int(keys.length(a)) - int(keys.length(b)));
}

} // namespace

class TestCollationKeys : public QObject
{
    Q_OBJECT

private slots:
    void ordersAsTheCollator_data()
    {
        QTest::addColumn<QString>("locale");
        // Czech and Slovak "ch", Hungarian "cs", "dzs", "gy"..., a middle
        // dot weighed by the L before it (Catalan); upper case first
        // (Danish) and accents compared from the end (Canadian French) take
        // the collator's own keys.
        for (const char* name : {"cs_CZ", "sk_SK", "hu_HU", "pl_PL", "de_DE", "en_US", "ca_ES",
                                 "lt_LT", "da_DK", "fr_CA"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void ordersAsTheCollator()
    {
        QFETCH(QString, locale);
        const QLocale l(locale);
        const oz::test::TextOrder collator(l);

        QByteArray bytes;
        for (int b = 1; b < 256; ++b)
            bytes.append(char(b));
        const QString windows1250 = Cp1250::decode(bytes);
        const QString likely = QStringLiteral("cChHsSzZdDgGlLnNyYtTrRáÁčČšŠ·' -1\u0301\u030C"
                                              "\u0410\u03B1\u4E00\u00DF");
        QRandomGenerator random(1250);
        QStringList texts;
        for (int i = 0; i < 6000; ++i) {
            QString t;
            for (int n = int(random.bounded(9)); n > 0; --n)
                t += random.bounded(3) == 0 ? windows1250[random.bounded(windows1250.size())]
                                            : likely[random.bounded(likely.size())];
            texts << t;
        }
        CollationKeys keys(l);
        keys.reserve(size_t(texts.size()), 60000);
        for (const QString& t : texts)
            keys.add(t);
        keys.finish();
        QCOMPARE(keys.count(), size_t(texts.size()));

        const auto check = [&](quint32 a, quint32 b) {
            const int expected = collator.compare(texts[int(a)], texts[int(b)]);
            if (compareKeys(keys, a, b) == expected)
                return true;
            qWarning("%s: '%s' and '%s' compare %d", qPrintable(locale), qPrintable(texts[int(a)]),
                     qPrintable(texts[int(b)]), expected);
            return false;
        };
        // neighbours in the collator's order, where the differences are least
        std::vector<quint32> order(size_t(texts.size()));
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            return collator.compare(texts[int(a)], texts[int(b)]) < 0;
        });
        for (size_t i = 1; i < order.size(); ++i)
            QVERIFY(check(order[i - 1], order[i]));
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY(check(quint32(i), quint32(random.bounded(texts.size()))));
    }
};

QTEST_GUILESS_MAIN(TestCollationKeys)
#include "tst_collationkeys.moc"
