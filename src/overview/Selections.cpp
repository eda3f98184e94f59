/*
 * Builds the date bounds and SQL lines for the overview selections. selectLines joins the three
 * base lines, a date line for every selection except All, and the watch filter as the last
 * condition. stampLines turns such a select into an update that keeps every condition after the
 * first three lines.
 */
#include "overview/Selections.h"

namespace oz::Selections {

QDate sameDayPreviousMonth(QDate today)
{
    // The day is capped at the previous month's length: 2024-03-31 gives 2024-02-01, which has 29
    // days, so the result is 2024-02-29.
    const QDate firstOfPrevious = QDate(today.year(), today.month(), 1).addMonths(-1);
    const int day = qMin(today.day(), firstOfPrevious.daysInMonth());
    return QDate(firstOfPrevious.year(), firstOfPrevious.month(), day);
}

QDate rangeStart(Selection s, QDate today)
{
    switch (s) {
    case Selection::NewLastDay:
        return today;
    case Selection::NewLast3Days:
        return today.addDays(-3);
    case Selection::NewLastWeek:
    case Selection::AllLastWeek:
        return today.addDays(-7);
    case Selection::AllLastMonth:
        return sameDayPreviousMonth(today);
    case Selection::All:
        break;
    }
    // All has no start and gets a null date.
    return {};
}

QString dateLine(Selection s, QDate today)
{
    const QString d = rangeStart(s, today).toString(QStringLiteral("yyyy-MM-dd"));
    switch (s) {
    case Selection::NewLastDay:
        // Each date line ends in "and" because the watch filter always follows it.
        return QStringLiteral("((date(avizovano) = \"%1\") or (avizovano is null)) and").arg(d);
    case Selection::NewLast3Days:
    case Selection::NewLastWeek:
        return QStringLiteral("((odeslano >= \"%1\") and (vzatooznamky is null)) and").arg(d);
    case Selection::AllLastWeek:
    case Selection::AllLastMonth:
        return QStringLiteral("(odeslano >= \"%1\") and ").arg(d);
    case Selection::All:
        break;
    }
    return {};
}

QStringList selectLines(Selection s, QDate today, const QString& watchFilter)
{
    QStringList lines{
        QStringLiteral("select oznamky.*, doklady.objednavka from oznamky, doklady"),
        QStringLiteral("where"),
        QStringLiteral("(doklady.cislodokladu = oznamky.doklad and doklady.typ = "
                       "oznamky.ztypdokladu) and"),
    };
    if (s != Selection::All)
        lines << dateLine(s, today);
    lines << watchFilter;
    return lines;
}

QStringList stampLines(const QStringList& select, const QString& timestamp)
{
    QStringList lines = select;
    // Needs at least three lines, which selectLines always gives. The select line becomes the
    // update, "where" becomes the set with the null check, and the join line is blanked. The date
    // line and the filter stay as conditions.
    lines[0] = QStringLiteral("update oznamky");
    lines[1] =
        QStringLiteral("set avizovano = \"%1\" where (avizovano is null) and").arg(timestamp);
    lines[2] = QString();
    return lines;
}

} // namespace oz::Selections
