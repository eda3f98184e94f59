#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace oz {

// The synchronous side of a network or database step: the caller waits in a
// nested event loop, so the application's events keep being handled, until
// the step is over or its deadline passes. Socket handlers call wake() after
// every change; the waiter then asks its condition again.
class StepWait
{
public:
    enum class Result {
        Done,     // the condition holds
        TimedOut, // the deadline passed first
        Ending,   // the application is ending
    };

    // timeoutMs <= 0: no deadline.
    explicit StepWait(int timeoutMs);
    StepWait(const StepWait&) = delete;
    StepWait& operator=(const StepWait&) = delete;

    // Moves the deadline to now plus the time limit.
    void restart();
    void wake();
    Result until(const std::function<bool()>& done);

private:
    QEventLoop m_loop;
    QTimer m_timer;
    int m_timeoutMs;
    bool m_woken = false;
    bool m_expired = false;
};

} // namespace oz
