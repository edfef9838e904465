/*
 * Covers the text side of a small HTTP/1.1 GET: composing the request, wording the timeout and
 * reading the reply. Sockets and timing belong to HTTPProbeCall, which get creates and starts.
 * That call sends requestBytes and passes whatever it collected to parseReply once the stream
 * ends, so parsing works on one finished block of bytes, possibly cut short.
 */
#include "HTTPProbe.h"

#include "HTTPProbeCall.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

void HTTPProbe::get(const QString &host, quint16 port, bool tls, const QString &path,
                    const std::optional<QString> &interfaceName, double timeout, QObject *context,
                    Completion completion)
{
    // Nobody holds this pointer: the call deletes itself once it has finished.
    auto *call = new HTTPProbeCall({host, port, tls, path, interfaceName, timeout}, context, std::move(completion));
    call->start();
}

QByteArray HTTPProbe::requestBytes(const QString &host, quint16 port, bool tls, const QString &path)
{
    QString hostHeader = host;
    if (port != (tls ? 443 : 80)) {
        // The brackets keep the port's colon apart from those of an IPv6 literal: ::1 with port
        // 8080 gives [::1]:8080.
        if (host.contains(QLatin1Char(':')))
            hostHeader = QLatin1Char('[') + host + QLatin1Char(']');
        hostHeader += QLatin1Char(':') + QString::number(port);
    }
    // "Connection: close" asks the server to end the stream after its reply, and that end is what
    // triggers parsing.
    return (QStringLiteral("GET ") + path + QStringLiteral(" HTTP/1.1\r\nHost: ") + hostHeader +
            QStringLiteral("\r\nUser-Agent: VellNetKit\r\nAccept: */*\r\nConnection: close\r\n\r\n"))
        .toUtf8();
}

QString HTTPProbe::timeoutText(double timeout)
{
    // The fraction is dropped, so 2.9 reads "timed out after 2 s".
    return QStringLiteral("timed out after %1 s").arg(qint64(std::trunc(timeout)));
}

namespace {

bool isTrimmedSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedValue(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedSpace(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmedSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<qint64> decimal(const QString &piece)
{
    // The pattern admits only an optional sign and ASCII digits; toLongLong then rejects values
    // that overflow 64 bits.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(piece).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

HTTPProbe::Result HTTPProbe::parseReply(const QByteArray &bytes, const std::optional<QString> &receiveError)
{
    Result result;
    if (bytes.isEmpty()) {
        // A receive error counts only when no bytes came; otherwise the reply is judged by its
        // content.
        result.error = receiveError ? *receiveError : QStringLiteral("empty reply");
        return result;
    }
    const QString text = QString::fromUtf8(bytes);
    const QString separator = QStringLiteral("\r\n\r\n");
    const qsizetype split = text.indexOf(separator);
    const QString head = split < 0 ? text : text.left(split);
    result.body = split < 0 ? QString() : text.mid(split + separator.size());

    const QStringList lines = head.split(QStringLiteral("\r\n"));
    // "HTTP/1.1 200 OK" gives three pieces, and the second becomes status 200.
    const QStringList pieces = lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() >= 2)
        result.status = decimal(pieces.at(1));
    for (const QString &line : lines) {
        // "location:" is nine characters long, so mid(9) starts just after the colon. The first
        // such header wins.
        if (line.toLower().startsWith(QLatin1String("location:"))) {
            result.location = trimmedValue(line.mid(9));
            break;
        }
    }
    if (!result.status)
        result.error = QStringLiteral("not an HTTP reply");
    return result;
}
