#pragma once

#include "LogLineMemo.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The one thread that writes for every queued sink of the process (the console and the file). It
// sleeps until a line finds it asleep and then lets each sink write what came. A lone line is
// written at once and costs one pass; lines that come faster than a short tick keep the writer
// awake from tick to tick, so they need not wake it and are written a tick's worth at a time.
// Between lines it wakes only when a sink asked for a time (a sync that is due, an output to try
// again), never for idle ticks. A sink's work on it must never block (the console writes without
// waiting; see ConsoleOutput), or one stuck output would hold back the others.
class LogWriter {
public:
    using Clock = std::chrono::steady_clock;
    // When a sink wants the writer back though no line comes: `never` when it has nothing left.
    static constexpr Clock::time_point never = Clock::time_point::max();
    // Writes what the sink has queued and says when it wants the writer back. Runs on the writer
    // thread, or on the sink's own thread once it has detached.
    using Drain = std::function<Clock::time_point(LogLineMemo &memo)>;
    // Whether the sink has queued work; asked, under the sink's lock, before the writer sleeps.
    using Pending = std::function<bool()>;

    static constexpr std::chrono::milliseconds tick{20};
    static constexpr std::chrono::milliseconds retryInterval{250};

    // The process's writer, started with its first sink and ended with its last.
    static std::shared_ptr<LogWriter> shared();

    LogWriter();
    ~LogWriter();
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    int attach(Drain drain, Pending pending);
    // Once this returns, the writer never calls the sink again.
    void detach(int id);

    // Called under the sink's own lock right after it queued a line: true when the writer is
    // asleep and this caller must wake it (with wake()) once it has let go of its lock.
    bool takeSleeping() { return m_sleeping.load(std::memory_order_relaxed) && m_sleeping.exchange(false); }
    // Wakes the writer; urgent (an error line, a flush, a sink that goes) cuts the tick short.
    void wake(bool urgent);
    bool onWriterThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // How many passes the writer has made over its sinks: what a quiet log costs.
    quint64 passes() const { return m_passes.load(std::memory_order_relaxed); }

private:
    struct Client {
        int id = 0;
        Drain drain;
        Pending pending;
        std::atomic<bool> detached{false};
    };

    void run();
    Clock::time_point pass();
    bool anyPending();
    std::vector<std::shared_ptr<Client>> clients();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_sleeping{false};
    bool m_urgent = false;
    bool m_stopping = false;

    std::mutex m_clientsMutex;
    std::vector<std::shared_ptr<Client>> m_clients;
    int m_nextId = 1;

    // Held for a whole pass, so detach() can wait until the pass that may be in its sink ends.
    std::mutex m_passMutex;
    LogLineMemo m_memo;
    std::atomic<quint64> m_passes{0};

    std::thread m_thread;
};
