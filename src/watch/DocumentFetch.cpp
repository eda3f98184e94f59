/*
 * Guards and performs the fetch of document bytes. checkSize asks the server for the summed length
 * of the matching rows before any content is read. writeCell streams one field into a SafeFile
 * that replaces the target only when committed.
 */
#include "watch/DocumentFetch.h"

#include "db/DbField.h"
#include "db/DbQuery.h"
#include "platform/Error.h"
#include "platform/SafeFile.h"
#include "watch/NoticeStatements.h"

#ifndef OZ_DOCUMENT_LIMIT_MIB
#define OZ_DOCUMENT_LIMIT_MIB 256
#endif

namespace oz::DocumentFetch {

namespace {

constexpr qint64 mib = 1024 * 1024;

} // namespace

qint64 defaultLimit()
{
    return qint64(OZ_DOCUMENT_LIMIT_MIB) * mib;
}

void checkSize(DbConnection& connection, const QString& condition, const QString& subject,
               qint64 limit)
{
    DbQuery q;
    q.setConnection(&connection);
    q.SQL().setLines(NoticeStatements::documentSize(condition));
    q.Open();
    // An empty result counts as 0 bytes, which passes any limit of zero or more.
    const qint64 bytes = q.IsEmpty() ? 0 : q.field(0).AsLargeInt();
    q.Close();
    if (bytes <= limit)
        return;
    // Rounded so that the two numbers never look equal.
    throw Error(QStringLiteral("%1 je příliš velký: %2 MiB, nejvýše %3 MiB")
                    .arg(subject)
                    .arg((bytes + mib - 1) / mib)
                    .arg(limit / mib));
}

void writeCell(const DbField& field, const QString& path)
{
    SafeFile file(path);
    try {
        field.SaveToStream(file.device());
    } catch (const Error& e) {
        // A failed write is raised again as the cannot-create message for path, and commit is then
        // never reached.
        throw Error(SafeFile::cannotCreate(path, e.text()));
    }
    file.commit();
}

} // namespace oz::DocumentFetch
