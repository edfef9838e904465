#pragma once

#include "LogEntry.h"

// Receives every entry that passes the facade's level test. write() may be called from several
// threads at once, never throws, and must not wait for slow work.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry &entry) = 0;
};
