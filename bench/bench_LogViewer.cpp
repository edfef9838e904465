// The log viewer over a full log folder: five files of 5,000,000 bytes of realistic lines of all
// levels (the file sink's limits). Measures, as a person sees it, the time from showing the
// viewer to the first paint of its lines, and from a filter change (a level chip, a search text
// once its 200 ms pause is over) to the repaint; then the same after "Load whole log", and with
// --joined the five files joined into one 25 MB file opened whole through an override path. Peak
// memory is the process's high-water mark (VmHWM), so run --joined as its own process.
//
//   bench_LogViewer [--repeat N] [--joined]
#include "Log.h"
#include "LogTextView.h"
#include "LogViewerView.h"
#include "RotatingFileLogSink.h"
#include "BenchSmoke.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const qint64 fileBytes = BenchSmoke::size<qint64>(5'000'000, 100'000);
const QString base = QStringLiteral("VellHttpUploader");

QByteArray realisticLine(qint64 i)
{
    static const char *const messages[][3] = {
        {"I", "upload", "QN7 OK C%03d_%06d.jpg -> done/C%03d_%06d.jpg (3.1 MB in 0.84 s)"},
        {"D", "queue", "pass: %d listed, %d waiting, 0 sending, relist after 3.0 s"},
        {"I", "account", "account check: accepted, event \"Summer Gala %d\" (%d ms)"},
        {"E", "upload", "QN7 FAIL C%03d_%06d.jpg: HTTP 503 Service Unavailable (attempt %d)"},
        {"D", "net", "path satisfied: wlan0 (Wi-Fi), expensive %d, constrained %d"},
        {"I", "station", "folder watcher: %d changes after the quiet time of %d ms"},
        {"D", "thumbs", "thumbnail made for MVI_%04d.mp4 (320x180, %d ms)"},
    };
    const auto &m = messages[i % 7];
    const int a = int(i % 500), b = int(i % 999999);
    char body[256];
    std::snprintf(body, sizeof body, m[2], a, b, a, b);
    const qint64 ms = 1'765'000'000'000LL + i * 137;
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1() + " [" + m[0] + "] [" + m[1] + "] " + body +
           '\n';
}

// Writes lines until the file holds exactly `bytes` (the last line padded or cut to fit).
void writeFull(const QString &path, qint64 &counter, qint64 bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk;
    qint64 written = 0;
    while (written < bytes) {
        QByteArray line = realisticLine(counter++);
        if (written + line.size() > bytes)
            line = line.left(bytes - written - 1) + '\n';
        chunk += line;
        written += line.size();
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
}

qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Waits until the viewer shows what done asks for, then paints the text view at once (a
// synchronous repaint, so the paint's own cost is counted); milliseconds since the clock's
// start, or -1 after 20 s.
class PaintWatch {
public:
    explicit PaintWatch(LogTextView *text) : m_text(text) {}
    void setStart(const QElapsedTimer *start) { m_start = start; }

    double waitFor(const QElapsedTimer &, const std::function<bool()> &done)
    {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(1);
        bool ok = false;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) {
                ok = true;
                loop.quit();
            }
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        poll.start();
        loop.exec();
        if (!ok) {
            std::fprintf(stderr, "timed out: shown version %d\n", m_text->shownVersion());
            return -1;
        }
        m_text->viewport()->repaint();
        return double(m_start->nsecsElapsed()) / 1e6;
    }

private:
    LogTextView *m_text;
    const QElapsedTimer *m_start = nullptr;
};

struct Series {
    const char *name;
    std::vector<double> ms;
    void print() const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        std::printf("%-44s median %8.1f ms   min %8.1f   max %8.1f   (n=%zu)\n", name, s[s.size() / 2], s.front(),
                    s.back(), s.size());
    }
};

// One viewer: first paint, a chip, a search text; then optionally the whole log and the same.
void measure(const QString &overridePath, int repeat, bool whole, bool wholeFromStart)
{
    Series first{wholeFromStart ? "open whole (override): show -> first paint" : "tail: show -> first paint", {}};
    Series chip{"tail: chip -> repaint", {}}, search{"tail: search -> repaint (after the pause)", {}};
    Series wholeLoad{"load whole log -> repaint", {}}, wholeChip{"whole: chip -> repaint", {}},
        wholeSearch{"whole: search -> repaint (after the pause)", {}};
    if (wholeFromStart) {
        chip.name = "whole: chip -> repaint";
        search.name = "whole: search -> repaint (after the pause)";
    }
    for (int r = 0; r < repeat; ++r) {
        LogViewerView view(overridePath);
        view.resize(900, 700);
        auto *text = view.findChild<LogTextView *>(QStringLiteral("logText"));
        PaintWatch watch(text);
        QElapsedTimer clock;
        watch.setStart(&clock);
        clock.start();
        view.show();
        first.ms.push_back(watch.waitFor(
            clock, [&] { return !view.isLoading() && text->rebuildCount() > 0 && !view.filteredLines().isEmpty(); }));
        if (wholeFromStart) {
            clock.start();
            view.loadWholeLog();
            const int applied = view.appliedReads();
            first.ms.back() += watch.waitFor(clock, [&] {
                return view.appliedReads() > applied && text->shownVersion() == view.filterVersion() &&
                       !view.isLoading();
            });
        }
        // Let the pause started at showing run out.
        QEventLoop settle;
        QTimer::singleShot(400, &settle, &QEventLoop::quit);
        settle.exec();

        auto chipAndSearch = [&](Series &chipSeries, Series &searchSeries) {
            auto *debugChip = view.findChild<QWidget *>(QStringLiteral("debugChip"));
            int v = view.filterVersion();
            clock.start();
            static_cast<QAbstractButton *>(debugChip)->click();
            chipSeries.ms.push_back(watch.waitFor(clock, [&] { return text->shownVersion() > v; }));
            static_cast<QAbstractButton *>(debugChip)->click();
            watch.waitFor(clock, [&] { return text->shownVersion() > v + 1; });

            auto *pause = view.findChild<QTimer *>(QStringLiteral("searchPause"));
            const auto restart = QObject::connect(pause, &QTimer::timeout, &view, [&] { clock.start(); });
            v = view.filterVersion();
            view.findChild<QLineEdit *>(QStringLiteral("searchField"))->setText(QStringLiteral("HTTP 503"));
            searchSeries.ms.push_back(watch.waitFor(clock, [&] { return text->shownVersion() > v; }));
            QObject::disconnect(restart);
            v = view.filterVersion();
            view.findChild<QLineEdit *>(QStringLiteral("searchField"))->clear();
            watch.waitFor(clock, [&] { return text->shownVersion() > v; });
        };
        chipAndSearch(chip, search);
        if (whole && !wholeFromStart) {
            const int applied = view.appliedReads();
            clock.start();
            view.findChild<QPushButton *>(QStringLiteral("loadWholeButton"))->click();
            wholeLoad.ms.push_back(watch.waitFor(clock, [&] {
                return view.appliedReads() > applied && text->shownVersion() == view.filterVersion() &&
                       !view.isLoading();
            }));
            QEventLoop s2;
            QTimer::singleShot(200, &s2, &QEventLoop::quit);
            s2.exec();
            chipAndSearch(wholeChip, wholeSearch);
        }
    }
    first.print();
    chip.print();
    search.print();
    if (whole && !wholeFromStart) {
        wholeLoad.print();
        wholeChip.print();
        wholeSearch.print();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    BenchSmoke::take(argc, argv);
    QApplication app(argc, argv);
    int repeat = BenchSmoke::size(5, 1);
    bool joined = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--repeat" && i + 1 < argc)
            repeat = std::max(1, QByteArray(argv[++i]).toInt());
        else if (QByteArray(argv[i]) == "--joined")
            joined = true;
    }

    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/bench-logviewer-XXXXXX"));
    const QString folder = root.filePath(QStringLiteral("Logs"));
    QDir().mkpath(folder);
    qint64 counter = 0;
    // Oldest first, so the line numbers run on from file to file.
    for (int index = 4; index >= 0; --index) {
        const QString name = index == 0 ? base + QStringLiteral(".log") : base + QStringLiteral("-%1.log").arg(index);
        writeFull(QDir(folder).filePath(name), counter, fileBytes);
    }
    auto sink = std::make_shared<RotatingFileLogSink>(folder, base, fileBytes, 5);
    Log::shared().setSinks({sink});
    std::printf("log folder: 5 files x %lld bytes, %lld lines in all\n", fileBytes, counter);

    if (!joined) {
        measure(QString(), repeat, true, false);
    } else {
        const QString joinedPath = root.filePath(QStringLiteral("joined.log"));
        QFile out(joinedPath);
        out.open(QIODevice::WriteOnly);
        for (int index = 4; index >= 0; --index) {
            QFile in(index == 0 ? sink->fileURL(0) : sink->fileURL(index));
            in.open(QIODevice::ReadOnly);
            out.write(in.readAll());
        }
        out.close();
        std::printf("joined file: %lld bytes\n", out.size());
        measure(joinedPath, repeat, false, true);
    }
    std::printf("peak memory (VmHWM, whole process): %.1f MB\n", double(peakKiB()) / 1024.0);
    Log::shared().setSinks({});
    return 0;
}
