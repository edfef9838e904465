// Jobs as the queue sees them: their start, their end, the rows they change, the files they
// move away, and the byte progress they report.
//
// A job stays running until its files have been moved: while the move runs it must neither
// start again nor show as waiting.

#include "QN7UploadQueue_p.h"

#include "QN7DoneMoveHooks.h"
#include "QN7FileOps.h"

#include "QN7LogText.h"
#include "QN7Naming.h"
#include "WorkerPools.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QScopeGuard>

#include <sys/stat.h>

namespace {

QString namesOf(const QList<QN7Entry> &files)
{
    QStringList names;
    for (const auto &f : files)
        names << f.name;
    return names.join(QStringLiteral(" + "));
}

QList<QUrl> urlsOf(const QList<QN7Entry> &files)
{
    QList<QUrl> urls;
    for (const QN7Entry &f : files)
        urls << QUrl::fromLocalFile(f.path);
    return urls;
}

constexpr qsizetype recentlyDoneLimit = 100;

} // namespace

// ---- rows -----------------------------------------------------------------------------------

QN7UploadItem QN7UploadQueuePrivate::makeItem(const QN7Entry &entry) const
{
    QN7UploadItem item;
    const QString *key = nullptr;
    item.state = QN7ItemState::queued();
    switch (entry.kind) {
    case QN7ItemKind::photo:
        key = &entry.path;
        break;
    case QN7ItemKind::movie:
        if (index.thumbnailFor(entry.pairKey))
            key = &entry.path;
        else
            item.state = QN7ItemState::waitingForThumbnail();
        break;
    case QN7ItemKind::movieThumbnail:
        if (const QN7Entry *movie = index.movieFor(entry.pairKey); !movie) {
            item.state = QN7ItemState::waitingForMovie();
        } else if (const QN7Entry *paired = index.thumbnailFor(entry.pairKey); paired && paired->path == entry.path) {
            // The thumbnail that goes with the movie shows the movie's job.
            key = &movie->path;
        }
        break;
    }
    if (key) {
        if (jobs.contains(*key)) {
            item.state = QN7ItemState::uploading();
        } else if (const QN7RetryBook::Failure *f = retries.failure(*key)) {
            item.state = QN7ItemState::failed(f->message);
            if (!retries.isHeld(*key))
                item.nextAttempt = f->wallAt.addMSecs(qint64(config.retryDelaySeconds * 1000.0));
        }
    }
    item.id = entry.path;
    item.fileName = entry.name;
    item.kind = entry.kind;
    item.code = entry.code;
    if (const auto a = lastAttempt.constFind(entry.path); a != lastAttempt.cend())
        item.lastAttempt = *a;
    return item;
}

void QN7UploadQueuePrivate::refreshJobRows(const QN7Job &job)
{
    // The pairing may have changed while the job ran: the thumbnail that now pairs with the
    // movie shows the movie's state too.
    for (const QN7Entry &f : job.files()) {
        model->refresh(f.path);
        if (f.kind == QN7ItemKind::movie) {
            if (const QN7Entry *t = index.thumbnailFor(f.pairKey); t && t->path != f.path)
                model->refresh(t->path);
        } else if (f.kind == QN7ItemKind::movieThumbnail) {
            if (const QN7Entry *m = index.movieFor(f.pairKey))
                model->refresh(m->path);
        }
    }
}

// ---- the index as the queue changes it ------------------------------------------------------

void QN7UploadQueuePrivate::updateHold(const QString &key)
{
    const bool held =
        jobs.contains(key) || retries.isWaiting(key) || (attemptedThisPass.contains(key) && !retries.failure(key));
    index.setHeld(key, held);
}

void QN7UploadQueuePrivate::removeEntry(const QString &path)
{
    if (index.remove(path))
        dropProgressObject(path);
}

void QN7UploadQueuePrivate::fileAdded(const QString &pathIn)
{
    const QString path = QDir::cleanPath(pathIn);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const std::optional<QN7ItemKind> kind = QN7Naming::kind(name, config.movieExtensions);
    if (!kind)
        return;
    if (!qn7IsCleanName(name)) {
        log(QStringLiteral("QN7 left in place, name not valid UTF-8 or holds a control character: ") +
            qn7LogSafe(path));
        return;
    }
    qint64 size = -1;
    qint64 mdate = QN7Entry::unknownTime;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        size = qint64(st.st_size);
        mdate = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    const QString base = QDir::cleanPath(config.forUploadFolder.toLocalFile());
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    const QString rel = path.startsWith(prefix) ? path.mid(prefix.size()) : name;
    const QN7Entry entry = QN7Entry::make(path, rel, *kind, size, mdate);
    index.insert(entry);
    if (pass.listing()) {
        addedDuringListing.insert(path, entry);
        removedDuringListing.remove(path);
    }
    index.noteSeen(entry, qn7MonotonicNow(), config.stableSeconds);
}

void QN7UploadQueuePrivate::fileRemoved(const QString &path)
{
    removeEntry(path);
    index.setStable(path, false);
    if (pass.listing()) {
        removedDuringListing.insert(path);
        addedDuringListing.remove(path);
    }
}

// ---- jobs -----------------------------------------------------------------------------------

void QN7UploadQueuePrivate::startJob(const QN7Job &job)
{
    const QString key = job.key();
    attemptedThisPass.insert(key);
    const QList<QN7Entry> files = job.files();
    const bool isMovie = job.primary.kind == QN7ItemKind::movie;
    // The service took these very files and only their move failed: the move is what is tried
    // again. A file replaced or written since is new work, and goes out again.
    std::shared_ptr<const QN7AcceptedUpload> before;
    if (const QN7RetryBook::Failure *failure = retries.failure(key);
        failure && failure->accepted && failure->accepted->covers(job))
        before = failure->accepted;
    QN7UploadJob::Uploader upload = uploader;
    if (before) {
        log(QStringLiteral("QN7 move-to-done again ") + namesOf(files) +
            (job.thumbnail ? QStringLiteral(": the service has both, not sent again")
                           : QStringLiteral(": the service has it, not sent again")));
        upload = [before](const QN7Job &, const QN7UploadConfig &, QN7HttpClient *, QObject *context,
                          std::function<void(qint64, qint64)>, QN7UploadJob::Finished finished) {
            QMetaObject::invokeMethod(
                context, [before, finished] { finished(QN7UploadOutcome(before->response), before->sent); },
                Qt::QueuedConnection);
        };
        movingAgain.insert(key, before);
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        for (const QN7Entry &f : files)
            lastAttempt.insert(f.path, now);
        // The endpoint as sent (percent-encoded), never with a user name or password in it.
        log(QStringLiteral("QN7 POST ") + toString(job.primary.kind) + QLatin1Char(' ') + namesOf(files) +
            QStringLiteral(" code=") + job.primary.code + QStringLiteral(" -> ") +
            config.endpoint(isMovie).toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded));
    }
    if (isMovie)
        ++runningMovies;
    progress->jobStarted(QUrl::fromLocalFile(key), urlsOf(files));

    auto *running = new QN7UploadJob(job, config, session, uploadOptions, upload, this);
    running->setJournalFolder(moveJournalFolder);
    if (before)
        running->setSentAs({before->sentWith.account, before->sentWith.locationID,
                            QDateTime::fromSecsSinceEpoch(before->answeredAt.toSecsSinceEpoch(), Qt::UTC)});
    jobs.insert(key, running);
    updateHold(key);
    connect(running, &QN7UploadJob::progress, this,
            [this, key](qint64 sent, qint64 total) { progress->onProgress(QUrl::fromLocalFile(key), sent, total); });
    connect(running, &QN7UploadJob::finished, this,
            [this, running](const QN7UploadJob::Outcome &outcome) { jobFinished(running, outcome); });
    running->start();
    refreshJobRows(job);
}

void QN7UploadQueuePrivate::jobFinished(QN7UploadJob *running, const QN7UploadJob::Outcome &outcome)
{
    const QN7Job job = running->job();
    const QString key = job.key();
    // The move's intent goes once its files are recorded as done (below), not before: a stop
    // in between finds it at the next start, which records them then.
    const std::shared_ptr<QN7MoveJournal::KeptRecord> intent = outcome.move ? outcome.move->intent : nullptr;
    const auto dropIntent = qScopeGuard([this, &intent, &outcome] {
        if (intent)
            settleMoveRecord(intent, outcome.move->intentJob, outcome.move->removedFrom);
    });
    if (jobs.value(key) != running)
        return;
    jobs.remove(key);
    const std::shared_ptr<const QN7AcceptedUpload> before = movingAgain.take(key);
    running->deleteLater();
    if (job.primary.kind == QN7ItemKind::movie)
        --runningMovies;
    // Resets the files' progress objects and, with the last job, the speed.
    progress->jobEnded(QUrl::fromLocalFile(key), urlsOf(job.files()));
    for (const QN7Entry &f : job.files())
        progressPaths.remove(f.path);

    if (const auto *error = std::get_if<QN7UploadError>(&outcome.upload)) {
        const QString text = error->description();
        retries.fail(key, {qn7MonotonicNow(), QDateTime::currentDateTime(), text, before});
        log(QStringLiteral("QN7 FAIL ") + namesOf(job.files()) + QStringLiteral(": ") + qn7LogSafe(text));
        const QN7UploadError failure = *error;
        const QN7UploadConfig sentWith = running->config();
        updateHold(key);
        refreshJobRows(job);
        wakeWaiters();
        Q_EMIT q->uploadFailed(failure, sentWith);
        return;
    } else {
        const QN7DoneMove::Result moved = outcome.move.value_or(QN7DoneMove::Result{});
        // Said once per cause, and again when it works.
        QN7LoggedCondition::Change journal = QN7LoggedCondition::Change::none;
        if (outcome.move)
            journal = journalProblem.note(moved.journalError.isEmpty() ? std::optional<QString>()
                                                                       : std::optional<QString>(moved.journalError));
        if (journal == QN7LoggedCondition::Change::ended)
            log(QStringLiteral("QN7 moves into done are recorded again"));
        else if (journal != QN7LoggedCondition::Change::none)
            log(QStringLiteral("QN7 can't record moves into done in ") + moveJournalFolder + QStringLiteral(" — ") +
                moved.journalError +
                QStringLiteral("; a stop in the middle of a move would not be mended at the next start"));
        recordDone(*running, moved, before.get());
        if (!moved.gone.isEmpty()) {
            // Deleted or renamed by the person while it waited for its move: there is nothing to
            // move, and nothing to send again under this name (a new name is new work, which the
            // folder's watch reports).
            retries.forget(key);
            QString line = QStringLiteral("QN7 ") + qn7LogSafe(moved.gone) +
                           QStringLiteral(" is no longer in forUpload — not moved to done");
            QStringList staying;
            for (const QN7Entry &f : job.files()) {
                if (f.name == moved.gone)
                    fileRemoved(f.path);
                else
                    staying << qn7LogSafe(f.name);
            }
            if (!staying.isEmpty())
                line +=
                    QStringLiteral("; ") + staying.join(QStringLiteral(" + ")) + QStringLiteral(" stays in forUpload");
            log(line);
        } else if (!moved.changed.isEmpty()) {
            // Another file lies under the sent one's name: it is new work, and nothing of the job
            // counts as done. It waits to be stable and goes as any new file.
            retries.forget(key);
            log(QStringLiteral("QN7 ") + qn7LogSafe(moved.changed) +
                QStringLiteral(
                    " changed after it was sent — not moved to done, it stays in forUpload to be sent again"));
            relistRequest();
        } else if (!moved.error.isEmpty()) {
            const QString text = QStringLiteral("Uploaded, but move to done failed: ") + moved.error;
            QString line =
                QStringLiteral("QN7 move-to-done FAILED ") + namesOf(job.files()) + QStringLiteral(": ") + moved.error;
            if (!moved.putBack.isEmpty())
                line += QStringLiteral(" — ") + moved.putBack.join(QStringLiteral(" + ")) +
                        QStringLiteral(" had moved and went back");
            line +=
                job.thumbnail ? QStringLiteral("; both stay in forUpload") : QStringLiteral("; it stays in forUpload");
            // The service has the files: a retry moves them, it does not send them again.
            std::shared_ptr<const QN7AcceptedUpload> accepted = before;
            if (!accepted)
                accepted = QN7AcceptedUpload::make(job, outcome.sentFiles, std::get<QN7Wire::Response>(outcome.upload),
                                                   running->config(), outcome.answeredAt);
            if (moved.lasting) {
                // Moving again would end the same way: the file is held with its reason until
                // it, the settings or the program change, or the person asks.
                retries.hold(key, {qn7MonotonicNow(), QDateTime::currentDateTime(), text, accepted});
                line += QStringLiteral(", held (not sent again)");
            } else {
                retries.fail(key, {qn7MonotonicNow(), QDateTime::currentDateTime(), text, accepted});
                if (accepted)
                    line += QStringLiteral(", to be moved again (not sent again)");
            }
            log(line);
        } else {
            retries.forget(key);
            const QN7Wire::Response &response = before ? before->response : std::get<QN7Wire::Response>(outcome.upload);
            QStringList server;
            if (response.message && !response.message->isEmpty())
                server << qn7LogSafe(*response.message);
            if (response.host)
                server << QStringLiteral("@ ") + qn7LogSafe(*response.host);
            QString line = QStringLiteral("QN7 OK ") + namesOf(job.files()) + QStringLiteral(" -> done");
            if (!server.isEmpty())
                line += QStringLiteral(" (server: ") + server.join(QLatin1Char(' ')) + QLatin1Char(')');
            log(line);
        }
    }
    updateHold(key);
    refreshJobRows(job);
    wakeWaiters();
}

void QN7UploadQueuePrivate::recordDone(const QN7UploadJob &running, const QN7DoneMove::Result &moved,
                                       const QN7AcceptedUpload *before)
{
    const QList<QN7Entry> files = running.job().files();
    if (!moved.moved())
        return;
    if (running.config().doneCollision == QN7DoneCollision::keepBoth && moved.number > 0) {
        // Said once the files really lie under their new names.
        QStringList saved;
        for (const std::optional<QString> &dest : moved.destinations)
            saved << (dest ? dest->mid(dest->lastIndexOf(QLatin1Char('/')) + 1) : QString());
        log(QStringLiteral("QN7 ") + namesOf(files) + QStringLiteral(" already in done — kept both, saved as ") +
            saved.join(QStringLiteral(" + ")));
    }
    // A move tried again later records the upload the service took: its account, location and time.
    if (before)
        addDoneRows(files, moved.destinations, before->sentWith, QN7MovedJob{moved.move, before->answeredAt});
    else
        addDoneRows(files, moved.destinations, running.config(), QN7MovedJob{moved.move, {}});
}

void QN7UploadQueuePrivate::addDoneRows(const QList<QN7Entry> &files, const QList<std::optional<QString>> &destinations,
                                        const QN7UploadConfig &sentWith, const QN7MovedJob &move)
{
    QList<QN7UploadItem> added;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const std::optional<QString> &dest = destinations.value(i);
        if (!dest)
            continue;
        const QN7Entry &f = files.at(i);
        index.dropSeen(f.path);
        fileRemoved(f.path);
        QN7UploadItem row;
        row.id = *dest;
        row.fileName = f.name;
        row.kind = f.kind;
        row.code = f.code;
        row.state = QN7ItemState::done();
        if (const auto a = lastAttempt.constFind(f.path); a != lastAttempt.cend())
            row.lastAttempt = *a;
        lastAttempt.remove(f.path);
        model->addDone(row, recentlyDoneLimit);
        added << row;
    }
    if (added.isEmpty())
        return;
    Q_EMIT q->uploadDone(added, sentWith, move);
    Q_EMIT q->recentlyDoneChanged();
}

void QN7UploadQueuePrivate::sweepLooseTemporaries(const QN7LooseTemporaries &loose)
{
    QPointer<QN7UploadQueuePrivate> self(this);
    WorkerPools::start(WorkerPools::Pool::listing, [self, loose] {
        const QString note = loose.sweep();
        if (note.isEmpty())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, note] {
                if (self)
                    self->log(qn7LogSafe(note));
            },
            Qt::QueuedConnection);
    });
}

void QN7UploadQueuePrivate::applyRecovery(const QN7MoveJournal::Recovery &recovery)
{
    for (const QString &note : recovery.notes)
        log(qn7LogSafe(note));
    // The first listing has been made (it comes with this result): the walk of the whole done
    // folder goes behind it, so that years of done photos never delay the first upload.
    if (recovery.looseTemporaries)
        sweepLooseTemporaries(*recovery.looseTemporaries);
    if (recovery.done.isEmpty()) {
        if (doneRecords.settled)
            doneRecords.settled();
        return;
    }
    if (!doneRecords.whenReadable) {
        recordRecovered(recovery.done);
        return;
    }
    // The done records are read in the background: what they hold decides what is recorded.
    doneRecords.whenReadable([self = QPointer<QN7UploadQueuePrivate>(this), done = recovery.done] {
        if (self)
            self->recordRecovered(done);
    });
}

void QN7UploadQueuePrivate::recordRecovered(const QList<QN7MoveJournal::Recovered> &done)
{
    QStringList records;
    QStringList syncFirst;
    for (const QN7MoveJournal::Recovered &r : done) {
        // Recorded before the stop by this very move (its identity is in the done records, not
        // an earlier file's of that name): its records stand, with the account and time it was
        // sent with, and what the person did to its files since is no news.
        bool recordedBefore = false;
        if (!r.move.isNull() && doneRecords.recordedBy)
            for (const QN7MoveJournal::File &f : r.files)
                recordedBefore = recordedBefore || doneRecords.recordedBy(f.target, r.move);
        if (!recordedBefore) {
            for (const QString &note : r.notes)
                log(qn7LogSafe(note));
            QList<QN7Entry> files;
            QList<std::optional<QString>> destinations;
            for (qsizetype i = 0; i < r.files.size(); ++i) {
                const QN7MoveJournal::File &f = r.files.at(i);
                files << QN7Entry::make(f.source, f.rel, f.kind, f.sent.size, f.sent.modifiedNs);
                const QString destination = r.destinations.value(i);
                destinations << (destination.isEmpty() ? std::nullopt : std::optional<QString>(destination));
            }
            // Recorded as it was sent: the account, location and time of the service's answer
            // that the record kept. A record of an older build kept none: the settings of now.
            QN7UploadConfig sentWith = config;
            QN7MovedJob moved{r.move, {}};
            if (r.sentAs) {
                sentWith.account = r.sentAs->account;
                sentWith.locationID = r.sentAs->locationID;
                moved.answeredAt = r.sentAs->answeredAt;
            }
            addDoneRows(files, destinations, sentWith, moved);
        }
        if (!r.record.isEmpty() && !records.contains(r.record))
            records << r.record;
        for (const QString &folder : r.syncFirst)
            if (!syncFirst.contains(folder))
                syncFirst << folder;
    }
    // Every job found finished is recorded as done now: their records may go (a stop before this
    // found them again).
    if (!records.isEmpty())
        releaseMoveRecords(records, syncFirst);
    if (doneRecords.settled)
        doneRecords.settled();
}

void QN7UploadQueuePrivate::settleMoveRecord(const std::shared_ptr<QN7MoveJournal::KeptRecord> &intent, int job,
                                             const QStringList &syncFirst)
{
    // Like a release, the job's mark waits until its done records are durable: a mark that
    // outlived them in a power cut would leave its files in done, recorded nowhere.
    auto settle = [intent, job, syncFirst] {
        WorkerPools::start(WorkerPools::Pool::move, [intent, job, syncFirst] {
            QN7DoneMoveHooks::at(QN7DoneMoveHooks::Step::recorded, intent->path());
            if (intent->jobRecorded(job) == QN7MoveJournal::KeptRecord::Then::keep)
                return;
            // A folder that cannot be synced keeps the record: the next start finds it, and the
            // done records its moves made tell it that nothing is left to record.
            for (const QString &folder : syncFirst)
                if (!QN7FileOps::syncFolder(folder))
                    return;
            QN7MoveJournal::removeRecord(intent->path());
        });
    };
    if (recordRelease)
        recordRelease(std::move(settle));
    else
        settle();
}

void QN7UploadQueuePrivate::releaseMoveRecords(const QStringList &records, const QStringList &syncFirst)
{
    // The unlink waits on the file system's journal behind the moves' syncs, so it runs with the
    // moves, not here.
    auto release = [records, syncFirst] {
        WorkerPools::start(WorkerPools::Pool::move, [records, syncFirst] {
            QN7DoneMoveHooks::at(QN7DoneMoveHooks::Step::recorded, records.value(0));
            for (const QString &folder : syncFirst)
                if (!QN7FileOps::syncFolder(folder))
                    return; // kept for the next start, as above
            for (const QString &record : records)
                QN7MoveJournal::removeRecord(record);
        });
    };
    if (recordRelease)
        recordRelease(std::move(release));
    else
        release();
}

// ---- progress objects -----------------------------------------------------------------------

QSharedPointer<QN7ItemProgress> QN7UploadQueuePrivate::progressObject(const QString &path)
{
    progressPaths.insert(path);
    return progress->progressObject(QUrl::fromLocalFile(path));
}

void QN7UploadQueuePrivate::dropProgressObject(const QString &path)
{
    if (!progressPaths.contains(path))
        return;
    // A running job still shows its progress there; its end lets go of it.
    for (const QN7UploadJob *running : std::as_const(jobs))
        for (const QN7Entry &f : running->job().files())
            if (f.path == path)
                return;
    progressPaths.remove(path);
    // Ending a "job" that only this file makes, and that no running job carries, resets the
    // file's object to none and lets go of it.
    const QUrl url = QUrl::fromLocalFile(path);
    progress->jobEnded(url, {url});
}

void QN7UploadQueuePrivate::pruneProgressObjects()
{
    const QList<QString> paths(progressPaths.cbegin(), progressPaths.cend());
    for (const QString &path : paths)
        if (!index.contains(path))
            dropProgressObject(path);
}
