/*
 * Compares device and inode from lstat, so a symbolic link is matched as itself. When either name
 * cannot be stat'ed, the absolute paths are compared as strings, case included.
 */
#include "platform/FileIdentity.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace oz {

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa
    {};
    struct stat sb
    {};
    if (lstat(QFile::encodeName(a).constData(), &sa) == 0 &&
        lstat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace oz
