/*
 * Gathers the byte counts of running jobs and, on a single-shot timer, passes them to per-file
 * progress objects and works out one overall transfer rate. onProgress stores the newest count and
 * marks its key as pending; flushProgress drains the pending keys into the rows given to
 * jobStarted. A job must be started first, as progress for an unknown key is dropped, and jobEnded
 * clears its counts again.
 */
#include "QN7ProgressTracker.h"

#include <cmath>

namespace {
constexpr double rateWindowSeconds = 3.0;
constexpr double minimumSpanSeconds = 0.25;
} // namespace

QN7ProgressTracker::QN7ProgressTracker(QN7Clock clock, int flushIntervalMs, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(flushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] { flushProgress(m_clock()); });
}

void QN7ProgressTracker::jobStarted(const QUrl &key, const QList<QUrl> &rows)
{
    m_inFlightRows.insert(key, rows);
}

void QN7ProgressTracker::jobEnded(const QUrl &key, const QList<QUrl> &files)
{
    m_inFlightRows.remove(key);
    m_progressByKey.remove(key);
    m_pendingProgressKeys.remove(key);
    for (const QUrl &file : files) {
        // take() drops the object from the table, but whoever still shares it sees its progress
        // cleared. A later progressObject() call for the file makes a new one.
        if (const auto object = m_progressObjects.take(file))
            object->setProgress(std::nullopt);
    }
    // While other jobs run, the rate waits for the next flush; after the last job it falls to 0 at
    // once.
    if (m_inFlightRows.isEmpty())
        updateRate(m_clock());
}

void QN7ProgressTracker::onProgress(const QUrl &key, qint64 bytesSent, qint64 totalBytes)
{
    if (!m_inFlightRows.contains(key))
        return;
    const auto previous = m_progressByKey.constFind(key);
    const qint64 before = previous == m_progressByKey.constEnd() ? 0 : previous->bytesSent;
    m_progressByKey.insert(key, QN7Progress{bytesSent, totalBytes});
    // Counts are cumulative, so samples store differences. A count that falls adds no sample but
    // becomes the new base: 500, 100, 300 adds 200 for the last step.
    const qint64 delta = bytesSent - before;
    if (delta > 0) {
        const QN7TimePoint now = m_clock();
        // Samples also run out when nothing was sent for a whole window, so the next bytes start a
        // new burst and the idle gap does not dilute the rate.
        if (m_rateSamples.isEmpty())
            m_rateBurstStart = now;
        m_rateSamples.append({now, delta});
    }
    m_pendingProgressKeys.insert(key);
    scheduleFlush();
}

void QN7ProgressTracker::scheduleFlush()
{
    // A running timer is not restarted, or a steady stream of calls would keep putting the flush
    // off.
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void QN7ProgressTracker::flushProgress(QN7TimePoint now)
{
    m_flushTimer.stop();
    const QSet<QUrl> keys = std::exchange(m_pendingProgressKeys, {});
    for (const QUrl &key : keys) {
        const auto value = m_progressByKey.constFind(key);
        const auto rows = m_inFlightRows.constFind(key);
        if (value == m_progressByKey.constEnd() || rows == m_inFlightRows.constEnd())
            continue;
        for (const QUrl &row : *rows)
            progressObject(row)->setProgress(*value);
    }
    updateRate(now);
}

void QN7ProgressTracker::updateRate(QN7TimePoint now)
{
    if (m_inFlightRows.isEmpty()) {
        m_rateSamples.clear();
        m_rateBurstStart.reset();
        setBytesPerSecond(0.0);
        return;
    }
    m_rateSamples.removeIf([now](const Sample &s) { return qn7Seconds(s.at, now) > rateWindowSeconds; });
    qint64 total = 0;
    for (const Sample &s : std::as_const(m_rateSamples))
        total += s.bytes;
    const double span = qn7Seconds(m_rateBurstStart.value_or(now), now);
    // The floor keeps a burst's first bytes from showing as a huge rate: 100,000 bytes after 0.1 s
    // give 400,000 per second, not 1,000,000. After 10 s the divisor is 3, matching the samples
    // kept.
    const double divisor =
        (std::isnan(span) || span < minimumSpanSeconds) ? minimumSpanSeconds : std::min(span, rateWindowSeconds);
    setBytesPerSecond(double(total) / divisor);
}

QSharedPointer<QN7ItemProgress> QN7ProgressTracker::progressObject(const QUrl &file)
{
    auto &object = m_progressObjects[file];
    if (!object)
        object = QSharedPointer<QN7ItemProgress>::create();
    return object;
}

std::optional<QN7Progress> QN7ProgressTracker::latestProgress(const QUrl &key) const
{
    const auto it = m_progressByKey.constFind(key);
    if (it == m_progressByKey.constEnd())
        return std::nullopt;
    return *it;
}

void QN7ProgressTracker::setBytesPerSecond(double value)
{
    if (m_bytesPerSecond == value)
        return;
    m_bytesPerSecond = value;
    Q_EMIT bytesPerSecondChanged(value);
}
