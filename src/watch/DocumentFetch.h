#pragma once

#include <QString>

namespace oz {

class DbConnection;
class DbField;

// Taking a document's PDF out of the document table into a file, shared by
// the alert's click and the overview's buttons.
namespace DocumentFetch {

// The most bytes the documents of one look-up may hold, as the build sets
// it (OZ_DOCUMENT_LIMIT_MIB, 256 MiB unless configured otherwise).
qint64 defaultLimit();

// Asks the server how many bytes the `obsah` of the rows matching
// `condition` (the text after "where") hold, and raises Error naming
// `subject` ("Doklad 123") when that is more than `limit`. The client
// library holds a fetched row twice while it reads it, and holds every row
// of the result, so a document is measured before it is fetched.
void checkSize(DbConnection& connection, const QString& condition, const QString& subject,
               qint64 limit);

// Writes the cell's bytes as they lie in the client library's row (NULL:
// an empty file) to a fresh file that then replaces `path`; a link planted
// at `path` is replaced, never written through. Raises Error.
void writeCell(const DbField& field, const QString& path);

} // namespace DocumentFetch
} // namespace oz
