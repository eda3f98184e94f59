/*
 * Presents the query's held result as a nine-column table model whose cells are read by row and
 * field index only when a view asks for them. Three query signals drive it: a row change resets
 * the model and rebinds field indices, a reorder only announces a new layout, and a move of the
 * current record repaints the vertical header of the old and new rows. rebind maps each column's
 * field name to its index in the query, or -1 when the select lacks it. Colours come from the seen
 * field and the note field: a red note cell, red unseen rows, otherwise zebra.
 */
#include "overview/NoticeModel.h"

#include "db/DbQuery.h"

#include <QFont>

namespace oz {

const std::array<NoticeModel::Column, 9>& NoticeModel::columns()
{
    // Built once on first call; the array's order is the view's column order, so index 7 is the
    // seen field and index 8 is the note column.
    static const std::array<Column, 9> c{{
        {"odeslano", "odesláno", 91},
        {"zstredisko", "stř.", 22},
        {"doklad", "č.dokladu", 70},
        {"znazevm", "typ dokladu", 84},
        {"firma", "firma", 166},
        {"objednavka", "objednávka", 67},
        {"avizovano", "zobrazeno", 92},
        {"vzatooznamky", "shlédnuto", 92},
        {"poznamka", " ", 77},
    }};
    return c;
}

NoticeModel::NoticeModel(DbQuery& query, QObject* parent)
    : QAbstractTableModel(parent), m_query(query)
{
    for (const Column& c : columns())
        m_titles << QString::fromUtf8(c.title);
    m_fieldIndex.fill(-1);
    // The reset brackets rebind because a new result may bring other field indices and another row
    // count, and views must query again with both.
    connect(&m_query, &DbQuery::rowsChanged, this, [this] {
        beginResetModel();
        rebind();
        endResetModel();
    });
    // The rows stay the same and only their order changes, so the layout signals alone tell views
    // to read every cell again.
    connect(&m_query, &DbQuery::rowsReordered, this, [this] {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    });
    connect(&m_query, &DbQuery::currentChanged, this, [this] {
        const int before = m_currentRow;
        // RecNo counts from 1, so record 5 becomes row 4; a closed or empty query leaves no
        // current row.
        m_currentRow = m_query.Active() && !m_query.IsEmpty() ? m_query.RecNo() - 1 : -1;
        // The old row is checked against rowCount because after a new result it may lie past the
        // last row.
        if (before >= 0 && before < rowCount())
            emit headerDataChanged(Qt::Vertical, before, before);
        if (m_currentRow >= 0)
            emit headerDataChanged(Qt::Vertical, m_currentRow, m_currentRow);
    });
    rebind();
}

void NoticeModel::rebind()
{
    m_fieldIndex.fill(-1);
    m_seenField = -1;
    if (!m_query.Active())
        return;
    // A column whose field is missing keeps -1 and shows empty text.
    for (size_t c = 0; c < columns().size(); ++c)
        if (DbField* f = m_query.findField(QString::fromLatin1(columns()[c].field)))
            m_fieldIndex[c] = f->index();
    // Column 7 holds the seen stamp; with -1 no row is coloured as unseen.
    m_seenField = m_fieldIndex[7];
}

int NoticeModel::rowCount(const QModelIndex& parent) const
{
    // A flat table has no children under any valid index, and a closed query has no rows.
    return parent.isValid() || !m_query.Active() ? 0 : m_query.RecordCount();
}

int NoticeModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QString NoticeModel::fieldName(int column) const
{
    return QString::fromLatin1(columns().at(size_t(column)).field);
}

void NoticeModel::setTitle(int column, const QString& title)
{
    m_titles[column] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

bool NoticeModel::hasNote(int row) const
{
    const int f = m_fieldIndex[noteColumn];
    // Both a missing note field and empty text count as no note.
    return f >= 0 && !m_query.textAt(row, f).isEmpty();
}

QColor NoticeModel::rowBackground(int row) const
{
    // An unseen row is red whatever its position, before the zebra applies.
    if (m_seenField >= 0 && m_query.isNullAt(row, m_seenField))
        return unseenRow;
    // Zebra by record number: row 0 is record 1, which is odd and gets oddRow; row 1 is record 2,
    // which gets evenRow.
    return (row + 1) % 2 == 0 ? evenRow : oddRow;
}

QVariant NoticeModel::data(const QModelIndex& index, int role) const
{
    // A view may still ask for rows past the end after the result shrank; these get an empty
    // value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row(), column = index.column();
    const int field = m_fieldIndex[size_t(column)];
    switch (role) {
    case Qt::DisplayRole:
        return field < 0 ? QString() : m_query.displayTextAt(row, field);
    case Qt::BackgroundRole:
        // The note cell with text replaces the row ground, even the unseen red, with noteGround.
        if (column == noteColumn && hasNote(row))
            return noteGround;
        return rowBackground(row);
    case Qt::ForegroundRole:
        return column == noteColumn && hasNote(row) ? noteText : QColor(Qt::white);
    case HasNoteRole:
        return column == noteColumn && hasNote(row);
    case UnseenRole:
        return m_seenField >= 0 && m_query.isNullAt(row, m_seenField);
    default:
        return {};
    }
}

QVariant NoticeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
            return m_titles[section];
        return {};
    }
    // Only the current row's header shows the arrow; every other row's header is blank.
    if (role == Qt::DisplayRole)
        return section == m_currentRow ? QStringLiteral("▶") : QString();
    return {};
}

} // namespace oz
