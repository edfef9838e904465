#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The files of done entries as they lie in the done folder: the entry's file, then a movie's
// thumbnail as the pairing rule finds it beside it (CLIP.MP4 takes clip.mp4.JPEG). Each folder
// is read once per object, so one object serves one action. Safe off the main thread.
class QN7DoneEntryFiles {
public:
    explicit QN7DoneEntryFiles(const QStringList &movieExtensions) : m_movieExtensions(movieExtensions) {}

    // The entry's files that exist: the file itself, then a movie's paired thumbnail.
    QStringList filesFor(const QString &doneFile);
    bool isMovie(const QString &path) const;

private:
    QStringList m_movieExtensions;
    QHash<QString, QHash<QString, QString>> m_byFolder;
};
