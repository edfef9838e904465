#include "FrameClock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace FrameClock {

int msToNextFrame()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return intervalMs - int(clock.elapsed() % intervalMs);
}

void startAtNextFrame(QTimer *timer, int frames)
{
    if (timer->isActive())
        return;
    // A coarse timer may fire a few ms off its time, and so in another pass than its frame's.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    timer->start(msToNextFrame() + (std::max(frames, 1) - 1) * intervalMs);
}

} // namespace FrameClock
