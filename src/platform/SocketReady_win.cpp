/*
 * Answers socket readiness with Winsock select, whose exception set carries a failed connect; the
 * immediate check is a zero wait.
 */
#include "platform/SocketReady.h"

#include <winsock2.h>

namespace oz {

int socketConditionsNow(qintptr socket, int wanted)
{
    return socketWait(socket, wanted, 0);
}

int socketWait(qintptr socket, int wanted, int timeoutMs)
{
    const auto s = SOCKET(socket);
    fd_set read, write, failed;
    FD_ZERO(&read);
    FD_ZERO(&write);
    FD_ZERO(&failed);
    if (wanted & SocketReadable)
        FD_SET(s, &read);
    if (wanted & SocketWritable)
        FD_SET(s, &write);
    // a failed connect shows in the exception set only
    FD_SET(s, &failed);
    // The milliseconds split into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval wait{long(timeoutMs / 1000), long(timeoutMs % 1000) * 1000};
    // Winsock ignores select's first argument; an error or a time-out gives 0.
    if (::select(0, &read, &write, &failed, &wait) <= 0)
        return 0;
    int conditions = 0;
    if (FD_ISSET(s, &read))
        conditions |= SocketReadable;
    if (FD_ISSET(s, &write))
        conditions |= SocketWritable;
    if (FD_ISSET(s, &failed))
        conditions |= SocketFailed;
    return conditions & (wanted | SocketFailed);
}

int socketRecheckMs()
{
    // Waits also ask the socket every 20 ms, catching states the event loop was never told.
    return 20;
}

} // namespace oz
