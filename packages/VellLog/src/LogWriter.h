#pragma once

#include "LogLineMemo.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The one thread that writes for every queued sink of the process (the console and the file):
// while lines come it wakes on one short tick and lets each sink write what came meanwhile, so a
// caller never pays for waking a thread and a batch of lines costs one wake-up, not one per sink.
// After a few ticks with nothing to do it sleeps until a line finds it asleep. A sink's work on
// it must never block (the console writes without waiting; see ConsoleOutput), or one stuck
// output would hold back the others.
class LogWriter {
public:
    // What a sink's pass left: nothing; more to do at the next tick (lines came, or a sync is
    // due later); or output that would not take bytes, to be tried again at the retry interval.
    enum class Next { Idle, Retry, Busy };
    // Writes what the sink has queued. Runs on the writer thread, or on the sink's own thread
    // once it has detached.
    using Drain = std::function<Next(LogLineMemo &memo)>;
    // Whether the sink has queued work; asked, under the sink's lock, before the writer sleeps.
    using Pending = std::function<bool()>;

    static constexpr std::chrono::milliseconds tick{20};
    static constexpr int idleTicksBeforeSleep = 3;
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

private:
    struct Client {
        int id = 0;
        Drain drain;
        Pending pending;
        std::atomic<bool> detached{false};
    };

    void run();
    Next pass();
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

    std::thread m_thread;
};
