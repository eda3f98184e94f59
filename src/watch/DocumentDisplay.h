#pragma once

#include <QString>

namespace oz {

class DbConnection;
class DbQuery;
class MessageBox;
class Shell;

// Fetches a document's PDF from the document table into "data/dok.pdf"
// under the Application directory and hands it to the desktop's viewer.
// Messages go to the main message box; other errors are raised.
class DocumentDisplay
{
public:
    DocumentDisplay(DbConnection& connection, DbQuery& query, QString appDir, MessageBox& box,
                    Shell& shell);
    void show(const QString& typ, const QString& number);

    QString documentFile() const;
    // The most bytes a document may hold; larger ones are refused unread.
    void setDocumentLimit(qint64 bytes) { m_documentLimit = bytes; }
    static void mainMessage(MessageBox& box, const QString& text);

private:
    DbConnection& m_connection;
    DbQuery& m_query;
    QString m_appDir;
    MessageBox& m_box;
    Shell& m_shell;
    qint64 m_documentLimit;
};

} // namespace oz
