// Jobs: the start of an upload, its end, and the move of sent files into the done folder.
//
// A job stays in flight until its files have been moved: the move is file work (a copy when the
// done folder lies on another file system) and runs off the main thread, and while it runs the
// job must neither start again nor show as waiting.

#include "QN7UploadQueue.h"

#include "QN7HttpClient.h"
#include "QN7LogText.h"
#include "QN7UploadTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

namespace {

// Runs one upload job from start to end, keyed by job.key(). startJob records the job as in flight
// and hands it to the uploader, whose callbacks lead to onProgress and complete. A failed upload
// ends in complete; a successful one goes on to a worker thread for the move and returns through
// the event loop to finishMove, which turns moved files into done rows. Each hop compares the
// serial stored in m_inFlight, so a result that belongs to an ended or restarted job is dropped.
QThreadPool &movePool()
{
    // Created on first use and never deleted: QThreadPool's destructor waits for running work, and
    // a static object would do that at exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // At most two moves run at once; further ones queue in the pool.
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

QString namesOf(const QList<QN7UploadQueue::Entry> &files)
{
    QStringList names;
    for (const auto &f : files)
        names << f.name;
    return names.join(QStringLiteral(" + "));
}

constexpr qsizetype recentlyDoneLimit = 100;

} // namespace

void QN7UploadQueue::setUploader(Uploader uploader)
{
    // An empty function selects the real upload, so m_uploader can be called without a check.
    m_uploader = uploader ? std::move(uploader) : Uploader(&QN7UploadQueue::wireUpload);
}

void QN7UploadQueue::wireUpload(const Job &job, const QN7UploadConfig &config, QN7HttpClient *client,
                                QObject *context, std::function<void(qint64, qint64)> progress,
                                std::function<void(const QN7UploadOutcome &)> finished)
{
    const bool isMovie = job.primary.kind == QN7ItemKind::movie;
    // The primary file goes first, under the part name for its kind. A thumbnail follows under the
    // photo part name, so a movie job sends two parts in one request.
    QList<QN7Wire::FilePart> parts{
        {isMovie ? config.moviePartName : config.photoPartName, QUrl::fromLocalFile(job.primary.path)}};
    if (job.thumbnail)
        parts << QN7Wire::FilePart{config.photoPartName, QUrl::fromLocalFile(job.thumbnail->path)};
    QN7UploadTask *task = QN7Wire::upload(QUrl::fromLocalFile(job.primary.path), job.primary.code, parts,
                                          config, client, isMovie, {}, context);
    QObject::connect(task, &QN7UploadTask::progress, context,
                     [progress](QN7Progress p) { progress(p.bytesSent, p.totalBytes); });
    QObject::connect(task, &QN7UploadTask::finished, context, [task, finished](const QN7UploadOutcome &o) {
        // The task is still emitting this signal, so its deletion has to wait for the event loop.
        task->deleteLater();
        finished(o);
    });
}

void QN7UploadQueue::startJob(const Job &job)
{
    const QString key = job.key();
    m_attemptedThisPass.insert(key);
    const QList<Entry> files = job.files();
    // One time is taken for the whole job, so a movie and its thumbnail show the same last
    // attempt.
    const QDateTime now = QDateTime::currentDateTime();
    for (const Entry &f : files)
        m_lastAttempt.insert(f.path, now);
    // This copy travels with the job to finishMove, so a settings change during the upload cannot
    // switch its done folder or collision policy.
    const QN7UploadConfig config = m_config;
    const bool isMovie = job.primary.kind == QN7ItemKind::movie;
    log(QStringLiteral("QN7 POST ") + toString(job.primary.kind) + QLatin1Char(' ') + namesOf(files)
        + QStringLiteral(" code=") + job.primary.code + QStringLiteral(" -> ")
        + config.endpoint(isMovie).toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded));
    m_inFlightKinds.insert(key, job.primary.kind);
    QStringList paths;
    for (const Entry &f : files)
        paths << f.path;
    m_inFlightRows.insert(key, paths);
    jobProgressStarted(key, paths);
    // The serial is stored before the uploader is called, because the callbacks check it and an
    // uploader may answer before it returns.
    const quint64 serial = ++m_jobSerial;
    m_inFlight.insert(key, serial);

    QPointer<QN7UploadQueue> self(this);
    m_uploader(
        job, config, m_session, this,
        [self, key, serial](qint64 sent, qint64 total) {
            // If a key ran as serial 4 and was started again as 5, a late callback of run 4 finds
            // 5 here and is ignored. After endJob the lookup gives 0.
            if (self && self->m_inFlight.value(key) == serial)
                self->onProgress(key, sent, total);
        },
        [self, job, config, serial](const QN7UploadOutcome &outcome) {
            if (self && self->m_inFlight.value(job.key()) == serial)
                self->complete(job, outcome, config);
        });
}

void QN7UploadQueue::endJob(const Job &job)
{
    const QString key = job.key();
    m_inFlight.remove(key);
    m_inFlightKinds.remove(key);
    // The paths noted at the start are used, so progress is reset for the same files it was
    // started for.
    const QStringList files = m_inFlightRows.take(key);
    // Resets the files' progress objects and, with the last job, the speed.
    forgetProgress(key, files);
}

void QN7UploadQueue::complete(const Job &job, const QN7UploadOutcome &outcome, const QN7UploadConfig &config)
{
    if (const auto *error = std::get_if<QN7UploadError>(&outcome)) {
        endJob(job);
        const QString text = error->description();
        m_failedAt.insert(job.key(), Failure{monotonicNow(), QDateTime::currentDateTime(), text});
        log(QStringLiteral("QN7 FAIL ") + namesOf(job.files()) + QStringLiteral(": ") + qn7LogSafe(text));
        refreshJobRows(job);
        wakeWaiters();
        return;
    }
    const QN7Wire::Response response = std::get<QN7Wire::Response>(outcome);

    if (const std::optional<QString> problem = doneFolderProblem(config)) {
        // Moving into a folder that is listed again would send the file forever.
        QN7DoneMove::Result refused;
        // One empty destination per file makes finishMove treat them all as unmoved and record the
        // error, although the upload itself succeeded.
        refused.destinations.fill(std::nullopt, job.files().size());
        refused.error = *problem;
        finishMove(job, response, config, refused);
        return;
    }
    QList<QN7DoneMove::File> files;
    for (const Entry &f : job.files())
        files << QN7DoneMove::File{f.path, f.rel, f.kind};
    const QString done = QDir::cleanPath(config.doneFolder.toLocalFile());
    const QN7DoneCollision policy = config.doneCollision;
    const quint64 serial = m_inFlight.value(job.key());
    QPointer<QN7UploadQueue> self(this);
    // The worker gets copies of all it needs and only passes self along; the queue may be
    // destroyed while the move runs.
    movePool().start([=] {
        QN7DoneMove::Result moved = QN7DoneMove::run(files, done, policy);
        // The result is posted to the application object, which lives on the main thread, and self
        // is tested only there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                if (self && self->m_inFlight.value(job.key()) == serial)
                    self->finishMove(job, response, config, moved);
            },
            Qt::QueuedConnection);
    });
}

void QN7UploadQueue::finishMove(const Job &job, const QN7Wire::Response &response,
                                const QN7UploadConfig &config, const QN7DoneMove::Result &moved)
{
    endJob(job);
    const QList<Entry> files = job.files();
    const QString names = namesOf(files);
    const QString key = job.key();

    // One number serves all files of the job, so a movie and its thumbnail kept beside older files
    // stay recognisable as a pair.
    if (config.doneCollision == QN7DoneCollision::keepBoth && moved.number > 0) {
        QStringList saved;
        for (const Entry &f : files)
            saved << QN7DoneMove::candidateName(f.name, f.kind, moved.number);
        log(QStringLiteral("QN7 ") + names + QStringLiteral(" already in done — kept both, saved as ")
            + saved.join(QStringLiteral(" + ")));
    }

    for (qsizetype i = 0; i < files.size(); ++i) {
        // value() gives an empty optional past the end of the list, so a file without a reported
        // destination counts as not moved.
        const std::optional<QString> &dest = moved.destinations.value(i);
        if (!dest)
            continue;
        const Entry &f = files.at(i);
        m_sizeSeen.remove(f.path);
        fileRemoved(f.path);
        QN7UploadItem row;
        // The id is the path in the done folder, while fileName keeps the name that was sent; the
        // two differ when keepBoth renamed the file.
        row.id = *dest;
        row.fileName = f.name;
        row.kind = f.kind;
        row.code = f.code;
        row.state = QN7ItemState::done();
        // Read before the entry is removed below, or the done row would lose its time.
        if (const auto a = m_lastAttempt.constFind(f.path); a != m_lastAttempt.cend())
            row.lastAttempt = *a;
        m_lastAttempt.remove(f.path);
        m_recentlyDone.prepend(row);
        emit recentlyDoneChanged();
        // Done rows follow the sorted ones, newest first: with 5 sorted rows the new one goes in
        // at index 5.
        if (m_rowsInSync)
            rowsInsert(m_sorted.size(), row);
    }
    if (m_recentlyDone.size() > recentlyDoneLimit) {
        const qsizetype extra = m_recentlyDone.size() - recentlyDoneLimit;
        // The oldest rows are at the end. With 102 entries, extra is 2 and indices 100 and 101 go;
        // the same number leaves the tail of m_rows.
        m_recentlyDone.remove(recentlyDoneLimit, extra);
        emit recentlyDoneChanged();
        if (m_rowsInSync)
            rowsRemove(m_rows.size() - extra, extra);
    }

    if (!moved.error.isEmpty()) {
        // The prefix tells this apart from a failed upload. Files that did move were already
        // recorded as done in the loop above.
        m_failedAt.insert(key, Failure{monotonicNow(), QDateTime::currentDateTime(),
                                       QStringLiteral("Uploaded, but move to done failed: ") + moved.error});
        log(QStringLiteral("QN7 move-to-done FAILED ") + names + QStringLiteral(": ") + moved.error);
    } else {
        m_failedAt.remove(key);
        // Both server values are optional; with message "stored" and host "h1" the line ends in
        // "(server: stored @ h1)", with neither the bracket is left out.
        QStringList server;
        if (response.message && !response.message->isEmpty())
            server << qn7LogSafe(*response.message);
        if (response.host)
            server << QStringLiteral("@ ") + qn7LogSafe(*response.host);
        QString line = QStringLiteral("QN7 OK ") + names + QStringLiteral(" -> done");
        if (!server.isEmpty())
            line += QStringLiteral(" (server: ") + server.join(QLatin1Char(' ')) + QLatin1Char(')');
        log(line);
    }
    // Comes after m_failedAt is settled, so the rows are refreshed against the final result.
    refreshJobRows(job);
    wakeWaiters();
}

void QN7UploadQueue::refreshJobRows(const Job &job)
{
    // The pairing may have changed while the job ran: the thumbnail that now pairs with the
    // movie shows the movie's state too.
    for (const Entry &f : job.files()) {
        // Files that moved have left the index and are skipped; after a failure they are still
        // there.
        if (const auto it = m_index.constFind(f.path); it != m_index.cend()) {
            // A copy, so the second call does not depend on the iterator surviving the first.
            const Entry e = *it;
            refreshRow(e);
            refreshPartner(e);
        }
    }
}
