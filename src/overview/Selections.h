#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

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

namespace Selections {

// The same day of the previous calendar month, or that month's last day when
// it has no such day.
QDate sameDayPreviousMonth(QDate today);

// The first day of the range ("D" of the date condition); invalid for All.
QDate rangeStart(Selection s, QDate today);

// The date line of the select, empty for All.
QString dateLine(Selection s, QDate today);

// The overview's select as lines: join, date line (none for All), filter.
QStringList selectLines(Selection s, QDate today, const QString& watchFilter);

// The stamping statement derived from the select's lines: line 1 becomes
// "update oznamky", line 2 the set line with the stamp, line 3 an empty
// line; the date line and the filter stay.
QStringList stampLines(const QStringList& select, const QString& timestamp);

} // namespace Selections
} // namespace oz
