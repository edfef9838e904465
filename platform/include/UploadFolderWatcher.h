#pragma once

#include "FolderEntryChanges.h"

#include <QObject>
#include <QString>
#include <QUrl>

class InotifyFolderWatch;
class QTimer;

// Watches one folder (not its subfolders) and emits changed() once a quiet time after the last
// change of its entries, with the names that came and went meanwhile, or of the folder's own mode,
// owner or access list (which can make it unreadable while no entry moves). When the folder is moved
// away, deleted or its file system goes, the watcher lets go of it and tries to open the folder
// again by its path every retry interval until it is stopped; a folder missing at the start is
// waited for the same way. A (re)opened folder counts as a change whose names are unknown.
// error() says why the folder cannot be watched, once for each new reason between two successful
// opens, and watchingAgain() follows the first open after one. Main thread only; writes no log
// lines.
class UploadFolderWatcher : public QObject {
    Q_OBJECT
public:
    // Starts watching at once (or waiting for the folder).
    UploadFolderWatcher(const QUrl &url, double debounceSeconds, double retryIntervalSeconds,
                        QObject *parent = nullptr);
    ~UploadFolderWatcher() override;

    // For good: no change is reported afterwards, not even one already waiting.
    void stop();
    const QUrl &url() const;
    // The folder is open and watched now.
    bool isWatching() const;

Q_SIGNALS:
    void changed(const FolderEntryChanges &changes);
    void error(const QString &message);
    void watchingAgain();

private:
    void start();
    void onEvents(const FolderEntryChanges &changes, bool folderLost);
    void fire();
    void reopen();

    const QUrl m_url;
    const QString m_path;
    InotifyFolderWatch *m_watch = nullptr;
    QTimer *m_pendingFire = nullptr;
    QTimer *m_retry = nullptr;
    QString m_lastError;
    // What changed since the last report.
    FolderEntryChanges m_changes;
    bool m_stopped = false;
};
