#pragma once

#include "StatusLightState.h"

#include <QtGlobal>

#include <functional>
#include <optional>

// Keeps a busy light busy on screen for a minimum time, so short bursts of work stay visible: a
// ready that comes during the hold shows when it ends; problem and attention show at once and
// end the hold. Time comes from an injectable monotonic clock (nanoseconds); the owner calls
// advance() at deadline() (a timer) and whenever it wants the shown state brought up to date.
class StatusLightHold {
public:
    using Clock = std::function<qint64()>; // monotonic nanoseconds
    static qint64 steadyNanoseconds();

    explicit StatusLightHold(Clock clock = &StatusLightHold::steadyNanoseconds);

    // A new requested state; minimumBusySeconds is the style's minimum busy display in force now.
    void request(StatusLightState state, double minimumBusySeconds);
    // Ends the hold when its time has come.
    void advance();
    // The light left the screen: the hold is cancelled and cleared, and the latest state shows.
    void leaveScreen();
    // Back on screen: the latest state is applied again (busy starts a new hold).
    void enterScreen(double minimumBusySeconds);

    StatusLightState shown() const { return m_shown; }
    StatusLightState latest() const { return m_latest; }
    // When the hold ends, on the clock; none without a hold.
    std::optional<qint64> deadline() const { return m_deadline; }
    qint64 now() const { return m_clock(); }

    // Seconds as whole nanoseconds, the fraction dropped; a negative or not-finite value counts
    // as no hold, a huge one is capped at the largest time the clock can hold.
    static qint64 holdNanoseconds(double seconds);

private:
    Clock m_clock;
    StatusLightState m_shown = StatusLightState::ready;
    StatusLightState m_latest = StatusLightState::ready;
    std::optional<qint64> m_deadline;
};
