/*
 * Drives one showing of an alert window through fade-in, a fixed display time, waiting for the
 * pointer to leave, and fade-out, reporting each change through signals rather than touching the
 * window. A precise timer steps the fades and times the display, while a coarse timer polls the
 * pointer callback. Hold objects count open holds and bump no showing counter; endHold matches
 * each hold to the showing it was taken in, so a hold that outlives its showing cannot start a
 * fade-out in a later one. setLevel and setState emit only on real changes.
 */
#include "watch/AlertAnimation.h"

#include <utility>

namespace oz {

AlertAnimation::AlertAnimation(std::function<bool()> pointerInside, AnimationClock& clock,
                               QObject* parent)
    : QObject(parent), m_pointerSource(std::move(pointerInside)),
      // The steps are short; a coarse timer would stretch them noticeably.
      m_stepTimer(clock.makeTimer([this] { onStepTimer(); }, AnimationClock::Precision::Precise)),
      m_pointerTimer(
          clock.makeTimer([this] { onPointerCheck(); }, AnimationClock::Precision::Coarse))
{}

void AlertAnimation::start()
{
    // Stopping first resets the timers and state, so start may be called while a showing is
    // already running.
    stop();
    // A new showing number makes any hold still open from the previous showing inert when it ends.
    ++m_showing;
    m_inside = m_pointerSource();
    m_step = 0;
    setLevel(0);
    setState(State::FadingIn);
    m_stepTimer->start(FadeInInterval, false);
    m_pointerTimer->start(PointerCheckInterval, false);
}

void AlertAnimation::stop()
{
    m_stepTimer->stop();
    m_pointerTimer->stop();
    setState(State::Hidden);
}

void AlertAnimation::setPointerInside(bool inside)
{
    m_inside = inside;
    if (inside && m_state == State::FadingOut)
        holdAtFull();
    else if (!inside && m_state == State::Idle && m_holds == 0)
        startFadeOut();
}

void AlertAnimation::onStepTimer()
{
    switch (m_state) {
    case State::FadingIn:
        ++m_step;
        if (m_step < FadeInSteps) {
            // The level lags one step behind: step 1 gives 0, step 5 gives 255*4/10 = 102, and
            // step 10 jumps to full.
            setLevel(FullLevel * (m_step - 1) / FadeInSteps);
        } else {
            setLevel(FullLevel);
            setState(State::Displaying);
            // The same timer is reused as a single shot for the display time.
            m_stepTimer->start(DisplayTime, true);
        }
        break;
    case State::Displaying:
        // Idle does not start the fade-out by itself; the next pointer check does, once the
        // pointer is outside and no hold is open.
        setState(State::Idle);
        break;
    case State::FadingOut:
        ++m_step;
        // Example: step 1 gives 255 - 25 = 230, and step 10 gives 0, at which point the timer
        // stops and fadedOut is emitted while the state stays FadingOut.
        setLevel(FullLevel - FullLevel * m_step / FadeOutSteps);
        if (m_step >= FadeOutSteps) {
            m_stepTimer->stop();
            emit fadedOut();
        }
        break;
    case State::Hidden:
    case State::Idle:
        m_stepTimer->stop();
        break;
    }
}

void AlertAnimation::onPointerCheck()
{
    setPointerInside(m_pointerSource());
}

void AlertAnimation::startFadeOut()
{
    m_step = 0;
    setLevel(FullLevel);
    setState(State::FadingOut);
    m_stepTimer->start(FadeOutInterval, false);
}

void AlertAnimation::holdAtFull()
{
    m_stepTimer->stop();
    setLevel(FullLevel);
    setState(State::Idle);
}

AlertAnimation::Hold::Hold(AlertAnimation& animation)
    : m_animation(&animation), m_showing(animation.m_showing)
{
    // The hold counts even when taken in a state where it has no visible effect, such as during
    // fade-in.
    ++animation.m_holds;
    // A window left half faded for the length of a modal box would look
    // broken; it stands at full strength while held.
    if (animation.m_state == State::FadingOut)
        animation.holdAtFull();
}

AlertAnimation::Hold::~Hold()
{
    // QPointer clears itself when the animation is destroyed, so a hold outliving it ends without
    // touching freed memory.
    if (m_animation)
        m_animation->endHold(m_showing);
}

void AlertAnimation::endHold(quint64 showing)
{
    // The decrement always runs first, so the count stays balanced even when the hold belongs to
    // an older showing or the alert is hidden.
    if (--m_holds > 0 || showing != m_showing || m_state == State::Hidden)
        return;
    // The user has dealt with the alert; once the pointer is away it goes.
    m_inside = m_pointerSource();
    if (!m_inside && m_state != State::FadingOut)
        startFadeOut();
}

void AlertAnimation::setLevel(int level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit levelChanged(level);
}

void AlertAnimation::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

} // namespace oz
