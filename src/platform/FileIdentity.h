#pragma once

#include <QString>

namespace oz {

// Whether two names are one entry of the file system: by the system's own
// identity where both exist (a name in another case, "..", a hard link), else
// by their absolute paths as the system compares names (in any case on
// Windows). A symbolic link is its own entry, not its target's: a write
// through our files replaces the link and never reaches the target.
bool sameFile(const QString& a, const QString& b);

} // namespace oz
