// Painting and list layout at most once a frame: a window's repaints held back by FramePacer
// are painted when the frame is due (the last state always reaches the screen), and
// PacedListView lays out a burst of inserts once a frame while its hit tests and paints never
// see a stale layout.
#include "FramePacer.h"
#include "PacedListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Counts its paints and remembers the value it last painted.
class Counter : public QWidget {
public:
    int value = 0;
    int painted = -1;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        painted = value;
        QPainter(this).drawText(rect(), QString::number(value));
    }
};

// Runs the event loop for `ms`, calling `step` at every turn.
template <typename F> void spin(int ms, F step)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        step();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}
} // namespace

class tst_FramePacing : public QObject {
    Q_OBJECT
private slots:
    void windowPaintsOncePerFrame()
    {
        QWidget window;
        auto *counter = new Counter;
        (new QVBoxLayout(&window))->addWidget(counter);
        window.resize(200, 100);
        FramePacer *pacer = FramePacer::install(&window);
        QCOMPARE(FramePacer::install(&window), pacer);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(100);
        const int before = counter->paints;
        int changes = 0;
        // A change at every turn of the event loop for 330 ms: about ten frames.
        spin(330, [&] {
            ++counter->value;
            counter->update();
            ++changes;
        });
        QVERIFY2(changes > 30, qPrintable(QString::number(changes)));
        const int paints = counter->paints - before;
        QVERIFY2(paints >= 3 && paints <= 14, qPrintable(QString::number(paints)));
        QVERIFY(pacer->heldBack() > 0);
        // The last change is painted once its frame is due.
        QTRY_COMPARE(counter->painted, counter->value);
    }

    void inputShortensTheFrame()
    {
        QWidget window;
        auto *counter = new Counter;
        (new QVBoxLayout(&window))->addWidget(counter);
        window.resize(200, 100);
        FramePacer::install(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(100);
        const int before = counter->paints;
        QElapsedTimer t;
        t.start();
        // A key press every 100 ms keeps the short frame.
        qint64 lastKey = -1000;
        spin(330, [&] {
            if (t.elapsed() - lastKey >= 100) {
                lastKey = t.elapsed();
                QTest::keyClick(counter, Qt::Key_Shift);
            }
            ++counter->value;
            counter->update();
        });
        const int paints = counter->paints - before;
        // About twenty frames of 16 ms, where the same changes without input get about ten.
        QVERIFY2(paints >= 11 && paints <= 24, qPrintable(QString::number(paints)));
        QTRY_COMPARE(counter->painted, counter->value);
    }

    void listLaysOutOncePerFrame()
    {
        QStringListModel model;
        PacedListView view;
        view.setModel(&model);
        view.resize(200, 300);
        // As in the program's window: a paint lays out first, so paints are paced too.
        FramePacer::install(&view);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::qWait(100);
        const int before = view.layouts();
        int inserts = 0;
        // A row at the top at every turn of the event loop for 330 ms.
        spin(330, [&] {
            model.insertRow(0);
            model.setData(model.index(0), QStringLiteral("row %1").arg(inserts++));
        });
        QVERIFY2(inserts > 30, qPrintable(QString::number(inserts)));
        const int layouts = view.layouts() - before;
        QVERIFY2(layouts >= 3 && layouts <= 14, qPrintable(QString::number(layouts)));
        QVERIFY(view.heldBack() > 0);
        // Rows are found where they are, held layout or not.
        model.insertRow(0);
        model.setData(model.index(0), QStringLiteral("newest"));
        const QModelIndex top = view.indexAt(QPoint(2, 2));
        QCOMPARE(top.data().toString(), QStringLiteral("newest"));
        QVERIFY(!view.isLayoutHeld());
        const QRect second = view.visualRect(model.index(1));
        QVERIFY(second.isValid());
        QCOMPARE(view.indexAt(second.center()).data().toString(), QStringLiteral("row %1").arg(inserts - 1));
        // A held layout is done by the frame without anyone asking.
        model.insertRow(0);
        QTRY_VERIFY(!view.isLayoutHeld());
        QCOMPARE(view.verticalScrollBar()->maximum() > 0, true);
    }

    void hiddenListLaysOutWhenShown()
    {
        QStringListModel model(QStringList{QStringLiteral("a")});
        PacedListView view;
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.hide();
        for (int i = 0; i < 50; ++i)
            model.insertRow(0);
        QTest::qWait(60);
        QVERIFY(!view.isLayoutHeld());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.indexAt(QPoint(2, 2)), model.index(0));
    }
};

QTEST_MAIN(tst_FramePacing)
#include "tst_FramePacing.moc"
