#pragma once
// Frame timing for the list scroll benchmarks: one frame is a scroll-bar move, the events it
// queues and a synchronous repaint of the viewport, rendered offscreen. Also the folder of
// linked JPEGs the lists show.
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QList>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace scrollbench {
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double residentMiB()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

struct Frames {
    QList<double> ms;
    void report(const char *what) const
    {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        const auto at = [&](double q) { return s.at(std::min<qsizetype>(s.size() - 1, qsizetype(q * s.size()))); };
        const auto over = std::count_if(s.cbegin(), s.cend(), [](double v) { return v > 16.0; });
        std::printf("%-34s frames %6lld  median %6.2f ms  p99 %6.2f ms  worst %7.2f ms  over 16 ms %lld\n", what,
                    qlonglong(s.size()), at(0.5), at(0.99), s.last(), qlonglong(over));
    }
};

// One frame: move the scroll bar, let queued results in, paint the viewport synchronously.
inline double frame(QListView *view, int value)
{
    QElapsedTimer t;
    t.start();
    view->verticalScrollBar()->setValue(value);
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    return double(t.nsecsElapsed()) / 1e6;
}

// One step per frame (three rows, a wheel notch, by default) to the end and back, then 300
// random jumps.
inline void scrollList(QListView *view, int rowHeight, Frames &steps, Frames &jumps, int rowsPerStep = 3)
{
    QScrollBar *bar = view->verticalScrollBar();
    const int step = rowHeight * rowsPerStep;
    for (int v = 0; v <= bar->maximum(); v += step)
        steps.ms << frame(view, v);
    for (int v = bar->maximum(); v >= 0; v -= step)
        steps.ms << frame(view, v);
    QRandomGenerator rng(7);
    for (int i = 0; i < 300; ++i)
        jumps.ms << frame(view, int(rng.bounded(bar->maximum() + 1)));
}

// Scrolls as scrollList does with thumbnails off and then on (showThumbnails switches them),
// reporting both runs and the resident memory before and after each. stepName names a step in
// the report lines ("step per frame", "page per frame").
inline void scrollThumbnailsOffAndOn(QListView *view, int rowHeight, int rowsPerStep, const char *stepName,
                                     const std::function<void(bool on)> &showThumbnails)
{
    const double before = residentMiB();
    double after[2] = {0, 0};
    for (const bool on : {false, true}) {
        showThumbnails(on);
        Frames steps, jumps;
        scrollList(view, rowHeight, steps, jumps, rowsPerStep);
        spin(on ? 2000 : 500);
        after[on] = residentMiB();
        const QByteArray prefix = on ? "thumbnails on, " : "thumbnails off, ";
        steps.report((prefix + stepName).constData());
        jumps.report((prefix + "jumps").constData());
    }
    std::printf("resident: before %.1f MiB, after scroll thumbnails off %.1f MiB, on %.1f MiB (difference %.1f MiB)\n",
                before, after[0], after[1], after[1] - after[0]);
}

// Writes 300 real 640 x 480 JPEGs into originals and fills folder with count hard links to them
// (copies where a link fails) named "CUST<n>_<nnnnnn>.jpg"; both folders are made.
inline void linkedJpegs(const QString &originals, const QString &folder, int count)
{
    QDir().mkpath(originals);
    QDir().mkpath(folder);
    const int distinct = 300;
    for (int i = 0; i < distinct; ++i) {
        QImage image(640, 480, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 640, 480);
        g.setColorAt(0, QColor::fromHsv(i * 7 % 360, 160, 220));
        g.setColorAt(1, QColor::fromHsv((i * 7 + 120) % 360, 200, 120));
        p.fillRect(image.rect(), g);
        p.end();
        QImageWriter w(originals + QString("/o%1.jpg").arg(i), "jpeg");
        w.setQuality(80);
        w.write(image);
    }
    for (int i = 0; i < count; ++i) {
        const QString source = originals + QString("/o%1.jpg").arg(i % distinct);
        const QString target = folder + QString("/CUST%1_%2.jpg").arg(i % 97).arg(i, 6, 10, QChar('0'));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
            QFile::copy(source, target);
    }
}
} // namespace scrollbench
