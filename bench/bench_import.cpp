// Import of dropped files: planning cost for large drops, and copying into the upload folder
// against `cp --preserve=timestamps` of the same files.
#include "QN7ImportPlanner.h"
#include "QN7ImportRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "BenchSmoke.h"

namespace {

// Measures the planner on names alone, then the runner on real files with cp as the yardstick.
// Both copy benchmarks draw on one fixture made once per process, so the same argument means the
// same files and byte count in each. A round copies into a numbered folder under the fixture's
// root, reports its own time, then removes the folder. The Qt application must exist before the
// benchmarks run, because the import's end arrives through an event loop.
const QStringList movieExts{"mp4", "mov", "m4v"};

// Drops of n distinct photos; with `taken`, each name already waits (duplicate: all numbered).
void BM_PlanDrop(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool taken = state.range(1) != 0;
    QN7ImportPlanner::Input input;
    input.policy = QN7ImportCollision::duplicate;
    input.movieExtensions = movieExts;
    for (int i = 0; i < n; ++i) {
        // The full index keeps the names distinct while the prefix repeats every 97: i = 100 gives
        // AB3_000100.jpg.
        const QString name = QString("AB%1_%2.jpg").arg(i % 97).arg(i, 6, 10, QChar('0'));
        input.urls.append(QUrl::fromLocalFile("/drop/" + name));
        if (taken)
            input.waitingNames.append(name);
        // These names match no dropped one, so they lengthen the planner's input without causing a
        // clash.
        input.doneNames.append(QString("DONE_%1.jpg").arg(i));
    }
    for (auto _ : state) {
        QN7ImportResult result;
        benchmark::DoNotOptimize(QN7ImportPlanner::plan(input, result));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// The pairs are {drop size, taken}. If the cost per photo stays level as drops grow, the first two
// rows show about the same items per second.
BENCHMARK(BM_PlanDrop)
    ->Args({1000, 0})
    ->Args({BenchSmoke::size(10000, 100), 0})
    ->Args({BenchSmoke::size(10000, 100), 1})
    ->Unit(benchmark::kMillisecond);

struct CopyFixture {
    QTemporaryDir root{QDir::currentPath() + "/bench-import-XXXXXX"};
    QList<QUrl> urls;
    qint64 bytes = 0;

    explicit CopyFixture(bool manySmall)
    {
        QDir(root.path()).mkpath("drop");
        // Writes blocks of 1 MiB and a shorter last one: 10 << 10 is a single write of 10,240
        // bytes. The file closes as f goes out of scope, before its URL can reach a copy.
        const auto make = [&](const QString &name, qint64 size) {
            QFile f(root.filePath("drop/" + name));
            f.open(QIODevice::WriteOnly);
            QByteArray block(1 << 20, 'x');
            for (qint64 left = size; left > 0; left -= block.size())
                f.write(block.constData(), std::min<qint64>(left, block.size()));
            urls.append(QUrl::fromLocalFile(f.fileName()));
            bytes += size;
        };
        if (manySmall) {
            for (int i = 0; i < BenchSmoke::size(2000, 20); ++i)
                make(QString("AB12_%1.jpg").arg(i, 4, 10, QChar('0')), 10 << 10);
            return;
        }
        make("clip.mp4", BenchSmoke::size(200ll << 20, 1ll << 20));
        make("clip.mp4.jpg", 200 << 10);
        for (int i = 0; i < BenchSmoke::size(200, 5); ++i)
            make(QString("AB12_%1.jpg").arg(i, 4, 10, QChar('0')), 3 << 20);
    }
};

// range(0) == 0: one 200 MB movie pair and 200 photos of 3 MB; 1: 2,000 photos of 10 KB.
CopyFixture &fixture(const benchmark::State &state)
{
    // Both sets are made on the first call, whichever is asked for, and before the caller's timed
    // loop. At full size, large holds 202 files with 839,065,600 bytes and small 2,000 files with
    // 20,480,000 bytes.
    static CopyFixture large(false);
    static CopyFixture small(true);
    return state.range(0) ? small : large;
}

void BM_ImportCopy(benchmark::State &state)
{
    CopyFixture &f = fixture(state);
    int round = 0;
    for (auto _ : state) {
        const QString folder = f.root.filePath(QString("forUpload-%1").arg(round++));
        QN7UploadConfig config;
        config.forUploadFolder = QUrl::fromLocalFile(folder);
        config.doneFolder = QUrl::fromLocalFile(f.root.filePath("done"));
        QN7ImportRunner runner({});
        QElapsedTimer timer;
        timer.start();
        QFuture<QN7ImportResult> future = runner.importFiles(f.urls, config);
        QFutureWatcher<QN7ImportResult> watcher;
        QEventLoop loop;
        // Connected before setFuture so that the end cannot be missed. If the copy ends between
        // the check below and exec, the signal is still delivered inside the loop.
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (future.result().imported.size() != f.urls.size())
            state.SkipWithError("not every file was imported");
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_ImportCopy)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(BenchSmoke::size(5, 1))
    ->Unit(benchmark::kMillisecond);

void BM_CpPreserveTimestamps(benchmark::State &state)
{
    CopyFixture &f = fixture(state);
    int round = 0;
    for (auto _ : state) {
        const QString folder = f.root.filePath(QString("cp-%1").arg(round++));
        // With several sources, cp needs an existing folder as its last argument.
        QDir().mkpath(folder);
        QStringList args{"--preserve=timestamps"};
        for (const QUrl &url : f.urls)
            args.append(url.toLocalFile());
        args.append(folder);
        QElapsedTimer timer;
        timer.start();
        // Blocks until cp ends, so the time includes starting the process. A cp that cannot start
        // or crashes gives a negative code, which the check below catches too.
        const int rc = QProcess::execute("cp", args);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (rc != 0)
            state.SkipWithError("cp failed");
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_CpPreserveTimestamps)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(BenchSmoke::size(5, 1))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchSmoke::take(argc, argv);
    QCoreApplication app(argc, argv);
    return BenchSmoke::runBenchmarks(argc, argv);
}
