// The six overview selections: their date ranges and statement texts.
#include "overview/Selections.h"

#include <QtTest>

using namespace oz;

class TestSelections : public QObject
{
    Q_OBJECT
private slots:
    // Rows where the same day is missing from the previous month clamp to its last day: 31 March
    // 2023 gives 28 February, but 31 March 2024 gives 29 February because 2024 is a leap year, and
    // January steps back into December of the year before.
    void previousMonth_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("31 March") << QDate(2023, 3, 31) << QDate(2023, 2, 28);
        QTest::newRow("31 March, leap year") << QDate(2024, 3, 31) << QDate(2024, 2, 29);
        QTest::newRow("29 March, leap year") << QDate(2024, 3, 29) << QDate(2024, 2, 29);
        QTest::newRow("31 May") << QDate(2024, 5, 31) << QDate(2024, 4, 30);
        QTest::newRow("15 January") << QDate(2024, 1, 15) << QDate(2023, 12, 15);
        QTest::newRow("1 January") << QDate(2025, 1, 1) << QDate(2024, 12, 1);
        QTest::newRow("29 February") << QDate(2024, 2, 29) << QDate(2024, 1, 29);
    }
    void previousMonth()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, expected);
        QCOMPARE(Selections::sameDayPreviousMonth(today), expected);
        // The month-long selection starts on that same date, so the two functions must agree on
        // every row.
        QCOMPARE(Selections::rangeStart(Selection::AllLastMonth, today), expected);
    }

    // Each row pairs a selection with its filter line for 1 March 2024: the 3-day and week
    // selections count back 3 and 7 days across the leap day (27 and 23 February), the month
    // selection starts on 1 February, the last-day one takes that date or unstamped rows, and All
    // adds nothing.
    void dateLines_data()
    {
        QTest::addColumn<int>("selection");
        QTest::addColumn<QString>("line");
        QTest::newRow("new, day")
            << int(Selection::NewLastDay)
            << "((date(avizovano) = \"2024-03-01\") or (avizovano is null)) and";
        QTest::newRow("new, 3 days")
            << int(Selection::NewLast3Days)
            << "((odeslano >= \"2024-02-27\") and (vzatooznamky is null)) and";
        QTest::newRow("new, week")
            << int(Selection::NewLastWeek)
            << "((odeslano >= \"2024-02-23\") and (vzatooznamky is null)) and";
        QTest::newRow("all, week")
            << int(Selection::AllLastWeek) << "(odeslano >= \"2024-02-23\") and ";
        QTest::newRow("all, month")
            << int(Selection::AllLastMonth) << "(odeslano >= \"2024-02-01\") and ";
        QTest::newRow("all") << int(Selection::All) << "";
    }
    void dateLines()
    {
        QFETCH(int, selection);
        QFETCH(QString, line);
        const QDate today(2024, 3, 1);
        QCOMPARE(Selections::dateLine(Selection(selection), today), line);
        const QStringList select = Selections::selectLines(Selection(selection), today,
                                                           QStringLiteral("((propc in (\"12\")))"));
        QStringList expected{
            "select oznamky.*, doklady.objednavka from oznamky, doklady", "where",
            "(doklady.cislodokladu = oznamky.doklad and doklady.typ = oznamky.ztypdokladu) and"};
        // An empty date line is left out instead of appended blank, so All's query goes straight
        // from the join condition to the caller's filter.
        if (!line.isEmpty())
            expected << line;
        expected << "((propc in (\"12\")))";
        QCOMPARE(select, expected);

        // The stamped statement keeps every line after the first three, turns the select header
        // into an update of avizovano limited to rows where it is still null, and leaves the join
        // line empty since only oznamky is updated.
        QStringList stamp = expected;
        stamp[0] = "update oznamky";
        stamp[1] = "set avizovano = \"2024-03-01 08:09:10\" where (avizovano is null) and";
        stamp[2] = "";
        QCOMPARE(Selections::stampLines(select, QStringLiteral("2024-03-01 08:09:10")), stamp);
    }
};

QTEST_GUILESS_MAIN(TestSelections)
#include "tst_selections.moc"
