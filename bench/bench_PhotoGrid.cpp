// The photo views under load, fed the way a host feeds them: photos decoded by the core's
// ImageFile (QImageReader, scaled while decoding) on a thread pool into a bounded cache, the views
// asking that cache at paint time.
//   grid:      10,000 photos (hard links to 300 generated JPEGs, so every path is distinct)
//              scrolled top to bottom at a steady pace; time per frame (events and paint), and
//              the time until the cells in view have thumbnails once scrolling stops.
//   inspector: InspectorSheet paging through 1,000 photos of 12 MP (hard links to 20 generated
//              files), prefetching images scaled to the view; time from a page step to the first
//              paint of the new photo, and peak memory after 20 and after 1,000 pages.
// Usage: bench_PhotoGrid [grid|inspector] (both by default). A plain timed program: the figures
// are distributions over one long run, not repetitions of a tiny call.
#include "ImageFile.h"
#include "InspectorSheet.h"
#include "PhotoDetailPreview.h"
#include "PhotoDetailView.h"
#include "PhotoGrid.h"
#include "BenchSmoke.h"

#include <QApplication>
#include <QCache>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>

namespace {

QImage scene(int seed, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 140, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 200, 90));
    p.fillRect(img.rect(), sky);
    // Texture, so the JPEG is of a camera file's weight rather than a flat gradient's.
    for (int i = 0; i < 400; ++i) {
        const int x = (i * 7919 + seed * 104729) % size.width();
        const int y = (i * 6271 + seed * 3491) % size.height();
        p.fillRect(x, y, size.width() / 30, size.height() / 60, QColor::fromHsv((i * 13 + seed) % 360, 160, 200));
    }
    return img;
}

// Writes count JPEGs of size, then links total distinct names to them; returns the names.
QStringList makeLibrary(const QString &dir, int count, QSize size, int total)
{
    QList<QFuture<void>> jobs;
    for (int i = 0; i < count; ++i)
        jobs << QtConcurrent::run(
            [=] { scene(i, size).save(QStringLiteral("%1/src_%2.jpg").arg(dir).arg(i), "JPEG", 90); });
    for (auto &j : jobs)
        j.waitForFinished();
    QStringList names;
    names.reserve(total);
    for (int i = 0; i < total; ++i) {
        const QString name = QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(i, 5, 10, QChar('0'));
        const QString source = QStringLiteral("%1/src_%2.jpg").arg(dir).arg(i % count);
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(name).constData()) != 0) {
            std::fprintf(stderr, "cannot link %s\n", qPrintable(name));
            std::exit(1);
        }
        names << name;
    }
    return names;
}

double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype i = std::min<qsizetype>(v.size() - 1, qsizetype(p * (v.size() - 1) + 0.5));
    return v.at(i);
}

long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return -1;
}

// CPU time of the calling thread, ms: what the frame cost this thread, whatever else ran.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// A host's thumbnail service: newest requests first, at most a screenful waiting, decoded on a
// pool, results handed to the main thread and kept in a cache bounded by bytes.
class Thumbnails : public QObject {
public:
    explicit Thumbnails(QSize box, qint64 cacheBytes) : m_box(box)
    {
        m_cache.setMaxCost(cacheBytes);
        // Two decoders below the main thread's priority: the frames come first.
        m_pool.setMaxThreadCount(2);
        m_pool.setThreadPriority(QThread::LowPriority);
    }
    std::function<void(const QString &)> ready;

    QImage get(const QString &id) const
    {
        const QImage *img = m_cache.object(id);
        return img ? *img : QImage();
    }
    void request(const QString &id)
    {
        if (m_cache.contains(id) || m_pending.contains(id))
            return;
        m_waiting.push_front(id);
        m_pending.insert(id);
        while (m_waiting.size() > 64) { // scrolled past before its turn: not wanted any more
            m_pending.remove(m_waiting.back());
            m_waiting.pop_back();
        }
        pump();
    }
    bool has(const QString &id) const { return m_cache.contains(id); }

private:
    void pump()
    {
        while (m_running < m_pool.maxThreadCount() && !m_waiting.empty()) {
            const QString id = m_waiting.front();
            m_waiting.pop_front();
            ++m_running;
            QPointer<Thumbnails> self(this);
            const QSize box = m_box;
            m_pool.start([self, id, box] {
                const QImage img = ImageFile::thumbnailImage(id, std::max(box.width(), box.height()))
                                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QMetaObject::invokeMethod(qApp, [self, id, img] {
                    if (self)
                        self->arrived(id, img);
                });
            });
        }
    }
    void arrived(const QString &id, const QImage &img)
    {
        --m_running;
        m_pending.remove(id);
        m_cache.insert(id, new QImage(img), img.sizeInBytes());
        if (ready)
            ready(id);
        pump();
    }

    QSize m_box;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_pending;
    std::deque<QString> m_waiting;
    int m_running = 0;
    QThreadPool m_pool;
};

void benchGrid()
{
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-grid-XXXXXX"));
    QElapsedTimer setup;
    setup.start();
    const QStringList names =
        makeLibrary(dir.path(), BenchSmoke::size(300, 10), QSize(1600, 1200), BenchSmoke::size(10000, 100));
    std::printf("grid: %d JPEGs of 1600x1200 and %lld hard links made in %.1f s\n", BenchSmoke::size(300, 10),
                qint64(names.size()), setup.elapsed() / 1000.0);

    Thumbnails thumbs(QSize(192, 192), 256ll << 20); // about a cell's size
    PhotoGrid grid([&thumbs](const QString &id) { return thumbs.get(id); },
                   [&thumbs](const QString &id) { thumbs.request(id); });
    thumbs.ready = [&grid](const QString &id) { grid.thumbnailReady(id); };
    grid.setMinimumCellSize(150);
    grid.setCellSpacing(12);
    grid.setCellStyle(PhotoGridCellStyle::Matted);
    grid.setImagePadding(6);
    grid.setCaption([](const QString &id) -> std::optional<QString> { return id.section(QLatin1Char('/'), -1); });
    grid.setIsSelected([](const QString &id) { return id.endsWith(QLatin1String("7.jpg")); });
    grid.resize(1024, 768);
    grid.setItems(names);
    grid.show();
    QApplication::processEvents();

    QScrollBar *bar = grid.verticalScrollBar();
    const int step = 120; // px per frame at 60 frames a second: 7,200 px/s
    QList<double> frames;
    QList<double> frameCpu;
    QElapsedTimer clock;
    clock.start();
    qint64 next = clock.nsecsElapsed();
    while (bar->value() < bar->maximum()) {
        next += 16'666'667;
        QElapsedTimer frame;
        frame.start();
        const double cpu = threadCpuMs();
        bar->setValue(std::min(bar->maximum(), bar->value() + step));
        QApplication::processEvents(); // arrived thumbnails, and the paint of the scrolled view
        frames << frame.nsecsElapsed() / 1e6;
        frameCpu << threadCpuMs() - cpu;
        while (clock.nsecsElapsed() < next)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const int rows = grid.model()->rowCount();
    QElapsedTimer settle;
    settle.start();
    const auto allShown = [&] {
        for (int row : grid.visibleRows())
            if (!thumbs.has(names.at(row)))
                return false;
        return true;
    };
    while (!allShown() && settle.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double fill = settle.nsecsElapsed() / 1e6;
    const long over16 = std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16.0; });
    const long over50 = std::count_if(frames.begin(), frames.end(), [](double f) { return f > 50.0; });
    std::printf("grid: %d items, %lld frames of %d px, %d columns\n", rows, qint64(frames.size()), step,
                grid.columns().count);
    std::printf(
        "grid: frame (events + paint) median %.2f ms, p95 %.2f ms, max %.2f ms; over 16 ms: %ld, over 50 ms: %ld\n",
        percentile(frames, 0.5), percentile(frames, 0.95), percentile(frames, 1.0), over16, over50);
    std::printf("grid: main thread's CPU per frame median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                percentile(frameCpu, 0.5), percentile(frameCpu, 0.95), percentile(frameCpu, 1.0));
    std::printf("grid: cells in view have thumbnails %.1f ms after scrolling stopped\n", fill);
}

void benchInspector()
{
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-inspector-XXXXXX"));
    QElapsedTimer setup;
    setup.start();
    const QStringList names =
        makeLibrary(dir.path(), BenchSmoke::size(20, 3), QSize(4000, 3000), BenchSmoke::size(1000, 10));
    std::printf("inspector: %d JPEGs of 4000x3000 (12 MP) and %lld hard links made in %.1f s\n",
                BenchSmoke::size(20, 3), qint64(names.size()), setup.elapsed() / 1000.0);

    // Images scaled to the photo area (device pixels), a few pages' worth kept.
    Thumbnails images(QSize(720, 560), 12ll << 20);
    InspectorSheet *sheetPtr = nullptr;
    InspectorSheet sheet(
        int(names.size()),
        [&names](int i) -> std::optional<UnifiedPhotoInfo> {
            UnifiedPhotoInfo info;
            info.title = names.at(i).section(QLatin1Char('/'), -1);
            info.dimensions = QSize(4000, 3000);
            return info;
        },
        [&](int i) { return images.get(names.at(i)); }, [&](int i) { images.request(names.at(i)); });
    sheetPtr = &sheet;
    images.ready = [&](const QString &id) {
        if (sheetPtr->presentedIndex() && names.at(*sheetPtr->presentedIndex()) == id)
            sheetPtr->refresh();
    };
    sheet.resize(720, 720);
    sheet.show();
    sheet.setPresentedIndex(0);
    QElapsedTimer warm;
    warm.start();
    while (!images.has(names.at(1)) && warm.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    resetPeak();
    const long baseKb = statusKb("VmRSS:");

    QList<double> firstPaint;
    long peak20 = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 next = clock.nsecsElapsed();
    for (int page = 1; page < int(names.size()); ++page) {
        next += 80'000'000; // a page every 80 ms
        while (clock.nsecsElapsed() < next)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        bool painted = false;
        QPointer<PhotoDetailPreview> hooked;
        QElapsedTimer t;
        t.start();
        sheet.detailView()->goNext();
        while (!painted && t.elapsed() < 5000) {
            PhotoDetailPreview *preview = sheet.preview();
            if (preview && preview != hooked && preview->hasImage()) {
                hooked = preview;
                preview->setPaintedHook([&] { painted = true; });
            }
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        firstPaint << t.nsecsElapsed() / 1e6;
        if (page == 20)
            peak20 = statusKb("VmHWM:");
    }
    const long peak1000 = statusKb("VmHWM:");
    std::printf("inspector: %lld page steps, one every 80 ms\n", qint64(firstPaint.size()));
    std::printf("inspector: step to first paint of the new photo median %.1f ms, p95 %.1f ms, max %.1f ms\n",
                percentile(firstPaint, 0.5), percentile(firstPaint, 0.95), percentile(firstPaint, 1.0));
    std::printf("inspector: resident at start %ld MB; peak after 20 pages %ld MB, after 1,000 pages %ld MB (difference "
                "%ld MB)\n",
                baseKb / 1024, peak20 / 1024, peak1000 / 1024, (peak1000 - peak20) / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    BenchSmoke::take(argc, argv);
    QApplication app(argc, argv);
    // A 12 MP decode at full size would pass the default limit; here only scaled decodes run.
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (which.isEmpty() || which == QLatin1String("grid"))
        benchGrid();
    if (which.isEmpty() || which == QLatin1String("inspector"))
        benchInspector();
    return 0;
}
