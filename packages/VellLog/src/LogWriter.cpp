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
    // A line that finds the writer asleep is written at once when the last pass lies a tick or
    // more back: a lone line costs one wake-up. Lines that keep coming are gathered, one pass a
    // tick at most, so a busy log costs one write a tick and not one a line.
    Clock::time_point lastPass = Clock::time_point::min();
    bool gather = false; // woken by a line
    std::unique_lock lock(m_mutex);
    const auto cutShort = [this] { return m_urgent || m_stopping; };
    for (;;) {
        if (!cutShort()) {
            // Asleep from here: the next line wakes the writer. The sinks are asked after the
            // flag is up, so a line queued just before is seen here instead.
            m_sleeping.store(true);
            lock.unlock();
            const bool work = anyPending();
            lock.lock();
            if (work) {
                gather = true;
            } else {
                const auto woken = [this] { return !m_sleeping.load() || m_urgent || m_stopping; };
                // Without a line, only what a sink asked for brings the writer back: a sync that
                // comes due, an output that would not take bytes tried again.
                if (due == never)
                    m_wake.wait(lock, woken);
                else
                    m_wake.wait_until(lock, due, woken);
                gather = !m_sleeping.load();
            }
            m_sleeping.store(false);
        }
        // Lines that follow within the tick are written together.
        if (gather && !cutShort() && lastPass != Clock::time_point::min() && Clock::now() < lastPass + tick)
            m_wake.wait_until(lock, lastPass + tick, cutShort);
        if (m_stopping)
            return;
        m_urgent = false;
        lock.unlock();
        lastPass = Clock::now();
        due = pass();
        lock.lock();
    }
}
