// The queue's side of importing dropped files: what the import reads from the queue and what
// it hands back (new files, replaced files, wake-ups, progress).

#include "QN7UploadQueue_p.h"

#include "QN7ImportRunner.h"
#include "QN7LogText.h"

#include <QDir>

QN7ImportRunner *QN7UploadQueuePrivate::importRunner()
{
    if (importer)
        return importer;
    importer = new QN7ImportRunner(this);
    // Names in these lines are outside text.
    connect(importer, &QN7ImportRunner::logLine, this, [this](const QString &line) { log(qn7LogSafe(line)); });
    connect(importer, &QN7ImportRunner::progressChanged, this,
            [this](const std::optional<QN7ImportProgress> &p) { setImportProgress(p); });
    importer->setBusyFiles([this] {
        QList<QUrl> files;
        for (const QN7UploadJob *running : std::as_const(jobs))
            for (const QN7Entry &f : running->job().files())
                files.append(QUrl::fromLocalFile(f.path));
        return files;
    });
    // New content must become stable again and carries no retry delay of the old one.
    connect(importer, &QN7ImportRunner::fileReplaced, this, [this](const QUrl &url) {
        const QString path = QDir::cleanPath(url.toLocalFile());
        index.dropSeen(path);
        retries.forget(path);
        updateHold(path);
        model->refresh(path);
    });
    connect(importer, &QN7ImportRunner::fileAdded, this, [this](const QUrl &url) { fileAdded(url.toLocalFile()); });
    connect(importer, &QN7ImportRunner::wakeRequested, this, &QN7UploadQueuePrivate::wakeForImport);
    return importer;
}

void QN7UploadQueuePrivate::wakeForImport()
{
    // The new files are in the index already: a waiting pass schedules them without a listing.
    if (pass.busy()) {
        wakeWaiters();
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { runPass(false); }, Qt::QueuedConnection);
}

QFuture<QN7ImportResult> QN7UploadQueue::importFiles(const QList<QUrl> &urls)
{
    return d->importRunner()->importFiles(urls, d->config);
}

void QN7UploadQueue::cancelImport()
{
    if (d->importer)
        d->importer->cancelImport();
}

bool QN7UploadQueue::importCancelRequested() const
{
    return d->importer && d->importer->isCancelRequested();
}
