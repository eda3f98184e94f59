/*
 * Supplies the program's AnimationClock: each makeTimer wraps its own QTimer whose timeout runs
 * the given callback, with precise or coarse timing fixed when the timer is made.
 */
#include "watch/AnimationClock.h"

#include <QTimer>
#include <utility>

namespace oz {

namespace {

class QtTimer final : public AnimationClock::Timer
{
public:
    QtTimer(std::function<void()> onTick, AnimationClock::Precision precision)
    {
        m_timer.setTimerType(precision == AnimationClock::Precision::Precise ? Qt::PreciseTimer
                                                                             : Qt::CoarseTimer);
        // The timer itself is the connection's context, so the callback is disconnected with the
        // timer and no tick can arrive after it is destroyed.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTick));
    }
    void start(int intervalMs, bool once) override
    {
        m_timer.setSingleShot(once);
        m_timer.start(intervalMs);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<AnimationClock::Timer> QtAnimationClock::makeTimer(std::function<void()> onTick,
                                                                   Precision precision)
{
    return std::make_unique<QtTimer>(std::move(onTick), precision);
}

} // namespace oz
