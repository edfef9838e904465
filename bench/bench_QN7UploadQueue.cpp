// The upload queue: folder listing against find, the index reset behind the model, peak memory,
// idle watching, and the main-thread cost of a large backlog (taking in new photos, one
// scheduling decision, sending 200 photos to a local server).
//
// Backlogs (the `backlog` argument): 0 none, 1 100,000 movie thumbnails that wait for their
// movies (never start), 2 100,000 photos held back by failures in the retry book.

#include "QN7UploadQueue.h"
#include "QN7UploadQueue_p.h"

#include "TestHttpServer.h"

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

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

const QStringList movieExtensions{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
const int backlogSize = BenchSmoke::size(100000, 500);
// The folder sizes of the listing, memory and idle measures.
const int largeTree = BenchSmoke::size(100000, 500);
const int smallTree = BenchSmoke::size(10000, 200);
constexpr int newPhotos = 200;

void writeFile(const QString &path, int bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        qFatal("cannot write %s", qPrintable(path));
    const QByteArray body(bytes, 'x');
    if (::write(fd, body.constData(), size_t(body.size())) != body.size())
        qFatal("cannot write %s", qPrintable(path));
    ::close(fd);
}

// The trees and, beside each, the done folder its queue may fill.
struct Made {
    std::unique_ptr<QTemporaryDir> dir;
    ~Made()
    {
        if (dir)
            QDir(dir->path() + QStringLiteral("-done")).removeRecursively();
    }
};
std::map<std::pair<int, bool>, Made> made;

// A tree of n media files of one byte, 100 to a subfolder; made once per size and kind.
QString tree(int n, bool thumbnails)
{
    auto &slot = made[{n, thumbnails}].dir;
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
        writeFile(folder + name, 1);
    }
    return root;
}

QString backlogTree(int backlog)
{
    if (backlog == 0)
        return tree(0, false);
    return tree(backlogSize, backlog == 1);
}

QN7UploadConfig configFor(const QString &root)
{
    QN7UploadConfig c;
    c.baseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    c.forUploadFolder = QUrl::fromLocalFile(root);
    c.doneFolder = QUrl::fromLocalFile(root + QStringLiteral("-done"));
    return c;
}

// Files become stable at once, failures wait for longer than any run, and only the scans the
// benchmark asks for happen.
QN7UploadConfig backlogConfig(const QString &root)
{
    QN7UploadConfig c = configFor(root);
    c.stableSeconds = 0;
    c.retryDelaySeconds = 1e6;
    c.scanIntervalSeconds = 86400;
    c.minRescanSeconds = 0;
    return c;
}

double cpuSeconds()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread only: the main thread's share of work that also runs on workers.
double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs `start`, then the event loop until the queue says it is idle; false on a time-out.
template <typename Start> bool untilIdle(QN7UploadQueue &queue, Start start, int timeoutMs = 300000)
{
    QEventLoop loop;
    bool idle = false;
    const QMetaObject::Connection c = QObject::connect(&queue, &QN7UploadQueue::idle, &loop, [&] {
        idle = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    start();
    if (!idle)
        loop.exec();
    QObject::disconnect(c);
    return idle;
}

// Holds the backlog's photos (those not under `spare`) back as failed jobs would.
void failEveryPhoto(QN7UploadQueuePrivate *d, const QString &spare = QStringLiteral("/new"))
{
    const QN7Nanos now = qn7MonotonicNow();
    const QDateTime wall = QDateTime::currentDateTime();
    const QStringList paths = d->index.entries().keys();
    for (const QString &path : paths)
        if (d->index.find(path)->kind == QN7ItemKind::photo && !path.contains(spare)) {
            d->retries.fail(path, {now, wall, QStringLiteral("HTTP 500")});
            d->updateHold(path);
        }
    d->retries.passEnded();
}

// A queue that has listed its backlog (paused, so nothing started) with its photos failed.
std::unique_ptr<QN7UploadQueue> listedQueue(const QN7UploadConfig &config, int backlog)
{
    auto queue = std::make_unique<QN7UploadQueue>(config);
    if (!untilIdle(*queue, [&] { queue->kick(); }))
        qFatal("first listing did not end");
    QN7UploadQueuePrivate *d = QN7UploadQueuePrivate::get(queue.get());
    if (d->index.size() != (backlog == 0 ? 0 : backlogSize))
        qFatal("backlog not listed: %lld", (long long)d->index.size());
    if (backlog == 2)
        failEveryPhoto(d);
    if (!d->index.waitingPhotos().empty() || !d->index.waitingMovies().empty())
        qFatal("backlog files wait to be sent");
    return queue;
}

// `count` photos of `bytes` in a new subfolder of `root`; returns their paths.
QStringList writePhotos(const QString &root, const QString &tag, int count, int bytes)
{
    const QString folder = root + QStringLiteral("/new-") + tag;
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << folder + QStringLiteral("/N%1_IMG_%2.jpg").arg(tag).arg(i, 4, 10, QLatin1Char('0'));
        writeFile(paths.last(), bytes);
    }
    return paths;
}

// Takes photos out of the folder and the index as a move into the done folder would.
void dropPhotos(QN7UploadQueuePrivate *d, const QStringList &paths)
{
    for (const QString &path : paths) {
        QFile::remove(path);
        d->index.dropSeen(path);
        d->fileRemoved(path);
    }
    if (!paths.isEmpty())
        QDir().rmdir(QFileInfo(paths.first()).path());
}

struct Spread {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    void report(benchmark::State &state, const std::string &name) const
    {
        if (values.empty())
            return;
        double sum = 0;
        for (double v : values)
            sum += v;
        state.counters[name] = sum / double(values.size());
        state.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
        state.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
    }
};

const char *backlogLabel(int backlog)
{
    return backlog == 0   ? "empty backlog"
           : backlog == 1 ? "100k thumbnails waiting for movies"
                          : "100k photos held by failures";
}

} // namespace

// range(1): 1 for a relist against the index of an earlier listing, 0 for a first listing.
static void ListingVsFind(benchmark::State &state)
{
    const QString root = tree(int(state.range(0)), false);
    const bool relist = state.range(1) != 0;
    const QByteArray command = "find '" + QFile::encodeName(root) + "' -printf '%s %T@\\n' > /dev/null";
    // The index as it stands after an earlier listing, so the comparison does its real work.
    QHash<QString, QN7Entry> index;
    QHash<QString, QN7SizeRecord> seen;
    QSet<QString> stable;
    if (relist) {
        const QN7FolderLister::Listing first = QN7FolderLister::list(root, movieExtensions);
        const QN7FolderLister::Comparison c = QN7FolderLister::compare(first.entries, {}, {}, 0, 2.0);
        index = c.fresh;
        seen = c.seenAfter({});
        stable = c.stableAfter({});
    }
    double findTotal = 0, listTotal = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (std::system(command.constData()) != 0)
            state.SkipWithError("find failed");
        findTotal += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const QN7FolderLister::Listing listing =
            QN7FolderLister::list(root, movieExtensions, {}, index.size(), relist ? &index : nullptr);
        auto c = QN7FolderLister::compare(listing.entries, index, seen, qn7MonotonicNow(), 2.0, stable);
        benchmark::DoNotOptimize(c);
        listTotal += double(t.nsecsElapsed()) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["find_ms"] = findTotal / n;
    state.counters["list_ms"] = listTotal / n;
    state.counters["ratio"] = listTotal / findTotal;
}
BENCHMARK(ListingVsFind)
    ->Args({smallTree, 1})
    ->Args({largeTree, 1})
    ->Args({smallTree, 0})
    ->Args({largeTree, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSmoke::size(10, 1));

// One reset of the folder index to n entries (photos, movies and thumbnails), told to the
// queue's model as a view would see it.
static void IndexReset(benchmark::State &state)
{
    const int n = int(state.range(0));
    QN7UploadConfig config = configFor(QStringLiteral("/up"));
    QHash<QString, QN7Entry> entries;
    entries.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString rel = QStringLiteral("d%1/C%2_IMG_%3.%4")
                                .arg(i / 100)
                                .arg(i % 977)
                                .arg(i)
                                .arg(i % 10 == 0   ? QStringLiteral("mp4")
                                     : i % 10 == 1 ? QStringLiteral("mp4.jpg")
                                                   : QStringLiteral("jpg"));
        const QN7ItemKind kind = i % 10 == 0   ? QN7ItemKind::movie
                                 : i % 10 == 1 ? QN7ItemKind::movieThumbnail
                                               : QN7ItemKind::photo;
        const QN7Entry e = QN7Entry::make(QStringLiteral("/up/") + rel, rel, kind, 1, 1);
        entries.insert(e.path, e);
    }
    int resets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto queue = std::make_unique<QN7UploadQueue>(config);
        QN7UploadQueuePrivate *d = QN7UploadQueuePrivate::get(queue.get());
        QObject::connect(queue->model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
        QHash<QString, QN7Entry> copy = entries;
        copy.detach();
        state.ResumeTiming();
        d->index.reset(std::move(copy));
        benchmark::DoNotOptimize(queue->model()->rowCount());
        state.PauseTiming();
        if (queue->model()->rowCount() != n)
            state.SkipWithError("rows missing");
        queue.reset();
        state.ResumeTiming();
    }
    if (resets != int(state.iterations()))
        state.SkipWithError("the model was not reset");
}
BENCHMARK(IndexReset)->Arg(largeTree)->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::size(5, 1));

static void PeakMemory(benchmark::State &state)
{
    const QString root = tree(largeTree, false);
    for (auto _ : state) {
        QN7UploadQueue queue(configFor(root));
        untilIdle(queue, [&] { queue.kick(); });
        if (queue.model()->rowCount() != largeTree)
            state.SkipWithError("not every file listed");
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["maxrss_MB"] = double(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

static void IdleWatch(benchmark::State &state)
{
    const QString root = tree(smallTree, true);
    const int seconds = qEnvironmentVariableIsSet("QN7_BENCH_WATCH_SECONDS")
                            ? qEnvironmentVariableIntValue("QN7_BENCH_WATCH_SECONDS")
                            : BenchSmoke::size(60, 1);
    for (auto _ : state) {
        QN7UploadQueue queue(configFor(root));
        queue.setRunning(true);
        runFor(BenchSmoke::size(4000, 1000)); // first listings and rows
        if (queue.model()->rowCount() != smallTree)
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

// Taking in 200 new photos with a backlog, on a paused queue (so nothing starts).
// range(0): backlog; range(1): 0 a kick whose relist finds them (main-thread CPU from the kick
// to idle(), the walk itself runs on a worker), 1 the relist's result applied directly
// (finishRelist, wall time, result made beforehand as the worker would), 2 each registered with
// fileAdded as an import would.
static void TakeIn200(benchmark::State &state)
{
    const int backlog = int(state.range(0));
    const int path = int(state.range(1));
    const QString root = backlogTree(backlog);
    const QN7UploadConfig config = backlogConfig(root);
    auto queue = listedQueue(config, backlog);
    QN7UploadQueuePrivate *d = QN7UploadQueuePrivate::get(queue.get());
    const qsizetype before = d->index.size();
    Spread mainCpu, wall;
    int round = 0;
    for (auto _ : state) {
        const QStringList paths = writePhotos(root, QString::number(++round), newPhotos, 4096);
        QElapsedTimer t;
        double cpu0 = 0;
        switch (path) {
        case 0:
            cpu0 = threadCpuMs();
            t.start();
            if (!untilIdle(*queue, [&] { queue->kick(); }))
                state.SkipWithError("no idle");
            break;
        case 1: {
            QN7UploadQueuePrivate::RelistResult r;
            {
                const QHash<QString, QN7Entry> entries = d->index.entries();
                const QN7FolderLister::Listing listing =
                    QN7FolderLister::list(root, movieExtensions, root + "-done", entries.size(), &entries);
                r.comparison = QN7FolderLister::compare(listing.entries, entries, d->index.sizeSeen(),
                                                        qn7MonotonicNow(), config.stableSeconds, d->index.stableSet());
            }
            r.folder = QDir::cleanPath(root);
            r.movieExtensions = config.movieExtensions;
            r.generation = ++d->relistGeneration;
            d->pass.enter(QN7PassState::Step::listing);
            cpu0 = threadCpuMs();
            t.start();
            d->finishRelist(std::move(r));
            break;
        }
        default:
            cpu0 = threadCpuMs();
            t.start();
            for (const QString &p : paths)
                d->fileAdded(p);
            break;
        }
        wall.add(double(t.nsecsElapsed()) / 1e6);
        mainCpu.add(threadCpuMs() - cpu0);
        if (d->index.size() != before + newPhotos || d->index.waitingPhotos().size() != size_t(newPhotos))
            state.SkipWithError("the new photos were not taken in as waiting");
        dropPhotos(d, paths);
        if (d->pass.busy())
            state.SkipWithError("the pass did not end");
    }
    state.SetLabel(backlogLabel(backlog));
    mainCpu.report(state, "main_cpu_ms");
    wall.report(state, "wall_ms");
}
BENCHMARK(TakeIn200)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->ArgNames({"backlog", "path"})
    ->Iterations(BenchSmoke::size(10, 1))
    ->Unit(benchmark::kMillisecond);

namespace {

// Ends the running jobs without any of their effects, and lets their files wait again.
void releaseJobs(QN7UploadQueuePrivate *d)
{
    const QStringList keys = d->jobs.keys();
    for (const QString &key : keys) {
        QN7UploadJob *job = d->jobs.take(key);
        QList<QUrl> urls;
        for (const QN7Entry &f : job->job().files())
            urls << QUrl::fromLocalFile(f.path);
        d->progress->jobEnded(QUrl::fromLocalFile(key), urls);
        delete job;
        d->attemptedThisPass.remove(key);
        d->updateHold(key);
    }
    d->runningMovies = 0;
}

} // namespace

// One scheduling decision of a running queue with free slots; the uploader holds its jobs, so
// only the decision and the starts are timed. range(0): backlog; range(1): photos that wait
// (0: the decision finds nothing to start; 200: it starts four).
static void ScheduleDecision(benchmark::State &state)
{
    const int backlog = int(state.range(0));
    const int waiting = int(state.range(1));
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/up");
    QDir().mkpath(root);
    QN7UploadQueue queue(backlogConfig(root));
    QN7UploadQueuePrivate *d = QN7UploadQueuePrivate::get(&queue);
    d->uploader = [](const QN7Job &, const QN7UploadConfig &, QN7HttpClient *, QObject *,
                     std::function<void(qint64, qint64)>, QN7UploadJob::Finished) {};
    QHash<QString, QN7Entry> entries;
    auto add = [&](const QString &rel, QN7ItemKind kind) {
        const QN7Entry e = QN7Entry::make(root + QLatin1Char('/') + rel, rel, kind, 4096, 1);
        entries.insert(e.path, e);
    };
    for (int i = 0; backlog != 0 && i < backlogSize; ++i) {
        const QString folder = QStringLiteral("d%1/").arg(i / 100, 4, 10, QLatin1Char('0'));
        if (backlog == 1)
            add(folder + QStringLiteral("C%1_clip.mp4.jpg").arg(i), QN7ItemKind::movieThumbnail);
        else
            add(folder + QStringLiteral("C%1_IMG_%2.jpg").arg(i % 977).arg(i), QN7ItemKind::photo);
    }
    // After the backlog in path order, so a scan from the front passes every backlog file.
    for (int i = 0; i < waiting; ++i)
        add(QStringLiteral("new/N_IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), QN7ItemKind::photo);
    d->index.reset(entries);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        d->index.setStable(it.key(), true);
    if (backlog == 2)
        failEveryPhoto(d);
    // Running as far as schedule() is concerned, without the relist setRunning() asks for (the
    // files are not on disk).
    d->isRunning = true;
    d->pass.enter(QN7PassState::Step::scheduling);
    if (d->index.waitingPhotos().size() != size_t(waiting))
        state.SkipWithError("unexpected waiting set");

    qint64 started = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QStringList s = d->schedule();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        started += s.size();
        releaseJobs(d);
    }
    d->isRunning = false;
    d->pass.enter(QN7PassState::Step::idle);
    state.SetLabel(backlogLabel(backlog));
    state.counters["jobs_per_decision"] = double(started) / double(state.iterations());
    if (waiting > 0 && started != 4 * state.iterations())
        state.SkipWithError("a decision did not start four photos");
}
BENCHMARK(ScheduleDecision)
    ->ArgsProduct({{0, 1, 2}, {0, 200}})
    ->ArgNames({"backlog", "waiting"})
    ->UseManualTime()
    ->Iterations(BenchSmoke::size(2000, 20))
    ->Unit(benchmark::kMicrosecond);

namespace {

// The local service on its own thread, so that its work does not share the queue's main thread.
struct LocalService {
    QThread thread;
    QObject anchor;
    TestHttpServer *server = nullptr;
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

int filesIn(const QString &folder)
{
    int n = 0;
    const QFileInfoList infos = QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &i : infos)
        n += i.isDir() ? filesIn(i.filePath()) : 1;
    return n;
}

} // namespace

// 200 photos of 4 KB sent to a local server (real uploads over 127.0.0.1, four at a time) with a
// backlog; wall time until every photo is in the done folder and the queue is idle.
// range(1): 0 the photos are on disk and the queue is started (setRunning(true): a relist of the
// whole folder comes first); 1 the queue runs and is idle, the photos are registered as an
// import would (fileAdded) and the pass woken, without a listing.
static void SendWithBacklog(benchmark::State &state)
{
    const int backlog = int(state.range(0));
    // 0: started with setRunning(true) on photos that a listing of the paused queue found (as the
    // station's folder watch has them listed); 1: registered as an import would, on a running
    // queue; 2: started with setRunning(true) on photos no listing has seen yet.
    const int how = int(state.range(1));
    const bool viaImport = how == 1;
    const QString root = backlogTree(backlog);
    LocalService service;
    QN7UploadConfig config = backlogConfig(root);
    config.baseURL = service.server->url();
    config.account = QStringLiteral("bench");
    config.locationID = QStringLiteral("LOC");
    config.keypw = QStringLiteral("0a1b2c3d");
    auto queue = listedQueue(config, backlog);
    QN7UploadQueuePrivate *d = QN7UploadQueuePrivate::get(queue.get());
    const QString done = root + QStringLiteral("-done");
    if (viaImport && !untilIdle(*queue, [&] { queue->setRunning(true); }))
        qFatal("start did not end");
    // The first job's start, to tell the listing before it from the sending after it.
    QElapsedTimer t;
    qint64 firstStartNs = -1;
    qint64 lastAnswerNs = -1;
    int answers = 0;
    d->uploader = [&](const QN7Job &job, const QN7UploadConfig &c, QN7HttpClient *client, QObject *context,
                      std::function<void(qint64, qint64)> progress, QN7UploadJob::Finished finished) {
        if (firstStartNs < 0)
            firstStartNs = t.nsecsElapsed();
        auto counted = [&, finished = std::move(finished)](const QN7UploadOutcome &outcome,
                                                           const QList<QN7FileIdentity> &sent) {
            if (++answers == newPhotos)
                lastAnswerNs = t.nsecsElapsed();
            finished(outcome, sent);
        };
        QN7UploadJob::wireUpload(job, c, client, d->uploadOptions, context, std::move(progress), std::move(counted));
    };
    Spread wall, mainCpu, firstStart, lastAnswer;
    int round = 0;
    for (auto _ : state) {
        const int doneBefore = filesIn(done);
        firstStartNs = -1;
        lastAnswerNs = -1;
        answers = 0;
        const QStringList paths = writePhotos(root, QStringLiteral("s%1").arg(++round), newPhotos, 4096);
        if (how == 0 && !untilIdle(*queue, [&] { queue->kick(); }))
            state.SkipWithError("the paused listing did not end");
        const double cpu0 = threadCpuMs();
        t.start();
        bool idle;
        if (viaImport) {
            idle = untilIdle(*queue, [&] {
                for (const QString &p : paths)
                    d->fileAdded(p);
                d->wakeForImport();
            });
        } else {
            idle = untilIdle(*queue, [&] { queue->setRunning(true); });
        }
        wall.add(double(t.nsecsElapsed()) / 1e6);
        mainCpu.add(threadCpuMs() - cpu0);
        firstStart.add(double(firstStartNs) / 1e6);
        lastAnswer.add(double(lastAnswerNs) / 1e6);
        if (!idle)
            state.SkipWithError("no idle");
        if (filesIn(done) - doneBefore != newPhotos)
            state.SkipWithError("not every photo reached the done folder");
        if (!viaImport)
            queue->setRunning(false);
        QDir().rmdir(root + QStringLiteral("/new-s%1").arg(round));
    }
    state.SetLabel(backlogLabel(backlog));
    wall.report(state, "wall_ms");
    mainCpu.report(state, "main_cpu_ms");
    firstStart.report(state, "first_start_ms");
    lastAnswer.report(state, "last_answer_ms");
    int requests = 0;
    QMetaObject::invokeMethod(
        &service.anchor, [&] { requests = service.server->requestCount(); }, Qt::BlockingQueuedConnection);
    state.counters["requests"] = requests;
}
BENCHMARK(SendWithBacklog)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->ArgNames({"backlog", "import"})
    ->Iterations(BenchSmoke::size(5, 1))
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Upload bodies and anything else the engine keeps go to a folder of the run's own.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/qn7-bench-home-XXXXXX"));
    for (const char *var : {"XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        qputenv(var, QFile::encodeName(home.path() + QLatin1Char('/') + QLatin1String(var)));
    BenchSmoke::take(argc, argv);
    QCoreApplication app(argc, argv);
    const int rc = BenchSmoke::runBenchmarks(argc, argv);
    made.clear();
    return rc;
}
