// The pass: one state machine on the main thread. Every step returns to the event loop; the
// listing runs on a utility worker and its result is posted back.
//
//   idle --runPass--> listing --result--> scheduling --started or running--> waiting
//   waiting --wake--> (throttling -->) listing | scheduling
//   scheduling --nothing started, nothing running--> idle
//
// Applying a listing and scheduling cost what changed: the comparison made on the worker is a
// list of changes, the index takes each in O(log N), and the scheduler reads the first waiting
// files of the index.

#include "QN7UploadQueue_p.h"

#include "QN7LogText.h"
#include "QN7Scheduler.h"
#include "WorkerPools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

void QN7UploadQueuePrivate::runPass(bool relistFirst)
{
    if (processing)
        return;
    processing = true;
    if (relistFirst || !hasListed)
        needsRelist = true;
    if (needsRelist && scheduleAhead())
        return;
    listOrSchedule();
}

bool QN7UploadQueuePrivate::scheduleAhead()
{
    // A start, or a file that came due, sends what the last listing knew at once; the walk the
    // request asked for follows right after and runs behind the uploads.
    if (scheduledAhead || !hasListed || !isRunning || doneProblem)
        return false;
    if (!verifyBeforeStart && !dueNow(qn7MonotonicNow()))
        return false;
    scheduledAhead = true;
    scheduleStep();
    return true;
}

bool QN7UploadQueuePrivate::dueNow(QN7Nanos now) const
{
    const double stableSeconds = config.stableSeconds;
    if (dueHead >= dueFiles.size() || !(stableSeconds > 0) || stableSeconds > 86400.0)
        return false;
    return dueFiles[dueHead].first + QN7Nanos(std::ceil(stableSeconds * 1e9)) <= now;
}

void QN7UploadQueuePrivate::promoteDue(int want, QN7Nanos now)
{
    const double stableSeconds = config.stableSeconds;
    if (want <= 0 || !(stableSeconds > 0) || stableSeconds > 86400.0)
        return;
    const QN7Nanos stableNanos = QN7Nanos(std::ceil(stableSeconds * 1e9));
    // Each look is one status call on the main thread: a few dozen per step at most.
    int looked = 0;
    while (dueHead < dueFiles.size() && want > 0 && looked < 64) {
        const auto [since, path] = dueFiles[dueHead];
        if (since + stableNanos > now)
            break;
        ++dueHead;
        const auto rec = index.sizeSeen().constFind(path);
        // Only the sighting this entry stands for: a newer one has its own entry.
        if (rec == index.sizeSeen().cend() || rec->since != since || !index.contains(path) || index.isStable(path))
            continue;
        ++looked;
        if (!holdsStill(path, now))
            continue;
        index.setStable(path, true);
        if (listing) {
            promotedDuringListing.insert(path);
            changedDuringListing.remove(path);
        }
        --want;
    }
    if (dueHead >= dueFiles.size()) {
        dueFiles.clear();
        dueHead = 0;
    } else if (dueHead > 4096 && dueHead * 2 > dueFiles.size()) {
        dueFiles.remove(0, dueHead);
        dueHead = 0;
    }
}

bool QN7UploadQueuePrivate::holdsStill(const QString &path, QN7Nanos now)
{
    const auto rec = index.sizeSeen().constFind(path);
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            dropVanished(path);
        return false;
    }
    const qint64 size = S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
    const qint64 mdate = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode) && rec != index.sizeSeen().cend() && rec->size == size && rec->mdate == mdate)
        return true;
    // Changed since it was listed (or no longer a plain file): its stable time starts over now,
    // and the next listing judges it.
    index.setSeen(path, QN7SizeRecord{size, mdate, now});
    index.setStable(path, false);
    dueFiles.append({now, path});
    if (listing) {
        changedDuringListing.insert(path);
        promotedDuringListing.remove(path);
    }
    // No listing may see it change again: its due time is asked for here.
    const double stableSeconds = config.stableSeconds;
    if (isRunning && stableSeconds > 0 && stableSeconds <= 86400.0) {
        const QN7Nanos due = now + QN7Nanos(std::ceil(stableSeconds * 1e9));
        if (!stableDue.isActive() || stableDueAt == 0 || stableDueAt > due) {
            stableDueAt = due;
            stableDue.start(int(std::ceil(stableSeconds * 1000.0)));
        }
    }
    return false;
}

bool QN7UploadQueuePrivate::jobHoldsStill(const QN7Job &job, QN7Nanos now)
{
    for (const QN7Entry &f : job.files())
        if (!holdsStill(f.path, now))
            return false;
    return true;
}

void QN7UploadQueuePrivate::dropVanished(const QString &path)
{
    // Gone since the last listing: out of the index as that listing would have taken it out.
    index.dropSeen(path);
    fileRemoved(path);
    if (!jobs.contains(path)) {
        retries.forget(path);
        updateHold(path);
        lastAttempt.remove(path);
    }
}

void QN7UploadQueuePrivate::scheduleDuringListing()
{
    schedulePosted = false;
    // The walk runs behind: what the index already holds goes on being sent meanwhile, and the
    // listing's result is reconciled with what the queue did, as for imports and finished jobs.
    if (step == PassStep::listing && isRunning)
        schedule();
}

void QN7UploadQueuePrivate::scheduleStep()
{
    step = PassStep::scheduling;
    const QStringList started = schedule();
    if (started.isEmpty() && jobs.isEmpty() && !needsRelist) {
        endPass();
        return;
    }
    step = PassStep::waiting;
    // A relist asked for while this pass was listing would otherwise wait for the next timer
    // tick (or, paused, for the next kick).
    if (needsRelist)
        wakeWaiters();
}

void QN7UploadQueuePrivate::endPass()
{
    step = PassStep::idle;
    processing = false;
    // Jobs tried in this pass may be tried again in the next one.
    const QSet<QString> tried = std::exchange(attemptedThisPass, {});
    retries.passEnded();
    for (const QString &key : tried)
        updateHold(key);
    emit q->idle();
}

void QN7UploadQueuePrivate::resumeAfterWait()
{
    wakePosted = false;
    if (step != PassStep::waiting)
        return;
    if (!needsRelist) {
        scheduleStep();
        return;
    }
    if (scheduleAhead())
        return;
    const double elapsed = double(qn7MonotonicNow() - lastScanAt) / 1e9;
    const double minRescan = config.minRescanSeconds;
    if (minRescan > elapsed) {
        step = PassStep::throttling;
        const double waitMs = (minRescan - elapsed) * 1000.0;
        throttle.start(int(std::min(std::ceil(waitMs), 24.0 * 3600 * 1000)));
        return;
    }
    listOrSchedule();
}

void QN7UploadQueuePrivate::listOrSchedule()
{
    if (needsRelist)
        startRelist();
    else
        scheduleStep();
}

void QN7UploadQueuePrivate::startRelist()
{
    step = PassStep::listing;
    needsRelist = false;
    scheduledAhead = false;
    listing = true;
    removedDuringListing.clear();
    addedDuringListing.clear();
    promotedDuringListing.clear();
    changedDuringListing.clear();
    lastScanAt = qn7MonotonicNow();

    const QString folder = QDir::cleanPath(config.forUploadFolder.toLocalFile());
    const QString done = QDir::cleanPath(config.doneFolder.toLocalFile());
    const QStringList extensions = config.movieExtensions;
    const double stableSeconds = config.stableSeconds;
    // Shared copies: the worker reads them while the main thread goes on changing its own.
    QHash<QString, QN7Entry> entries = index.entries();
    QHash<QString, QN7SizeRecord> seen = index.sizeSeen();
    QSet<QString> stable = index.stableSet();
    const quint64 generation = ++relistGeneration;
    QPointer<QN7UploadQueuePrivate> self(this);
    // Before the first listing, and before any job can start: moves a stop cut short are
    // finished or undone, so that nothing half-moved is listed and sent again.
    const QString journal = movesRecovered ? QString() : moveJournalFolder;
    movesRecovered = true;

    WorkerPools::start(WorkerPools::Pool::listing, [=]() mutable {
        RelistResult r;
        r.generation = generation;
        r.folder = folder;
        r.movieExtensions = extensions;
        if (!journal.isEmpty() && !folder.isEmpty())
            r.recovery = QN7MoveJournal::recover(journal, folder);
        if (!folder.isEmpty()) {
            QN7FolderLister::Listing listing =
                QN7FolderLister::list(folder, extensions, done, entries.size(), &entries);
            r.comparison = QN7FolderLister::compare(listing.entries, entries, seen, qn7MonotonicNow(), stableSeconds,
                                                    stable, listing.seenAt);
            r.badNames = std::move(listing.badNames);
            r.notRegular = std::move(listing.notRegular);
            r.missing = listing.missing;
            r.problem = QN7FolderLister::folderProblem(folder);
        } else {
            r.comparison = QN7FolderLister::compare({}, entries, seen, qn7MonotonicNow(), stableSeconds, stable);
        }
        // Let go of the snapshots before the result is posted: a worker that still held them
        // when the main thread applied the result made its first change copy the whole index
        // (tens of milliseconds at 100,000 files).
        entries = {};
        seen = {};
        stable = {};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, r = std::move(r)]() mutable {
                if (self)
                    self->finishRelist(std::move(r));
            },
            Qt::QueuedConnection);
    });
}

void QN7UploadQueuePrivate::finishRelist(RelistResult r)
{
    if (r.generation != relistGeneration || step != PassStep::listing)
        return;
    const QString &F = r.folder;
    if (r.recovery)
        applyRecovery(*r.recovery);

    // The folder problem, logged once per distinct text.
    if (r.problem && r.problem != listingProblemLogged)
        log(QStringLiteral("QN7 cannot list ") + F + QStringLiteral(" — ") + *r.problem);
    if (!r.problem && listingProblemLogged)
        log(QStringLiteral("QN7 ") + F.mid(F.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(" readable again"));
    listingProblemLogged = r.problem;

    // A done folder inside the upload folder would bring sent files back or lose them.
    doneProblem = QN7FolderLister::doneFolderProblem(config);
    if (doneProblem && doneProblem != doneProblemLogged)
        log(QStringLiteral("QN7 not sending: ") + *doneProblem + QStringLiteral(" (") +
            QDir::cleanPath(config.doneFolder.toLocalFile()) + QStringLiteral(")"));
    doneProblemLogged = doneProblem;
    if (r.problem)
        setSourceFolderProblem(QN7FolderLister::problemText(*r.problem, F));
    else if (doneProblem)
        setSourceFolderProblem(QStringLiteral("Can't use ") + QDir::cleanPath(config.doneFolder.toLocalFile()) +
                               QStringLiteral(" — ") + *doneProblem);
    else
        setSourceFolderProblem(std::nullopt);

    // Names the engine cannot carry: reported once while they stay.
    QSet<QString> bad(r.badNames.cbegin(), r.badNames.cend());
    for (const QString &name : std::as_const(r.badNames))
        if (!badNamesLogged.contains(name))
            log(QStringLiteral("QN7 left in place, name not valid UTF-8 or holds a control character: ") + F +
                QLatin1Char('/') + name);
    badNamesLogged = std::move(bad);
    QSet<QString> odd(r.notRegular.cbegin(), r.notRegular.cend());
    for (const QString &item : std::as_const(r.notRegular))
        if (!notRegularLogged.contains(item))
            log(QStringLiteral("QN7 left in place, not a regular file: ") + F + QLatin1Char('/') + item);
    notRegularLogged = std::move(odd);

    // A folder that is gone sends nothing until it is back: said once, and again when it is.
    if (r.missing && !missingLogged && !F.isEmpty())
        log(QStringLiteral("QN7 upload folder ") + F + QStringLiteral(" is gone — nothing is sent until it is back"));
    else if (!r.missing && missingLogged)
        log(QStringLiteral("QN7 upload folder ") + F + QStringLiteral(" is back"));
    missingLogged = r.missing;

    listing = false;

    if (QDir::cleanPath(config.forUploadFolder.toLocalFile()) != F || config.movieExtensions != r.movieExtensions) {
        // The folder (or what counts as a movie) changed while listing: this result is about
        // the old one. List again instead of scheduling from an index that no longer matches.
        needsRelist = true;
        step = PassStep::waiting;
        wakePosted = false;
        wakeWaiters();
        return;
    }

    applyStability(r.comparison);
    armStableDue(r.comparison);
    applyEntries(r.comparison);
    removedDuringListing.clear();
    addedDuringListing.clear();
    promotedDuringListing.clear();
    changedDuringListing.clear();
    // The index now stands on a fresh walk.
    verifyBeforeStart = false;
    hasListed = true;
    // What the index shares with the result is let go of here, so the index's next change copies
    // nothing; the rest (after a first walk, the whole listing) is freed on a worker, not on the
    // thread that is about to send.
    r.comparison.seenChanged = {};
    WorkerPools::start(WorkerPools::Pool::listing, [leftover = std::move(r)] {});
    scheduleStep();
}

void QN7UploadQueuePrivate::applyStability(const QN7FolderLister::Comparison &c)
{
    // Files the queue itself added while the listing ran keep what the queue recorded for them;
    // files it removed lose their records.
    // Files it looked at and found changed keep that newer sighting.
    auto touched = [this](const QString &path) {
        return removedDuringListing.contains(path) || addedDuringListing.contains(path) ||
               changedDuringListing.contains(path);
    };
    for (const QString &path : c.seenDropped)
        if (!touched(path))
            index.dropSeen(path);
    if (index.sizeSeen().isEmpty() && !c.seenChanged.isEmpty() && removedDuringListing.isEmpty() &&
        addedDuringListing.isEmpty() && changedDuringListing.isEmpty()) {
        // A first listing: every record at once (shared, not copied).
        index.adoptSeen(c.seenChanged);
    } else {
        for (auto it = c.seenChanged.cbegin(); it != c.seenChanged.cend(); ++it)
            if (!touched(it.key()))
                index.setSeen(it.key(), it.value());
    }
    for (const QString &path : std::as_const(removedDuringListing)) {
        index.dropSeen(path);
        index.setStable(path, false);
    }
    for (const QString &path : c.becameUnstable)
        if (!touched(path))
            index.setStable(path, false);
    for (const QString &path : c.becameStable)
        if (!touched(path))
            index.setStable(path, true);
    // A file the queue found unchanged while the walk ran, which the walk saw changed: the
    // change stands.
    for (const QString &path : std::as_const(promotedDuringListing))
        if (!touched(path) && c.seenChanged.contains(path))
            index.setStable(path, false);
}

void QN7UploadQueuePrivate::armStableDue(const QN7FolderLister::Comparison &c)
{
    // Both lists are oldest first; entries the queue changed meanwhile are told apart by their
    // records when they come due.
    if (!c.dueOrder.isEmpty()) {
        if (dueHead >= dueFiles.size()) {
            dueFiles = c.dueOrder;
        } else {
            QList<std::pair<QN7Nanos, QString>> merged;
            merged.reserve(dueFiles.size() - dueHead + c.dueOrder.size());
            std::merge(dueFiles.cbegin() + dueHead, dueFiles.cend(), c.dueOrder.cbegin(), c.dueOrder.cend(),
                       std::back_inserter(merged), [](const auto &a, const auto &b) { return a.first < b.first; });
            dueFiles = std::move(merged);
        }
        dueHead = 0;
    }
    // A file this listing saw change (or saw first) counts as stable only at a listing at least
    // the stable time later. Without this the periodic scan decides when that listing comes,
    // and a photo waits up to a whole scan interval longer than it has to.
    if (!isRunning)
        return;
    const double stableSeconds = config.stableSeconds;
    if (!(stableSeconds > 0) || stableSeconds > 86400.0)
        return;
    const QN7Nanos stableNanos = QN7Nanos(std::ceil(stableSeconds * 1e9));
    QN7Nanos earliest = 0;
    for (auto it = c.seenChanged.cbegin(); it != c.seenChanged.cend(); ++it) {
        if (removedDuringListing.contains(it.key()) || addedDuringListing.contains(it.key()))
            continue;
        const QN7Nanos due = it.value().since + stableNanos;
        if (earliest == 0 || due < earliest)
            earliest = due;
    }
    if (earliest == 0)
        return;
    // Keep a sooner due time that is still ahead.
    if (stableDue.isActive() && stableDueAt != 0 && stableDueAt <= earliest)
        return;
    const QN7Nanos now = qn7MonotonicNow();
    const qint64 waitMs = earliest > now ? qint64(std::ceil(double(earliest - now) / 1e6)) : 0;
    stableDueAt = earliest;
    stableDue.start(int(std::min<qint64>(waitMs, 86400LL * 1000)));
}

void QN7UploadQueuePrivate::applyEntries(QN7FolderLister::Comparison &c)
{
    // What to take out of the index and what to put in: listed changes less those the queue
    // itself made while the listing ran.
    const auto isGone = [this](const QString &path) {
        return !addedDuringListing.contains(path) && index.contains(path);
    };
    const auto isFresh = [this](const QN7Entry &e) {
        return !removedDuringListing.contains(e.path) && !index.contains(e.path);
    };
    bool reset = c.freshComplete && !hasListed;
    if (c.freshComplete && !reset) {
        const qsizetype changes = std::count_if(c.removed.cbegin(), c.removed.cend(), isGone) +
                                  std::count_if(c.added.cbegin(), c.added.cend(), isFresh);
        reset = changes > QN7FolderLister::patchLimit;
    }

    if (reset) {
        // Many changes at once: one reset instead of many row inserts and removes.
        QHash<QString, QN7Entry> entries = std::move(c.fresh);
        for (const QString &path : std::as_const(removedDuringListing))
            entries.remove(path);
        for (auto it = addedDuringListing.cbegin(); it != addedDuringListing.cend(); ++it)
            entries.insert(it.key(), it.value());
        index.reset(std::move(entries));
        pruneProgressObjects();
        // Failures and start times of files that are gone would otherwise pile up for the
        // life of the process.
        const QStringList failed = retries.failures().keys();
        for (const QString &key : failed)
            if (!index.contains(key) && !jobs.contains(key)) {
                retries.forget(key);
                updateHold(key);
            }
        for (auto it = lastAttempt.begin(); it != lastAttempt.end();)
            it = (!index.contains(it.key()) && !jobs.contains(it.key())) ? lastAttempt.erase(it) : std::next(it);
        return;
    }
    // Only the changes are copied: a first listing that replaces the index copies none.
    QStringList gone;
    for (const QString &path : std::as_const(c.removed))
        if (isGone(path))
            gone << path;
    QList<QN7Entry> fresh;
    for (const QN7Entry &e : std::as_const(c.added))
        if (isFresh(e))
            fresh << e;
    // Views that cannot follow many row changes one by one catch up once, at the end.
    const bool batch = gone.size() + fresh.size() > 1;
    if (batch)
        model->beginBatch();
    for (const QString &path : std::as_const(gone)) {
        removeEntry(path);
        if (!jobs.contains(path)) {
            retries.forget(path);
            updateHold(path);
            lastAttempt.remove(path);
        }
    }
    for (const QN7Entry &e : std::as_const(fresh))
        index.insert(e);
    if (batch)
        model->endBatch();
}

QStringList QN7UploadQueuePrivate::schedule()
{
    const QN7Nanos now = qn7MonotonicNow();
    if (!isRunning || doneProblem) {
        progress->updateRate();
        return {};
    }
    for (const QString &key : retries.takeDue(now))
        updateHold(key);
    QStringList started;
    // A job whose files turn out to have changed or gone is not started; its slot goes to the
    // next waiting file.
    for (int round = 0; round < 16; ++round) {
        const QN7Scheduler::Slots free = QN7Scheduler::freeSlots(config.maxConcurrentPhotos, config.maxConcurrentMovies,
                                                                 int(jobs.size()) - runningMovies, runningMovies);
        if (free.photos + free.movies == 0)
            break;
        if (qsizetype(index.waitingPhotos().size()) < free.photos ||
            qsizetype(index.waitingMovies().size()) < free.movies)
            promoteDue(free.photos + free.movies, now);
        bool refused = false;
        for (const QN7Job &job : QN7Scheduler::decide(index, free)) {
            if (verifyBeforeStart && !jobHoldsStill(job, now)) {
                refused = true;
                continue;
            }
            startJob(job);
            started << job.key();
        }
        if (!refused)
            break;
    }
    progress->updateRate();
    return started;
}
