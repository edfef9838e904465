/*
 * Decides once per launch whether the window appears and, if it stays hidden, how the user learns
 * that the program runs. handle() reads the stored settings and either pulses through the throb,
 * shows the beacon or stays silent. The text builders word the notification that the beacon sends
 * when it has no place for a bubble.
 */
#include "LaunchAnnouncement.h"

#include "LaunchBeacon.h"
#include "LaunchThrob.h"
#include "Log.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"
#include "ShellTestHooks.h"
#include "TrayMenu.h"

namespace {
// Shared by the whole process, so only the first handle() call can hide the window.
bool handled = false;
}

bool LaunchAnnouncement::storedShowWindowAtLaunch(const SettingsStore &store)
{
    return store.boolValue(QStringLiteral("uiShowWindowAtLaunch"), true);
}

// A missing or unknown value counts as pulse, so a damaged setting still announces the launch.
LaunchAnnouncement::Announce LaunchAnnouncement::storedLaunchAnnounce(const SettingsStore &store)
{
    const QString raw = store.stringValue(QStringLiteral("uiLaunchAnnounce"));
    if (raw == QLatin1String("bubble"))
        return Announce::bubble;
    if (raw == QLatin1String("none"))
        return Announce::none;
    return Announce::pulse;
}

QString LaunchAnnouncement::rawValue(Announce announce)
{
    switch (announce) {
    case Announce::bubble:
        return QStringLiteral("bubble");
    case Announce::none:
        return QStringLiteral("none");
    case Announce::pulse:
        break;
    }
    return QStringLiteral("pulse");
}

QString LaunchAnnouncement::runLine(const QN7UploadStation &station)
{
    const QString where = station.prefs().account() + QStringLiteral(" / ") + station.prefs().locationID();
    return (station.wantsRunning() ? QStringLiteral("Uploading — ") : QStringLiteral("Paused — ")) + where;
}

QString LaunchAnnouncement::countsLine(const FolderCounts &counts, bool doneLoaded, int doneToday,
                                       const QLocale &locale)
{
    QString line = TrayMenu::countLine(counts, locale);
    // Until the done list is loaded its number means nothing, so that part is left out rather than
    // shown as 0.
    if (doneLoaded)
        line += QStringLiteral(" · ") + locale.toString(doneToday) + QStringLiteral(" done today");
    return line;
}

// Builds the text afresh on each call; LaunchBeacon compares the result with what it last sent and
// replaces the notification only when it differs.
DesktopNotification::Request LaunchAnnouncement::bubbleNotification(const QN7UploadStation &station,
                                                                    const FolderCounts &counts)
{
    // Done today as the station published it with its counts.
    const QN7UploadCounts &published = station.counts();
    DesktopNotification::Request request;
    request.summary = QStringLiteral("VellHttpUploader is running");
    request.body = runLine(station) + QLatin1Char('\n') + countsLine(counts, published.doneLoaded, published.doneToday);
    request.timeoutMs = 4000;
    return request;
}

// True means the window may show, false that it stays hidden. Later calls return true even with
// the setting off, so a window asked for after launch is not held back.
bool LaunchAnnouncement::handle(const SettingsStore &store, LaunchThrob &throb, LaunchBeacon &beacon)
{
    if (handled)
        return true;
    handled = true;
    if (storedShowWindowAtLaunch(store))
        return true;
    const Announce announce = storedLaunchAnnounce(store);
    Log::shared().info(QStringLiteral("app"),
                       QStringLiteral("window hidden at launch (Show Window at Launch is off; ") + rawValue(announce) +
                           QStringLiteral(")"));
    switch (announce) {
    case Announce::pulse:
        throb.pulse();
        break;
    case Announce::bubble:
        // Attempt 0 is the one that checks whether a tray position can come at all; the beacon
        // counts its retries up from there.
        beacon.show(0);
        break;
    case Announce::none:
        break;
    }
    return false;
}

void ShellTestHooks::resetLaunchAnnouncement()
{
    handled = false;
}
