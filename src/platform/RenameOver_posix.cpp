/*
 * Renames with std::rename, which replaces an existing target here, and gives the message for
 * errno on failure.
 */
#include "platform/RenameOver.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace oz {

QString renameOver(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace oz
