#include "QN7UploadTask.h"

#include "PlatformPaths.h"
#include "QN7HttpClient.h"
#include "QN7HttpPost.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>
#include <QtConcurrent>

#include <sys/stat.h>

namespace {

QString canceledText()
{
    return QStringLiteral("Operation canceled");
}

QString timedOutText()
{
    return QStringLiteral("The request timed out.");
}

QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// What the worker writing the body and the task share. Whoever learns that the other side is
// gone deletes the body file, so it never outlives the task.
struct QN7UploadTask::Shared {
    QMutex lock;
    bool abandoned = false;
    QString bodyPath; // handed over by the worker once complete
    std::atomic<bool> cancel{false};
};

QN7UploadTask::QN7UploadTask(const QUrl &captureFile, const QString &code,
                             const QList<QN7Wire::FilePart> &parts, const QN7UploadConfig &config,
                             QN7HttpClient *client, bool isMovie,
                             const QN7Wire::UploadOptions &options, QObject *parent)
    : QObject(parent), m_captureFile(captureFile), m_code(code), m_parts(parts), m_config(config),
      m_client(client), m_isMovie(isMovie), m_options(options),
      m_endpoint(config.endpoint(isMovie)), m_shared(std::make_shared<Shared>())
{
    qRegisterMetaType<QN7Progress>();
    m_delegate = std::make_unique<QN7ProgressDelegate>(
        [this](qint64 sent, qint64 total) { emit progress(QN7Progress{sent, total}); },
        m_options.clock, m_options.progressIntervalSeconds);
}

QN7UploadTask::~QN7UploadTask()
{
    releaseTransfer();
    removeBody();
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

    const QString folder =
        m_options.bodyFolder.isEmpty() ? QN7Wire::bodyFolder() : m_options.bodyFolder;
    auto *watcher = new QFutureWatcher<Body>(this);
    connect(watcher, &QFutureWatcher<Body>::finished, this, [this, watcher] {
        const Body body = watcher->result();
        watcher->deleteLater();
        onBodyWritten(body);
    });
    watcher->setFuture(QtConcurrent::run(
        [shared = m_shared, captureFile = m_captureFile, code = m_code, parts = m_parts,
         config = m_config, folder]() -> Body {
            // The capture time is the file's modification time, or now when it cannot be read.
            QDateTime captured;
            const QFileInfo info(captureFile.toLocalFile());
            if (info.exists())
                captured = info.lastModified();
            if (!captured.isValid())
                captured = QDateTime::currentDateTime();
            const QString xml =
                QN7Wire::dataXML(QN7Wire::metadataFields(code, captured, config));

            Body body;
            body.boundary = QStringLiteral("VellQN7-") + newUuidText();
            // The private folder: other users must not read bodies, which carry the key value.
            PlatformPaths::makeFolder(folder, 0700);
            ::chmod(QFile::encodeName(folder).constData(), 0700);
            const QString path = folder + QStringLiteral("/qn7-") + newUuidText() +
                                 QStringLiteral(".body");
            body.error = QN7Wire::writeBody(path, body.boundary, xml, parts, &shared->cancel);
            QMutexLocker locker(&shared->lock);
            if (body.error || shared->abandoned) {
                locker.unlock();
                QFile::remove(path);
                return body;
            }
            shared->bodyPath = path;
            body.path = path;
            return body;
        }));
}

void QN7UploadTask::cancel()
{
    if (m_outcome || m_finishing)
        return;
    m_cancelRequested = true;
    m_shared->cancel = true;
    if (m_reply) {
        m_reply->abort(); // finishes through onReplyFinished
        return;
    }
    if (m_direct) {
        // finishes through onDirectFinished
        QMetaObject::invokeMethod(m_direct, [post = m_direct, why = canceledText()] { post->abort(why); },
                                  Qt::QueuedConnection);
        return;
    }
    finish(QN7UploadError::transport(canceledText()));
}

void QN7UploadTask::onBodyWritten(const Body &body)
{
    if (m_finishing)
        return; // cancelled while the body was written; the worker or finish() removed it
    if (body.error) {
        finish(*body.error);
        return;
    }
    m_bodyPath = body.path;
    if (!m_client) {
        finish(QN7UploadError::transport(QStringLiteral("No HTTP client")));
        return;
    }

    const QByteArray contentType = QByteArray("multipart/form-data; boundary=") + body.boundary.toUtf8();
    if (m_client->transport() == QN7HttpClient::Transport::direct) {
        postDirect(contentType);
        return;
    }

    m_bodyFile = new QFile(m_bodyPath, this);
    if (!m_bodyFile->open(QIODevice::ReadOnly)) {
        finish(QN7UploadError::io(m_bodyFile->errorString()));
        return;
    }

    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setHeader(QNetworkRequest::ContentLengthHeader, m_bodyFile->size());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_isMovie ? m_options.movieTimeoutMs : m_options.photoTimeoutMs);

    m_manager = m_client->acquire();
    m_reply = m_manager->post(request, m_bodyFile);
    connect(m_reply, &QNetworkReply::uploadProgress, this,
            [this](qint64 sent, qint64 total) { m_delegate->didSendBodyData(sent, total); });
    connect(m_reply, &QNetworkReply::readyRead, this, &QN7UploadTask::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &QN7UploadTask::onReplyFinished);
    // The manager (and with it the reply) may go away with its client.
    connect(m_reply, &QObject::destroyed, this, [this] {
        if (!m_finishing)
            finish(QN7UploadError::transport(canceledText()));
    });
}

void QN7UploadTask::onReadyRead()
{
    if (!m_reply || !m_reply->isOpen())
        return;
    const qint64 room = m_options.maxAnswerBytes - m_answer.size();
    if (room > 0)
        m_answer += m_reply->read(room);
    if (m_reply->bytesAvailable() > 0 && m_answer.size() >= m_options.maxAnswerBytes) {
        // Enough of the answer: the rest is not read, whatever the service sends.
        m_reply->abort();
    }
}

void QN7UploadTask::onReplyFinished()
{
    if (!m_reply || m_finishing)
        return;
    onReadyRead();
    const QVariant statusAttribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = m_reply->error();
    std::optional<int> status;
    if (statusAttribute.isValid())
        status = statusAttribute.toInt();

    if (m_cancelRequested) {
        finish(QN7UploadError::transport(canceledText()));
        return;
    }
    if (!status && error != QNetworkReply::NoError) {
        // Qt reports its transfer time-out as a cancellation nobody asked for.
        const bool timedOut = error == QNetworkReply::TimeoutError ||
                              error == QNetworkReply::OperationCanceledError;
        finish(QN7UploadError::transport(timedOut ? timedOutText() : m_reply->errorString()));
        return;
    }
    const auto decided = QN7Wire::decide(status, QN7Wire::parseResponse(m_answer));
    if (std::holds_alternative<QN7Wire::Response>(decided))
        finish(std::get<QN7Wire::Response>(decided));
    else
        finish(std::get<QN7UploadError>(decided));
}

void QN7UploadTask::postDirect(const QByteArray &contentType)
{
    m_direct = new QN7HttpPost(m_endpoint, contentType, m_bodyPath,
                               m_isMovie ? m_options.movieTimeoutMs : m_options.photoTimeoutMs,
                               m_options.maxAnswerBytes);
    m_directThread = m_client->directTransferStarted();
    m_direct->moveToThread(m_directThread);
    // Both signals cross to this thread queued, in the order they were sent.
    connect(m_direct, &QN7HttpPost::uploadProgress, this,
            [this](qint64 sent, qint64 total) { m_delegate->didSendBodyData(sent, total); });
    connect(m_direct, &QN7HttpPost::finished, this, &QN7UploadTask::onDirectFinished);
    QMetaObject::invokeMethod(m_direct, &QN7HttpPost::start, Qt::QueuedConnection);
}

void QN7UploadTask::onDirectFinished()
{
    if (!m_direct || m_finishing)
        return;
    const QN7HttpPost::Result result = m_direct->result();
    if (m_cancelRequested) {
        finish(QN7UploadError::transport(canceledText()));
        return;
    }
    if (!result.status) {
        finish(QN7UploadError::transport(result.errorText));
        return;
    }
    const auto decided = QN7Wire::decide(result.status, QN7Wire::parseResponse(result.body));
    if (std::holds_alternative<QN7Wire::Response>(decided))
        finish(std::get<QN7Wire::Response>(decided));
    else
        finish(std::get<QN7UploadError>(decided));
}

void QN7UploadTask::releaseTransfer()
{
    if (m_direct) {
        QN7HttpPost *post = m_direct;
        m_direct = nullptr;
        post->disconnect(this);
        if (m_client)
            m_client->directTransferEnded(m_directThread);
        m_directThread = nullptr;
        // Deleted on its own thread, which closes its connection and the body file there.
        post->deleteLater();
    }
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        if (reply->isRunning())
            reply->abort();
        // Qt may still have queued work that reads the body device: it goes with the reply.
        if (m_bodyFile) {
            m_bodyFile->setParent(reply);
            m_bodyFile = nullptr;
        }
        reply->deleteLater();
    }
    if (m_manager && m_client)
        m_client->release(m_manager);
    m_manager = nullptr;
    if (m_bodyFile) {
        delete m_bodyFile;
        m_bodyFile = nullptr;
    }
}

void QN7UploadTask::removeBody()
{
    QString path;
    {
        QMutexLocker locker(&m_shared->lock);
        m_shared->abandoned = true;
        m_shared->cancel.store(true);
        path = m_bodyPath.isEmpty() ? m_shared->bodyPath : m_bodyPath;
        m_shared->bodyPath.clear();
    }
    m_bodyPath.clear();
    if (!path.isEmpty())
        QFile::remove(path);
}

void QN7UploadTask::finish(const QN7UploadOutcome &outcome)
{
    if (m_finishing)
        return;
    m_finishing = true;
    m_shared->cancel = true;
    releaseTransfer();
    removeBody();
    // Delivered from the event loop, so a slot never runs inside cancel() or start().
    QMetaObject::invokeMethod(
        this,
        [this, outcome] {
            m_outcome = outcome;
            emit finished(outcome);
        },
        Qt::QueuedConnection);
}
