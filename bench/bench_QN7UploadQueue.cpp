#include "QN7UploadQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QStringList movieExtensions{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};

// A tree of n empty media files, 100 to a subfolder; made once per size and kind.
QString tree(int n, bool thumbnails)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<QTemporaryDir>> made;
    auto &slot = made[{n, thumbnails}];
    if (slot)
        return slot->path();
    slot = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qn7-bench-XXXXXX"));
    const QString root = slot->path();
    for (int i = 0; i < n; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / 100, 4, 10, QLatin1Char('0'));
        if (i % 100 == 0)
            QDir().mkpath(folder);
        const QString name = thumbnails ? QStringLiteral("/C%1_clip.mp4.jpg").arg(i)
                                        : QStringLiteral("/C%1_IMG_%2.jpg").arg(i % 977).arg(i);
        const int fd = ::open(QFile::encodeName(folder + name).constData(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) {
            if (::write(fd, "x", 1) < 0) {
            }
            ::close(fd);
        }
    }
    return root;
}

QN7UploadConfig configFor(const QString &root)
{
    QN7UploadConfig c;
    c.baseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    c.forUploadFolder = QUrl::fromLocalFile(root);
    c.doneFolder = QUrl::fromLocalFile(root + QStringLiteral("-done"));
    return c;
}

double cpuSeconds()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
        + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// range(1): 1 for a relist against the index of an earlier listing, 0 for a first listing.
static void ListingVsFind(benchmark::State &state)
{
    const QString root = tree(int(state.range(0)), false);
    const bool relist = state.range(1) != 0;
    const QByteArray command = "find '" + QFile::encodeName(root) + "' -printf '%s %T@\\n' > /dev/null";
    // The index as it stands after an earlier listing, so the comparison does its real work.
    const QN7UploadQueue::Listing first = QN7UploadQueue::list(root, movieExtensions);
    const auto before = relist ? QN7UploadQueue::compare(first.entries, {}, {}, 0, 2.0)
                               : QN7UploadQueue::ListingComparison{};
    double findTotal = 0, listTotal = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (std::system(command.constData()) != 0)
            state.SkipWithError("find failed");
        findTotal += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const QN7UploadQueue::Listing listing = QN7UploadQueue::list(root, movieExtensions, {}, before.fresh.size(), &before.fresh);
        auto c = QN7UploadQueue::compare(listing.entries, before.fresh, before.seen,
                                         QN7UploadQueue::monotonicNow(), 2.0, before.stable);
        benchmark::DoNotOptimize(c);
        listTotal += double(t.nsecsElapsed()) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["find_ms"] = findTotal / n;
    state.counters["list_ms"] = listTotal / n;
    state.counters["ratio"] = listTotal / findTotal;
}
BENCHMARK(ListingVsFind)->Args({10000, 1})->Args({100000, 1})->Args({10000, 0})->Args({100000, 0})->Unit(benchmark::kMillisecond)->Iterations(10);

static void RebuildRows(benchmark::State &state)
{
    const int n = int(state.range(0));
    QN7UploadConfig config = configFor(QStringLiteral("/up"));
    for (auto _ : state) {
        state.PauseTiming();
        auto queue = std::make_unique<QN7UploadQueue>(config);
        for (int i = 0; i < n; ++i) {
            const QString rel = QStringLiteral("d%1/C%2_IMG_%3.%4")
                                    .arg(i / 100)
                                    .arg(i % 977)
                                    .arg(i)
                                    .arg(i % 10 == 0 ? QStringLiteral("mp4") : i % 10 == 1 ? QStringLiteral("mp4.jpg") : QStringLiteral("jpg"));
            const QN7ItemKind kind = i % 10 == 0 ? QN7ItemKind::movie
                : i % 10 == 1                    ? QN7ItemKind::movieThumbnail
                                                 : QN7ItemKind::photo;
            queue->insertEntry(QN7UploadQueue::Entry::make(QStringLiteral("/up/") + rel, rel, kind, 1, 1));
        }
        state.ResumeTiming();
        queue->rebuildRows();
        benchmark::DoNotOptimize(queue->rows().size());
        state.PauseTiming();
        queue.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(RebuildRows)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

static void PeakMemory(benchmark::State &state)
{
    const QString root = tree(100000, false);
    for (auto _ : state) {
        QN7UploadQueue queue(configFor(root));
        queue.kick();
        QEventLoop loop;
        QObject::connect(&queue, &QN7UploadQueue::passEnded, &loop, &QEventLoop::quit);
        loop.exec();
        if (queue.rows().size() != 100000)
            state.SkipWithError("not every file listed");
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["maxrss_MB"] = double(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

static void IdleWatch(benchmark::State &state)
{
    const QString root = tree(10000, true);
    const int seconds = qEnvironmentVariableIsSet("QN7_BENCH_WATCH_SECONDS")
        ? qEnvironmentVariableIntValue("QN7_BENCH_WATCH_SECONDS")
        : 60;
    for (auto _ : state) {
        QN7UploadQueue queue(configFor(root));
        queue.setRunning(true);
        runFor(4000); // first listings and rows
        if (queue.rows().size() != 10000)
            state.SkipWithError("not every file listed");
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(seconds * 1000);
        const double cpu = cpuSeconds() - cpu0;
        state.counters["cpu_percent"] = 100.0 * cpu / (double(wall.nsecsElapsed()) / 1e9);
        state.counters["watched_s"] = double(wall.nsecsElapsed()) / 1e9;
    }
}
BENCHMARK(IdleWatch)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
