/*
 * Opens the documents behind the overview's selected rows. open checks the selection, closes the
 * note popup and tests the connection, then hands one selected row to single and several to merge.
 * Both look each document up through openDocumentSelect, which runs the size check before reading
 * any content. single writes the document to data/dok.pdf, stamps the row as opened and returns
 * the list to the same row after a refresh. merge writes numbered parts, joins them with pdftk
 * into doklady/prehledd.pdf and opens that file.
 */
#include "overview/DocumentOpener.h"

#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "overview/NotePopup.h"
#include "overview/NoticeGrid.h"
#include "platform/Clock.h"
#include "platform/DateText.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "platform/SafeFile.h"
#include "platform/Shell.h"
#include "watch/DocumentDisplay.h"
#include "watch/DocumentFetch.h"
#include "watch/NoticeStatements.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace oz {

// The limit starts at DocumentFetch's default until setDocumentLimit changes it.
DocumentOpener::DocumentOpener(Env env)
    : m_env(std::move(env)), m_documentLimit(DocumentFetch::defaultLimit())
{}

QString DocumentOpener::subject(Kind kind, const QString& numbers) const
{
    // The numbers are appended as given, so merge can pass a comma-joined list of every number it
    // looked for.
    return (kind == Kind::Notice ? QStringLiteral("Doklad ") : QStringLiteral("Příkaz ")) + numbers;
}

QString DocumentOpener::notFound(Kind kind, const QString& numbers) const
{
    return subject(kind, numbers) + QStringLiteral(" nenalezen!");
}

QString DocumentOpener::documentCondition(Kind kind, const QString& number,
                                          const QString& typ) const
{
    // A notice is found by its type and number, an order by its number alone, so typ is ignored
    // for orders.
    return kind == Kind::Notice ? NoticeStatements::noticeDocument(typ, number)
                                : NoticeStatements::orderDocument(number);
}

void DocumentOpener::openDocumentSelect(DbQuery& q, Kind kind, const QString& number,
                                        const QString& typ) const
{
    const QString condition = documentCondition(kind, number, typ);
    // The size check runs before the content select is opened, so a document over m_documentLimit
    // is refused unread.
    DocumentFetch::checkSize(*m_env.query.Connection(), condition, subject(kind, number),
                             m_documentLimit);
    // q borrows the list's connection rather than opening one of its own.
    q.setConnection(m_env.query.Connection());
    q.SQL().setLines(NoticeStatements::documentContent(condition));
    q.Open();
}

QString DocumentOpener::mergeProgram() const
{
    // appDir is joined with no separator between, so it must end in one; cleanPath then normalises
    // the joined path.
    const QString local = QDir::cleanPath(m_env.appDir + QStringLiteral("pdfm/") +
                                          programFileName(QStringLiteral("pdftk")));
    // Without an executable local copy, the bare name is returned for the search path to resolve.
    return QFileInfo(local).isExecutable() ? local : QStringLiteral("pdftk");
}

QPair<QString, QString> DocumentOpener::key(Kind kind) const
{
    // Reads the list's current row, which is why merge moves the list to each bookmark before
    // calling this.
    DbQuery& list = m_env.query;
    if (kind == Kind::Notice)
        return {list.FieldByName(QStringLiteral("doklad")).AsString(),
                list.FieldByName(QStringLiteral("ztypdokladu")).AsString()};
    // Orders carry no type; the empty second half is ignored later by documentCondition.
    return {list.FieldByName(QStringLiteral("objednavka")).AsString(), QString()};
}

void DocumentOpener::suiButton2Click()
{
    open(Kind::Notice);
}

void DocumentOpener::suiButton3Click()
{
    open(Kind::Order);
}

void DocumentOpener::open(Kind kind)
{
    // With nothing selected, only a message shows: neither the popup nor the connection is
    // touched.
    if (m_env.grid.selectedRows().empty()) {
        DocumentDisplay::mainMessage(
            m_env.box, kind == Kind::Notice ? QStringLiteral("Vyberte doklad pro zobrazení!")
                                            : QStringLiteral("Vyberte řádek pro zobrazení!"));
        return;
    }
    if (m_env.popup.isShowing())
        m_env.popup.closePopup();
    try {
        // Any std::exception from the connection test ends the open with the connection message
        // instead of propagating.
        m_env.overviewConnection.Connect();
    } catch (const std::exception&) {
        DocumentDisplay::mainMessage(m_env.box, QStringLiteral("Chyba připojení k SQL!"));
        return;
    }
    // One selected row opens directly and two or more are merged; single reads the list's current
    // row.
    if (m_env.grid.selectedRows().size() == 1)
        single(kind);
    else
        merge(kind);
}

void DocumentOpener::single(Kind kind)
{
    DbQuery& list = m_env.query;
    // Taken before Refresh, so the cursor can return to the same row afterwards if that row still
    // exists.
    const BookmarkId bookmark = list.Bookmark();
    const QString number = list.FieldByName(kind == Kind::Notice ? QStringLiteral("doklad")
                                                                 : QStringLiteral("objednavka"))
                               .AsString();
    const QString typ = kind == Kind::Notice
                            ? list.FieldByName(QStringLiteral("ztypdokladu")).AsString()
                            : QString();
    // The row's id, not its document number, is what the opened stamp is written against.
    const qint64 id = list.FieldByName(QStringLiteral("id")).AsLargeInt();

    // Every single document is written to this same path under appDir.
    const QString path = QDir::cleanPath(m_env.appDir + QStringLiteral("data/dok.pdf"));
    {
        // q lives only in this block, so it is gone before the viewer starts and the list
        // refreshes.
        DbQuery q;
        openDocumentSelect(q, kind, number, typ);
        if (q.IsEmpty()) {
            DocumentDisplay::mainMessage(m_env.box, notFound(kind, number));
            return;
        }
        QDir().mkpath(m_env.appDir + QStringLiteral("data"));
        DocumentFetch::writeCell(q.FieldByName(QStringLiteral("obsah")), path);
        // If writeCell left no file, the document counts as not found and the row is not stamped.
        if (!QFile::exists(path)) {
            DocumentDisplay::mainMessage(m_env.box, notFound(kind, number));
            return;
        }
        q.Close();
        // q is reused for the stamp, which is written only after the document is on disk, using
        // the clock's current time.
        q.SQL().setLines(NoticeStatements::stampOpened(id, timestampText(m_env.clock.now())));
        q.Execute();
    }
    m_env.shell.openFile(path);
    // Refresh rereads the list so the stamp shows; a position below 0 means the row is gone, and
    // the cursor stays where Refresh left it.
    list.Refresh();
    if (list.positionOf(bookmark) >= 0)
        list.GotoBookmark(bookmark);
}

void DocumentOpener::merge(Kind kind)
{
    DbQuery& list = m_env.query;
    const QString folder = QDir::cleanPath(m_env.appDir + QStringLiteral("doklady"));
    QStringList parts;
    QStringList numbers;
    for (BookmarkId b : m_env.grid.selectedRows()) {
        list.GotoBookmark(b);
        const auto [number, typ] = key(kind);
        // Every number is collected whether or not it is found, so the not-found message names
        // them all.
        numbers << number;
        DbQuery q;
        openDocumentSelect(q, kind, number, typ);
        // Rows with no document or a NULL content are skipped without a message.
        if (q.IsEmpty())
            continue;
        QDir().mkpath(folder);
        const DbField& obsah = q.FieldByName(QStringLiteral("obsah"));
        if (obsah.IsNull())
            continue;
        // Parts are numbered only by those actually written, so there are no gaps: if the second
        // of three rows is skipped, the third becomes dok2.pdf.
        const QString part = QStringLiteral("dok%1.pdf").arg(parts.size() + 1);
        DocumentFetch::writeCell(obsah, folder + u'/' + part);
        parts << part;
    }
    if (parts.isEmpty()) {
        // Nothing to merge: say so and go on, rather than ending the program.
        DocumentDisplay::mainMessage(m_env.box, notFound(kind, numbers.join(QStringLiteral(", "))));
        return;
    }

    const QString program = mergeProgram();
    const QString result = folder + QStringLiteral("/prehledd.pdf");
    // pdftk opens its output by name and would write through a link planted
    // there, and removing the name first leaves a moment to plant it again.
    // So it writes into a fresh folder only this process may enter, and the
    // finished file is renamed onto the name, replacing whatever lies there.
    QTemporaryDir fresh(folder + QStringLiteral("/.prehledd-XXXXXX"));
    if (!fresh.isValid())
        throw Error(SafeFile::cannotCreate(result, fresh.errorString()));
    // The name is relative to folder, the fresh directory's own name plus the file, because pdftk
    // runs with folder as its working directory.
    const QString output = QDir(fresh.path()).dirName() + QStringLiteral("/prehledd.pdf");
    // The bare part names and the relative output resolve in folder; the working directory goes
    // back to appDir right after the run.
    QDir::setCurrent(folder);
    // Removing the old result first means any prehledd.pdf found afterwards came from this run's
    // replace.
    QFile::remove(result);
    // The parts by name and in the order of the selection, never "*.pdf":
    // nothing else lying in the folder gets into the merge.
    const Processes::Result run = m_env.processes.runHiddenAndWait(
        program, parts + QStringList{QStringLiteral("cat"), QStringLiteral("output"), output});
    QDir::setCurrent(m_env.appDir);
    // The parts are removed whether the merge succeeded or not.
    for (const QString& part : parts)
        QFile::remove(folder + u'/' + part);
    // The output is moved onto the result only when pdftk started and produced it; the fresh
    // folder is removed when it goes out of scope.
    if (run.started && QFile::exists(folder + u'/' + output))
        SafeFile::replace(folder + u'/' + output, result);
    // The two failures are reported apart: a program that never started reports run.error, while
    // one that ran but left no result reports its exit code.
    if (!run.started)
        throw Error(
            QStringLiteral("Spojení dokladů se nezdařilo: program \"%1\" nelze spustit (%2)")
                .arg(program, run.error));
    if (!QFile::exists(result))
        throw Error(
            QStringLiteral("Spojení dokladů se nezdařilo: program \"%1\" skončil s kódem %2 "
                           "a nevytvořil soubor \"%3\"")
                .arg(program)
                .arg(run.exitCode)
                .arg(QDir::toNativeSeparators(result)));
    m_env.shell.openFile(result);
}

} // namespace oz
