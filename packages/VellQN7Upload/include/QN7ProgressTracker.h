#pragma once

#include "QN7Clock.h"
#include "QN7ItemProgress.h"
#include "QN7Progress.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>
#include <QUrl>

#include <optional>

// Turns the byte-progress reports of the running upload jobs into what the views show: one
// progress object per file, published in batches at most every flush interval (250 ms) however
// many uploads report, and the overall speed figure. Owned by the upload queue; main thread only.
//
// A job is known by its key, the URL of its first file; its rows are the URLs of all its files
// (a photo, or a movie and its thumbnail, which then show the same progress). The queue calls
// jobStarted() when a job starts, onProgress() for each report, jobEnded() when it ends, and
// updateRate() after its scheduler started jobs.
//
// Speed: bytes reported in the last 3 s over 3 s once a burst is under way, over the true time
// since the burst began (at least 0.25 s) before that. Recomputed at each flush, at updateRate()
// and when the last job ends (then 0).
class QN7ProgressTracker : public QObject {
    Q_OBJECT

public:
    explicit QN7ProgressTracker(QN7Clock clock = qn7SteadyClock(), int flushIntervalMs = 250,
                                QObject *parent = nullptr);

    void jobStarted(const QUrl &key, const QList<QUrl> &rows);
    // Forgets the job's progress, resets its files' progress objects to none and lets go of
    // them; when no job is left the speed drops to 0 at once.
    void jobEnded(const QUrl &key, const QList<QUrl> &files);
    bool isInFlight(const QUrl &key) const { return m_inFlightRows.contains(key); }
    int inFlightCount() const { return int(m_inFlightRows.size()); }

    // One report of a job (bytes of its body sent, body size). Ignored once the job has ended.
    void onProgress(const QUrl &key, qint64 bytesSent, qint64 totalBytes);
    // Starts the flush timer unless a flush is already pending.
    void scheduleFlush();
    bool isFlushPending() const { return m_flushTimer.isActive(); }
    // Publishes pending values to the progress objects, then recomputes the speed.
    void flushProgress(QN7TimePoint now);
    void updateRate(QN7TimePoint now);
    void updateRate() { updateRate(m_clock()); }

    // The file's progress object, made on first request; the same object until the file's job
    // ends.
    QSharedPointer<QN7ItemProgress> progressObject(const QUrl &file);
    // The latest value reported for a job, published or not.
    std::optional<QN7Progress> latestProgress(const QUrl &key) const;

    double bytesPerSecond() const { return m_bytesPerSecond; }

Q_SIGNALS:
    void bytesPerSecondChanged(double bytesPerSecond);

private:
    struct Sample {
        QN7TimePoint at;
        qint64 bytes;
    };

    void setBytesPerSecond(double value);

    QN7Clock m_clock;
    QTimer m_flushTimer;
    QHash<QUrl, QList<QUrl>> m_inFlightRows;
    QHash<QUrl, QN7Progress> m_progressByKey;
    QSet<QUrl> m_pendingProgressKeys;
    QHash<QUrl, QSharedPointer<QN7ItemProgress>> m_progressObjects;
    QList<Sample> m_rateSamples;
    std::optional<QN7TimePoint> m_rateBurstStart;
    double m_bytesPerSecond = 0.0;
};
