#pragma once

#include "LogSink.h"

// Prints each formatted line to standard output.
class ConsoleLogSink : public LogSink {
public:
    void write(const LogEntry &entry) override;
};
