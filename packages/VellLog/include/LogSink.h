#pragma once

#include "LogEntry.h"

// Receives every entry that passes the facade's level test. write() may be called from several
// threads at once, never throws, and must not wait for slow work.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry &entry) = 0;
    // Waits until what write() has accepted so far is out of the sink's hands. Sinks that hand
    // work to a thread of their own wait for it; the others have nothing to do.
    virtual void flush() {}
};
