// The 227 reply parser.
#include "update/FtpReply.h"

#include <QStringList>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView line(reinterpret_cast<const char*>(data), qsizetype(size));
    // Any address the parser accepts must have a host of exactly four dot-separated parts, each a
    // whole number no greater than 255; otherwise the run aborts.
    if (const std::optional<oz::FtpDataAddress> a = oz::parsePasvReply(line)) {
        const QStringList bytes = a->host.split(u'.');
        if (bytes.size() != 4)
            abort();
        for (const QString& b : bytes) {
            bool ok = false;
            if (b.toInt(&ok) > 255 || !ok)
                abort();
        }
    }
    return 0;
}
