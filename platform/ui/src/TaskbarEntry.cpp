/*
 * Keeps, for one window, the wish to be listed in the taskbar and, on X11, turns it into the
 * skip-taskbar atom in the window's _NET_WM_STATE property. The object is a child of its QWindow
 * and filters that window's events. A changed wish is applied at once if the native window exists,
 * and an entry that is off is applied again at each Show event. Applying edits the property
 * directly while the window is unmapped and sends a request to the root window once it is mapped.
 * Off X11 only the wish and its signal remain.
 */
#include "TaskbarEntry.h"
#include "X11Connection.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE comes back only
    // when the request fails.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

std::vector<xcb_atom_t> states(xcb_connection_t *c, xcb_window_t window, xcb_atom_t netWmState)
{
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, netWmState, XCB_ATOM_ATOM, 0, 1024), nullptr);
    // A window without the property answers with another type, which gives an empty list just as a
    // failed request does.
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The value length is in bytes: 8 bytes make 2 atoms.
        atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return atoms;
}

} // namespace

TaskbarEntry::TaskbarEntry(QWindow *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

TaskbarEntry *TaskbarEntry::of(QWindow *window)
{
    // Direct children only, so that the entry of a nested child window is not taken for this
    // window's own.
    if (auto *existing = window->findChild<TaskbarEntry *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new TaskbarEntry(window);
}

TaskbarEntry *TaskbarEntry::of(QWidget *widget)
{
    QWidget *top = widget->window();
    // A widget never shown may have no QWindow yet; winId() forces the native window, and with it
    // the handle, into being.
    if (!top->windowHandle())
        top->winId();
    return of(top->windowHandle());
}

void TaskbarEntry::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    // Without a native window there is nothing to write to: the Show event applies the wish later.
    if (m_window->handle())
        apply(m_window->isVisible());
    Q_EMIT shownChanged(shown);
}

bool TaskbarEntry::windowSystemHasHint()
{
    return X11Connection::ofQt() != nullptr;
}

std::optional<bool> TaskbarEntry::skipsTaskbar(QWindow *window)
{
    xcb_connection_t *c = X11Connection::ofQt();
    // No value means the question cannot be asked, which differs from false, a window that does
    // not skip the taskbar.
    if (!c || !window->handle())
        return std::nullopt;
    const std::vector<xcb_atom_t> atoms = states(c, xcb_window_t(window->winId()), atom(c, "_NET_WM_STATE"));
    return std::find(atoms.begin(), atoms.end(), atom(c, "_NET_WM_STATE_SKIP_TASKBAR")) != atoms.end();
}

bool TaskbarEntry::eventFilter(QObject *watched, QEvent *event)
{
    // A window being shown is not mapped yet: its state is still the client's to write.
    if (watched == m_window && event->type() == QEvent::Show && !m_shown)
        apply(false);
    return QObject::eventFilter(watched, event);
}

void TaskbarEntry::apply(bool mapped)
{
    xcb_connection_t *c = X11Connection::ofQt();
    if (!c || !m_window->handle())
        return;
    const xcb_window_t window = xcb_window_t(m_window->winId());
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skip = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (netWmState == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    if (mapped) {
        // A mapped window's state belongs to the window manager: ask it (EWMH _NET_WM_STATE).
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = netWmState;
        message.data.data32[0] = m_shown ? 0 : 1; // remove : add
        message.data.data32[1] = skip;
        message.data.data32[3] = 1; // a normal application asks
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    } else {
        // Read, change and write back, so that other states in the property survive. Removing the
        // atom before adding it keeps it from standing there twice.
        std::vector<xcb_atom_t> atoms = states(c, window, netWmState);
        atoms.erase(std::remove(atoms.begin(), atoms.end(), skip), atoms.end());
        if (!m_shown)
            atoms.push_back(skip);
        if (atoms.empty())
            xcb_delete_property(c, window, netWmState);
        else
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                                atoms.data());
    }
    // xcb buffers requests and nothing here waits for a reply, so without the flush the change
    // could stay unsent.
    xcb_flush(c);
}
