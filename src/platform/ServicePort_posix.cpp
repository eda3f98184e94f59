#include "platform/ServicePort.h"

#include <netdb.h>
#include <netinet/in.h>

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
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    const QByteArray name = t.toLatin1();
    if (getservbyname_r(name.constData(), "tcp", &entry, buffer, sizeof buffer, &found) != 0 ||
        !found)
        return std::nullopt;
    return quint16(ntohs(quint16(found->s_port)));
}

} // namespace oz
