#include "SettingsStore.h"

#include "PlatformPaths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far above any real settings file; a larger one is not ours, and reading it whole could exhaust
// memory (a link to /dev/zero never ends).
constexpr qint64 maxSettingsBytes = 4 * 1024 * 1024;

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// Moves the file (or link, or FIFO) aside rather than replacing it, so whatever it held can still
// be looked at. Returns the new name, or an empty text when the rename failed.
QString moveAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QByteArray from = QFile::encodeName(path);
    for (int n = 0; n < 100; ++n) {
        QString target = path + QStringLiteral(".damaged-") + stamp;
        if (n > 0)
            target += QLatin1Char('-') + QString::number(n);
        const QByteArray to = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace

SettingsStore &SettingsStore::shared()
{
    static SettingsStore *store = new SettingsStore(PlatformPaths::settingsFile());
    return *store;
}

SettingsStore::SettingsStore(const QString &path, QObject *parent) : QObject(parent), m_path(path)
{
    m_values = readFile();
}

QJsonObject SettingsStore::readFile()
{
    m_reportedKeys.clear();
    m_readError.clear();
    // Without O_NONBLOCK a FIFO put in the file's place would block start-up until some writer
    // appears, which may be never.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return {};
    // A socket, a link loop or a device without a driver in the file's place is no settings file.
    if (fd < 0 && errno != ELOOP && errno != ENXIO && errno != ENODEV)
        return unreadable(QString::fromLocal8Bit(std::strerror(errno)));
    const FdCloser closer{fd};
    struct stat st {};
    QString damage;
    QByteArray bytes;
    if (fd < 0) {
        damage = QString::fromLocal8Bit(std::strerror(errno));
    } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        damage = QStringLiteral("not a regular file");
    } else if (st.st_size > maxSettingsBytes) {
        damage = QStringLiteral("larger than %1 bytes").arg(maxSettingsBytes);
    } else {
        // The size from fstat can be stale (the file may grow while it is read), so the read is
        // bounded by itself.
        char chunk[65536];
        while (bytes.size() <= maxSettingsBytes) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return unreadable(QString::fromLocal8Bit(std::strerror(errno)));
            if (n == 0)
                break;
            bytes.append(chunk, n);
        }
        if (bytes.size() > maxSettingsBytes)
            damage = QStringLiteral("larger than %1 bytes").arg(maxSettingsBytes);
    }
    if (!damage.isEmpty()) {
        const QString aside = moveAside(m_path);
        if (aside.isEmpty())
            return unreadable(damage + QStringLiteral("; it cannot be moved aside: ") +
                              QString::fromLocal8Bit(std::strerror(errno)));
        m_lastError = QStringLiteral("settings file is damaged: ") + m_path + QStringLiteral(" — ") + damage +
                      QStringLiteral("; moved aside to ") + aside + QStringLiteral(", starting from defaults");
        m_readError = m_lastError;
        m_unreadable = false;
        return {};
    }
    m_unreadable = false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        m_lastError =
            QStringLiteral("settings file is damaged: ") + m_path + QStringLiteral(" — ") + error.errorString();
        m_readError = m_lastError;
        return m_values;
    }
    return doc.object();
}

QJsonObject SettingsStore::unreadable(const QString &why)
{
    // What cannot be read must not be replaced either: keep what is in memory and let saving fail
    // rather than destroy a file nobody has seen.
    m_lastError = QStringLiteral("settings cannot be read: ") + m_path + QStringLiteral(" — ") + why;
    m_readError = m_lastError;
    m_unreadable = true;
    return m_values;
}

bool SettingsStore::contains(const QString &key) const
{
    return m_values.contains(key);
}

QVariant SettingsStore::value(const QString &key, const QVariant &fallback) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->isNull() || it->isUndefined())
        return fallback;
    return it->toVariant();
}

bool SettingsStore::boolValue(const QString &key, bool fallback) const
{
    const QJsonValue v = m_values.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

double SettingsStore::doubleValue(const QString &key, double fallback) const
{
    const QJsonValue v = m_values.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

qint64 SettingsStore::intValue(const QString &key, qint64 fallback) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    // Converting a double outside qint64's range is undefined behaviour; 2^63 itself is outside.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
        if (!m_reportedKeys.contains(key)) {
            m_reportedKeys.insert(key);
            m_lastError = QStringLiteral("settings value is not an integer in range: ") + key;
        }
        return fallback;
    }
    return qint64(d);
}

QString SettingsStore::stringValue(const QString &key, const QString &fallback) const
{
    const QJsonValue v = m_values.value(key);
    return v.isString() ? v.toString() : fallback;
}

QStringList SettingsStore::stringListValue(const QString &key, const QStringList &fallback) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isArray())
        return fallback;
    QStringList out;
    for (const QJsonValue &item : v.toArray())
        out.append(item.toString());
    return out;
}

bool SettingsStore::setValue(const QString &key, const QVariant &value)
{
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (m_values.contains(key) && m_values.value(key) == json)
        return true;
    m_values.insert(key, json);
    const bool saved = save();
    Q_EMIT changed(key);
    return saved;
}

bool SettingsStore::remove(const QString &key)
{
    if (!m_values.contains(key))
        return true;
    m_values.remove(key);
    const bool saved = save();
    Q_EMIT changed(key);
    return saved;
}

void SettingsStore::reload()
{
    const QJsonObject fresh = readFile();
    const QJsonObject old = m_values;
    m_values = fresh;
    QStringList keys = old.keys();
    for (const QString &key : fresh.keys()) {
        if (!keys.contains(key))
            keys.append(key);
    }
    for (const QString &key : keys) {
        if (old.value(key) != fresh.value(key))
            Q_EMIT changed(key);
    }
}

bool SettingsStore::save()
{
    if (m_unreadable) {
        m_lastError = QStringLiteral("settings are not written: ") + m_path +
                      QStringLiteral(" is damaged and could not be moved aside");
        return false;
    }
    const QString folderError = PlatformPaths::makeFolder(QFileInfo(m_path).absolutePath(), 0700);
    if (!folderError.isEmpty()) {
        m_lastError = QStringLiteral("settings folder cannot be created: ") + folderError;
        return false;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError =
            QStringLiteral("settings cannot be written: ") + m_path + QStringLiteral(" — ") + file.errorString();
        return false;
    }
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        m_lastError =
            QStringLiteral("settings cannot be written: ") + m_path + QStringLiteral(" — ") + file.errorString();
        return false;
    }
    m_lastError.clear();
    return true;
}
