/*
 * Builds and runs the note popup, a frameless, always-on-top tool window that paints its own
 * gradient, shows text without taking focus and hides when its timer fires. The opacity slider
 * drives the window opacity directly. showText loads the slider position from the TForm3 section
 * of the storage, and closePopup writes it back, each resetting the section afterwards.
 */
#include "overview/NotePopup.h"

#include "platform/ErrorReporter.h"
#include "platform/Fonts.h"
#include "platform/Taskbar.h"
#include "ui/WindowPlacementStorage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QSlider>

namespace oz {

NotePopup::NotePopup(WindowPlacementStorage& storage, const ErrorReporter& errors)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_storage(storage), m_errors(errors), m_text(new QLabel(this)),
      m_opacity(new QSlider(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("TForm3"));
    Fonts::ensureWindowsFonts();
    Taskbar::keepOff(this);
    // The popup shows without activation, so the window the user is working in keeps the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(popupWidth, popupHeight);
    // Matches the slider's starting value of 200 until showText loads the stored one.
    setWindowOpacity(200 / 255.0);

    m_text->setObjectName(QStringLiteral("Label1"));
    m_text->setGeometry(10, 35, 178, 51);
    // A cell's text as it stands, never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    m_text->setFont(font);
    // The background is transparent so the gradient from paintEvent shows behind the text.
    m_text->setStyleSheet(QStringLiteral("color: #C0C0C0; background: transparent;"));

    m_opacity->setObjectName(QStringLiteral("suiTrackBar1"));
    m_opacity->setGeometry(94, 9, 96, 18);
    // The floor of 155 keeps the popup from becoming nearly invisible; opacity is position/255, so
    // 155 gives about 0.61.
    m_opacity->setRange(155, 255);
    m_opacity->setSingleStep(1);
    m_opacity->setPageStep(10);
    m_opacity->setTickPosition(QSlider::NoTicks);
    m_opacity->setValue(200);
    connect(m_opacity, &QSlider::valueChanged, this, &NotePopup::suiTrackBar1Change);

    m_closeTimer.setObjectName(QStringLiteral("Timer1"));
    // The timer repeats by default; closePopup stops it, so each show leads to a single close
    // after 5000 ms.
    m_closeTimer.setInterval(5000);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { closePopup(); });
}

void NotePopup::suiTrackBar1Change(int position)
{
    setWindowOpacity(position / 255.0);
}

void NotePopup::showText(const QString& text, const QPoint& anchor)
{
    m_text->setText(text);
    // the stored opacity, read back every time
    m_storage.setSection(QStringLiteral("TForm3"));
    const int stored =
        m_storage.readInteger(QStringLiteral("suiTrackBar1_Position"), m_opacity->value());
    m_storage.setSection({});
    m_opacity->setValue(stored);
    // Reads the value back from the slider, which clamps a stored number outside 155 to 255; for
    // example, 300 becomes 255.
    setWindowOpacity(m_opacity->value() / 255.0);

    int x = anchor.x();
    const QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Compared against the screen's width: with x 1800, a width of 200 and a 1920-wide screen,
    // 2000 > 1920, so the popup moves to 1600 and ends at the anchor.
    if (screen && screen->geometry().width() < x + width())
        x -= width();
    move(x, anchor.y());
    show();
}

void NotePopup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The countdown starts each time the window becomes visible.
    m_closeTimer.start();
}

void NotePopup::closePopup()
{
    m_closeTimer.stop();
    // Stopping first and returning when already hidden makes repeated closes harmless and writes
    // the slider position only once.
    if (!isVisible())
        return;
    hide();
    // The rethrow hands the write's error on to guard only after the section is reset, so the
    // storage never stays on TForm3.
    m_errors.guard([this] {
        m_storage.setSection(QStringLiteral("TForm3"));
        try {
            m_storage.writeInteger(QStringLiteral("suiTrackBar1_Position"), m_opacity->value());
        } catch (...) {
            m_storage.setSection({});
            throw;
        }
        m_storage.setSection({});
    });
}

void NotePopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient ground(0, 0, 0, height());
    ground.setColorAt(0, QColor(0x30, 0x30, 0x30));
    ground.setColorAt(1, Qt::black);
    p.fillRect(rect(), ground);
    p.setPen(QColor(0x80, 0x40, 0x00));
    // The -1 adjustment keeps the one-pixel border inside the widget, since drawRect's outline
    // extends right and down.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QColor(0xFF, 0x9E, 0x3E));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(7);
    p.setFont(f);
    p.drawText(QRect(10, 9, 80, 18), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("průhlednost"));
}

} // namespace oz
