// The pass: one state machine on the main thread (its steps and their moves are QN7PassState's).
// Every step returns to the event loop; the listing runs on a utility worker and its result is
// posted back.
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
    if (pass.busy())
        return;
    if (relistFirst || !pass.hasListed())
        pass.owe();
    if (pass.relistOwed() && scheduleAhead())
        return;
    listOrSchedule();
}

bool QN7UploadQueuePrivate::scheduleAhead()
{
    // A start, or a file that came due, sends what the last listing knew at once; the walk the
    // request asked for follows right after and runs behind the uploads.
    if (pass.relist() != QN7PassState::Relist::owed || !pass.hasListed() || !isRunning || doneProblem)
        return false;
    if (!pass.verifyBeforeStart() && !dueNow(qn7MonotonicNow()))
        return false;
    pass.setRelist(QN7PassState::Relist::sentAhead);
    scheduleStep();
    return true;
}

bool QN7UploadQueuePrivate::dueNow(QN7Nanos now) const
{
    const std::optional<QN7Nanos> stableNanos = QN7StableDue::stableNanos(config.stableSeconds);
    return stableNanos && stableDue.dueNow(now, *stableNanos);
}

void QN7UploadQueuePrivate::promoteDue(int want, QN7Nanos now)
{
    // Most scheduling steps find no sighting at all: they pay nothing here.
    if (want <= 0 || stableDue.pending() == 0)
        return;
    const std::optional<QN7Nanos> stableNanos = QN7StableDue::stableNanos(config.stableSeconds);
    if (!stableNanos)
        return;
    // Each look is one status call on the main thread: a few dozen per step at most.
    int looked = 0;
    while (want > 0 && looked < 64) {
        const std::optional<QN7StableDue::Sighting> due = stableDue.takeDue(now, *stableNanos);
        if (!due)
            break;
        const auto &[since, path] = *due;
        const auto rec = index.sizeSeen().constFind(path);
        // Only the sighting this entry stands for: a newer one has its own entry.
        if (rec == index.sizeSeen().cend() || rec->since != since || !index.contains(path) || index.isStable(path))
            continue;
        ++looked;
        if (!holdsStill(path, now))
            continue;
        index.setStable(path, true);
        if (pass.listing()) {
            promotedDuringListing.insert(path);
            changedDuringListing.remove(path);
        }
        --want;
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
    stableDue.append(now, path);
    if (pass.listing()) {
        changedDuringListing.insert(path);
        promotedDuringListing.remove(path);
    }
    // No listing may see it change again: its due time is asked for here.
    const std::optional<QN7Nanos> stableNanos = QN7StableDue::stableNanos(config.stableSeconds);
    if (isRunning && stableNanos)
        stableDue.armAt(now + *stableNanos, now);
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
    // The walk ended before this step came round: its result has been scheduled from.
    if (pass.step() != QN7PassState::Step::listingWoken)
        return;
    pass.enter(QN7PassState::Step::listing);
    // The walk runs behind: what the index already holds goes on being sent meanwhile, and the
    // listing's result is reconciled with what the queue did, as for imports and finished jobs.
    if (isRunning)
        schedule();
}

void QN7UploadQueuePrivate::scheduleStep()
{
    pass.enter(QN7PassState::Step::scheduling);
    const QStringList started = schedule();
    if (started.isEmpty() && jobs.isEmpty() && !pass.relistOwed()) {
        endPass();
        return;
    }
    pass.enter(QN7PassState::Step::waiting);
    // A relist asked for while this pass was listing would otherwise wait for the next timer
    // tick (or, paused, for the next kick).
    if (pass.relistOwed())
        wakeWaiters();
}

void QN7UploadQueuePrivate::endPass()
{
    pass.enter(QN7PassState::Step::idle);
    // Jobs tried in this pass may be tried again in the next one.
    const QSet<QString> tried = std::exchange(attemptedThisPass, {});
    retries.passEnded();
    for (const QString &key : tried)
        updateHold(key);
    Q_EMIT q->idle();
}

void QN7UploadQueuePrivate::resumeAfterWait()
{
    if (pass.step() != QN7PassState::Step::waitingWoken)
        return;
    if (!pass.relistOwed()) {
        scheduleStep();
        return;
    }
    if (scheduleAhead())
        return;
    const double elapsed = double(qn7MonotonicNow() - lastScanAt) / 1e9;
    const double minRescan = config.minRescanSeconds;
    if (minRescan > elapsed) {
        pass.enter(QN7PassState::Step::throttling);
        const double waitMs = (minRescan - elapsed) * 1000.0;
        throttle.start(int(std::min(std::ceil(waitMs), 24.0 * 3600 * 1000)));
        return;
    }
    listOrSchedule();
}

void QN7UploadQueuePrivate::listOrSchedule()
{
    if (pass.relistOwed())
        startRelist();
    else
        scheduleStep();
}

void QN7UploadQueuePrivate::startRelist()
{
    pass.enter(QN7PassState::Step::listing);
    pass.setRelist(QN7PassState::Relist::none);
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
    const QString journal = pass.movesRecovered() ? QString() : moveJournalFolder;
    if (!pass.movesRecovered())
        pass.setIndex(QN7PassState::Index::unlisted);

    WorkerPools::start(WorkerPools::Pool::listing, [=]() mutable {
        RelistResult r;
        r.generation = generation;
        r.folder = folder;
        r.movieExtensions = extensions;
        if (!journal.isEmpty() && !folder.isEmpty())
            r.recovery = QN7MoveJournal::recover(journal, folder, done);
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
    if (r.generation != relistGeneration || !pass.listing())
        return;
    const QString &F = r.folder;
    if (r.recovery)
        applyRecovery(*r.recovery);

    // The folder problem, logged once per distinct text.
    switch (listingProblem.note(r.problem)) {
    case QN7LoggedCondition::Change::began:
    case QN7LoggedCondition::Change::changed:
        log(QStringLiteral("QN7 cannot list ") + F + QStringLiteral(" — ") + *r.problem);
        break;
    case QN7LoggedCondition::Change::ended:
        log(QStringLiteral("QN7 ") + F.mid(F.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(" readable again"));
        break;
    case QN7LoggedCondition::Change::none:
        break;
    }

    // A done folder inside the upload folder would bring sent files back or lose them: said once
    // per distinct text; its end shows in the folder problem.
    doneProblem = QN7FolderLister::doneFolderProblem(config);
    if (const auto done = doneProblemSaid.note(doneProblem);
        done == QN7LoggedCondition::Change::began || done == QN7LoggedCondition::Change::changed)
        log(QStringLiteral("QN7 not sending: ") + *doneProblem + QStringLiteral(" (") +
            QDir::cleanPath(config.doneFolder.toLocalFile()) + QStringLiteral(")"));
    std::optional<QString> folderProblem;
    if (r.problem)
        folderProblem = QN7FolderLister::problemText(*r.problem, F);
    else if (doneProblem)
        folderProblem = QStringLiteral("Can't use ") + QDir::cleanPath(config.doneFolder.toLocalFile()) +
                        QStringLiteral(" — ") + *doneProblem;

    // Names the engine cannot carry: reported once while they stay.
    for (const QString &name : badNames.note(r.badNames))
        log(QStringLiteral("QN7 left in place, name not valid UTF-8 or holds a control character: ") + F +
            QLatin1Char('/') + name);
    for (const QString &item : notRegular.note(r.notRegular))
        log(QStringLiteral("QN7 left in place, not a regular file: ") + F + QLatin1Char('/') + item);

    // A folder that is gone sends nothing until it is back: said once, and again when it is.
    if (const auto gone = folderGone.note(r.missing); gone == QN7LoggedCondition::Change::began && !F.isEmpty())
        log(QStringLiteral("QN7 upload folder ") + F + QStringLiteral(" is gone — nothing is sent until it is back"));
    else if (gone == QN7LoggedCondition::Change::ended)
        log(QStringLiteral("QN7 upload folder ") + F + QStringLiteral(" is back"));

    pass.enter(QN7PassState::Step::merging);

    if (QDir::cleanPath(config.forUploadFolder.toLocalFile()) != F || config.movieExtensions != r.movieExtensions) {
        // The folder (or what counts as a movie) changed while listing: this result is about
        // the old one. List again instead of scheduling from an index that no longer matches.
        setSourceFolderProblem(folderProblem);
        pass.owe();
        pass.enter(QN7PassState::Step::waiting);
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
    pass.setIndex(QN7PassState::Index::listed);
    // Said once the index took the listing in: whoever reads the counts when the folder reads
    // as readable again finds what lies in it, not the nothing the unreadable folder gave.
    setSourceFolderProblem(folderProblem);
    Q_EMIT q->listed();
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
    // Entries the queue changed meanwhile are told apart by their records when they come due.
    stableDue.merge(c.dueOrder);
    // A file this listing saw change (or saw first) counts as stable only at a listing at least
    // the stable time later. Without this the periodic scan decides when that listing comes,
    // and a photo waits up to a whole scan interval longer than it has to.
    if (!isRunning)
        return;
    const std::optional<QN7Nanos> stableNanos = QN7StableDue::stableNanos(config.stableSeconds);
    if (!stableNanos)
        return;
    QN7Nanos earliest = 0;
    for (auto it = c.seenChanged.cbegin(); it != c.seenChanged.cend(); ++it) {
        if (removedDuringListing.contains(it.key()) || addedDuringListing.contains(it.key()))
            continue;
        const QN7Nanos due = it.value().since + *stableNanos;
        if (earliest == 0 || due < earliest)
            earliest = due;
    }
    // A sooner due time that is still ahead stays.
    if (earliest != 0)
        stableDue.armAt(earliest, qn7MonotonicNow());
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
    bool reset = c.freshComplete && !pass.hasListed();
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
            if (pass.verifyBeforeStart() && !jobHoldsStill(job, now)) {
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
