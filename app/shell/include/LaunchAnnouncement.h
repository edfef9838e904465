#pragma once

#include "DesktopNotification.h"
#include "UploaderModel.h"

#include <QLocale>
#include <QString>

class LaunchBeacon;
class LaunchThrob;
class QN7UploadStation;
class SettingsStore;

// What the first launch does about its window: show it, or keep it hidden and let the user know
// the uploader runs (a pulse of the tray icon, the launch bubble, or nothing). Acts once per
// process.
class LaunchAnnouncement {
public:
    enum class Announce { pulse, bubble, none };

    // A missing value shows the window.
    static bool storedShowWindowAtLaunch(const SettingsStore &store);
    // "bubble" and "none" as stored; anything else, missing included, is pulse.
    static Announce storedLaunchAnnounce(const SettingsStore &store);
    static QString rawValue(Announce announce);

    // "Uploading — <account> / <location>" or "Paused — …".
    static QString runLine(const QN7UploadStation &station);
    // The tray's count line ("<n> waiting in forUpload", failed files apart, or "Can't read
    // forUpload"), with " · <d> done today" once the done list is scanned.
    static QString countsLine(const FolderCounts &counts, bool doneLoaded, int doneToday,
                              const QLocale &locale = QLocale());
    // The bubble's lines as they stand now, with the tray's counts: a notification cannot follow
    // the station afterwards.
    static DesktopNotification::Request bubbleNotification(const QN7UploadStation &station, const FolderCounts &counts);

    // Runs the launch handling the first time in the process and answers whether the window is
    // to be shown; later calls answer true and do nothing else.
    static bool handle(const SettingsStore &store, LaunchThrob &throb, LaunchBeacon &beacon);
};
