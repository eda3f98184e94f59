#include "platform/SingleByteCharset.h"

#include <QStringDecoder>

namespace oz {

// Qt's converters (ICU's tables where Qt is built with ICU).
std::optional<SingleByteTable> singleByteTable(const char* name)
{
    QStringDecoder decoder(name);
    if (!decoder.isValid())
        return std::nullopt;
    SingleByteTable table{};
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        // A fresh decoder per byte: a byte the set does not define must not
        // leave state behind for the next.
        QStringDecoder one(name);
        const QString s = one.decode(QByteArrayView(&byte, 1));
        table[b] = s.size() == 1 ? s[0].unicode() : char16_t(0xFFFD);
    }
    return table;
}

} // namespace oz
