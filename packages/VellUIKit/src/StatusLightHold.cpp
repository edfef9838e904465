/*
 * Keeps busy on show for a minimum time, so that short work does not merely flash. m_latest is the
 * last state asked for and m_shown the one to display; they differ only while a deadline stands.
 * Nothing here runs by itself: the owner must call advance() once the deadline has passed.
 */
#include "StatusLightHold.h"

#include <chrono>
#include <cmath>
#include <limits>

QString toString(StatusLightState state)
{
    switch (state) {
    case StatusLightState::ready:
        return QStringLiteral("ready");
    case StatusLightState::busy:
        return QStringLiteral("busy");
    case StatusLightState::problem:
        return QStringLiteral("problem");
    case StatusLightState::attention:
        return QStringLiteral("attention");
    }
    return {};
}

// A steady clock, so setting the system time does not stretch or cut a hold.
qint64 StatusLightHold::steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

StatusLightHold::StatusLightHold(Clock clock) : m_clock(std::move(clock)) {}

qint64 StatusLightHold::holdNanoseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const double ns = seconds * 1e9;
    // Leave room for adding the hold to the clock's reading.
    constexpr qint64 cap = std::numeric_limits<qint64>::max() / 2;
    // Compared before the cast, as converting a double beyond the range of qint64 is undefined.
    return ns >= double(cap) ? cap : qint64(ns);
}

void StatusLightHold::request(StatusLightState state, double minimumBusySeconds)
{
    m_latest = state;
    switch (state) {
    case StatusLightState::busy:
        m_shown = StatusLightState::busy;
        // Each busy request restarts the hold from now.
        m_deadline = m_clock() + holdNanoseconds(minimumBusySeconds);
        break;
    case StatusLightState::ready:
        // With busy asked for at 0 s for 0.5 s, a ready at 0.2 s is only noted in m_latest, and
        // advance() shows it from 0.5 s on.
        if (!m_deadline)
            m_shown = StatusLightState::ready;
        break;
    case StatusLightState::problem:
    case StatusLightState::attention:
        m_deadline.reset();
        m_shown = state;
        break;
    }
}

void StatusLightHold::advance()
{
    if (m_deadline && m_clock() >= *m_deadline) {
        m_deadline.reset();
        // If work still goes on, this is busy again, now without a deadline, so the next ready
        // shows at once.
        m_shown = m_latest;
    }
}

void StatusLightHold::leaveScreen()
{
    m_deadline.reset();
    m_shown = m_latest;
}

void StatusLightHold::enterScreen(double minimumBusySeconds)
{
    request(m_latest, minimumBusySeconds);
}
