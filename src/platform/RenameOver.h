#pragma once

#include <QString>

namespace oz {

// Renames the file from to the name to in the same folder, in one step,
// replacing what stands at to (a file, or a link, which is replaced and not
// followed). Returns an empty text, or the system's reason for failing.
QString renameOver(const QString& from, const QString& to);

} // namespace oz
