/*
 * Answers socket readiness with poll(2); the immediate check is a wait of zero milliseconds.
 */
#include "platform/SocketReady.h"

#include <cerrno>
#include <poll.h>

namespace oz {

int socketConditionsNow(qintptr socket, int wanted)
{
    return socketWait(socket, wanted, 0);
}

int socketWait(qintptr socket, int wanted, int timeoutMs)
{
    pollfd p{};
    p.fd = int(socket);
    if (wanted & SocketReadable)
        p.events |= POLLIN;
    if (wanted & SocketWritable)
        p.events |= POLLOUT;
    // A signal interrupting poll restarts it with the full timeout again.
    int ready;
    do
        ready = ::poll(&p, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return 0;
    int now = 0;
    // A hang-up counts as readable, so a reader waiting on the socket is released.
    if (p.revents & (POLLIN | POLLHUP))
        now |= SocketReadable;
    if (p.revents & POLLOUT)
        now |= SocketWritable;
    if (p.revents & POLLERR)
        now |= SocketFailed;
    // A failure poll reports is returned even when it was not wanted.
    return now & (wanted | SocketFailed);
}

int socketRecheckMs()
{
    return 0;
}

} // namespace oz
