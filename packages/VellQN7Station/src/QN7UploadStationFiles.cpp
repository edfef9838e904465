// The station's half-pair watch with the thumbnail maker, and the adding of dropped files.

#include "QN7UploadStation.h"
#include "QN7Workers.h"

#include "LogText.h"
#include "QN7ImportError.h"
#include "QN7Naming.h"
#include "QN7ThumbnailMaker.h"
#include "QN7UploadQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

#include <sys/stat.h>

namespace {

template <typename T> QFuture<T> cancelledFuture()
{
    QFutureInterface<T> fi;
    fi.reportStarted();
    fi.reportCanceled();
    fi.reportFinished();
    return fi.future();
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Folders become their regular files, at every depth, hidden files and folders left out;
// anything else that exists stays as it is. Stops early once `cancelled` says so.
QList<QUrl> expandDropped(const QList<QUrl> &urls, const std::function<bool()> &cancelled)
{
    QList<QUrl> out;
    for (const QUrl &url : urls) {
        if (cancelled())
            break;
        const QFileInfo info(url.toLocalFile());
        if (!info.exists())
            continue;
        if (!info.isDir()) {
            out.append(url);
            continue;
        }
        // Without QDir::Hidden the walk skips hidden files and does not enter hidden folders.
        QDirIterator it(info.filePath(), QDir::Files | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (cancelled())
                break;
            it.next();
            const QFileInfo entry = it.fileInfo();
            if (entry.isFile() && !entry.isSymLink())
                out.append(QUrl::fromLocalFile(entry.filePath()));
        }
    }
    return out;
}

// Adds beside every movie its thumbnail and beside every thumbnail its movie, each file once;
// the partner is the one the queue will pair it with, found in the file's folder by the pairing
// rule (CLIP.MP4 brings clip.mp4.JPEG).
QList<QUrl> addMovieCompanions(const QList<QUrl> &urls, const QStringList &movieExtensions)
{
    QSet<QString> paths;
    for (const QUrl &url : urls)
        paths.insert(QDir::cleanPath(url.toLocalFile()));
    QList<QUrl> result = urls;
    QHash<QString, QHash<QString, QString>> partnersByFolder;
    for (const QUrl &url : urls) {
        const QFileInfo info(url.toLocalFile());
        const QString name = info.fileName();
        const std::optional<QN7ItemKind> kind = QN7Naming::kind(name, movieExtensions);
        if (!kind || *kind == QN7ItemKind::photo)
            continue;
        const QString folder = info.absolutePath();
        auto partners = partnersByFolder.find(folder);
        if (partners == partnersByFolder.end()) {
            const QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::NoSort);
            partners = partnersByFolder.insert(folder, QN7Naming::partners(names, movieExtensions));
        }
        const auto partner = partners->constFind(name);
        if (partner == partners->cend())
            continue;
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + *partner);
        if (!paths.contains(path)) {
            paths.insert(path);
            result.append(QUrl::fromLocalFile(path));
        }
    }
    return result;
}

QString joinedNames(const QStringList &names)
{
    return escapeLogText(names.join(QStringLiteral(", ")));
}

} // namespace

// ---- half-pair watch ------------------------------------------------------------------------

void QN7UploadStation::setHalfPairTiming(int sweepMs, int waitMs, int thumbnailLimitMs)
{
    m_halfPairTimer.setInterval(sweepMs);
    m_halfPairWaitMs = waitMs;
    m_thumbnailLimitMs = thumbnailLimitMs;
}

void QN7UploadStation::sweepHalfPairs()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QHash<QString, QN7HalfPairFlag> flags = m_halfPairFlags;

    // The halves and their times change only with the index; read them again only then. The
    // times are those the listings saw, so a half costs nothing while nothing happens.
    const quint64 version = m_queue->waitingHalvesVersion();
    if (!m_halvesKnown || version != m_halvesVersion) {
        m_halvesKnown = true;
        m_halvesVersion = version;
        m_waitingHalves = m_queue->waitingHalves();
        const QHash<QString, QN7ItemKind> &waiting = m_waitingHalves;
        m_halfPairFirstSeen.removeIf([&](const auto &it) { return !waiting.contains(it.key()); });
        m_thumbnailTried.removeIf([&](const QString &url) { return !waiting.contains(url); });
        m_thumbnailFailed.removeIf([&](const QString &url) { return !waiting.contains(url); });
        m_movieDoneChecked.removeIf([&](const QString &url) { return !waiting.contains(url); });
        m_movieAlreadyDone.removeIf([&](const QString &url) { return !waiting.contains(url); });
        flags.removeIf([&](const auto &it) { return !waiting.contains(it.key()); });
        m_halfPairDue.clear();
        for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
            const QString &url = it.key();
            const qint64 first = m_halfPairFirstSeen.value(url, now);
            m_halfPairFirstSeen.insert(url, first);
            // A file still being written keeps restarting its wait; a future time counts as now.
            const qint64 m = m_queue->listedModified(url).value_or(first);
            const qint64 due = std::max(first, std::min(m, now)) + m_halfPairWaitMs;
            if (due <= now && flags.contains(url))
                continue;
            flags.remove(url);
            m_halfPairDue.emplace(due, url);
        }
    }

    // Halves whose wait has ended by what the listings saw: one look at the file itself, in
    // case it changed since the last listing.
    while (!m_halfPairDue.empty() && m_halfPairDue.begin()->first <= now) {
        const QString url = m_halfPairDue.begin()->second;
        m_halfPairDue.erase(m_halfPairDue.begin());
        const auto kind = m_waitingHalves.constFind(url);
        if (kind == m_waitingHalves.cend())
            continue;
        const qint64 first = m_halfPairFirstSeen.value(url, now);
        struct stat st {};
        const qint64 m = ::stat(QFile::encodeName(url).constData(), &st) == 0
                             ? qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000
                             : first;
        const qint64 due = std::max(first, std::min(m, now)) + m_halfPairWaitMs;
        if (due > now) {
            m_halfPairDue.emplace(due, url);
            continue;
        }
        flagHalf(flags, url, *kind);
    }
    if (flags != m_halfPairFlags) {
        m_halfPairFlags = flags;
        emit halfPairFlagsChanged();
    }
}

bool QN7UploadStation::movieAlreadyDone(const QString &thumbnailPath) const
{
    const QN7UploadConfig config = m_queue->config();
    const QString upload = QDir::cleanPath(config.forUploadFolder.toLocalFile()) + QLatin1Char('/');
    const QString done = QDir::cleanPath(config.doneFolder.toLocalFile());
    const QString path = QDir::cleanPath(thumbnailPath);
    // The movie went to the same subfolder of the done folder as the thumbnail has here.
    QString rel = path.startsWith(upload) ? path.mid(upload.size()) : fileName(path);
    const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
    const QString movie = QN7Naming::removingExtension(rel.mid(slash + 1));
    rel = rel.left(slash + 1) + movie;
    return !movie.isEmpty() && QFileInfo::exists(done + QLatin1Char('/') + rel);
}

void QN7UploadStation::removeThumbnailLeftovers()
{
    const QString folder = QDir::cleanPath(m_queue->config().forUploadFolder.toLocalFile());
    if (folder.isEmpty())
        return;
    QPointer<QN7UploadStation> self(this);
    QN7ThumbnailMaker::pool()->start([self, folder] {
        const QStringList removed = QN7ThumbnailMaker::removeLeftovers(folder);
        if (removed.isEmpty())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, folder, removed] {
                if (self)
                    self->log(QN7UploadLogLevel::info,
                              QStringLiteral("removed %1 unfinished thumbnail file(s) left in ").arg(removed.size()) +
                                  folder + QStringLiteral(": ") + joinedNames(removed));
            },
            Qt::QueuedConnection);
    });
}

void QN7UploadStation::flagHalf(QHash<QString, QN7HalfPairFlag> &flags, const QString &url, QN7ItemKind kind)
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
    flags.insert(url, m_thumbnailFailed.contains(url)    ? QN7HalfPairFlag::cantMakeThumbnail
                      : m_movieAlreadyDone.contains(url) ? QN7HalfPairFlag::movieAlreadyDone
                                                         : QN7HalfPairFlag::incomplete);
    if (kind == QN7ItemKind::movie && !m_thumbnailTried.contains(url)) {
        m_thumbnailTried.insert(url);
        startThumbnail(url);
    }
}

void QN7UploadStation::startThumbnail(const QString &moviePath)
{
    QPointer<QN7UploadStation> self(this);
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

void QN7UploadStation::finishThumbnail(const QString &moviePath, int kind, const QString &why)
{
    const QString name = escapeLogText(fileName(moviePath));
    switch (QN7ThumbnailMaker::Result::Kind(kind)) {
    case QN7ThumbnailMaker::Result::Kind::made:
        log(QN7UploadLogLevel::info,
            QStringLiteral("made a thumbnail for ") + name + QStringLiteral(" (it had none after 30 s)"));
        m_queue->kick();
        break;
    case QN7ThumbnailMaker::Result::Kind::alreadyThere:
        m_queue->kick();
        break;
    case QN7ThumbnailMaker::Result::Kind::failed:
        log(QN7UploadLogLevel::error,
            QStringLiteral("can't make a thumbnail for ") + name + QStringLiteral(": ") + escapeLogText(why));
        m_thumbnailFailed.insert(moviePath);
        if (auto it = m_halfPairFlags.find(moviePath);
            it != m_halfPairFlags.end() && *it != QN7HalfPairFlag::cantMakeThumbnail) {
            *it = QN7HalfPairFlag::cantMakeThumbnail;
            emit halfPairFlagsChanged();
        }
        break;
    }
}

// ---- adding dropped files -------------------------------------------------------------------

void QN7UploadStation::setImportMessage(const std::optional<QString> &text)
{
    if (text == m_importMessage)
        return;
    m_importMessage = text;
    emit importMessageChanged();
}

std::optional<QN7ImportProgress> QN7UploadStation::importState() const
{
    return m_queue->importProgress();
}

bool QN7UploadStation::isDirectory(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).isDir();
}

QStringList QN7UploadStation::accountOptions() const
{
    const QN7UploadConfig &config = m_queue->config();
    QStringList labels = m_doneIndex ? m_doneIndex->accountLabels() : QStringList();
    labels << config.account + QStringLiteral(" / ") + config.locationID;
    labels.removeDuplicates();
    // Unicode order of the texts, not the locale's collation.
    std::sort(labels.begin(), labels.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return labels;
}

QString QN7UploadStation::importSummary(const QN7ImportResult &r)
{
    const QLocale locale;
    auto n = [&](qsizetype count) { return locale.toString(qlonglong(count)); };
    QStringList parts{QStringLiteral("Added ") + n(r.imported.size())};
    if (!r.renamed.isEmpty())
        parts << n(r.renamed.size()) + QStringLiteral(" renamed");
    if (!r.replaced.isEmpty())
        parts << n(r.replaced.size()) + QStringLiteral(" replaced");
    if (!r.skipped.isEmpty())
        parts << n(r.skipped.size()) + QStringLiteral(" already waiting");
    if (!r.notMedia.isEmpty())
        parts << n(r.notMedia.size()) + QStringLiteral(" skipped (not a photo or movie+thumbnail)");
    if (!r.skippedLoneHalf.isEmpty())
        parts << n(r.skippedLoneHalf.size()) + QStringLiteral(" skipped (half of a movie pair)");
    if (!r.failed.isEmpty())
        parts << n(r.failed.size()) + QStringLiteral(" failed (see log)");
    if (r.cancelled)
        parts << QStringLiteral("cancelled after ") + n(r.imported.size());
    return parts.join(QStringLiteral(" · "));
}

void QN7UploadStation::cancelImport()
{
    log(QN7UploadLogLevel::info, QStringLiteral("Import cancel requested"));
    m_expansion.cancel();
    m_queue->cancelImport();
}

QFuture<QN7ImportResult> QN7UploadStation::addFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            files.append(url);
    if (files.isEmpty())
        return cancelledFuture<QN7ImportResult>();
    if (m_queue->importProgress()) {
        setImportMessage(QStringLiteral("Still adding files — wait or cancel."));
        return cancelledFuture<QN7ImportResult>();
    }
    setImportMessage(std::nullopt);
    const QStringList movieExtensions = m_queue->config().movieExtensions;

    auto promise = std::make_shared<QPromise<QN7ImportResult>>();
    promise->start();
    const QFuture<QN7ImportResult> outcome = promise->future();

    // A very large folder takes a while to walk: off the main thread, and cancellable.
    m_expansion = QtConcurrent::run(
        QN7Workers::pool(QN7Workers::Pool::userInitiated), [files, movieExtensions](QPromise<QList<QUrl>> &p) {
            const QList<QUrl> expanded = expandDropped(files, [&p] { return p.isCanceled(); });
            if (!p.isCanceled())
                p.addResult(addMovieCompanions(expanded, movieExtensions));
        });
    auto *watcher = new QFutureWatcher<QList<QUrl>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, promise] {
        watcher->deleteLater();
        const QFuture<QList<QUrl>> expansion = watcher->future();
        if (expansion.isCanceled() || expansion.resultCount() == 0) {
            QN7ImportResult nothing;
            nothing.cancelled = true;
            setImportMessage(importSummary(nothing));
            promise->addResult(nothing);
            promise->finish();
            return;
        }
        const QList<QUrl> list = expansion.result();
        if (list.isEmpty()) {
            setImportMessage(QStringLiteral("Nothing to add — no files in what was dropped."));
            promise->future().cancel();
            promise->finish();
            return;
        }
        auto *import = new QFutureWatcher<QN7ImportResult>(this);
        connect(import, &QFutureWatcherBase::finished, this, [this, import, promise] {
            import->deleteLater();
            try {
                const QN7ImportResult result = import->future().result();
                setImportMessage(importSummary(result));
                promise->addResult(result);
            } catch (const QN7ImportError &error) {
                setImportMessage(QStringLiteral("Could not add: ") + error.description());
                promise->setException(error);
            }
            promise->finish();
        });
        import->setFuture(runImport(list));
    });
    watcher->setFuture(m_expansion);
    return outcome;
}

QFuture<QN7ImportResult> QN7UploadStation::runImport(const QList<QUrl> &urls)
{
    auto promise = std::make_shared<QPromise<QN7ImportResult>>();
    promise->start();
    auto *watcher = new QFutureWatcher<QN7ImportResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, promise] {
        watcher->deleteLater();
        QN7ImportResult r;
        try {
            r = watcher->future().result();
        } catch (const QN7ImportError &error) {
            log(QN7UploadLogLevel::error, QStringLiteral("Import failed: ") + error.description());
            promise->setException(error);
            promise->finish();
            return;
        }
        QStringList imported;
        for (const QUrl &url : std::as_const(r.imported))
            imported << url.fileName();
        QString line = QStringLiteral("Imported ") + QString::number(r.imported.size()) +
                       QStringLiteral(" file(s) into forUpload: ") + joinedNames(imported);
        auto part = [&line](const char *label, const QStringList &names) {
            if (!names.isEmpty())
                line += QLatin1String(label) + joinedNames(names);
        };
        part("; skipped (already waiting): ", r.skipped);
        part("; skipped (half of a movie pair, name taken): ", r.skippedLoneHalf);
        part("; not a photo/movie: ", r.notMedia);
        QStringList renames;
        for (const auto &rename : std::as_const(r.renamed))
            renames << rename.from + QStringLiteral(" → ") + rename.to;
        part("; renamed: ", renames);
        part("; replaced: ", r.replaced);
        part("; uploading, duplicated instead: ", r.busyFellBackToDuplicate);
        QStringList failures;
        for (const auto &failure : std::as_const(r.failed))
            failures << failure.name + QStringLiteral(" (") + failure.reason + QLatin1Char(')');
        part("; failed: ", failures);
        if (r.cancelled)
            line += QStringLiteral("; cancelled");
        log(QN7UploadLogLevel::info, line);
        promise->addResult(r);
        promise->finish();
    });
    watcher->setFuture(m_queue->importFiles(urls));
    return promise->future();
}
