#include "QN7ImportRunner.h"

#include "QN7ImportHooks.h"
#include "QN7Naming.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "QN7HttpTransfer.h"
#include "WorkerPools.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using PlannedFile = QN7ImportPlanner::PlannedFile;
using PlannedUnit = QN7ImportPlanner::PlannedUnit;

// The copies of one import, one after another on a pool thread, unit after unit, without a
// round trip through the main thread per file: the main thread hears of each file as it starts
// and as it is copied, and places each unit when its last file is in. The copier may run ahead
// of what the main thread has shown; a cancel takes effect where the main thread is, and the
// parts the copier made beyond that are removed as their news arrives.
struct QN7ImportRunner::Copier {
    std::atomic<bool> stop = false; // a cancel, or the runner going away
    QFuture<QN7ImportResult> future;
    // Closed by the runner as it goes: nothing is posted to it afterwards.
    std::shared_ptr<QN7Mailbox> mailbox;
};

struct QN7ImportRunner::Run {
    QPromise<QN7ImportResult> promise;
    QN7ImportResult result;
    QList<PlannedUnit> units;
    QString folder;        // the upload folder, absolute and clean
    QStringList doneNames; // read once per import
    QStringList movieExtensions;
    qsizetype unit = 0; // position of the current unit
    qsizetype file = 0; // position of the current file in its unit
    QStringList parts;  // parts copied so far for the current unit
    std::shared_ptr<Copier> copier;
    qsizetype cancelledAt = -1; // the first unit not started because of a cancel
};

namespace {

QString osErrorText(int error)
{
    return qt_error_string(error);
}

QByteArray fsPath(const QString &path)
{
    return QFile::encodeName(path);
}

void unlinkQuietly(const QString &path)
{
    if (!path.isEmpty())
        ::unlink(fsPath(path).constData());
}

bool pathExists(const QString &path)
{
    struct stat st;
    return ::lstat(fsPath(path).constData(), &st) == 0;
}

// Moves `from` to `to` without ever overwriting what is at `to`. Returns 0 or an errno value.
int moveRefusingExisting(const QString &from, const QString &to)
{
    const QByteArray a = fsPath(from), b = fsPath(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // File systems without the flag: a hard link refuses an existing name just the same.
    if (::link(a.constData(), b.constData()) != 0)
        return errno;
    ::unlink(a.constData());
    return 0;
}

QStringList fileNames(const QList<QUrl> &urls)
{
    QStringList names;
    names.reserve(urls.size());
    for (const QUrl &url : urls)
        names.append(url.fileName());
    return names;
}

} // namespace

QN7ImportRunner::QN7ImportRunner(QObject *parent) : QObject(parent) {}

QN7ImportRunner::~QN7ImportRunner()
{
    if (m_run && m_run->copier) {
        const std::shared_ptr<Copier> copier = m_run->copier;
        copier->mailbox->close();
        copier->stop = true;
    }
}

std::optional<QString> QN7ImportRunner::copyToPart(const QString &srcPath, const QString &partPath)
{
    const QString name = QFileInfo(srcPath).fileName();
    const auto failure = [&](const QString &why) { return QStringLiteral("Couldn't copy “%1”: %2").arg(name, why); };
    const QByteArray src = fsPath(srcPath), part = fsPath(partPath);
    QN7ImportHooks::copying(srcPath);

    // A part left by an interrupted import. Only a file is unlinked: a folder of that name
    // stays, and the exclusive create below then fails the copy.
    ::unlink(part.constData());

    // Non-blocking open so that a dropped FIFO cannot hang the copy; it is refused below.
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return failure(osErrorText(errno));
    struct stat st;
    if (::fstat(in, &st) != 0) {
        const int error = errno;
        ::close(in);
        return failure(osErrorText(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(in);
        return failure(QStringLiteral("it is not a regular file"));
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);

    // Exclusive create: never writes through whatever else might sit at the part's name.
    const int out = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return failure(osErrorText(error));
    }

    int error = 0;
    bool inKernel = true;
    qint64 copied = 0;
    QByteArray buffer;
    for (;;) {
        ssize_t n;
        if (inKernel) {
            n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if ((n < 0 &&
                 (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)) ||
                (n == 0 && copied < st.st_size)) {
                inKernel = false; // fall back to plain reads and writes from here on
                continue;
            }
        } else {
            if (buffer.isEmpty())
                buffer.resize(1 << 20);
            n = ::read(in, buffer.data(), buffer.size());
            for (ssize_t written = 0; n > 0 && written < n;) {
                const ssize_t w = ::write(out, buffer.constData() + written, n - written);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    if (w == 0)
                        errno = EIO; // a regular file that takes no bytes: do not spin
                    n = -1;
                    break;
                }
                written += w;
            }
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        copied += n;
    }

    // The modification time becomes the capture time the upload sends: keep the source's.
    if (!error) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out, times) != 0)
            error = errno;
    }
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    if (error) {
        ::unlink(part.constData());
        return failure(osErrorText(error));
    }
    return std::nullopt;
}

QFuture<QN7ImportResult> QN7ImportRunner::importFiles(const QList<QUrl> &urls, const QN7UploadConfig &config)
{
    const auto refused = [](const QN7ImportError &error) {
        QPromise<QN7ImportResult> promise;
        QFuture<QN7ImportResult> future = promise.future();
        promise.start();
        promise.setException(error);
        promise.finish();
        return future;
    };
    if (isImporting())
        return refused(QN7ImportError::alreadyImporting());

    const QString folder = QDir::cleanPath(config.forUploadFolder.toLocalFile());
    std::error_code ec;
    if (folder.isEmpty())
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    else
        std::filesystem::create_directories(std::filesystem::path(fsPath(folder).toStdString()), ec);
    if (ec)
        return refused(QN7ImportError::uploadFolderUnavailable(folder, QString::fromLocal8Bit(ec.message())));

    m_cancelRequested = false;
    m_run = std::make_unique<Run>();
    Run &run = *m_run;
    run.promise.start();
    run.folder = folder;
    run.movieExtensions = config.movieExtensions;
    run.doneNames = QN7ImportPlanner::folderNames(config.doneFolder.toLocalFile());

    QN7ImportPlanner::Input input;
    input.urls = urls;
    input.waitingNames = QN7ImportPlanner::folderNames(folder);
    input.doneNames = run.doneNames;
    input.busyNames = fileNames(m_busyFiles ? m_busyFiles() : QList<QUrl>());
    input.policy = config.importCollision;
    input.movieExtensions = config.movieExtensions;
    run.units = QN7ImportPlanner::plan(input, run.result, [this](const QString &line) { Q_EMIT logLine(line); });

    int total = 0;
    for (const PlannedUnit &unit : std::as_const(run.units))
        total += int(unit.files.size());
    m_progress = QN7ImportProgress{total, 0, std::nullopt};
    publishProgress();

    QFuture<QN7ImportResult> future = run.promise.future();
    startCopier();
    return future;
}

void QN7ImportRunner::cancelImport()
{
    if (!isImporting())
        return;
    m_cancelRequested = true;
    if (m_run && m_run->copier)
        m_run->copier->stop = true;
}

void QN7ImportRunner::say(const QString &line)
{
    Q_EMIT logLine(line);
}

void QN7ImportRunner::publishProgress()
{
    Q_EMIT progressChanged(m_progress);
}

QString QN7ImportRunner::tempFileName(const QString &name, QStringView purpose)
{
    // Appending to the name itself fails for names near the 255-byte limit.
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    return QStringLiteral(".qn7-") + QLatin1StringView(hash) + u'.' + purpose.toString();
}

QString QN7ImportRunner::partPath(const QString &name) const
{
    return m_run->folder + u'/' + tempFileName(name);
}

QString QN7ImportRunner::destPath(const QString &name) const
{
    return m_run->folder + u'/' + name;
}

void QN7ImportRunner::startCopier()
{
    Run &run = *m_run;
    auto copier = std::make_shared<Copier>();
    copier->future = run.promise.future();
    copier->mailbox = std::make_shared<QN7Mailbox>(this);
    // The first unit begins with the call that starts the import: only a cancel asked for before
    // it (while the plan was shown) keeps it from starting.
    const bool stopBeforeFirst = m_cancelRequested || copier->future.isCanceled();
    copier->stop = stopBeforeFirst;
    run.copier = copier;
    // What the copier needs of the plan, as values: the main thread renames parts of busy units
    // and places units while it copies later ones.
    QList<QList<std::pair<QUrl, QString>>> plan;
    for (const PlannedUnit &unit : std::as_const(run.units)) {
        QList<std::pair<QUrl, QString>> files;
        for (const PlannedFile &file : unit.files)
            files.append({file.src, partPath(file.name)});
        plan.append(files);
    }
    QThreadPool *pool = WorkerPools::pool(WorkerPools::Pool::copy);
    // Calls posted through the mailbox run on this runner's thread while it exists.
    QN7ImportRunner *const self = this;
    pool->start([copier, self, stopBeforeFirst, plan = std::move(plan)] {
        WorkerPools::enterUtilityPriority();
        QN7Mailbox &mail = *copier->mailbox;
        bool cancelled = false;
        for (qsizetype u = 0; u < plan.size(); ++u) {
            // A cancel from the queue, or the caller giving up on the future: seen before a
            // unit starts, so a unit once begun is always finished.
            if (u == 0 ? stopBeforeFirst : (copier->stop || copier->future.isCanceled())) {
                cancelled = true;
                break;
            }
            for (qsizetype f = 0; f < plan[u].size(); ++f) {
                mail.post([self, u, f] { self->fileStarting(u, f); });
                const QUrl &src = plan[u][f].first;
                std::optional<QString> error;
                if (!src.isLocalFile())
                    error = QStringLiteral("Couldn't copy “%1”: it is not a local file").arg(src.fileName());
                else
                    error = copyToPart(src.toLocalFile(), plan[u][f].second);
                mail.post([self, u, f, error] { self->fileCopied(u, f, error); });
                if (error)
                    break; // the rest of a failed unit is not copied
            }
        }
        mail.post([self, cancelled] { self->copierStopped(cancelled); });
    });
}

void QN7ImportRunner::fileStarting(qsizetype unitIndex, qsizetype fileIndex)
{
    if (!m_run)
        return;
    Run &run = *m_run;
    if (run.cancelledAt >= 0 && unitIndex >= run.cancelledAt)
        return;
    // A cancel from the queue, or the caller giving up on the future, before this unit: the
    // units shown so far are placed, nothing after them.
    if (fileIndex == 0 && unitIndex > 0 && (m_cancelRequested || run.promise.future().isCanceled())) {
        run.cancelledAt = unitIndex;
        run.copier->stop = true;
        run.result.cancelled = true;
        say(QStringLiteral("QN7 import cancelled after %1 of %2").arg(m_progress->completed).arg(m_progress->total));
        return;
    }
    const PlannedUnit &unit = run.units[unitIndex];
    m_progress->current = unit.files[fileIndex].droppedName();
    publishProgress();
}

void QN7ImportRunner::fileCopied(qsizetype unitIndex, qsizetype fileIndex, const std::optional<QString> &error)
{
    if (!m_run)
        return;
    Run &run = *m_run;
    if (run.cancelledAt >= 0 && unitIndex >= run.cancelledAt) {
        if (!error)
            unlinkQuietly(partPath(run.units[unitIndex].files[fileIndex].name));
        return;
    }
    if (fileIndex == 0)
        run.parts.clear();
    run.unit = unitIndex;
    run.file = fileIndex;
    PlannedUnit &unit = run.units[unitIndex];
    const PlannedFile &file = unit.files[fileIndex];
    if (!error) {
        run.parts.append(partPath(file.name));
        ++m_progress->completed;
        // Progress goes out last: a listener may run the event loop, where the copier's later
        // news (its end among them, which ends this run) is taken in.
        if (fileIndex + 1 < unit.files.size()) {
            publishProgress();
            return;
        }
        executeUnit(unit);
        const bool wake = (unitIndex + 1) % unitsPerWake == 0;
        publishProgress();
        if (wake)
            Q_EMIT wakeRequested();
        return;
    }
    for (const QString &part : std::as_const(run.parts))
        unlinkQuietly(part);
    run.parts.clear();
    run.result.failed.append({file.droppedName(), *error});
    say(QStringLiteral("QN7 import FAILED ") + file.droppedName() + QStringLiteral(": ") + *error);
    // The unit's remaining files count as done: progress never runs backwards or stalls.
    int through = 0;
    for (qsizetype i = 0; i <= unitIndex; ++i)
        through += int(run.units[i].files.size());
    m_progress->completed = through;
    publishProgress();
}

void QN7ImportRunner::copierStopped(bool cancelled)
{
    if (!m_run)
        return;
    // Every unit the copier began has been placed, has failed or was dropped by now: its calls
    // came first.
    if (cancelled && !m_run->result.cancelled) {
        m_run->result.cancelled = true;
        say(QStringLiteral("QN7 import cancelled after %1 of %2").arg(m_progress->completed).arg(m_progress->total));
    }
    finish();
}

bool QN7ImportRunner::renumberIfBusy(PlannedUnit &unit)
{
    Run &run = *m_run;
    const QList<QUrl> busyFiles = m_busyFiles ? m_busyFiles() : QList<QUrl>();
    QN7ImportPlanner::ImportNames names = QN7ImportPlanner::ImportNames::make(
        QN7ImportPlanner::folderNames(run.folder), run.doneNames, fileNames(busyFiles), run.movieExtensions);
    if (!QN7ImportPlanner::isBusy(QN7ImportPlanner::namedKinds(unit.files), names))
        return true;

    if (unit.files.size() == 1 && QN7ImportPlanner::isHalf(unit.files.first().kind)) {
        const PlannedFile &file = unit.files.first();
        unlinkQuietly(partPath(file.name));
        run.result.skippedLoneHalf.append(file.droppedName());
        say(QStringLiteral("QN7 import skipped ") + file.droppedName() +
            QStringLiteral(": it is uploading right now — drop the movie and its thumbnail together"));
        return false;
    }

    for (const PlannedFile &file : std::as_const(unit.files)) {
        names.waiting.remove(file.name.toLower());
        names.waitingExact.remove(file.name);
    }
    // Names that later units of this drop will take are not free either.
    for (qsizetype i = run.unit + 1; i < run.units.size(); ++i)
        for (const PlannedFile &file : std::as_const(run.units[i].files))
            names.planned.insert(file.name.toLower());
    const qint64 n =
        std::max<qint64>(1, QN7ImportPlanner::freeNumberedName(QN7ImportPlanner::namedKinds(unit.files), names));
    for (PlannedFile &file : unit.files) {
        const QString oldName = file.name;
        const QString newName = QN7Naming::numbered(oldName, file.kind, n);
        const QString oldPart = partPath(oldName);
        // When the part cannot take its new name, placement fails for want of it and the
        // unit is undone; the old part must not stay behind.
        if (::rename(fsPath(oldPart).constData(), fsPath(partPath(newName)).constData()) != 0)
            unlinkQuietly(oldPart);
        file.name = newName;
        file.replacing = false;
        run.result.busyFellBackToDuplicate.append(file.droppedName());
        say(QN7ImportPlanner::keptBothLine(oldName));
    }
    return true;
}

void QN7ImportRunner::executeUnit(PlannedUnit &unit)
{
    Run &run = *m_run;
    QN7ImportResult &result = run.result;
    const bool replaces =
        std::any_of(unit.files.begin(), unit.files.end(), [](const PlannedFile &f) { return f.replacing; });
    if (unit.renumberIfBusy && replaces && !renumberIfBusy(unit))
        return;

    // New files go in first and replacements last, so that a failure can be undone without
    // leaving a movie beside another movie's thumbnail.
    QList<qsizetype> order;
    for (qsizetype i = 0; i < unit.files.size(); ++i)
        if (!unit.files[i].replacing)
            order.append(i);
    for (qsizetype i = 0; i < unit.files.size(); ++i)
        if (unit.files[i].replacing)
            order.append(i);

    struct Placed {
        qsizetype index;
        bool replaced;
        QString backup; // the replaced file's old content, kept until the unit is in place
    };
    QList<Placed> placed;
    std::optional<QPair<qsizetype, QString>> failure;
    for (const qsizetype i : std::as_const(order)) {
        const PlannedFile &file = unit.files[i];
        const QString dest = destPath(file.name);
        const QString part = partPath(file.name);
        if (file.replacing && pathExists(dest)) {
            const QString backup = run.folder + u'/' + tempFileName(file.name, u"replaced");
            unlinkQuietly(backup);
            const bool kept = ::link(fsPath(dest).constData(), fsPath(backup).constData()) == 0;
            if (::rename(fsPath(part).constData(), fsPath(dest).constData()) != 0) {
                const int error = errno;
                if (kept)
                    unlinkQuietly(backup);
                failure = {i, QStringLiteral("Couldn't replace “%1”: %2").arg(file.name, osErrorText(error))};
                break;
            }
            placed.append({i, true, kept ? backup : QString()});
            result.replaced.append(file.name);
            say(QStringLiteral("QN7 import replaced ") + file.name);
        } else {
            if (const int error = moveRefusingExisting(part, dest)) {
                failure = {i, QStringLiteral("Couldn't move the copy of “%1” to “%2”: %3")
                                  .arg(file.droppedName(), file.name, osErrorText(error))};
                break;
            }
            placed.append({i, false, QString()});
            say(QStringLiteral("QN7 imported ") + file.name);
        }
    }

    if (failure) {
        for (auto it = placed.crbegin(); it != placed.crend(); ++it) {
            const QString dest = destPath(unit.files[it->index].name);
            if (!it->replaced) {
                unlinkQuietly(dest);
            } else if (!it->backup.isEmpty() &&
                       ::rename(fsPath(it->backup).constData(), fsPath(dest).constData()) == 0) {
                result.replaced.removeAt(result.replaced.lastIndexOf(unit.files[it->index].name));
            }
        }
        for (const PlannedFile &file : std::as_const(unit.files))
            unlinkQuietly(partPath(file.name));
        const PlannedFile &failing = unit.files[failure->first];
        result.failed.append({failing.droppedName(), failure->second});
        say(QStringLiteral("QN7 import FAILED ") + failing.name + QStringLiteral(": ") + failure->second);
        return;
    }

    QList<bool> replaced(unit.files.size(), false);
    for (const Placed &p : std::as_const(placed)) {
        replaced[p.index] = p.replaced;
        unlinkQuietly(p.backup);
    }
    QList<QUrl> urls;
    for (const PlannedFile &file : std::as_const(unit.files))
        urls.append(QUrl::fromLocalFile(destPath(file.name)));
    result.imported.append(urls);
    for (qsizetype i = 0; i < unit.files.size(); ++i) {
        if (replaced[i])
            Q_EMIT fileReplaced(urls[i]);
        Q_EMIT fileAdded(urls[i]);
    }
    for (const PlannedFile &file : std::as_const(unit.files)) {
        // A replacement that only took the waiting file's spelling of the name is no rename.
        if (file.name.compare(file.droppedName(), Qt::CaseInsensitive) == 0)
            continue;
        result.renamed.append({file.droppedName(), file.name});
        say(QStringLiteral("QN7 import: ") + file.droppedName() + QStringLiteral(" already waiting — added as ") +
            file.name);
    }
}

void QN7ImportRunner::finish()
{
    std::unique_ptr<Run> run = std::move(m_run);
    if (!run->result.imported.isEmpty())
        Q_EMIT wakeRequested();
    m_progress.reset();
    m_cancelRequested = false;
    publishProgress();
    run->promise.addResult(run->result);
    run->promise.finish();
}
