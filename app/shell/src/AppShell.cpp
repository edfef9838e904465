#include "AppShell.h"

#include "AddFilesCommand.h"
#include "AppPresence.h"
#include "AppVersionInfo.h"
#include "BringForward.h"
#include "CloseOrQuit.h"
#include "DesktopNotification.h"
#include "EndEditingOnBackgroundClick.h"
#include "FrontSide.h"
#include "LaunchAnnouncement.h"
#include "LaunchBeacon.h"
#include "LaunchThrob.h"
#include "MenuCountSnapshot.h"
#include "Log.h"
#include "MainWindow.h"
#include "NetworkStatus.h"
#include "NoInitialTextFocus.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"
#include "TrayHost.h"
#include "TrayIcon.h"
#include "TrayMenu.h"
#include "UntouchedWindow.h"
#include "UploaderModel.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QEventLoop>
#include <QMessageBox>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

AppShell::AppShell(UploaderModel &model, SettingsStore &store, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_store(store)
{
}

AppShell::~AppShell()
{
    delete m_window.data();
    delete m_trayMenu;
}

void AppShell::start()
{
    AppPresence::applyAppearance(m_store);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [](QSessionManager &) { CloseOrQuit::sessionEnding(); });
    connect(&m_model, &UploaderModel::outsideNotAdded, this, [this](const QStringList &lines) { tellNotAdded(lines); });

    // Before anything asks Qt's tray: asked while no tray is there, Qt would never use a
    // StatusNotifierItem tray that comes later.
    TrayHost &trayHost = AppPresence::trayHost();
    connect(&trayHost, &TrayHost::availableChanged, this, &AppShell::followTray);
    const bool hasTray = trayHost.isAvailable();
    // The taskbar entry is kept where nothing else could bring the window back. Putting the
    // stored wish in force at start changes nothing a person chose, so it logs nothing.
    AppPresence::setTaskbarEntryAtLaunch(hasTray ? AppPresence::storedShowTaskbarEntry(m_store) : true);
    if (!hasTray) {
        Log::shared().info(QStringLiteral("app"), QStringLiteral("window shown at launch: no system tray"));
        bringMainWindowForward();
        // Shown only because nothing else could bring it back: a tray that comes before anyone
        // used the window takes it in, as a launch with a tray would have.
        if (!LaunchAnnouncement::storedShowWindowAtLaunch(m_store)) {
            m_untouched = new UntouchedWindow(m_window, this);
            m_untouchedSinceLaunch = true;
        }
        return;
    }
    makeTray();
    makeBeacon();
    if (LaunchAnnouncement::handle(m_store, LaunchThrob::shared(), *m_beacon))
        bringMainWindowForward();
}

void AppShell::makeBeacon()
{
    if (m_beacon)
        return;
    m_beacon = new LaunchBeacon(
        &m_model.firstStation(), [this] { return m_model.folderCounts(); },
        [this] { return m_trayIcon && m_trayIcon->isVisible() ? m_trayIcon->geometry() : QRect(); }, this);
    connect(&m_model, &UploaderModel::countsChanged, m_beacon, &LaunchBeacon::refresh);
}

void AppShell::followTray(bool available)
{
    if (available) {
        if (!m_trayIcon) {
            Log::shared().info(QStringLiteral("app"), QStringLiteral("system tray appeared: tray icon added"));
            makeTray();
        } else {
            // Qt's icon registers with a new tray by itself (a StatusNotifierWatcher that took the
            // name, an XEmbed tray that took the selection).
            Log::shared().info(QStringLiteral("app"), QStringLiteral("system tray back: tray icon shown again"));
        }
        AppPresence::applyTaskbarEntry(AppPresence::storedShowTaskbarEntry(m_store), false);
        takeInUntouchedWindow();
        return;
    }
    const bool hadTaskbarEntry = AppPresence::taskbarEntryShown();
    AppPresence::applyTaskbarEntry(true, false);
    const QWidget *window = m_window.data();
    if (window && window->isVisible()) {
        Log::shared().info(QStringLiteral("app"),
                           hadTaskbarEntry ? QStringLiteral("system tray gone: the window keeps its taskbar entry")
                                           : QStringLiteral("system tray gone: the window gets a taskbar entry"));
        return;
    }
    // The tray was the only way back to a hidden window: without it the program would run on
    // out of reach. The window shows beside what the person is doing, without taking the keyboard.
    Log::shared().info(QStringLiteral("app"),
                       QStringLiteral("system tray gone while the window was hidden: window shown"));
    if (!m_window)
        m_window = makeMainWindow();
    showWithoutActivating(m_window);
    delete m_untouched;
    m_untouched = new UntouchedWindow(m_window, this);
    m_untouchedSinceLaunch = false;
}

void AppShell::takeInUntouchedWindow()
{
    if (!m_untouched)
        return;
    const bool untouched = m_untouched->isUntouched();
    delete m_untouched;
    if (!untouched || !m_window)
        return;
    if (m_untouchedSinceLaunch) {
        // The launch handling runs now, as it would have with a tray there at launch: it logs
        // that the window goes and announces the program in the tray.
        makeBeacon();
        LaunchAnnouncement::handle(m_store, LaunchThrob::shared(), *m_beacon);
    }
    Log::shared().info(QStringLiteral("app"),
                       QStringLiteral("system tray there: the window nobody used meanwhile goes into the tray"));
    m_window->setProperty("vellCloseConfirmed", true);
    m_window->close();
}

bool AppShell::tellNotAdded(const QStringList &lines, std::function<void()> sent, bool always)
{
    const QWidget *window = m_window.data();
    if (!always && window && window->isVisible() && !window->isMinimized())
        return false;
    DesktopNotification::Request request;
    request.summary = QStringLiteral("Not added to forUpload");
    constexpr int shownLines = 6;
    QStringList body = lines.mid(0, shownLines);
    if (lines.size() > shownLines)
        body << QStringLiteral("and %1 more (see log)").arg(lines.size() - shownLines);
    request.body = body.join(u'\n');
    request.timeoutMs = 10000;
    DesktopNotification::send(request, [sent](std::optional<uint> id) {
        if (!id)
            Log::shared().info(QStringLiteral("app"), QStringLiteral("no notification server took the notice"));
        if (sent)
            sent();
    });
    return true;
}

void AppShell::tellNotAddedAtQuit(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    // The notification goes in two calls on the session bus, each answered through the event
    // loop, which has ended: a loop of its own runs until the server has it, or a moment.
    constexpr int quitNoticeWaitMs = 3000;
    QEventLoop loop;
    QTimer::singleShot(quitNoticeWaitMs, &loop, &QEventLoop::quit);
    // The answer may come after the wait, with this loop gone.
    // The window goes with the quit: what it showed is gone with it.
    if (tellNotAdded(
            lines,
            [running = QPointer<QEventLoop>(&loop)] {
                if (running)
                    running->quit();
            },
            true))
        loop.exec();
}

void AppShell::makeTray()
{
    if (m_trayIcon)
        return;
    // Qt picks its kind of tray now, for good.
    AppPresence::trayHost().settleKind();
    Log::shared().info(QStringLiteral("app"), AppPresence::trayHost().kind() == TrayHost::Kind::statusNotifier
                                                  ? QStringLiteral("tray icon made for a StatusNotifierItem tray")
                                                  : QStringLiteral("tray icon made for an XEmbed tray"));
    m_snapshot = new MenuCountSnapshot([this] { return m_model.folderCounts(); }, this);
    connect(&m_model, &UploaderModel::countsChanged, m_snapshot, &MenuCountSnapshot::refreshSoon);
    const auto forward = [this] { bringMainWindowForward(); };
    // A menu has no parent object to die with; the destructor deletes it.
    m_trayMenu = new TrayMenu(&m_model.firstStation(), m_snapshot, forward);
    NetworkStatus::shared().start();
    m_trayIcon = new TrayIcon(&m_model.firstStation(), &NetworkStatus::shared(), &LaunchThrob::shared(), m_snapshot,
                              forward, this);
    m_trayIcon->setContextMenu(m_trayMenu);
    m_trayIcon->show();
}

MainWindow *AppShell::makeMainWindow()
{
    QN7UploadStation *station = &m_model.firstStation();
    auto *window = new MainWindow(
        station, &NetworkStatus::shared(), [station](QWidget *parent) { return new FrontSide(station, parent); },
        &m_store);
    addCommands(window->menuBar());
    new NoInitialTextFocus(window);
    new EndEditingOnBackgroundClick(window);
    return window;
}

MainWindow *AppShell::bringMainWindowForward()
{
    // Asked for: it stays, whatever tray comes.
    delete m_untouched;
    return static_cast<MainWindow *>(::bringMainWindowForward(m_window, [this] { return makeMainWindow(); }));
}

MainWindow *AppShell::mainWindow() const
{
    return qobject_cast<MainWindow *>(m_window.data());
}

void AppShell::receive(const QByteArrayList &files, bool showWindow)
{
    if (!files.isEmpty()) {
        // Files opened with the application open no window.
        m_model.receivePaths(files);
        return;
    }
    if (showWindow)
        bringMainWindowForward();
}

void AppShell::addCommands(QMenuBar *bar)
{
    const QString name = AppVersionInfo::current().appName();
    QMenu *menu = bar->addMenu(name);
    QWidget *owner = bar->window();
    menu->addAction(QStringLiteral("About ") + name, owner, [owner] { showAbout(owner); });
    menu->addSeparator();
    QAction *addFiles =
        menu->addAction(QStringLiteral("Add Files…"), &AddFilesCommand::shared(), &AddFilesCommand::postAddFiles);
    addFiles->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    menu->addAction(QStringLiteral("Add Folder…"), &AddFilesCommand::shared(), &AddFilesCommand::postAddFolder);
    menu->addSeparator();
    // No key: quitting asks nothing, so it should never happen by a slip of the fingers.
    menu->addAction(QStringLiteral("Quit ") + name, qApp, [] { CloseOrQuit::quit(); });
}

void AppShell::showAbout(QWidget *parent)
{
    aboutBox(parent)->exec();
}

std::unique_ptr<QMessageBox> AppShell::alreadyRunningBox(const QString &title, const QString &message)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, title, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message);
    return box;
}

std::unique_ptr<QMessageBox> AppShell::aboutBox(QWidget *parent)
{
    const AppVersionInfo &info = AppVersionInfo::current();
    auto box = std::make_unique<QMessageBox>(parent);
    const QString title = QStringLiteral("About ") + info.appName();
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(info.appName());
    // The version line and then the credits (hash, tool chain, channel): the version lines hold
    // the credits already.
    box->setInformativeText(info.aboutLines().join(QLatin1Char('\n')));
    // A message box sizes itself to its text, and a short text leaves too little room for the
    // title bar: the window system cuts the title. Room for the title and its buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title);
        grid->addItem(
            new QSpacerItem(titleWidth + aboutTitleAllowance, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}
