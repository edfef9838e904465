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
#include <memory>
#include <sys/prctl.h>

namespace {
constexpr int slowMs = 60000;
const QString appName = QStringLiteral("VellHttpUploader");

// The program's main window as another client of the X server sees it. No window manager runs:
// a shown window is a mapped child of the root window.
class ProgramWindow {
public:
    ProgramWindow(const QString &display, qint64 pid) : m_pid(quint32(pid))
    {
        m_c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_pidAtom = atom("_NET_WM_PID");
        m_stateAtom = atom("_NET_WM_STATE");
        m_skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    }
    ~ProgramWindow() { xcb_disconnect(m_c); }
    ProgramWindow(const ProgramWindow &) = delete;
    ProgramWindow &operator=(const ProgramWindow &) = delete;

    // The program's mapped window of a main window's size (not a tray icon's), or none.
    xcb_window_t shown() const
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return XCB_NONE;
        xcb_window_t found = XCB_NONE;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i) {
            const xcb_window_t w = children[i];
            if (cardinal(w, m_pidAtom) != std::optional<quint32>(m_pid))
                continue;
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
            xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->width >= 300)
                found = w;
            std::free(attributes);
            std::free(geometry);
        }
        std::free(tree);
        return found;
    }

    bool skipsTaskbar(xcb_window_t w) const
    {
        xcb_get_property_reply_t *state =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, m_stateAtom, XCB_ATOM_ATOM, 0, 32), nullptr);
        bool skips = false;
        if (state && state->format == 32) {
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(state));
            for (int i = 0; i < xcb_get_property_value_length(state) / 4; ++i)
                skips = skips || atoms[i] == m_skipTaskbar;
        }
        std::free(state);
        return skips;
    }

    // A press and release of the middle button in the window's middle, as a person's click
    // there (the middle button starts nothing in the window).
    void click(xcb_window_t w) const
    {
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        if (!geometry)
            return;
        for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
            xcb_button_press_event_t event{};
            event.response_type = type;
            event.detail = 2;
            event.root = m_root;
            event.event = w;
            event.child = XCB_NONE;
            event.event_x = int16_t(geometry->width / 2);
            event.event_y = int16_t(geometry->height / 2);
            event.root_x = int16_t(geometry->x + event.event_x);
            event.root_y = int16_t(geometry->y + event.event_y);
            event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_2 : 0;
            event.same_screen = 1;
            xcb_send_event(m_c, 0, w, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                           reinterpret_cast<const char *>(&event));
        }
        std::free(geometry);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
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

    quint32 m_pid;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    xcb_atom_t m_stateAtom = XCB_ATOM_NONE;
    xcb_atom_t m_skipTaskbar = XCB_ATOM_NONE;
};
} // namespace

// The built program and a desktop whose tray is not always there: started before the desktop's
// tray, as an autostart entry at login can, the window shows, with its taskbar entry, until a
// tray (a StatusNotifierItem host on the session bus) comes; then the program's item registers
// with it and the window nobody used goes into it. A tray that goes while the window is hidden
// leaves the program no way in but its window: the window shows, with its taskbar entry.
class TestLateTray : public QObject {
    Q_OBJECT

    AppUser m_user;
    TestHttpServer m_server;
    TestXServer m_x;
    // Xvfb starts afresh when its last client leaves, refusing connections for a moment: one
    // held from start to end keeps it up between the cases.
    xcb_connection_t *m_keepAlive = nullptr;
    qsizetype m_from = 0;

    QByteArray log() const { return TestFiles::read(m_user.logFile()).mid(m_from); }
    bool logHas(const char *line) const { return log().contains(QByteArray("[I] [app] ") + line); }

    // Starts the program with the window not wanted at launch and no taskbar entry wished.
    bool launch(QProcess &app)
    {
        if (!m_user.writeSettings(m_server, {{QStringLiteral("prefUploadSet_qn7_IsRunning"), false},
                                             {QStringLiteral("uiShowDockIcon"), false},
                                             {QStringLiteral("uiShowWindowAtLaunch"), false},
                                             {QStringLiteral("uiLaunchAnnounce"), QStringLiteral("none")}}))
            return false;
        m_from = TestFiles::read(m_user.logFile()).size();
        app.setProcessEnvironment(m_user.env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        app.start(QStringLiteral(VELL_APP_BINARY));
        return app.waitForStarted(slowMs);
    }

    static bool stop(QProcess &app)
    {
        ::kill(pid_t(app.processId()), SIGTERM);
        return app.waitForFinished(slowMs) && app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        QVERIFY(m_user.setUp(m_server, {}));
        if (!m_x.start())
            VELL_CANNOT_RUN("Xvfb cannot start here");
        m_user.onTestDisplay(m_x.display());
        m_keepAlive = xcb_connect(m_x.display().toLocal8Bit().constData(), nullptr);
        QCOMPARE(xcb_connection_has_error(m_keepAlive), 0);
    }

    void cleanupTestCase()
    {
        if (m_keepAlive)
            xcb_disconnect(m_keepAlive);
    }

    void trayThatComesLaterIsUsed()
    {
        QProcess app;
        QVERIFY(launch(app));
        ProgramWindow window(m_x.display(), app.processId());
        // Without a tray the window is the only way in, and keeps its taskbar entry.
        QTRY_VERIFY_WITH_TIMEOUT(logHas("window shown at launch: no system tray"), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.shown() != XCB_NONE, slowMs);
        QVERIFY(!window.skipsTaskbar(window.shown()));
        QVERIFY(!logHas("Taskbar icon hidden"));

        auto tray = std::make_unique<TestStatusNotifierWatcher>();
        QVERIFY(tray->isRegistered());
        QVERIFY2(tray->waitForItems(1, slowMs), "the program's item registers with the tray that came");
        const TestStatusNotifierWatcher::Item item = tray->items().constFirst();
        QCOMPARE(item.path, QStringLiteral("/StatusNotifierItem"));
        QVERIFY(tray->toolTip(item).title.startsWith(appName));
        QTRY_VERIFY_WITH_TIMEOUT(logHas("system tray appeared: tray icon added"), slowMs);
        QVERIFY(logHas("tray icon made for a StatusNotifierItem tray"));
        // The tray can bring the window back now: the stored wish holds, and the window shown
        // only for want of a tray, which nobody used, goes into it as at a launch with a tray.
        QTRY_VERIFY_WITH_TIMEOUT(logHas("Taskbar icon hidden"), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(logHas("window hidden at launch (Show Window at Launch is off; none)"), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(logHas("system tray there: the window nobody used meanwhile goes into the tray"),
                                 slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.shown() == XCB_NONE, slowMs);

        // The panel quits while the window is hidden: the window shows, with its taskbar entry.
        tray.reset();
        QTRY_VERIFY_WITH_TIMEOUT(logHas("system tray gone while the window was hidden: window shown"), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(logHas("Taskbar icon shown"), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.shown() != XCB_NONE, slowMs);
        QVERIFY(!window.skipsTaskbar(window.shown()));

        // A new panel: the item registers again, and the window, still unused, goes back into it.
        TestStatusNotifierWatcher again;
        QVERIFY(again.isRegistered());
        QVERIFY2(again.waitForItems(1, slowMs), "the item registers with the new tray");
        QVERIFY(again.toolTip(again.items().constFirst()).title.startsWith(appName));
        QTRY_VERIFY_WITH_TIMEOUT(logHas("system tray back: tray icon shown again"), slowMs);
        QTRY_COMPARE_WITH_TIMEOUT(log().count("[I] [app] Taskbar icon hidden"), 2, slowMs);
        QTRY_COMPARE_WITH_TIMEOUT(log().count("the window nobody used meanwhile goes into the tray"), 2, slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.shown() == XCB_NONE, slowMs);
        QCOMPARE(log().count("window hidden at launch"), 1);

        QVERIFY(stop(app));
    }

    // A window someone used is theirs: a tray that comes leaves it where it is.
    void aUsedWindowStaysWhenTheTrayComes()
    {
        QProcess app;
        QVERIFY(launch(app));
        ProgramWindow window(m_x.display(), app.processId());
        QTRY_VERIFY_WITH_TIMEOUT(window.shown() != XCB_NONE, slowMs);
        window.click(window.shown());

        auto tray = std::make_unique<TestStatusNotifierWatcher>();
        QVERIFY(tray->isRegistered());
        QVERIFY2(tray->waitForItems(1, slowMs), "the program's item registers with the tray that came");
        QTRY_VERIFY_WITH_TIMEOUT(logHas("Taskbar icon hidden"), slowMs);
        // The program answers the tray from its main thread: what the tray's coming did there is
        // done.
        QVERIFY(tray->toolTip(tray->items().constFirst()).title.startsWith(appName));
        QVERIFY(window.shown() != XCB_NONE);
        QVERIFY(!log().contains("goes into the tray"));
        QVERIFY(!log().contains("window hidden at launch"));

        // The tray goes while the window shows without a taskbar entry: it is given one, and the
        // log says so.
        tray.reset();
        QTRY_VERIFY_WITH_TIMEOUT(logHas("system tray gone: the window gets a taskbar entry"), slowMs);
        QVERIFY(logHas("Taskbar icon shown"));
        QVERIFY(!log().contains("keeps its taskbar entry"));

        QVERIFY(stop(app));
    }

    // Started with only an XEmbed tray, Qt's icon is an XEmbed one for good: that tray going
    // leaves the program without a tray though a StatusNotifierItem host came meanwhile.
    void xembedTrayThatGoesWhileAHostStays()
    {
        auto xembed = std::make_unique<TestXEmbedTray>(m_x.display());
        QVERIFY(xembed->isOwner());
        QProcess app;
        QVERIFY(launch(app));
        ProgramWindow window(m_x.display(), app.processId());
        QTRY_VERIFY_WITH_TIMEOUT(logHas("window hidden at launch (Show Window at Launch is off; none)"), slowMs);
        QVERIFY(logHas("tray icon made for an XEmbed tray"));
        QVERIFY(window.shown() == XCB_NONE);

        TestStatusNotifierWatcher host;
        QVERIFY(host.isRegistered());
        xembed.reset();
        QTRY_VERIFY_WITH_TIMEOUT(logHas("system tray gone while the window was hidden: window shown"), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(logHas("Taskbar icon shown"), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.shown() != XCB_NONE, slowMs);
        QVERIFY(!window.skipsTaskbar(window.shown()));
        // Qt's icon never registered with the host.
        QVERIFY(host.items().isEmpty());

        // The XEmbed tray back: Qt's icon docks there again, and the unused window goes.
        TestXEmbedTray back(m_x.display());
        QVERIFY(back.isOwner());
        QTRY_VERIFY_WITH_TIMEOUT(logHas("system tray there: the window nobody used meanwhile goes into the tray"),
                                 slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.shown() == XCB_NONE, slowMs);

        QVERIFY(stop(app));
    }
};

QTEST_GUILESS_MAIN(TestLateTray)
#include "tst_LateTray.moc"
