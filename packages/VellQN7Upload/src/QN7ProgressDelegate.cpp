/*
 * Passes upload progress on to a callback, dropping calls that come sooner than the interval after
 * the last one let through, unless the body is complete.
 */
#include "QN7ProgressDelegate.h"

#include <cmath>

QN7ProgressDelegate::QN7ProgressDelegate(Report report, QN7Clock clock, double intervalSeconds)
    : m_report(std::move(report))
    , m_clock(std::move(clock))
    , m_interval(intervalSeconds)
{
}

bool QN7ProgressDelegate::didSendBodyData(qint64 totalBytesSent, qint64 totalBytesExpected)
{
    const QN7TimePoint now = m_clock();
    bool allowed = false;
    {
        QMutexLocker locker(&m_lock);
        // A total of 0 or less never counts as complete, so such calls are limited by time alone.
        if (totalBytesExpected > 0 && totalBytesSent >= totalBytesExpected) {
            allowed = true;
        } else if (!m_lastReport) {
            allowed = true;
        } else {
            const double since = qn7Seconds(*m_lastReport, now);
            allowed = !std::isnan(since) && since >= m_interval;
        }
        if (allowed)
            m_lastReport = now;
    }
    // Called after the lock is released, so a report that re-enters this method cannot deadlock.
    if (allowed && m_report)
        m_report(totalBytesSent, totalBytesExpected);
    return allowed;
}
