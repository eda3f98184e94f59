#pragma once

#include <QtGlobal>

namespace oz {

// A socket's state asked of the system at once, without waiting.
enum SocketCondition {
    SocketReadable = 1,
    SocketWritable = 2,
    SocketFailed = 4, // a connect that failed (Windows reports it apart)
};

// Which of the wanted conditions (SocketCondition bits) hold now; a failed
// connect is told whether wanted or not.
int socketConditionsNow(qintptr socket, int wanted);

// Waits up to timeoutMs for one of the wanted conditions, blocking the
// thread: the conditions that hold then, 0 after the time.
int socketWait(qintptr socket, int wanted, int timeoutMs);

// How often a wait on a socket asks the socket itself besides the event
// loop's notifiers, in ms; 0 where the notifiers tell every state that lasts.
// Windows tells the event loop a socket's events once, as they happen
// (WSAAsyncSelect, armed only when the loop next runs): a connect refused
// before that is never told, and the wait would last until its time-out.
int socketRecheckMs();

} // namespace oz
