#pragma once

#include "QN7DoneCollision.h"
#include "QN7ImportCollision.h"
#include "QN7UploadConfig.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class SettingsStore;

// The settings of one upload set: its key prefix, the store the settings live in and the set's
// default values. It caches nothing and never writes, so a value that a settings view has just
// written is seen by the next read. No read fails: a missing, mistyped or out-of-range entry
// gives the default or the clamped value.
class QN7UploadPrefs {
public:
    // Each key's suffix is the name part shared with the settings views: never change one.
    enum class Key {
        account,
        locationID,
        forUploadFolder,
        doneFolder,
        isRunning,
        baseURL,
        maxConcurrentPhotos,
        maxConcurrentMovies,
        importCollision,
        doneCollision,
        listTab,
        showThumbnails,
        progressStyle,
    };
    static QString suffix(Key key);
    // Exact match of one of the thirteen suffixes; none for any other text.
    static std::optional<Key> keyFromSuffix(const QString &suffix);
    static QList<Key> allKeys();
    // What the settings views offer for the two limits.
    static const QList<int> photoLimitChoices;
    static const QList<int> movieLimitChoices;

    // defaultBaseURL must parse as a URL; defaultFolderRoot is a local directory URL.
    QN7UploadPrefs(const QString &keyPrefix, SettingsStore *defaults, const QString &defaultAccount,
                   const QString &defaultLocationID, const QString &defaultBaseURL, const QUrl &defaultFolderRoot,
                   int defaultMaxConcurrentPhotos, int defaultMaxConcurrentMovies,
                   QN7ImportCollision defaultImportCollision, QN7DoneCollision defaultDoneCollision);
    // The application's value for a set: prefix "prefUploadSet_<id>_", the upload root in the
    // Public folder (with the id as a further folder for any id but "qn7") and the application's
    // defaults. Without a store, the process-wide one.
    // True for a server text the station can send to: http or https with a host, once
    // surrounding blanks are removed.
    static bool isUsableBaseURL(const QString &text);

    static QN7UploadPrefs forSet(const QString &setID, SettingsStore *store = nullptr);

    const QString &keyPrefix() const;
    SettingsStore *defaults() const;
    QString defaultAccount, defaultLocationID, defaultBaseURL;
    QUrl defaultFolderRoot;
    int defaultMaxConcurrentPhotos = 4, defaultMaxConcurrentMovies = 2;
    QN7ImportCollision defaultImportCollision = QN7ImportCollision::duplicate;
    QN7DoneCollision defaultDoneCollision = QN7DoneCollision::keepBoth;

    // The full store key. The list tab is a view setting: a "pref" prefix becomes "ui" for it.
    QString key(Key key) const;
    // The stored text trimmed at both ends; the fallback when none is stored or it is blank.
    QString string(Key key, const QString &fallback) const;
    QString account() const;
    QString locationID() const;
    // The stored text when it is an absolute http(s) URL with a host, else defaultBaseURL.
    QUrl baseURL() const;
    // False until a run wish is stored, so a new set starts paused.
    bool isRunning() const;
    // Only a stored Bool turns thumbnails off.
    bool showThumbnails() const;
    int maxConcurrentPhotos() const; // 1...8
    int maxConcurrentMovies() const; // 1...3
    QN7ImportCollision importCollision() const;
    QN7DoneCollision doneCollision() const;
    // "<root>/doneUpload" for the done folder key, "<root>/forUpload" for every other key.
    QString defaultFolderPath(Key key) const;
    // True when the key holds no usable folder: nothing or no text stored, or a path that is
    // empty or relative once "~" is expanded. The station creates the default folders then.
    bool isUnset(Key key) const;
    // The stored folder ("~" expanded) or, when unset, the default folder; a directory URL.
    QUrl folderURL(Key key) const;
    QUrl forUploadFolder() const;
    QUrl doneFolder() const;
    // The deployment's service key value: stored under keyPrefix + "KeyPW" when that is 8
    // lower-case hexadecimal characters, else the value the program was built with. It goes into
    // data.xml only: never log it.
    QString keypw() const;
    QN7UploadConfig config() const;

private:
    // The stored folder path with "~" expanded, or none when it is unset.
    std::optional<QString> storedFolderPath(Key key) const;

    QString m_keyPrefix;
    SettingsStore *m_defaults = nullptr;
};

// Lets a key stand in a QSet or as a QHash key (views follow sets of changed settings).
size_t qHash(QN7UploadPrefs::Key key, size_t seed = 0) noexcept;
