// The pass: one state machine on the main thread. Every step returns to the event loop; the
// listing runs on a low-priority background thread and its result is posted back.
//
//   idle --runPass--> listing --result--> scheduling --started or running--> waiting
//   waiting --wake--> (throttling -->) listing | scheduling
//   scheduling --nothing started, nothing running--> idle

#include "QN7UploadQueue.h"

#include "QN7LogText.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>

namespace {

// Listings run here, on threads that lower their own scheduling priority once, so a walk over
// a large folder never competes with the user's work.
QThreadPool &listingPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

void lowerThisThreadsPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    const pid_t tid = pid_t(syscall(SYS_gettid));
    const int current = getpriority(PRIO_PROCESS, id_t(tid));
    if (current < 10)
        setpriority(PRIO_PROCESS, id_t(tid), 10);
}

} // namespace

void QN7UploadQueue::runPass(bool relistFirst)
{
    if (m_processing)
        return;
    m_processing = true;
    m_attemptedThisPass.clear();
    if (relistFirst || !m_hasListed)
        m_needsRelist = true;
    listOrSchedule();
}

void QN7UploadQueue::scheduleStep()
{
    m_step = PassStep::scheduling;
    const QStringList started = schedule();
    if (started.isEmpty() && m_inFlight.isEmpty() && !m_needsRelist) {
        endPass();
        return;
    }
    waitForChange();
    // A relist asked for while this pass was listing would otherwise wait for the next
    // timer tick (or, paused, for the next kick).
    if (m_needsRelist)
        wakeWaiters();
}

void QN7UploadQueue::waitForChange()
{
    m_step = PassStep::waiting;
}

void QN7UploadQueue::endPass()
{
    m_step = PassStep::idle;
    m_processing = false;
    m_attemptedThisPass.clear();
    emit passEnded();
}

void QN7UploadQueue::resumeAfterWait()
{
    m_wakePosted = false;
    if (m_step != PassStep::waiting)
        return;
    if (!m_needsRelist) {
        scheduleStep();
        return;
    }
    const double elapsed = double(monotonicNow() - m_lastScanAt) / 1e9;
    const double minRescan = m_config.minRescanSeconds;
    if (minRescan > elapsed) {
        m_step = PassStep::throttling;
        const double waitMs = (minRescan - elapsed) * 1000.0;
        m_throttle.start(int(std::min(std::ceil(waitMs), 24.0 * 3600 * 1000)));
        return;
    }
    listOrSchedule();
}

void QN7UploadQueue::listOrSchedule()
{
    if (m_needsRelist)
        startRelist();
    else
        scheduleStep();
}

void QN7UploadQueue::startRelist()
{
    m_step = PassStep::listing;
    m_needsRelist = false;
    m_listing = true;
    m_removedDuringListing.clear();
    m_addedDuringListing.clear();
    m_lastScanAt = monotonicNow();

    const QString folder = QDir::cleanPath(m_config.forUploadFolder.toLocalFile());
    const QString done = QDir::cleanPath(m_config.doneFolder.toLocalFile());
    const QStringList extensions = m_config.movieExtensions;
    const double stableSeconds = m_config.stableSeconds;
    const QHash<QString, Entry> index = m_index;
    const QHash<QString, SizeRecord> seen = m_sizeSeen;
    const QSet<QString> stable = m_stableSet;
    const quint64 generation = ++m_relistGeneration;
    QPointer<QN7UploadQueue> self(this);

    listingPool().start([=] {
        lowerThisThreadsPriority();
        RelistResult r;
        r.generation = generation;
        r.folder = folder;
        if (!folder.isEmpty()) {
            Listing listing = list(folder, extensions, done, index.size(), &index);
            const Nanos now = monotonicNow();
            r.comparison = compare(listing.entries, index, seen, now, stableSeconds, stable);
            r.badNames = std::move(listing.badNames);
            r.problem = folderProblem(folder);
        } else {
            r.comparison = compare({}, index, seen, monotonicNow(), stableSeconds, stable);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, r = std::move(r)]() mutable {
                if (self)
                    self->finishRelist(std::move(r));
            },
            Qt::QueuedConnection);
    });
}

void QN7UploadQueue::finishRelist(RelistResult r)
{
    if (r.generation != m_relistGeneration || m_step != PassStep::listing)
        return;
    const QString &F = r.folder;

    // The folder problem, logged once per distinct text.
    if (r.problem && r.problem != m_listingProblemLogged)
        log(QStringLiteral("QN7 cannot list ") + F + QStringLiteral(" — ") + *r.problem);
    if (!r.problem && m_listingProblemLogged)
        log(QStringLiteral("QN7 ") + F.mid(F.lastIndexOf(QLatin1Char('/')) + 1)
            + QStringLiteral(" readable again"));
    m_listingProblemLogged = r.problem;

    // A done folder inside the upload folder would bring sent files back or lose them.
    const std::optional<QString> doneProblem = doneFolderProblem(m_config);
    if (doneProblem && doneProblem != m_doneProblemLogged)
        log(QStringLiteral("QN7 not sending: ") + *doneProblem + QStringLiteral(" (")
            + QDir::cleanPath(m_config.doneFolder.toLocalFile()) + QStringLiteral(")"));
    m_doneProblemLogged = doneProblem;
    if (r.problem)
        setSourceFolderProblem(problemText(*r.problem, F));
    else if (doneProblem)
        setSourceFolderProblem(QStringLiteral("Can't use ")
                               + QDir::cleanPath(m_config.doneFolder.toLocalFile())
                               + QStringLiteral(" — ") + *doneProblem);
    else
        setSourceFolderProblem(std::nullopt);

    // Names the engine cannot carry: reported once while they stay.
    QSet<QString> bad(r.badNames.cbegin(), r.badNames.cend());
    for (const QString &name : std::as_const(r.badNames))
        if (!m_badNamesLogged.contains(name))
            log(QStringLiteral("QN7 left in place, name not valid UTF-8 or holds a control character: ")
                + F + QLatin1Char('/') + name);
    m_badNamesLogged = std::move(bad);

    m_listing = false;

    if (QDir::cleanPath(m_config.forUploadFolder.toLocalFile()) != F) {
        // The folder changed while listing: this result is about the old one. List again
        // instead of scheduling from an index that no longer matches the folder.
        m_needsRelist = true;
        m_step = PassStep::waiting;
        m_wakePosted = false;
        wakeWaiters();
        return;
    }

    ListingComparison &c = r.comparison;
    for (const QString &path : std::as_const(m_removedDuringListing)) {
        c.stable.remove(path);
        c.seen.remove(path);
    }
    for (auto it = m_addedDuringListing.cbegin(); it != m_addedDuringListing.cend(); ++it) {
        const auto rec = m_sizeSeen.constFind(it.key());
        if (rec != m_sizeSeen.cend())
            c.seen.insert(it.key(), *rec);
        else
            c.seen.remove(it.key());
        if (m_stableSet.contains(it.key()))
            c.stable.insert(it.key());
        else
            c.stable.remove(it.key());
    }
    m_stableSet = std::move(c.stable);
    m_sizeSeen = std::move(c.seen);

    // What to take out of the index and what to put in: listed changes less those the queue
    // itself made while the listing ran.
    auto isGone = [this](const QString &path) {
        return !m_addedDuringListing.contains(path) && m_index.contains(path);
    };
    auto isNew = [this](const Entry &e) {
        return !m_removedDuringListing.contains(e.path) && !m_index.contains(e.path);
    };
    qsizetype changes = 0;
    if (m_rowsInSync && m_hasListed) {
        for (const QString &path : std::as_const(c.removed))
            changes += isGone(path) ? 1 : 0;
        for (const Entry &e : std::as_const(c.added)) {
            if (changes > 200)
                break;
            changes += isNew(e) ? 1 : 0;
        }
    }

    if (m_rowsInSync && m_hasListed && changes <= 200) {
        QStringList gone;
        for (const QString &path : std::as_const(c.removed))
            if (isGone(path))
                gone << path;
        QList<Entry> fresh;
        for (const Entry &e : std::as_const(c.added))
            if (isNew(e))
                fresh << e;
        for (const QString &path : std::as_const(gone))
            removeEntry(path);
        for (const Entry &e : std::as_const(fresh))
            insertEntry(e);
    } else if (c.freshComplete) {
        QHash<QString, Entry> index = std::move(c.fresh);
        for (const QString &path : std::as_const(m_removedDuringListing))
            index.remove(path);
        for (auto it = m_addedDuringListing.cbegin(); it != m_addedDuringListing.cend(); ++it)
            index.insert(it.key(), it.value());
        m_index = std::move(index);
        m_rowsInSync = false;
    } else {
        // Few files came or went: the index, with them taken out and in, is what the listing
        // shows.
        QStringList gone;
        for (const QString &path : std::as_const(c.removed))
            if (isGone(path))
                gone << path;
        QList<Entry> fresh;
        for (const Entry &e : std::as_const(c.added))
            if (isNew(e))
                fresh << e;
        for (const QString &path : std::as_const(gone))
            m_index.remove(path);
        for (const Entry &e : std::as_const(fresh))
            m_index.insert(e.path, e);
        m_rowsInSync = false;
    }
    m_removedDuringListing.clear();
    m_addedDuringListing.clear();
    m_hasListed = true;
    for (auto it = m_failedAt.begin(); it != m_failedAt.end();) {
        if (!m_index.contains(it.key()))
            it = m_failedAt.erase(it);
        else
            ++it;
    }
    // Start times of files that are gone would otherwise pile up for the life of the process.
    for (auto it = m_lastAttempt.begin(); it != m_lastAttempt.end();) {
        if (!m_index.contains(it.key()) && !m_inFlight.contains(it.key()))
            it = m_lastAttempt.erase(it);
        else
            ++it;
    }
    scheduleStep();
}

QStringList QN7UploadQueue::schedule()
{
    const Nanos now = monotonicNow();
    if (!m_rowsInSync)
        rebuildRows();
    if (!m_isRunning || doneFolderProblem(m_config)) {
        updateRate(now);
        return {};
    }
    int moviesInFlight = 0;
    for (QN7ItemKind k : std::as_const(m_inFlightKinds))
        if (k == QN7ItemKind::movie)
            ++moviesInFlight;
    qsizetype freeMovies = std::max<qsizetype>(0, std::max(m_config.maxConcurrentMovies, 1) - moviesInFlight);
    qsizetype freePhotos = std::max<qsizetype>(
        0, std::max(m_config.maxConcurrentPhotos, 1) - (m_inFlight.size() - moviesInFlight));

    QList<Job> toStart;
    for (const Entry &e : std::as_const(m_sorted)) {
        if (freePhotos <= 0 && freeMovies <= 0)
            break;
        Job job;
        if (e.kind == QN7ItemKind::photo) {
            if (freePhotos <= 0)
                continue;
            job.primary = e;
        } else if (e.kind == QN7ItemKind::movie) {
            if (freeMovies <= 0)
                continue;
            const auto t = m_thumbByMovieKey.constFind(e.pairKey);
            if (t == m_thumbByMovieKey.cend())
                continue;
            job.primary = e;
            job.thumbnail = *t;
        } else {
            continue;
        }
        if (!eligible(job, now))
            continue;
        if (e.kind == QN7ItemKind::movie)
            --freeMovies;
        else
            --freePhotos;
        toStart << job;
    }

    QStringList started;
    for (const Job &job : std::as_const(toStart)) {
        startJob(job);
        started << job.key();
        for (const Entry &f : job.files()) {
            if (!m_rowsInSync)
                break;
            const qsizetype pos = sortedPosition(f.relKey);
            if (pos < m_sorted.size() && m_sorted.at(pos).path == f.path && pos < m_rows.size()
                && m_rows.at(pos).id == f.path) {
                const QN7UploadItem item = makeItem(m_sorted.at(pos));
                if (!(item == m_rows.at(pos)))
                    rowsSet(pos, item);
            } else {
                m_rowsInSync = false;
            }
        }
    }
    updateRate(now);
    return started;
}

bool QN7UploadQueue::eligible(const Job &job, Nanos now) const
{
    const QString &u = job.key();
    if (m_inFlight.contains(u))
        return false;
    const auto f = m_failedAt.constFind(u);
    if (f != m_failedAt.cend() && m_config.retryDelaySeconds > double(now - f->at) / 1e9)
        return false;
    if (m_attemptedThisPass.contains(u)) {
        if (f == m_failedAt.cend())
            return false;
        if (double(now - f->at) / 1e9 < std::max(1.0, m_config.retryDelaySeconds))
            return false;
    }
    if (!m_stableSet.contains(job.primary.path))
        return false;
    if (job.thumbnail && !m_stableSet.contains(job.thumbnail->path))
        return false;
    return true;
}
