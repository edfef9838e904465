/*
 * Finds out why a folder can't be listed by opening and reading it, and puts the system's error
 * text into a message. diagnose acts only once a failure has been reported; it prefers what probe
 * finds and otherwise keeps the reported text.
 */
#include "FolderAccessProblem.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

FolderAccessProblem::FolderAccessProblem(const QUrl &folder, int listingErrno) : folderURL(folder)
{
    // cleanPath drops the trailing slash, which would make fileName empty: "/photos/trip/" gives
    // "trip".
    const QString name = QFileInfo(QDir::cleanPath(folder.toLocalFile())).fileName();
    // The generic category gives strerror's text without strerror's shared buffer.
    message = QStringLiteral("Can't read ") + name + QStringLiteral(" — ") +
              QString::fromStdString(std::error_code(listingErrno, std::generic_category()).message());
}

std::optional<FolderAccessProblem> FolderAccessProblem::probe(const QUrl &folder)
{
    // A directory URL ends in "/", and "file/" fails as missing rather than as not a directory.
    const QString local = folder.toLocalFile();
    const QByteArray path = QFile::encodeName(local.isEmpty() ? local : QDir::cleanPath(local));
    struct stat st;
    // A folder that stat can't reach yields no result here, which leaves diagnose with the
    // reported text.
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return std::nullopt;
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return FolderAccessProblem(folder, errno);
    // readdir returns null both at the end and on failure, and only a failure sets errno, so it
    // has to be zero beforehand.
    errno = 0;
    while (::readdir(dir)) {
    }
    // Saved first because closedir may overwrite errno.
    const int error = errno;
    ::closedir(dir);
    if (error)
        return FolderAccessProblem(folder, error);
    return std::nullopt;
}

std::optional<FolderAccessProblem> FolderAccessProblem::diagnose(const QUrl &folder,
                                                                 const std::optional<QString> &reported)
{
    if (!reported)
        return std::nullopt;
    if (auto found = probe(folder))
        return found;
    return FolderAccessProblem(folder, *reported, false);
}

std::optional<QString> FolderAccessProblem::privacyHint(const FolderAccessProblem &)
{
    return std::nullopt;
}
