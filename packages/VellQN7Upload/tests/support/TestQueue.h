#pragma once

#include "QN7Entry.h"
#include "QN7FileIdentity.h"
#include "QN7ItemKind.h"
#include "QN7UploadConfig.h"
#include "QN7Wire.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QN7UploadQueue;

// Helpers for tests that drive a queue: a configuration for uploads to a local server, and
// uploads kept in flight until the test ends them.
namespace TestQueue {

struct PendingJob {
    QString key;
    std::function<void(const QN7UploadOutcome &)> finished;
};

// An uploader's end as a test gives it: the outcome only; the files sent are the job's files as
// they are at that moment.
std::function<void(const QN7UploadOutcome &)>
answering(const QN7Job &job, std::function<void(const QN7UploadOutcome &, const QList<QN7FileIdentity> &)> finished);

// Replaces the queue's uploader: every job it starts is appended to pending and stays in flight.
void holdUploads(QN7UploadQueue &queue, QList<PendingJob> &pending);
// Ends a held job and waits (up to ten seconds) until the queue has let it go.
void finish(QN7UploadQueue &queue, const PendingJob &job, const QN7UploadOutcome &outcome);
// The kind a relative path has by its extension: movies, movie thumbnails, else photos.
QN7ItemKind kindOf(const QString &rel);
// Uploads from up to baseURL, done files moved to done; no stability wait, short scan and retry
// intervals.
QN7UploadConfig localConfig(const QUrl &baseURL, const QString &up, const QString &done);
// Fails the running test function when a queue's pass reports a move it does not take (call it
// from init()).
void failOnPassFaults();

} // namespace TestQueue
