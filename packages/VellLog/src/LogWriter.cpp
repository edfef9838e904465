#include "LogWriter.h"

#include <algorithm>

std::shared_ptr<LogWriter> LogWriter::shared()
{
    // Never destroyed, so sinks that go during the process's exit still find it.
    static auto *const mutex = new std::mutex;
    static auto *const current = new std::weak_ptr<LogWriter>;
    std::lock_guard lock(*mutex);
    std::shared_ptr<LogWriter> writer = current->lock();
    if (!writer) {
        writer = std::make_shared<LogWriter>();
        *current = writer;
    }
    return writer;
}

LogWriter::LogWriter()
{
    m_thread = std::thread([this] { run(); });
}

LogWriter::~LogWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (onWriterThread())
        m_thread.detach();
    else if (m_thread.joinable())
        m_thread.join();
}

int LogWriter::attach(Drain drain, Pending pending)
{
    auto client = std::make_shared<Client>();
    client->drain = std::move(drain);
    client->pending = std::move(pending);
    std::lock_guard lock(m_clientsMutex);
    client->id = m_nextId++;
    m_clients.push_back(client);
    return client->id;
}

void LogWriter::detach(int id)
{
    {
        std::lock_guard lock(m_clientsMutex);
        const auto it = std::find_if(m_clients.begin(), m_clients.end(), [id](const auto &c) { return c->id == id; });
        if (it == m_clients.end())
            return;
        (*it)->detached.store(true);
        m_clients.erase(it);
    }
    // A pass that took the sink before it was removed may still be in it: wait for that pass
    // (on the writer itself, the flag set above keeps the rest of the pass away from it).
    if (!onWriterThread())
        std::lock_guard pass(m_passMutex);
}

void LogWriter::wake(bool urgent)
{
    {
        std::lock_guard lock(m_mutex);
        m_urgent = m_urgent || urgent;
    }
    m_wake.notify_one();
}

std::vector<std::shared_ptr<LogWriter::Client>> LogWriter::clients()
{
    std::lock_guard lock(m_clientsMutex);
    return m_clients;
}

bool LogWriter::anyPending()
{
    for (const auto &client : clients()) {
        if (!client->detached.load() && client->pending())
            return true;
    }
    return false;
}

LogWriter::Clock::time_point LogWriter::pass()
{
    std::lock_guard pass(m_passMutex);
    m_passes.fetch_add(1, std::memory_order_relaxed);
    Clock::time_point due = never;
    const std::vector<std::shared_ptr<Client>> all = clients();
    m_memo.start(all.size() > 1);
    for (const auto &client : all) {
        if (!client->detached.load())
            due = std::min(due, client->drain(m_memo));
    }
    m_memo.clear();
    return due;
}

void LogWriter::run()
{
    Clock::time_point due = never;
    Clock::time_point lastPass{};
    // Lines come faster than the tick: the writer stays awake from tick to tick, so the lines that
    // follow need not wake it, and writes a tick's worth at a time.
    bool flowing = false;
    std::unique_lock lock(m_mutex);
    const auto cutShort = [this] { return m_urgent || m_stopping; };
    const auto anyPendingUnlocked = [this, &lock] {
        lock.unlock();
        const bool work = anyPending();
        lock.lock();
        return work;
    };
    for (;;) {
        if (flowing && !cutShort()) {
            m_wake.wait_until(lock, lastPass + tick, cutShort);
            if (!cutShort() && !anyPendingUnlocked())
                flowing = false;
        }
        if (!flowing && !cutShort()) {
            // Asleep from here: the next line wakes the writer. The sinks are asked after the
            // flag is up, so a line queued just before is seen here instead.
            m_sleeping.store(true);
            bool line = anyPendingUnlocked();
            if (!line) {
                const auto woken = [this] { return !m_sleeping.load() || m_urgent || m_stopping; };
                // Without a line, only what a sink asked for brings the writer back: a sync that
                // comes due, an output that would not take bytes tried again.
                if (due == never)
                    m_wake.wait(lock, woken);
                else
                    m_wake.wait_until(lock, due, woken);
                line = !m_sleeping.load();
            }
            m_sleeping.store(false);
            // A lone line is written at once. One that comes within a tick of the last pass is
            // the start of a flow: it waits for the tick, with the lines that follow it.
            if (line && !cutShort() && Clock::now() < lastPass + tick) {
                flowing = true;
                m_wake.wait_until(lock, lastPass + tick, cutShort);
            }
        }
        if (m_stopping)
            return;
        m_urgent = false;
        lock.unlock();
        lastPass = Clock::now();
        due = pass();
        lock.lock();
    }
}
