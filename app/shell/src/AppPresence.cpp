/*
 * Puts the stored appearance and the window's taskbar entry in force, and answers whether a tray
 * is there. The entry's state lives in a flag that outlasts the main window: a change sets the
 * flag first and then the window, if there is one, and a window registered later takes the flag's
 * value. The settings store is only read here, so a caller passes the wish in after storing or
 * reading it.
 */
#include "AppPresence.h"

#include "BringForward.h"
#include "Log.h"
#include "SettingsStore.h"
#include "ShellTestHooks.h"
#include "TaskbarEntry.h"
#include "TrayHost.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
bool g_taskbarShown = true;
std::optional<bool> g_trayForTesting;
QPointer<QWidget> g_mainWindow;
} // namespace

Appearance::Mode AppPresence::storedAppearance(const SettingsStore &store)
{
    const QString text = store.stringValue(QStringLiteral("prefAppearance"), QStringLiteral("system"));
    if (text == QLatin1String("light"))
        return Appearance::Mode::Light;
    if (text == QLatin1String("dark"))
        return Appearance::Mode::Dark;
    // An unknown text lands here too: the match is case-sensitive, so "Dark" follows the system.
    return Appearance::Mode::System;
}

void AppPresence::applyAppearance(const SettingsStore &store)
{
    Appearance::apply(storedAppearance(store));
}

bool AppPresence::storedShowTaskbarEntry(const SettingsStore &store)
{
    return store.boolValue(QStringLiteral("uiShowDockIcon"), true);
}

bool AppPresence::taskbarEntryShown()
{
    return g_taskbarShown;
}

void AppPresence::setTaskbarEntryAtLaunch(bool show)
{
    g_taskbarShown = show;
    if (g_mainWindow)
        TaskbarEntry::of(g_mainWindow.data())->setShown(show);
}

bool AppPresence::trayAvailable()
{
    // Asked first, so a test's answer creates no TrayHost.
    if (g_trayForTesting)
        return *g_trayForTesting;
    return trayHost().isAvailable();
}

TrayHost &AppPresence::trayHost()
{
    // Lives and dies with the application object; one made for an application that ended would
    // be gone, and a new application gets its own.
    static QPointer<TrayHost> host;
    if (!host)
        host = new TrayHost(QCoreApplication::instance());
    return *host;
}

void ShellTestHooks::setTrayAvailable(std::optional<bool> available)
{
    g_trayForTesting = available;
}

void AppPresence::setMainWindow(QWidget *window)
{
    g_mainWindow = window;
    if (window)
        TaskbarEntry::of(window)->setShown(g_taskbarShown);
}

QWidget *AppPresence::mainWindow()
{
    return g_mainWindow;
}

void AppPresence::applyTaskbarEntry(bool show, bool bringForward)
{
    // An unchanged wish ends here, so bringForward raises nothing then either.
    if (show == g_taskbarShown)
        return;
    g_taskbarShown = show;
    if (g_mainWindow)
        TaskbarEntry::of(g_mainWindow.data())->setShown(show);
    Log::shared().info(QStringLiteral("app"),
                       show ? QStringLiteral("Taskbar icon shown") : QStringLiteral("Taskbar icon hidden"));
    if (bringForward) {
        // Runs from the event loop, not inside this call; the window is looked up again then,
        // since it may be gone.
        QTimer::singleShot(0, [] {
            if (QWidget *w = g_mainWindow.data()) {
                w->show();
                raiseShownWindow(w);
            }
        });
    }
}
