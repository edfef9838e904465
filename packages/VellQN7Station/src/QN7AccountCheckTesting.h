#pragma once

#include "QN7AccountCheck.h"

// What the tests use to make the account check's waits short. Not part of its interface: the
// program never calls these.
struct QN7AccountCheckTesting {
    // The settle delay and the retry interval in ms (defaults 1500 and 30000).
    static void setDelays(QN7AccountCheck &check, int settleMs, int retryMs)
    {
        check.m_settleMs = settleMs;
        check.m_retryMs = retryMs;
    }
    // The request's time-out in ms (default 15000).
    static void setRequestTimeout(QN7AccountCheck &check, int timeoutMs) { check.m_requestTimeoutMs = timeoutMs; }
};
