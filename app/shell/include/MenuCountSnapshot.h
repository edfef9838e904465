#pragma once

#include "UploaderModel.h"

#include <QObject>
#include <QTimer>

#include <functional>

// The folder counts the tray shows, as last counted. They are counted when the tray menu is
// about to open and, since a tray host may show the exported menu without asking first, also
// after the count source says the counts moved, at most twice a second. Main thread only.
class MenuCountSnapshot : public QObject {
    Q_OBJECT
public:
    explicit MenuCountSnapshot(std::function<FolderCounts()> count, QObject *parent = nullptr);
    // A source of a waiting count alone: nothing failed, the folder readable.
    explicit MenuCountSnapshot(std::function<int()> waiting, QObject *parent = nullptr);

    const FolderCounts &counts() const { return m_counts; }
    int waiting() const { return m_counts.waiting; }
    // Recounts now; notifies only on a real change.
    void refresh();
    // Recounts soon: at once when the last count is older than half a second, else when it is.
    void refreshSoon();

Q_SIGNALS:
    void countsChanged();

private:
    std::function<FolderCounts()> m_count;
    FolderCounts m_counts;
    QTimer m_throttle;
    bool m_pending = false;
};
