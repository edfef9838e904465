#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <optional>

class QTcpSocket;

// One HTTP/1.1 POST of a file over a connection of its own, on the calling thread's event loop.
// The body goes to the socket in large pieces with TCP_NODELAY set, so a transfer is limited by
// the link rather than by hand-offs between threads. Redirects are never followed: the first
// final answer is the answer. The answer body is kept up to a limit; the connection is closed
// after the answer.
class QN7HttpPost : public QObject {
    Q_OBJECT

public:
    struct Result {
        std::optional<int> status; // the HTTP status, when an answer head arrived
        QByteArray body;           // the answer body, at most the limit
        QString errorText;         // why no (complete) answer arrived; empty otherwise
        bool timedOut = false;
    };

    QN7HttpPost(const QUrl &url, const QByteArray &contentType, const QString &bodyPath,
                int idleTimeoutMs, qint64 maxAnswerBytes, QObject *parent = nullptr);
    ~QN7HttpPost() override;

    void start();
    // Ends the transfer at once; finished() follows from the event loop.
    void abort(const QString &why);

    const Result &result() const { return m_result; }

signals:
    // Body bytes handed to the network so far, and the body's size.
    void uploadProgress(qint64 sent, qint64 total);
    void finished();

private:
    void onConnected();
    void pump();
    void onBytesWritten(qint64 bytes);
    void onReadyRead();
    void onSocketError();
    bool parseAnswer(bool atEof);
    void done(const QString &errorText = QString(), bool timedOut = false);
    void touch();

    QUrl m_url;
    QByteArray m_contentType;
    QFile m_body;
    int m_idleTimeoutMs;
    qint64 m_maxAnswerBytes;
    QTcpSocket *m_socket = nullptr;
    QTimer m_idle;
    qint64 m_total = 0;
    qint64 m_queued = 0;   // body bytes given to the socket
    qint64 m_written = 0;  // head and body bytes the socket reported written
    qint64 m_headSize = 0;
    bool m_bodyError = false;

    QByteArray m_in;
    enum class Phase { head, body, chunkSize, chunkData, chunkEnd, trailers, complete } m_phase = Phase::head;
    qint64 m_remaining = -1; // -1: until the connection closes
    bool m_finished = false;
    Result m_result;
};
