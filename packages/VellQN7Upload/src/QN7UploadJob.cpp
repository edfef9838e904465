/*
 * Takes one job from upload to move with three flags that are set and never cleared: m_started,
 * m_moving once the service accepted, and m_ended. The uploader's answer and a cancellation both
 * arrive in uploaded(), which either ends the job or submits the move; moved() then reports its
 * result. The journal folder and the sent-as record are read in uploaded(), so they have to be set
 * before the answer comes.
 */
#include "QN7UploadJob.h"

#include "QN7DoneMoveHooks.h"

#include "QN7FolderLister.h"
#include "QN7HttpClient.h"
#include "QN7MoveLane.h"
#include "QN7UploadTask.h"

#include <QCoreApplication>
#include <QDir>

QN7UploadJob::QN7UploadJob(const QN7Job &job, const QN7UploadConfig &config, QN7HttpClient *client,
                           const QN7Wire::UploadOptions &options, Uploader uploader, QObject *parent)
    : QObject(parent)
    , m_job(job)
    , m_config(config)
    , m_client(client)
    , m_uploader(std::move(uploader))
{
    // The options are captured by value because the uploader outlives the constructor's argument.
    if (!m_uploader)
        m_uploader = [options](const QN7Job &j, const QN7UploadConfig &c, QN7HttpClient *http, QObject *context,
                               std::function<void(qint64, qint64)> progress, Finished finished) {
            wireUpload(j, c, http, options, context, std::move(progress), std::move(finished));
        };
}

QN7UploadJob::~QN7UploadJob() = default;

void QN7UploadJob::wireUpload(const QN7Job &job, const QN7UploadConfig &config, QN7HttpClient *client,
                              const QN7Wire::UploadOptions &options, QObject *context,
                              std::function<void(qint64, qint64)> progress, Finished finished)
{
    const bool isMovie = job.primary.kind == QN7ItemKind::movie;
    // The primary file comes first; a thumbnail follows under the photo part name, also when the
    // primary is a movie.
    QList<QN7Wire::FilePart> parts{
        {isMovie ? config.moviePartName : config.photoPartName, QUrl::fromLocalFile(job.primary.path)}};
    if (job.thumbnail)
        parts << QN7Wire::FilePart{config.photoPartName, QUrl::fromLocalFile(job.thumbnail->path)};
    QN7UploadTask *task = QN7Wire::upload(QUrl::fromLocalFile(job.primary.path), job.primary.code, parts, config,
                                          client, isMovie, options, context);
    QObject::connect(task, &QN7UploadTask::progress, context,
                     [progress](QN7Progress p) { progress(p.bytesSent, p.totalBytes); });
    // With `context` as receiver, deleting it cuts both connections. The task is still inside its
    // own signal here, so deleteLater() puts off its end and sentFiles() can still be read.
    QObject::connect(task, &QN7UploadTask::finished, context, [task, finished](const QN7UploadOutcome &o) {
        task->deleteLater();
        finished(o, task->sentFiles());
    });
}

void QN7UploadJob::start()
{
    if (m_started)
        return;
    m_started = true;
    // A child of the job, so deleting the job also deletes what the uploader made.
    m_context = new QObject(this);
    // An uploader may keep the callbacks longer than the job lives; the pointer is null by then
    // and they do nothing.
    QPointer<QN7UploadJob> self(this);
    m_uploader(
        m_job, m_config, m_client, m_context,
        [self](qint64 sent, qint64 total) {
            if (self && !self->m_moving && !self->m_ended)
                Q_EMIT self->progress(sent, total);
        },
        [self](const QN7UploadOutcome &outcome, const QList<QN7FileIdentity> &sent) {
            if (self && !self->m_moving && !self->m_ended)
                self->uploaded(outcome, sent);
        });
}

void QN7UploadJob::cancel()
{
    if (!m_started || m_moving || m_ended)
        return;
    // Stops the uploader before the error is queued. A second cancel() deletes null and queues
    // another error, which uploaded() drops because the job has ended.
    delete m_context;
    m_context = nullptr;
    const QN7UploadOutcome cancelled = QN7UploadError::transport(QStringLiteral("Operation canceled"));
    QMetaObject::invokeMethod(
        this, [this, cancelled] { uploaded(cancelled); }, Qt::QueuedConnection);
}

void QN7UploadJob::uploaded(const QN7UploadOutcome &outcome, const QList<QN7FileIdentity> &sent)
{
    if (m_ended || m_moving)
        return;
    if (!std::holds_alternative<QN7Wire::Response>(outcome)) {
        // Set before the signal, so a cancel() from a slot does nothing. The files stay in place,
        // as no move is made.
        m_ended = true;
        Q_EMIT finished(Outcome{outcome, std::nullopt});
        return;
    }
    m_moving = true;
    m_sent = sent;
    // The outcome keeps this full time; the move record below gets it cut to whole seconds.
    m_answeredAt = QDateTime::currentDateTimeUtc();
    QN7DoneMoveHooks::at(QN7DoneMoveHooks::Step::answered, m_job.primary.path);
    if (const std::optional<QString> problem = QN7FolderLister::doneFolderProblem(m_config)) {
        // Moving into a folder that is listed again would send the file forever.
        QN7DoneMove::Result refused;
        // One empty destination for each file keeps the list in step with the job's files. The
        // outcome still counts as sent, with the refusal as the move's error.
        refused.destinations.resize(m_job.files().size()); // none moved
        refused.error = *problem;
        QMetaObject::invokeMethod(
            this, [this, outcome, refused] { moved(outcome, refused); }, Qt::QueuedConnection);
        return;
    }
    QList<QN7DoneMove::File> files;
    const QList<QN7Entry> entries = m_job.files();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QN7Entry &f = entries.at(i);
        // Identities are matched by position, so they count only when there is one for each file:
        // one identity for two files gives none to either.
        files << QN7DoneMove::File{f.path, f.rel, f.kind,
                                   sent.size() == entries.size() ? std::optional(sent.at(i)) : std::nullopt};
    }
    // Who the files went to and when the service took them, for a start that finishes the move.
    const QN7MoveJournal::SentAs sentAs = m_sentAs.value_or(
        QN7MoveJournal::SentAs{m_config.account, m_config.locationID,
                               QDateTime::fromSecsSinceEpoch(m_answeredAt.toSecsSinceEpoch(), Qt::UTC)});
    const QN7DoneMove::Job move{files, QDir::cleanPath(m_config.doneFolder.toLocalFile()), m_config.doneCollision,
                                sentAs};
    QPointer<QN7UploadJob> self(this);
    QN7MoveLane::forKind(m_job.primary.kind)
        .submit(move, m_journalFolder, [self, outcome](const QN7DoneMove::Result &result) {
            // The result comes from the move's worker. It is posted to the application object
            // because the job may be gone by then, and `self` is looked at only back on that
            // object's thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, outcome, result] {
                    if (self)
                        self->moved(outcome, result);
                },
                Qt::QueuedConnection);
        });
}

void QN7UploadJob::moved(const QN7UploadOutcome &outcome, const QN7DoneMove::Result &result)
{
    if (m_ended)
        return;
    m_ended = true;
    QN7DoneMoveHooks::at(QN7DoneMoveHooks::Step::reported, m_job.primary.path);
    Q_EMIT finished(Outcome{outcome, result, m_sent, m_answeredAt});
}
