/*
 * Checks the entry on disk, then looks a movie up in its folder's map from movie name to thumbnail
 * name, which the first movie asked about in that folder fills.
 */
#include "QN7DoneEntryFiles.h"

#include "QN7Naming.h"

#include <QDir>
#include <QFileInfo>

bool QN7DoneEntryFiles::isMovie(const QString &path) const
{
    return QN7Naming::kind(QFileInfo(path).fileName(), m_movieExtensions) == QN7ItemKind::movie;
}

QStringList QN7DoneEntryFiles::filesFor(const QString &doneFile)
{
    QStringList files;
    const QFileInfo info(doneFile);
    if (info.exists())
        files << doneFile;
    if (!isMovie(doneFile))
        return files;
    const QString folder = info.absolutePath();
    auto found = m_byFolder.find(folder);
    if (found == m_byFolder.end()) {
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::NoSort);
        found = m_byFolder.insert(folder, QN7Naming::partners(names, m_movieExtensions));
    }
    const auto thumbnail = found->constFind(info.fileName());
    // A movie that is gone gives an empty list, even when its thumbnail still lies there.
    if (thumbnail != found->cend() && !files.isEmpty())
        files << QDir(folder).filePath(*thumbnail);
    return files;
}
