// The start's first upload against the size of the done folder: a queue made and started as the
// program starts it (its move records' folder looked at first), one photo waiting in forUpload,
// and a done folder of 1,000 or 300,000 files in dated subfolders. Wall time from the start until
// the local service (127.0.0.1, on a thread of its own) receives the first POST, and the
// process's CPU time over the same span (`cpu_s`); `settled_ms` the wall time until the photo is
// in done and every worker of the start (the sweep of done for loose temporaries included) is
// quiet, `settled_cpu_s` the CPU time until then. Done grows for years; the first upload must not.
#include "QN7UploadQueue.h"
#include "QN7UploadQueue_p.h"
#include "TestHttpServer.h"
#include "TestQueue.h"
#include "WorkerPools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "BenchSmoke.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>

namespace {

double cpuSeconds()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// A done folder as years at a station leave it: a folder a day, 1,000 photos in each.
struct DoneTree {
    QTemporaryDir root{QDir::currentPath() + "/bench-start-XXXXXX"};
    QString path = root.path() + "/doneUpload";

    explicit DoneTree(int files)
    {
        for (int i = 0; i < files; ++i) {
            const QString folder =
                path + QString("/%1/%2").arg(2020 + i / 100000).arg(i / 1000 % 100, 2, 10, QChar('0'));
            if (i % 1000 == 0)
                QDir().mkpath(folder);
            const int fd = ::open(QFile::encodeName(folder + QString("/P%1.jpg").arg(i, 6, 10, QChar('0'))).constData(),
                                  O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
};

DoneTree &doneTree(int files)
{
    static std::map<int, std::unique_ptr<DoneTree>> trees;
    auto &tree = trees[files];
    if (!tree)
        tree = std::make_unique<DoneTree>(files);
    return *tree;
}

// The local service on its own thread, so that its work does not share the queue's main thread.
struct LocalService {
    QThread thread;
    QObject anchor;
    TestHttpServer *server = nullptr;
    std::atomic<int> requests{0};
    LocalService()
    {
        thread.start();
        anchor.moveToThread(&thread);
        QMetaObject::invokeMethod(
            &anchor,
            [this] {
                server = new TestHttpServer;
                server->setRecordBodies(false);
                server->setDefaultAnswer(TestHttpServer::Answer::xml(200, "<r><status>OK</status></r>"));
                QObject::connect(server, &TestHttpServer::requestReceived, server, [this] { ++requests; });
            },
            Qt::BlockingQueuedConnection);
    }
    ~LocalService()
    {
        QMetaObject::invokeMethod(
            &anchor, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

// Spins the main thread's events until `done` or 60 s.
template <typename Done> bool waitFor(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

} // namespace

// range(0): files in the done folder. Each run is a new start: a new queue, a move records'
// folder that holds no record (as after a clean quit), one photo waiting.
static void FirstPostAfterStart(benchmark::State &state)
{
    DoneTree &done = doneTree(int(state.range(0)));
    LocalService service;
    double cpu = 0;
    double settledMs = 0;
    double settledCpu = 0;
    int run = 0;
    for (auto _ : state) {
        QTemporaryDir work(QDir::currentPath() + "/bench-start-run-XXXXXX");
        const QString up = work.path() + "/forUpload";
        QDir().mkpath(up);
        QDir().mkpath(work.path() + "/DoneMoves");
        {
            QFile photo(up + QString("/S%1.jpg").arg(++run));
            photo.open(QIODevice::WriteOnly);
            photo.write(QByteArray(4096, 'p'));
        }
        QN7UploadConfig c = TestQueue::localConfig(service.server->url(), up, done.path);
        c.scanIntervalSeconds = 86400;
        c.retryDelaySeconds = 1e6;
        const int before = service.requests.load();

        const double cpuStart = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QN7UploadQueue queue(c);
        QN7UploadQueuePrivate::get(&queue)->moveJournalFolder = work.path() + "/DoneMoves";
        queue.setRunning(true);
        if (!waitFor([&] { return service.requests.load() > before; })) {
            state.SkipWithError("no POST within 60 s");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        cpu += cpuSeconds() - cpuStart;

        // The photo lands in done and every worker is quiet before the next start.
        waitFor([&] { return queue.recentlyDone().size() == 1; });
        waitFor([&] { return queue.isIdle(); });
        WorkerPools::pool(WorkerPools::Pool::listing)->waitForDone();
        WorkerPools::pool(WorkerPools::Pool::moveLanes)->waitForDone();
        WorkerPools::pool(WorkerPools::Pool::move)->waitForDone();
        settledMs += double(clock.nsecsElapsed()) / 1e6;
        settledCpu += cpuSeconds() - cpuStart;
        QFile::remove(done.path + "/" + QString("S%1.jpg").arg(run));
    }
    const double runs = double(std::max<int64_t>(1, state.iterations()));
    state.counters["cpu_s"] = benchmark::Counter(cpu / runs);
    state.counters["settled_ms"] = benchmark::Counter(settledMs / runs);
    state.counters["settled_cpu_s"] = benchmark::Counter(settledCpu / runs);
}
BENCHMARK(FirstPostAfterStart)
    ->Arg(BenchSmoke::size(1000, 50))
    ->Arg(BenchSmoke::size(300000, 500))
    ->ArgNames({"done"})
    ->UseManualTime()
    ->Iterations(BenchSmoke::size(5, 1))
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/qn7-bench-home-XXXXXX"));
    for (const char *var : {"XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        qputenv(var, QFile::encodeName(home.path() + QLatin1Char('/') + QLatin1String(var)));
    BenchSmoke::take(argc, argv);
    QCoreApplication app(argc, argv);
    return BenchSmoke::runBenchmarks(argc, argv);
}
