#pragma once

#include <QHash>
#include <QList>
#include <QObject>

class QNetworkAccessManager;

// The HTTP client of the upload engine: a small pool of network access managers. One manager
// opens at most 6 connections to a host and queues further requests behind them, which would
// leave configured upload slots idle (8 photos and 3 movies can run at once). The pool hands each
// transfer the least busy manager and adds a manager whenever all are at that limit, so every
// running transfer has a connection of its own. Lives on the thread that uses it (the main
// thread).
class QN7HttpClient : public QObject {
    Q_OBJECT

public:
    static constexpr int connectionsPerManager = 6;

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
