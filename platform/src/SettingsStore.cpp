#include "SettingsStore.h"

#include "PlatformPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

SettingsStore &SettingsStore::shared()
{
    static SettingsStore *store = new SettingsStore(PlatformPaths::settingsFile());
    return *store;
}

SettingsStore::SettingsStore(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
{
    m_values = readFile();
}

QJsonObject SettingsStore::readFile()
{
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("settings cannot be read: ") + m_path + QStringLiteral(" — ") + file.errorString();
        return m_values;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        m_lastError = QStringLiteral("settings file is damaged: ") + m_path + QStringLiteral(" — ") + error.errorString();
        return m_values;
    }
    return doc.object();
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
    return v.isDouble() ? qint64(v.toDouble()) : fallback;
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
    const QString folderError = PlatformPaths::makeFolder(QFileInfo(m_path).absolutePath(), 0700);
    if (!folderError.isEmpty()) {
        m_lastError = QStringLiteral("settings folder cannot be created: ") + folderError;
        return false;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = QStringLiteral("settings cannot be written: ") + m_path + QStringLiteral(" — ") + file.errorString();
        return false;
    }
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        m_lastError = QStringLiteral("settings cannot be written: ") + m_path + QStringLiteral(" — ") + file.errorString();
        return false;
    }
    m_lastError.clear();
    return true;
}
