#include "platform/WidgetMessageBox.h"

#include "platform/QtTexts.h"
#include "platform/Taskbar.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace oz {

void WidgetMessageBox::show(const QString& caption, const QString& text, Icon icon)
{
    QtTexts::ensureCzech();
    QMessageBox box(icon == Icon::Stop ? QMessageBox::Critical : QMessageBox::Information, caption,
                    QString(), QMessageBox::Ok);
    // The texts carry document numbers and server messages: never let Qt
    // read them as markup (an <img> of a device file would load forever).
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    // No owner window is visible, so the box places itself on the screen's
    // centre and stays above the other windows.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    Taskbar::keepOff(&box);
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        box.move(area.center() - box.rect().center());
    }
    box.exec();
}

} // namespace oz
