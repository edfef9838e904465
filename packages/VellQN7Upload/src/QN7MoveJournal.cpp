#include "QN7MoveJournal.h"

#include "PlatformPaths.h"
#include "QN7FileOps.h"
#include "QN7MoveRecordCheck.h"
#include "QN7MoveRecordSpares.h"
#include "QN7Naming.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

#include <dirent.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QN7FileOps;

namespace {

// An intent is a few hundred bytes; anything much larger is not one of ours.
constexpr qint64 maxIntentBytes = 256 * 1024;

QJsonObject identityJson(const QN7FileIdentity &id)
{
    // Inodes and nanosecond times do not fit a JSON number exactly: kept as text.
    return {{"device", QString::number(quint64(id.device))},
            {"inode", QString::number(quint64(id.inode))},
            {"size", QString::number(id.size)},
            {"modifiedNs", QString::number(id.modifiedNs)}};
}

std::optional<QN7FileIdentity> identityFrom(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    bool ok[4] = {};
    QN7FileIdentity id;
    id.device = dev_t(o.value("device").toString().toULongLong(&ok[0]));
    id.inode = ino_t(o.value("inode").toString().toULongLong(&ok[1]));
    id.size = o.value("size").toString().toLongLong(&ok[2]);
    id.modifiedNs = o.value("modifiedNs").toString().toLongLong(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3])
        return std::nullopt;
    return id;
}

constexpr auto setAsideSuffix = ".set-aside";

// Reads an intent file in the records folder: a regular file of this user's, of bounded size,
// opened without following a link or waiting for a writer.
std::optional<QByteArray> readIntent(int folderFd, const QByteArray &name)
{
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxIntentBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

int renameNoReplaceAt(int dirFd, const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(dirFd, from.constData(), dirFd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st;
    if (::fstatat(dirFd, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(dirFd, from.constData(), dirFd, to.constData());
}

bool isRegularFile(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISREG(mode))
        return QStringLiteral("a file");
    return QStringLiteral("a device");
}

// The records folder itself, opened without following a link: a real folder of this user's, or
// nothing. Empty `why` with fd -1: there is no such folder (nothing to recover).
int openRecordsFolder(const QString &folder, QString *why)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st;
        if (err == ENOENT)
            return -1;
        if (err == ELOOP || err == ENOTDIR)
            *why = ::lstat(QFile::encodeName(folder).constData(), &st) == 0 ? kindOf(st.st_mode) : errorText(err);
        else
            *why = errorText(err);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        *why = QStringLiteral("a folder of another user");
        ::close(fd);
        return -1;
    }
    return fd;
}

// Finishes or undoes one job of a record whose paths passed the check; the finished job's files
// and where they now lie, or none when it was undone.
std::optional<QN7MoveJournal::Recovered> recoverJob(const QList<QN7MoveJournal::File> &files, QStringList *notes)
{
    using File = QN7MoveJournal::File;
    // Where each file is: complete at its target, or not.
    QList<bool> placed;
    for (const File &f : files) {
        if (exists(f.temp)) // a copy that never reached its place
            ::unlink(QFile::encodeName(f.temp).constData());
        const std::optional<QN7FileIdentity> at = QN7FileIdentity::ofPath(f.target);
        bool isPlaced = false;
        if (at && !(f.before && at->sameInode(*f.before))) {
            // Renamed there (the sent inode itself), or copied there: a copy is renamed into
            // place only when complete, with the sent length and time.
            isPlaced = *at == f.sent || (!at->sameInode(f.sent) && at->sameContentStamp(f.sent));
        }
        placed << isPlaced;
    }
    const bool allPlaced = !placed.contains(false);
    QN7MoveJournal::Recovered done;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const File &f = files.at(i);
        const std::optional<QN7FileIdentity> src = QN7FileIdentity::ofPath(f.source);
        const std::optional<QN7FileIdentity> at = QN7FileIdentity::ofPath(f.target);
        const bool copied = at && !at->sameInode(f.sent);
        if (allPlaced) {
            // Finished: the sent file still in the upload folder beside its done copy goes.
            if (copied && src && *src == f.sent)
                ::unlink(QFile::encodeName(f.source).constData());
            done.files << f;
            done.destinations << f.target;
            continue;
        }
        if (placed.at(i)) {
            // Undone: the job's files move together or not at all.
            if (!copied) {
                putBack(f.target, f.source, f.kind);
            } else if (src && *src == f.sent) {
                ::unlink(QFile::encodeName(f.target).constData());
            }
        } else if (at && !src && isRegularFile(f.target) && !(f.before && at->sameInode(*f.before)) &&
                   !at->sameContentStamp(f.sent)) {
            // The upload folder lost the file and another one than the one sent lies at the
            // target: it was renamed there in the sent file's place and the move stopped before
            // it was taken back. It is new work.
            putBack(f.target, f.source, f.kind);
        }
    }
    QStringList fileNames;
    for (const File &f : files)
        fileNames << nameOf(f.source);
    if (allPlaced) {
        *notes << QStringLiteral("QN7 finished the move of ") + fileNames.join(QStringLiteral(" + ")) +
                      QStringLiteral(" into done, cut short by a stop");
        return done;
    }
    *notes << QStringLiteral("QN7 undid the move of ") + fileNames.join(QStringLiteral(" + ")) +
                  QStringLiteral(", cut short by a stop: the files wait in forUpload");
    return std::nullopt;
}
} // namespace

QString QN7MoveJournal::defaultFolder()
{
    return PlatformPaths::dataFolder() + QStringLiteral("/DoneMoves");
}

namespace {

QJsonArray filesJson(const QList<QN7MoveJournal::File> &files)
{
    QJsonArray list;
    for (const QN7MoveJournal::File &f : files) {
        QJsonObject o{{"source", f.source}, {"rel", f.rel},   {"kind", int(f.kind)},
                      {"target", f.target}, {"temp", f.temp}, {"sent", identityJson(f.sent)}};
        if (f.before)
            o.insert("before", identityJson(*f.before));
        list.append(o);
    }
    return list;
}

std::optional<QList<QN7MoveJournal::File>> filesFrom(const QJsonValue &filesValue)
{
    if (!filesValue.isArray() || filesValue.toArray().isEmpty())
        return std::nullopt;
    QList<QN7MoveJournal::File> files;
    for (const QJsonValue &v : filesValue.toArray()) {
        const QJsonObject o = v.toObject();
        QN7MoveJournal::File f;
        f.source = o.value("source").toString();
        f.rel = o.value("rel").toString();
        const int kind = o.value("kind").toInt(-1);
        f.target = o.value("target").toString();
        f.temp = o.value("temp").toString();
        const auto sent = identityFrom(o.value("sent"));
        if (f.source.isEmpty() || f.target.isEmpty() || f.temp.isEmpty() || !sent || kind < 0 || kind > 2)
            return std::nullopt;
        f.kind = QN7ItemKind(kind);
        f.sent = *sent;
        if (o.contains("before")) {
            f.before = identityFrom(o.value("before"));
            if (!f.before)
                return std::nullopt;
        }
        files.append(f);
    }
    return files;
}

} // namespace

QByteArray QN7MoveJournal::encodeJobs(const QList<QList<File>> &jobs)
{
    // A record of one job keeps the shape that earlier builds wrote and read.
    if (jobs.size() == 1)
        return QJsonDocument(QJsonObject{{"files", filesJson(jobs.first())}}).toJson(QJsonDocument::Compact);
    QJsonArray list;
    for (const QList<File> &files : jobs)
        list.append(QJsonObject{{"files", filesJson(files)}});
    return QJsonDocument(QJsonObject{{"jobs", list}}).toJson(QJsonDocument::Compact);
}

std::optional<QList<QList<QN7MoveJournal::File>>> QN7MoveJournal::decodeJobs(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.contains("files")) {
        const auto files = filesFrom(root.value("files"));
        if (!files)
            return std::nullopt;
        return QList<QList<File>>{*files};
    }
    const QJsonValue jobsValue = root.value("jobs");
    if (!jobsValue.isArray() || jobsValue.toArray().isEmpty())
        return std::nullopt;
    QList<QList<File>> jobs;
    for (const QJsonValue &job : jobsValue.toArray()) {
        const auto files = filesFrom(job.toObject().value("files"));
        if (!files)
            return std::nullopt;
        jobs << *files;
    }
    return jobs;
}

std::optional<QList<QN7MoveJournal::File>> QN7MoveJournal::decode(const QByteArray &bytes)
{
    const auto jobs = decodeJobs(bytes);
    if (!jobs || jobs->size() != 1)
        return std::nullopt;
    return jobs->first();
}

QString QN7MoveJournal::writeJobs(const QList<QList<File>> &jobs)
{
    if (m_folder.isEmpty())
        return {};
    if (const QString made = PlatformPaths::makePrivateFolder(m_folder); !made.isEmpty())
        return made;
    // Records go only into a real folder of this user's: through a link they would land, and
    // later be removed, wherever it points.
    struct stat st;
    if (::lstat(QFile::encodeName(m_folder).constData(), &st) != 0)
        return errorText(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return QStringLiteral("not a folder of this program's (") +
               (S_ISDIR(st.st_mode) ? QStringLiteral("a folder of another user") : kindOf(st.st_mode)) +
               QLatin1Char(')');
    const QByteArray bytes = encodeJobs(jobs);
    // A first intent goes over a spare record when there is one. One written again (other
    // targets) gets a new file, synced with its folder, so that its time says it is the later.
    if (m_path.isEmpty()) {
        if (const QString spare = QN7MoveRecordSpares::overwrite(m_folder, bytes); !spare.isEmpty()) {
            m_path = spare;
            return {};
        }
    }
    const QString path =
        m_folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json");
    if (const QString error = writeNewFile(path, QN7MoveRecordSpares::padded(bytes)); !error.isEmpty())
        return error;
    // The new record is in place before the old one goes: a crash between leaves two intents of
    // one job, and the later one's targets include the earlier's.
    if (!m_path.isEmpty())
        QN7MoveRecordSpares::release(m_path, false);
    m_path = path;
    return {};
}

void QN7MoveJournal::remove()
{
    if (m_path.isEmpty())
        return;
    // Durably: the job's files are back, and new files may take its targets' names.
    QN7MoveRecordSpares::release(m_path, true);
    m_path.clear();
}

void QN7MoveJournal::removeRecord(const QString &path)
{
    if (path.isEmpty())
        return;
    // Not synced: an intent that comes back after a power cut only records its files as done
    // once more at the next start.
    QN7MoveRecordSpares::release(path, false);
}

QString QN7MoveJournal::temporaryFor(const QString &target)
{
    // Short whatever the target's name: a long name must still leave room for it.
    return folderOf(target) + QStringLiteral("/.") + QN7Naming::removingExtension(nameOf(target)).left(40) +
           QStringLiteral(".qn7move-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool QN7MoveJournal::isTemporaryFor(const QString &temp, const QString &target)
{
    const QString prefix =
        QStringLiteral(".") + QN7Naming::removingExtension(nameOf(target)).left(40) + QStringLiteral(".qn7move-");
    const QString name = nameOf(temp);
    if (folderOf(temp) != folderOf(target) || !name.startsWith(prefix))
        return false;
    const QString id = name.mid(prefix.size());
    const QUuid uuid = QUuid::fromString(id);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == id;
}

bool QN7MoveJournal::isRecordName(const QString &name)
{
    if (!name.endsWith(QStringLiteral(".json")))
        return false;
    const QString id = name.chopped(5);
    const QUuid uuid = QUuid::fromString(id);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == id;
}

QN7MoveJournal::Recovery QN7MoveJournal::recover(const QString &folder, const QString &uploadFolderIn,
                                                 const QString &doneFolderIn)
{
    Recovery recovery;
    const QString uploadFolder = QDir::cleanPath(uploadFolderIn);
    const QString doneFolder = QDir::cleanPath(doneFolderIn);
    QString why;
    const int dirFd = openRecordsFolder(folder, &why);
    if (dirFd < 0) {
        if (!why.isEmpty())
            recovery.notes << QStringLiteral("QN7 move records folder ") + folder + QStringLiteral(" is ") + why +
                                  QStringLiteral(", not a folder of this program's: left alone, no move recovered");
        return recovery;
    }
    struct Item {
        QString name;
        struct timespec modified;
    };
    QList<Item> items;
    {
        // fdopendir takes the descriptor over; a duplicate keeps ours for the *at calls.
        DIR *dir = ::fdopendir(::dup(dirFd));
        while (dirent *e = dir ? ::readdir(dir) : nullptr) {
            const QByteArray raw(e->d_name);
            if (raw == "." || raw == "..")
                continue;
            const QString name = QFile::decodeName(raw);
            struct stat st;
            if (::fstatat(dirFd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const bool record = isRecordName(name);
            if (record && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
                items << Item{name, st.st_mtim};
                continue;
            }
            // What an earlier start set aside stays, silently, for whoever wants to look.
            if (name.endsWith(QLatin1String(setAsideSuffix)) &&
                isRecordName(name.chopped(qsizetype(qstrlen(setAsideSuffix)))) && S_ISREG(st.st_mode))
                continue;
            recovery.notes << QStringLiteral("QN7 left alone in ") + folder + QStringLiteral(": ") + name +
                                  QStringLiteral(" (") + kindOf(st.st_mode) +
                                  (record ? QStringLiteral(", not one of this program's move records)")
                                          : QStringLiteral(", not a move record)"));
        }
        if (dir)
            ::closedir(dir);
    }
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        if (a.modified.tv_sec != b.modified.tv_sec)
            return a.modified.tv_sec < b.modified.tv_sec;
        if (a.modified.tv_nsec != b.modified.tv_nsec)
            return a.modified.tv_nsec < b.modified.tv_nsec;
        return a.name < b.name;
    });

    bool changed = false;
    for (const Item &item : std::as_const(items)) {
        const QString &name = item.name;
        const QByteArray rawName = QFile::encodeName(name);
        const std::optional<QByteArray> bytes = readIntent(dirFd, rawName);
        if (bytes && QN7MoveRecordSpares::isSpare(*bytes)) {
            // A spare of an earlier run: no job.
            ::unlinkat(dirFd, rawName.constData(), 0);
            changed = true;
            continue;
        }
        const std::optional<QList<QList<File>>> decoded = bytes ? decodeJobs(*bytes) : std::nullopt;
        if (!decoded) {
            // Torn while it was written: no file had moved yet.
            ::unlinkat(dirFd, rawName.constData(), 0);
            changed = true;
            recovery.notes << QStringLiteral("QN7 unreadable move record ") + name + QStringLiteral(" removed");
            continue;
        }
        QN7MoveRecordCheck::Result check;
        for (const QList<File> &files : *decoded) {
            check = QN7MoveRecordCheck::check(files, uploadFolder, doneFolder);
            if (check.verdict != QN7MoveRecordCheck::Verdict::ok)
                break;
        }
        if (check.verdict != QN7MoveRecordCheck::Verdict::ok) {
            const QByteArray aside = rawName + setAsideSuffix;
            const bool moved = renameNoReplaceAt(dirFd, rawName, aside) == 0;
            changed = changed || moved;
            recovery.notes << QStringLiteral("QN7 move record ") + name +
                                  (moved
                                       ? QStringLiteral(" set aside as ") + QFile::decodeName(aside)
                                       : QStringLiteral(" left where it is (") + errorText(errno) + QLatin1Char(')')) +
                                  QStringLiteral(", nothing touched: ") + check.why;
            continue;
        }

        QList<QList<File>> finished;
        QStringList folders;
        for (const QList<File> &files : *decoded) {
            if (std::optional<Recovered> done = recoverJob(files, &recovery.notes)) {
                recovery.done << *done;
                finished << files;
            }
            for (const File &f : files)
                for (const QString &touched : {folderOf(f.target), folderOf(f.source)})
                    if (!folders.contains(touched))
                        folders << touched;
        }
        for (const QString &touched : std::as_const(folders))
            syncFolder(touched);
        if (finished.isEmpty()) {
            ::unlinkat(dirFd, rawName.constData(), 0);
            changed = true;
            continue;
        }
        QString record = folder + QLatin1Char('/') + name;
        if (finished.size() < decoded->size()) {
            // Only the finished jobs stay recorded until they are recorded as done: the undone
            // ones' names are free for new work.
            QN7MoveJournal rest(folder);
            if (rest.writeJobs(finished).isEmpty()) {
                ::unlinkat(dirFd, rawName.constData(), 0);
                changed = true;
                record = rest.keep();
            }
        }
        for (qsizetype k = recovery.done.size() - finished.size(); k < recovery.done.size(); ++k)
            recovery.done[k].record = record;
    }
    if (changed)
        ::fsync(dirFd);
    ::close(dirFd);
    return recovery;
}
