/*
 * Shows the overview query in a table whose selection and cursor stay tied to the query. The grid
 * keeps its own list of selected rows as bookmarks in list order. That list is rebuilt from the
 * selection model after every change and pushed back onto it after a re-sort; a model reset
 * empties it. The view's current row sets the query's record number, and the query's
 * currentChanged moves the view back, each side checking first so the two do not chase each other.
 * The delegate paints note rows red whatever their selection.
 */
#include "overview/NoticeGrid.h"

#include "overview/NoticeModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <set>

namespace oz {

void NoticeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget);
    // A row counts as highlighted when it is selected or, while the view has focus, when it holds
    // the current index, so the cursor row shows even with no selection.
    const bool highlighted =
        (opt.state & QStyle::State_Selected) ||
        (view && view->hasFocus() && view->currentIndex().row() == index.row());
    QColor ground, text;
    if (index.data(NoticeModel::HasNoteRole).toBool()) {
        // a note shows in red whether the row is highlighted or not
        ground = NoticeModel::noteGround;
        text = NoticeModel::noteText;
    } else if (highlighted) {
        ground = opt.palette.color(QPalette::Active, QPalette::Highlight);
        text = opt.palette.color(QPalette::Active, QPalette::HighlightedText);
    } else {
        // Outside notes and highlighting, the model's own background and foreground colours are
        // used.
        ground = index.data(Qt::BackgroundRole).value<QColor>();
        text = index.data(Qt::ForegroundRole).value<QColor>();
    }
    painter->save();
    painter->fillRect(opt.rect, ground);
    // Cells are narrow: the text starts 2 pixels in and is cut at the
    // cell's edge rather than shortened with an ellipsis.
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    painter->setPen(text);
    painter->drawText(opt.rect.adjusted(2, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter, opt.text);
    painter->restore();
}

NoticeGrid::NoticeGrid(DbQuery& query, QWidget* parent)
    : QTableView(parent), m_query(query), m_model(new NoticeModel(query, this))
{
    setObjectName(QStringLiteral("RxDBGrid1"));
    setModel(m_model);
    setItemDelegate(new NoticeDelegate(this));
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    // Extended selection lets Ctrl and Shift build multi-row selections; selectionCommand below
    // narrows what plain navigation keys do.
    setSelectionMode(ExtendedSelection);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    setStyleSheet(QStringLiteral(
        "QTableView { background: #9B5E00; color: white; gridline-color: #5A3700; }"
        "QHeaderView::section { background: #804000; color: #FFFF00; border: 0;"
        " border-right: 1px solid #5A3700; border-bottom: 1px solid #5A3700; padding: 0 2px; }"
        "QHeaderView { background: #804000; }"
        "QTableCornerButton::section { background: #804000; border: 0; }"));
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setCursor(Qt::PointingHandCursor);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at the font height plus 4 pixels, for example 13 + 4 = 17.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setFixedWidth(12);
    verticalHeader()->setSectionsClickable(false);
    viewport()->setCursor(Qt::ArrowCursor);
    const auto& cols = NoticeModel::columns();
    for (int c = 0; c < int(cols.size()); ++c)
        setColumnWidth(c, cols[size_t(c)].width);

    // A click on a column title is forwarded to titleClicked.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &NoticeGrid::titleClicked);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { syncSelectionList(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // Rows read anew: a list of bookmarks would name other rows now.
        m_selected.clear();
        followQuery();
    });
    // After a re-sort, the same bookmarks sit on new rows, so the saved list is pushed back onto
    // the selection and the cursor follows the query again.
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] {
        showSelectionList();
        followQuery();
    });
    connect(&m_query, &DbQuery::currentChanged, this, &NoticeGrid::followQuery);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid())
            emit rowDoubleClicked();
    });
    viewport()->installEventFilter(this);
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);
}

bool NoticeGrid::isRowSelected(int row) const
{
    // Compares bookmarks rather than row numbers, so the answer still holds after the list is
    // re-sorted.
    const BookmarkId b = m_query.bookmarkAt(row);
    return std::find(m_selected.begin(), m_selected.end(), b) != m_selected.end();
}

void NoticeGrid::clearSelectionList()
{
    m_selected.clear();
    showSelectionList();
}

void NoticeGrid::selectRow(int row, bool add)
{
    const QModelIndex i = m_model->index(row, 0);
    // NoUpdate moves only the current index; the selection is then set separately, toggling the
    // row when adding and replacing the whole selection otherwise.
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    selectionModel()->select(
        i, (add ? QItemSelectionModel::Toggle : QItemSelectionModel::ClearAndSelect) |
               QItemSelectionModel::Rows);
}

void NoticeGrid::syncSelectionList()
{
    // Skipped while showSelectionList rewrites the selection, whose changes would otherwise be fed
    // back into the list.
    if (m_syncing)
        return;
    std::set<BookmarkId> now;
    // selectedRows counts only rows selected in every column, which SelectRows makes the normal
    // case.
    for (const QModelIndex& r : selectionModel()->selectedRows())
        now.insert(m_query.bookmarkAt(r.row()));
    // Entries no longer selected are dropped, and the rest keep their existing order.
    m_selected.erase(std::remove_if(m_selected.begin(), m_selected.end(),
                                    [&now](BookmarkId b) { return !now.count(b); }),
                     m_selected.end());
    std::vector<BookmarkId> added;
    for (BookmarkId b : now)
        if (std::find(m_selected.begin(), m_selected.end(), b) == m_selected.end())
            added.push_back(b);
    // Each new bookmark goes before the first entry lying further down the list, keeping
    // m_selected in list order: with rows 2 and 7 held, a new row 5 lands between them.
    for (BookmarkId b : added) {
        const int pos = m_query.positionOf(b);
        auto at = std::find_if(m_selected.begin(), m_selected.end(),
                               [&](BookmarkId o) { return m_query.positionOf(o) > pos; });
        m_selected.insert(at, b);
    }
}

void NoticeGrid::showSelectionList()
{
    m_syncing = true;
    QItemSelection selection;
    for (BookmarkId b : m_selected) {
        const int row = m_query.positionOf(b);
        // A bookmark whose row has vanished (position below 0) is left out of the view's selection
        // but stays in the list.
        if (row >= 0)
            selection.select(m_model->index(row, 0),
                             m_model->index(row, m_model->columnCount() - 1));
    }
    // ClearAndSelect replaces the whole selection, so the view shows exactly the list.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

void NoticeGrid::followQuery()
{
    // An inactive or empty query has no record to follow.
    if (!m_query.Active() || m_query.IsEmpty())
        return;
    // RecNo counts from 1 and rows from 0, and the current column is kept or falls back to 0:
    // RecNo 5 with no current index gives row 4, column 0.
    const QModelIndex want = m_model->index(m_query.RecNo() - 1, qMax(0, currentIndex().column()));
    // Only a real move touches the view, which keeps this from looping with currentChanged.
    if (want != currentIndex()) {
        selectionModel()->setCurrentIndex(want, QItemSelectionModel::NoUpdate);
        scrollTo(want);
    }
}

void NoticeGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The reverse direction: a new current row sets the query's record number, skipped when the
    // two already agree.
    if (current.isValid() && m_query.Active() && current.row() != m_query.RecNo() - 1)
        m_query.setRecNo(current.row() + 1);
    // Repaints because the delegate highlights the current row, which a selection update alone
    // would not redraw.
    viewport()->update();
}

QItemSelectionModel::SelectionFlags NoticeGrid::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const
{
    // Navigation keys without Shift clear the selection instead of selecting the new row; with
    // Shift held, the default behaviour extends the selection.
    if (event && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                           key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown ||
                           key->key() == Qt::Key_Home || key->key() == Qt::Key_End;
        if (arrow && !(key->modifiers() & Qt::ShiftModifier))
            return QItemSelectionModel::Clear;
    }
    return QTableView::selectionCommand(index, event);
}

// Maps a point in grid coordinates to a 1-based column and row, where 0 means the row indicator or
// the title bar and -1,-1 means no cell; for example, a point in the title above the first column
// gives column 1, row 0.
QPair<int, int> NoticeGrid::cellAt(const QPoint& gridPos) const
{
    const QRect vp = viewport()->geometry();
    const int titleHeight = horizontalHeader()->height();
    const int indicatorWidth = verticalHeader()->width();
    int column = -1, row = -1;
    const int x = gridPos.x() - vp.left();
    const int y = gridPos.y() - vp.top();
    // Only the strip left of the viewport and within the indicator's width is column 0; other
    // points to the right are mapped through columnAt.
    if (gridPos.x() >= 0 && gridPos.x() < vp.left() && gridPos.x() < indicatorWidth)
        column = 0;
    else if (x >= 0) {
        const int c = columnAt(x);
        column = c < 0 ? -1 : c + 1;
    }
    if (gridPos.y() >= 0 && gridPos.y() < vp.top() && gridPos.y() < titleHeight)
        row = 0;
    else if (y >= 0) {
        const int r = rowAt(y);
        row = r < 0 ? -1 : r + 1;
    }
    if (column < 0 || row < 0)
        return {-1, -1};
    return {column, row};
}

bool NoticeGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Releases on the viewport and on both headers' viewports are reported in grid coordinates,
    // ready for cellAt, and the event still passes on.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        // The press has already made the clicked row current.
        if (w)
            emit mouseReleased(me->button(), w->mapTo(this, me->position().toPoint()));
    }
    return QTableView::eventFilter(watched, event);
}

void NoticeGrid::mousePressEvent(QMouseEvent* event)
{
    // The right button opens the context menu for the rows already
    // selected; it neither selects nor moves the cursor.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void NoticeGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // Repaints on focus changes, since the delegate's current-row highlight depends on whether the
    // view has focus.
    viewport()->update();
}

void NoticeGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

} // namespace oz
