#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace oz {

class DbQuery;

// Client-side ordering of a query's held rows.
namespace RowSorter {

struct Key
{
    int field;
    bool descending;
};

// Reads "name [ASC|DESC], 2 DESC; ..." against the query's fields. Raises
// "Field '%s' not found" or "Incorrect symbol in field list "%s".".
std::vector<Key> parse(DbQuery& query, const QString& fields);

// The rows in delivery order, sorted by the keys: NULL before any value
// ascending, after it descending; texts by the user's locale, case-sensitive;
// numbers, dates and times by value. Rows equal in every key keep their
// delivery order. The query must be in delivery order while this runs.
std::vector<quint32> sort(const DbQuery& query, const std::vector<Key>& keys);

} // namespace RowSorter
} // namespace oz
