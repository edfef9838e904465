#pragma once

#include "Appearance.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class SettingsStore;
class TrayHost;

// How the application presents itself: its look (system, light, dark) and whether its main window
// has a taskbar entry. Both are read from the settings at start and applied again whenever a
// settings row changes them. Main thread only.
class AppPresence {
public:
    static Appearance::Mode storedAppearance(const SettingsStore &store);
    // Applies the stored look to the whole application.
    static void applyAppearance(const SettingsStore &store);

    static bool storedShowTaskbarEntry(const SettingsStore &store);
    // Gives the main window (when one is open) a taskbar entry or takes it away. A call that
    // changes nothing logs nothing; a change logs "Taskbar icon shown" or "Taskbar icon hidden"
    // under "app" and, with bringForward, raises the main window afterwards.
    static void applyTaskbarEntry(bool show, bool bringForward);
    // The wish in force (true until the first apply).
    static bool taskbarEntryShown();
    // The wish read at start: put in force without a log line, as nothing changed.
    static void setTaskbarEntryAtLaunch(bool show);

    // Whether the desktop offers a tray now. Without one the taskbar entry is the only way back
    // to a window, so it stays.
    static bool trayAvailable();
    // The program's one follower of the tray, made on first use and owned by the application
    // object. Made before anything asks Qt's tray (the shell makes it first thing at start).
    static TrayHost &trayHost();

    // The main window the presence applies to; a new main window registers itself.
    static void setMainWindow(QWidget *window);
    static QWidget *mainWindow();
};
