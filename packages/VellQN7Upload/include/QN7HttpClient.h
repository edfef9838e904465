#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct QN7HttpTransfer;

// The engine's one HTTP client (libcurl), for the uploads of a queue and the account check.
//
// Transfers run on threads of the client's own, all at the same time (every configured upload
// slot, and a check that never waits behind them): each on the least busy of up to four threads,
// so that the bodies of concurrent uploads are read and sent on more than one core. TLS is verified against the
// system's certificates; the proxy comes from the usual environment variables. Nothing is followed or resent: a
// redirect is just an answer other than 200, and every request opens a connection of its own, which is never reused, so
// libcurl never repeats a request on a fresh connection after a kept-alive one died. One attempt is one request at the
// server.
class QN7HttpClient : public QObject {
    Q_OBJECT

public:
    // What a transfer came to: the status and the answer (at most the limit), or why not.
    struct Answer {
        std::optional<int> status; // none when no complete answer arrived
        QByteArray body;
        QString errorText; // empty when an answer arrived
    };

    explicit QN7HttpClient(QObject *parent = nullptr);
    ~QN7HttpClient() override;

    // A plain GET that bypasses caches; done runs on context's thread, unless context is gone
    // first (which stops the request).
    void get(const QUrl &url, int timeoutMs, QObject *context, std::function<void(const Answer &)> done);

    // Transfers started and neither finished nor cancelled.
    int activeTransfers() const;

    // For the engine's own requests (see QN7HttpTransfer). A cancelled transfer reports nothing.
    void start(const std::shared_ptr<QN7HttpTransfer> &transfer);
    void cancel(const std::shared_ptr<QN7HttpTransfer> &transfer);

private:
    class Worker;
    // The first thread is made with the client, more as transfers overlap (see start()).
    std::vector<std::unique_ptr<Worker>> m_workers;
};
