#include "platform/Error.h"
#include "platform/SafeFile.h"

#include <cerrno>
#include <cstdio>

namespace oz {

void SafeFile::replace(const QString& from, const QString& to)
{
    // rename(2) replaces the name itself: a symbolic link at `to` goes, and
    // its target is left alone.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw Error(cannotCreate(to, qt_error_string(errno)));
}

} // namespace oz
