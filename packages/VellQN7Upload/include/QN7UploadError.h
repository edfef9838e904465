#pragma once

#include <QMetaType>
#include <QString>

// Why one upload failed. The description texts are a contract: the failed row shows them, the
// engine's failure line carries them, and the station recognises refusals by "HTTP 401" and
// "HTTP 403" in them.
class QN7UploadError {
public:
    enum class Kind { io, http, server, transport };

    QN7UploadError() = default; // transport with an empty text; for containers and signals

    // A file problem while writing the body: "File error: " + message.
    static QN7UploadError io(const QString &message);
    // An HTTP status other than 200 without a message: "HTTP " + code.
    static QN7UploadError http(int statusCode);
    // A refusal in the service's own words, shown unchanged.
    static QN7UploadError server(const QString &text);
    // No answer: connection, time-out or cancellation, in the network layer's words.
    static QN7UploadError transport(const QString &text);

    Kind kind() const { return m_kind; }
    // The message (io), the text (server, transport); empty for http.
    QString text() const { return m_text; }
    // The status code for http; 0 otherwise.
    int statusCode() const { return m_code; }

    QString description() const;

    bool operator==(const QN7UploadError &other) const = default;

private:
    Kind m_kind = Kind::transport;
    QString m_text;
    int m_code = 0;
};

Q_DECLARE_METATYPE(QN7UploadError)
