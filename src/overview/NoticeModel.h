#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <array>

namespace oz {

class DbQuery;

// The overview grid's rows, read straight from the query's held result: a
// cell is decoded only when the view asks for it.
class NoticeModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        const char* field;
        const char* title;
        int width;
    };
    static const std::array<Column, 9>& columns();
    static constexpr int noteColumn = 8; // the view's column; the grid counts it as 9

    enum Role { HasNoteRole = Qt::UserRole + 1, UnseenRole };

    explicit NoticeModel(DbQuery& query, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QString title(int column) const { return m_titles.at(column); }
    void setTitle(int column, const QString& title);
    QString fieldName(int column) const;
    // Index of the column's field in the query, -1 when the select lacks it.
    int fieldIndex(int column) const { return m_fieldIndex.at(size_t(column)); }
    DbQuery& query() const { return m_query; }

    // The ground of a row that is not highlighted: zebra by record number,
    // red while the notice has not been seen.
    QColor rowBackground(int row) const;
    bool hasNote(int row) const;

    static inline const QColor evenRow{0xCC, 0x66, 0x00};
    static inline const QColor oddRow{0x9B, 0x5E, 0x00};
    static inline const QColor unseenRow{0xFF, 0x22, 0x22};
    static inline const QColor noteGround{0xFF, 0x00, 0x00};
    static inline const QColor noteText{0xFF, 0xFF, 0x00};

private:
    void rebind();

    DbQuery& m_query;
    QStringList m_titles;
    std::array<int, 9> m_fieldIndex{};
    int m_seenField = -1;
    int m_currentRow = -1;
};

} // namespace oz
