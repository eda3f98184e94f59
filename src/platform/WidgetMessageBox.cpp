#include "platform/WidgetMessageBox.h"

#include "platform/QtTexts.h"
#include "platform/Taskbar.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

namespace oz {

namespace {

void prepare(QMessageBox& box)
{
    // No owner window is visible, so the box places itself on the screen's
    // centre and stays above the other windows.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    Taskbar::keepOff(&box);
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        box.move(area.center() - box.rect().center());
    }
}

QMessageBox::Icon iconOf(MessageBox::Icon icon)
{
    return icon == MessageBox::Icon::Stop ? QMessageBox::Critical : QMessageBox::Information;
}

// The texts carry document numbers and server messages: Qt must never read
// them as markup (an <img> of a device file would load forever). The text is
// set only once the box takes it as plain text.
void setPlainText(QMessageBox& box, const QString& text)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
}

class WidgetModeless final : public MessageBox::Modeless
{
public:
    explicit WidgetModeless(QMessageBox* box) : m_box(box) {}
    ~WidgetModeless() override
    {
        if (m_box)
            m_box->close();
    }
    bool isOpen() const override { return m_box && m_box->isVisible(); }

private:
    QPointer<QMessageBox> m_box;
};

} // namespace

void WidgetMessageBox::show(const QString& caption, const QString& text, Icon icon)
{
    QtTexts::ensureCzech();
    QMessageBox box(iconOf(icon), caption, QString(), QMessageBox::Ok);
    setPlainText(box, text);
    prepare(box);
    box.exec();
}

std::unique_ptr<MessageBox::Modeless> WidgetMessageBox::showModeless(const QString& caption,
                                                                     const QString& text, Icon icon)
{
    QtTexts::ensureCzech();
    auto* box = new QMessageBox(iconOf(icon), caption, QString(), QMessageBox::Ok);
    setPlainText(*box, text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    prepare(*box);
    box->show();
    return std::make_unique<WidgetModeless>(box);
}

} // namespace oz
