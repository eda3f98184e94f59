#pragma once

#include "watch/AnimationClock.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace oz {

// The life of one showing of the alert: fade-in, display time, waiting for the
// pointer to leave, fade-out. Knows nothing of the window; the window applies
// the opacity level and closes itself when told the fade-out has ended. Its
// two timers (the steps and display time, the pointer check) come from the
// clock it is given.
class AlertAnimation : public QObject
{
    Q_OBJECT

public:
    enum class State { Hidden, FadingIn, Displaying, Idle, FadingOut };
    Q_ENUM(State)

    static constexpr int FullLevel = 255;
    static constexpr int FadeInSteps = 10;
    static constexpr int FadeInInterval = 25;
    static constexpr int DisplayTime = 5000;
    static constexpr int FadeOutSteps = 10;
    static constexpr int FadeOutInterval = 50;
    static constexpr int PointerCheckInterval = 200;

    // pointerInside is asked at every pointer check and when a hold ends.
    AlertAnimation(std::function<bool()> pointerInside, AnimationClock& clock,
                   QObject* parent = nullptr);

    void start();
    void stop();

    // The pointer entered or left the window.
    void setPointerInside(bool inside);

    // While at least one hold is open the fade-out does not start. Holds
    // nest; a hold taken during one showing does not cut a later showing
    // short when it ends.
    class Hold
    {
    public:
        explicit Hold(AlertAnimation& animation);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        QPointer<AlertAnimation> m_animation;
        quint64 m_showing;
    };

    State state() const { return m_state; }
    int level() const { return m_level; }
    int step() const { return m_step; }
    bool pointerInside() const { return m_inside; }
    bool isHeld() const { return m_holds > 0; }

signals:
    void levelChanged(int level);
    void stateChanged(oz::AlertAnimation::State state);
    // The last fade-out step is done: the window is to close.
    void fadedOut();

private:
    void onStepTimer();
    void onPointerCheck();
    void startFadeOut();
    void holdAtFull();
    void endHold(quint64 showing);
    void setLevel(int level);
    void setState(State state);

    std::function<bool()> m_pointerSource;
    std::unique_ptr<AnimationClock::Timer> m_stepTimer;
    std::unique_ptr<AnimationClock::Timer> m_pointerTimer;
    State m_state = State::Hidden;
    int m_level = 0;
    int m_step = 0;
    int m_holds = 0;
    bool m_inside = false;
    quint64 m_showing = 0;
};

} // namespace oz
