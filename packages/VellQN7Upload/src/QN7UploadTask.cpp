/*
 * Carries one upload from its files on disk to a single outcome. start() has the files opened and
 * the body built on a worker thread, and send() then runs on the task's own thread and hands the
 * HTTP client a transfer that reads from that body. The transfer's callbacks come back through the
 * mailbox, and cancellation, preparation errors and the service's answer all end in finish(). The
 * first outcome to get there wins: m_finishing is set at once, while m_outcome and the finished()
 * signal follow from the event loop.
 */
#include "QN7UploadTask.h"

#include "QN7HttpClient.h"
#include "QN7HttpTransfer.h"
#include "QN7MultipartBody.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QUuid>
#include <QtConcurrent>

namespace {

QString taskCanceledText()
{
    return QStringLiteral("Operation canceled");
}

QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// The body with its media files open and checked, or why it could not be had.
struct QN7UploadTask::Prepared {
    QString boundary;
    std::shared_ptr<QN7MultipartBody> body;
    // Either this or body is set, so send() must test it before it uses body.
    std::optional<QN7UploadError> error;
};

QN7UploadTask::QN7UploadTask(const QUrl &captureFile, const QString &code, const QList<QN7Wire::FilePart> &parts,
                             const QN7UploadConfig &config, QN7HttpClient *client, bool isMovie,
                             const QN7Wire::UploadOptions &options, QObject *parent)
    : QObject(parent)
    , m_captureFile(captureFile)
    , m_code(code)
    , m_parts(parts)
    , m_config(config)
    , m_client(client)
    , m_isMovie(isMovie)
    , m_options(options)
    , m_endpoint(config.endpoint(isMovie))
    , m_mailbox(std::make_shared<QN7Mailbox>(this))
{
    // Lets progress() travel through queued connections, which need the type registered.
    qRegisterMetaType<QN7Progress>();
}

QN7UploadTask::~QN7UploadTask()
{
    // The transfer's callbacks hold a bare pointer to this task, so the mailbox they post through
    // is closed before anything else is torn down.
    m_mailbox->close();
    stopTransfer();
}

void QN7UploadTask::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_client) {
        finish(QN7UploadError::transport(QStringLiteral("No HTTP client")));
        return;
    }

    // Opening files may block (a slow disk, a network share): not on the caller's thread.
    auto *watcher = new QFutureWatcher<std::shared_ptr<Prepared>>(this);
    // With the task as context, send() runs on the task's thread, and not at all if the task is
    // gone by then.
    connect(watcher, &QFutureWatcher<std::shared_ptr<Prepared>>::finished, this, [this, watcher] {
        const std::shared_ptr<Prepared> prepared = watcher->result();
        watcher->deleteLater();
        send(prepared);
    });
    // The worker gets copies of what it needs and no pointer to the task, so the task may be
    // destroyed while files are still being opened.
    watcher->setFuture(
        QtConcurrent::run([captureFile = m_captureFile, code = m_code, parts = m_parts, config = m_config] {
            // The capture time is the file's modification time, or now when it cannot be read.
            QDateTime captured;
            const QFileInfo info(captureFile.toLocalFile());
            if (info.exists())
                captured = info.lastModified();
            if (!captured.isValid())
                captured = QDateTime::currentDateTime();
            const QString xml = QN7Wire::dataXML(QN7Wire::metadataFields(code, captured, config));

            auto prepared = std::make_shared<Prepared>();
            // A new UUID for each upload makes it practically impossible for the boundary to occur
            // inside a media file. The header in send() must name this same boundary.
            prepared->boundary = QStringLiteral("VellQN7-") + newUuidText();
            auto opened = QN7MultipartBody::open(prepared->boundary, xml, parts);
            if (auto *error = std::get_if<QN7UploadError>(&opened))
                prepared->error = *error;
            else
                prepared->body = std::move(std::get<std::unique_ptr<QN7MultipartBody>>(opened));
            return prepared;
        }));
}

void QN7UploadTask::send(const std::shared_ptr<Prepared> &prepared)
{
    if (m_finishing)
        return; // cancelled while the files were opened
    if (prepared->error) {
        finish(*prepared->error);
        return;
    }
    if (!m_client) {
        finish(QN7UploadError::transport(QStringLiteral("No HTTP client")));
        return;
    }

    const std::shared_ptr<QN7MultipartBody> body = prepared->body;
    // Taken from the opened body, so these identities belong to the files being sent, not to
    // whatever lies at their paths later.
    m_sentFiles = body->identities();
    auto transfer = std::make_shared<QN7HttpTransfer>();
    transfer->url = m_endpoint;
    transfer->headers = {
        "Content-Type: multipart/form-data; boundary=" + prepared->boundary.toUtf8(),
        // The body goes at once; a service that refuses answers when it has read it.
        "Expect:",
        "Accept:",
    };
    transfer->bodySize = body->size();
    // The callback shares ownership of the body, which keeps it alive for as long as the transfer
    // may read, even past the task.
    transfer->readBody = [body](char *buffer, qint64 max) { return body->read(buffer, max); };
    transfer->idleTimeoutMs = m_isMovie ? m_options.movieTimeoutMs : m_options.photoTimeoutMs;
    transfer->totalTimeoutMs = m_isMovie ? m_options.movieTotalTimeoutMs : m_options.photoTotalTimeoutMs;
    transfer->maxAnswerBytes = m_options.maxAnswerBytes;

    const std::shared_ptr<QN7Mailbox> mailbox = m_mailbox;
    auto delegate = std::make_shared<QN7ProgressDelegate>(
        [this, mailbox](qint64 sent, qint64 total) {
            // m_finishing is tested when the posted call runs, not when it is queued, so progress
            // already on its way at a cancel is not emitted.
            mailbox->post([this, sent, total] {
                if (!m_finishing)
                    Q_EMIT progress(QN7Progress{sent, total});
            });
        },
        m_options.clock, m_options.progressIntervalSeconds);
    transfer->progress = [delegate](qint64 sent, qint64 total) { delegate->didSendBodyData(sent, total); };
    // Decided on the transfer thread: the answer is parsed and the files looked at there.
    transfer->finished = [this, mailbox, body](const QN7HttpClient::Answer &answer) {
        QN7UploadOutcome outcome;
        // The order of these tests matters. A body that could not be read is the cause of whatever
        // the transfer reports after it, so it comes first. A file that changed while being sent
        // outranks the answer: even a 200 with status OK then ends as an error.
        if (body->error()) {
            outcome = *body->error();
        } else if (!answer.status) {
            outcome = QN7UploadError::transport(answer.errorText);
        } else if (auto changed = body->changedFile()) {
            outcome = *changed;
        } else {
            const auto decided = QN7Wire::decide(answer.status, QN7Wire::parseResponse(answer.body));
            if (const auto *response = std::get_if<QN7Wire::Response>(&decided))
                outcome = *response;
            else
                outcome = std::get<QN7UploadError>(decided);
        }
        // The outcome is copied into the call because this callback has returned by the time
        // finish() runs.
        mailbox->post([this, outcome] { finish(outcome); });
    };
    m_transfer = transfer;
    m_client->start(transfer);
}

void QN7UploadTask::cancel()
{
    // m_finishing covers the gap between choosing an outcome and delivering it, when m_outcome is
    // still empty.
    if (m_outcome || m_finishing)
        return;
    finish(QN7UploadError::transport(taskCanceledText()));
}

void QN7UploadTask::stopTransfer()
{
    if (m_transfer && m_client)
        m_client->cancel(m_transfer);
    m_transfer.reset();
}

void QN7UploadTask::finish(const QN7UploadOutcome &outcome)
{
    if (m_finishing)
        return;
    // Set before the transfer is stopped, so an outcome that arrives because of the stop, or an
    // answer just behind a cancel, is dropped.
    m_finishing = true;
    stopTransfer();
    // Delivered from the event loop, so a slot never runs inside cancel() or start().
    QMetaObject::invokeMethod(
        this,
        [this, outcome] {
            // Stored before the signal, so slots that ask the task for its outcome find it.
            m_outcome = outcome;
            Q_EMIT finished(outcome);
        },
        Qt::QueuedConnection);
}
