#pragma once

#include <QString>

namespace oz {

// Bytes one download may bring (a file, a mail message): past them the
// transfer stops with an error. The build sets it (OZ_DOWNLOAD_LIMIT).
qint64 defaultDownloadLimit();

// The text a transfer stopped at the limit reports.
QString downloadTooLargeText(qint64 limit);

} // namespace oz
