// The URL parser and the resolution of relocations.
#include "update/Url.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // Text after the first newline is a relocation target; the text before it is the URL.
    const qsizetype split = text.indexOf(u'\n');
    const QString url = split < 0 ? text : text.left(split);
    const oz::UrlParts parts = oz::parseUrl(url);
    // Any parsed URL must still have a path starting with '/', a port and a scheme.
    if (!parts.path.startsWith(u'/') || parts.port.isEmpty() || parts.scheme.isEmpty())
        abort();
    if (split >= 0) {
        const QString target = oz::resolveLocation(parts, text.mid(split + 1));
        (void)oz::parseUrl(target);
    }
    return 0;
}
