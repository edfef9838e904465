#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

// The process-wide typed settings store: one JSON object on disk, written atomically whenever a
// value changes. Values keep their types (bool, number, string, list). changed(key) fires once
// per key whose value really changed. A file that is no regular file or too large to be ours is
// moved aside ("settings.json.damaged-<time>") and the store starts from defaults; trouble is
// reported through lastError().
class SettingsStore : public QObject {
    Q_OBJECT
public:
    // The store at PlatformPaths::settingsFile(), created on first use (main thread).
    static SettingsStore &shared();

    explicit SettingsStore(const QString &path, QObject *parent = nullptr);

    QString path() const { return m_path; }

    bool contains(const QString &key) const;
    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    bool boolValue(const QString &key, bool fallback) const;
    double doubleValue(const QString &key, double fallback) const;
    // A number outside qint64's range gives the fallback; the first such read of a key since
    // the file was read sets lastError().
    qint64 intValue(const QString &key, qint64 fallback) const;
    QString stringValue(const QString &key, const QString &fallback = {}) const;
    QStringList stringListValue(const QString &key, const QStringList &fallback = {}) const;

    // Returns false when the file could not be written; the value is kept in memory either way.
    bool setValue(const QString &key, const QVariant &value);
    bool remove(const QString &key);

    // Reads the file again (another copy of the program may have written it); signals every key
    // whose value differs.
    void reload();
    QString lastError() const { return m_lastError; }
    // What was wrong with the file at the last read (damaged, moved aside, unreadable); empty
    // when it read cleanly or was missing. Unlike lastError() no later write or read replaces it,
    // so the program can still say at start why it runs on the built-in settings.
    QString readError() const { return m_readError; }

Q_SIGNALS:
    void changed(const QString &key);

private:
    QJsonObject readFile();
    QJsonObject unreadable(const QString &why);
    bool save();

    QString m_path;
    QJsonObject m_values;
    mutable QString m_lastError;
    QString m_readError;
    // Keys already reported as unreadable since the last read, so each is reported once.
    mutable QSet<QString> m_reportedKeys;
    // The file could be neither read nor moved aside; saving would destroy it unread.
    bool m_unreadable = false;
};
