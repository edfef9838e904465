#pragma once

#include "QN7Clock.h"

#include <QMutex>

#include <functional>
#include <optional>

// Throttles the byte-progress events of one upload: at most one report per interval (0.25 s),
// plus the final one (everything sent), which always passes. Safe to call from any thread; the
// report callback runs outside the lock.
class QN7ProgressDelegate {
public:
    using Report = std::function<void(qint64 bytesSent, qint64 bytesExpected)>;

    explicit QN7ProgressDelegate(Report report, QN7Clock clock = qn7SteadyClock(), double intervalSeconds = 0.25);

    // One "body data sent" event of the HTTP layer; returns whether it was passed on.
    bool didSendBodyData(qint64 totalBytesSent, qint64 totalBytesExpected);

private:
    Report m_report;
    QN7Clock m_clock;
    double m_interval;
    QMutex m_lock;
    std::optional<QN7TimePoint> m_lastReport; // none: the distant past
};
