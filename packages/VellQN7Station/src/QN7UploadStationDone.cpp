// The station's done list and done records: the refresh of the done-folder model, the pruning
// of the done index after scans, and the done recorder that records every file the queue moves
// into the done folder and hands it on to the done list.

#include "QN7UploadStation_p.h"

#include "QN7UploadQueue.h"

#include <QDir>

#include <memory>

DoneUploadsModel *QN7UploadStation::done() const
{
    return d->done;
}
const std::shared_ptr<QN7DoneIndex> &QN7UploadStation::doneIndex() const
{
    return d->doneIndex;
}
bool QN7UploadStation::isDoneIndexLoaded() const
{
    return !d->doneIndex || d->doneIndex->isLoaded();
}
int QN7UploadStation::doneListLimit() const
{
    return d->doneListLimit;
}
int QN7UploadStation::doneIndexRevision() const
{
    return d->recorder->revision();
}

void QN7UploadStation::setDoneListLimit(int limit)
{
    if (limit == d->doneListLimit)
        return;
    d->doneListLimit = limit;
    Q_EMIT doneListLimitChanged();
}

void QN7UploadStation::refreshDone(bool force)
{
    d->done->refresh(d->queue->config().doneFolder, d->doneListLimit, force);
    if (!d->doneIndex)
        return;
    // Only a scan that read the folder says which files are gone: before the first one, or
    // after one that failed, pruning would drop the records of files that are still there.
    if (d->done->isLoaded() && d->done->lastScanSucceeded())
        d->doneIndex->prune(d->done->fileNames(), QN7UploadStationPrivate::donePruneAgeSeconds);
}

void QN7UploadStationPrivate::startDoneRecords()
{
    // Every refresh rereads the folder; one line per cause is enough, and a read that works
    // again lets the next failure be told anew.
    auto lastFailure = std::make_shared<QString>();
    QObject::connect(done, &DoneUploadsModel::scanFailed, q,
                     [this, lastFailure](const QString &folder, const QString &reason) {
                         const QString line = QStringLiteral("Can't read the done folder ") + QDir::cleanPath(folder) +
                                              QStringLiteral(" — ") + reason +
                                              QStringLiteral("; the done list keeps what it showed");
                         if (line == *lastFailure)
                             return;
                         *lastFailure = line;
                         log(QN7UploadLogLevel::error, line);
                     });
    QObject::connect(done, &DoneUploadsModel::scanFinished, q, [lastFailure](bool ok) {
        if (ok)
            lastFailure->clear();
    });
    if (doneIndex && !doneIndex->isLoaded())
        QObject::connect(doneIndex.get(), &QN7DoneIndex::loaded, q, [this] {
            // The labels and records the views show come with it; a prune held back until now
            // runs with the last scan's names.
            if (done->isLoaded() && done->lastScanSucceeded())
                doneIndex->prune(done->fileNames(), donePruneAgeSeconds);
            recorder->raiseRevision();
        });
    recorder = new QN7DoneRecorder(queue, doneIndex, setID, q);
    QObject::connect(recorder, &QN7DoneRecorder::revisionChanged, q, &QN7UploadStation::doneIndexRevisionChanged);
    // One way from the move to the list: the recorder has made the records, the done list places
    // each moved file as one row, and the folder watches know these changes as the station's own
    // (reading a folder again stays for changes made outside the program).
    QObject::connect(recorder, &QN7DoneRecorder::recorded, done, [this](const QList<QN7UploadItem> &rows) {
        ownMoves.noteDone(rows);
        QStringList paths;
        for (const QN7UploadItem &row : rows)
            paths << row.id;
        done->addMoved(paths);
    });
}

void QN7UploadStation::recordDone()
{
    d->recorder->record();
}

std::optional<QN7DoneRecord> QN7UploadStation::doneRecord(const DoneUploadEntry &entry) const
{
    return d->doneIndex ? d->doneIndex->record(entry.fileName) : std::nullopt;
}
