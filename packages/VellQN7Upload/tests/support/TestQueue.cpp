/*
 * Lets a test stand in for the uploader and end each upload by hand, through the queue's private
 * object. holdUploads stores every started job with a callback, and finish later calls it with an
 * outcome and runs events until the queue drops the job. The other helpers give a local
 * configuration, sort paths by extension and turn pass warnings into failures.
 */
#include "TestQueue.h"

#include "QN7UploadQueue_p.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

namespace TestQueue {

void failOnPassFaults()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^QN7 pass: ")));
}

std::function<void(const QN7UploadOutcome &)> answering(const QN7Job &job, QN7UploadJob::Finished finished)
{
    return [job, finished = std::move(finished)](const QN7UploadOutcome &outcome) {
        // The files as they are at the answer: what the wire would have found unchanged.
        QList<QN7FileIdentity> sent;
        for (const QN7Entry &f : job.files())
            if (const auto id = QN7FileIdentity::ofPath(f.path))
                sent << *id;
        // One unreadable file makes the list shorter than the job's, and then an empty list is
        // reported instead of a partial one.
        finished(outcome, sent.size() == job.files().size() ? sent : QList<QN7FileIdentity>{});
    };
}

void holdUploads(QN7UploadQueue &queue, QList<PendingJob> &pending)
{
    // The list is held by reference, so it must live as long as the queue can start jobs.
    QN7UploadQueuePrivate::get(&queue)->uploader =
        [&pending](const QN7Job &job, const QN7UploadConfig &, QN7HttpClient *, QObject *,
                   std::function<void(qint64, qint64)>, QN7UploadJob::Finished finished) {
            pending << PendingJob{job.key(), answering(job, std::move(finished))};
        };
}

void finish(QN7UploadQueue &queue, const PendingJob &job, const QN7UploadOutcome &outcome)
{
    job.finished(outcome);
    QDeadlineTimer deadline(10000);
    // Wakes at least every 100 ms to check the deadline. Running out of time is not reported, so
    // the test must check the result itself.
    while (QN7UploadQueuePrivate::get(&queue)->jobs.contains(job.key) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

QN7ItemKind kindOf(const QString &rel)
{
    // Case does not matter: "trip/A.MP4" is a movie and "trip/A.MP4.JPG" its thumbnail, while
    // "trip/a.jpg" is a photo.
    const QString l = rel.toLower();
    if (l.endsWith(".mp4") || l.endsWith(".mov") || l.endsWith(".m4v"))
        return QN7ItemKind::movie;
    if (l.endsWith(".mp4.jpg") || l.endsWith(".mp4.jpeg") || l.endsWith(".mov.jpg"))
        return QN7ItemKind::movieThumbnail;
    return QN7ItemKind::photo;
}

QN7UploadConfig localConfig(const QUrl &baseURL, const QString &up, const QString &done)
{
    QN7UploadConfig c;
    c.baseURL = baseURL;
    c.account = "acc";
    c.locationID = "loc";
    c.keypw = "0123abcd";
    c.forUploadFolder = QUrl::fromLocalFile(up);
    c.doneFolder = QUrl::fromLocalFile(done);
    c.stableSeconds = 0;
    c.scanIntervalSeconds = 0.5;
    c.minRescanSeconds = 0.1;
    c.retryDelaySeconds = 0.3;
    return c;
}

} // namespace TestQueue
