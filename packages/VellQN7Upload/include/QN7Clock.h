#pragma once

#include <chrono>
#include <functional>

// Monotonic time as the upload engine reads it. Throttles and speed windows take one of these so
// tests can drive time by hand; production code uses steadyClock().
using QN7TimePoint = std::chrono::steady_clock::time_point;
using QN7Clock = std::function<QN7TimePoint()>;

inline QN7Clock qn7SteadyClock()
{
    return [] { return std::chrono::steady_clock::now(); };
}

// Seconds between two time points, as a double.
inline double qn7Seconds(QN7TimePoint from, QN7TimePoint to)
{
    return std::chrono::duration<double>(to - from).count();
}
