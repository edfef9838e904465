#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

// A private folder for the files a fuzz target must write, one per process, under the temporary
// folder (TMPDIR), so parallel targets never share one.
inline QString fuzzTempDir()
{
    static const QString dir = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/vell-fuzz-%1").arg(::getpid());
        QDir().mkpath(path);
        return path;
    }();
    return dir;
}

inline bool fuzzWriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray fuzzReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
