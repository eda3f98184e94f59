/*
 * Turns the raw text cells of a stored result into typed values for one result column. A DbField
 * asks its query for the current row's cell by column index and converts it according to its
 * FieldKind. Dates and times are parsed by hand from the server's fixed text layout, and a date
 * cell that does not parse counts as NULL, so IsNull, AsDateTime and the display texts agree.
 * Texts are decoded with the bound connection's codec, or cp1250 when the query has none. The Cell
 * functions keep the same rules for readers that bypass DbField.
 */
#include "db/DbField.h"

#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "platform/Convert.h"
#include "platform/DateText.h"
#include "platform/Error.h"

#include <QIODevice>
#include <optional>

namespace oz {

namespace Cell {

namespace {

// Reads exactly n ASCII digits as a decimal number; a non-digit clears ok and gives 0. ok is only
// ever cleared, so several calls can share one flag that is checked once.
int digits(const char* p, int n, bool& ok)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

bool parseTime(const char* p, qsizetype size, DateTimeParts& out)
{
    // hh:mm:ss[.ffffff]
    if (size < 8 || p[2] != ':' || p[5] != ':')
        return false;
    bool ok = true;
    const int h = digits(p, 2, ok), m = digits(p + 3, 2, ok), s = digits(p + 6, 2, ok);
    int ms = 0;
    // Only the first three fraction digits count, scaled to milliseconds: "12:34:56.78" gives n =
    // 2, so 78 becomes 780 ms, and ".5" gives 500.
    if (size > 9 && p[8] == '.') {
        const int n = int(qMin<qsizetype>(3, size - 9));
        ms = digits(p + 9, n, ok);
        for (int i = n; i < 3; ++i)
            ms *= 10;
    }
    // Range checks run after every digit is read, so a non-digit or an out-of-range part refuses
    // the whole text and leaves out untouched.
    if (!ok || h > 23 || m > 59 || s > 59)
        return false;
    out.hour = h;
    out.minute = m;
    out.second = s;
    out.msec = ms;
    return true;
}

} // namespace

std::optional<DateTimeParts> parseParts(FieldKind kind, const char* data, qsizetype size)
{
    if (!data)
        return std::nullopt;
    DateTimeParts parts;
    if (kind == FieldKind::Time) {
        if (!parseTime(data, size, parts))
            return std::nullopt;
        return parts;
    }
    // yyyy-mm-dd[ hh:mm:ss[.ffffff]]; every digit 0 is the zero date
    if (size < 10 || data[4] != '-' || data[7] != '-')
        return std::nullopt;
    bool ok = true;
    parts.year = digits(data, 4, ok);
    parts.month = digits(data + 5, 2, ok);
    parts.day = digits(data + 8, 2, ok);
    // QDate::isValid refuses month or day 0, which is how the all-zero date yields nothing.
    if (!ok || !QDate::isValid(parts.year, parts.month, parts.day))
        return std::nullopt; // the zero date and other impossible dates
    parts.hour = parts.minute = parts.second = parts.msec = 0;
    // Shorter texts are a plain date at midnight; from 19 characters on, the time after the
    // separator must parse too, or the whole cell fails.
    if (size >= 19 && !parseTime(data + 11, size - 11, parts))
        return std::nullopt;
    return parts;
}

std::optional<QDateTime> parseDateTime(FieldKind kind, const char* data, qsizetype size)
{
    const auto parts = parseParts(kind, data, size);
    if (!parts)
        return std::nullopt;
    return QDateTime(parts->date(), parts->time());
}

QString toString(FieldKind kind, const char* data, qsizetype size, bool isNull)
{
    if (isNull || !data)
        return {};
    switch (kind) {
    case FieldKind::Date: {
        const auto v = parseParts(kind, data, size);
        return v ? formatDateTime(FormatSettings::process().shortDateFormat, *v) : QString();
    }
    case FieldKind::Time: {
        const auto v = parseParts(kind, data, size);
        // An unparsable time keeps the server's text instead of going empty: "100:00:00" has no
        // colon at offset 2, and "25:00:00" fails the hour check.
        return v ? formatDateTime(FormatSettings::process().longTimeFormat, *v)
                 : QString::fromLatin1(data, size);
    }
    case FieldKind::DateTime: {
        const auto v = parseParts(kind, data, size);
        return v ? dateTimeToString(*v) : QString();
    }
    case FieldKind::Float: {
        const double v = QByteArray(data, size).toDouble();
        return QString::number(v, 'g', 15);
    }
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::Decimal:
        return QString::fromLatin1(data, size);
    default:
        return {}; // texts are decoded by the caller, who knows the session's codec
    }
}

} // namespace Cell

namespace {

bool isDateKind(FieldKind k)
{
    return k == FieldKind::Date || k == FieldKind::Time || k == FieldKind::DateTime;
}

} // namespace

bool DbField::IsNull() const
{
    const DbQuery::CellView c = m_query->currentCell(m_index);
    if (c.isNull)
        return true;
    // Date kinds that fail to parse, such as the zero date, report NULL like a missing value.
    if (isDateKind(m_kind))
        return !Cell::parseParts(m_kind, c.data, c.size);
    return false;
}

QString DbField::AsString() const
{
    const DbQuery::CellView c = m_query->currentCell(m_index);
    if (c.isNull)
        return {};
    switch (m_kind) {
    case FieldKind::Text:
    case FieldKind::TextBlob:
    case FieldKind::Blob: {
        const DbConnection* conn = m_query->Connection();
        return (conn ? conn->codec() : TextCodec::cp1250()).decode(c.data, c.size);
    }
    default:
        return Cell::toString(m_kind, c.data, c.size, false);
    }
}

qint64 DbField::AsLargeInt() const
{
    // Checking IsNull first makes an unparsable date give 0, as a NULL does.
    if (IsNull())
        return 0;
    const DbQuery::CellView c = m_query->currentCell(m_index);
    switch (m_kind) {
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::Decimal:
        return QByteArray(c.data, c.size).toLongLong();
    case FieldKind::Float:
        // The cast truncates the double toward zero.
        return qint64(QByteArray(c.data, c.size).toDouble());
    default:
        return strToInt(AsString());
    }
}

int DbField::AsInteger() const
{
    return int(AsLargeInt());
}

QDateTime DbField::AsDateTime() const
{
    const DbQuery::CellView c = m_query->currentCell(m_index);
    // NULL cells, non-date kinds and unparsable dates all give zeroDateTime().
    if (c.isNull || !isDateKind(m_kind))
        return zeroDateTime();
    return Cell::parseDateTime(m_kind, c.data, c.size).value_or(zeroDateTime());
}

QString DbField::DisplayText() const
{
    // A display format only affects date kinds; every other kind, or an empty format, shows
    // AsString.
    if (!m_displayFormat.isEmpty() && isDateKind(m_kind)) {
        const DbQuery::CellView c = m_query->currentCell(m_index);
        if (c.isNull)
            return {};
        const auto v = Cell::parseParts(m_kind, c.data, c.size);
        return v ? formatDateTime(m_displayFormat, *v) : QString();
    }
    return AsString();
}

QByteArray DbField::asBytes() const
{
    const DbQuery::CellView c = m_query->currentCell(m_index);
    return c.isNull ? QByteArray() : QByteArray(c.data, c.size);
}

void DbField::SaveToStream(QIODevice& stream) const
{
    const DbQuery::CellView c = m_query->currentCell(m_index);
    if (c.isNull || c.size == 0)
        return;
    // A short write raises the device's error text.
    if (stream.write(c.data, c.size) != c.size)
        throw Error(stream.errorString());
}

} // namespace oz
