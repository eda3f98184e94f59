#pragma once

#include "watch/AlertAnimation.h"
#include "watch/AlertLook.h"
#include "watch/AlertMessageLayout.h"

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace oz {

// The small window in the bottom-right corner that announces new notices. It
// fades in, stays, and fades out unless the pointer rests on it. It is never
// activated and never takes the keyboard focus, neither when shown nor when
// clicked. One object serves the whole run; showing it again reuses it.
class AlertWindow : public QWidget
{
    Q_OBJECT

public:
    using State = AlertAnimation::State;
    enum class Part { None, Message, CloseButton, DropDownButton };

    // Runs its animation on QTimer.
    explicit AlertWindow(QWidget* parent = nullptr);
    // Runs its animation on the given clock, which outlives the window.
    explicit AlertWindow(AnimationClock& clock, QWidget* parent = nullptr);
    ~AlertWindow() override;

    void setHeaderText(const QString& text);
    QString headerText() const { return m_header; }
    // A carriage return (13) in the message starts a new line.
    void setMessageText(const QString& text);
    QString messageText() const { return m_message; }

    // Closes a visible alert first (with closed()), then shows it anew in the
    // corner of the work area and starts the fade-in. Returns at once.
    bool showAlert();
    bool isShowing() const;
    // Closes at once, without fade-out.
    void closeAlert();

    // The tray menu, owned by the caller. The caller keeps its items'
    // enabled state current through QMenu::aboutToShow.
    void setDropDownMenu(QMenu* menu);
    QMenu* dropDownMenu() const { return m_menu; }

    State state() const { return m_animation.state(); }
    // Opacity level 0..255 and the number of steps done in the current fade.
    int opacityLevel() const { return m_animation.level(); }
    int opacityStep() const { return m_animation.step(); }

    // Whether the opacity is applied to the window. Off where the platform
    // draws top-level windows without alpha: the window then simply shows and
    // goes at the same times.
    void setFadingEnabled(bool enabled);
    bool fadingEnabled() const { return m_fading; }
    static bool platformCanFade();

    // Where the pointer is, in screen coordinates; QCursor::pos() unless
    // replaced.
    void setPointerSource(std::function<QPoint()> source);

    Part partAt(const QPoint& pos) const;
    const AlertMessageLayout& messageLayout() const { return m_messageLayout; }

signals:
    // Raised once the window is on the screen, before the fade-in starts.
    void shown();
    // Raised whenever the window goes: by itself, by its close button, by a
    // new showing, or hidden by anyone else.
    void closed();
    // A click on the message text. The fade-out is held while the slots run;
    // an exception thrown by a slot passes on to the caller of the event.
    void messageClicked();
    void stateChanged(oz::AlertAnimation::State state);
    void opacityLevelChanged(int level);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    AlertWindow(std::unique_ptr<AnimationClock> ownClock, AnimationClock* clock, QWidget* parent);
    bool pointerInside() const;
    void applyLevel(int level);
    void relayout();
    void setHover(Part part);
    void paintButton(QPainter& painter, Part part, const QRect& rect);
    void openDropDownMenu();
    void clickMessage();
    void finishClosing();

    QString m_header;
    QString m_message;
    QFont m_headerFont;
    QFont m_messageFont;
    AlertMessageLayout m_messageLayout;
    QPointer<QMenu> m_menu;
    std::function<QPoint()> m_pointerSource;
    std::unique_ptr<AnimationClock> m_ownClock;
    AlertAnimation m_animation;
    Part m_hover = Part::None;
    Part m_pressed = Part::None;
    bool m_fading;
    bool m_open = false;
};

} // namespace oz
