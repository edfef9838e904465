#pragma once

#include "QN7FileIdentity.h"
#include "QN7Progress.h"
#include "QN7ProgressDelegate.h"
#include "QN7UploadConfig.h"
#include "QN7Wire.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QN7Mailbox;
struct QN7HttpTransfer;

// One upload in flight: opens and checks the media files on a worker thread, then streams the
// body through the HTTP client, reports throttled byte progress and ends with exactly one
// finished() signal, always delivered from the event loop (never from inside a call of this
// object). Destroying the task mid-way stops the upload; then no signal follows. Made by
// QN7Wire::upload.
//
// A media file that changed while it was being sent (another file in its place, other bytes,
// another length or modification time) fails the attempt with the io error "<name> changed
// while it was being sent", whatever the service answered, so that it is sent again whole.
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
    // The media files whose bytes went out, as they were when opened (and, for an accepted
    // upload, still were at the answer); empty until the body was opened.
    const QList<QN7FileIdentity> &sentFiles() const { return m_sentFiles; }
    bool isMovie() const { return m_isMovie; }

Q_SIGNALS:
    // Bytes of the body sent, at most once per progress interval plus the final report.
    void progress(QN7Progress progress);
    void finished(const QN7UploadOutcome &outcome);

private:
    struct Prepared;

    void send(const std::shared_ptr<Prepared> &prepared);
    void finish(const QN7UploadOutcome &outcome);
    void stopTransfer();

    QUrl m_captureFile;
    QString m_code;
    QList<QN7Wire::FilePart> m_parts;
    QN7UploadConfig m_config;
    QPointer<QN7HttpClient> m_client;
    bool m_isMovie;
    QN7Wire::UploadOptions m_options;
    QUrl m_endpoint;

    std::shared_ptr<QN7Mailbox> m_mailbox;
    std::shared_ptr<QN7HttpTransfer> m_transfer;
    bool m_started = false;
    bool m_finishing = false;
    std::optional<QN7UploadOutcome> m_outcome;
    QList<QN7FileIdentity> m_sentFiles;
};
