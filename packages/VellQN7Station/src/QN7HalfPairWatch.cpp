/*
 * Tracks how long the queue's waiting halves have been without a partner, and flags those whose
 * wait has run out. A sweep runs when the queue reports a change or the single-shot timer fires;
 * it rebuilds the due times if the halves' version moved, settles what is due through flagHalf,
 * then arms the timer for the next one. Thumbnails are made on a pool, and their results come back
 * as queued calls to finishThumbnail, so the member state is touched on one thread only.
 */
#include "QN7HalfPairWatch.h"

#include "LogText.h"
#include "QN7Naming.h"
#include "QN7ThumbnailMaker.h"
#include "QN7UploadQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <limits>

#include <sys/stat.h>

namespace {

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

QN7HalfPairWatch::QN7HalfPairWatch(QN7UploadQueue *queue, LogFunction log, QObject *parent)
    : QObject(parent)
    , m_queue(queue)
    , m_log(std::move(log))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QN7HalfPairWatch::sweep);
}

void QN7HalfPairWatch::start()
{
    // The unique connection keeps a second start() from running the sweep twice for each change.
    connect(m_queue, &QN7UploadQueue::waitingHalvesChanged, this, &QN7HalfPairWatch::sweep, Qt::UniqueConnection);
    // What the queue holds already.
    m_timer.start(0);
}

void QN7HalfPairWatch::log(QN7UploadLogLevel level, const QString &line) const
{
    // The log function may be empty, and calling an empty std::function throws.
    if (m_log)
        m_log(level, line);
}

// Due times already in m_due keep the old wait until a sweep works them out again; a thumbnail
// already started keeps its old limit.
void QN7HalfPairWatch::setTiming(int waitMs, int thumbnailLimitMs)
{
    m_waitMs = waitMs;
    m_thumbnailLimitMs = thumbnailLimitMs;
}

void QN7HalfPairWatch::sweep()
{
    // Read once for the whole sweep: a half put back into m_due below has a time after this one,
    // so the loop cannot meet it again and must end.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Changes go to a copy, so that m_flags still holds the last published state for the
    // comparison at the end.
    QHash<QString, QN7HalfPairFlag> flags = m_flags;

    // The halves and their times change only with the index; read them again only then. The
    // times are those the listings saw, so a half costs nothing while nothing happens.
    const quint64 version = m_queue->waitingHalvesVersion();
    // The known flag forces the first read, even if the queue's version then equals the member's
    // initial 0.
    if (!m_halvesKnown || version != m_halvesVersion) {
        m_halvesKnown = true;
        m_halvesVersion = version;
        m_waitingHalves = m_queue->waitingHalves();
        const QHash<QString, QN7ItemKind> &waiting = m_waitingHalves;
        // What is remembered about a half lasts as long as it stays in the queue's list. One that
        // leaves and comes back later starts a new wait, with a new thumbnail attempt and a new
        // look for its movie.
        m_firstSeen.removeIf([&](const auto &it) { return !waiting.contains(it.key()); });
        m_thumbnailTried.removeIf([&](const QString &url) { return !waiting.contains(url); });
        m_thumbnailFailed.removeIf([&](const QString &url) { return !waiting.contains(url); });
        m_movieDoneChecked.removeIf([&](const QString &url) { return !waiting.contains(url); });
        m_movieAlreadyDone.removeIf([&](const QString &url) { return !waiting.contains(url); });
        flags.removeIf([&](const auto &it) { return !waiting.contains(it.key()); });
        m_due.clear();
        for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
            const QString &url = it.key();
            const qint64 first = m_firstSeen.value(url, now);
            m_firstSeen.insert(url, first);
            // A file still being written keeps restarting its wait; a future time counts as now.
            const qint64 m = m_queue->listedModified(url).value_or(first);
            // The later of first sight and last change starts the wait: first seen at 100000 and
            // changed at 110000 gives 140000 with a wait of 30000.
            const qint64 due = std::max(first, std::min(m, now)) + m_waitMs;
            if (due <= now && flags.contains(url))
                continue;
            // A flagged half that was changed since loses its flag here and waits again.
            flags.remove(url);
            m_due.emplace(due, url);
        }
    }

    // Halves whose wait has ended by what the listings saw: one look at the file itself, in
    // case it changed since the last listing.
    while (!m_due.empty() && m_due.begin()->first <= now) {
        const QString url = m_due.begin()->second;
        m_due.erase(m_due.begin());
        const auto kind = m_waitingHalves.constFind(url);
        if (kind == m_waitingHalves.cend())
            continue;
        const qint64 first = m_firstSeen.value(url, now);
        struct stat st {};
        // The file's time is brought to milliseconds to compare with the clock. If stat fails, the
        // first sight counts, so the half is flagged now.
        const qint64 m = ::stat(QFile::encodeName(url).constData(), &st) == 0
                             ? qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000
                             : first;
        const qint64 due = std::max(first, std::min(m, now)) + m_waitMs;
        // The file changed after the listing: with now at 130000 and a change at 120000, a wait of
        // 30000 moves the due time to 150000, and the half goes back in line.
        if (due > now) {
            m_due.emplace(due, url);
            continue;
        }
        flagHalf(flags, url, *kind);
    }
    // Nothing to look at before the next wait ends, unless the queue's halves change first.
    if (m_due.empty())
        m_timer.stop();
    else
        m_timer.start(int(std::clamp<qint64>(m_due.begin()->first - now, 0, std::numeric_limits<int>::max())));
    // m_flags is replaced before the signal, so a slot that reads flags() gets the new state.
    if (flags != m_flags) {
        m_flags = flags;
        Q_EMIT flagsChanged();
    }
}

bool QN7HalfPairWatch::movieAlreadyDone(const QString &thumbnailPath) const
{
    const QN7UploadConfig config = m_queue->config();
    const QString upload = QDir::cleanPath(config.forUploadFolder.toLocalFile()) + QLatin1Char('/');
    const QString done = QDir::cleanPath(config.doneFolder.toLocalFile());
    const QString path = QDir::cleanPath(thumbnailPath);
    // The movie went to the same subfolder of the done folder as the thumbnail has here.
    QString rel = path.startsWith(upload) ? path.mid(upload.size()) : fileName(path);
    const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
    // Without a slash lastIndexOf gives -1, so mid(0) takes the whole name and left(0) adds no
    // folder. For "trip/clip.mov.jpg" the slash is at 4: the name starts at 5 and "trip/" is put
    // back in front of the movie's name.
    const QString movie = QN7Naming::removingExtension(rel.mid(slash + 1));
    rel = rel.left(slash + 1) + movie;
    return !movie.isEmpty() && QFileInfo::exists(done + QLatin1Char('/') + rel);
}

void QN7HalfPairWatch::removeThumbnailLeftovers()
{
    const QString folder = QDir::cleanPath(m_queue->config().forUploadFolder.toLocalFile());
    if (folder.isEmpty())
        return;
    QPointer<QN7HalfPairWatch> self(this);
    QN7ThumbnailMaker::pool()->start([self, folder] {
        const QStringList removed = QN7ThumbnailMaker::removeLeftovers(folder);
        if (removed.isEmpty())
            return;
        // Posted to the application object, not to this watch, which may be deleted while the
        // worker runs; self is looked at only back on the application's thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, folder, removed] {
                if (self)
                    self->log(QN7UploadLogLevel::info,
                              QStringLiteral("removed %1 unfinished thumbnail file(s) left in ").arg(removed.size()) +
                                  folder + QStringLiteral(": ") + escapeLogNames(removed));
            },
            Qt::QueuedConnection);
    });
}

// Writes into the sweep's copy, not m_flags, so one flagsChanged() covers all halves flagged in
// the same sweep.
void QN7HalfPairWatch::flagHalf(QHash<QString, QN7HalfPairFlag> &flags, const QString &url, QN7ItemKind kind)
{
    if (kind == QN7ItemKind::movieThumbnail && !m_movieDoneChecked.contains(url)) {
        // A thumbnail that comes after its movie was sent (with one made here) finds no
        // partner ever: said once, and shown for what it is.
        m_movieDoneChecked.insert(url);
        if (movieAlreadyDone(url)) {
            m_movieAlreadyDone.insert(url);
            const QString name = fileName(url);
            log(QN7UploadLogLevel::error,
                escapeLogText(name) + QStringLiteral(" waits for its movie ") +
                    escapeLogText(QN7Naming::removingExtension(name)) +
                    QStringLiteral(", which is already done (in the done folder); it stays in forUpload"));
        }
    }
    // A failed attempt is remembered, so a movie that loses its flag and becomes due again during
    // the same wait shows the failure at once.
    flags.insert(url, m_thumbnailFailed.contains(url)    ? QN7HalfPairFlag::cantMakeThumbnail
                      : m_movieAlreadyDone.contains(url) ? QN7HalfPairFlag::movieAlreadyDone
                                                         : QN7HalfPairFlag::incomplete);
    if (kind == QN7ItemKind::movie && !m_thumbnailTried.contains(url)) {
        // Marked before the work starts, so flagging the movie again while the helper runs, or
        // after it failed, starts no second attempt.
        m_thumbnailTried.insert(url);
        startThumbnail(url);
    }
}

void QN7HalfPairWatch::startThumbnail(const QString &moviePath)
{
    QPointer<QN7HalfPairWatch> self(this);
    // Copied here because the worker must not read the watch's members.
    const int limit = m_thumbnailLimitMs;
    QN7ThumbnailMaker::pool()->start([self, moviePath, limit] {
        const QN7ThumbnailMaker::Result result = QN7ThumbnailMaker::make(moviePath, limit);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, moviePath, result] {
                if (self)
                    self->finishThumbnail(moviePath, int(result.kind), result.why);
            },
            Qt::QueuedConnection);
    });
}

void QN7HalfPairWatch::finishThumbnail(const QString &moviePath, int kind, const QString &why)
{
    const QString name = escapeLogText(fileName(moviePath));
    switch (QN7ThumbnailMaker::Result::Kind(kind)) {
    case QN7ThumbnailMaker::Result::Kind::made:
        log(QN7UploadLogLevel::info,
            QStringLiteral("made a thumbnail for ") + name + QStringLiteral(" (it had none after 30 s)"));
        // The flag is left alone here; a sweep drops it once the queue no longer lists the movie
        // as waiting.
        m_queue->kick();
        break;
    case QN7ThumbnailMaker::Result::Kind::alreadyThere:
        m_queue->kick();
        break;
    case QN7ThumbnailMaker::Result::Kind::failed:
        log(QN7UploadLogLevel::error,
            QStringLiteral("can't make a thumbnail for ") + name + QStringLiteral(": ") + escapeLogText(why));
        m_thumbnailFailed.insert(moviePath);
        // The published flags are changed directly, because no sweep need follow a failure. A
        // movie that has no flag by now gets none here.
        if (auto it = m_flags.find(moviePath); it != m_flags.end() && *it != QN7HalfPairFlag::cantMakeThumbnail) {
            *it = QN7HalfPairFlag::cantMakeThumbnail;
            Q_EMIT flagsChanged();
        }
        break;
    }
}
