#include "QN7DoneMove.h"

#include "QN7DoneMoveHooks.h"

#include "PlatformPaths.h"
#include "QN7FileOps.h"
#include "QN7MoveJournal.h"
#include "QN7Naming.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QN7FileOps;

namespace {

constexpr qsizetype maxNameBytes = 255;

enum class MoveStatus { moved, taken, changed, failed };

struct Placing {
    QString target;
    QString temp;
    bool copied = false;                     // across file systems: the original is still there
    std::optional<QN7FileIdentity> original; // a copy's source as it was read
};

// Why a file could not be placed, and whether trying again can help.
struct PlaceFailure {
    QString text;
    // The person must act first: each try would send the photo again and fail the same way.
    bool lasting = false;
};

// Failures of a target that cannot exist until the person acts on the done side: a file where a
// folder must be, a name too long, a link loop, no permission, a read-only file system. A full
// disk or a lost connection can pass by themselves, so they are tried again.
bool lastsUntilMended(int err)
{
    switch (err) {
    case ENAMETOOLONG:
    case ENOTDIR:
    case ELOOP:
    case EACCES:
    case EPERM:
    case EROFS:
        return true;
    default:
        return false;
    }
}

// The first folder on the way to `folder` that is something else; empty when none is.
QString notAFolderOn(const QString &folder)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(folder));
    for (qsizetype at = native.indexOf('/', 1);; at = native.indexOf('/', at + 1)) {
        const QByteArray part = at < 0 ? native : native.left(at);
        struct stat st {};
        if (::stat(part.constData(), &st) != 0)
            return {};
        if (!S_ISDIR(st.st_mode))
            return QFile::decodeName(part);
        if (at < 0)
            return {};
    }
}

// The nearest folder at or above `folder` that exists: where a folder could not be made.
QString nearestExisting(QString folder)
{
    folder = QDir::cleanPath(folder);
    while (!exists(folder) && folder.size() > 1)
        folder = folderOf(folder);
    return folder;
}

PlaceFailure atSource(int err)
{
    return {errorText(err), false};
}

// Whether the folder that holds a file lets this program take the file out of it.
int removableFrom(const QString &folder)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// The upload folder's side refused to let a file go: a folder without write permission (a card's
// folder copied with its modes) or on a read-only disk stays so until the person changes it.
PlaceFailure atSourceFolder(int err, const QString &folder)
{
    if (err != EACCES && err != EPERM && err != EROFS)
        return atSource(err);
    return {errorText(err) + QStringLiteral(" — ") + folder + QStringLiteral(" does not let this program remove files"),
            true};
}

// A failure in the done folder `folder`, said so that the person sees what to mend: the system's
// text alone ("Not a directory") names no path.
PlaceFailure atTarget(int err, const QString &folder)
{
    PlaceFailure f{errorText(err), lastsUntilMended(err)};
    if (err == ENOTDIR) {
        if (const QString blocking = notAFolderOn(folder); !blocking.isEmpty())
            f.text += QStringLiteral(" — ") + blocking + QStringLiteral(" is not a folder");
    } else if (err == EACCES || err == EPERM) {
        f.text += QStringLiteral(" — no permission to write in ") + nearestExisting(folder);
    }
    return f;
}

// A failure to put a file at `target` itself: under "replace" a folder of its name is never
// replaced, and stays until the person moves it.
PlaceFailure atTargetName(int err, const QString &target)
{
    if (err == EISDIR)
        return {errorText(err) + QStringLiteral(" — ") + target + QStringLiteral(" is a folder"), true};
    return atTarget(err, folderOf(target));
}

// Whether the folder that holds `path` lets this program take the item at `path` out of it, or
// put another in its place: 0 when it does. Asked only after the system refused, so a right to
// override it that this program has is already spent: in a folder with the sticky bit (mode
// 1777, a folder shared by several users) only the folder's owner or the file's may do so.
int refusedAt(const QString &path)
{
    const QByteArray folder = QFile::encodeName(folderOf(path));
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    struct stat at {};
    if (::stat(folder.constData(), &at) != 0 || !(at.st_mode & S_ISVTX) || at.st_uid == ::geteuid())
        return 0;
    struct stat item {};
    if (::lstat(QFile::encodeName(path).constData(), &item) != 0 || item.st_uid == ::geteuid())
        return 0;
    return EPERM;
}

// A rename touches both folders: a refusal counts as the upload folder's only when that folder
// refuses and the done folder would not.
PlaceFailure onRename(int err, const QString &source, const QString &target)
{
    if ((err == EACCES || err == EPERM) && refusedAt(target) == 0 && refusedAt(source) != 0)
        return atSourceFolder(err, folderOf(source));
    return atTargetName(err, target);
}

// Another file system: copy the file that was sent to a hidden temporary beside the target,
// keep its modification time, sync, and rename it into place. The original stays until the
// whole job is in place.
MoveStatus copyAcross(const QByteArray &src, const QN7DoneMove::File &file, Placing &p, bool replace,
                      PlaceFailure *error)
{
    const int in = ::open(src.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        *error = atSource(errno);
        return MoveStatus::failed;
    }
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = atSource(S_ISREG(st.st_mode) ? errno : EINVAL);
        ::close(in);
        return MoveStatus::failed;
    }
    p.original = QN7FileIdentity::fromStat(st);
    if (file.sent && *p.original != *file.sent) {
        ::close(in);
        return MoveStatus::changed;
    }
    // A copy whose original could not leave, or that could not take the name, would be written
    // in full only to be removed again.
    if (const int refused = removableFrom(folderOf(file.source)); refused != 0) {
        if (PlaceFailure why = atSourceFolder(refused, folderOf(file.source)); why.lasting) {
            *error = std::move(why);
            ::close(in);
            return MoveStatus::failed;
        }
    }
    if (struct stat at{};
        replace && ::lstat(QFile::encodeName(p.target).constData(), &at) == 0 && S_ISDIR(at.st_mode)) {
        *error = atTargetName(EISDIR, p.target);
        ::close(in);
        return MoveStatus::failed;
    }
    const QByteArray tmp = QFile::encodeName(p.temp);
    // Claimed before it exists: the sweep of loose temporaries leaves it alone until it is gone.
    const QN7LooseTemporaries::Claim claim(p.temp);
    const int out = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        *error = atTarget(errno, folderOf(p.target));
        ::close(in);
        return MoveStatus::failed;
    }
    auto fail = [&](PlaceFailure why) {
        *error = std::move(why);
        ::close(in);
        ::close(out);
        ::unlink(tmp.constData());
        return MoveStatus::failed;
    };
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    bool first = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(atSource(errno));
        }
        if (n == 0)
            break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return fail(atTarget(errno, folderOf(p.target)));
            }
            done += w;
        }
        if (first) {
            first = false;
            QN7DoneMoveHooks::at(QN7DoneMoveHooks::Step::copying, p.temp);
        }
    }
    // Written while it was copied: not what was sent.
    const std::optional<QN7FileIdentity> after = QN7FileIdentity::ofDescriptor(in);
    if (!after || *after != *p.original) {
        ::close(in);
        ::close(out);
        ::unlink(tmp.constData());
        return MoveStatus::changed;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0 || ::fsync(out) != 0)
        return fail(atTarget(errno, folderOf(p.target)));
    ::close(in);
    if (::close(out) != 0) {
        *error = atTarget(errno, folderOf(p.target));
        ::unlink(tmp.constData());
        return MoveStatus::failed;
    }
    QN7DoneMoveHooks::at(QN7DoneMoveHooks::Step::copied, p.temp);
    const QByteArray dst = QFile::encodeName(p.target);
    const int r = replace ? ::rename(tmp.constData(), dst.constData()) : renameNoReplace(tmp, dst);
    if (r != 0) {
        const int err = errno;
        ::unlink(tmp.constData());
        if (!replace && err == EEXIST)
            return MoveStatus::taken;
        *error = atTargetName(err, p.target);
        return MoveStatus::failed;
    }
    p.copied = true;
    return MoveStatus::moved;
}

MoveStatus moveFile(const QN7DoneMove::File &file, Placing &p, bool replace, PlaceFailure *error)
{
    const QByteArray src = QFile::encodeName(file.source);
    const QByteArray dst = QFile::encodeName(p.target);
    int r = -1;
    if (QN7DoneMoveHooks::moveAcross().load(std::memory_order_relaxed))
        errno = EXDEV;
    else
        r = replace ? ::rename(src.constData(), dst.constData()) : renameNoReplace(src, dst);
    if (r == 0)
        return MoveStatus::moved;
    const int err = errno;
    if (!replace && err == EEXIST)
        return MoveStatus::taken;
    if (err == EXDEV)
        return copyAcross(src, file, p, replace, error);
    *error = onRename(err, file.source, p.target);
    return MoveStatus::failed;
}

QString destinationFolder(const QString &doneFolder, const QString &rel)
{
    const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return doneFolder;
    return QDir::cleanPath(doneFolder + QLatin1Char('/') + rel.left(slash));
}

// Takes a moved file back to the upload folder: a renamed file under its name (or, when that
// was taken meanwhile, a free numbered one), a copy by removing it (its original never left).
bool takeBack(const QN7DoneMove::File &f, const Placing &p)
{
    if (p.copied) {
        // Only while the original is still there: otherwise the copy is all that is left.
        if (QN7FileIdentity::ofPath(f.source) != p.original)
            return false;
        return ::unlink(QFile::encodeName(p.target).constData()) == 0;
    }
    return !putBack(p.target, f.source, f.kind).isEmpty();
}

} // namespace

QString QN7DoneMove::candidateName(const QString &name, QN7ItemKind kind, qint64 n)
{
    if (n == 0)
        return name;
    const QString numbered = QN7Naming::numbered(name, kind, n);
    if (numbered.toUtf8().size() <= maxNameBytes)
        return numbered;
    // Too long for a file name: the stem gives way, the number and the extension stay.
    const QN7Naming::Split parts = QN7Naming::split(numbered, kind);
    const QString suffix = QLatin1Char('-') + QString::number(n >= 2 ? n : 1) + parts.extensionPart;
    QString stem = parts.stem.left(parts.stem.size() - (suffix.size() - parts.extensionPart.size()));
    const qsizetype room = maxNameBytes - suffix.toUtf8().size();
    if (room < 1)
        return {};
    while (!stem.isEmpty() && stem.toUtf8().size() > room) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem.isEmpty() ? QString() : stem + suffix;
}

qint64 QN7DoneMove::findNumber(const QList<File> &files, const QString &doneFolder, qint64 from)
{
    for (qint64 n = from;; ++n) {
        bool free = true;
        for (const File &f : files) {
            const QString name = candidateName(nameOf(f.source), f.kind, n);
            if (name.isEmpty())
                return n; // nothing fits: the move says so
            if (exists(destinationFolder(doneFolder, f.rel) + QLatin1Char('/') + name) ||
                (n >= 1 && exists(folderOf(f.source) + QLatin1Char('/') + name))) {
                free = false;
                break;
            }
        }
        if (free)
            return n;
    }
}

namespace {

// One job of a batch on its way through the steps of the move.
struct JobMove {
    const QN7DoneMove::Job *job = nullptr;
    QN7DoneMove::Result result;
    QString doneFolder;
    bool keepBoth = false;
    qint64 n = 0;
    QList<Placing> placing;
    bool recorded = false; // its intent is in the batch's record
    QUuid move = QUuid::createUuid();
    // Its intent as first recorded: written again unchanged when the record is, since what its
    // targets hold once its files have moved is no longer what they held before.
    QList<QN7MoveJournal::File> recordedIntent;
    bool active = false;       // still on its way: nothing has ended it
    QSet<QString> removedFrom; // the folders its copies' originals were removed from
    QStringList madeIn;        // the folders that got a new folder of its targets' paths

    const QList<QN7DoneMove::File> &files() const { return job->files; }
    const QString &first() const { return job->files.first().source; }

    // Names every file's target and temporary under number `number`.
    bool plan(qint64 number)
    {
        for (qsizetype i = 0; i < files().size(); ++i) {
            const QN7DoneMove::File &f = files().at(i);
            const QString name = QN7DoneMove::candidateName(nameOf(f.source), f.kind, number);
            if (name.isEmpty()) {
                result.error = errorText(ENAMETOOLONG);
                result.lasting = true;
                return false;
            }
            placing[i].target = destinationFolder(doneFolder, f.rel) + QLatin1Char('/') + name;
            placing[i].temp = QN7MoveJournal::temporaryFor(placing[i].target);
        }
        return true;
    }

    QList<QN7MoveJournal::File> intent() const
    {
        QList<QN7MoveJournal::File> out;
        for (qsizetype i = 0; i < files().size(); ++i) {
            const QN7DoneMove::File &f = files().at(i);
            out << QN7MoveJournal::File{f.source,
                                        f.rel,
                                        f.kind,
                                        f.sent ? *f.sent
                                               : QN7FileIdentity::ofPath(f.source).value_or(QN7FileIdentity{}),
                                        placing.at(i).target,
                                        placing.at(i).temp,
                                        QN7FileIdentity::ofPath(placing.at(i).target)};
        }
        return out;
    }

    // Every file that has moved so far goes back.
    void undo(qsizetype upTo)
    {
        for (qsizetype j = 0; j < upTo; ++j) {
            const bool wasCopy = placing.at(j).copied;
            if (takeBack(files().at(j), placing.at(j)) && !wasCopy)
                result.putBack << nameOf(files().at(j).source);
            placing[j].copied = false;
        }
    }

    // Looks at the files and makes their folders; false when the job ends here, with nothing moved.
    bool prepare(QN7DoneCollision policy)
    {
        QN7DoneMoveHooks::at(QN7DoneMoveHooks::Step::started, first());
        // A file replaced since the answer is new work: none of the job moves.
        for (const QN7DoneMove::File &f : files()) {
            if (f.sent && QN7FileIdentity::ofPath(f.source) != f.sent) {
                if (!exists(f.source)) {
                    result.gone = nameOf(f.source);
                    return false;
                }
                result.changed = nameOf(f.source);
                return false;
            }
        }
        keepBoth = policy == QN7DoneCollision::keepBoth;
        n = keepBoth ? QN7DoneMove::findNumber(files(), doneFolder) : 0;
        placing.resize(files().size());
        if (!plan(n))
            return false;
        for (const QN7DoneMove::File &f : files()) {
            const QString folder = destinationFolder(doneFolder, f.rel);
            // A new folder's entry is in its parent: that is synced with the targets' folders.
            QStringList parents;
            for (QString at = folder; at.size() > 1 && !exists(at); at = folderOf(at))
                parents << folderOf(at);
            if (const int err = PlatformPaths::makeFolderErrno(folder); err != 0) {
                const PlaceFailure failure = atTarget(err, folder);
                result.error = failure.text;
                result.lasting = failure.lasting;
                return false;
            }
            for (const QString &parent : std::as_const(parents))
                if (!madeIn.contains(parent))
                    madeIn << parent;
        }
        return true;
    }

    // Renames (or copies) every file to its target; `rerecord` writes the batch's record again
    // when the job had to move on to another number. False when the job ended, its files back.
    bool place(const std::function<void(JobMove *)> &rerecord)
    {
        for (qsizetype i = 0; i < files().size(); ++i) {
            for (;;) {
                PlaceFailure error;
                const MoveStatus status = moveFile(files().at(i), placing[i], !keepBoth, &error);
                if (status == MoveStatus::moved)
                    break;
                if (status == MoveStatus::changed) {
                    undo(i);
                    result.putBack.clear();
                    result.changed = nameOf(files().at(i).source);
                    return false;
                }
                if (status == MoveStatus::failed) {
                    undo(i);
                    if (!exists(files().at(i).source)) {
                        // Deleted or renamed by the person meanwhile: nothing to move.
                        result.putBack.clear();
                        result.gone = nameOf(files().at(i).source);
                        return false;
                    }
                    result.error = error.text;
                    result.lasting = error.lasting;
                    return false;
                }
                // Someone took the name since the search: all files go on to the next free number,
                // the ones already moved included, so the job's files keep one number.
                const qint64 next = QN7DoneMove::findNumber(files(), doneFolder, n + 1);
                const QList<Placing> old = placing;
                if (!plan(next)) {
                    undo(i);
                    return false;
                }
                for (qsizetype j = 0; j < i; ++j) {
                    placing[j].copied = old.at(j).copied;
                    placing[j].original = old.at(j).original;
                }
                rerecord(this);
                for (qsizetype j = 0; j < i; ++j)
                    if (renameNoReplace(QFile::encodeName(old.at(j).target), QFile::encodeName(placing.at(j).target)) !=
                        0)
                        placing[j].target = old.at(j).target;
                n = next;
            }
        }
        QN7DoneMoveHooks::at(QN7DoneMoveHooks::Step::placed, first());

        // What was renamed must be the file that was sent: another one put in its place just
        // before the rename goes back, with the rest of the job.
        for (qsizetype i = 0; i < files().size(); ++i) {
            const QN7DoneMove::File &f = files().at(i);
            if (!f.sent || placing.at(i).copied)
                continue;
            if (QN7FileIdentity::ofPath(placing.at(i).target) != f.sent) {
                undo(files().size());
                result.putBack.clear();
                result.changed = nameOf(f.source);
                return false;
            }
        }
        return true;
    }

    // Copies are complete and in place: their originals leave the upload folder, unless another
    // file has been put there meanwhile (new work, which stays). `unsynced` are the receiving
    // folders whose sync failed, with why: a copy there may not be on disk, so its job's
    // originals stay and the job is taken back, a move that failed.
    bool removeOriginals(const QHash<QString, QString> &unsynced)
    {
        for (qsizetype i = 0; i < files().size(); ++i) {
            if (!placing.at(i).copied)
                continue;
            QStringList holding{folderOf(placing.at(i).target)};
            holding << madeIn;
            for (const QString &folder : std::as_const(holding)) {
                if (const auto why = unsynced.constFind(folder); why != unsynced.cend()) {
                    result.error = *why;
                    undo(files().size());
                    return false;
                }
            }
        }
        for (qsizetype i = 0; i < files().size(); ++i) {
            const Placing &p = placing.at(i);
            if (!p.copied)
                continue;
            if (QN7FileIdentity::ofPath(files().at(i).source) != p.original)
                continue;
            if (::unlink(QFile::encodeName(files().at(i).source).constData()) != 0) {
                if (errno == ENOENT)
                    continue;
                // The original cannot leave: take the copies back rather than keep files twice.
                const PlaceFailure failure = atSourceFolder(errno, folderOf(files().at(i).source));
                result.error = failure.text;
                result.lasting = failure.lasting;
                undo(files().size());
                return false;
            }
            QN7DoneMoveHooks::did(QN7DoneMoveHooks::Op::originalRemoved, files().at(i).source);
            removedFrom.insert(folderOf(files().at(i).source));
        }
        return true;
    }
};

} // namespace

QN7DoneMove::Result QN7DoneMove::run(const QList<File> &files, const QString &doneFolder, QN7DoneCollision policy,
                                     const QString &journalFolder)
{
    return runBatch({Job{files, doneFolder, policy}}, journalFolder).first();
}

QList<QN7DoneMove::Result> QN7DoneMove::runBatch(const QList<Job> &jobs, const QString &journalFolder)
{
    QList<JobMove> moves(jobs.size());
    for (qsizetype k = 0; k < jobs.size(); ++k) {
        JobMove &m = moves[k];
        m.job = &jobs.at(k);
        m.result.destinations.resize(jobs.at(k).files.size()); // none moved yet
        m.doneFolder = QDir::cleanPath(jobs.at(k).doneFolder);
        m.active = !m.job->files.isEmpty() && m.prepare(m.job->policy);
    }

    // One record for the whole batch, written and synced once: the moves that end together share
    // the cost of making their intents durable.
    QN7MoveJournal journal(journalFolder);
    // `renumbered`: the job whose targets changed, its intent taken anew.
    auto record = [&](JobMove *renumbered) {
        QList<QList<QN7MoveJournal::File>> intents;
        QList<QN7MoveJournal::JobMarks> marks;
        for (JobMove &m : moves) {
            if (!m.active)
                continue;
            if (!m.recorded || &m == renumbered)
                m.recordedIntent = m.intent();
            m.recorded = true;
            intents << m.recordedIntent;
            marks << QN7MoveJournal::JobMarks{false, m.move, m.job->sentAs};
        }
        if (intents.isEmpty())
            return;
        // Without a record the move still goes on; only a crash in its middle would need it.
        const QString error = journal.writeJobs(intents, marks);
        for (JobMove &m : moves)
            if (m.active)
                m.result.journalError = error;
    };
    record(nullptr);
    for (const JobMove &m : moves)
        if (m.active)
            QN7DoneMoveHooks::at(QN7DoneMoveHooks::Step::journaled, m.first());

    for (JobMove &m : moves)
        if (m.active)
            m.active = m.place(record);

    // One sync of each folder that received files makes all their renames durable, before any
    // original leaves: across file systems the two folders commit apart, and an original whose
    // removal reached the disk before its copy's rename would leave recovery only the temporary.
    // The removals need no sync of their own: one lost in a power cut leaves the original beside
    // its copy, which recovery removes while the record is there, and the record goes only after
    // they are synced (removedFrom).
    auto receivingFolders = [&moves](bool active) {
        QStringList folders;
        for (const JobMove &m : moves) {
            if (m.active != active || (!active && !m.recorded))
                continue;
            for (const Placing &p : m.placing)
                if (!p.target.isEmpty() && !folders.contains(folderOf(p.target)))
                    folders << folderOf(p.target);
            for (const QString &parent : m.madeIn)
                if (!folders.contains(parent))
                    folders << parent;
        }
        return folders;
    };
    QHash<QString, QString> unsynced;
    for (const QString &folder : receivingFolders(true))
        if (!syncFolder(folder))
            unsynced.insert(folder, errorText(errno));
    for (JobMove &m : moves)
        if (m.active)
            m.active = m.removeOriginals(unsynced);

    int finished = 0;
    bool endedAfterRecord = false;
    QSet<QString> removedFrom;
    for (const JobMove &m : moves) {
        if (m.active) {
            ++finished;
            removedFrom.unite(m.removedFrom);
            QN7DoneMoveHooks::at(QN7DoneMoveHooks::Step::sourceRemoved, m.first());
        } else if (m.recorded) {
            endedAfterRecord = true;
        }
    }
    // The record keeps only what finished: a job that ended with its files back must not be
    // finished by a later start's recovery after new files took its names. It lets go of such a
    // job only once the job's way back is durable: its files renamed back into the upload folder
    // and its copies removed from the done folder.
    // A way back that cannot be synced keeps its jobs in the record: a power cut could still undo
    // it, and the next start must find them. Whoever lets the record go syncs those folders
    // first, and keeps it while they fail.
    QStringList wayBackUnsynced;
    if (endedAfterRecord) {
        QStringList folders = receivingFolders(false);
        for (const JobMove &m : moves)
            if (!m.active && m.recorded)
                for (const QN7DoneMove::File &f : m.files())
                    if (!folders.contains(folderOf(f.source)))
                        folders << folderOf(f.source);
        for (const QString &folder : std::as_const(folders))
            if (!syncFolder(folder))
                wayBackUnsynced << folder;
    }
    const bool keepsEndedJobs = !wayBackUnsynced.isEmpty();
    if (finished == 0) {
        if (!keepsEndedJobs)
            journal.remove();
    } else if (endedAfterRecord && !keepsEndedJobs) {
        record(nullptr);
    }
    std::shared_ptr<QN7MoveJournal::KeptRecord> kept;
    if (finished > 0) {
        if (const QString path = journal.keep(); !path.isEmpty())
            kept = std::make_shared<QN7MoveJournal::KeptRecord>(path, finished);
    }

    for (const QString &folder : std::as_const(wayBackUnsynced))
        removedFrom.insert(folder);
    QList<Result> results;
    int inRecord = 0; // the record holds the finished jobs in order, and the ended ones it keeps
    for (JobMove &m : moves) {
        if (m.active) {
            for (qsizetype i = 0; i < m.files().size(); ++i)
                m.result.destinations[i] = m.placing.at(i).target;
            m.result.number = m.n;
            m.result.intent = kept;
            m.result.intentJob = inRecord++;
            m.result.move = m.move;
            m.result.removedFrom = QStringList(removedFrom.cbegin(), removedFrom.cend());
            m.result.removedFrom.sort();
        } else if (m.recorded && keepsEndedJobs) {
            ++inRecord;
        }
        results << m.result;
    }
    return results;
}
