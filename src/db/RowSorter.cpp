#include "db/RowSorter.h"

#include "db/DbConnection.h"
#include "db/DbError.h"
#include "db/DbQuery.h"
#include "platform/Convert.h"

#include <QCollator>
#include <algorithm>
#include <numeric>
#include <optional>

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

struct Column
{
    FieldKind kind;
    bool descending;
    std::vector<std::optional<long double>> numbers;
    std::vector<std::optional<QCollatorSortKey>> texts;
    std::vector<std::optional<QByteArray>> bytes;
};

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

std::vector<quint32> sort(const DbQuery& query, const std::vector<Key>& keys)
{
    const int rows = query.RecordCount();
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    const TextCodec& codec = query.Connection() ? query.Connection()->codec() : TextCodec::cp1250();

    std::vector<Column> columns;
    columns.reserve(keys.size());
    auto& q = const_cast<DbQuery&>(query);
    for (const Key& k : keys) {
        Column col{q.field(k.field).kind(), k.descending, {}, {}, {}};
        if (isNumeric(col.kind))
            col.numbers.resize(size_t(rows));
        else if (col.kind == FieldKind::Blob)
            col.bytes.resize(size_t(rows));
        else
            col.texts.resize(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            const DbQuery::CellView c = query.cellAt(r, k.field);
            if (c.isNull)
                continue;
            switch (col.kind) {
            case FieldKind::Date:
            case FieldKind::DateTime:
                if (const auto dt = Cell::parseParts(col.kind, c.data, c.size))
                    col.numbers[size_t(r)] =
                        (((dt->year * 16.0L + dt->month) * 32 + dt->day) * 86400000.0L) +
                        ((dt->hour * 60 + dt->minute) * 60 + dt->second) * 1000.0L + dt->msec;
                break;
            case FieldKind::Time:
                col.numbers[size_t(r)] = timeSeconds(c.data, c.size);
                break;
            case FieldKind::Integer:
            case FieldKind::LargeInt:
            case FieldKind::Decimal:
            case FieldKind::Float:
                col.numbers[size_t(r)] =
                    std::strtold(QByteArray(c.data, c.size).constData(), nullptr);
                break;
            case FieldKind::Blob:
                col.bytes[size_t(r)] = QByteArray(c.data, c.size);
                break;
            default:
                col.texts[size_t(r)] = collator.sortKey(codec.decode(c.data, c.size));
                break;
            }
        }
        columns.push_back(std::move(col));
    }

    std::vector<quint32> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0u);
    const auto compareIn = [](const Column& col, quint32 a, quint32 b) -> int {
        int r = 0;
        bool aNull, bNull;
        if (!col.numbers.empty()) {
            const auto& x = col.numbers[a];
            const auto& y = col.numbers[b];
            aNull = !x;
            bNull = !y;
            if (!aNull && !bNull)
                r = *x < *y ? -1 : (*y < *x ? 1 : 0);
        } else if (!col.bytes.empty()) {
            const auto& x = col.bytes[a];
            const auto& y = col.bytes[b];
            aNull = !x;
            bNull = !y;
            if (!aNull && !bNull)
                r = x->compare(*y) < 0 ? -1 : (x->compare(*y) > 0 ? 1 : 0);
        } else {
            const auto& x = col.texts[a];
            const auto& y = col.texts[b];
            aNull = !x;
            bNull = !y;
            if (!aNull && !bNull)
                r = x->compare(*y);
        }
        if (aNull || bNull)
            r = aNull == bNull ? 0 : (aNull ? -1 : 1);
        return col.descending ? -r : r;
    };
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        for (const Column& col : columns) {
            const int r = compareIn(col, a, b);
            if (r != 0)
                return r < 0;
        }
        return false;
    });
    return order;
}

} // namespace oz::RowSorter
