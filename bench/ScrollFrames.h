#pragma once
// Frame timing for the list scroll benchmarks: one frame is a scroll-bar move, the events it
// queues and a synchronous repaint of the viewport, rendered offscreen.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QListView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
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
} // namespace scrollbench
