// Date and time texts: the locale's formats turned into the program's
// notation, and values written in it.
#include "platform/DateText.h"

#include <QtTest>

using namespace oz;

// Checks two functions from oz against fixed rows. fromQtFormat turns a Qt date or time format
// into the program's notation. formatDateTime writes a date and time with a pattern in that
// notation. Each check is a data-driven Qt test: the _data slot fills named rows, and the slot of
// the same name fetches each row and compares one call's result with it.
class TestDateText : public QObject
{
    Q_OBJECT
private slots:
    void fromLocaleFormats_data()
    {
        QTest::addColumn<QString>("qt");
        QTest::addColumn<QString>("ours");
        QTest::newRow("czech date") << "dd.MM.yyyy"
                                    << "dd.mm.yyyy";
        // Qt's minutes mm become nn, which leaves mm free for the month, as the Czech date row
        // shows; Qt's H becomes h.
        QTest::newRow("czech time") << "H:mm:ss"
                                    << "h:nn:ss";
        QTest::newRow("us date") << "M/d/yy"
                                 << "m/d/yy";
        // Every am/pm marker (AP, ap, a) and the zone t are dropped together with the space before
        // them, so each expected text ends at the seconds or minutes.
        QTest::newRow("us time: no am/pm marker left") << "h:mm:ss AP"
                                                       << "h:nn:ss";
        QTest::newRow("marker and zone in small letters") << "h:mm:ss ap t"
                                                          << "h:nn:ss";
        QTest::newRow("marker of one letter") << "h:mm a"
                                              << "h:nn";
        // Single quotes around literal text become double quotes, and the month letters MMMM
        // become mm.
        QTest::newRow("quoted text") << "d 'de' MMMM"
                                     << "d \"de\" mm";
    }
    void fromLocaleFormats()
    {
        QFETCH(QString, qt);
        QFETCH(QString, ours);
        QCOMPARE(fromQtFormat(qt), ours);
    }

    void formatting_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::newRow("date and time") << "d.m.yyyy h:nn:ss"
                                       << "3.2.2026 7:05:09";
        QTest::newRow("two digits") << "dd.mm.yy hh:nn"
                                    << "03.02.26 07:05";
        // The pattern has no nn, so an mm right after an hour is read as minutes: 05, not the
        // month 02.
        QTest::newRow("m after an hour is minutes") << "hh:mm"
                                                    << "07:05";
        QTest::newRow("stamp") << "yyyy-mm-dd hh:nn:ss.zzz"
                               << "2026-02-03 07:05:09.040";
        QTest::newRow("quoted letters are text") << "\"den\" d 'v' h"
                                                 << "den 3 v 7";
    }
    void formatting()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        // Every row formats 3 February 2026 at 07:05:09.040, so the day 3, month 2 and minute 5
        // show which letter wrote which number.
        QCOMPARE(formatDateTime(pattern, QDate(2026, 2, 3), QTime(7, 5, 9, 40)), text);
    }
};

QTEST_GUILESS_MAIN(TestDateText)
#include "tst_datetext.moc"
