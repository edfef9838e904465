#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <sys/types.h>

#include <optional>

// Tells, by what a file is on disk (its device and inode, links followed) and never by its name,
// whether it already waits in the upload folder: a folder that holds the upload folder, a link to
// a waiting photo or a hard link of one would otherwise be copied in a second time and sent
// twice. Reads the disk; meant for the worker that expands added folders.
class QN7WaitingFiles {
public:
    explicit QN7WaitingFiles(const QString &forUploadFolder);

    // The upload folder itself, or a folder inside it.
    bool isWaitingFolder(const QString &path);
    // A regular file that lies in the upload folder, or a hard link of one that does.
    bool isWaitingFile(const QString &path);

    // The log line of a file or folder left out because it already waits.
    static QString skippedLine(const QString &path);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity &) const = default;
    };
    friend size_t qHash(const Identity &id, size_t seed) noexcept;

    bool insideFolder(const QByteArray &folder);
    const QSet<Identity> &waitingFiles();
    void walk(const QByteArray &folder, int depth);

    std::optional<Identity> m_folder;
    QByteArray m_folderPath;
    QHash<QByteArray, bool> m_inside;
    std::optional<QSet<Identity>> m_waiting;
};
