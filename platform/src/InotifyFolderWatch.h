#pragma once

#include "FolderEntryChanges.h"

#include <QObject>
#include <QString>

#include <optional>

class QSocketNotifier;

// The kernel side of UploadFolderWatcher: one inotify descriptor watching one folder's entries
// (not its subfolders, not writes into files already there) and the folder's own attributes. It
// reads events as they come and says which entries came and went, whether the folder's mode,
// owner or access list changed, and whether the folder itself went away (moved, deleted, its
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

Q_SIGNALS:
    // One read of the pending events: the names that came and went (unknown when an overflowed
    // queue lost events we cannot know), folderLost when the watch ended.
    void eventsRead(const FolderEntryChanges &changes, bool folderLost);

private:
    void readEvents();

    int m_fd = -1;
    QSocketNotifier *m_source = nullptr;
};
