#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// One HTTP/1.1 GET over a TCP or TLS connection of its own, optionally forced through one
// interface. Follows no redirect and never fails: every outcome, a timeout included, is a Result.
class HTTPProbe {
public:
    struct Result {
        std::optional<qint64> status;
        std::optional<QString> body;
        std::optional<QString> location;
        std::optional<QString> error;
        std::optional<qint64> ms;
        friend bool operator==(const Result &, const Result &) = default;
    };

    using Completion = std::function<void(const Result &)>;

    // Returns at once. completion runs exactly once, later, on the calling thread (which must be
    // the main thread), unless context is destroyed first; then it never runs. The first event
    // decides the result; nothing that fires later touches it. interfaceName, when set, is the
    // only interface the connection may use.
    static void get(const QString &host, quint16 port, bool tls, const QString &path,
                    const std::optional<QString> &interfaceName, double timeout, QObject *context,
                    Completion completion);

    // The reply bytes (and the last receive error, reported only when no byte came) as a result
    // without ms.
    static Result parseReply(const QByteArray &bytes, const std::optional<QString> &receiveError);

    // The request as sent. The Host header names the port only when it is not the scheme's
    // default, so a request on the default ports is the plain one.
    static QByteArray requestBytes(const QString &host, quint16 port, bool tls, const QString &path);

    // "timed out after N s", N the whole seconds of timeout.
    static QString timeoutText(double timeout);

    static constexpr qsizetype chunkSize = 16384;
    static constexpr qsizetype collectLimit = 65536;
};
