#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QMessageBox;
class LaunchBeacon;
class MenuCountSnapshot;
class TrayIcon;
class TrayMenu;
class MainWindow;
class QMenuBar;
class QWidget;
class SettingsStore;
class UploaderModel;
class UntouchedWindow;

// The application around its model: the look and taskbar entry from the settings, the main
// window (built anew whenever it is opened after a close), its menu of commands and files handed
// over by later launches. Main thread only.
class AppShell : public QObject {
    Q_OBJECT
public:
    AppShell(UploaderModel &model, SettingsStore &store, QObject *parent = nullptr);
    ~AppShell() override;

    // Applies the look before any window exists and opens the window as
    // the launch settings say (always where no tray can bring it back). From then on it follows
    // the tray: a tray that appears later gets the tray icon, and while there is none the window
    // keeps its taskbar entry. A tray that goes while the window is hidden shows the window; a
    // tray that comes while the window shows only for want of one, unused, takes it in.
    void start();

    // Shows the main window in front, building it when it was closed.
    MainWindow *bringMainWindowForward();
    MainWindow *mainWindow() const;

    // Files from outside (a later launch, or this one's arguments; paths as their bytes) go to
    // the model; a request without files asks for the window.
    void receive(const QByteArrayList &files, bool showWindow);

    // The "VellHttpUploader" menu of a main window.
    static void addCommands(QMenuBar *bar);
    static void showAbout(QWidget *parent);
    // The About box: the name, the version line and each credit line once, wide enough for its
    // whole title.
    static std::unique_ptr<QMessageBox> aboutBox(QWidget *parent);
    // The alert of a second copy whose hand-over the running copy did not take: the headline in
    // its body too (a window manager may cut the title), the explanation below it, one "OK".
    static std::unique_ptr<QMessageBox> alreadyRunningBox(const QString &title, const QString &message);
    // Room beside the About box's title for the title bar's buttons and margins.
    static constexpr int aboutTitleAllowance = 140;

    // The tray's pieces, where the session has a tray (null otherwise).
    TrayIcon *trayIcon() const { return m_trayIcon; }
    TrayMenu *trayMenu() const { return m_trayMenu; }
    // The launch bubble's beacon, once start() found a tray.
    LaunchBeacon *launchBeacon() const { return m_beacon; }
    // Builds the tray icon and its menu (start() does so where a tray exists).
    void makeTray();
    // After the event loop has ended: says what a request from outside could not add, in a
    // notification even with the window shown (it closes now), and waits (briefly) until the
    // notification server has it.
    void tellNotAddedAtQuit(const QStringList &lines);

private:
    MainWindow *makeMainWindow();
    void followTray(bool available);
    void makeBeacon();
    // Closes the window into the tray when it was shown only for want of a tray and nobody has
    // used it since.
    void takeInUntouchedWindow();
    // Says in a desktop notification what a request from outside could not add, when no window
    // shows it (or `always`). False when a window shows it and nothing is sent; `sent` runs once
    // the server answered (or none took it).
    bool tellNotAdded(const QStringList &lines, std::function<void()> sent = {}, bool always = false);

    UploaderModel &m_model;
    SettingsStore &m_store;
    QPointer<QWidget> m_window;
    MenuCountSnapshot *m_snapshot = nullptr;
    TrayIcon *m_trayIcon = nullptr;
    TrayMenu *m_trayMenu = nullptr;
    LaunchBeacon *m_beacon = nullptr;
    // Set while the window shows only because no tray could bring it back.
    QPointer<UntouchedWindow> m_untouched;
    // …and that since launch, with "Show Window at Launch" off.
    bool m_untouchedSinceLaunch = false;
};
