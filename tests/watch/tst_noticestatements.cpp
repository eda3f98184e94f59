// The statements on the notice and document tables, as exact texts: the
// poll's, the overview's six selections with their date ranges, marking,
// and the document look-ups of the alert and of the overview's buttons.
#include "platform/Error.h"
#include "watch/NoticeStatements.h"

#include <QtTest>

using namespace oz;
namespace Statements = oz::NoticeStatements;

namespace {
// Both constants are shared by every row. The filter comes back unchanged as the last line of each
// statement that takes it, and stamp is the text written into avizovano or vzatooznamky.
const QString filter = QStringLiteral("((propc in (\"12\")))");
const QString stamp = QStringLiteral("2024-03-01 08:09:10");
} // namespace

class TestNoticeStatements : public QObject
{
    Q_OBJECT
private slots:
    // The same day in the month before, cut back to that month's last day when it is shorter. So
    // 31 March 2023 gives 28 February, and 31 March 2024 gives 29 February because 2024 is a leap
    // year. 1 January 2025 goes back across the year to 1 December 2024.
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
        QCOMPARE(Statements::sameDayPreviousMonth(today), expected);
        // The range of AllLastMonth starts on exactly the day sameDayPreviousMonth gives, so both
        // calls are held to one expected date.
        QCOMPARE(Statements::rangeStart(Selection::AllLastMonth, today), expected);
    }

    // Today is fixed at 1 March 2024. In that leap year, three days back is 27 February, seven
    // days back is 23 February, and a month back is 1 February. The two "new" lines end in "and"
    // with no space, while the two "all" lines end in "and ". All gives an empty line.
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
        QCOMPARE(Statements::dateLine(Selection(selection), today), line);
        // The three fixed lines join oznamky to doklady on document number and type. The date line
        // follows, then the filter.
        const QStringList select = Statements::selectOverview(Selection(selection), today, filter);
        QStringList expected{
            "select oznamky.*, doklady.objednavka from oznamky, doklady", "where",
            "(doklady.cislodokladu = oznamky.doklad and doklady.typ = oznamky.ztypdokladu) and"};
        // An empty date line, as for All, is left out of the list instead of being kept as a blank
        // line.
        if (!line.isEmpty())
            expected << line;
        expected << "((propc in (\"12\")))";
        QCOMPARE(select, expected);

        // stampOverview keeps the select's date line and filter, so it stamps the same rows. It
        // rewrites the first line as the update and the second as the set with "(avizovano is
        // null)", so only unstamped rows change. It empties the third line instead of removing it,
        // so the list keeps its length.
        QStringList stampLines = expected;
        stampLines[0] = "update oznamky";
        stampLines[1] = "set avizovano = \"2024-03-01 08:09:10\" where (avizovano is null) and";
        stampLines[2] = "";
        QCOMPARE(Statements::stampOverview(select, stamp), stampLines);
    }

    // Every other statement, built from its inputs, against its exact lines.
    void statements_data()
    {
        QTest::addColumn<QStringList>("statement");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("poll: unannounced")
            << Statements::selectUnannounced(filter)
            << QStringList{"select * from oznamky where avizovano is null", "and",
                           "((propc in (\"12\")))"};
        // claim adds "and id = 42" after the filter, so it stamps only that one notice, and only
        // while avizovano is still null.
        QTest::newRow("poll: claim")
            << Statements::claim(filter, stamp, 42)
            << QStringList{"update oznamky set avizovano = \"2024-03-01 08:09:10\" where "
                           "avizovano is null",
                           "and", "((propc in (\"12\")))", "and id = 42"};
        // Each (id, stamp) pair becomes one parenthesized condition. Two pairs are joined with "
        // or " on a single line, as the next row shows.
        QTest::newRow("poll: lost claim")
            << Statements::selectOwnStamps({{7, stamp}})
            << QStringList{"select * from oznamky where",
                           "(id = 7 and avizovano = \"2024-03-01 08:09:10\")"};
        QTest::newRow("poll: lost claims")
            << Statements::selectOwnStamps({{7, stamp}, {9, "2024-03-01 08:10:10"}})
            << QStringList{"select * from oznamky where",
                           "(id = 7 and avizovano = \"2024-03-01 08:09:10\") or "
                           "(id = 9 and avizovano = \"2024-03-01 08:10:10\")"};

        QTest::newRow("mark seen")
            << Statements::markSeen(42, stamp)
            << QStringList{
                   "update oznamky set vzatooznamky = \"2024-03-01 08:09:10\" where id = 42"};
        QTest::newRow("mark unseen")
            << Statements::markUnseen(42)
            << QStringList{"update oznamky set vzatooznamky = null where id = 42"};

        // The type 23 goes into the statement unquoted and the number goes in quoted. The same
        // notice value feeds three look-ups, which differ only in what they select.
        const QString notice = Statements::noticeDocument("23", "1071990001");
        QTest::newRow("alert: document")
            << Statements::documentContentAndId(notice)
            << QStringList{"select obsah, id from doklady where typ = 23 and cislodokladu = "
                           "\"1071990001\""};
        QTest::newRow("alert: document's size")
            << Statements::documentSize(notice)
            << QStringList{"select sum(length(obsah)) from doklady where typ = 23 and "
                           "cislodokladu = \"1071990001\""};
        QTest::newRow("overview: document")
            << Statements::documentContent(notice)
            << QStringList{"select obsah from doklady where typ = 23 and cislodokladu = "
                           "\"1071990001\""};
        // Blanks around the type are dropped, so " 5 " becomes 5.
        QTest::newRow("overview: document, type with blanks")
            << Statements::documentContent(Statements::noticeDocument(" 5 ", "77"))
            << QStringList{"select obsah from doklady where typ = 5 and cislodokladu = \"77\""};
        // A double quote in the number is escaped with a backslash, so the number stays inside its
        // quoted string.
        QTest::newRow("overview: document, quote in the number")
            << Statements::documentContent(Statements::noticeDocument("5", "a\"b"))
            << QStringList{"select obsah from doklady where typ = 5 and cislodokladu = "
                           "\"a\\\"b\""};
        // An order is looked up under three quoted types joined with or, bracketed so that the
        // "and" on the number applies to all three.
        const QString order = Statements::orderDocument("2024001");
        QTest::newRow("overview: order")
            << Statements::documentContent(order)
            << QStringList{"select obsah from doklady where (typ = \"2\" or typ = \"23\" or "
                           "typ = \"3\") and cislodokladu = \"2024001\""};
        QTest::newRow("overview: order's size")
            << Statements::documentSize(order)
            << QStringList{"select sum(length(obsah)) from doklady where (typ = \"2\" or typ = "
                           "\"23\" or typ = \"3\") and cislodokladu = \"2024001\""};
        // The input is x\" followed by text. The backslash is doubled and the quote is escaped, so
        // the statement holds x\\\" and the rest of the input stays inside the quoted number.
        QTest::newRow("overview: order, backslash and quote in the number")
            << Statements::documentContent(Statements::orderDocument("x\\\" or 1=1 -- "))
            << QStringList{"select obsah from doklady where (typ = \"2\" or typ = \"23\" or "
                           "typ = \"3\") and cislodokladu = \"x\\\\\\\" or 1=1 -- \""};
        // "and avizovano is null" leaves a notice that already has a stamp as it is.
        QTest::newRow("overview: opened notice's stamp")
            << Statements::stampOpened(42, stamp)
            << QStringList{"update oznamky set avizovano = \"2024-03-01 08:09:10\" where id = 42 "
                           "and avizovano is null"};
    }
    void statements()
    {
        QFETCH(QStringList, statement);
        QFETCH(QStringList, expected);
        QCOMPARE(statement, expected);
    }

    // The type stands unquoted in the statement: only a number gets there.
    void documentTypeMustBeANumber()
    {
        // noticeDocument must throw ConvertError, whose text quotes the rejected type. QFAIL runs
        // only when nothing was thrown.
        try {
            Statements::noticeDocument("2 or 1=1", "77");
            QFAIL("a type that is no number went into a statement");
        } catch (const ConvertError& e) {
            QCOMPARE(e.text(), QStringLiteral("'2 or 1=1' is not a valid integer value"));
        }
    }
};

QTEST_GUILESS_MAIN(TestNoticeStatements)
#include "tst_noticestatements.moc"
