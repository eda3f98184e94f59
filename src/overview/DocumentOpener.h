#pragma once

#include <QPair>
#include <QString>
#include <QStringList>

namespace oz {

class Clock;
class DbConnection;
class DbQuery;
class MessageBox;
class NoticeGrid;
class NotePopup;
class Processes;
class Shell;

// The overview's two document buttons: one selected notice opens its
// document (and counts as announced); several are merged into one PDF by
// pdftk and opened.
class DocumentOpener
{
public:
    struct Env
    {
        DbConnection& overviewConnection; // a connection test only
        DbQuery& query;                   // the overview's list
        NoticeGrid& grid;
        NotePopup& popup;
        QString appDir;
        MessageBox& box;
        Shell& shell;
        Processes& processes;
        const Clock& clock;
    };
    explicit DocumentOpener(Env env) : m_env(std::move(env)) {}

    void suiButton2Click(); // the notice's own document
    void suiButton3Click(); // the related order document

    // pdfm/pdftk beside the program when it is there, else pdftk from PATH.
    QString mergeProgram() const;

private:
    enum class Kind { Notice, Order };
    void open(Kind kind);
    // The condition of the button's document select, after "where".
    QString documentCondition(Kind kind, const QString& number, const QString& typ) const;
    // Opens the select on `q`.
    void openDocumentSelect(DbQuery& q, Kind kind, const QString& number, const QString& typ) const;
    void single(Kind kind);
    void merge(Kind kind);
    QString notFound(Kind kind, const QString& numbers) const;
    // The number (and type) the button looks the document up by, from the
    // current row.
    QPair<QString, QString> key(Kind kind) const;

    Env m_env;
};

} // namespace oz
