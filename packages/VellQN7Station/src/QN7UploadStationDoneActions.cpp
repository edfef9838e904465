// The station's done-folder actions, Move to Trash and Upload Again: their fences, the jobs that
// do the work, and what the station says when a job has finished.

#include "QN7UploadStation_p.h"

#include "QN7Naming.h"
#include "QN7UploadAgainJob.h"
#include "QN7UploadQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPromise>

namespace {

// Already finished when returned, so a call that has nothing to do or is refused can be awaited
// like a real one. It carries no error; a refusal shows only in the import message.
QFuture<void> finishedFuture()
{
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}

} // namespace

// The default for `removeDoneFile`, which is called off the main thread, so it touches no station
// state. `error` may be null and is written only on failure.
bool QN7UploadStation::trashDoneFile(const QString &path, QString *error)
{
    QFile file(path);
    if (file.moveToTrash())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

const std::optional<std::pair<int, int>> &QN7UploadStation::removeProgress() const
{
    return d->removeProgress;
}

// Goes up by one for each removal job that finishes, even if some files failed; refused calls
// leave it alone.
int QN7UploadStation::removalRefreshCount() const
{
    return d->removalRefreshCount;
}

// The new value is stored before the signal, so a slot that reads `removeProgress()` sees it.
// Equal values emit nothing.
void QN7UploadStationPrivate::setRemoveProgress(const std::optional<std::pair<int, int>> &progress)
{
    if (progress == removeProgress)
        return;
    removeProgress = progress;
    Q_EMIT q->removeProgressChanged();
}

QFuture<void> QN7UploadStation::moveToTrash(const QList<QUrl> &doneFiles)
{
    if (doneFiles.isEmpty())
        return finishedFuture();
    if (d->queue->importProgress()) {
        d->setImportMessage(QStringLiteral("Still adding files — wait or cancel."));
        return finishedFuture();
    }
    if (d->removeProgress) {
        d->setImportMessage(QStringLiteral("Still removing files — wait for it to finish."));
        return finishedFuture();
    }
    QStringList paths;
    for (const QUrl &url : doneFiles)
        paths << url.toLocalFile();
    // Set before the job starts, because this value is the fence that a second call meets above.
    // Three files give {0, 3}.
    d->setRemoveProgress(std::pair{0, int(paths.size())});
    d->setImportMessage(std::nullopt);

    auto *job =
        new QN7MoveToTrashJob(paths, d->queue->config().movieExtensions, d->removeDoneFile, d->logFunction, this);
    // Shared with the finished handler, since the promise has to outlive this function.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // A report arriving after the finished handler has cleared the progress is dropped. Setting it
    // again would leave the fence closed to every later removal.
    connect(job, &QN7DoneActionJob::progress, this, [this](int completed, int total) {
        if (d->removeProgress)
            d->setRemoveProgress(std::pair{completed, total});
    });
    connect(job, &QN7MoveToTrashJob::finished, this, [this, promise](const QN7MoveToTrashJob::Result &tally) {
        const QLocale locale;
        QString message = QStringLiteral("Moved ") + locale.toString(tally.rows) + QStringLiteral(" to the Trash");
        if (!tally.failures.isEmpty())
            message += QStringLiteral(" · ") + locale.toString(qlonglong(tally.failures.size())) +
                       QStringLiteral(" failed (see log)");
        d->setImportMessage(message);
        // Cleared before the count signal and the refresh, so whoever reacts to those finds the
        // fence open. The promise finishes last, when all of this state is in place.
        d->setRemoveProgress(std::nullopt);
        ++d->removalRefreshCount;
        Q_EMIT removalRefreshCountChanged();
        refreshDone(true);
        promise->finish();
    });
    job->start();
    return promise->future();
}

QFuture<void> QN7UploadStation::uploadAgain(const QList<QUrl> &doneFiles)
{
    const QStringList movieExtensions = d->queue->config().movieExtensions;
    // A thumbnail goes back only with its movie; files of no kind not at all.
    QStringList kept;
    for (const QUrl &url : doneFiles) {
        const auto kind = QN7Naming::kind(url.fileName(), movieExtensions);
        if (kind == QN7ItemKind::photo || kind == QN7ItemKind::movie)
            kept << url.toLocalFile();
    }
    // A selection of thumbnails alone ends here, without a message.
    if (kept.isEmpty())
        return finishedFuture();
    if (d->removeProgress) {
        d->setImportMessage(QStringLiteral("Still removing files — wait for it to finish."));
        return finishedFuture();
    }

    // The job may ask after the queue is gone; the guarded pointer then answers that no import is
    // running. The import fence is handed to the job instead of being checked here, and comes back
    // as `importRunning`.
    QPointer<QN7UploadQueue> queue(d->queue);
    auto *job = new QN7UploadAgainJob(
        kept, movieExtensions, [queue] { return queue && queue->importProgress(); },
        [this](const QList<QUrl> &files) { return d->runImport(files); }, d->logFunction, this);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    connect(job, &QN7UploadAgainJob::finished, this, [this, promise, kept](const QN7UploadAgainJob::Result &r) {
        using Outcome = QN7UploadAgainJob::Result::Outcome;
        const QLocale locale;
        switch (r.outcome) {
        case Outcome::gone:
            // Counts the files kept above, not the whole selection: two movies chosen with their
            // two thumbnails read "none of the 2".
            if (kept.size() == 1)
                d->setImportMessage(QStringLiteral("Upload Again: ") + QFileInfo(kept.first()).fileName() +
                                    (r.singleMovieLacksThumbnail
                                         ? QStringLiteral("'s thumbnail is no longer in doneUpload.")
                                         : QStringLiteral(" is no longer in doneUpload.")));
            else
                d->setImportMessage(QStringLiteral("Upload Again: none of the ") +
                                    locale.toString(qlonglong(kept.size())) +
                                    QStringLiteral(" are still in doneUpload."));
            refreshDone(true);
            break;
        case Outcome::importRunning:
            d->setImportMessage(QStringLiteral("Still adding files — wait or cancel."));
            break;
        // No message is set here, as `runImport` writes only to the log, so the previous text
        // stays.
        case Outcome::importFailed:
        case Outcome::cancelled:
            // The import step has logged a failure; every done copy stays.
            break;
        case Outcome::uploaded: {
            const qsizetype complete = r.completeNames.size();
            QString message;
            // With equal counts, one name gives "Uploading CLIP.MP4 again" and three give
            // "Uploading 3 again". Otherwise the import's own summary tells what differed.
            if (r.entriesBack == complete)
                message = QStringLiteral("Uploading ") +
                          (complete == 1 ? r.completeNames.first() : locale.toString(qlonglong(complete))) +
                          QStringLiteral(" again");
            else
                message = importSummary(r.import);
            // Added to either wording, as in "Uploading 3 again · 1 no longer in doneUpload".
            if (r.missing > 0)
                message +=
                    QStringLiteral(" · ") + locale.toString(r.missing) + QStringLiteral(" no longer in doneUpload");
            d->setImportMessage(message);
            refreshDone(true);
            break;
        }
        }
        // Reached after every outcome, so the future tells only that the job has ended, not how.
        promise->finish();
    });
    job->start();
    return promise->future();
}
