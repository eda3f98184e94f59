#include "db/RowSorter.h"

#include "db/CollationKeys.h"
#include "db/DbConnection.h"
#include "db/DbError.h"
#include "db/DbQuery.h"
#include "platform/Convert.h"

#include <QLocale>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

namespace oz::RowSorter {

namespace {

QStringList tokens(const QString& fields)
{
    QStringList out;
    QString current;
    const auto flush = [&] {
        if (!current.isEmpty())
            out.append(current);
        current.clear();
    };
    for (const QChar c : fields) {
        if (c == u',' || c == u';') {
            flush();
            out.append(QStringLiteral(","));
        } else if (c.isSpace()) {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return out;
}

[[noreturn]] void incorrect(const QString& token)
{
    throw DbError(QStringLiteral("Incorrect symbol in field list \"%1\".").arg(token));
}

// Seconds of a TIME value ("-838:59:59.5" included).
std::optional<long double> timeSeconds(const char* data, qsizetype size)
{
    const QString t = QString::fromLatin1(data, size).trimmed();
    const bool negative = t.startsWith(u'-');
    const QStringList parts = (negative ? t.mid(1) : t).split(u':');
    if (parts.size() != 3)
        return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = false;
    const long double v = parts[0].toLongLong(&ok1) * 3600.0L + parts[1].toInt(&ok2) * 60.0L +
                          parts[2].toDouble(&ok3);
    if (!ok1 || !ok2 || !ok3)
        return std::nullopt;
    return negative ? -v : v;
}

bool isNumeric(FieldKind k)
{
    switch (k) {
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::Decimal:
    case FieldKind::Float:
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return true;
    default:
        return false;
    }
}

std::optional<long double> numberOf(FieldKind kind, const DbQuery::CellView& c)
{
    switch (kind) {
    case FieldKind::Date:
    case FieldKind::DateTime:
        if (const auto dt = Cell::parseParts(kind, c.data, c.size))
            return (((dt->year * 16.0L + dt->month) * 32 + dt->day) * 86400000.0L) +
                   ((dt->hour * 60 + dt->minute) * 60 + dt->second) * 1000.0L + dt->msec;
        return std::nullopt;
    case FieldKind::Time:
        return timeSeconds(c.data, c.size);
    default: {
        const long double v = std::strtold(QByteArray(c.data, c.size).constData(), nullptr);
        if (std::isnan(v))
            return std::nullopt;
        return v;
    }
    }
}

// Ranks along an order of the non-NULL rows: a new rank wherever a row
// differs from the one before it.
template <typename Same>
FieldRanks ranksAlong(int rows, const std::vector<quint32>& ordered, Same same)
{
    FieldRanks out;
    out.ofRow.assign(size_t(rows), 0);
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (i == 0 || !same(ordered[i - 1], ordered[i]))
            ++out.highest;
        out.ofRow[ordered[i]] = out.highest;
    }
    return out;
}

FieldRanks rankNumbers(const DbQuery& query, int field, FieldKind kind)
{
    const int rows = query.RecordCount();
    const std::vector<DbQuery::CellView> cells = query.columnCells(field);
    std::vector<std::pair<long double, quint32>> values;
    values.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        const DbQuery::CellView& c = cells[size_t(r)];
        if (c.isNull)
            continue;
        if (const auto v = numberOf(kind, c))
            values.emplace_back(*v, quint32(r));
    }
    std::sort(values.begin(), values.end());
    std::vector<quint32> ordered(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        ordered[i] = values[i].second;
    std::vector<long double> byRow(static_cast<size_t>(rows));
    for (const auto& [v, r] : values)
        byRow[r] = v;
    return ranksAlong(rows, ordered, [&](quint32 a, quint32 b) { return byRow[a] == byRow[b]; });
}

FieldRanks rankBlobs(const DbQuery& query, int field)
{
    const int rows = query.RecordCount();
    const std::vector<DbQuery::CellView> cells = query.columnCells(field);
    std::vector<QByteArrayView> bytes(static_cast<size_t>(rows));
    std::vector<quint32> ordered;
    ordered.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        const DbQuery::CellView& c = cells[size_t(r)];
        if (c.isNull)
            continue;
        bytes[size_t(r)] = QByteArrayView(c.data, c.size);
        ordered.push_back(quint32(r));
    }
    // The cells stay where they are while the result is held.
    std::sort(ordered.begin(), ordered.end(),
              [&](quint32 a, quint32 b) { return bytes[a].compare(bytes[b]) < 0; });
    return ranksAlong(rows, ordered, [&](quint32 a, quint32 b) { return bytes[a] == bytes[b]; });
}

struct Entry
{
    quint64 word; // seven key bytes from the depth (zero-padded), then how many there were
    quint32 id;
};

// Sorts entries by word, keeping the order of entries with equal words: one
// counting pass per byte of the word, skipping bytes all entries share.
void sortByWord(Entry* begin, Entry* end, std::vector<Entry>& spare)
{
    const size_t n = size_t(end - begin);
    if (n < 64) {
        std::stable_sort(begin, end,
                         [](const Entry& a, const Entry& b) { return a.word < b.word; });
        return;
    }
    std::array<std::array<size_t, 256>, 8> counts{};
    for (const Entry* e = begin; e != end; ++e)
        for (size_t b = 0; b < 8; ++b)
            ++counts[b][(e->word >> (8 * b)) & 0xff];
    spare.resize(qMax(spare.size(), n));
    Entry* from = begin;
    Entry* to = spare.data();
    for (size_t b = 0; b < 8; ++b) {
        std::array<size_t, 256>& count = counts[b];
        if (count[(begin->word >> (8 * b)) & 0xff] == n)
            continue; // every entry has this byte
        size_t sum = 0;
        for (size_t& c : count)
            sum += std::exchange(c, sum);
        for (const Entry* e = from; e != from + n; ++e)
            to[count[(e->word >> (8 * b)) & 0xff]++] = *e;
        std::swap(from, to);
    }
    if (from != begin)
        std::copy(from, from + n, begin);
}

// Orders key numbers by their keys' bytes, equal keys by number. Keys are
// compared seven bytes at a time: one pass sorts by the first seven, and
// only keys alike in those and going on are sorted again by the next seven.
void orderByKeys(std::vector<quint32>& ids, const CollationKeys& keys)
{
    if (ids.empty())
        return;
    constexpr size_t Bytes = 7;
    const auto entry = [&](quint32 id, size_t depth) {
        const uchar* key = keys.key(id) + depth;
        const size_t left = keys.length(id) - depth;
        quint64 word = 0;
        for (size_t i = 0; i < Bytes; ++i)
            word = (word << 8) | (i < left ? key[i] : 0u);
        // A key that ends here comes before one that goes on with zeros.
        return Entry{(word << 8) | qMin<size_t>(left, Bytes + 1), id};
    };
    struct Range
    {
        size_t begin, end, depth;
    };
    std::vector<Entry> entries(ids.size()), spare;
    std::vector<Range> work{{0, ids.size(), 0}};
    while (!work.empty()) {
        Range r = work.back();
        work.pop_back();
        // Skip what the keys have in common: a column of a few long, alike
        // beginnings (company names, say) would otherwise be sorted again
        // for every few bytes of them.
        const uchar* first = keys.key(ids[r.begin]) + r.depth;
        size_t common = keys.length(ids[r.begin]) - r.depth;
        for (size_t i = r.begin + 1; i < r.end && common > 0; ++i) {
            const uchar* key = keys.key(ids[i]) + r.depth;
            const size_t n = qMin(common, keys.length(ids[i]) - r.depth);
            size_t m = 0;
            while (m < n && key[m] == first[m])
                ++m;
            common = m;
        }
        r.depth += common;
        // The ids of a range are in ascending order; sorting keeps it
        // among equal keys.
        for (size_t i = r.begin; i < r.end; ++i)
            entries[i] = entry(ids[i], r.depth);
        sortByWord(entries.data() + r.begin, entries.data() + r.end, spare);
        for (size_t i = r.begin; i < r.end; ++i)
            ids[i] = entries[i].id;
        for (size_t i = r.begin; i < r.end;) {
            size_t j = i + 1;
            if ((entries[i].word & 0xff) > Bytes)
                while (j < r.end && entries[j].word == entries[i].word)
                    ++j;
            if (j - i > 1)
                work.push_back({i, j, r.depth + Bytes});
            i = j;
        }
    }
}

// Below this many texts another thread costs more than it saves.
constexpr size_t ParallelKeysFrom = 20000;

FieldRanks rankTexts(const DbQuery& query, int field)
{
    const int rows = query.RecordCount();
    const TextCodec& codec = query.Connection() ? query.Connection()->codec() : TextCodec::cp1250();
    std::vector<DbQuery::CellView> cells = query.columnCells(field);
    std::vector<quint32> rowOf; // key number -> row
    rowOf.reserve(cells.size());
    size_t textBytes = 0;
    for (int r = 0; r < rows; ++r) {
        const DbQuery::CellView& c = cells[size_t(r)];
        if (!c.isNull) {
            cells[rowOf.size()] = c;
            rowOf.push_back(quint32(r));
            textBytes += size_t(c.size);
        }
    }
    cells.resize(rowOf.size());
    // The collation keys are most of the work: the second half of them is
    // made on another core while this thread makes the first.
    const size_t half = cells.size() >= ParallelKeysFrom && std::thread::hardware_concurrency() > 1
                            ? cells.size() / 2
                            : cells.size();
    CollationKeys keys{QLocale()}, second{QLocale()};
    keys.reserve(cells.size(), textBytes);
    second.reserve(cells.size() - half, textBytes / 2);
    // The cells stay where they are while the result is held.
    const auto make = [&](CollationKeys& into, size_t from, size_t to) {
        for (size_t k = from; k < to; ++k)
            into.add(codec.decode(cells[k].data, cells[k].size));
    };
    {
        std::exception_ptr failed;
        std::thread helper;
        if (half < cells.size())
            helper = std::thread([&] {
                try {
                    make(second, half, cells.size());
                } catch (...) {
                    failed = std::current_exception();
                }
            });
        const auto join = qScopeGuard([&] {
            if (helper.joinable())
                helper.join();
        });
        make(keys, 0, half);
        if (helper.joinable())
            helper.join();
        if (failed)
            std::rethrow_exception(failed);
    }
    keys.append(second);
    keys.finish();
    std::vector<quint32> order(rowOf.size());
    std::iota(order.begin(), order.end(), 0u);
    orderByKeys(order, keys);
    FieldRanks out =
        ranksAlong(int(rowOf.size()), order, [&](quint32 a, quint32 b) { return keys.same(a, b); });
    // Ranked by key number; the ranks belong to the rows.
    std::vector<quint32> byRow(static_cast<size_t>(rows), 0);
    for (size_t k = 0; k < rowOf.size(); ++k)
        byRow[rowOf[k]] = out.ofRow[k];
    out.ofRow = std::move(byRow);
    return out;
}

} // namespace

std::vector<Key> parse(DbQuery& query, const QString& fields)
{
    std::vector<Key> keys;
    const QStringList toks = tokens(fields);
    enum { ExpectItem, AfterItem, AfterDirection } state = ExpectItem;
    for (const QString& t : toks) {
        const QString upper = t.toUpper();
        if (t == u",") {
            if (state == ExpectItem && !keys.empty())
                incorrect(t);
            state = ExpectItem;
        } else if (upper == u"ASC" || upper == u"DESC") {
            if (state != AfterItem)
                incorrect(t);
            keys.back().descending = upper == u"DESC";
            state = AfterDirection;
        } else {
            if (state != ExpectItem)
                incorrect(t);
            const auto position = parseInt(t);
            int field;
            if (position && *position >= 0 && *position < query.fieldCount())
                field = *position;
            else
                field = query.FieldByName(t).index();
            keys.push_back({field, false});
            state = AfterItem;
        }
    }
    return keys;
}

FieldRanks rank(const DbQuery& query, int field)
{
    const FieldKind kind = const_cast<DbQuery&>(query).field(field).kind();
    if (isNumeric(kind))
        return rankNumbers(query, field, kind);
    if (kind == FieldKind::Blob)
        return rankBlobs(query, field);
    return rankTexts(query, field);
}

const FieldRanks& Ranks::of(const DbQuery& query, int field)
{
    if (m_fields.size() <= size_t(field))
        m_fields.resize(size_t(field) + 1);
    Slot& slot = m_fields[size_t(field)];
    if (!slot.ranked) {
        slot.ranks = rank(query, field);
        slot.ranked = true;
    }
    return slot.ranks;
}

size_t Ranks::bytes() const
{
    size_t total = m_fields.capacity() * sizeof(Slot);
    for (const Slot& s : m_fields)
        total += s.ranks.ofRow.capacity() * sizeof(quint32);
    return total;
}

std::vector<quint32> sort(const DbQuery& query, const std::vector<Key>& keys, Ranks& ranks)
{
    const auto rows = size_t(query.RecordCount());
    std::vector<quint32> order(rows);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<quint32> next(rows);
    std::vector<size_t> starts;
    // One stable counting pass per key, the last key first: the first key
    // decides, the next ones break its ties, delivery order breaks theirs.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        const FieldRanks& field = ranks.of(query, k->field);
        const auto at = [&](quint32 row) {
            const quint32 r = field.ofRow[row];
            return k->descending ? field.highest - r : r;
        };
        starts.assign(size_t(field.highest) + 2, 0);
        for (const quint32 row : order)
            ++starts[at(row) + 1];
        for (size_t i = 1; i < starts.size(); ++i)
            starts[i] += starts[i - 1];
        for (const quint32 row : order)
            next[starts[at(row)]++] = row;
        order.swap(next);
    }
    return order;
}

} // namespace oz::RowSorter
