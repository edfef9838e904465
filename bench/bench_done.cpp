// The done list and the done index at 100,000 files: a scan of the done folder with the model's
// refresh (wall time and the longest stall of the main thread while it runs), the main-thread
// cost of applying a result, and the done index's load and save.
#include "DoneUploadsModel.h"
#include "QN7DoneIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "BenchSmoke.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

const int fileCount = BenchSmoke::size(100000, 500);

QString photoName(int i)
{
    return QString("C%1_%2.jpg").arg(i % 500, 3, 10, QChar('0')).arg(i, 6, 10, QChar('0'));
}

// 100,000 files: photos, and a movie with its thumbnail for every fifth name.
struct DoneFolder {
    QTemporaryDir root{QDir::currentPath() + "/bench-done-XXXXXX"};
    QString path = root.path();
    int extra = 0;

    DoneFolder()
    {
        int made = 0;
        const auto touch = [&](const QString &name) {
            const int fd = ::open(QFile::encodeName(path + "/" + name).constData(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0) {
                // A file that could not be written is not counted: the loop makes another.
                if (::write(fd, "x", 1) == 1)
                    ++made;
                ::close(fd);
            }
        };
        for (int i = 0; made < fileCount; ++i) {
            if (i % 5 == 0) {
                const QString movie = QString("M%1_%2.mp4").arg(i % 500, 3, 10, QChar('0')).arg(i, 6, 10, QChar('0'));
                touch(movie);
                touch(movie + ".jpg");
            } else {
                touch(photoName(i));
            }
        }
    }
    // A new file, so that the next scan's result differs from the last one.
    void addOne() { QFile(path + QString("/new_%1.jpg").arg(++extra)).open(QIODevice::WriteOnly); }
};

DoneFolder &doneFolder()
{
    static DoneFolder folder;
    return folder;
}

// The longest time between two ticks of a 1 ms timer on the main thread: how long the main
// thread was kept from its events.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;

    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        timer.start();
    }
    double stop()
    {
        timer.stop();
        longest = std::max(longest, clock.nsecsElapsed() - last);
        return double(longest) / 1e6;
    }
};

void waitForScan(DoneUploadsModel &model)
{
    QEventLoop loop;
    QObject::connect(&model, &DoneUploadsModel::scanFinished, &loop, &QEventLoop::quit);
    loop.exec();
}

// range(0): 0 the first load into an empty model; 1 a rescan that finds nothing changed; 2 a
// rescan after one file was added (the whole list is replaced); 3 no scan, the main thread only
// waits 500 ms: the machine's own stalls, to read the others against.
void BM_DoneRefresh(benchmark::State &state)
{
    DoneFolder &folder = doneFolder();
    const QUrl url = QUrl::fromLocalFile(folder.path);
    const int mode = int(state.range(0));
    auto model = std::make_unique<DoneUploadsModel>();
    if (mode == 1 || mode == 2) {
        model->refresh(url, std::numeric_limits<int>::max(), true);
        waitForScan(*model);
    }
    StallMeter stall;
    double worstStall = 0;
    for (auto _ : state) {
        if (mode == 0)
            model = std::make_unique<DoneUploadsModel>();
        if (mode == 2)
            folder.addOne();
        QElapsedTimer wall;
        stall.start();
        wall.start();
        if (mode == 3) {
            QEventLoop loop;
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            model->refresh(url, std::numeric_limits<int>::max(), true);
            waitForScan(*model);
        }
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        worstStall = std::max(worstStall, stall.stop());
        if (mode != 3 && model->totalCount() < fileCount * 4 / 5)
            state.SkipWithError("scan found too few entries");
    }
    state.counters["entries"] = model->totalCount();
    state.counters["max_main_stall_ms"] = worstStall;
}
BENCHMARK(BM_DoneRefresh)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Iterations(BenchSmoke::size(5, 1))
    ->Unit(benchmark::kMillisecond);

// The main thread's share alone: applying a scan result of 100,000 files. range(0): 0 into an
// empty model, 1 replacing a different list of the same size.
void BM_DoneApply(benchmark::State &state)
{
    DoneFolder &folder = doneFolder();
    const DoneUploadsModel::ScanResult first = DoneUploadsModel::scan(folder.path, std::numeric_limits<int>::max());
    folder.addOne();
    const DoneUploadsModel::ScanResult second = DoneUploadsModel::scan(folder.path, std::numeric_limits<int>::max());
    const bool replace = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<DoneUploadsModel>();
        if (replace)
            model->applyScan(first);
        DoneUploadsModel::ScanResult next = replace ? second : first;
        state.ResumeTiming();
        model->applyScan(std::move(next));
        state.PauseTiming();
        model.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["entries"] = double(first.entries.size());
}
BENCHMARK(BM_DoneApply)->Arg(0)->Arg(1)->Iterations(BenchSmoke::size(10, 1))->Unit(benchmark::kMillisecond);

struct IndexFile {
    QTemporaryDir root{QDir::currentPath() + "/bench-doneindex-XXXXXX"};
    QString path = root.filePath("DoneIndex-qn7.json");

    IndexFile()
    {
        QN7DoneIndex index(QUrl::fromLocalFile(path));
        const QDateTime when = QDateTime::currentDateTimeUtc().addDays(-1);
        for (int i = 0; i < fileCount; ++i)
            index.setRecord({"qn7", "kestrovane", i % 3 ? "QUILLMAP" : "ORCHARD", when.addSecs(i)}, photoName(i));
        index.write();
    }
};

IndexFile &indexFile()
{
    static IndexFile file;
    return file;
}

void BM_DoneIndexLoad(benchmark::State &state)
{
    const QString path = indexFile().path;
    for (auto _ : state) {
        QN7DoneIndex index(QUrl::fromLocalFile(path));
        if (index.records().size() != fileCount)
            state.SkipWithError("index not read whole");
        state.PauseTiming();
        // Nothing is pending, so its end writes nothing.
        benchmark::DoNotOptimize(index.records().size());
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_DoneIndexLoad)->Iterations(BenchSmoke::size(5, 1))->Unit(benchmark::kMillisecond);

// Resident size of this process in bytes.
qint64 residentBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// The load as the program does it: on a worker, with the main thread free. Time: until loaded();
// counters: the main thread's part in the constructor, and what the
// loaded index holds in memory per record (resident size after against before, with freed memory
// handed back to the system).
void BM_DoneIndexLoadInBackground(benchmark::State &state)
{
    const QString path = indexFile().path;
    double mainMs = 0, perRecord = 0;
    for (auto _ : state) {
        ::malloc_trim(0);
        const qint64 before = residentBytes();
        QElapsedTimer wall;
        wall.start();
        auto index = std::make_unique<QN7DoneIndex>(QUrl::fromLocalFile(path), QN7DoneIndex::Load::inBackground);
        mainMs = std::max(mainMs, double(wall.nsecsElapsed()) / 1e6);
        QEventLoop loop;
        QObject::connect(index.get(), &QN7DoneIndex::loaded, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        if (index->records().size() != fileCount)
            state.SkipWithError("index not read whole");
        ::malloc_trim(0);
        perRecord = std::max(perRecord, double(residentBytes() - before) / double(index->records().size()));
    }
    state.counters["main_thread_ms"] = mainMs;
    state.counters["bytes_per_record"] = perRecord;
}
BENCHMARK(BM_DoneIndexLoadInBackground)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A large history the program itself wrote: 500,000 records under long names (dated subfolders,
// long capture names), over 100 MB, loaded as the program loads it. Counters: the file's size,
// the peak resident size the load adds (what reading and decoding hold at once) and what the
// loaded records keep, both per record.
struct LargeIndexFile {
    static constexpr int count = 500000;
    QTemporaryDir root{QDir::currentPath() + "/bench-doneindex-XXXXXX"};
    QString path = root.filePath("DoneIndex-qn7.json");

    static QString name(int i)
    {
        return QStringLiteral("2026-12-17/Station-07/Session-0042/IMG_20261217_101500_%1_kestrovane_QUILLMAP_"
                              "portrait_final_export.jpg")
            .arg(i, 6, 10, QLatin1Char('0'));
    }

    LargeIndexFile()
    {
        QN7DoneIndex index(QUrl::fromLocalFile(path));
        const QDateTime when = QDateTime::currentDateTimeUtc().addDays(-1);
        for (int i = 0; i < BenchSmoke::size(count, 500); ++i)
            index.setRecord({"qn7", "kestrovane", i % 3 ? "QUILLMAP" : "ORCHARD", when.addSecs(i)}, name(i));
        index.write();
    }
};

qint64 peakResidentBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

void BM_DoneIndexLoadLarge(benchmark::State &state)
{
    static LargeIndexFile file;
    const int count = BenchSmoke::size(LargeIndexFile::count, 500);
    double peakPerRecord = 0, keptPerRecord = 0;
    for (auto _ : state) {
        ::malloc_trim(0);
        const qint64 before = residentBytes();
        {
            // Resets the peak to what is resident now.
            QFile clear("/proc/self/clear_refs");
            if (clear.open(QIODevice::WriteOnly))
                clear.write("5");
        }
        QElapsedTimer wall;
        wall.start();
        auto index = std::make_unique<QN7DoneIndex>(QUrl::fromLocalFile(file.path), QN7DoneIndex::Load::inBackground);
        QEventLoop loop;
        QObject::connect(index.get(), &QN7DoneIndex::loaded, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        if (index->records().size() != count)
            state.SkipWithError("index not read whole");
        peakPerRecord = std::max(peakPerRecord, double(peakResidentBytes() - before) / double(count));
        ::malloc_trim(0);
        keptPerRecord = std::max(keptPerRecord, double(residentBytes() - before) / double(count));
    }
    state.counters["bytes"] = double(QFileInfo(file.path).size());
    state.counters["peak_bytes_per_record"] = peakPerRecord;
    state.counters["bytes_per_record"] = keptPerRecord;
}
BENCHMARK(BM_DoneIndexLoadLarge)->UseManualTime()->Iterations(BenchSmoke::size(3, 1))->Unit(benchmark::kMillisecond);

void BM_DoneIndexSave(benchmark::State &state)
{
    const QString path = indexFile().path;
    QN7DoneIndex index(QUrl::fromLocalFile(path));
    for (auto _ : state) {
        if (!index.write())
            state.SkipWithError("write failed");
    }
    state.counters["records"] = double(index.records().size());
}
BENCHMARK(BM_DoneIndexSave)->Iterations(BenchSmoke::size(5, 1))->Unit(benchmark::kMillisecond);

// The delayed save as it runs: encoded and written on a worker. Time: until saved(); the
// counter: the main thread's part.
void BM_DoneIndexSaveInBackground(benchmark::State &state)
{
    QN7DoneIndex index(QUrl::fromLocalFile(indexFile().path));
    double mainMs = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&index, &QN7DoneIndex::saved, &loop, &QEventLoop::quit);
        QElapsedTimer wall;
        wall.start();
        index.writeInBackground();
        mainMs = std::max(mainMs, double(wall.nsecsElapsed()) / 1e6);
        loop.exec();
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
    }
    state.counters["main_thread_ms"] = mainMs;
}
BENCHMARK(BM_DoneIndexSaveInBackground)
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
