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

// One field's order over a result: the rank of every row (in delivery
// order), 0 for NULL, then 1, 2, ... by value, equal values sharing a rank.
struct FieldRanks
{
    std::vector<quint32> ofRow;
    quint32 highest = 0;
};

// The ranks of a result's fields. A field is ranked on the first sort by it
// and keeps its ranks until clear(): a text column's collation keys are
// made once per result, however often the user sorts by it.
class Ranks
{
public:
    // The query must be in delivery order while a field is ranked.
    const FieldRanks& of(const DbQuery& query, int field);
    void clear() { m_fields.clear(); }
    // Memory held, in bytes.
    size_t bytes() const;

private:
    struct Slot
    {
        bool ranked = false;
        FieldRanks ranks;
    };
    std::vector<Slot> m_fields;
};

// Ranks one field: NULL before any value; texts by the user's locale,
// case-sensitive; numbers, dates and times by value; blobs by their bytes.
FieldRanks rank(const DbQuery& query, int field);

// The rows in delivery order, sorted by the keys: NULL before any value
// ascending, after it descending. Rows equal in every key keep their
// delivery order. The query must be in delivery order while this runs.
std::vector<quint32> sort(const DbQuery& query, const std::vector<Key>& keys, Ranks& ranks);

} // namespace RowSorter
} // namespace oz
