#pragma once

#include "QN7Progress.h"
#include "QN7ProgressDelegate.h"
#include "QN7UploadConfig.h"
#include "QN7Wire.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QN7HttpPost;
class QThread;

// One upload in flight: writes the body file on a worker thread, posts it from the thread that
// owns the HTTP client, reports throttled byte progress and ends with exactly one finished()
// signal, always delivered from the event loop (never from inside a call of this object).
//
// The body file lives in the private body folder and never outlives the task: it is deleted
// when the transfer ends, fails or is cancelled, and when the task is destroyed mid-way (then
// no signal follows). Made by QN7Wire::upload.
class QN7UploadTask : public QObject {
    Q_OBJECT

public:
    QN7UploadTask(const QUrl &captureFile, const QString &code, const QList<QN7Wire::FilePart> &parts,
                  const QN7UploadConfig &config, QN7HttpClient *client, bool isMovie,
                  const QN7Wire::UploadOptions &options, QObject *parent = nullptr);
    ~QN7UploadTask() override;

    // Starts the work; QN7Wire::upload calls it. A second call does nothing.
    void start();
    // Stops the upload; finished() follows with the transport error "Operation canceled".
    void cancel();

    bool isFinished() const { return m_outcome.has_value(); }
    // The outcome once finished() was emitted.
    const std::optional<QN7UploadOutcome> &outcome() const { return m_outcome; }
    QUrl endpoint() const { return m_endpoint; }
    bool isMovie() const { return m_isMovie; }

signals:
    // Bytes of the body sent, at most once per progress interval plus the final report.
    void progress(QN7Progress progress);
    void finished(const QN7UploadOutcome &outcome);

private:
    struct Shared;
    struct Body {
        QString path;
        QString boundary;
        std::optional<QN7UploadError> error;
    };

    void onBodyWritten(const Body &body);
    void onReadyRead();
    void onReplyFinished();
    void postDirect(const QByteArray &contentType);
    void onDirectFinished();
    void finish(const QN7UploadOutcome &outcome);
    void releaseTransfer();
    void removeBody();

    QUrl m_captureFile;
    QString m_code;
    QList<QN7Wire::FilePart> m_parts;
    QN7UploadConfig m_config;
    QPointer<QN7HttpClient> m_client;
    bool m_isMovie;
    QN7Wire::UploadOptions m_options;
    QUrl m_endpoint;

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QN7ProgressDelegate> m_delegate;
    QPointer<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
    // Lives on m_directThread; only this task creates and deletes it.
    QN7HttpPost *m_direct = nullptr;
    QThread *m_directThread = nullptr;
    QFile *m_bodyFile = nullptr;
    QString m_bodyPath;
    QByteArray m_answer;
    bool m_started = false;
    bool m_cancelRequested = false;
    bool m_finishing = false;
    std::optional<QN7UploadOutcome> m_outcome;
};
