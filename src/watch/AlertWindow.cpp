#include "watch/AlertWindow.h"

#include "platform/Fonts.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QStringList>
#include <utility>

namespace oz {

namespace {

constexpr Qt::WindowFlags alertFlags = Qt::Tool | Qt::FramelessWindowHint |
                                       Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                                       Qt::NoDropShadowWindowHint;

QRect workArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
}

} // namespace

AlertWindow::AlertWindow(QWidget* parent)
    : AlertWindow(std::make_unique<QtAnimationClock>(), nullptr, parent)
{}

AlertWindow::AlertWindow(AnimationClock& clock, QWidget* parent)
    : AlertWindow(nullptr, &clock, parent)
{}

AlertWindow::AlertWindow(std::unique_ptr<AnimationClock> ownClock, AnimationClock* clock,
                         QWidget* parent)
    : QWidget(parent, alertFlags), m_pointerSource([] { return QCursor::pos(); }),
      m_ownClock(std::move(ownClock)),
      m_animation([this] { return pointerInside(); }, clock ? *clock : *m_ownClock),
      m_fading(platformCanFade())
{
    m_headerFont = AlertLook::headerFont();
    m_messageFont = AlertLook::messageFont();
    // Shown and clicked without ever becoming the active window: the user
    // may be typing elsewhere when a notice arrives.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // Tooltips normally wait for the window to be active, which never happens.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setFixedSize(AlertLook::Width, AlertLook::Height);
    setToolTip(QStringLiteral("Nový doklad na vědomí!!"));

    connect(&m_animation, &AlertAnimation::levelChanged, this, &AlertWindow::applyLevel);
    connect(&m_animation, &AlertAnimation::stateChanged, this, &AlertWindow::stateChanged);
    connect(&m_animation, &AlertAnimation::fadedOut, this, &AlertWindow::closeAlert);
}

AlertWindow::~AlertWindow()
{
    // Going away with the program is not a close the owner must react to.
    m_open = false;
}

void AlertWindow::setHeaderText(const QString& text)
{
    m_header = text;
    update();
}

void AlertWindow::setMessageText(const QString& text)
{
    m_message = text;
    relayout();
    update();
}

bool AlertWindow::showAlert()
{
    closeAlert();
    setGeometry(AlertLook::placement(workArea()));
    relayout();
    m_hover = Part::None;
    m_pressed = Part::None;
    unsetCursor();

    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QPointer<QWidget> active = QApplication::activeWindow();
    // Transparent before it is first mapped, so the fade-in does not start
    // with a flash at full strength.
    if (m_fading)
        setWindowOpacity(0.0);
    show();
    raise();
    if (active && QApplication::activeWindow() != active)
        active->activateWindow();
    if (focus && QApplication::focusWidget() != focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
    m_open = true;

    emit shown();
    if (m_open)
        m_animation.start();
    return true;
}

bool AlertWindow::isShowing() const
{
    return isVisible();
}

void AlertWindow::closeAlert()
{
    if (isVisible())
        hide();
    finishClosing();
}

void AlertWindow::finishClosing()
{
    if (!m_open)
        return;
    m_open = false;
    m_animation.stop();
    m_hover = Part::None;
    m_pressed = Part::None;
    emit closed();
}

void AlertWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden by anyone, not only through closeAlert(): the owner still hears of it.
    if (!event->spontaneous())
        finishClosing();
}

void AlertWindow::setDropDownMenu(QMenu* menu)
{
    m_menu = menu;
}

void AlertWindow::setFadingEnabled(bool enabled)
{
    m_fading = enabled;
    setWindowOpacity(enabled && isVisible() ? m_animation.level() / 255.0 : 1.0);
}

bool AlertWindow::platformCanFade()
{
    // These compose top-level windows themselves, without per-window alpha.
    // (On X11 without a compositing manager the opacity is simply ignored,
    // which gives the same result.)
    static const QStringList solid = {QStringLiteral("minimal"), QStringLiteral("linuxfb"),
                                      QStringLiteral("eglfs"), QStringLiteral("vnc")};
    return !solid.contains(QGuiApplication::platformName());
}

void AlertWindow::setPointerSource(std::function<QPoint()> source)
{
    m_pointerSource = std::move(source);
}

AlertWindow::Part AlertWindow::partAt(const QPoint& pos) const
{
    if (AlertLook::closeButtonRect().contains(pos))
        return Part::CloseButton;
    if (AlertLook::dropDownButtonRect().contains(pos))
        return Part::DropDownButton;
    if (m_messageLayout.isOverText(pos))
        return Part::Message;
    return Part::None;
}

bool AlertWindow::pointerInside() const
{
    return isVisible() && geometry().contains(m_pointerSource());
}

void AlertWindow::applyLevel(int level)
{
    if (m_fading)
        setWindowOpacity(level / double(AlertAnimation::FullLevel));
    emit opacityLevelChanged(level);
}

void AlertWindow::relayout()
{
    // Fonts are loaded with the first text to lay out, not when the window
    // is made: a resident program may not announce anything for days.
    Fonts::ensureWindowsFonts();
    const int top = AlertLook::HeaderPos.y() + QFontMetrics(m_headerFont).height();
    const QRect area(AlertLook::MessageLeft, top,
                     AlertLook::dropDownButtonRect().left() - AlertLook::MessageLeft,
                     AlertLook::BodyBottom + 1 - top);
    m_messageLayout.setText(m_message, m_messageFont, area);
}

void AlertWindow::setHover(Part part)
{
    if (part == m_hover)
        return;
    m_hover = part;
    if (part == Part::Message)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void AlertWindow::paintEvent(QPaintEvent*)
{
    using namespace AlertLook;
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    paintGradient(p, QRect(0, 0, Width, CaptionRows), CaptionTop, CaptionBottom, CaptionRows);
    paintGradient(p, QRect(0, BodyTop, Width, BodyBottom + 1 - BodyTop), BodyTopColor,
                  BodyBottomColor);
    p.setPen(Frame);
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const QRect headerRect(HeaderPos, QSize(dropDownButtonRect().left() - HeaderPos.x(),
                                            QFontMetrics(m_headerFont).height()));
    p.setFont(m_headerFont);
    p.setPen(HeaderColor);
    p.drawText(headerRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_header);

    const bool link = m_hover == Part::Message;
    m_messageLayout.draw(p, link ? LinkColor : palette().color(QPalette::WindowText), link);

    paintButton(p, Part::DropDownButton, dropDownButtonRect());
    paintButton(p, Part::CloseButton, closeButtonRect());
}

void AlertWindow::paintButton(QPainter& p, Part part, const QRect& r)
{
    if (m_hover == part) {
        p.fillRect(r, m_pressed == part ? AlertLook::ButtonDown : AlertLook::ButtonHover);
        p.setPen(AlertLook::ButtonBorder);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.save();
    p.translate(r.topLeft());
    if (part == Part::CloseButton) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.6));
        p.drawLine(QPointF(4.5, 4.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 4.5), QPointF(4.5, 10.5));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon({QPoint(4, 6), QPoint(11, 6), QPoint(7, 10)}));
    }
    p.restore();
}

void AlertWindow::mouseMoveEvent(QMouseEvent* event)
{
    setHover(partAt(event->position().toPoint()));
}

void AlertWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = partAt(event->position().toPoint());
    update();
}

void AlertWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Part pressed = std::exchange(m_pressed, Part::None);
    update();
    if (pressed == Part::None || pressed != partAt(event->position().toPoint()))
        return;
    switch (pressed) {
    case Part::Message:
        clickMessage();
        break;
    case Part::CloseButton:
        closeAlert();
        break;
    case Part::DropDownButton:
        openDropDownMenu();
        break;
    case Part::None:
        break;
    }
}

void AlertWindow::clickMessage()
{
    // The handler may sit in a modal box for a while; the alert must not
    // fade away under it. The hold ends even if the handler throws.
    AlertAnimation::Hold hold(m_animation);
    emit messageClicked();
}

void AlertWindow::openDropDownMenu()
{
    if (!m_menu)
        return;
    const QPointer<AlertWindow> self(this);
    AlertAnimation::Hold hold(m_animation);
    const QRect button = AlertLook::dropDownButtonRect();
    m_menu->exec(mapToGlobal(button.bottomLeft() + QPoint(0, 1)));
    if (self)
        setHover(partAt(mapFromGlobal(m_pointerSource())));
}

void AlertWindow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The pointer may come without a move inside: the window appears under
    // a resting pointer, or the pointer is set down there.
    setHover(partAt(event->position().toPoint()));
    m_animation.setPointerInside(true);
}

void AlertWindow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHover(Part::None);
    // A tooltip or menu popping up over the window also counts as leaving;
    // trust only the pointer's position.
    m_animation.setPointerInside(pointerInside());
}

} // namespace oz
