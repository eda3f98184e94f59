#pragma once

#include <functional>

struct st_mysql;

namespace oz {

// How one call of the client library's non-blocking interface ended.
enum class CallEnd {
    Done,     // the call finished; its own result says how
    TimedOut, // no byte moved within the time limit
    Ending,   // the program is ending
};

// Runs one call (its _start function, then _cont with the events it waited
// for) to its end while the UI thread's event loop keeps running: the tray,
// the alert and "Konec sledování" answer meanwhile. Every event moves the
// deadline, so a long transfer that keeps flowing is never cut. When the
// call is given up, the connection is cancelled and the call run out, so the
// handle is left only fit for closing.
CallEnd runAsyncCall(st_mysql* handle, const std::function<int()>& start,
                     const std::function<int(int)>& cont, int timeoutMs);

} // namespace oz
