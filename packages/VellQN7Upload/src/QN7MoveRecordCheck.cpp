/*
 * Compares the paths of a move record with the upload and done folders and reports the first thing
 * that does not fit. check() tests both roots, then takes the files one by one, text comparisons
 * first and lstat calls last. That order matters: prefix comparisons mean something only for paths
 * already found plain, and linkOnTheWay() cuts a path at its root's length, so the path must be
 * known to lie below that root. No state is kept between calls.
 */
#include "QN7MoveRecordCheck.h"

#include "QN7FileOps.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace QN7FileOps;

namespace {

bool isUnder(const QString &path, const QString &folder)
{
    // The slash keeps a sibling folder out: /up/a.jpg is under /up, /upper/a.jpg is not. The size
    // test comes first so that at() stays in range.
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

bool isPlainRelative(const QString &rel)
{
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || QDir::cleanPath(rel) != rel)
        return false;
    // cleanPath leaves a leading ".." in a relative path, as in "../a", so the parts are searched
    // as well.
    const QStringList parts = rel.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral("..")) && !parts.contains(QStringLiteral("."));
}

QN7MoveRecordCheck::Result refused(const QString &why)
{
    return {QN7MoveRecordCheck::Verdict::refused, why};
}

} // namespace

bool QN7MoveRecordCheck::isPlainAbsolute(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.size() < 2 || QDir::cleanPath(path) != path)
        return false;
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral("..")) && !parts.contains(QStringLiteral(".")) && !parts.contains(QString());
}

std::optional<QString> QN7MoveRecordCheck::linkOnTheWay(const QString &root, const QString &path)
{
    QStringList parts = path.mid(root.size() + 1).split(QLatin1Char('/'));
    // The last part is the file itself; only the folders before it are looked at, and the root is
    // taken as given.
    parts.removeLast();
    QString at = root;
    for (const QString &part : std::as_const(parts)) {
        at += QLatin1Char('/') + part;
        struct stat st {};
        // A missing folder, or something that is not a folder, ends the walk with no link found.
        // st starts zeroed, so S_ISLNK is false when lstat fails.
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return S_ISLNK(st.st_mode) ? std::optional<QString>(at) : std::nullopt;
    }
    return std::nullopt;
}

QN7MoveRecordCheck::Result QN7MoveRecordCheck::check(const QList<QN7MoveJournal::File> &files,
                                                     const QString &uploadFolder, const QString &doneFolder)
{
    if (!isPlainAbsolute(uploadFolder) || !isPlainAbsolute(doneFolder))
        return refused(QStringLiteral("the upload or the done folder is not set"));
    for (const QN7MoveJournal::File &f : files) {
        if (!isPlainAbsolute(f.source) || !isPlainAbsolute(f.target) || !isPlainAbsolute(f.temp) ||
            !isPlainRelative(f.rel))
            return refused(QStringLiteral("a path in it is not plain (\"..\", \".\" or an empty part)"));
        if (!isUnder(f.source, uploadFolder))
            return {Verdict::otherUploadFolder, QStringLiteral("its files are not in the upload folder ") +
                                                    uploadFolder + QStringLiteral(" (made for an earlier one?)")};
        if (f.source != uploadFolder + QLatin1Char('/') + f.rel)
            return refused(QStringLiteral("its file ") + f.source + QStringLiteral(" is not at its place below ") +
                           uploadFolder);
        const qsizetype slash = f.rel.lastIndexOf(QLatin1Char('/'));
        // For rel "2024/a.jpg" and done folder /done this is /done/2024, for "a.jpg" it is /done.
        // Only the folder is compared, so the target's file name may differ from the one in rel.
        const QString targetFolder = slash < 0 ? doneFolder : doneFolder + QLatin1Char('/') + f.rel.left(slash);
        if (folderOf(f.target) != targetFolder)
            return refused(QStringLiteral("its target ") + f.target + QStringLiteral(" is not in ") + targetFolder);
        if (!QN7MoveJournal::isTemporaryFor(f.temp, f.target))
            return refused(QStringLiteral("its temporary ") + f.temp +
                           QStringLiteral(" is not one the move makes beside its target"));
        for (const auto &[root, path] : {std::pair{uploadFolder, f.source}, std::pair{doneFolder, f.target}})
            if (const std::optional<QString> link = linkOnTheWay(root, path))
                return refused(QStringLiteral("a folder on the way is a symbolic link: ") + *link);
    }
    return {};
}
