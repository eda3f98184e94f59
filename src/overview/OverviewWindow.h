#pragma once

#include "db/DbConnection.h"
#include "db/DbQuery.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;

namespace oz {

class Clock;
class DocumentOpener;
class ErrorReporter;
class NoticeGrid;
class NotePopup;
class SkinnedMenu;
struct NoticeRow;

// The overview of notices: a coloured, sortable grid of the rows one of
// the tray's six commands selected, with marking, documents, the note popup
// and printing. Shown modally; its query runs on the main connection.
class OverviewWindow : public QDialog
{
    Q_OBJECT
public:
    struct Env
    {
        DbConnection& mainConnection;
        const ErrorReporter& errors;
        const Clock& clock;
        NotePopup& popup;
        // fetches and opens documents for the two buttons
        std::function<std::unique_ptr<DocumentOpener>(OverviewWindow&)> openerFactory;
        // shows the print preview of the rows
        std::function<void(const QVector<NoticeRow>&)> printPreview;
    };
    explicit OverviewWindow(Env env);
    ~OverviewWindow() override;

    // The window's own connection, which carries only the stamping statement
    // of the six commands.
    DbConnection& ownConnection() { return m_ownConnection; }
    // The list, bound to the main connection.
    DbQuery& list() { return m_list; }
    NoticeGrid& grid() { return *m_grid; }
    // " zobrazovat kompletní obsah sloupce v okně"
    QCheckBox& wholeCellsBox() { return *m_wholeCells; }

    // "storno", "zobrazit: doklad na vědomí", "zobrazit: příkaz/externí
    // objednávka/výkupní list"
    void suiButton1Click();
    void suiButton2Click();
    void suiButton3Click();
    void RxDBGrid1TitleClick(int column);
    void RxDBGrid1MouseUp(Qt::MouseButton button, const QPoint& gridPos);
    // "Označit jako shlédnutou", "Označit jako neshlédnutou", "Tisk vybraných
    // záznamů"
    void Oznaitjakoshldnutou1Click();
    void Oznaitjakoneshldnutou1Click();
    void iskvybranchzznam1Click();

    // The rows in the grid's order, with the selected ones marked.
    QVector<NoticeRow> reportRows() const;

    static constexpr int windowWidth = 868;
    static constexpr int windowHeight = 788;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void mark(bool seen);
    void buildControls();
    void removeMarker(int column);

    Env m_env;
    DbConnection m_ownConnection; // Zmysqldatabase2
    DbQuery m_list;               // ZMysqlQuery1
    NoticeGrid* m_grid;           // RxDBGrid1
    QCheckBox* m_wholeCells;      // suiCheckBox1
    QPushButton* m_orderButton;   // suiButton3
    QPushButton* m_noticeButton;  // suiButton2
    QPushButton* m_cancelButton;  // suiButton1
    SkinnedMenu* m_gridMenu;      // suiPopupMenu1
    QAction* m_markSeen;          // Oznaitjakoshldnutou1
    QAction* m_markUnseen;        // Oznaitjakoneshldnutou1
    QAction* m_printSelected;     // iskvybranchzznam1
};

} // namespace oz
