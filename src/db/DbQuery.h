#pragma once

#include "db/DbField.h"
#include "db/RowSorter.h"

#include <QObject>
#include <QStringList>
#include <deque>
#include <vector>

struct st_mysql_res;
struct st_mysql_rows;

namespace oz {

class DbConnection;
class DbQuery;

// The statement text of a query as lines. Any change closes the query.
class SqlLines
{
public:
    explicit SqlLines(DbQuery* owner) : m_owner(owner) {}
    void clear();
    void add(const QString& line);
    // Replaces all lines by the given ones.
    void setLines(const QStringList& lines);
    // Replaces line i (from 0); the line stays even when the text is empty.
    void set(int i, const QString& line);
    const QString& line(int i) const { return m_lines.at(i); }
    int count() const { return int(m_lines.size()); }
    const QStringList& lines() const { return m_lines; }
    // The lines joined with CR LF.
    QString text() const;
    // Replaces all lines; the text is split at CR LF, CR or LF.
    void setText(const QString& text);
    // Every line followed by CR LF, in the session's character set; raises
    // an error when the file cannot be written.
    void SaveToFile(const QString& path) const;

private:
    void changed();
    DbQuery* m_owner;
    QStringList m_lines;
};

using BookmarkId = int; // a row's delivery ordinal, from 1

// One statement on a connection. A statement that returns rows holds the
// whole result on the client, where it can be counted, walked, sorted and
// re-read; views bound to it hear of every change through the two signals.
class DbQuery : public QObject
{
    Q_OBJECT
public:
    explicit DbQuery(QObject* parent = nullptr);
    ~DbQuery() override;

    void setConnection(DbConnection* connection);
    DbConnection* Connection() const { return m_connection; }

    SqlLines& SQL() { return m_sql; }
    const SqlLines& SQL() const { return m_sql; }

    void Open();
    void Execute();
    void Close();
    bool Active() const { return m_result != nullptr; }
    // Rows changed by the last Execute (not used by the program's callers).
    quint64 affectedRows() const { return m_affected; }

    int RecordCount() const { return int(m_offsets.size()); }
    bool IsEmpty() const { return m_offsets.empty(); }
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return m_eof; }
    // 1-based position of the current row in the current order, 0 when none.
    int RecNo() const { return m_offsets.empty() ? 0 : m_pos + 1; }
    void setRecNo(int recNo);

    DbField& FieldByName(const QString& name);
    DbField* findField(const QString& name);
    int fieldCount() const { return int(m_fields.size()); }
    DbField& field(int i) { return m_fields.at(size_t(i)); }

    const QString& SortedFields() const { return m_sortedFields; }
    void setSortedFields(const QString& fields);

    BookmarkId Bookmark() const;
    void GotoBookmark(BookmarkId bookmark);
    // The delivery ordinal of the row at a position of the current order.
    BookmarkId bookmarkAt(int pos) const;
    // Position in the current order of the row a bookmark names; -1 if none.
    int positionOf(BookmarkId bookmark) const;

    void Refresh();

    // Direct cell access for views: position in the current order, field
    // index. The current row does not move.
    struct CellView
    {
        const char* data = nullptr;
        qsizetype size = 0;
        bool isNull = true;
    };
    CellView cellAt(int pos, int field) const;
    CellView currentCell(int field) const;
    // Every cell of a field, in delivery order: one pass over a column.
    std::vector<CellView> columnCells(int field) const;
    // A cell's value as the field's AsString, IsNull and DisplayText give
    // it, at any row.
    QString textAt(int pos, int field) const;
    bool isNullAt(int pos, int field) const;
    QString displayTextAt(int pos, int field) const;

signals:
    // Rows or the fields changed (open, close, refresh).
    void rowsChanged();
    // The same rows in another order (sort).
    void rowsReordered();
    // The current row moved.
    void currentChanged();

private:
    friend class SqlLines;
    struct RowCache
    {
        int rowIndex = -1; // index into m_offsets (delivery order)
        char** row = nullptr;
        std::vector<unsigned long> lengths;
    };
    int deliveryIndexAt(int pos) const { return m_order.empty() ? pos : int(m_order[size_t(pos)]); }
    void load(RowCache& cache, int rowIndex) const;
    QString statementText() const;
    void runStatement(const QByteArray& statement);
    void run();
    void defineFields(const std::deque<DbField>& previous);
    void fetchResult();
    void applySort();
    void setPos(int pos, bool notify = true);
    void indexFields();

    DbConnection* m_connection = nullptr;
    SqlLines m_sql{this};
    QString m_sortedFields;

    st_mysql_res* m_result = nullptr;
    std::vector<st_mysql_rows*> m_offsets; // rows in delivery order
    std::vector<quint32> m_order;          // current order; empty: delivery order
    RowSorter::Ranks m_ranks;              // of the fields sorted by, for this result
    std::deque<DbField> m_fields;
    std::vector<quint32> m_fieldKeys; // case-folded hashes of the field names
    int m_pos = 0;
    bool m_eof = true;
    quint64 m_affected = 0;
    mutable RowCache m_current;
    mutable RowCache m_peek;
};

} // namespace oz
