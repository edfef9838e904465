#pragma once

#include "QN7DoneMove.h"
#include "QN7Entry.h"
#include "QN7UploadConfig.h"
#include "QN7Wire.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QN7HttpClient;

// One job: the upload of a photo, or of a movie with its thumbnail, and then the move of the
// sent files into the done folder. It owns its upload task and its move; it ends exactly once,
// with finished(), always from the event loop. Deleting a job stops its upload; a move that has
// begun runs to its end on its worker (a half-done move would lose files), and its result is
// dropped.
class QN7UploadJob : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        // The service's answer, or why the upload failed.
        QN7UploadOutcome upload;
        // Where the files went, when the upload was accepted.
        std::optional<QN7DoneMove::Result> move;
        // When the upload was accepted: what went out of each file (empty when not known) and
        // when the service answered.
        QList<QN7FileIdentity> sentFiles = {};
        QDateTime answeredAt = {};
        bool sent() const { return std::holds_alternative<QN7Wire::Response>(upload); }
    };

    // How an upload ends: its outcome and the identities of the files whose bytes went out, in
    // the job's file order (empty when none are known). The move into the done folder checks
    // that it moves exactly those files.
    using Finished = std::function<void(const QN7UploadOutcome &, const QList<QN7FileIdentity> &sent)>;
    // Performs the upload of one job: reports byte progress and then, exactly once and later
    // from the event loop, the outcome. Whatever it makes is owned by `context`.
    using Uploader =
        std::function<void(const QN7Job &job, const QN7UploadConfig &config, QN7HttpClient *client, QObject *context,
                           std::function<void(qint64 sent, qint64 total)> progress, Finished finished)>;

    // `options` (time-outs, answer limit) go to the default uploader; `uploader` replaces it.
    QN7UploadJob(const QN7Job &job, const QN7UploadConfig &config, QN7HttpClient *client,
                 const QN7Wire::UploadOptions &options = {}, Uploader uploader = {}, QObject *parent = nullptr);
    ~QN7UploadJob() override;

    const QN7Job &job() const { return m_job; }
    // The configuration the job was started with: it keeps it to its end.
    const QN7UploadConfig &config() const { return m_config; }
    bool isMoving() const { return m_moving; }
    // Where the move records its intent before any file leaves the upload folder (none: empty).
    void setJournalFolder(const QString &folder) { m_journalFolder = folder; }
    // Who the files went to and when the service took them, as the move record keeps them for a
    // start after a stop; none: this job's configuration and answer. A move tried again without
    // a new upload gives those of the upload the service took.
    void setSentAs(const QN7MoveJournal::SentAs &sentAs) { m_sentAs = sentAs; }

    void start();
    // Stops the upload: finished() follows with the transport error of a cancelled request.
    // A move that has begun is not stopped.
    void cancel();

    // The default uploader: one QN7Wire upload task, owned by `context`.
    static void wireUpload(const QN7Job &job, const QN7UploadConfig &config, QN7HttpClient *client,
                           const QN7Wire::UploadOptions &options, QObject *context,
                           std::function<void(qint64, qint64)> progress, Finished finished);

Q_SIGNALS:
    void progress(qint64 sent, qint64 total);
    void finished(const QN7UploadJob::Outcome &outcome);

private:
    void uploaded(const QN7UploadOutcome &outcome, const QList<QN7FileIdentity> &sent = {});
    void moved(const QN7UploadOutcome &outcome, const QN7DoneMove::Result &result);

    QN7Job m_job;
    QN7UploadConfig m_config;
    QPointer<QN7HttpClient> m_client;
    Uploader m_uploader;
    QObject *m_context = nullptr; // owns what the uploader makes; deleted to stop it
    QString m_journalFolder;
    QList<QN7FileIdentity> m_sent;
    QDateTime m_answeredAt;
    std::optional<QN7MoveJournal::SentAs> m_sentAs;
    bool m_started = false;
    bool m_moving = false;
    bool m_ended = false;
};
