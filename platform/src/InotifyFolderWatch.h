#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QSocketNotifier;

// The kernel side of UploadFolderWatcher: one inotify descriptor watching one folder's entries
// (not its subfolders, not writes into files already there). It reads events as they come and
// says whether the entries changed and whether the folder itself went away (moved, deleted, its
// file system unmounted, or the descriptor failed), after which it watches nothing.
class InotifyFolderWatch : public QObject {
    Q_OBJECT
public:
    explicit InotifyFolderWatch(QObject *parent = nullptr);
    ~InotifyFolderWatch() override;

    // Starts watching path; on failure watches nothing and answers why (errno text).
    std::optional<QString> open(const QString &path);
    void close();
    bool isOpen() const { return m_source != nullptr; }

signals:
    // One read of the pending events: entriesChanged whenever anything was read (an overflowed
    // queue lost events we cannot know), folderLost when the watch ended.
    void eventsRead(bool entriesChanged, bool folderLost);

private:
    void readEvents();

    int m_fd = -1;
    QSocketNotifier *m_source = nullptr;
};
