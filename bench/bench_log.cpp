// What logging costs: the caller's time per call with the file sink alone and with the
// application's two sinks (console, then rotating file; the console writes into a pipe that a
// thread drains, standing in for a terminal), and the file sink's sustained rate of lines that
// reach the disk.
#include "ConsoleLogSink.h"
#include "Log.h"
#include "RotatingFileLogSink.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "BenchSmoke.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace {

QString benchFolder()
{
    static QTemporaryDir dir;
    return dir.path();
}

void BM_LogCallerCost(benchmark::State &state)
{
    auto sink = std::make_shared<RotatingFileLogSink>(benchFolder() + QStringLiteral("/caller"), QStringLiteral("B"),
                                                      5'000'000, 5);
    Log::shared().setSinks({sink});
    Log::shared().setMinimumLevel(LogLevel::Info);
    const QString category = QStringLiteral("upload");
    const QString message = QStringLiteral("[qn7] QN7 POST AB12_0001.jpg (3145728 bytes) → http://127.0.0.1/upload");
    for (auto _ : state)
        Log::shared().info(category, message);
    sink->flush();
    Log::shared().setSinks({});
    state.SetItemsProcessed(state.iterations());
}
// Every call is timed on its own so the median and the tail show, not only the mean.
BENCHMARK(BM_LogCallerCost)
    ->Iterations(BenchSmoke::size(20000, 100))
    ->Repetitions(BenchSmoke::size(5, 1))
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max",
                        [](const std::vector<double> &v) -> double { return *std::max_element(v.begin(), v.end()); });

// Logs through the installed sinks, timing each call on its own, and reports the median and the
// 99th percentile over all calls; then waits for the sinks and removes them.
void timeEachLoggingCall(benchmark::State &state)
{
    Log::shared().setMinimumLevel(LogLevel::Info);
    const QString category = QStringLiteral("upload");
    const QString message = QStringLiteral("[qn7] QN7 OK AB12_0001.jpg → doneUpload/AB12_0001.jpg");
    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Log::shared().info(category, message);
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    Log::shared().flush();
    Log::shared().setSinks({});
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
}

// The file sink alone.
void BM_LogCallerLatency(benchmark::State &state)
{
    Log::shared().setSinks({std::make_shared<RotatingFileLogSink>(benchFolder() + QStringLiteral("/latency"),
                                                                  QStringLiteral("B"), 5'000'000, 5)});
    timeEachLoggingCall(state);
}
BENCHMARK(BM_LogCallerLatency)->Iterations(BenchSmoke::size(100000, 100));

// A pipe read to its end by a thread of its own, as a terminal would read the console.
class DrainedPipe {
public:
    DrainedPipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            std::abort();
        m_read = fds[0];
        writeFd = fds[1];
        m_reader = std::thread([this] {
            char buf[65536];
            while (::read(m_read, buf, sizeof buf) > 0) {
            }
        });
    }
    ~DrainedPipe()
    {
        ::close(writeFd);
        m_reader.join();
        ::close(m_read);
    }
    int writeFd = -1;
    // CPU time of the reader, standing in for the terminal (another process in real use).
    double readerCpuMicros() const
    {
        clockid_t clock{};
        timespec ts{};
        if (::pthread_getcpuclockid(const_cast<std::thread &>(m_reader).native_handle(), &clock) != 0 ||
            ::clock_gettime(clock, &ts) != 0)
            return 0;
        return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
    }

private:
    int m_read = -1;
    std::thread m_reader;
};

// The application's set-up: a console sink first (writing into a drained pipe), then the
// rotating file sink.
void BM_LogCallerLatencyAppSinks(benchmark::State &state)
{
    DrainedPipe console;
    Log::shared().setSinks({std::make_shared<ConsoleLogSink>(console.writeFd),
                            std::make_shared<RotatingFileLogSink>(benchFolder() + QStringLiteral("/app"),
                                                                  QStringLiteral("B"), 5'000'000, 5)});
    timeEachLoggingCall(state);
}
BENCHMARK(BM_LogCallerLatencyAppSinks)->Iterations(BenchSmoke::size(100000, 100))->Repetitions(BenchSmoke::size(5, 1));

// Lines one at a time, as the program logs them: each call 1, 10 or 100 ms after the last (a busy
// upload, a steady one, a lone line now and then), with the application's two sinks. The caller's time per call (median
// and 99th percentile), and the whole process's CPU per line (user + system, every thread: the writers' wake-ups,
// writes and syncs included), less what the same loop costs with no sink at all. That difference drowns in the loop's
// own sleeps on a busy machine, so the log's own share is counted as well: log_cpu_us_per_line is the caller's mean
// time in the call plus the CPU of every thread but the loop's and the pipe's reader (the writers), per line.
void BM_LogSpacedLines(benchmark::State &state)
{
    const bool withSinks = state.range(0) != 0;
    const std::chrono::milliseconds spacing(state.range(1));
    DrainedPipe console;
    if (withSinks)
        Log::shared().setSinks({std::make_shared<ConsoleLogSink>(console.writeFd),
                                std::make_shared<RotatingFileLogSink>(benchFolder() + QStringLiteral("/spaced"),
                                                                      QStringLiteral("B"), 5'000'000, 5)});
    else
        Log::shared().setSinks({});
    Log::shared().setMinimumLevel(LogLevel::Info);
    const QString category = QStringLiteral("upload");
    const QString message = QStringLiteral("[qn7] QN7 OK AB12_0001.jpg → doneUpload/AB12_0001.jpg");
    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    auto cpuOf = [](clockid_t clock) {
        timespec ts{};
        ::clock_gettime(clock, &ts);
        return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
    };
    const double cpuStart = cpuOf(CLOCK_PROCESS_CPUTIME_ID);
    const double loopStart = cpuOf(CLOCK_THREAD_CPUTIME_ID);
    const double readerStart = console.readerCpuMicros();
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        next += spacing;
        std::this_thread::sleep_until(next);
        const auto start = std::chrono::steady_clock::now();
        Log::shared().info(category, message);
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    const double loop = cpuOf(CLOCK_THREAD_CPUTIME_ID) - loopStart;
    Log::shared().flush();
    const double cpu = cpuOf(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    const double reader = console.readerCpuMicros() - readerStart;
    Log::shared().setSinks({});
    const double lines = double(samples.size());
    double inCalls = 0;
    for (const double t : samples)
        inCalls += t;
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
    state.counters["cpu_us_per_line"] = cpu / lines;
    state.counters["log_cpu_us_per_line"] = (inCalls + std::max(0.0, cpu - loop - reader)) / lines;
}
// sinks:0: no sinks (the loop's own cost: the sleep and the clock); sinks:1: the application's
// sinks. ms: the time from one line to the next. Each spacing runs for some seconds.
BENCHMARK(BM_LogSpacedLines)
    ->ArgNames({"sinks", "ms"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(3000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogSpacedLines)
    ->ArgNames({"sinks", "ms"})
    ->Args({0, 10})
    ->Args({1, 10})
    ->Iterations(BenchSmoke::size(600, 30))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogSpacedLines)
    ->ArgNames({"sinks", "ms"})
    ->Args({0, 100})
    ->Args({1, 100})
    ->Iterations(BenchSmoke::size(100, 5))
    ->Unit(benchmark::kMillisecond);

void BM_LogDroppedCall(benchmark::State &state)
{
    Log::shared().setSinks({});
    Log::shared().setMinimumLevel(LogLevel::Info);
    const QString category = QStringLiteral("upload");
    const QString message = QStringLiteral("debug detail");
    for (auto _ : state)
        Log::shared().debug(category, message);
}
BENCHMARK(BM_LogDroppedCall);

// Lines per second that the file sink writes and syncs, rotation included.
void BM_FileSinkSustained(benchmark::State &state)
{
    const qint64 lines = state.range(0);
    const LogEntry entry{QDateTime::currentDateTimeUtc(),
                         LogLevel::Info,
                         QStringLiteral("upload"),
                         QStringLiteral("[qn7] QN7 OK AB12_0001.jpg → doneUpload/AB12_0001.jpg"),
                         {},
                         1};
    for (auto _ : state) {
        QTemporaryDir dir;
        RotatingFileLogSink sink(dir.path(), QStringLiteral("B"), 5'000'000, 5, lines + 1);
        const auto start = std::chrono::steady_clock::now();
        for (qint64 i = 0; i < lines; ++i)
            sink.write(entry);
        sink.flush();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_FileSinkSustained)
    ->Arg(BenchSmoke::size(200000, 1000))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSmoke::size(3, 1));

} // namespace

BENCH_SMOKE_MAIN()
