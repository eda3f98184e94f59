/*
 * Builds SQL for notices (oznamky) and documents (doklady), either as lines the caller joins or as
 * where-conditions. Caller values enter through %-arguments, document numbers through
 * SqlText::quoted, and types as plain numbers. Because claim sets a stamp only where none exists,
 * selectOwnStamps, which matches id and stamp together, finds only rows still holding the stamp
 * written for that id.
 */
#include "watch/NoticeStatements.h"

#include "db/SqlText.h"
#include "platform/Convert.h"

namespace oz::NoticeStatements {

namespace {

// The document type goes into statements as a number only.
QString typeNumber(const QString& typ)
{
    // Whatever strToInt makes of the trimmed text is written back as a number, so only a number's
    // text reaches the statement.
    return QString::number(strToInt(typ.trimmed()));
}

} // namespace

QStringList selectUnannounced(const QString& filter)
{
    return {QStringLiteral("select * from oznamky where avizovano is null"), QStringLiteral("and"),
            filter};
}

QStringList claim(const QString& filter, const QString& timestamp, qint64 id)
{
    return {QStringLiteral("update oznamky set avizovano = \"%1\" where avizovano is null")
                .arg(timestamp),
            QStringLiteral("and"), filter, QStringLiteral("and id = %1").arg(id)};
}

QStringList selectOwnStamps(const std::vector<std::pair<qint64, QString>>& claims)
{
    QStringList conditions;
    // For example, {(5, "a"), (7, "b")} gives (id = 5 and avizovano = "a") or (id = 7 and
    // avizovano = "b").
    for (const auto& [id, stamp] : claims)
        conditions << QStringLiteral("(id = %1 and avizovano = \"%2\")").arg(id).arg(stamp);
    return {QStringLiteral("select * from oznamky where"), conditions.join(QStringLiteral(" or "))};
}

QDate sameDayPreviousMonth(QDate today)
{
    // Going through the first of the month keeps addMonths away from a day the previous month
    // lacks. The day is then clamped: on 31 March in a leap year, February has 29 days, so the
    // result is 29 February.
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
    return {};
}

QString dateLine(Selection s, QDate today)
{
    const QString d = rangeStart(s, today).toString(QStringLiteral("yyyy-MM-dd"));
    switch (s) {
    case Selection::NewLastDay:
        // NewLastDay takes rows announced today or not announced at all. The other new selections
        // filter by send date and require vzatooznamky to be empty.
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

QStringList selectOverview(Selection s, QDate today, const QString& watchFilter)
{
    QStringList lines{
        QStringLiteral("select oznamky.*, doklady.objednavka from oznamky, doklady"),
        QStringLiteral("where"),
        QStringLiteral("(doklady.cislodokladu = oznamky.doklad and doklady.typ = "
                       "oznamky.ztypdokladu) and"),
    };
    // For All no date line is added, so the join line's trailing "and" leads straight into
    // watchFilter.
    if (s != Selection::All)
        lines << dateLine(s, today);
    lines << watchFilter;
    return lines;
}

// Turns an overview select of at least three lines into an update. It keeps the date line and
// filter from the fourth line on, and adds a condition so that only unannounced rows are stamped.
QStringList stampOverview(const QStringList& select, const QString& timestamp)
{
    QStringList lines = select;
    lines[0] = QStringLiteral("update oznamky");
    lines[1] =
        QStringLiteral("set avizovano = \"%1\" where (avizovano is null) and").arg(timestamp);
    // The join on doklady has no place in an update of oznamky alone. The "and" that ends the set
    // line takes over from the join line's own trailing "and".
    lines[2] = QString();
    return lines;
}

QStringList markSeen(qint64 id, const QString& timestamp)
{
    return {QStringLiteral("update oznamky set vzatooznamky = \"%1\" where id = %2")
                .arg(timestamp)
                .arg(id)};
}

QStringList markUnseen(qint64 id)
{
    return {QStringLiteral("update oznamky set vzatooznamky = null where id = %1").arg(id)};
}

QString noticeDocument(const QString& typ, const QString& number)
{
    return QStringLiteral("typ = ") + typeNumber(typ) + QStringLiteral(" and cislodokladu = ") +
           SqlText::quoted(number);
}

QString orderDocument(const QString& number)
{
    return QStringLiteral("(typ = \"2\" or typ = \"23\" or typ = \"3\") and cislodokladu = ") +
           SqlText::quoted(number);
}

QStringList documentSize(const QString& condition)
{
    // The lengths are summed over every matching row, because a condition such as orderDocument's
    // can match more than one.
    return {QStringLiteral("select sum(length(obsah)) from doklady where ") + condition};
}

QStringList documentContent(const QString& condition)
{
    return {QStringLiteral("select obsah from doklady where ") + condition};
}

QStringList documentContentAndId(const QString& condition)
{
    return {QStringLiteral("select obsah, id from doklady where ") + condition};
}

QStringList stampOpened(qint64 id, const QString& timestamp)
{
    return {QStringLiteral("update oznamky set avizovano = \"%1\" where id = %2 and "
                           "avizovano is null")
                .arg(timestamp)
                .arg(id)};
}

} // namespace oz::NoticeStatements
