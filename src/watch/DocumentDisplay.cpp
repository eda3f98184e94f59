/*
 * Shows one document by connecting, measuring it on the server, fetching its content, writing it
 * to the application's data folder, disconnecting and handing the file to the shell. A failed
 * connection and a missing document go to the message box. Errors raised by the size check or the
 * write are not caught here and pass on to the caller.
 */
#include "watch/DocumentDisplay.h"

#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "watch/DocumentFetch.h"
#include "watch/NoticeStatements.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace oz {

DocumentDisplay::DocumentDisplay(DbConnection& connection, DbQuery& query, QString appDir,
                                 MessageBox& box, Shell& shell)
    : m_connection(connection), m_query(query), m_appDir(std::move(appDir)), m_box(box),
      m_shell(shell), m_documentLimit(DocumentFetch::defaultLimit())
{}

void DocumentDisplay::mainMessage(MessageBox& box, const QString& text)
{
    box.show(QStringLiteral("Vorna05"), text, MessageBox::Icon::Stop);
}

QString DocumentDisplay::documentFile() const
{
    // m_appDir is joined without a separator, so it must end with one; cleanPath then collapses
    // any doubled separators.
    return QDir::cleanPath(m_appDir + QStringLiteral("data/dok.pdf"));
}

void DocumentDisplay::show(const QString& typ, const QString& number)
{
    try {
        m_connection.Connect();
    } catch (const std::exception&) {
        mainMessage(m_box, QStringLiteral("Chyba připojení k SQL!"));
        return;
    }
    const QString notFound = QStringLiteral("Doklad ") + number + QStringLiteral(" nenalezen!");
    const QString condition = NoticeStatements::noticeDocument(typ, number);
    m_query.Close();
    m_query.SQL().clear();
    // The size is checked before the content query opens, so an oversized document raises Error
    // here before any of its bytes are fetched.
    DocumentFetch::checkSize(m_connection, condition, QStringLiteral("Doklad ") + number,
                             m_documentLimit);
    m_query.SQL().setLines(NoticeStatements::documentContentAndId(condition));
    m_query.Open();
    // No matching row means the document does not exist; the user gets the not-found message.
    if (m_query.IsEmpty()) {
        m_query.Close();
        mainMessage(m_box, notFound);
        return;
    }
    QDir().mkpath(m_appDir + QStringLiteral("data"));
    const QString path = documentFile();
    DocumentFetch::writeCell(m_query.FieldByName(QStringLiteral("obsah")), path);
    m_query.Close();
    m_connection.Disconnect();
    QCoreApplication::processEvents();
    // The file is checked again after writing and processing events, and the not-found message is
    // shown if it is absent.
    if (QFile::exists(path))
        m_shell.openFile(path);
    else
        mainMessage(m_box, notFound);
}

} // namespace oz
