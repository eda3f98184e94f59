#pragma once

#include "db/DbQuery.h"

#include <QStyledItemDelegate>
#include <QTableView>
#include <vector>

namespace oz {

class NoticeModel;

// Paints the grid's cells: highlighted rows (selected, or current while the
// grid has the focus) in the selection colours, except a note cell with
// text, which stays red with yellow text.
class NoticeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The overview grid: read-only, whole rows, several rows selectable. The
// selection list is kept apart from the current row: a click selects only
// that row, Ctrl-click adds or removes one, Shift with the arrows extends
// from the current row, the arrows alone clear it.
class NoticeGrid : public QTableView
{
    Q_OBJECT
public:
    NoticeGrid(DbQuery& query, QWidget* parent = nullptr);

    NoticeModel& noticeModel() const { return *m_model; }
    // The selection list: bookmarks of the selected rows, in the order in
    // which they stood in the grid when they were added.
    const std::vector<BookmarkId>& selectedRows() const { return m_selected; }
    bool isRowSelected(int row) const;
    void clearSelectionList();
    void selectRow(int row, bool add);

    // The grid's own coordinates of a point: grid column (0 the indicator)
    // and grid row (0 the titles); -1 outside the cells.
    QPair<int, int> cellAt(const QPoint& gridPos) const;

signals:
    void titleClicked(int column);
    void mouseReleased(Qt::MouseButton button, const QPoint& gridPos);
    void rowDoubleClicked();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void syncSelectionList();
    void showSelectionList();
    void followQuery();

    DbQuery& m_query;
    NoticeModel* m_model;
    std::vector<BookmarkId> m_selected;
    bool m_syncing = false;
};

} // namespace oz
