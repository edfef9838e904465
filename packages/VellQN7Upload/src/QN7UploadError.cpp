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

QN7UploadError QN7UploadError::server(const QString &text)
{
    QN7UploadError e;
    e.m_kind = Kind::server;
    e.m_text = text;
    return e;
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
    return m_text;
}
