// The frame clock: single-shot timers started at different moments of a frame all fire at its
// end, a timer asked for two frames fires one frame later, and a running timer keeps its time.

#include "FrameClock.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class tst_FrameClock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void timersOfOneFrameEndTogether()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int first = FrameClock::msToNextFrame();
            QVERIFY(first >= 1 && first <= FrameClock::intervalMs);
            QTimer a, b, c;
            FrameClock::startAtNextFrame(&a);
            QTest::qSleep(2);
            FrameClock::startAtNextFrame(&b);
            FrameClock::startAtNextFrame(&c, 2);
            // A frame boundary between the starts puts them in different frames: try again.
            if (FrameClock::msToNextFrame() > first)
                continue;
            QVERIFY(a.isSingleShot() && b.isSingleShot());
            QCOMPARE(a.timerType(), Qt::PreciseTimer);
            QVERIFY2(std::abs(a.remainingTime() - b.remainingTime()) <= 1,
                     qPrintable(QStringLiteral("%1 %2").arg(a.remainingTime()).arg(b.remainingTime())));
            QVERIFY(std::abs(c.remainingTime() - b.remainingTime() - FrameClock::intervalMs) <= 1);
            // Started again while it runs, a timer keeps its time.
            const int before = a.remainingTime();
            FrameClock::startAtNextFrame(&a, 3);
            QVERIFY(a.remainingTime() <= before);
            QSignalSpy fired(&b, &QTimer::timeout);
            QVERIFY(fired.wait(1000));
            QCOMPARE(fired.count(), 1);
            return;
        }
        QFAIL("no two starts within one frame");
    }
};

QTEST_MAIN(tst_FrameClock)
#include "tst_FrameClock.moc"
