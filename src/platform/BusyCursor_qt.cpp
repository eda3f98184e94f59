/*
 * Shows the busy pointer only around the outermost begin/end pair. g_depth counts nesting, and
 * g_pushed records whether begin pushed an override, so end pops only what begin pushed.
 */
#include "platform/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace oz::BusyCursor {

namespace {
int g_depth = 0; // one UI thread: a plain counter serves
bool g_pushed = false;
} // namespace

void begin()
{
    // Inner begins only count. Without a GUI application there is no pointer, so nothing is
    // pushed.
    if (g_depth++ > 0)
        return;
    g_pushed = false;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QCursor* current = QGuiApplication::overrideCursor();
    // A pointer other than arrow, wait or busy that a window has set is left as it is, and nothing
    // is pushed.
    if (current && current->shape() != Qt::ArrowCursor && current->shape() != Qt::WaitCursor &&
        current->shape() != Qt::BusyCursor)
        return;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    g_pushed = true;
}

void end()
{
    if (g_depth == 0 || --g_depth > 0)
        return;
    if (g_pushed && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
    g_pushed = false;
}

} // namespace oz::BusyCursor
