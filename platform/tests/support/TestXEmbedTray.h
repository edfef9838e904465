#pragma once

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// A stand-in XEmbed tray: on a connection of its own it takes the tray selection
// (_NET_SYSTEM_TRAY_S0) of the display and announces itself on the root window as a tray does.
// It docks nothing. Going (or release()) ends the connection, as a panel that quits or crashes
// does, and the selection is left without owner.
//
// Header only: it speaks xcb, and only the tests that include it link the X client library.
class TestXEmbedTray {
public:
    explicit TestXEmbedTray(const QString &display)
    {
        const QByteArray name = display.toLocal8Bit();
        int screenNumber = 0;
        m_c = xcb_connect(name.constData(), &screenNumber);
        if (xcb_connection_has_error(m_c))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem)
            return;
        const xcb_window_t root = it.data->root;
        const QByteArray selectionName = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber);
        const xcb_atom_t selection = atom(selectionName);
        const xcb_atom_t manager = atom("MANAGER");
        const xcb_window_t window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_c, window, selection, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr);
        m_owner = owner && owner->owner == window;
        std::free(owner);
        if (!m_owner)
            return;
        xcb_client_message_event_t announce;
        std::memset(&announce, 0, sizeof announce);
        announce.response_type = XCB_CLIENT_MESSAGE;
        announce.format = 32;
        announce.window = root;
        announce.type = manager;
        announce.data.data32[0] = XCB_CURRENT_TIME;
        announce.data.data32[1] = selection;
        announce.data.data32[2] = window;
        xcb_send_event(m_c, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&announce));
        xcb_flush(m_c);
    }
    ~TestXEmbedTray() { release(); }
    TestXEmbedTray(const TestXEmbedTray &) = delete;
    TestXEmbedTray &operator=(const TestXEmbedTray &) = delete;

    // Whether the selection was taken (false when another tray holds it, or no display).
    bool isOwner() const { return m_owner; }

    void release()
    {
        if (m_c)
            xcb_disconnect(m_c);
        m_c = nullptr;
        m_owner = false;
    }

private:
    xcb_atom_t atom(const QByteArray &name) const
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    xcb_connection_t *m_c = nullptr;
    bool m_owner = false;
};
