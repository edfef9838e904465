#include "ConsoleLogSink.h"

#include "ConsoleOutput.h"
#include "LogWriter.h"

#include <QByteArray>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

struct ConsoleLogSink::State {
    State(int fd, qsizetype capacity, std::chrono::milliseconds shutdownWait)
        : output(fd)
        , capacity(std::max<qsizetype>(1, capacity))
        , shutdownWait(shutdownWait)
    {
    }

    // Runs on the writer: writes what it holds, then what was queued meanwhile, for as long as
    // the output takes bytes.
    LogWriter::Clock::time_point drain(LogLineMemo &memo);

    ConsoleOutput output;
    const qsizetype capacity;
    const std::chrono::milliseconds shutdownWait;
    std::shared_ptr<LogWriter> writer;
    int client = 0;

    std::mutex mutex;
    std::condition_variable written; // flush and the destructor wait here
    std::vector<LogEntry> queue;
    quint64 accepted = 0; // lines taken into the queue since the start
    quint64 handled = 0;  // of those, lines written (or given up on a broken output)
    qint64 dropped = 0;   // lines refused since the last batch

    // The writer's: bytes taken from the queue that the output has not taken yet.
    std::vector<LogEntry> batch;
    QByteArray bytes;
    qsizetype offset = 0;
    quint64 bytesLines = 0;
};

LogWriter::Clock::time_point ConsoleLogSink::State::drain(LogLineMemo &memo)
{
    bool tookLines = false;
    // A few rounds at most: callers that keep logging must not keep the writer from the file.
    for (int round = 0; round < 4; ++round) {
        if (bytesLines == 0) {
            qint64 refused = 0;
            {
                std::lock_guard lock(mutex);
                if (queue.empty())
                    break;
                batch.swap(queue);
                refused = std::exchange(dropped, 0);
            }
            tookLines = true;
            bytes.clear();
            offset = 0;
            LogLineMemo::Cursor cursor;
            for (const LogEntry &entry : batch)
                bytes.append(memo.line(entry, cursor));
            bytesLines = batch.size();
            batch.clear();
            // Lines are refused only while the queue is full, so every refused line came after
            // this batch: the count goes after it.
            if (refused > 0) {
                const LogEntry note{
                    QDateTime::currentDateTimeUtc(),
                    LogLevel::Error,
                    QStringLiteral("log"),
                    QStringLiteral("console output could not keep up: %1 lines not shown here").arg(refused),
                    QStringLiteral("ConsoleLogSink.cpp"),
                    __LINE__};
                bytes.append(note.formattedLine().toUtf8());
                bytes.append('\n');
            }
        }
        const qsizetype before = offset;
        if (output.write(bytes, offset) == ConsoleOutput::Result::WouldBlock) {
            // An output that takes bytes, only slower than they come, is kept at the tick; one
            // that takes none is tried again only now and then.
            return LogWriter::Clock::now() + (tookLines || offset > before ? std::chrono::milliseconds(LogWriter::tick)
                                                                           : LogWriter::retryInterval);
        }
        // Written, or the output is gone and the lines with it.
        {
            std::lock_guard lock(mutex);
            handled += bytesLines;
        }
        bytesLines = 0;
        bytes.clear();
        written.notify_all();
    }
    // What was taken is written: the next line brings the writer back.
    return LogWriter::never;
}

ConsoleLogSink::ConsoleLogSink(int fd, qsizetype capacity, std::chrono::milliseconds shutdownWait)
    : m_state(std::make_unique<State>(fd, capacity, shutdownWait))
{
    State &s = *m_state;
    s.queue.reserve(size_t(std::min<qsizetype>(s.capacity, 1024)));
    s.writer = LogWriter::shared();
    s.client = s.writer->attach([&s](LogLineMemo &memo) { return s.drain(memo); },
                                [&s] {
                                    std::lock_guard lock(s.mutex);
                                    return !s.queue.empty();
                                });
}

ConsoleLogSink::~ConsoleLogSink()
{
    flush();
    // The writer is out of this sink once detach returns; what a stuck output still holds is
    // given up with it.
    m_state->writer->detach(m_state->client);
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
        // The writer takes the whole queue at each tick: only the line that finds it asleep has
        // to wake it.
        wake = s.writer->takeSleeping();
    }
    // An error line is not held back for the lines that may follow it.
    const bool urgent = entry.level == LogLevel::Error;
    if (wake || urgent)
        s.writer->wake(urgent);
}

void ConsoleLogSink::flush()
{
    State &s = *m_state;
    // The writer cannot wait for itself; what it holds goes out at its next pass.
    if (s.writer->onWriterThread())
        return;
    std::unique_lock lock(s.mutex);
    const quint64 target = s.accepted;
    if (s.handled >= target)
        return;
    lock.unlock();
    s.writer->wake(true);
    lock.lock();
    s.written.wait_for(lock, s.shutdownWait, [&] { return s.handled >= target; });
}
