#pragma once

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

// The running copy's end of the hand-over socket. A later launch writes one line of JSON
// ({"files": [absolute paths], "rawFiles": [base64 of the bytes of absolute paths that are not
// UTF-8], "show": bool, "confirm": bool}), reads "ok", and, when it asked to confirm, writes "go":
// only then does the request count, and the answer "took N" says so. A "go" that does not come
// within the wait gets "late", and the request is not taken. A request it refuses is answered
// with "refused: " and the reason instead of "ok". Only this user's processes are served.
// Anything else that reaches the socket (another process, a launch that gave up, too much at
// once) is said in the log, at most once a second for each kind, and dropped.
// Listens on its own socket rather than a QLocalServer: that one closes itself, and deletes its
// socket file, the first time accept fails (as it does with no file descriptor left), and no
// later launch could hand over again until the program restarts.
class HandOverServer : public QObject {
    Q_OBJECT
public:
    // The largest request line taken, about 140,000 paths of 120 characters: far more than a
    // person opens at once, and little enough to read and parse on the main thread.
    static constexpr qint64 maxRequestBytes = qint64(16) << 20;
    // How long a connection may take to send its request, and a launch that was answered to
    // confirm it: longer than a launch waits for its answer.
    static constexpr int requestWaitMs = 10000;
    // Connections served at once, so that a process that opens many cannot take the program's
    // file descriptors: a new one closes the oldest that has sent no whole request yet, so that
    // idle connections never keep a launch out.
    static constexpr int maxConnections = 64;
    // What a connection's unread request may hold without asking: a launch's list of a few
    // thousand photos. Beyond it, requests draw on one pool for all connections, so what they
    // hold together stays bounded however many there are.
    static constexpr qint64 ownBytes = qint64(256) << 10;
    static constexpr qint64 poolBytes = qint64(32) << 20;
    // The answer line that refuses a request starts with this, and the reason follows.
    static constexpr char refusal[] = "refused: ";

    explicit HandOverServer(std::function<void(const QString &line)> log, QObject *parent = nullptr);
    ~HandOverServer() override;

    // Listens at `path` (whatever was there is replaced); empty on success, else why not.
    QString listen(const QString &path);
    // Takes nothing more: the socket goes, and a launch still waiting to hand over is cut off
    // (it says so itself), said here with the number of its files.
    void stop();

Q_SIGNALS:
    void received(const QByteArrayList &files, bool showWindow);

private:
    struct Connection;
    struct Tally {
        int count = 0;
        bool open = false;
    };
    void acceptPending();
    // True when the peer is a process of this user's; `pid` is its process.
    bool fromThisUser(int fd, qint64 *pid);
    // A process whose connection sent no request (junk, nothing, or too much) has its next
    // connections closed unread for a second: a process flooding the socket then costs the
    // program little, and a launch, a process of its own, is never kept out by it.
    void distrust(const Connection *connection);
    bool distrusted(qint64 pid);
    void makeRoom();
    void retryAccept();
    void read(Connection *connection);
    void readRequest(Connection *connection, const QByteArray &line);
    void readConfirmation(Connection *connection, const QByteArray &line);
    void timedOut(Connection *connection);
    // Answers `reason` after "refused: ", and reads on and drops what still comes, so that the
    // launch writes its request to the end and reads why.
    void refuse(Connection *connection, const QByteArray &reason);
    // Keeps the pool's count of what `connection` holds beyond its own bytes; false when the pool
    // is spent.
    bool account(Connection *connection, qint64 held);
    void finish(Connection *connection, bool abort);
    void closed(Connection *connection);
    // Said at once, and then at most once a second with how many more of `kind` came.
    void report(const QString &kind, const QString &line);
    void endReportSecond(const QString &kind);
    // Counted, and said a second after the first with the count (`line` holds %1 for it).
    void count(const QString &line);
    void say(const QString &line) const;

    std::function<void(const QString &)> m_log;
    QString m_path;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_retry = nullptr;
    QList<Connection *> m_connections; // oldest first
    bool m_acceptFailing = false;
    qint64 m_pooled = 0;
    QHash<QString, Tally> m_reported;
    QHash<QString, Tally> m_counted;
    QElapsedTimer m_clock;
    QHash<qint64, qint64> m_distrusted; // pid → until, on m_clock
};
