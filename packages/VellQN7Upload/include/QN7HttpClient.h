#pragma once

#include <QHash>
#include <QList>
#include <QObject>

class QNetworkAccessManager;

// The HTTP client of the upload engine: a small pool of network access managers. One manager
// opens at most 6 connections to a host and queues further requests behind them, which would
// leave configured upload slots idle (8 photos and 3 movies can run at once). The pool gives each
// transfer a manager of its own, an idle one or a new one, up to maxManagers; past that the least
// busy one, never more than 6 transfers on one manager. So every running transfer has its own
// connection, and as each manager runs its HTTP work on a thread of its own, parallel transfers
// do not wait for each other. Idle managers are kept and reused with their open connections.
// Lives on the thread that uses it (the main thread).
class QN7HttpClient : public QObject {
    Q_OBJECT

public:
    static constexpr int connectionsPerManager = 6;
    static constexpr int maxManagers = 12;

    explicit QN7HttpClient(QObject *parent = nullptr);
    ~QN7HttpClient() override;

    // A manager for one transfer; give it back with release() when the transfer ends.
    QNetworkAccessManager *acquire();
    void release(QNetworkAccessManager *manager);

    int managerCount() const { return int(m_managers.size()); }
    int activeTransfers() const;

private:
    QList<QNetworkAccessManager *> m_managers;
    QHash<QNetworkAccessManager *, int> m_load;
};
