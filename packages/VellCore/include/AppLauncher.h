#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

// Starting sibling applications of the product family by desktop-entry id (the file
// "<id>.desktop" in the XDG applications folders). No shell ever runs: the entry's Exec is split
// by the Desktop Entry rules and each argument is its own argv entry. The activate flag has no
// portable effect on Linux (the window manager decides where new windows go); it is accepted for
// callers that state their wish.
namespace AppLauncher {

struct RunningApplication {
    qint64 pid = 0;
    QString desktopId;
    QString program; // the entry's program, as started
    bool operator==(const RunningApplication &) const = default;
};

struct LaunchResult {
    RunningApplication application;
    bool alreadyRunning = false;
    bool operator==(const LaunchResult &) const = default;
};

// A process of this user started from the entry's program: its executable is the program or,
// for a script, its command line names the program after the interpreter. The lowest pid wins.
std::optional<RunningApplication> runningApplication(const QString &desktopId);

// A running application is returned as it is (flag set; neither activated nor given the
// arguments); otherwise the program is started with the arguments where the entry's file field
// code stands. Runs off the calling thread; the future throws AppLaunchError.
QFuture<LaunchResult> launchIfNeeded(const QString &desktopId, bool activates, const QStringList &arguments);

} // namespace AppLauncher
