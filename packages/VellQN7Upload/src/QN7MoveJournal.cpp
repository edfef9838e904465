#include "QN7MoveJournal.h"

#include "PlatformPaths.h"
#include "QN7DoneMoveHooks.h"
#include "QN7FileOps.h"
#include "QN7MoveRecordCheck.h"
#include "QN7MoveRecordSpares.h"
#include "QN7Naming.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <functional>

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

QString namesOf(const QList<QN7MoveJournal::File> &files)
{
    QStringList names;
    for (const QN7MoveJournal::File &f : files)
        names << nameOf(f.source);
    return names.join(QStringLiteral(" + "));
}

// The folders whose entries must be on disk before an original in the upload folder may go for
// its copy at `target`: the copy's folder, and each folder between it and the done folder, which
// the move may have made (a folder's own entry lives in its parent).
QStringList foldersHolding(const QString &target, const QString &doneFolder)
{
    QStringList folders{folderOf(target)};
    for (QString folder = folders.first();
         folder.size() > doneFolder.size() && folder.startsWith(doneFolder + QLatin1Char('/'));) {
        folder = folderOf(folder);
        folders << folder;
    }
    return folders;
}

// What became of one job of a record.
struct JobRecovery {
    std::optional<QN7MoveJournal::Recovered> done; // finished, its files to be recorded as done
};

// Finishes or undoes one job of a record whose paths passed the check. Nothing leaves the done
// folder that is not, by its identity, the file that was sent: a person may have saved over a
// target, removed it or put a file there since. Only what was done is said.
JobRecovery recoverJob(const QList<QN7MoveJournal::File> &files, const QN7MoveJournal::JobMarks &marks,
                       const QString &doneFolder, QStringList *notes)
{
    using File = QN7MoveJournal::File;
    struct Where {
        std::optional<QN7FileIdentity> source; // what is at the source now
        std::optional<QN7FileIdentity> target; // what is at the target now
        bool left = false;                     // the sent file is no longer at its source
        bool asSent = false;                   // the target holds the sent file: renamed there, or a complete copy
        bool person = false;                   // the target holds a file that is neither that nor the one replaced
    };
    QList<Where> where;
    bool finished = true;
    for (const File &f : files) {
        if (exists(f.temp)) // a copy that never reached its place (named as the move names them)
            ::unlink(QFile::encodeName(f.temp).constData());
        Where w;
        w.source = QN7FileIdentity::ofPath(f.source);
        w.target = QN7FileIdentity::ofPath(f.target);
        w.left = !(w.source && w.source->sameInode(f.sent));
        const bool replaced = w.target && f.before && w.target->sameInode(*f.before);
        if (w.target && !replaced && isRegularFile(f.target)) {
            // A copy is renamed into place only when complete, with the sent length and time.
            w.asSent = *w.target == f.sent || (!w.target->sameInode(f.sent) && w.target->sameContentStamp(f.sent));
            w.person = !w.asSent;
        } else {
            w.person = w.target && !replaced;
        }
        finished = finished && (w.left || w.asSent);
        where << w;
    }

    QStringList persons;
    for (qsizetype i = 0; i < files.size(); ++i)
        if (where.at(i).person)
            persons << files.at(i).target;
    const QString personsNote =
        persons.isEmpty() ? QString()
                          : QStringLiteral("QN7 left ") + persons.join(QStringLiteral(", ")) +
                                QStringLiteral(" where it is: not the file that was sent, so not the move's to undo");

    // Undone: the job's files move together or not at all. Only the sent file itself goes back;
    // a complete copy goes while its original still waits in the upload folder. A job whose
    // files all wait there already (stopped before they moved, or moved back by the person)
    // needs nothing, and nothing is said of it.
    auto undo = [&](const QString &because) {
        if (!personsNote.isEmpty())
            *notes << personsNote;
        QStringList undone;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const File &f = files.at(i);
            const Where &w = where.at(i);
            if (!w.asSent)
                continue;
            if (w.target->sameInode(f.sent)) {
                if (!putBack(f.target, f.source, f.kind).isEmpty())
                    undone << nameOf(f.source);
            } else if (w.source && *w.source == f.sent) {
                if (::unlink(QFile::encodeName(f.target).constData()) == 0)
                    undone << nameOf(f.source);
            }
        }
        if (!undone.isEmpty())
            *notes << QStringLiteral("QN7 undid the move of ") + undone.join(QStringLiteral(" + ")) + because +
                          QStringLiteral(": the files wait in forUpload");
        return JobRecovery{};
    };
    if (!finished)
        return undo(QStringLiteral(", cut short by a stop"));

    // Finished: every sent file has left the upload folder or lies in done. The original still
    // in the upload folder beside its done copy goes, but only once the copy's rename is on disk:
    // across file systems the two folders commit apart, and a power cut that kept the unlink and
    // lost the rename would leave the next start nothing but a temporary to remove.
    QList<qsizetype> originals;
    QStringList syncFirst;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const File &f = files.at(i);
        const Where &w = where.at(i);
        if (!(w.asSent && !w.target->sameInode(f.sent) && w.source && *w.source == f.sent))
            continue;
        originals << i;
        for (const QString &folder : foldersHolding(f.target, doneFolder))
            if (!syncFirst.contains(folder))
                syncFirst << folder;
    }
    for (const QString &folder : std::as_const(syncFirst)) {
        // The copy may not be on disk: its original stays, and the job is taken back, as a move
        // that failed (the files are sent again).
        if (!syncFolder(folder)) {
            const QString why = errorText(errno);
            return undo(QStringLiteral(", cut short by a stop: ") + folder + QStringLiteral(" could not be synced (") +
                        why + QLatin1Char(')'));
        }
    }
    QN7MoveJournal::Recovered done;
    for (const qsizetype i : std::as_const(originals))
        if (::unlink(QFile::encodeName(files.at(i).source).constData()) == 0)
            QN7DoneMoveHooks::did(QN7DoneMoveHooks::Op::originalRemoved, files.at(i).source);
    for (qsizetype i = 0; i < files.size(); ++i) {
        done.files << files.at(i);
        done.destinations << (where.at(i).asSent ? files.at(i).target : QString());
    }
    // Its files are in the done index already, from before the stop: what the person did to them
    // since is no news, and nothing is left to do.
    if (marks.recorded)
        return {};
    // Whether its done records were made before the stop only the done index knows: what is said
    // waits for that answer.
    if (!personsNote.isEmpty())
        done.notes << personsNote;
    if (std::all_of(done.destinations.cbegin(), done.destinations.cend(), [](const QString &d) { return d.isEmpty(); }))
        done.notes << QStringLiteral("QN7 found the move of ") + namesOf(files) +
                          QStringLiteral(" cut short by a stop, its files no longer in forUpload and none of them "
                                         "in done as sent: nothing to record");
    else
        done.notes << QStringLiteral("QN7 finished the move of ") + namesOf(files) +
                          QStringLiteral(" into done, cut short by a stop");
    done.move = marks.move;
    done.sentAs = marks.sentAs;
    return {done};
}

// Puts a record's refused jobs aside, in "<record>.set-aside" (`whole`: the record itself is
// renamed so). A stop between writing that file and rewriting the record leaves both: a file
// there that holds these very jobs is taken as the one written then. One that holds anything
// else is an earlier start's, left as it is: these go under a name of their own. Empty on
// success, `aside` then the name used; else why not.
QString putAside(int dirFd, const QString &folder, const QString &name, const QList<QList<QN7MoveJournal::File>> &jobs,
                 bool whole, QString *aside)
{
    const QByteArray rawName = QFile::encodeName(name);
    for (const QString &base : {name, QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json")}) {
        *aside = base + QLatin1String(setAsideSuffix);
        const QByteArray rawAside = QFile::encodeName(*aside);
        struct stat st;
        if (::fstatat(dirFd, rawAside.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            const std::optional<QByteArray> there = S_ISREG(st.st_mode) ? readIntent(dirFd, rawAside) : std::nullopt;
            const auto theirs = there ? QN7MoveJournal::decodeJobs(*there) : std::nullopt;
            if (!theirs || *theirs != jobs)
                continue;
            if (whole)
                ::unlinkat(dirFd, rawName.constData(), 0);
            return {};
        }
        if (whole)
            return renameNoReplaceAt(dirFd, rawName, rawAside) == 0 ? QString() : errorText(errno);
        return writeNewFile(folder + QLatin1Char('/') + *aside, QN7MoveJournal::encodeJobs(jobs));
    }
    return errorText(EEXIST);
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

QByteArray QN7MoveJournal::encodeJobs(const QList<QList<File>> &jobs, const QList<JobMarks> &marks)
{
    // A record of one job keeps the shape that earlier builds wrote and read. "recorded" is a
    // number, not a boolean, so that marking a job takes one byte written in place.
    auto job = [&](qsizetype k) {
        const JobMarks m = marks.value(k);
        QJsonObject o{{"files", filesJson(jobs.at(k))}, {"recorded", m.recorded ? 1 : 0}};
        if (!m.move.isNull())
            o.insert("move", m.move.toString(QUuid::WithoutBraces));
        if (m.sentAs) {
            o.insert("account", m.sentAs->account);
            o.insert("locationID", m.sentAs->locationID);
            o.insert("answeredAt", QString::number(m.sentAs->answeredAt.toSecsSinceEpoch()));
        }
        return o;
    };
    if (jobs.size() == 1)
        return QJsonDocument(job(0)).toJson(QJsonDocument::Compact);
    QJsonArray list;
    for (qsizetype k = 0; k < jobs.size(); ++k)
        list.append(job(k));
    return QJsonDocument(QJsonObject{{"jobs", list}}).toJson(QJsonDocument::Compact);
}

namespace {

QN7MoveJournal::JobMarks marksFrom(const QJsonObject &job)
{
    QN7MoveJournal::JobMarks m;
    m.recorded = job.value("recorded").toInt() == 1;
    m.move = QUuid::fromString(job.value("move").toString());
    bool ok = false;
    const qint64 at = job.value("answeredAt").toString().toLongLong(&ok);
    const QJsonValue account = job.value("account"), location = job.value("locationID");
    if (ok && at > 0 && account.isString() && location.isString())
        m.sentAs =
            QN7MoveJournal::SentAs{account.toString(), location.toString(), QDateTime::fromSecsSinceEpoch(at, Qt::UTC)};
    return m;
}

} // namespace

std::optional<QList<QList<QN7MoveJournal::File>>> QN7MoveJournal::decodeJobs(const QByteArray &bytes,
                                                                             QList<JobMarks> *marks)
{
    if (marks)
        marks->clear();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.contains("files")) {
        const auto files = filesFrom(root.value("files"));
        if (!files)
            return std::nullopt;
        if (marks)
            *marks << marksFrom(root);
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
        if (marks)
            *marks << marksFrom(job.toObject());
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

QString QN7MoveJournal::writeJobs(const QList<QList<File>> &jobs, const QList<JobMarks> &marks)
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
    const QByteArray bytes = encodeJobs(jobs, marks);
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

QN7MoveJournal::KeptRecord::Then QN7MoveJournal::KeptRecord::jobRecorded(int job)
{
    // Marks are written under the lock that counts the jobs down, so none lands on a record
    // that the last job's caller has let go.
    const std::lock_guard lock(m_mutex);
    if (--m_waiting == 0)
        return Then::release;
    // One byte written in place, not synced: lost to a power cut, it only has the job recorded
    // once more at the next start. The record's jobs are marked in the order they were written.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Then::keep;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxIntentBytes) {
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        if (::pread(fd, bytes.data(), size_t(bytes.size()), 0) == ssize_t(bytes.size())) {
            // Inside a JSON text a quote is always escaped: this only matches the members.
            static const QByteArray member("\"recorded\":");
            qsizetype at = -1;
            for (int k = 0; k <= job; ++k) {
                at = bytes.indexOf(member, at + 1);
                if (at < 0)
                    break;
            }
            const qsizetype flag = at < 0 ? -1 : at + member.size();
            if (flag >= 0 && flag < bytes.size() && bytes.at(flag) == '0')
                if (::pwrite(fd, "1", 1, off_t(flag)) != 1) {
                    // Unmarked, the job is only recorded once more at the next start.
                }
        }
    }
    ::close(fd);
    return Then::keep;
}

namespace {

const QString &temporaryMarker()
{
    static const QString marker = QStringLiteral(".qn7move-");
    return marker;
}

// The one rule for a move temporary's name: "." and the target's name less its extension (its
// first 40 characters: a long name must still leave room), the marker, and a UUID. This is that
// name up to the UUID.
QString temporaryPrefix(const QString &target)
{
    return QLatin1Char('.') + QN7Naming::removingExtension(nameOf(target)).left(40) + temporaryMarker();
}

// The name up to its UUID when it is shaped as the rule names temporaries.
std::optional<QString> prefixOfTemporary(const QString &name)
{
    const qsizetype at = name.lastIndexOf(temporaryMarker());
    if (!name.startsWith(QLatin1Char('.')) || at < 1 || at > 41)
        return std::nullopt;
    const qsizetype idAt = at + temporaryMarker().size();
    const QString id = name.mid(idAt);
    const QUuid uuid = QUuid::fromString(id);
    if (uuid.isNull() || uuid.toString(QUuid::WithoutBraces) != id)
        return std::nullopt;
    return name.left(idAt);
}

} // namespace

QString QN7MoveJournal::temporaryFor(const QString &target)
{
    return folderOf(target) + QLatin1Char('/') + temporaryPrefix(target) +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool QN7MoveJournal::isTemporaryFor(const QString &temp, const QString &target)
{
    return folderOf(temp) == folderOf(target) && prefixOfTemporary(nameOf(temp)) == temporaryPrefix(target);
}

bool QN7MoveJournal::isTemporaryName(const QString &name)
{
    return prefixOfTemporary(name).has_value();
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
        else // no records at all: none names a temporary
            recovery.looseTemporaries = QN7LooseTemporaries(doneFolder);
        return recovery;
    }
    struct Item {
        QString name;
        struct timespec modified;
    };
    QList<Item> items;
    QList<QByteArray> setAside;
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
                isRecordName(name.chopped(qsizetype(qstrlen(setAsideSuffix)))) && S_ISREG(st.st_mode)) {
                setAside << raw;
                continue;
            }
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
    // The temporaries that a record still names, after this: not the move's to remove.
    QSet<QString> claimed;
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
        QList<JobMarks> marks;
        const std::optional<QList<QList<File>>> decoded = bytes ? decodeJobs(*bytes, &marks) : std::nullopt;
        if (!decoded) {
            // Torn while it was written: no file had moved yet.
            ::unlinkat(dirFd, rawName.constData(), 0);
            changed = true;
            recovery.notes << QStringLiteral("QN7 unreadable move record ") + name + QStringLiteral(" removed");
            continue;
        }
        // Each job is checked on its own: one that names anything else is set aside, the others
        // are finished or undone as they would be alone.
        QList<QList<File>> refused;
        QStringList refusedWhy;
        QList<qsizetype> acting;
        for (qsizetype k = 0; k < decoded->size(); ++k) {
            const QN7MoveRecordCheck::Result check =
                QN7MoveRecordCheck::check(decoded->at(k), uploadFolder, doneFolder);
            if (check.verdict == QN7MoveRecordCheck::Verdict::ok) {
                acting << k;
            } else {
                refused << decoded->at(k);
                refusedWhy << check.why;
            }
        }
        if (!refused.isEmpty()) {
            // All of it, or the refused jobs in a record of their own beside the one acted on.
            QString aside;
            const QString error = putAside(dirFd, folder, name, refused, acting.isEmpty(), &aside);
            const bool moved = error.isEmpty();
            changed = changed || moved;
            for (qsizetype k = 0; k < refused.size(); ++k) {
                // A copy that a link on the way leads to is not the move's to remove: the person
                // is told where it lies.
                QStringList copies;
                for (qsizetype j = k; j < (acting.isEmpty() ? refused.size() : k + 1); ++j)
                    for (const File &f : refused.at(j))
                        if (exists(f.temp))
                            copies << f.temp;
                recovery.notes << QStringLiteral("QN7 move record ") + name +
                                      (acting.isEmpty() ? QString()
                                                        : QStringLiteral(", the move of ") + namesOf(refused.at(k))) +
                                      (moved ? QStringLiteral(" set aside as ") + aside
                                             : QStringLiteral(" left where it is (") + error + QLatin1Char(')')) +
                                      QStringLiteral(", nothing touched: ") + refusedWhy.at(k) +
                                      (copies.isEmpty() ? QString()
                                                        : QStringLiteral("; its hidden copy is left at ") +
                                                              copies.join(QStringLiteral(", ")) +
                                                              QStringLiteral(" for you to remove"));
                if (acting.isEmpty())
                    break;
            }
            if (!moved)
                for (const QList<File> &files : *decoded)
                    for (const File &f : files)
                        claimed << f.temp;
            for (const QList<File> &files : std::as_const(refused))
                for (const File &f : files)
                    claimed << f.temp;
            if (!moved || acting.isEmpty())
                continue;
        }

        // The jobs that stay in the record: the finished ones still to record as done.
        QList<QList<File>> staying;
        QList<JobMarks> stayingMarks;
        QStringList folders;
        for (const qsizetype k : std::as_const(acting)) {
            const QList<File> &files = decoded->at(k);
            JobRecovery job = recoverJob(files, marks.value(k), doneFolder, &recovery.notes);
            if (job.done) {
                recovery.done << *job.done;
                staying << files;
                JobMarks kept = marks.value(k);
                kept.recorded = false;
                stayingMarks << kept;
            }
            for (const File &f : files)
                for (const QString &touched : {folderOf(f.target), folderOf(f.source)})
                    if (!folders.contains(touched))
                        folders << touched;
        }
        // What was put back, and the originals' removals: on disk before the record goes. A
        // folder that cannot be synced keeps the whole record: the next start finds the jobs it
        // undid waiting in forUpload and says nothing of them.
        QStringList unsynced;
        for (const QString &touched : std::as_const(folders))
            if (!syncFolder(touched))
                unsynced << touched;
        if (staying.isEmpty()) {
            if (unsynced.isEmpty()) {
                ::unlinkat(dirFd, rawName.constData(), 0);
                changed = true;
            }
            continue;
        }
        QString record = folder + QLatin1Char('/') + name;
        if (staying.size() < decoded->size() && unsynced.isEmpty()) {
            // Only the jobs that stay are kept: the others' names are free for new work.
            QN7MoveJournal rest(folder);
            if (rest.writeJobs(staying, stayingMarks).isEmpty()) {
                ::unlinkat(dirFd, rawName.constData(), 0);
                changed = true;
                record = rest.keep();
            }
        }
        for (qsizetype k = recovery.done.size() - staying.size(); k < recovery.done.size(); ++k) {
            recovery.done[k].record = record;
            recovery.done[k].syncFirst = unsynced;
        }
    }
    if (changed)
        ::fsync(dirFd);

    // Temporaries of moves that no record names any more (one damaged or removed from outside
    // after a stop during a copy) would stay hidden in done for good.
    for (const QByteArray &raw : std::as_const(setAside))
        if (const std::optional<QByteArray> bytes = readIntent(dirFd, raw))
            if (const auto jobs = decodeJobs(*bytes))
                for (const QList<File> &files : *jobs)
                    for (const File &f : files)
                        claimed << f.temp;
    ::close(dirFd);
    recovery.looseTemporaries = QN7LooseTemporaries(doneFolder);
    for (const QString &temporary : std::as_const(claimed))
        recovery.looseTemporaries->claim(temporary);
    return recovery;
}
