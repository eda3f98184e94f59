/*
 * Runs one SQL statement at a time over a DbConnection and keeps its whole result on the client,
 * reading rows back by seeking. Open and Refresh go through run, defineFields and applySort: run
 * connects, checks for exactly one statement, sends it in the session's codec and stores the
 * result with each row's offset, and the optional sort order then maps visible positions to
 * delivery indexes. Cells are read through two one-row caches, one for the current row and one for
 * other positions. Editing the SQL lines, changing connection or calling Execute closes any open
 * result first.
 */
#include "db/DbQuery.h"

#include "db/DbConnection.h"
#include "db/DbError.h"
#include "db/RowSorter.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QRegularExpression>
#include <mysql.h>

namespace oz {

// ---- SqlLines -------------------------------------------------------------

void SqlLines::changed()
{
    // Any edit of the statement text closes the owning query, so an open result always belongs to
    // the text now held.
    m_owner->Close();
}

void SqlLines::clear()
{
    m_lines.clear();
    changed();
}

void SqlLines::add(const QString& line)
{
    m_lines.append(line);
    changed();
}

void SqlLines::setLines(const QStringList& lines)
{
    m_lines = lines;
    changed();
}

void SqlLines::set(int i, const QString& line)
{
    m_lines[i] = line;
    changed();
}

QString SqlLines::text() const
{
    return m_lines.join(QStringLiteral("\r\n"));
}

void SqlLines::setText(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    m_lines = text.split(breaks);
    // Splitting "a\r\nb\r\n" gives a, b and an empty piece, and the empty piece is dropped; an
    // empty text gives no lines rather than one empty line.
    if (!m_lines.isEmpty() && m_lines.back().isEmpty() && !text.isEmpty())
        m_lines.removeLast(); // a final line break ends the last line
    if (text.isEmpty())
        m_lines.clear();
    changed();
}

void SqlLines::SaveToFile(const QString& path) const
{
    const DbConnection* c = m_owner->Connection();
    const TextCodec& codec = c ? c->codec() : TextCodec::cp1250();
    QByteArray bytes;
    // Each line is encoded with the session's codec (cp1250 without a connection) and ends with
    // CRLF, the last one included.
    for (const QString& line : m_lines)
        bytes += codec.encode(line) + "\r\n";
    SafeFile::write(path, bytes);
}

// ---- statement checks -------------------------------------------------------

namespace {

// Splits at ";" outside quoted text and counts the non-empty pieces.
int statementCount(const QString& text)
{
    int count = 0;
    bool content = false;
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            // Inside single or double quotes a backslash skips the next character, so 'it\'s'
            // stays one literal; backtick names take no escapes.
            if (c == u'\\' && quote != u'`')
                ++i; // an escaped character never ends the literal
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
            content = true;
        } else if (c == u';') {
            // Only pieces with content count: "SELECT 1; ;" gives 1.
            count += content ? 1 : 0;
            content = false;
        } else if (!c.isSpace()) {
            content = true;
        }
    }
    // A final piece without a closing semicolon still counts.
    return count + (content ? 1 : 0);
}

FieldKind kindOf(const MYSQL_FIELD& f)
{
    const bool isUnsigned = f.flags & UNSIGNED_FLAG;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_YEAR:
        return FieldKind::Integer;
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
        // Unsigned 32-bit values can exceed int, so they widen to LargeInt; unsigned 64-bit ones
        // become Decimal.
        return isUnsigned ? FieldKind::LargeInt : FieldKind::Integer;
    case MYSQL_TYPE_LONGLONG:
        return isUnsigned ? FieldKind::Decimal : FieldKind::LargeInt;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        // Decimals without a fraction are read as integers, up to 10 digits Integer and longer
        // ones LargeInt; any fraction makes Float.
        if (f.decimals == 0)
            return f.length <= 10 ? FieldKind::Integer : FieldKind::LargeInt;
        return FieldKind::Float;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return FieldKind::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return FieldKind::Date;
    case MYSQL_TYPE_TIME:
        return FieldKind::Time;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return FieldKind::DateTime;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
        // A blob type with character set number 63 is raw bytes; any other set marks long text.
        return f.charsetnr == 63 ? FieldKind::Blob : FieldKind::TextBlob;
    default:
        return FieldKind::Text;
    }
}

// Field names are looked up for every cell a caller reads: hash them with
// case folded instead of comparing each name without regard to case.
quint32 foldedHash(QStringView name)
{
    // 32-bit FNV-1a over case-folded UTF-16 units: ASCII capitals fold by adding 32, other
    // non-ASCII units through Qt's case folding.
    quint32 h = 2166136261u;
    for (const QChar ch : name) {
        char16_t c = ch.unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        else if (c >= 0x80)
            c = ch.toCaseFolded().unicode();
        h = (h ^ c) * 16777619u;
    }
    return h;
}

} // namespace

// ---- DbQuery ------------------------------------------------------------------

DbQuery::DbQuery(QObject* parent) : QObject(parent) {}

DbQuery::~DbQuery()
{
    // The result belongs to the query; the connection also forgets it, so a later disconnect does
    // not call Close on it.
    if (m_result)
        mysql_free_result(m_result);
    if (m_connection)
        m_connection->unbind(this);
}

void DbQuery::setConnection(DbConnection* connection)
{
    if (connection == m_connection)
        return;
    // The open result came from the old session, so it is closed before the binding moves.
    Close();
    if (m_connection)
        m_connection->unbind(this);
    m_connection = connection;
    if (m_connection)
        m_connection->bind(this);
}

QString DbQuery::statementText() const
{
    const QString text = m_sql.text();
    const int n = statementCount(text);
    // The text goes to the server unchanged; the count only refuses empty text or more than one
    // statement.
    if (n == 0)
        throw DbError(QStringLiteral("SQL Query is empty"));
    if (n > 1)
        throw DbError(QStringLiteral("Cannot execute more then one query"));
    return text;
}

void DbQuery::runStatement(const QByteArray& statement)
{
    m_connection->runStatement(statement);
}

void DbQuery::Open()
{
    // Open on an open query does nothing; Close or Refresh is needed to run again.
    if (m_result)
        return;
    if (!m_connection)
        throw DbError(QStringLiteral("Database connection component is not assigned"));
    run();
    // Fields are built fresh, so display formats of an earlier open are not kept, unlike in
    // Refresh.
    defineFields({});
    applySort();
    setPos(0, false);
    emit rowsChanged();
    emit currentChanged();
}

void DbQuery::run()
{
    // Connect returns at once on an idle connected session, so this only reconnects a session that
    // was dropped, for instance after a lost server.
    m_connection->Connect();
    const QString text = statementText();
    SqlWait wait(m_connection->SQLHourGlass());
    runStatement(m_connection->codec().encode(text));
    fetchResult();
}

void DbQuery::defineFields(const std::deque<DbField>& previous)
{
    m_fields.clear();
    const unsigned int n = mysql_num_fields(m_result);
    const MYSQL_FIELD* defs = mysql_fetch_fields(m_result);
    for (unsigned int i = 0; i < n; ++i) {
        m_fields.emplace_back(this, int(i), m_connection->codec().decode(defs[i].name),
                              kindOf(defs[i]));
        if (i < previous.size())
            m_fields.back().setDisplayFormat(previous[i].DisplayFormat());
    }
    indexFields();
}

void DbQuery::fetchResult()
{
    // No result columns means the statement gave no rows at all, such as an UPDATE; Open refuses
    // it and Execute takes it.
    if (mysql_field_count(m_connection->handle()) == 0)
        throw DbError(QStringLiteral("Can not open a Resultset"));
    MYSQL_RES* res = m_connection->storeResult();
    if (!res)
        throw DbError(QStringLiteral("Cannot retrieve Resultset data"));
    m_result = res;
    m_ranks.clear();
    const auto rows = mysql_num_rows(res);
    m_offsets.reserve(size_t(rows));
    // Every row is fetched once, its offset taken just before, so load can later seek straight to
    // it.
    for (;;) {
        MYSQL_ROW_OFFSET at = mysql_row_tell(res);
        if (!mysql_fetch_row(res))
            break;
        m_offsets.push_back(at);
    }
    // Fetching moved the result's cursor, so both caches are marked empty and the next read seeks.
    m_current.rowIndex = -1;
    m_peek.rowIndex = -1;
}

void DbQuery::Execute()
{
    Close();
    if (!m_connection)
        throw DbError(QStringLiteral("Database connection component is not assigned"));
    m_connection->Connect();
    const QString text = statementText();
    SqlWait wait(m_connection->SQLHourGlass());
    runStatement(m_connection->codec().encode(text));
    MYSQL* h = m_connection->handle();
    // A statement that returned rows still has them read and freed so the session can take the
    // next statement, and reports 0 affected rows.
    if (mysql_field_count(h) > 0) {
        if (MYSQL_RES* res = m_connection->storeResult())
            mysql_free_result(res);
        m_affected = 0;
    } else {
        m_affected = mysql_affected_rows(h);
    }
}

void DbQuery::Close()
{
    if (!m_result)
        return;
    mysql_free_result(m_result);
    m_result = nullptr;
    m_offsets.clear();
    // shrink_to_fit also releases the capacity a large result left behind.
    m_offsets.shrink_to_fit();
    m_order.clear();
    m_order.shrink_to_fit();
    m_ranks.clear();
    m_fields.clear();
    m_fieldKeys.clear();
    m_current = {};
    m_peek = {};
    m_pos = 0;
    m_eof = true;
    emit rowsChanged();
    emit currentChanged();
}

void DbQuery::setPos(int pos, bool notify)
{
    const int count = RecordCount();
    m_eof = count == 0;
    // Clamps into range: with 5 rows, pos 7 becomes 4 with eof set; with no rows pos ends at 0 and
    // eof stays set.
    if (pos >= count) {
        pos = count - 1;
        m_eof = true;
    }
    if (pos < 0)
        pos = 0;
    const bool moved = pos != m_pos;
    m_pos = pos;
    if (notify && moved)
        emit currentChanged();
}

void DbQuery::First()
{
    setPos(0);
    // First, Prior, Last and setRecNo set eof from IsEmpty afterwards, whatever clamping decided.
    m_eof = IsEmpty();
}

void DbQuery::Next()
{
    // At the last row Next sets eof without moving, so a loop that reads and then calls Next sees
    // eof only after reading the last row.
    if (m_pos + 1 >= RecordCount()) {
        m_eof = true;
        return;
    }
    setPos(m_pos + 1);
}

void DbQuery::Prior()
{
    setPos(m_pos - 1);
    m_eof = IsEmpty();
}

void DbQuery::Last()
{
    setPos(RecordCount() - 1);
    m_eof = IsEmpty();
}

void DbQuery::setRecNo(int recNo)
{
    // Record numbers count from 1.
    setPos(recNo - 1);
    m_eof = IsEmpty();
}

void DbQuery::indexFields()
{
    m_fieldKeys.clear();
    for (const DbField& f : m_fields)
        m_fieldKeys.push_back(foldedHash(f.FieldName()));
}

DbField* DbQuery::findField(const QString& name)
{
    // An equal hash is only a candidate; the name comparison without regard to case decides.
    const quint32 key = foldedHash(name);
    for (size_t i = 0; i < m_fieldKeys.size(); ++i)
        if (m_fieldKeys[i] == key &&
            m_fields[i].FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return &m_fields[i];
    return nullptr;
}

DbField& DbQuery::FieldByName(const QString& name)
{
    if (DbField* f = findField(name))
        return *f;
    // The query's object name, when set, prefixes the message to tell which query lacked the
    // field.
    const QString prefix = objectName().isEmpty() ? QString() : objectName() + QStringLiteral(": ");
    throw DbError(prefix + QStringLiteral("Field '%1' not found").arg(name));
}

void DbQuery::load(RowCache& cache, int rowIndex) const
{
    // The cached row is reused while the index stays the same; otherwise the stored offset is
    // sought and that row fetched.
    if (cache.rowIndex == rowIndex)
        return;
    mysql_row_seek(m_result, m_offsets[size_t(rowIndex)]);
    cache.row = mysql_fetch_row(m_result);
    const unsigned long* lengths = mysql_fetch_lengths(m_result);
    // The lengths are copied because the library's length array follows the last fetched row, and
    // the other cache or columnCells fetches again.
    cache.lengths.assign(lengths, lengths + m_fields.size());
    cache.rowIndex = rowIndex;
}

DbQuery::CellView DbQuery::cellAt(int pos, int field) const
{
    if (!m_result || pos < 0 || pos >= RecordCount())
        return {};
    // pos is a visible position, mapped through the sort order; m_peek is used so the current
    // row's cache stays as it is.
    load(m_peek, deliveryIndexAt(pos));
    const char* data = m_peek.row[field];
    return {data, qsizetype(m_peek.lengths[size_t(field)]), data == nullptr};
}

std::vector<DbQuery::CellView> DbQuery::columnCells(int field) const
{
    std::vector<CellView> cells;
    if (!m_result || m_offsets.empty() || field < 0 || field >= fieldCount())
        return cells;
    cells.reserve(m_offsets.size());
    // The rows lie one after the other in delivery order. The cached rows
    // stay valid: a load seeks before it reads.
    mysql_row_seek(m_result, m_offsets.front());
    // Cells come in delivery order, not sorted order, and point into the stored result, so they
    // stay usable only while it is open.
    for (size_t i = 0; i < m_offsets.size(); ++i) {
        const MYSQL_ROW row = mysql_fetch_row(m_result);
        const unsigned long* lengths = mysql_fetch_lengths(m_result);
        const char* data = row[field];
        cells.push_back({data, qsizetype(lengths[field]), data == nullptr});
    }
    return cells;
}

DbQuery::CellView DbQuery::currentCell(int field) const
{
    if (!m_result || m_offsets.empty())
        return {};
    load(m_current, deliveryIndexAt(m_pos));
    const char* data = m_current.row[field];
    return {data, qsizetype(m_current.lengths[size_t(field)]), data == nullptr};
}

QString DbQuery::textAt(int pos, int field) const
{
    const CellView c = cellAt(pos, field);
    if (c.isNull)
        return {};
    const FieldKind kind = m_fields[size_t(field)].kind();
    // Same decoding as DbField::AsString, for views that read rows directly.
    if (kind == FieldKind::Text || kind == FieldKind::TextBlob || kind == FieldKind::Blob)
        return (m_connection ? m_connection->codec() : TextCodec::cp1250()).decode(c.data, c.size);
    return Cell::toString(kind, c.data, c.size, false);
}

bool DbQuery::isNullAt(int pos, int field) const
{
    const CellView c = cellAt(pos, field);
    if (c.isNull)
        return true;
    const FieldKind kind = m_fields[size_t(field)].kind();
    // Same rule as DbField::IsNull: an unparsable date counts as NULL.
    if (kind == FieldKind::Date || kind == FieldKind::Time || kind == FieldKind::DateTime)
        return !Cell::parseParts(kind, c.data, c.size);
    return false;
}

QString DbQuery::displayTextAt(int pos, int field) const
{
    const DbField& f = m_fields[size_t(field)];
    if (!f.DisplayFormat().isEmpty() && f.isDateTimeKind()) {
        const CellView c = cellAt(pos, field);
        // A NULL or unparsable date shows as empty.
        const auto v = c.isNull ? std::nullopt : Cell::parseParts(f.kind(), c.data, c.size);
        return v ? formatDateTime(f.DisplayFormat(), *v) : QString();
    }
    return textAt(pos, field);
}

BookmarkId DbQuery::Bookmark() const
{
    // Bookmarks are delivery index plus one, so they survive re-sorting and 0 means no row.
    return m_offsets.empty() ? 0 : bookmarkAt(m_pos);
}

BookmarkId DbQuery::bookmarkAt(int pos) const
{
    return deliveryIndexAt(pos) + 1;
}

int DbQuery::positionOf(BookmarkId bookmark) const
{
    const int index = bookmark - 1;
    if (!m_result || index < 0 || index >= RecordCount())
        return -1;
    // Unsorted, position and delivery index are the same; otherwise the order is searched
    // linearly, giving -1 when the index is absent.
    if (m_order.empty())
        return index;
    for (size_t p = 0; p < m_order.size(); ++p)
        if (int(m_order[p]) == index)
            return int(p);
    return -1;
}

void DbQuery::GotoBookmark(BookmarkId bookmark)
{
    const int index = bookmark - 1;
    if (!m_result || index < 0 || index >= RecordCount())
        throw DbError(QStringLiteral("Bookmark was not found"));
    setPos(positionOf(bookmark));
    m_eof = false;
}

void DbQuery::setSortedFields(const QString& fields)
{
    if (fields == m_sortedFields)
        return;
    m_sortedFields = fields;
    if (!m_result)
        return;
    // The current row keeps its place across the new order by its bookmark.
    const BookmarkId keep = Bookmark();
    applySort();
    if (keep > 0)
        GotoBookmark(keep);
    emit rowsReordered();
    emit currentChanged();
}

void DbQuery::applySort()
{
    m_order.clear();
    const QString fields = m_sortedFields.trimmed();
    if (fields.isEmpty() || m_offsets.empty()) {
        // With no rows there is nothing to order, but the field list is still parsed so a bad one
        // raises its error.
        if (!fields.isEmpty())
            RowSorter::parse(*this, fields); // a bad field list fails all the same
        return;
    }
    // m_ranks goes to the sorter and is cleared whenever a new result is fetched.
    m_order = RowSorter::sort(*this, RowSorter::parse(*this, fields), m_ranks);
}

void DbQuery::Refresh()
{
    if (!m_connection)
        throw DbError(QStringLiteral("Database connection component is not assigned"));
    // Remember the current row by its non-blob values.
    struct Value
    {
        bool compared = false;
        bool isNull = true;
        QByteArray bytes;
    };
    std::vector<Value> remembered;
    const bool hadRow = m_result && !m_offsets.empty();
    if (hadRow) {
        for (const DbField& f : m_fields) {
            Value v;
            // Blob and long-text columns stay uncompared.
            if (f.kind() != FieldKind::Blob && f.kind() != FieldKind::TextBlob) {
                const CellView c = currentCell(f.index());
                v = {true, c.isNull, c.isNull ? QByteArray() : QByteArray(c.data, c.size)};
            }
            remembered.push_back(std::move(v));
        }
    }
    std::deque<DbField> keptFields;
    // The old fields are swapped out so defineFields can carry their display formats over by
    // column index.
    keptFields.swap(m_fields);
    if (m_result) {
        mysql_free_result(m_result);
        m_result = nullptr;
    }
    m_offsets.clear();
    m_order.clear();
    m_current = {};
    m_peek = {};

    run();
    defineFields(keptFields);
    applySort();

    int found = 0;
    // Only with an unchanged column count is the old row searched for: the first row whose
    // compared cells all match byte for byte, NULL matching only NULL, becomes current, otherwise
    // row 0.
    if (hadRow && remembered.size() == m_fields.size()) {
        for (int pos = 0; pos < RecordCount(); ++pos) {
            bool same = true;
            for (const DbField& f : m_fields) {
                const Value& want = remembered[size_t(f.index())];
                if (!want.compared)
                    continue;
                const CellView c = cellAt(pos, f.index());
                if (c.isNull != want.isNull ||
                    (!c.isNull && QByteArrayView(c.data, c.size) != QByteArrayView(want.bytes))) {
                    same = false;
                    break;
                }
            }
            if (same) {
                found = pos;
                break;
            }
        }
    }
    m_pos = -1;
    setPos(found, false);
    // Refresh never goes through Close, so it emits both change signals itself.
    emit rowsChanged();
    emit currentChanged();
}

} // namespace oz
