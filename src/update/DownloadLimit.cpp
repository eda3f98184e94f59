/*
 * Supplies the byte limit for one download, 2^30 unless the build defines OZ_DOWNLOAD_LIMIT, and
 * the error text that names it.
 */
#include "update/DownloadLimit.h"

#include <QString>

#ifndef OZ_DOWNLOAD_LIMIT
#define OZ_DOWNLOAD_LIMIT 1073741824LL
#endif

namespace oz {

qint64 defaultDownloadLimit()
{
    return qint64(OZ_DOWNLOAD_LIMIT);
}

QString downloadTooLargeText(qint64 limit)
{
    return QStringLiteral("Download larger than the limit of %1 bytes").arg(limit);
}

} // namespace oz
