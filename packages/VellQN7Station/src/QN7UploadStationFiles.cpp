// The station's adding of dropped files: the expansion of folders, the partners of movies and
// thumbnails, the import through the queue and its summary.

#include "QN7UploadStation_p.h"
#include "WorkerPools.h"

#include "LogText.h"
#include "QN7ImportError.h"
#include "QN7Naming.h"
#include "QN7UploadQueue.h"
#include "QN7WaitingFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QPromise>
#include <QtConcurrent>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

template <typename T> QFuture<T> cancelledFuture()
{
    QFutureInterface<T> fi;
    fi.reportStarted();
    fi.reportCanceled();
    fi.reportFinished();
    return fi.future();
}

// What the expansion of added files comes to: the files, and what it left out because it
// already waits in the upload folder, each with its log line.
struct Expansion {
    QList<QUrl> files;
    QStringList skipped;      // names, for the import's result
    QStringList skippedLines; // log lines, in the order met
};

// Folders become their regular files, at every depth, hidden files and folders left out;
// anything else that exists stays as it is. The upload folder is never walked, wherever it lies
// in what was added, and no file that waits there comes back: they are told by what they are.
// Stops early once `cancelled` says so.
Expansion expandDropped(const QList<QUrl> &urls, QN7WaitingFiles &waiting, const std::function<bool()> &cancelled)
{
    Expansion out;
    const auto skip = [&out](const QFileInfo &info) {
        out.skipped << info.fileName();
        out.skippedLines << QN7WaitingFiles::skippedLine(info.filePath());
    };
    for (const QUrl &url : urls) {
        if (cancelled())
            break;
        const QFileInfo info(url.toLocalFile());
        if (!info.exists())
            continue;
        if (!info.isDir()) {
            out.files.append(url);
            continue;
        }
        if (waiting.isWaitingFolder(info.filePath())) {
            skip(info);
            continue;
        }
        // Depth first, one level at a time, so that a folder can be left unwalked. Without
        // QDir::Hidden no hidden file or folder is met; links to folders are not entered.
        std::vector<std::unique_ptr<QDirIterator>> levels;
        levels.push_back(std::make_unique<QDirIterator>(info.filePath(), QDir::Files | QDir::Dirs | QDir::System |
                                                                             QDir::NoDotAndDotDot));
        while (!levels.empty()) {
            if (cancelled())
                break;
            QDirIterator &it = *levels.back();
            if (!it.hasNext()) {
                levels.pop_back();
                continue;
            }
            it.next();
            const QFileInfo entry = it.fileInfo();
            if (entry.isSymLink())
                continue;
            if (entry.isDir()) {
                if (waiting.isWaitingFolder(entry.filePath()))
                    skip(entry);
                else
                    levels.push_back(std::make_unique<QDirIterator>(
                        entry.filePath(), QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot));
            } else if (entry.isFile()) {
                out.files.append(QUrl::fromLocalFile(entry.filePath()));
            }
        }
    }
    return out;
}

// Leaves out every file that already waits: one handed over by a link or under another name,
// a hard link met in a folder, a movie's partner that is one.
void leaveOutWaiting(Expansion &expansion, QN7WaitingFiles &waiting, const std::function<bool()> &cancelled)
{
    QList<QUrl> kept;
    kept.reserve(expansion.files.size());
    for (const QUrl &url : std::as_const(expansion.files)) {
        if (cancelled())
            return;
        if (!waiting.isWaitingFile(url.toLocalFile())) {
            kept.append(url);
            continue;
        }
        const QFileInfo info(url.toLocalFile());
        expansion.skipped << info.fileName();
        expansion.skippedLines << QN7WaitingFiles::skippedLine(info.filePath());
    }
    expansion.files = kept;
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

} // namespace

// ---- adding dropped files -------------------------------------------------------------------

void QN7UploadStationPrivate::setImportMessage(const std::optional<QString> &text)
{
    if (text == importMessage)
        return;
    importMessage = text;
    Q_EMIT q->importMessageChanged();
}

const std::optional<QString> &QN7UploadStation::importMessage() const
{
    return d->importMessage;
}

std::optional<QN7ImportProgress> QN7UploadStation::importState() const
{
    return d->queue->importProgress();
}

bool QN7UploadStation::isDirectory(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).isDir();
}

QStringList QN7UploadStation::accountOptions() const
{
    const QN7UploadConfig &config = d->queue->config();
    QStringList labels = d->doneIndex ? d->doneIndex->accountLabels() : QStringList();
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
    d->log(QN7UploadLogLevel::info, QStringLiteral("Import cancel requested"));
    d->expansion.cancel();
    d->queue->cancelImport();
}

QFuture<QN7ImportResult> QN7UploadStation::addFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            files.append(url);
    if (files.isEmpty())
        return cancelledFuture<QN7ImportResult>();
    if (d->queue->importProgress()) {
        d->setImportMessage(QStringLiteral("Still adding files — wait or cancel."));
        return cancelledFuture<QN7ImportResult>();
    }
    d->setImportMessage(std::nullopt);
    const QStringList movieExtensions = d->queue->config().movieExtensions;
    const QString forUpload = d->queue->config().forUploadFolder.toLocalFile();

    auto promise = std::make_shared<QPromise<QN7ImportResult>>();
    promise->start();
    const QFuture<QN7ImportResult> outcome = promise->future();

    // A very large folder takes a while to walk: off the main thread, and cancellable.
    const QFuture<Expansion> expansion = QtConcurrent::run(WorkerPools::pool(WorkerPools::Pool::userInitiated),
                                                           [files, movieExtensions, forUpload](QPromise<Expansion> &p) {
                                                               const auto cancelled = [&p] { return p.isCanceled(); };
                                                               QN7WaitingFiles waiting(forUpload);
                                                               Expansion out = expandDropped(files, waiting, cancelled);
                                                               if (p.isCanceled())
                                                                   return;
                                                               out.files =
                                                                   addMovieCompanions(out.files, movieExtensions);
                                                               leaveOutWaiting(out, waiting, cancelled);
                                                               if (!p.isCanceled())
                                                                   p.addResult(out);
                                                           });
    d->expansion = expansion;
    auto *watcher = new QFutureWatcher<Expansion>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, promise] {
        watcher->deleteLater();
        const QFuture<Expansion> expansion = watcher->future();
        if (expansion.isCanceled() || expansion.resultCount() == 0) {
            QN7ImportResult nothing;
            nothing.cancelled = true;
            d->setImportMessage(importSummary(nothing));
            promise->addResult(nothing);
            promise->finish();
            return;
        }
        const Expansion found = expansion.result();
        for (const QString &line : found.skippedLines)
            d->log(QN7UploadLogLevel::info, line);
        // What waits already is counted with the files the import finds waiting by name.
        const auto withSkipped = [skipped = found.skipped](QN7ImportResult r) {
            r.skipped = skipped + r.skipped;
            return r;
        };
        if (found.files.isEmpty()) {
            if (found.skipped.isEmpty()) {
                d->setImportMessage(QStringLiteral("Nothing to add — no files in what was dropped."));
                promise->future().cancel();
            } else {
                const QN7ImportResult r = withSkipped({});
                d->setImportMessage(importSummary(r));
                promise->addResult(r);
            }
            promise->finish();
            return;
        }
        auto *import = new QFutureWatcher<QN7ImportResult>(this);
        connect(import, &QFutureWatcherBase::finished, this, [this, import, promise, withSkipped] {
            import->deleteLater();
            try {
                const QN7ImportResult result = withSkipped(import->future().result());
                d->setImportMessage(importSummary(result));
                promise->addResult(result);
            } catch (const QN7ImportError &error) {
                d->setImportMessage(QStringLiteral("Could not add: ") + error.description());
                promise->setException(error);
            }
            promise->finish();
        });
        import->setFuture(d->runImport(found.files));
    });
    watcher->setFuture(expansion);
    return outcome;
}

QFuture<QN7ImportResult> QN7UploadStationPrivate::runImport(const QList<QUrl> &urls)
{
    auto promise = std::make_shared<QPromise<QN7ImportResult>>();
    promise->start();
    auto *watcher = new QFutureWatcher<QN7ImportResult>(q);
    QObject::connect(watcher, &QFutureWatcherBase::finished, q, [this, watcher, promise] {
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
                       QStringLiteral(" file(s) into forUpload: ") + escapeLogNames(imported);
        auto part = [&line](const char *label, const QStringList &names) {
            if (!names.isEmpty())
                line += QLatin1String(label) + escapeLogNames(names);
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
    watcher->setFuture(queue->importFiles(urls));
    return promise->future();
}
