#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace oz {

// The six time ranges of the overview, as the tray menu offers them.
enum class Selection {
    NewLastDay,   // Přehled nových › za poslední den
    NewLast3Days, // Přehled nových › za poslední 3 dny
    NewLastWeek,  // Přehled nových › za poslední týden
    AllLastWeek,  // Přehled všech › za poslední týden
    AllLastMonth, // Přehled všech › za poslední měsíc
    All,          // Přehled všech › všechny
};

// Every statement the program runs on the notice table and the document
// table, as the lines of a query. Each is a function of its inputs only, so
// a second notice table, or a changed column, is an edit here and in the
// rows that test these texts. Values come in already checked: the watch
// filter from watchFilter(), timestamps from timestampText(), ids as
// numbers; document numbers are escaped here.
namespace NoticeStatements {

// --- The poll ---

// Every notice for this workstation that nobody has announced yet.
QStringList selectUnannounced(const QString& filter);

// Stamps one notice as announced, but only while nobody else has: the
// workstation whose statement changes the row owns the notice.
QStringList claim(const QString& filter, const QString& timestamp, qint64 id);

// The notices among the given (id, stamp) pairs that carry exactly that
// stamp: claims whose answer was lost with the connection.
QStringList selectOwnStamps(const std::vector<std::pair<qint64, QString>>& claims);

// --- The overview's six selections ---

// The same day of the previous calendar month, or that month's last day when
// it has no such day.
QDate sameDayPreviousMonth(QDate today);

// The first day of the range ("D" of the date condition); invalid for All.
QDate rangeStart(Selection s, QDate today);

// The date line of the select, empty for All.
QString dateLine(Selection s, QDate today);

// The overview's select as lines: join, date line (none for All), filter.
QStringList selectOverview(Selection s, QDate today, const QString& watchFilter);

// The stamping statement derived from the select's lines: line 1 becomes
// "update oznamky", line 2 the set line with the stamp, line 3 an empty
// line; the date line and the filter stay.
QStringList stampOverview(const QStringList& select, const QString& timestamp);

// --- Marking in the overview ---

// "Označit jako shlédnutou": the notice counts as seen at `timestamp`.
QStringList markSeen(qint64 id, const QString& timestamp);
// "Označit jako neshlédnutou": the notice counts as never seen.
QStringList markUnseen(qint64 id);

// --- Documents ---

// The condition (the text after "where") of a notice's own document: its
// type as a number, its number as an escaped text.
QString noticeDocument(const QString& typ, const QString& number);
// The condition of the order a notice's document belongs to: the number
// among the order types.
QString orderDocument(const QString& number);

// How many bytes the documents matching `condition` hold.
QStringList documentSize(const QString& condition);
// The documents matching `condition`: the overview's buttons read `obsah`.
QStringList documentContent(const QString& condition);
// The same with the document's id, as the alert's click reads it.
QStringList documentContentAndId(const QString& condition);

// Stamps a notice whose document the overview opened as announced, unless
// it already is.
QStringList stampOpened(qint64 id, const QString& timestamp);

} // namespace NoticeStatements
} // namespace oz
