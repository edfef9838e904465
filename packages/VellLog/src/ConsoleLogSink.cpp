#include "ConsoleLogSink.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <vector>

// Shared with the writer thread, so that a writer left behind by the destructor never touches
// a freed sink.
struct ConsoleLogSink::State {
    State(int fd, qsizetype capacity, std::chrono::milliseconds shutdownWait)
        : fd(fd)
        , capacity(std::max<qsizetype>(1, capacity))
        , shutdownWait(shutdownWait)
    {
    }

    const int fd;
    const qsizetype capacity;
    const std::chrono::milliseconds shutdownWait;

    std::mutex mutex;
    std::condition_variable wake;    // the writer waits here for lines or the stop
    std::condition_variable written; // flush and the destructor wait here
    std::vector<LogEntry> queue;
    quint64 accepted = 0; // lines taken into the queue since the start
    quint64 handled = 0;  // of those, lines the writer has written (or failed to)
    qint64 dropped = 0;   // lines refused since the last batch
    bool stopping = false;
    bool finished = false;
    bool sleeping = false; // the writer waits for a wake-up; the next line must notify it
    bool urgent = false;   // an error line or a flush: write without gathering
};

namespace {
// While lines come, the writer wakes on a short tick of its own and writes what came meanwhile,
// so a caller never pays for waking a thread (nor a line for two wake-ups, one to start the
// gathering and one to end it). After a few ticks with nothing to write it sleeps until a line
// finds it asleep; an error line or a flush cuts the tick short.
constexpr std::chrono::milliseconds tick{20};
constexpr int idleTicksBeforeSleep = 3;
} // namespace

namespace {

// Writes all of data; gives up only when the descriptor is broken, never on a slow reader.
void writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n >= 0) {
            p += n;
            left -= n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            // A descriptor someone set non-blocking: wait until it takes bytes again.
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, -1);
            continue;
        }
        return;
    }
}

} // namespace

ConsoleLogSink::ConsoleLogSink(int fd, qsizetype capacity, std::chrono::milliseconds shutdownWait)
    : m_state(std::make_shared<State>(fd, capacity, shutdownWait))
{
    m_state->queue.reserve(size_t(std::min<qsizetype>(m_state->capacity, 1024)));
    m_writer = std::thread(&ConsoleLogSink::run, m_state);
}

ConsoleLogSink::~ConsoleLogSink()
{
    bool finished = false;
    {
        std::unique_lock lock(m_state->mutex);
        m_state->stopping = true;
        m_state->wake.notify_one();
        finished = m_state->written.wait_for(lock, m_state->shutdownWait, [this] { return m_state->finished; });
    }
    if (finished)
        m_writer.join();
    else
        m_writer.detach();
}

void ConsoleLogSink::write(const LogEntry &entry)
{
    State &s = *m_state;
    bool wake = false;
    {
        std::lock_guard lock(s.mutex);
        if (qsizetype(s.queue.size()) >= s.capacity) {
            ++s.dropped;
            return;
        }
        s.queue.push_back(entry);
        ++s.accepted;
        // The writer empties the whole queue at once: only the line that finds it asleep has to
        // wake it, and an error line, which is not held back for the gathering.
        const bool urgent = entry.level == LogLevel::Error;
        wake = s.sleeping || (urgent && !s.urgent);
        s.sleeping = false;
        s.urgent = s.urgent || urgent;
    }
    if (wake)
        s.wake.notify_one();
}

void ConsoleLogSink::flush()
{
    State &s = *m_state;
    std::unique_lock lock(s.mutex);
    const quint64 target = s.accepted;
    if (s.handled < target) {
        s.urgent = true;
        s.sleeping = false;
        s.wake.notify_one();
    }
    s.written.wait_for(lock, s.shutdownWait, [&] { return s.handled >= target; });
}

void ConsoleLogSink::run(const std::shared_ptr<State> &state)
{
    State &s = *state;
    std::vector<LogEntry> batch;
    QByteArray bytes;
    int idleTicks = 0;
    for (;;) {
        qint64 dropped = 0;
        {
            std::unique_lock lock(s.mutex);
            if (s.queue.empty() && !s.stopping && idleTicks >= idleTicksBeforeSleep) {
                s.sleeping = true;
                s.wake.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
                s.sleeping = false;
                idleTicks = 0;
            }
            if (!s.stopping && !s.urgent)
                s.wake.wait_for(lock, tick, [&] { return s.stopping || s.urgent; });
            s.urgent = false;
            if (s.queue.empty()) {
                if (s.stopping) {
                    s.finished = true;
                    s.written.notify_all();
                    return;
                }
                ++idleTicks;
                continue;
            }
            idleTicks = 0;
            batch.swap(s.queue);
            dropped = s.dropped;
            s.dropped = 0;
        }
        bytes.clear();
        for (const LogEntry &entry : batch) {
            bytes.append(entry.formattedLine().toUtf8());
            bytes.append('\n');
        }
        // Lines are refused only while the queue is full, so every refused line came after
        // this batch: the count goes after it.
        if (dropped > 0) {
            const LogEntry note{
                QDateTime::currentDateTimeUtc(),
                LogLevel::Error,
                QStringLiteral("log"),
                QStringLiteral("console output could not keep up: %1 lines not shown here").arg(dropped),
                QStringLiteral("ConsoleLogSink.cpp"),
                __LINE__};
            bytes.append(note.formattedLine().toUtf8());
            bytes.append('\n');
        }
        writeAll(s.fd, bytes);
        {
            std::lock_guard lock(s.mutex);
            s.handled += batch.size();
        }
        s.written.notify_all();
        batch.clear();
    }
}
