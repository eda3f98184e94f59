#pragma once

#include <QString>

namespace oz {

class DbField;

// Taking a document's PDF out of the document table into a file, shared by
// the alert's click and the overview's buttons.
namespace DocumentFetch {

// Writes the cell's bytes as they lie in the client library's row (NULL:
// an empty file) to a fresh file that then replaces `path`; a link planted
// at `path` is replaced, never written through. Raises Error.
void writeCell(const DbField& field, const QString& path);

} // namespace DocumentFetch
} // namespace oz
