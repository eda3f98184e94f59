#include "overview/NotePopup.h"

#include "app/WindowPlacementStorage.h"
#include "platform/ErrorReporter.h"
#include "platform/Fonts.h"
#include "platform/Taskbar.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QSlider>

namespace oz {

NotePopup::NotePopup(WindowPlacementStorage& storage, const ErrorReporter& errors)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Label1(new QLabel(this)), suiTrackBar1(new QSlider(Qt::Horizontal, this)), m_storage(storage),
      m_errors(errors)
{
    setObjectName(QStringLiteral("TForm3"));
    Fonts::ensureWindowsFonts();
    Taskbar::keepOff(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(popupWidth, popupHeight);
    setWindowOpacity(200 / 255.0);

    Label1->setGeometry(10, 35, 178, 51);
    // A cell's text as it stands, never read as markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    Label1->setFont(font);
    Label1->setStyleSheet(QStringLiteral("color: #C0C0C0; background: transparent;"));

    suiTrackBar1->setGeometry(94, 9, 96, 18);
    suiTrackBar1->setRange(155, 255);
    suiTrackBar1->setSingleStep(1);
    suiTrackBar1->setPageStep(10);
    suiTrackBar1->setTickPosition(QSlider::NoTicks);
    suiTrackBar1->setValue(200);
    connect(suiTrackBar1, &QSlider::valueChanged, this, &NotePopup::suiTrackBar1Change);

    Timer1.setInterval(5000);
    connect(&Timer1, &QTimer::timeout, this, [this] { closePopup(); });
}

void NotePopup::suiTrackBar1Change(int position)
{
    setWindowOpacity(position / 255.0);
}

void NotePopup::showText(const QString& text, const QPoint& anchor)
{
    Label1->setText(text);
    // the stored opacity, read back every time
    m_storage.setSection(QStringLiteral("TForm3"));
    const int stored =
        m_storage.readInteger(QStringLiteral("suiTrackBar1_Position"), suiTrackBar1->value());
    m_storage.setSection({});
    suiTrackBar1->setValue(stored);
    setWindowOpacity(suiTrackBar1->value() / 255.0);

    int x = anchor.x();
    const QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen && screen->geometry().width() < x + width())
        x -= width();
    move(x, anchor.y());
    show();
}

void NotePopup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Timer1.start();
}

void NotePopup::closePopup()
{
    Timer1.stop();
    if (!isVisible())
        return;
    hide();
    m_errors.guard([this] {
        m_storage.setSection(QStringLiteral("TForm3"));
        try {
            m_storage.writeInteger(QStringLiteral("suiTrackBar1_Position"), suiTrackBar1->value());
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
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QColor(0xFF, 0x9E, 0x3E));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(7);
    p.setFont(f);
    p.drawText(QRect(10, 9, 80, 18), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("průhlednost"));
}

} // namespace oz
