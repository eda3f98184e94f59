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
    explicit DocumentOpener(Env env);

    void suiButton2Click(); // the notice's own document
    void suiButton3Click(); // the related order document

    // pdfm/pdftk beside the program when it is there, else pdftk from PATH.
    QString mergeProgram() const;
    // The most bytes a document may hold; larger ones are refused unread.
    void setDocumentLimit(qint64 bytes) { m_documentLimit = bytes; }

private:
    enum class Kind { Notice, Order };
    void open(Kind kind);
    // The condition of the button's document select, after "where".
    QString documentCondition(Kind kind, const QString& number, const QString& typ) const;
    // Measures the documents, then opens the select on `q`.
    void openDocumentSelect(DbQuery& q, Kind kind, const QString& number, const QString& typ) const;
    void single(Kind kind);
    void merge(Kind kind);
    QString subject(Kind kind, const QString& numbers) const; // "Doklad 123"
    QString notFound(Kind kind, const QString& numbers) const;
    // The number (and type) the button looks the document up by, from the
    // current row.
    QPair<QString, QString> key(Kind kind) const;

    Env m_env;
    qint64 m_documentLimit;
};

} // namespace oz
