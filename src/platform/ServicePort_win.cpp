#include "platform/ServicePort.h"

#include <winsock2.h>

namespace oz {

std::optional<quint16> servicePortByName(const QByteArray& name)
{
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return std::nullopt;
    // Winsock keeps the entry per thread until the next call on it.
    const servent* found = getservbyname(name.constData(), "tcp");
    const std::optional<quint16> port =
        found ? std::optional<quint16>(quint16(ntohs(quint16(found->s_port)))) : std::nullopt;
    WSACleanup();
    return port;
}

} // namespace oz
