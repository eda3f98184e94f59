/*
 * Holds the watch settings in a frameless tool window and answers WatchSettings from its controls
 * or, before they exist, from m_held. The constructor registers four fields with the storage by
 * getter and setter; the controls and their look are made the first time setVisible(true) runs,
 * and each getter and setter checks a control pointer to choose between control and m_held.
 * Opening takes a snapshot, "storno" restores it, and "uložit" writes the values to storage and
 * hides. The window places itself at the lower right of the work area, cuts its shape from the
 * background and is dragged with the left button.
 */
#include "app/SettingsWindow.h"

#include "app/FieldRules.h"
#include "app/NumberField.h"
#include "app/SettingsBackground.h"
#include "platform/ErrorReporter.h"
#include "platform/Fonts.h"
#include "platform/QtTexts.h"
#include "platform/Taskbar.h"
#include "ui/WindowPlacementStorage.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace oz {

namespace {

QFont pixelFont(const char* family, int px)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(px);
    return f;
}

} // namespace

SettingsWindow::SettingsWindow(WindowPlacementStorage& storage, const ErrorReporter& errors)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_storage(storage), m_errors(errors)
{
    setObjectName(QStringLiteral("TForm1"));
    Taskbar::keepOff(this);
    setFixedSize(settingsSize);

    // Each stored field pairs a key with a getter and a setter, so storage reads and restores
    // values whether the controls exist yet or not.
    m_storage.addStoredField({QStringLiteral("suiSpinEdit2_Text"), [this] { return branchText(); },
                              [this](const QString& v) { setBranchText(v); }});
    m_storage.addStoredField({QStringLiteral("suiSpinEdit4_Text"),
                              [this] { return intervalText(); },
                              [this](const QString& v) { setIntervalText(v); }});
    m_storage.addStoredField(
        {QStringLiteral("suiCheckBox1_Checked"),
         [this] { return soundOn() ? QStringLiteral("True") : QStringLiteral("False"); },
         [this](const QString& v) {
             // Only True or False, in any letter case, change the box; any other stored text
             // leaves it as it was.
             if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                 setSoundOn(true);
             else if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                 setSoundOn(false);
         }});
    m_storage.addStoredField({QStringLiteral("suiSpinEdit3_Text"), [this] { return pcText(); },
                              [this](const QString& v) { setPcText(v); }});
}

void SettingsWindow::buildControls()
{
    // Each label shares its y with the control beside it, from 30 for the dealer list down to 110
    // for the sound box.
    const struct
    {
        const char* text;
        int y;
    } labels[] = {{"pro dealera", 30},
                  {"pro skupinu", 50},
                  {"pro číslo PC", 70},
                  {"interval vteřin", 90},
                  {"přehrát zvuk", 110}};
    for (const auto& l : labels) {
        auto* label = new QLabel(QString::fromUtf8(l.text), this);
        label->move(15, l.y);
        m_labels.push_back(label);
    }
    // Created in the tab order: "uložit", "storno", interval, PC list,
    // branch, dealer list, sound.
    m_save = new QPushButton(QStringLiteral("uložit"), this);
    m_cancel = new QPushButton(QStringLiteral("storno"), this);
    m_interval = new NumberField(60, 300, this);
    m_pcs = new QLineEdit(this);
    m_branch = new NumberField(0, -1, this); // no limits
    m_dealers = new QLineEdit(this);
    m_sound = new QCheckBox(this);

    m_save->setObjectName(QStringLiteral("suiButton2"));
    m_cancel->setObjectName(QStringLiteral("suiButton1"));
    m_interval->setObjectName(QStringLiteral("suiSpinEdit4"));
    m_pcs->setObjectName(QStringLiteral("suiSpinEdit3"));
    m_branch->setObjectName(QStringLiteral("suiSpinEdit2"));
    m_dealers->setObjectName(QStringLiteral("suiSpinEdit1"));
    m_sound->setObjectName(QStringLiteral("suiCheckBox1"));

    // Moves the held values into the controls; since m_dealers is now set, setValues writes the
    // controls from here on.
    setValues(m_held);
    m_dealers->setGeometry(135, 30, 60, 19);
    m_branch->setGeometry(135, 50, 60, 19);
    m_pcs->setGeometry(135, 70, 60, 19);
    m_interval->setGeometry(135, 90, 60, 19);
    // The two list fields are checked on leaving by this window's eventFilter, while the number
    // fields check themselves.
    m_dealers->installEventFilter(this);
    m_pcs->installEventFilter(this);
    m_sound->setGeometry(135, 110, 20, 19);
    m_save->setGeometry(15, 138, 80, 27);
    m_cancel->setGeometry(115, 138, 80, 27);
    connect(m_save, &QPushButton::clicked, this, [this] { suiButton2Click(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { suiButton1Click(); });
}

void SettingsWindow::applyLook()
{
    Fonts::ensureWindowsFonts();
    QtTexts::ensureCzech();
    m_background = settingsBackground();
    // MaskInColor leaves out the pixels of the cut-out colour, so the 5-pixel strip on the right
    // is not part of the window.
    setMask(m_background.createMaskFromColor(QColor(cutOutColour), Qt::MaskInColor));

    const QFont labelFont = pixelFont("Tahoma", 11);
    for (QLabel* label : m_labels) {
        label->setFont(labelFont);
        label->setStyleSheet(QStringLiteral("color: #800000; background: transparent;"));
        label->adjustSize();
    }
    const QString fieldStyle = QStringLiteral(
        "QLineEdit { border: 1px solid #7B7B7B; background: white; padding: 0 2px; }");
    // The number fields are styled through their inner line edits.
    for (QLineEdit* e : {m_dealers, m_branch->lineEdit(), m_pcs, m_interval->lineEdit()}) {
        e->setFont(labelFont);
        e->setStyleSheet(fieldStyle);
    }
    const QFont buttonFont = pixelFont("MS Sans Serif", 11);
    for (QPushButton* b : {m_save, m_cancel}) {
        b->setFont(buttonFont);
        b->setStyleSheet(QStringLiteral(
            "QPushButton { color: black; border: 1px solid #9B5E00; border-radius: 3px;"
            " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #E6A202); "
            "}"
            "QPushButton:hover { background: #FFC246; }"
            "QPushButton:pressed { background: #E6A202; }"
            "QPushButton:focus { border: 1px solid #800000; }"));
    }
}

void SettingsWindow::setVisible(bool visible)
{
    // Text fields, fonts, pictures and styles cost some megabytes for the
    // whole run; a resident program that may never show this window takes
    // them on first showing.
    if (visible && !m_dealers) {
        // Built before applyLook, which styles the controls made here.
        buildControls();
        applyLook();
    }
    QWidget::setVisible(visible);
}

SettingsWindow::Values SettingsWindow::values() const
{
    // Before the first showing, the held values are the settings.
    if (!m_dealers)
        return m_held;
    return {m_dealers->text(), m_branch->text(), m_pcs->text(), m_interval->text(),
            m_sound->isChecked()};
}

void SettingsWindow::setValues(const Values& v)
{
    if (!m_dealers) {
        m_held = v;
        return;
    }
    m_dealers->setText(v.dealer);
    m_branch->setText(v.branch);
    m_pcs->setText(v.pc);
    m_interval->setText(v.interval);
    m_sound->setChecked(v.sound);
}

QString SettingsWindow::dealerText() const
{
    return m_dealers ? m_dealers->text() : m_held.dealer;
}
QString SettingsWindow::branchText() const
{
    return m_branch ? m_branch->text() : m_held.branch;
}
QString SettingsWindow::pcText() const
{
    return m_pcs ? m_pcs->text() : m_held.pc;
}
bool SettingsWindow::soundOn() const
{
    return m_sound ? m_sound->isChecked() : m_held.sound;
}
QString SettingsWindow::intervalText() const
{
    return m_interval ? m_interval->text() : m_held.interval;
}
void SettingsWindow::setDealerText(const QString& t)
{
    // Read all, change one, write all back: the same path works with or without controls.
    Values v = values();
    v.dealer = t;
    setValues(v);
}
void SettingsWindow::setBranchText(const QString& t)
{
    Values v = values();
    v.branch = t;
    setValues(v);
}
void SettingsWindow::setPcText(const QString& t)
{
    Values v = values();
    v.pc = t;
    setValues(v);
}
void SettingsWindow::setSoundOn(bool on)
{
    Values v = values();
    v.sound = on;
    setValues(v);
}
void SettingsWindow::setIntervalText(const QString& t)
{
    Values v = values();
    v.interval = t;
    setValues(v);
}

void SettingsWindow::Nastavenprogramu1Click()
{
    // Taken even when the window is already open, so "storno" returns to the values of the latest
    // menu choice.
    m_snapshot = values();
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // Read before show(), which builds the controls and so sets m_dealers.
    const bool first = !m_dealers;
    show();
    // The first time in, the first control of the tab order has the focus.
    if (first)
        m_save->setFocus(Qt::OtherFocusReason);
    raise();
    activateWindow();
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only when it is made visible, not when the desktop maps it again.
    if (!event->spontaneous())
        m_errors.guard([this] { FormShow(); });
}

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    // Left only with "uložit" or "storno"; a close asked for by the desktop
    // (a window manager's close key) would leave the snapshot half applied.
    if (event->spontaneous())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void SettingsWindow::FormShow()
{
    // On every non-spontaneous showing the stored fields overwrite what the window holds, before
    // it is placed.
    m_storage.restoreFields();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // For a work area of 1920 × 1040 at 0,0 and the 212 × 210 window, the top left lands at
        // 1698, 820, leaving 10 pixels to the right and bottom edges.
        move(area.x() + area.width() - width() - 10, area.y() + area.height() - height() - 10);
    }
}

void SettingsWindow::suiButton2Click()
{
    m_errors.guard([this] {
        m_storage.writeString(QStringLiteral("suiSpinEdit1_Text"), dealerText());
        m_storage.writeString(QStringLiteral("suiSpinEdit2_Text"), branchText());
        m_storage.writeString(QStringLiteral("suiSpinEdit3_Text"), pcText());
        m_storage.writeString(QStringLiteral("suicheckbox1_checked"),
                              soundOn() ? QStringLiteral("True") : QStringLiteral("False"));
        QCoreApplication::processEvents();
        hide();
    });
}

void SettingsWindow::suiButton1Click()
{
    // Puts back every field, the interval included, as it was when the snapshot was taken.
    setValues(m_snapshot);
    hide();
}

void SettingsWindow::suiSpinEdit1Exit(QLineEdit* field)
{
    // A valid list is left alone; anything else becomes 0 and the focus is sent back to the field.
    if (FieldRules::isNumberList(field->text()))
        return;
    field->setText(QStringLiteral("0"));
    // Focus cannot be taken back while it is still leaving; do it right after.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only focus changes that FieldRules counts as leaving trigger the check, for both list
    // fields.
    if (event->type() == QEvent::FocusOut && (watched == m_dealers || watched == m_pcs) &&
        FieldRules::leavesField(static_cast<QFocusEvent*>(event)->reason()))
        suiSpinEdit1Exit(static_cast<QLineEdit*>(watched));
    return QWidget::eventFilter(watched, event);
}

void SettingsWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The mask already removes the strip, so the whole pixmap is drawn.
    p.drawPixmap(0, 0, m_background);
}

void SettingsWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Kept as an offset from the frame's top left, so the same point of the window stays under
        // the cursor while dragging.
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
}

void SettingsWindow::mouseMoveEvent(QMouseEvent* event)
{
    // A move without the left button held ends any drag, which covers a release that never reached
    // this window.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    else
        m_dragging = false;
}

void SettingsWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button ends a drag; releasing other buttons leaves it going.
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

} // namespace oz
