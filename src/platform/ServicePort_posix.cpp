/*
 * Looks up a service name's TCP port with the reentrant getservbyname_r, keeping the entry in
 * stack buffers.
 */
#include "platform/ServicePort.h"

#include <netdb.h>
#include <netinet/in.h>

namespace oz {

std::optional<quint16> servicePortByName(const QByteArray& name)
{
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    if (getservbyname_r(name.constData(), "tcp", &entry, buffer, sizeof buffer, &found) != 0 ||
        !found)
        return std::nullopt;
    // s_port holds the port in network byte order.
    return quint16(ntohs(quint16(found->s_port)));
}

} // namespace oz
