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

    DbConnection Zmysqldatabase2; // carries only the stamping statement
    DbQuery ZMysqlQuery1;         // bound to the main connection

    NoticeGrid* RxDBGrid1;
    QCheckBox* suiCheckBox1;
    QPushButton* suiButton3; // order document
    QPushButton* suiButton2; // notice document
    QPushButton* suiButton1; // storno
    SkinnedMenu* suiPopupMenu1;
    QAction* Oznaitjakoshldnutou1;
    QAction* Oznaitjakoneshldnutou1;
    QAction* iskvybranchzznam1;

    void suiButton1Click();
    void suiButton2Click();
    void suiButton3Click();
    void RxDBGrid1TitleClick(int column);
    void RxDBGrid1MouseUp(Qt::MouseButton button, const QPoint& gridPos);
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
    // Runs one marking statement; true when it took a new session.
    bool runMarking(const QString& statement);
    void showTimes();
    void buildControls();
    void removeMarker(int column);

    Env m_env;
};

} // namespace oz
