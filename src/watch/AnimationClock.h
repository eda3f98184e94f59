#pragma once

#include <functional>
#include <memory>

namespace oz {

// The timers an animation runs on. The program's tick from QTimer; a test
// steps time itself and sees every tick in order, without waiting for it.
class AnimationClock
{
public:
    enum class Precision { Coarse, Precise };

    class Timer
    {
    public:
        virtual ~Timer() = default;
        // Ticks every intervalMs until stopped, or once. Starting a running
        // timer starts it afresh.
        virtual void start(int intervalMs, bool once) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    virtual ~AnimationClock() = default;
    // onTick runs on the user-interface thread, never after the timer is gone.
    virtual std::unique_ptr<Timer> makeTimer(std::function<void()> onTick, Precision precision) = 0;
};

class QtAnimationClock final : public AnimationClock
{
public:
    std::unique_ptr<Timer> makeTimer(std::function<void()> onTick, Precision precision) override;
};

} // namespace oz
