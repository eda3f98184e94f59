#pragma once

#include "watch/AnimationClock.h"

#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace oz::test {

// Time that moves only when the test says so. advance() runs every tick due
// on the way, in the order of their times (timers due at the same moment in
// the order they were started), each with now() at its own time.
class SteppedAnimationClock final : public AnimationClock
{
public:
    ~SteppedAnimationClock() override
    {
        for (SteppedTimer* t : m_timers)
            t->m_clock = nullptr;
    }

    qint64 now() const { return m_now; }

    void advance(int ms)
    {
        const qint64 until = m_now + ms;
        while (SteppedTimer* next = nextDue(until)) {
            m_now = next->m_due;
            if (next->m_once)
                next->m_active = false;
            else
                next->schedule(m_now + next->m_interval);
            // The tick may delete its own timer.
            const std::function<void()> tick = next->m_onTick;
            tick();
        }
        m_now = until;
    }

    std::unique_ptr<Timer> makeTimer(std::function<void()> onTick, Precision) override
    {
        return std::make_unique<SteppedTimer>(*this, std::move(onTick));
    }

private:
    class SteppedTimer final : public Timer
    {
    public:
        SteppedTimer(SteppedAnimationClock& clock, std::function<void()> onTick)
            : m_clock(&clock), m_onTick(std::move(onTick))
        {
            clock.m_timers.push_back(this);
        }
        ~SteppedTimer() override
        {
            if (m_clock)
                m_clock->m_timers.erase(
                    std::find(m_clock->m_timers.begin(), m_clock->m_timers.end(), this));
        }
        void start(int intervalMs, bool once) override
        {
            // A repeating timer of 0 ms would never let time move on.
            m_interval = once ? qMax(0, intervalMs) : qMax(1, intervalMs);
            m_once = once;
            m_active = true;
            schedule(m_clock->m_now + m_interval);
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }

        void schedule(qint64 due)
        {
            m_due = due;
            m_order = ++m_clock->m_started;
        }

        SteppedAnimationClock* m_clock;
        std::function<void()> m_onTick;
        qint64 m_due = 0;
        quint64 m_order = 0;
        int m_interval = 0;
        bool m_once = false;
        bool m_active = false;
    };

    SteppedTimer* nextDue(qint64 until) const
    {
        SteppedTimer* next = nullptr;
        for (SteppedTimer* t : m_timers)
            if (t->m_active && t->m_due <= until &&
                (!next || t->m_due < next->m_due ||
                 (t->m_due == next->m_due && t->m_order < next->m_order)))
                next = t;
        return next;
    }

    qint64 m_now = 0;
    quint64 m_started = 0;
    std::vector<SteppedTimer*> m_timers;
};

} // namespace oz::test
