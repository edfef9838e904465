#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

class QSocketNotifier;
class QTimer;

// Watches one folder (not its subfolders) and calls onChange once a quiet time after the last
// change of its entries. When the folder is moved away, deleted or its file system goes, the
// watcher lets go of it and tries to open the folder again by its path every retry interval until
// it is stopped; a folder missing at the start is waited for the same way. A (re)opened folder
// counts as a change. Main thread only; writes no log lines and reports no errors.
class UploadFolderWatcher : public QObject {
    Q_OBJECT
public:
    // Starts watching at once (or waiting for the folder).
    UploadFolderWatcher(const QUrl &url, double debounceSeconds, double retryIntervalSeconds,
                        std::function<void()> onChange, QObject *parent = nullptr);
    ~UploadFolderWatcher() override;

    // For good: no change action runs afterwards, not even one already waiting.
    void stop();
    const QUrl &url() const;
    // The folder is open and watched now.
    bool isWatching() const;

private:
    void start();
    void readEvents();
    void closeSource();
    void fire();
    void reopen();

    const QUrl m_url;
    const QString m_path;
    const std::function<void()> m_onChange;
    int m_fd = -1;
    QSocketNotifier *m_source = nullptr;
    QTimer *m_pendingFire = nullptr;
    QTimer *m_retry = nullptr;
    bool m_stopped = false;
};
