#pragma once

#include "LogSink.h"

#include <chrono>
#include <memory>

#include <unistd.h>

// Prints each formatted line to standard output (or another descriptor) from the log's writer
// thread (LogWriter, shared with the file sink), so a logging call never waits for a terminal or
// a pipe. Lines keep the order in which they were accepted.
//
// The writer never waits for the console either: a terminal that stops reading (a paused pager,
// a stopped parent holding our pipe) keeps the lines it has not taken and gets them once it reads
// again, while the file goes on being written. The queue is bounded and a full queue drops
// lines, counting them, rather than making callers wait: such a terminal must not freeze the
// uploads and the window with it, and the file sink keeps the full record anyway. Once the
// console catches up it gets one line that says how many lines it missed.
class ConsoleLogSink : public LogSink {
public:
    static constexpr qsizetype defaultCapacity = 10000;
    static constexpr std::chrono::milliseconds defaultShutdownWait{2000};

    explicit ConsoleLogSink(int fd = STDOUT_FILENO, qsizetype capacity = defaultCapacity,
                            std::chrono::milliseconds shutdownWait = defaultShutdownWait);
    // Writes what is still queued. When the output stays blocked longer than the shutdown wait,
    // the rest is given up so that quitting never hangs on a stuck terminal.
    ~ConsoleLogSink() override;

    ConsoleLogSink(const ConsoleLogSink &) = delete;
    ConsoleLogSink &operator=(const ConsoleLogSink &) = delete;

    void write(const LogEntry &entry) override;
    // Waits until every line accepted so far is written, at most the shutdown wait.
    void flush() override;

private:
    struct State;

    std::unique_ptr<State> m_state;
};
