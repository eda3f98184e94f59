#include "platform/Taskbar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace oz::Taskbar {

namespace {

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_connection_t* x11Connection()
{
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

struct States
{
    xcb_atom_t state, skipTaskbar, skipPager;
    explicit States(xcb_connection_t* c)
        : state(atom(c, "_NET_WM_STATE")), skipTaskbar(atom(c, "_NET_WM_STATE_SKIP_TASKBAR")),
          skipPager(atom(c, "_NET_WM_STATE_SKIP_PAGER"))
    {}
};

// Before the window is mapped: the window manager reads _NET_WM_STATE when it
// takes the window on. Qt merges its own states into what it finds there.
void markUnmapped(xcb_connection_t* c, xcb_window_t window, const States& a)
{
    std::vector<xcb_atom_t> atoms;
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, a.state, XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
        &std::free);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        atoms.assign(data, data + reply->value_len);
    }
    for (const xcb_atom_t wanted : {a.skipTaskbar, a.skipPager})
        if (std::find(atoms.begin(), atoms.end(), wanted) == atoms.end())
            atoms.push_back(wanted);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, a.state, XCB_ATOM_ATOM, 32,
                        uint32_t(atoms.size()), atoms.data());
}

// After the map request: a window manager that withdrew the window a moment
// ago may have erased the property above while it was already set again, so
// the states are also asked for the way a mapped window asks for them.
void requestMapped(xcb_connection_t* c, xcb_window_t window, const States& a)
{
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    if (!tree)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = a.state;
    event.data.data32[0] = 1; // _NET_WM_STATE_ADD
    event.data.data32[1] = a.skipTaskbar;
    event.data.data32[2] = a.skipPager;
    event.data.data32[3] = 1; // from an application
    xcb_send_event(c, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

class Keeper : public QObject
{
public:
    Keeper(QWidget* window, xcb_connection_t* c) : QObject(window), m_window(window), m_atoms(c) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A widget's show event comes before its window is mapped.
        if (watched == m_window && event->type() == QEvent::Show && !event->spontaneous() &&
            m_window->isWindow()) {
            if (xcb_connection_t* c = x11Connection()) {
                const auto id = xcb_window_t(m_window->winId());
                markUnmapped(c, id, m_atoms);
                xcb_flush(c);
                QMetaObject::invokeMethod(
                    this,
                    [this, id] {
                        xcb_connection_t* conn = x11Connection();
                        if (conn && m_window && m_window->isVisible()) {
                            requestMapped(conn, id, m_atoms);
                            xcb_flush(conn);
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    States m_atoms;
};

} // namespace

void keepOff(QWidget* window)
{
    xcb_connection_t* c = x11Connection();
    if (!window || !c)
        return;
    window->installEventFilter(new Keeper(window, c));
}

} // namespace oz::Taskbar
