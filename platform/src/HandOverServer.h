#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

// The running copy's end of the hand-over socket. A later launch writes one line of JSON
// ({"files": [absolute paths], "show": bool, "confirm": bool}), reads "ok", and, when it asked to
// confirm, writes "go": only then does the request count. Anything else that reaches the socket
// (another process, a launch that gave up, too much at once) is said once in the log and dropped.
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
    // Connections served at once; more wait in the socket's backlog, so a process that opens
    // many cannot take the program's file descriptors.
    static constexpr int maxConnections = 64;

    explicit HandOverServer(std::function<void(const QString &line)> log, QObject *parent = nullptr);
    ~HandOverServer() override;

    // Listens at `path` (whatever was there is replaced); empty on success, else why not.
    QString listen(const QString &path);

Q_SIGNALS:
    void received(const QStringList &files, bool showWindow);

private:
    struct Connection;
    void acceptPending();
    void retryAccept();
    void read(Connection *connection);
    void readRequest(Connection *connection, const QByteArray &line);
    void readConfirmation(Connection *connection, const QByteArray &line);
    void timedOut(Connection *connection);
    void finish(Connection *connection, bool abort);
    void closed(Connection *connection);
    void noteIdleClosed();
    void say(const QString &line) const;

    std::function<void(const QString &)> m_log;
    QString m_path;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_retry = nullptr;
    int m_open = 0;
    bool m_acceptFailing = false;
    int m_idleClosed = 0;
};
