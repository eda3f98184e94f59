#include "platform/StepWait.h"

namespace oz {

StepWait::StepWait(int timeoutMs) : m_timeoutMs(timeoutMs)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_loop, [this] {
        m_expired = true;
        wake();
    });
    restart();
}

void StepWait::restart()
{
    if (m_timeoutMs > 0) {
        m_expired = false;
        m_timer.start(m_timeoutMs);
    }
}

void StepWait::wake()
{
    m_woken = true;
    if (m_loop.isRunning())
        m_loop.quit();
}

StepWait::Result StepWait::until(const std::function<bool()>& done)
{
    while (true) {
        if (done())
            return Result::Done;
        if (m_expired)
            return Result::TimedOut;
        m_woken = false;
        m_loop.exec();
        // Only our own wake ends the loop; anything else is the application
        // asking every event loop to end.
        if (!m_woken)
            return Result::Ending;
    }
}

} // namespace oz
