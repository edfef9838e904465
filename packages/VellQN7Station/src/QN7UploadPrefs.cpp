/*
 * Reads the upload settings of one set from a settings store and turns them into a complete
 * configuration. Each setting lives under a prefix plus a fixed suffix, and each getter checks the
 * stored value and falls back to a default given at construction, so a damaged entry does not
 * reach the queue. The getters read the store on every call, with no caching here; config() calls
 * them in turn and adds the fixed values, giving a snapshot that later changes to the store do not
 * alter.
 */
#include "QN7UploadPrefs.h"

#include "PlatformPaths.h"
#include "SettingsStore.h"

#include <QDir>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// Indexed by the numeric value of Key, and cast back from index to Key, so the order must match
// the enum exactly. A swapped pair would make two settings read and write each other's entries.
constexpr std::array<const char *, 13> suffixes{
    "Account", "LocationID",          "ForUploadFolder",     "DoneFolder",      "IsRunning",
    "BaseURL", "MaxConcurrentPhotos", "MaxConcurrentMovies", "ImportCollision", "DoneCollision",
    "ListTab", "ShowThumbnails",      "ProgressStyle",
};

// Upper ends for clampedLimit(); the lists of choices below end at the same numbers, so a chosen
// value is read back unchanged.
constexpr int photoLimitBound = 8;
constexpr int movieLimitBound = 3;

// Home folder of a named user, as the shell's "~name" expansion finds it.
std::optional<QString> homeOfUser(const QString &name)
{
    // sysconf may answer -1 when the system names no limit; the buffer then gets 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // An unknown user is a success with found left null, so both are tested. The strings of the
    // entry lie inside buffer, which is why pw_dir is turned into a QString before returning.
    if (getpwnam_r(name.toLocal8Bit().constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return std::nullopt;
    return QFile::decodeName(found->pw_dir);
}

QString expandTilde(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // For "~guest/pics" the slash is at 6, so the user is the 5 characters "guest" and rest is
    // "/pics". Without a slash, -1 takes everything after the tilde.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    // An unknown user leaves the text as it is, like the shell.
    const std::optional<QString> home = homeOfUser(user);
    return home ? *home + rest : path;
}

// Only a whole number counts: a Bool, a text or a fraction gives the default.
int clampedLimit(const QVariant &stored, int fallback, int bound)
{
    // The fallback goes through the same clamp as a stored number. With a bound of 8, a stored 12
    // gives 8, 0 gives 1, and 2.5 gives the fallback.
    double value = fallback;
    const int type = stored.typeId();
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double) {
        const double d = stored.toDouble();
        if (std::isfinite(d) && d == std::floor(d))
            value = d;
    }
    // Compared as a double so that a huge stored number cannot overflow.
    if (value < 1)
        return 1;
    if (value > bound)
        return bound;
    return int(value);
}

bool isServiceKey(const QString &text)
{
    // Compiled once and shared by later calls. Uppercase hex digits do not match.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{8}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

const QList<int> QN7UploadPrefs::photoLimitChoices{1, 2, 4, 6, 8};
const QList<int> QN7UploadPrefs::movieLimitChoices{1, 2, 3};

QString QN7UploadPrefs::suffix(Key key)
{
    return QLatin1StringView(suffixes[size_t(key)]);
}

// The match is exact and case-sensitive; an unknown text gives nullopt rather than some default
// key.
std::optional<QN7UploadPrefs::Key> QN7UploadPrefs::keyFromSuffix(const QString &text)
{
    for (size_t i = 0; i < suffixes.size(); ++i) {
        if (text == QLatin1StringView(suffixes[i]))
            return Key(i);
    }
    return std::nullopt;
}

QList<QN7UploadPrefs::Key> QN7UploadPrefs::allKeys()
{
    QList<Key> keys;
    for (size_t i = 0; i < suffixes.size(); ++i)
        keys.append(Key(i));
    return keys;
}

// The getters use the store pointer without a null check, so it must be non-null and outlive this
// object.
QN7UploadPrefs::QN7UploadPrefs(const QString &keyPrefix, SettingsStore *defaults, const QString &defaultAccount,
                               const QString &defaultLocationID, const QString &defaultBaseURL,
                               const QUrl &defaultFolderRoot, int defaultMaxConcurrentPhotos,
                               int defaultMaxConcurrentMovies, QN7ImportCollision defaultImportCollision,
                               QN7DoneCollision defaultDoneCollision)
    : defaultAccount(defaultAccount)
    , defaultLocationID(defaultLocationID)
    , defaultBaseURL(defaultBaseURL)
    , defaultFolderRoot(defaultFolderRoot)
    , defaultMaxConcurrentPhotos(defaultMaxConcurrentPhotos)
    , defaultMaxConcurrentMovies(defaultMaxConcurrentMovies)
    , defaultImportCollision(defaultImportCollision)
    , defaultDoneCollision(defaultDoneCollision)
    , m_keyPrefix(keyPrefix)
    , m_defaults(defaults)
{
}

QN7UploadPrefs QN7UploadPrefs::forSet(const QString &setID, SettingsStore *store)
{
    QString root = PlatformPaths::uploadRoot();
    // The set "qn7" uses the upload root itself, while another set gets a subfolder: "b" keeps its
    // files in root/b/ and its settings under "prefUploadSet_b_".
    if (setID != QLatin1StringView("qn7"))
        root += u'/' + setID;
    return QN7UploadPrefs(QStringLiteral("prefUploadSet_") + setID + u'_', store ? store : &SettingsStore::shared(),
                          QStringLiteral("kestrovane"), QStringLiteral("QUILLMAP"), QStringLiteral(VELL_QN7_BASE_URL),
                          QUrl::fromLocalFile(root + u'/'), 4, 2, QN7ImportCollision::duplicate,
                          QN7DoneCollision::keepBoth);
}

const QString &QN7UploadPrefs::keyPrefix() const
{
    return m_keyPrefix;
}

SettingsStore *QN7UploadPrefs::defaults() const
{
    return m_defaults;
}

QString QN7UploadPrefs::key(Key key) const
{
    // The list tab is stored under "ui" instead of "pref": "prefUploadSet_b_" becomes
    // "uiUploadSet_b_ListTab", since mid(4) cuts off the four letters of "pref". A prefix that
    // starts otherwise is used as it is.
    if (key == Key::listTab && m_keyPrefix.startsWith(QLatin1StringView("pref")))
        return QStringLiteral("ui") + m_keyPrefix.mid(4) + suffix(key);
    return m_keyPrefix + suffix(key);
}

QString QN7UploadPrefs::string(Key k, const QString &fallback) const
{
    // A missing value and one of blanks only both count as unset.
    const QString trimmed = m_defaults->stringValue(key(k)).trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString QN7UploadPrefs::account() const
{
    return string(Key::account, defaultAccount);
}

QString QN7UploadPrefs::locationID() const
{
    return string(Key::locationID, defaultLocationID);
}

bool QN7UploadPrefs::isUsableBaseURL(const QString &text)
{
    // A text that QUrl merely tolerates (a bare word becomes a relative URL) is no base for a
    // request, so only an absolute web URL with a host counts as parsed.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1StringView("https") || scheme == QLatin1StringView("http")) &&
           !url.host().isEmpty();
}

QUrl QN7UploadPrefs::baseURL() const
{
    // string() has trimmed the text already, so the strict parse below sees the same characters
    // that isUsableBaseURL() accepted.
    const QString text = string(Key::baseURL, defaultBaseURL);
    if (isUsableBaseURL(text))
        return QUrl(text, QUrl::StrictMode);
    return QUrl(defaultBaseURL, QUrl::StrictMode);
}

bool QN7UploadPrefs::isRunning() const
{
    return m_defaults->boolValue(key(Key::isRunning), false);
}

bool QN7UploadPrefs::showThumbnails() const
{
    return m_defaults->boolValue(key(Key::showThumbnails), true);
}

int QN7UploadPrefs::maxConcurrentPhotos() const
{
    return clampedLimit(m_defaults->value(key(Key::maxConcurrentPhotos)), defaultMaxConcurrentPhotos, photoLimitBound);
}

int QN7UploadPrefs::maxConcurrentMovies() const
{
    return clampedLimit(m_defaults->value(key(Key::maxConcurrentMovies)), defaultMaxConcurrentMovies, movieLimitBound);
}

QN7ImportCollision QN7UploadPrefs::importCollision() const
{
    return importCollisionFromRawValue(m_defaults->stringValue(key(Key::importCollision)))
        .value_or(defaultImportCollision);
}

QN7DoneCollision QN7UploadPrefs::doneCollision() const
{
    return doneCollisionFromRawValue(m_defaults->stringValue(key(Key::doneCollision))).value_or(defaultDoneCollision);
}

QString QN7UploadPrefs::defaultFolderPath(Key key) const
{
    // Meant for the two folder keys; any key but doneFolder gets the forUpload name.
    const QString folder = key == Key::doneFolder ? QStringLiteral("doneUpload") : QStringLiteral("forUpload");
    // forSet() passes a root ending in a slash, so the join has two in a row; cleanPath folds them
    // into one.
    return QDir::cleanPath(defaultFolderRoot.toLocalFile() + u'/' + folder);
}

std::optional<QString> QN7UploadPrefs::storedFolderPath(Key k) const
{
    const QVariant stored = m_defaults->value(key(k));
    // Tested before toString(), which would turn a stored number into text and so into a path.
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString path = expandTilde(stored.toString());
    // An empty or relative path would resolve against whatever the working folder happens to be.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    return path;
}

// Also true for a stored path that can't be used. The station creates only unset folders when they
// are missing; a usable stored path that does not exist is left alone.
bool QN7UploadPrefs::isUnset(Key key) const
{
    return !storedFolderPath(key).has_value();
}

QUrl QN7UploadPrefs::folderURL(Key key) const
{
    QString path = storedFolderPath(key).value_or(expandTilde(defaultFolderPath(key)));
    // With the slash added, a folder stored as "/a/b" and one stored as "/a/b/" give equal URLs,
    // so applySettings() does not take the difference for a changed folder and restart the
    // watchers.
    if (!path.endsWith(u'/'))
        path += u'/';
    return QUrl::fromLocalFile(path);
}

QUrl QN7UploadPrefs::forUploadFolder() const
{
    return folderURL(Key::forUploadFolder);
}

QUrl QN7UploadPrefs::doneFolder() const
{
    return folderURL(Key::doneFolder);
}

QString QN7UploadPrefs::keypw() const
{
    // This entry has no Key of its own, so allKeys() does not list it. A stored text of another
    // form is ignored in favour of the built-in value.
    const QString stored = m_defaults->stringValue(m_keyPrefix + QStringLiteral("KeyPW"));
    return isServiceKey(stored) ? stored : QStringLiteral(VELL_QN7_KEYPW);
}

size_t qHash(QN7UploadPrefs::Key key, size_t seed) noexcept
{
    return qHash(int(key), seed);
}

QN7UploadConfig QN7UploadPrefs::config() const
{
    // Changed settings reach the queue only when a new config is built and handed over, as
    // applySettings() does.
    QN7UploadConfig c;
    c.baseURL = baseURL();
    c.account = account();
    c.locationID = locationID();
    c.keypw = keypw();
    c.photoPath = QStringLiteral("upload");
    c.moviePath = QStringLiteral("upload/video");
    c.photoPartName = QStringLiteral("imgfile");
    c.moviePartName = QStringLiteral("videofile");
    c.movieExtensions = QStringList{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    c.maxConcurrentPhotos = maxConcurrentPhotos();
    c.maxConcurrentMovies = maxConcurrentMovies();
    c.forUploadFolder = forUploadFolder();
    c.doneFolder = doneFolder();
    c.retryDelaySeconds = 30.0;
    c.stableSeconds = 2.0;
    c.scanIntervalSeconds = 3.0;
    c.minRescanSeconds = 0.5;
    c.importCollision = importCollision();
    c.doneCollision = doneCollision();
    return c;
}
