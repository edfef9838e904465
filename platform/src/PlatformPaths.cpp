/*
 * Works out where the program keeps its files, from the XDG variables or their usual defaults
 * under the home folder, and makes folders with given permissions. The path functions read the
 * environment anew at each call and only build text, so a folder has to be made separately.
 * makeFolder and makePrivateFolder both rely on makeFolderErrno and return an empty text on
 * success.
 */
#include "PlatformPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString xdgFolder(const char *variable, const char *fallbackInHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value is ignored, as the XDG specification asks: XDG_DATA_HOME=data gives the
    // default under the home folder, just as an unset variable does.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + u'/' + QLatin1StringView(fallbackInHome));
}

} // namespace

namespace PlatformPaths {

QString sharedFolder()
{
    // Qt reads user-dirs.dirs from XDG_CONFIG_HOME; without an entry it answers the home folder
    // itself, which is no shared folder: fall back to ~/Public then.
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString pub = QStandardPaths::writableLocation(QStandardPaths::PublicShareLocation);
    if (!pub.isEmpty() && QDir::cleanPath(pub) != home)
        return QDir::cleanPath(pub);
    return home + QStringLiteral("/Public");
}

QString uploadRoot()
{
    return sharedFolder() + u'/' + QLatin1StringView(applicationName);
}

QString dataFolder()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share") + u'/' + QLatin1StringView(applicationName);
}

QString stateHome()
{
    return xdgFolder("XDG_STATE_HOME", ".local/state");
}

QString logFolder()
{
    return stateHome() + QStringLiteral("/Vell");
}

QString configFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", ".config") + u'/' + QLatin1StringView(applicationName);
}

QString settingsFile()
{
    return configFolder() + QStringLiteral("/settings.json");
}

QString bodyCacheFolder()
{
    return xdgFolder("XDG_CACHE_HOME", ".cache") + u'/' + QLatin1StringView(applicationName) +
           QStringLiteral("/bodies");
}

QString handOverLinkFolder()
{
    return xdgFolder("XDG_CACHE_HOME", ".cache") + u'/' + QLatin1StringView(applicationName) +
           QStringLiteral("/handed-over");
}

QString runtimeFolder()
{
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return runtimeFallbackFolder();
}

QString runtimeFallbackFolder()
{
    return xdgFolder("XDG_CACHE_HOME", ".cache") + u'/' + QLatin1StringView(applicationName) +
           QStringLiteral("/runtime");
}

int makeFolderErrno(const QString &path, int mode)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    if (native.isEmpty())
        return ENOENT;
    QByteArray partial;
    // "/a/b" splits into "", "a" and "b". The empty first piece only leads to the slash, then /a
    // and /a/b are made in turn. A relative path has no such piece and is made under the working
    // directory.
    const QList<QByteArray> pieces = native.split('/');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            partial.append('/');
        partial.append(pieces[i]);
        if (pieces[i].isEmpty())
            continue;
        // The mode, less the umask, goes to each missing parent too; folders that exist keep
        // theirs. EEXIST also comes when a file is in the way, which the check after the loop
        // finds.
        if (::mkdir(partial.constData(), mode_t(mode)) != 0 && errno != EEXIST)
            return errno;
    }
    // stat follows links, so a link to a folder is accepted as a folder.
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    return 0;
}

QString makeFolder(const QString &path, int mode)
{
    const int err = makeFolderErrno(path, mode);
    return err ? QString::fromLocal8Bit(std::strerror(err)) : QString();
}

QString makePrivateFolder(const QString &path)
{
    if (const int err = makeFolderErrno(path, 0700); err != 0)
        return QString::fromLocal8Bit(std::strerror(err));
    struct stat st {};
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    // An existing folder kept its old mode above, so it is narrowed here: 0755 becomes 0700, and
    // 0550 becomes 0500, as the owner's bits are not widened. lstat keeps this from reaching
    // through a link, and another user's folder is left alone.
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
        ::chmod(native.constData(), st.st_mode & 0700);
    return {};
}

} // namespace PlatformPaths
