#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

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
    // A refusal in the service's own words, shown unchanged; `httpStatus` is the status of the
    // answer it came with, when that was not 200.
    static QN7UploadError server(const QString &text, std::optional<int> httpStatus = std::nullopt);
    // No answer: connection, time-out or cancellation, in the network layer's words.
    static QN7UploadError transport(const QString &text);

    Kind kind() const { return m_kind; }
    // The message (io), the text (server, transport); empty for http.
    QString text() const { return m_text; }
    // The status code for http; 0 otherwise.
    int statusCode() const { return m_code; }
    // The HTTP status of the answer that failed the upload: the code of http, the status a
    // server text came with; none for other failures. What a refusal is recognised by (never by
    // searching the description, which holds outside text).
    std::optional<int> httpStatus() const;

    QString description() const;

    // Same case and payload (the status a server text came with is not part of its payload).
    bool operator==(const QN7UploadError &other) const
    {
        return m_kind == other.m_kind && m_text == other.m_text && m_code == other.m_code;
    }

private:
    Kind m_kind = Kind::transport;
    QString m_text;
    int m_code = 0;
    std::optional<int> m_answerStatus; // server only
};

Q_DECLARE_METATYPE(QN7UploadError)
