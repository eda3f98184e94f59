#pragma once

#include "platform/DateText.h"

#include <QDateTime>
#include <QString>
#include <optional>

class QIODevice;

namespace oz {

class DbQuery;

enum class FieldKind {
    Integer,
    LargeInt,
    Decimal, // unsigned 64-bit
    Float,
    Date,
    Time,
    DateTime,
    Blob,     // bytes
    TextBlob, // long text
    Text,
};

// One result column of an open query; its values follow the query's current
// row.
class DbField
{
public:
    DbField(DbQuery* query, int index, QString name, FieldKind kind)
        : m_query(query), m_index(index), m_name(std::move(name)), m_kind(kind)
    {}

    const QString& FieldName() const { return m_name; }
    FieldKind kind() const { return m_kind; }
    int index() const { return m_index; }
    bool isTextual() const { return m_kind == FieldKind::Text || m_kind == FieldKind::TextBlob; }
    bool isDateTimeKind() const
    {
        return m_kind == FieldKind::Date || m_kind == FieldKind::Time ||
               m_kind == FieldKind::DateTime;
    }

    bool IsNull() const;
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    QDateTime AsDateTime() const;
    QString DisplayText() const;
    // Appends the cell's bytes; a NULL cell writes nothing.
    void SaveToStream(QIODevice& stream) const;
    QByteArray asBytes() const;

    const QString& DisplayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& format) { m_displayFormat = format; }

private:
    DbQuery* m_query;
    int m_index;
    QString m_name;
    FieldKind m_kind;
    QString m_displayFormat;
};

// Cell rules shared by the fields and by views that read rows directly.
namespace Cell {
// The date and time of a date, date-time or time cell; nothing for the zero
// date or a text that is no date.
std::optional<DateTimeParts> parseParts(FieldKind kind, const char* data, qsizetype size);
// A date, date-time or time value as the server writes it; nothing for the
// zero date or a text that is no date.
std::optional<QDateTime> parseDateTime(FieldKind kind, const char* data, qsizetype size);
// The text of a cell as AsString gives it (NULL: empty).
QString toString(FieldKind kind, const char* data, qsizetype size, bool isNull);
} // namespace Cell

} // namespace oz
