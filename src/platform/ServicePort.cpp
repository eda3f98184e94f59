/*
 * Reads a TCP port from text: digits are taken as the port number, anything else as a service
 * name.
 */
#include "platform/ServicePort.h"

namespace oz {

std::optional<quint16> servicePort(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const uint n = t.toUInt(&ok);
    if (ok)
        return n > 0 && n <= 0xFFFF ? std::optional<quint16>(quint16(n)) : std::nullopt;
    if (t.isEmpty())
        return std::nullopt;
    return servicePortByName(t.toLatin1());
}

} // namespace oz
