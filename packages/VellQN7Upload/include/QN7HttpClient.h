#pragma once

#include <QHash>
#include <QList>
#include <QObject>

class QNetworkAccessManager;
class QThread;

// The HTTP client of the upload engine, shared by all uploads of a queue; lives on the thread
// that posts (the main thread). Every running upload gets a connection of its own, so all
// configured slots (up to 8 photos and 3 movies) really transfer at the same time.
//
// Two transports:
// - direct (the default): each upload opens its own connection (QTcpSocket, or QSslSocket with
//   the usual certificate and host-name checks for https), writes the body in 1 MiB pieces with
//   TCP_NODELAY and closes the connection after the answer. Redirects are never followed. The
//   connections run on transfer threads of the client's own, so the copying of several bodies
//   spreads over the cores and never holds up the window.
// - networkAccessManager: a pool of QNetworkAccessManagers. One manager opens at most 6
//   connections to a host and queues the rest, so the pool gives each transfer a manager of its
//   own (an idle one or a new one, up to maxManagers; past that the least busy one, never more
//   than 6 on one), each with its own HTTP thread. Redirects are switched off. Qt hands an upload
//   body from the posting thread to its HTTP thread 16 KiB per round trip and leaves Nagle's
//   algorithm on, which caps one transfer far below what the direct transport reaches.
class QN7HttpClient : public QObject {
    Q_OBJECT

public:
    static constexpr int connectionsPerManager = 6;
    static constexpr int maxManagers = 12;

    // How uploads reach the network. direct: each upload on a connection of its own, body
    // written in large pieces with TCP_NODELAY (the fast path). networkAccessManager: through
    // the manager pool below, which Qt feeds 16 KiB per hop between its threads.
    enum class Transport { direct, networkAccessManager };

    explicit QN7HttpClient(QObject *parent = nullptr);
    explicit QN7HttpClient(Transport transport, QObject *parent = nullptr);
    ~QN7HttpClient() override;

    Transport transport() const { return m_transport; }
    // A thread for one direct transfer (the least busy one, or a new one up to maxThreads);
    // give it back with directTransferEnded() when the transfer ends.
    static constexpr int maxThreads = 12;
    QThread *directTransferStarted();
    void directTransferEnded(QThread *thread);

    // A manager for one transfer; give it back with release() when the transfer ends.
    QNetworkAccessManager *acquire();
    void release(QNetworkAccessManager *manager);

    int managerCount() const { return int(m_managers.size()); }
    int activeTransfers() const;

private:
    Transport m_transport = Transport::direct;
    int m_direct = 0;
    QList<QThread *> m_threads;
    QHash<QThread *, int> m_threadLoad;
    QList<QNetworkAccessManager *> m_managers;
    QHash<QNetworkAccessManager *, int> m_load;
};
