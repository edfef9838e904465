/*
 * Makes upload errors of four kinds and turns them into a text and an HTTP status. Each maker
 * fills only the members its kind uses, so both readers look at m_kind first.
 */
#include "QN7UploadError.h"

QN7UploadError QN7UploadError::io(const QString &message)
{
    QN7UploadError e;
    e.m_kind = Kind::io;
    e.m_text = message;
    return e;
}

QN7UploadError QN7UploadError::http(int statusCode)
{
    QN7UploadError e;
    e.m_kind = Kind::http;
    e.m_code = statusCode;
    return e;
}

QN7UploadError QN7UploadError::server(const QString &text, std::optional<int> httpStatus)
{
    QN7UploadError e;
    e.m_kind = Kind::server;
    e.m_text = text;
    e.m_answerStatus = httpStatus;
    return e;
}

std::optional<int> QN7UploadError::httpStatus() const
{
    if (m_kind == Kind::http)
        return m_code;
    // A server error has a status only when its maker was given one; the text is told either way.
    if (m_kind == Kind::server)
        return m_answerStatus;
    return std::nullopt;
}

QN7UploadError QN7UploadError::transport(const QString &text)
{
    QN7UploadError e;
    e.m_kind = Kind::transport;
    e.m_text = text;
    return e;
}

QString QN7UploadError::description() const
{
    switch (m_kind) {
    case Kind::io:
        return QStringLiteral("File error: ") + m_text;
    case Kind::http:
        return QStringLiteral("HTTP ") + QString::number(m_code);
    case Kind::server:
    case Kind::transport:
        return m_text;
    }
    // The switch has no default, so a compiler can warn about a kind left out.
    return m_text;
}
