// The station's done-folder actions: Move to Trash and Upload Again.

#include "QN7UploadStation.h"
#include "QN7Workers.h"

#include "LogText.h"
#include "QN7DoneFileIdentity.h"
#include "QN7ImportError.h"
#include "QN7Naming.h"
#include "QN7UploadQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QPromise>
#include <QtConcurrent>

namespace {

QFuture<void> finishedFuture()
{
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

struct Tally {
    int rows = 0;
    int files = 0;
    QStringList failures;
};

struct DoneFile {
    QString path;
    QN7DoneFileIdentity identity;
};

// The entries of an Upload Again as found on disk.
struct Collected {
    QList<QList<DoneFile>> complete; // in the chosen order, a movie before its thumbnail
    QStringList completeNames;       // the chosen file's name of each complete entry
    int missing = 0;
    bool singleMovieLacksThumbnail = false;
};

bool isMovie(const QString &path, const QStringList &movieExtensions)
{
    return QN7Naming::kind(nameOf(path), movieExtensions) == QN7ItemKind::movie;
}

// The partners of a done folder's files by the pairing rule, each folder read once per action.
class FolderPartners {
public:
    explicit FolderPartners(const QStringList &movieExtensions) : m_movieExtensions(movieExtensions) {}

    // The entry's files that exist: the file itself, then a movie's paired thumbnail.
    QStringList filesFor(const QString &doneFile)
    {
        QStringList files;
        const QFileInfo info(doneFile);
        if (info.exists())
            files << doneFile;
        if (!isMovie(doneFile, m_movieExtensions))
            return files;
        const QString folder = info.absolutePath();
        auto found = m_byFolder.find(folder);
        if (found == m_byFolder.end()) {
            const QStringList names =
                QDir(folder).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::NoSort);
            found = m_byFolder.insert(folder, QN7Naming::partners(names, m_movieExtensions));
        }
        const auto thumbnail = found->constFind(info.fileName());
        if (thumbnail != found->cend() && !files.isEmpty())
            files << QDir(folder).filePath(*thumbnail);
        return files;
    }

private:
    QStringList m_movieExtensions;
    QHash<QString, QHash<QString, QString>> m_byFolder;
};

} // namespace

bool QN7UploadStation::trashDoneFile(const QString &path, QString *error)
{
    QFile file(path);
    if (file.moveToTrash())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

void QN7UploadStation::setRemoveDoneFile(RemoveFunction remove)
{
    m_removeDoneFile = std::move(remove);
}

void QN7UploadStation::setRemoveProgress(const std::optional<std::pair<int, int>> &progress)
{
    if (progress == m_removeProgress)
        return;
    m_removeProgress = progress;
    emit removeProgressChanged();
}

QStringList QN7UploadStation::filesFor(const QString &doneFile, const QStringList &movieExtensions)
{
    return FolderPartners(movieExtensions).filesFor(doneFile);
}

QFuture<void> QN7UploadStation::moveToTrash(const QList<QUrl> &doneFiles)
{
    if (doneFiles.isEmpty())
        return finishedFuture();
    if (m_queue->importProgress()) {
        setImportMessage(QStringLiteral("Still adding files — wait or cancel."));
        return finishedFuture();
    }
    if (m_removeProgress) {
        setImportMessage(QStringLiteral("Still removing files — wait for it to finish."));
        return finishedFuture();
    }
    QStringList paths;
    for (const QUrl &url : doneFiles)
        paths << url.toLocalFile();
    const QStringList movieExtensions = m_queue->config().movieExtensions;
    const RemoveFunction remove = m_removeDoneFile;
    setRemoveProgress(std::pair{0, int(paths.size())});
    setImportMessage(std::nullopt);

    QPointer<QN7UploadStation> self(this);
    QFuture<Tally> work =
        QtConcurrent::run(QN7Workers::pool(QN7Workers::Pool::userInitiated), [self, paths, movieExtensions, remove] {
            Tally tally;
            FolderPartners partners(movieExtensions);
            QElapsedTimer sinceReport; // invalid: the first entry is always reported
            for (int i = 0; i < paths.size(); ++i) {
                const QStringList files = partners.filesFor(paths.at(i));
                int removed = 0;
                for (const QString &file : files) {
                    QString error;
                    if (remove(file, &error)) {
                        ++tally.files;
                        ++removed;
                    } else {
                        tally.failures << nameOf(file) + QStringLiteral(": ") + error;
                    }
                }
                if (!files.isEmpty() && removed == files.size())
                    ++tally.rows;
                const bool last = i + 1 == paths.size();
                if (!sinceReport.isValid() || sinceReport.elapsed() > 100 || last) {
                    sinceReport.start();
                    const std::pair<int, int> progress{i + 1, int(paths.size())};
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [self, progress] {
                            if (self && self->m_removeProgress)
                                self->setRemoveProgress(progress);
                        },
                        Qt::QueuedConnection);
                }
            }
            return tally;
        });
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto *watcher = new QFutureWatcher<Tally>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, promise] {
        watcher->deleteLater();
        const Tally tally = watcher->future().result();
        for (const QString &failure : tally.failures)
            log(QN7UploadLogLevel::error, QStringLiteral("Move to Trash: could not remove ") + escapeLogText(failure) +
                                              QStringLiteral(" from doneUpload"));
        log(QN7UploadLogLevel::info, QStringLiteral("Move to Trash: ") + QString::number(tally.rows) +
                                         QStringLiteral(" doneUpload item(s), ") + QString::number(tally.files) +
                                         QStringLiteral(" file(s)"));
        const QLocale locale;
        QString message = QStringLiteral("Moved ") + locale.toString(tally.rows) + QStringLiteral(" to the Trash");
        if (!tally.failures.isEmpty())
            message += QStringLiteral(" · ") + locale.toString(qlonglong(tally.failures.size())) +
                       QStringLiteral(" failed (see log)");
        setImportMessage(message);
        setRemoveProgress(std::nullopt);
        ++m_removalRefreshCount;
        emit removalRefreshCountChanged();
        refreshDone(true);
        promise->finish();
    });
    watcher->setFuture(work);
    return promise->future();
}

QFuture<void> QN7UploadStation::uploadAgain(const QList<QUrl> &doneFiles)
{
    const QStringList movieExtensions = m_queue->config().movieExtensions;
    // A thumbnail goes back only with its movie; files of no kind not at all.
    QStringList kept;
    for (const QUrl &url : doneFiles) {
        const auto kind = QN7Naming::kind(url.fileName(), movieExtensions);
        if (kind == QN7ItemKind::photo || kind == QN7ItemKind::movie)
            kept << url.toLocalFile();
    }
    if (kept.isEmpty())
        return finishedFuture();
    if (m_removeProgress) {
        setImportMessage(QStringLiteral("Still removing files — wait for it to finish."));
        return finishedFuture();
    }

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<Collected> collect =
        QtConcurrent::run(QN7Workers::pool(QN7Workers::Pool::userInitiated), [kept, movieExtensions] {
            Collected c;
            FolderPartners partners(movieExtensions);
            for (const QString &path : kept) {
                const QStringList files = partners.filesFor(path);
                const bool movie = isMovie(path, movieExtensions);
                QList<DoneFile> entry;
                for (const QString &file : files)
                    if (const auto identity = QN7DoneFileIdentity::of(file))
                        entry.append({file, *identity});
                if (entry.size() == (movie ? 2 : 1) && entry.first().path == path) {
                    c.complete.append(entry);
                    c.completeNames << nameOf(path);
                } else {
                    ++c.missing;
                }
            }
            c.singleMovieLacksThumbnail =
                kept.size() == 1 && isMovie(kept.first(), movieExtensions) && QFileInfo::exists(kept.first());
            return c;
        });
    auto *watcher = new QFutureWatcher<Collected>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, promise, kept] {
        watcher->deleteLater();
        const Collected c = watcher->future().result();
        const QLocale locale;
        if (c.complete.isEmpty()) {
            if (kept.size() == 1)
                setImportMessage(QStringLiteral("Upload Again: ") + nameOf(kept.first()) +
                                 (c.singleMovieLacksThumbnail
                                      ? QStringLiteral("'s thumbnail is no longer in doneUpload.")
                                      : QStringLiteral(" is no longer in doneUpload.")));
            else
                setImportMessage(QStringLiteral("Upload Again: none of the ") +
                                 locale.toString(qlonglong(kept.size())) + QStringLiteral(" are still in doneUpload."));
            refreshDone(true);
            promise->finish();
            return;
        }
        if (m_queue->importProgress()) {
            setImportMessage(QStringLiteral("Still adding files — wait or cancel."));
            promise->finish();
            return;
        }
        QList<QUrl> urls;
        QStringList names;
        for (const auto &entry : c.complete)
            for (const DoneFile &file : entry) {
                urls << QUrl::fromLocalFile(file.path);
                names << nameOf(file.path);
            }
        if (c.complete.size() > 20)
            log(QN7UploadLogLevel::info, QStringLiteral("Upload Again: ") +
                                             locale.toString(qlonglong(c.complete.size())) +
                                             QStringLiteral(" item(s), ") + locale.toString(qlonglong(urls.size())) +
                                             QStringLiteral(" file(s)"));
        else
            log(QN7UploadLogLevel::info,
                QStringLiteral("Upload Again: ") + escapeLogText(names.join(QStringLiteral(" + "))));

        auto *import = new QFutureWatcher<QN7ImportResult>(this);
        connect(import, &QFutureWatcherBase::finished, this, [this, import, promise, c] {
            import->deleteLater();
            QN7ImportResult result;
            try {
                result = import->future().result();
            } catch (const QN7ImportError &) {
                // runImport has logged it; every done copy stays.
                promise->finish();
                return;
            }
            QSet<QString> back;
            for (const QUrl &url : std::as_const(result.imported))
                back.insert(url.fileName());
            QHash<QString, QString> renamedTo;
            for (const auto &rename : std::as_const(result.renamed))
                renamedTo.insert(rename.from, rename.to);
            auto isBack = [&](const QString &name) {
                return back.contains(name) || (renamedTo.contains(name) && back.contains(renamedTo.value(name)));
            };
            // Only copies that are now placed in the upload folder are deleted.
            QList<DoneFile> toDelete;
            int entriesToDelete = 0;
            for (const auto &entry : c.complete) {
                if (std::all_of(entry.begin(), entry.end(),
                                [&](const DoneFile &f) { return isBack(nameOf(f.path)); })) {
                    toDelete.append(entry);
                    ++entriesToDelete;
                }
            }
            QPointer<QN7UploadStation> self(this);
            QFuture<std::pair<QStringList, QStringList>> deletion =
                QtConcurrent::run(QN7Workers::pool(QN7Workers::Pool::userInitiated), [toDelete] {
                    QStringList failures, keptNewer;
                    for (const DoneFile &file : toDelete) {
                        QString error;
                        switch (QN7DoneFileIdentity::removeIfUnchanged(file.path, file.identity, &error)) {
                        case QN7DoneFileIdentity::Removal::removed:
                            break;
                        case QN7DoneFileIdentity::Removal::keptChanged:
                            keptNewer << nameOf(file.path);
                            break;
                        case QN7DoneFileIdentity::Removal::failed:
                            failures << nameOf(file.path) + QStringLiteral(": ") + error;
                            break;
                        }
                    }
                    return std::pair{failures, keptNewer};
                });
            auto *deleting = new QFutureWatcher<std::pair<QStringList, QStringList>>(this);
            connect(
                deleting, &QFutureWatcherBase::finished, this, [this, deleting, promise, c, result, entriesToDelete] {
                    deleting->deleteLater();
                    const auto [failures, keptNewer] = deleting->future().result();
                    for (const QString &failure : failures)
                        log(QN7UploadLogLevel::error, QStringLiteral("Upload Again: could not remove ") +
                                                          escapeLogText(failure) + QStringLiteral(" from doneUpload"));
                    for (const QString &name : keptNewer)
                        log(QN7UploadLogLevel::info,
                            QStringLiteral("Upload Again: kept ") + escapeLogText(name) +
                                QStringLiteral(" in doneUpload: a newer upload took its place"));
                    const QLocale locale;
                    QString message;
                    if (entriesToDelete == c.complete.size())
                        message = QStringLiteral("Uploading ") +
                                  (c.complete.size() == 1 ? c.completeNames.first()
                                                          : locale.toString(qlonglong(c.complete.size()))) +
                                  QStringLiteral(" again");
                    else
                        message = importSummary(result);
                    if (c.missing > 0)
                        message += QStringLiteral(" · ") + locale.toString(c.missing) +
                                   QStringLiteral(" no longer in doneUpload");
                    setImportMessage(message);
                    refreshDone(true);
                    promise->finish();
                });
            deleting->setFuture(deletion);
        });
        import->setFuture(runImport(urls));
    });
    watcher->setFuture(collect);
    return promise->future();
}
