/*
 * A modal dialog that shows the list query in a grid, with a button bar and a context menu.
 * Buttons, double-click and menu commands go through a wrapper that ignores them while either
 * connection is busy and runs them under the error reporter. Showing the window places it at the
 * bottom right, connects the own connection, opens the list unsorted on its last record, strips
 * old sort markers and sets the time formats. Title clicks sort by one field at a time, mouse
 * releases open the note popup, marking runs one statement per selected id, and reportRows feeds
 * printing.
 */
#include "overview/OverviewWindow.h"

#include "db/DbError.h"
#include "overview/DocumentOpener.h"
#include "overview/NotePopup.h"
#include "overview/NoticeGrid.h"
#include "overview/NoticeModel.h"
#include "platform/Clock.h"
#include "platform/DateText.h"
#include "platform/ErrorReporter.h"
#include "platform/Fonts.h"
#include "platform/QtTexts.h"
#include "platform/Taskbar.h"
#include "report/NoticeReport.h"
#include "ui/TrayMenu.h"
#include "watch/NoticeStatements.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace oz {

namespace {
// Two characters long, which removeMarker relies on when it cuts them off.
const QString kMarker = QStringLiteral(" •"); // a blank and a bullet
const QString kTimeFormat = QStringLiteral("dd.mm.yyyy hh:nn");
} // namespace

OverviewWindow::OverviewWindow(Env env) : m_env(std::move(env))
{
    setObjectName(QStringLiteral("TForm2"));
    Fonts::ensureWindowsFonts();
    QtTexts::ensureCzech();
    Taskbar::keepOff(this);
    setWindowTitle(QStringLiteral("Doklady na vědomí"));
    setModal(true);
    setFixedSize(windowWidth, windowHeight);
    m_list.setObjectName(QStringLiteral("ZMysqlQuery1"));
    // The list runs on the main connection; the own connection is left for stamping.
    m_list.setConnection(&m_env.mainConnection);
    buildControls();
}

OverviewWindow::~OverviewWindow()
{
    // The grid reads the query, which is a member and goes before the
    // dialog's children would: take the grid down first.
    delete m_grid;
}

void OverviewWindow::buildControls()
{
    setStyleSheet(QStringLiteral("QDialog { background: #804000; }"));
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("suiImagePanel1"));
    panel->setGeometry(12, 10, 804, 722);
    m_grid = new NoticeGrid(m_list, panel);
    // The grid fills the panel except for the 41-pixel button bar below it.
    m_grid->setGeometry(0, 0, 804, 722 - 41);

    auto* bar = new QWidget(panel);
    bar->setObjectName(QStringLiteral("suiImagePanel2"));
    bar->setGeometry(0, 722 - 41, 804, 41);
    bar->setAutoFillBackground(true);
    bar->setStyleSheet(QStringLiteral(
        "QWidget#suiImagePanel2 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #FFFFFF, stop:1 #E6A202); }"));

    m_wholeCells = new QCheckBox(QStringLiteral(" zobrazovat kompletní obsah sloupce v okně"), bar);
    m_wholeCells->setObjectName(QStringLiteral("suiCheckBox1"));
    m_wholeCells->move(20, 12);
    m_wholeCells->adjustSize();

    // Each button is parented to the bar, which owns it.
    const auto button = [bar](const char* name, const QString& text, const QRect& r, int points) {
        auto* b = new QPushButton(text, bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(r);
        QFont f(QStringLiteral("Tahoma"));
        f.setPointSize(points);
        b->setFont(f);
        b->setStyleSheet(QStringLiteral(
            "QPushButton { color: black; border: 1px solid #9B5E00; border-radius: 3px;"
            " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #E6A202); "
            "}"
            "QPushButton:hover { background: #FFC246; }"));
        return b;
    };
    m_orderButton =
        button("suiButton3", QStringLiteral("zobrazit: příkaz/externí\nobjednávka/výkupní list"),
               QRect(410, 9, 139, 27), 7);
    m_noticeButton = button("suiButton2", QStringLiteral("zobrazit:\ndoklad na vědomí"),
                            QRect(557, 9, 139, 27), 7);
    m_cancelButton = button("suiButton1", QStringLiteral("storno"), QRect(703, 9, 82, 27), 8);

    m_gridMenu = new SkinnedMenu(QString(), this);
    m_gridMenu->setObjectName(QStringLiteral("suiPopupMenu1"));
    m_markSeen = m_gridMenu->addAction(QStringLiteral("Označit jako shlédnutou"));
    m_markSeen->setObjectName(QStringLiteral("Oznaitjakoshldnutou1"));
    m_markUnseen = m_gridMenu->addAction(QStringLiteral("Označit jako neshlédnutou"));
    m_markUnseen->setObjectName(QStringLiteral("Oznaitjakoneshldnutou1"));
    m_gridMenu->addSeparator();
    m_printSelected = m_gridMenu->addAction(QStringLiteral("Tisk vybraných záznamů"));
    m_printSelected->setObjectName(QStringLiteral("iskvybranchzznam1"));

    // Wraps a member handler so that an exception it throws is reported by the error guard instead
    // of leaving the slot.
    const auto guarded = [this](void (OverviewWindow::*handler)()) {
        return [this, handler] {
            // A second command while one waits on the server is not taken:
            // the server carries one statement of a connection at a time.
            if (m_env.mainConnection.busy() || m_ownConnection.busy())
                return;
            m_env.errors.guard([this, handler] { (this->*handler)(); });
        };
    };
    connect(m_cancelButton, &QPushButton::clicked, this, guarded(&OverviewWindow::suiButton1Click));
    connect(m_noticeButton, &QPushButton::clicked, this, guarded(&OverviewWindow::suiButton2Click));
    connect(m_orderButton, &QPushButton::clicked, this, guarded(&OverviewWindow::suiButton3Click));
    // Double-clicking a row does the same as the notice button.
    connect(m_grid, &NoticeGrid::rowDoubleClicked, this, guarded(&OverviewWindow::suiButton2Click));
    connect(m_markSeen, &QAction::triggered, this,
            guarded(&OverviewWindow::Oznaitjakoshldnutou1Click));
    connect(m_markUnseen, &QAction::triggered, this,
            guarded(&OverviewWindow::Oznaitjakoneshldnutou1Click));
    connect(m_printSelected, &QAction::triggered, this,
            guarded(&OverviewWindow::iskvybranchzznam1Click));
    // Title clicks and mouse releases skip the busy check; they only get the error guard.
    connect(m_grid, &NoticeGrid::titleClicked, this, [this](int column) {
        m_env.errors.guard([this, column] { RxDBGrid1TitleClick(column); });
    });
    connect(m_grid, &NoticeGrid::mouseReleased, this, [this](Qt::MouseButton b, const QPoint& p) {
        m_env.errors.guard([this, b, p] { RxDBGrid1MouseUp(b, p); });
    });
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_gridMenu->popup(m_grid->viewport()->mapToGlobal(p)); });
    // With the box unchecked, a popup that is showing would no longer match the setting, so it is
    // closed.
    connect(m_wholeCells, &QCheckBox::toggled, this, [this](bool on) {
        if (!on && m_env.popup.isShowing())
            m_env.popup.closePopup();
    });
}

void OverviewWindow::showEvent(QShowEvent* event)
{
    // The base class handles the show first. If FormShow throws, the reject is queued with a
    // zero-delay timer so that it runs after the show event returns.
    QDialog::showEvent(event);
    try {
        FormShow();
    } catch (const std::exception& e) {
        m_env.errors.show(e);
        // nothing to list: do not leave an empty window standing
        QTimer::singleShot(0, this, &QDialog::reject);
    }
}

void OverviewWindow::FormShow()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Bottom right of the available area with a 10-pixel margin. For an area of 1920 by 1040
        // at 0,0 and the fixed 868 by 788 window, x = 1042 and y = 242. qMax keeps the top inside
        // the area when the window is taller than it.
        move(area.x() + area.width() - width() - 10,
             area.y() + qMax(0, area.height() - height() - 10));
    }
    m_grid->setFocus();
    m_ownConnection.Connect();
    // Each showing starts unsorted; the titles live on in the model, so any markers left from an
    // earlier showing are stripped below.
    m_list.setSortedFields(QString());
    m_list.Open();
    m_list.Last();
    m_grid->viewport()->update();
    NoticeModel& model = m_grid->noticeModel();
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.title(c).endsWith(kMarker))
            removeMarker(c);
    // The formats are set on the fields of the freshly opened result; mark sets them again after a
    // session renewal.
    showTimes();
}

void OverviewWindow::showTimes()
{
    for (const char* name : {"odeslano", "avizovano", "vzatooznamky"})
        m_list.FieldByName(QString::fromLatin1(name)).setDisplayFormat(kTimeFormat);
}

void OverviewWindow::removeMarker(int column)
{
    NoticeModel& model = m_grid->noticeModel();
    const QString t = model.title(column);
    // Removes the two characters of kMarker, so "firma •" becomes "firma".
    model.setTitle(column, t.left(t.size() - 2));
}

void OverviewWindow::suiButton1Click()
{
    if (m_env.popup.isShowing())
        m_env.popup.closePopup();
    accept();
}

void OverviewWindow::RxDBGrid1TitleClick(int column)
{
    NoticeModel& model = m_grid->noticeModel();
    const QString field = model.fieldName(column);
    // Clicking the sorted column again clears the sort and its marker.
    if (m_list.SortedFields() == field) {
        m_list.setSortedFields(QString());
        removeMarker(column);
        return;
    }
    // Only one field is sorted at a time, so the previously sorted column loses its marker before
    // this column gets one.
    for (int c = 0; c < model.columnCount(); ++c)
        if (!m_list.SortedFields().isEmpty() && model.fieldName(c) == m_list.SortedFields())
            removeMarker(c);
    m_list.setSortedFields(field);
    model.setTitle(column, model.title(column) + kMarker);
}

void OverviewWindow::RxDBGrid1MouseUp(Qt::MouseButton button, const QPoint& gridPos)
{
    // The right button is left to the context menu.
    if (button == Qt::RightButton)
        return;
    const auto [column, row] = m_grid->cellAt(gridPos);
    // cellAt counts the indicator as grid column 0, so the note column is 9. Unless the box is
    // checked, only the note cell opens a popup.
    if (!m_wholeCells->isChecked() && column != NoticeModel::noteColumn + 1)
        return;
    // A popup that is waiting to close is closed at once, before anything else.
    if (m_env.popup.closeTimerRunning())
        m_env.popup.closePopup();
    // The indicator column, the title row, points outside the cells (-1) and a closed list end
    // here.
    if (column < 1 || row < 0 || !m_list.Active())
        return;
    // The grid column minus one is the model column. The text comes from the list's current
    // record.
    const QString field = m_grid->noticeModel().fieldName(column - 1);
    const QString text = m_list.FieldByName(field).AsString();
    // The anchor is the click point shifted by the window frame's top-left corner and by 10 pixels
    // in each direction.
    const QPoint anchor(gridPos.x() + frameGeometry().left() + 10,
                        gridPos.y() + frameGeometry().top() + 10);
    m_env.popup.showText(text, anchor);
}

void OverviewWindow::mark(bool seen)
{
    // Without an id field there is nothing to address the statements by.
    const DbField* idField = m_list.findField(QStringLiteral("id"));
    if (!m_list.Active() || !idField)
        return;
    // Refresh may move the cursor, so the current id is kept to find the record again afterwards.
    const qint64 current = m_list.FieldByName(QStringLiteral("id")).AsLargeInt();
    QList<qint64> ids;
    // All ids are collected from the selection's bookmarks before any statement runs or the list
    // refreshes.
    for (BookmarkId b : m_grid->selectedRows())
        ids << m_list.textAt(m_list.positionOf(b), idField->index()).toLongLong();
    bool sessionRenewed = false;
    // Each id gets its own statement. One renewal is enough to set the formats again. An exception
    // stops the remaining ids and leaves the refresh undone.
    for (qint64 id : ids)
        sessionRenewed |= runMarking(seen ? NoticeStatements::markSeen(
                                                id, timestampText(m_env.clock.now()))
                                          : NoticeStatements::markUnseen(id));
    m_list.Refresh();
    // A new session lists the rows afresh, without the columns' formats.
    if (sessionRenewed)
        showTimes();
    // back on the notice the cursor was on, when it is still listed
    const int idIndex = m_list.FieldByName(QStringLiteral("id")).index();
    // Positions count from 0 and RecNo from 1. If the id is no longer listed, the cursor stays
    // where Refresh left it.
    for (int pos = 0; pos < m_list.RecordCount(); ++pos)
        if (m_list.textAt(pos, idIndex).toLongLong() == current) {
            m_list.setRecNo(pos + 1);
            break;
        }
}

bool OverviewWindow::runMarking(const QStringList& statement)
{
    // Marking runs on the list's connection, which is the main connection, not the own one.
    DbConnection& connection = *m_list.Connection();
    const auto run = [&] {
        DbQuery q;
        q.setConnection(&connection);
        q.SQL().setLines(statement);
        q.Execute();
    };
    try {
        run();
        return false;
    } catch (const DbError& e) {
        // Any other database error goes to the caller unchanged.
        if (!e.serverUnreachable())
            throw;
    }
    // The server went away while the statement ran (a cluster node that
    // died, a session cut): the statement gives the same result however often
    // it runs, so it goes once more on a new session, which the load balancer
    // may give to another node. A second failure is told.
    connection.Disconnect();
    run();
    // True tells mark that the session was renewed.
    return true;
}

void OverviewWindow::Oznaitjakoshldnutou1Click()
{
    mark(true);
}

void OverviewWindow::Oznaitjakoneshldnutou1Click()
{
    mark(false);
}

void OverviewWindow::suiButton2Click()
{
    // Each click gets a fresh opener from the factory, which is destroyed at the end of the
    // statement.
    m_env.openerFactory(*this)->suiButton2Click();
}

void OverviewWindow::suiButton3Click()
{
    m_env.openerFactory(*this)->suiButton3Click();
}

QVector<NoticeRow> OverviewWindow::reportRows() const
{
    QVector<NoticeRow> rows;
    if (!m_list.Active())
        return rows;
    auto& q = const_cast<DbQuery&>(m_list);
    const auto index = [&q](const char* name) {
        const DbField* f = q.findField(QString::fromLatin1(name));
        return f ? f->index() : -1;
    };
    // A field missing from the select gets -1, and its text stays empty.
    const int znazevm = index("znazevm"), doklad = index("doklad"), typ = index("ztypdokladu"),
              odeslano = index("odeslano"), ico = index("ico"), firma = index("firma"),
              poznamka = index("poznamka");
    const auto text = [&q](int pos, int field) {
        return field < 0 ? QString() : q.textAt(pos, field);
    };
    for (int pos = 0; pos < q.RecordCount(); ++pos) {
        NoticeRow r;
        r.znazevm = text(pos, znazevm);
        r.doklad = text(pos, doklad);
        r.ztypdokladu = text(pos, typ);
        // The send time is parsed from the raw cell bytes according to the field's kind. A null or
        // unparsable cell leaves odeslano as NoticeRow sets it.
        if (odeslano >= 0) {
            const DbQuery::CellView c = q.cellAt(pos, odeslano);
            if (const auto parts = c.isNull
                                       ? std::nullopt
                                       : Cell::parseParts(q.field(odeslano).kind(), c.data, c.size))
                r.odeslano = QDateTime(parts->date(), parts->time());
        }
        r.ico = text(pos, ico);
        r.firma = text(pos, firma);
        r.poznamka = text(pos, poznamka);
        // The flag comes from the grid's selection list, checked by position.
        r.selected = m_grid->isRowSelected(pos);
        rows << r;
    }
    return rows;
}

void OverviewWindow::iskvybranchzznam1Click()
{
    // With no preview function set, printing does nothing.
    if (m_env.printPreview)
        m_env.printPreview(reportRows());
}

} // namespace oz
