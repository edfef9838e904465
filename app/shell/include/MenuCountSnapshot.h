#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// The waiting count the tray shows, as last counted. It is counted when the tray menu is about
// to open and, since a tray host may show the exported menu without asking first, also after the
// count source says the counts moved, at most twice a second. Main thread only.
class MenuCountSnapshot : public QObject {
    Q_OBJECT
public:
    explicit MenuCountSnapshot(std::function<int()> count, QObject *parent = nullptr);

    int waiting() const { return m_waiting; }
    // Recounts now; notifies only on a real change.
    void refresh();
    // Recounts soon: at once when the last count is older than half a second, else when it is.
    void refreshSoon();

signals:
    void waitingChanged(int waiting);

private:
    std::function<int()> m_count;
    int m_waiting = 0;
    QTimer m_throttle;
    bool m_pending = false;
};
