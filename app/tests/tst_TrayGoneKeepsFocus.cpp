#include "AppUser.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestPrerequisite.h"
#include "TestStatusNotifierWatcher.h"
#include "TestXEmbedTray.h"
#include "TestXServer.h"

#include <QProcess>
#include <QtTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/prctl.h>

namespace tray_gone {
constexpr int slowMs = 60000;

// The desktop as another program sees it: the window manager's active window, the keyboard focus,
// the windows it manages, and a window of this test's own that stands for the program a person
// is typing into.
class Desk {
public:
    explicit Desk(const QString &display)
    {
        m_c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_active = atom("_NET_ACTIVE_WINDOW");
        m_clients = atom("_NET_CLIENT_LIST");
        m_check = atom("_NET_SUPPORTING_WM_CHECK");
        m_pid = atom("_NET_WM_PID");
        m_userTime = atom("_NET_WM_USER_TIME");
        m_userTimeWindow = atom("_NET_WM_USER_TIME_WINDOW");
        m_frameExtents = atom("_NET_FRAME_EXTENTS");
        m_requestFrameExtents = atom("_NET_REQUEST_FRAME_EXTENTS");
    }
    ~Desk() { xcb_disconnect(m_c); }
    Desk(const Desk &) = delete;
    Desk &operator=(const Desk &) = delete;

    bool hasWindowManager() const { return window(m_root, m_check).has_value(); }
    xcb_window_t activeWindow() const { return window(m_root, m_active).value_or(XCB_NONE); }
    xcb_window_t focus() const
    {
        xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        const xcb_window_t w = reply ? reply->focus : xcb_window_t(XCB_NONE);
        std::free(reply);
        return w;
    }

    // A plain top-level window that takes the keyboard, mapped, then, once the window manager
    // has taken it in, asked to be made active as a pager asks.
    xcb_window_t openOther()
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 40, 40, 320, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        const QByteArray title = "another program";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(title.size()),
                            title.constData());
        // WM_HINTS with input true: the window takes the keyboard when given it.
        const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        xcb_map_window(m_c, w);
        xcb_flush(m_c);
        if (!syncWithWindowManager())
            return XCB_NONE;
        sendToRoot(m_active, w, {2, XCB_CURRENT_TIME, 0});
        xcb_flush(m_c);
        return w;
    }

    // The mapped top-level window of the process with this pid among those the window manager
    // manages, of a main window's size; none when there is none.
    xcb_window_t managedWindowOf(qint64 pid) const
    {
        xcb_get_property_reply_t *list =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, m_root, m_clients, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        xcb_window_t found = XCB_NONE;
        if (list && list->format == 32) {
            const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(list));
            for (int i = 0; i < xcb_get_property_value_length(list) / 4 && found == XCB_NONE; ++i) {
                if (cardinal(ids[i], m_pid) != std::optional<quint32>(quint32(pid)))
                    continue;
                xcb_get_window_attributes_reply_t *attributes =
                    xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, ids[i]), nullptr);
                xcb_get_geometry_reply_t *geometry =
                    xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, ids[i]), nullptr);
                if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->width >= 300)
                    found = ids[i];
                std::free(attributes);
                std::free(geometry);
            }
        }
        std::free(list);
        return found;
    }

    // The user time a window was mapped with, read where it is kept: on its user-time window when
    // it names one.
    std::optional<quint32> userTime(xcb_window_t w) const
    {
        const xcb_window_t holder = window(w, m_userTimeWindow).value_or(w);
        return cardinal(holder, m_userTime);
    }

    // Waits until the window manager has handled everything sent to it before: it answers a
    // frame-extents request in turn, after what came before it. The request goes again now and
    // then: one sent while the window manager was still starting is not heard. False when no
    // answer came.
    bool syncWithWindowManager()
    {
        const xcb_window_t probe = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, probe, m_root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        bool answered = false;
        QDeadlineTimer deadline(slowMs);
        for (int round = 0; !answered && !deadline.hasExpired(); ++round) {
            if (round % 25 == 0) {
                sendToRoot(m_requestFrameExtents, probe, {0, 0, 0});
                xcb_flush(m_c);
            }
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, probe, m_frameExtents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
            answered = reply && reply->format == 32;
            std::free(reply);
            if (!answered)
                QTest::qWait(20);
        }
        xcb_destroy_window(m_c, probe);
        xcb_flush(m_c);
        return answered;
    }

private:
    xcb_atom_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    std::optional<quint32> cardinal(xcb_window_t w, xcb_atom_t property) const
    {
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<quint32> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            value = *static_cast<const quint32 *>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }
    std::optional<xcb_window_t> window(xcb_window_t w, xcb_atom_t property) const
    {
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
        std::optional<xcb_window_t> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            value = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }
    void sendToRoot(xcb_atom_t type, xcb_window_t about, std::initializer_list<uint32_t> data)
    {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = about;
        message.type = type;
        int i = 0;
        for (uint32_t d : data)
            message.data.data32[i++] = d;
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_active = XCB_ATOM_NONE;
    xcb_atom_t m_clients = XCB_ATOM_NONE;
    xcb_atom_t m_check = XCB_ATOM_NONE;
    xcb_atom_t m_pid = XCB_ATOM_NONE;
    xcb_atom_t m_userTime = XCB_ATOM_NONE;
    xcb_atom_t m_userTimeWindow = XCB_ATOM_NONE;
    xcb_atom_t m_frameExtents = XCB_ATOM_NONE;
    xcb_atom_t m_requestFrameExtents = XCB_ATOM_NONE;
};
} // namespace tray_gone

using namespace tray_gone;

// The built program on a desktop with a window manager (openbox), its window hidden in the tray
// while a person types into another program. The tray goes (the panel quits or crashes): the
// program's window shows, since nothing else could bring it back, but beside that other program:
// the active window and the keyboard stay where they were, so what the person types next does
// not land on a switch of the uploader.
class TestTrayGoneKeepsFocus : public QObject {
    Q_OBJECT

    AppUser m_user;
    TestHttpServer m_server;
    TestXServer m_x;
    QProcess m_windowManager;
    // Xvfb starts afresh when its last client leaves: one connection held from start to end.
    std::unique_ptr<Desk> m_desk;
    qsizetype m_from = 0;

    QByteArray log() const { return TestFiles::read(m_user.logFile()).mid(m_from); }
    bool logHas(const char *line) const { return log().contains(QByteArray("[I] [app] ") + line); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        QVERIFY(m_user.setUp(m_server, {}));
        if (!m_x.start())
            VELL_CANNOT_RUN("Xvfb cannot start here");
        m_user.onTestDisplay(m_x.display());
        m_desk = std::make_unique<Desk>(m_x.display());
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty())
            VELL_CANNOT_RUN("openbox is not installed (Debian package openbox)");
        QProcessEnvironment env = m_user.env;
        m_windowManager.setProcessEnvironment(env);
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_windowManager.start(openbox, {QStringLiteral("--sm-disable")});
        QVERIFY(m_windowManager.waitForStarted(slowMs));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->hasWindowManager(), slowMs);
        // Past its start: it answers what is sent to it.
        QVERIFY(m_desk->syncWithWindowManager());
    }

    void cleanupTestCase()
    {
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.terminate();
            m_windowManager.waitForFinished(slowMs);
        }
        m_desk.reset();
    }

    void trayGoes_data()
    {
        QTest::addColumn<bool>("xembed");
        QTest::newRow("StatusNotifierItem tray") << false;
        QTest::newRow("XEmbed tray") << true;
    }

    void trayGoes()
    {
        QFETCH(bool, xembed);
        const xcb_window_t other = m_desk->openOther();
        QVERIFY(other != XCB_NONE);
        QTRY_COMPARE_WITH_TIMEOUT(m_desk->activeWindow(), other, slowMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_desk->focus(), other, slowMs);

        std::unique_ptr<TestStatusNotifierWatcher> host;
        std::unique_ptr<TestXEmbedTray> embed;
        if (xembed) {
            embed = std::make_unique<TestXEmbedTray>(m_x.display());
            QVERIFY(embed->isOwner());
        } else {
            host = std::make_unique<TestStatusNotifierWatcher>();
            QVERIFY(host->isRegistered());
        }
        // Hidden in the tray from the start, with no taskbar entry wished.
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("prefUploadSet_qn7_IsRunning"), false},
                                                {QStringLiteral("uiShowDockIcon"), false},
                                                {QStringLiteral("uiShowWindowAtLaunch"), false},
                                                {QStringLiteral("uiLaunchAnnounce"), QStringLiteral("none")}}));
        m_from = TestFiles::read(m_user.logFile()).size();
        QProcess app;
        app.setProcessEnvironment(m_user.env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        app.start(QStringLiteral(VELL_APP_BINARY));
        QVERIFY(app.waitForStarted(slowMs));
        QTRY_VERIFY_WITH_TIMEOUT(logHas("window hidden at launch (Show Window at Launch is off; none)"), slowMs);
        QVERIFY(logHas(xembed ? "tray icon made for an XEmbed tray" : "tray icon made for a StatusNotifierItem tray"));
        if (!xembed)
            QVERIFY2(host->waitForItems(1, slowMs), "the program's item registers with the tray");
        QCOMPARE(m_desk->managedWindowOf(app.processId()), xcb_window_t(XCB_NONE));
        QCOMPARE(m_desk->activeWindow(), other);

        // The panel goes.
        host.reset();
        embed.reset();
        QTRY_VERIFY_WITH_TIMEOUT(logHas("system tray gone while the window was hidden: window shown"), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->managedWindowOf(app.processId()) != XCB_NONE, slowMs);
        const xcb_window_t shown = m_desk->managedWindowOf(app.processId());
        // What the window manager did on the map, and on the focus change that may follow it, is
        // done by the time it answers twice.
        QVERIFY(m_desk->syncWithWindowManager());
        QVERIFY(m_desk->syncWithWindowManager());
        QCOMPARE(m_desk->activeWindow(), other);
        QCOMPARE(m_desk->focus(), other);
        // Mapped as a window that does not ask for the keyboard.
        QCOMPARE(m_desk->userTime(shown), std::optional<quint32>(0));

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(slowMs));
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTrayGoneKeepsFocus)
#include "tst_TrayGoneKeepsFocus.moc"
