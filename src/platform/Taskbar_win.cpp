#include "platform/Taskbar.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <windows.h>

namespace oz::Taskbar {

namespace {

// The taskbar lists a top-level window unless it is a tool window and not
// marked as an application window; it reads the style when the window is
// shown, so the style is set before every showing.
void markToolWindow(HWND window)
{
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    const LONG_PTR wanted = (style | WS_EX_TOOLWINDOW) & ~LONG_PTR(WS_EX_APPWINDOW);
    if (wanted != style)
        SetWindowLongPtrW(window, GWL_EXSTYLE, wanted);
}

class Keeper : public QObject
{
public:
    explicit Keeper(QWidget* window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A widget's show event comes before its native window is shown.
        if (watched == m_window && m_window->isWindow() &&
            (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) &&
            m_window->testAttribute(Qt::WA_WState_Created))
            markToolWindow(reinterpret_cast<HWND>(m_window->winId()));
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

void keepOff(QWidget* window)
{
    if (!window)
        return;
    window->installEventFilter(new Keeper(window));
}

} // namespace oz::Taskbar
