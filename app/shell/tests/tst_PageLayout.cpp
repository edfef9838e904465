// The main window as the shell builds it, over a real station with full lists: the lists scroll
// inside the room the page gives them, their footers below the last row.

#include "FrontSide.h"
#include "MainWindow.h"
#include "MonitorRig.h"
#include "ProbeTestServer.h"
#include "QN7DoneTab.h"
#include "QN7DoneTabTesting.h"
#include "QN7ForUploadsList.h"
#include "QN7ForUploadsModel.h"
#include "QN7UploadPrefs.h"
#include "QN7UploadQueueSection.h"
#include "QN7UploadStation.h"
#include "ReduceMotion.h"
#include "DoneUploadsModel.h"
#include "SettingsStore.h"
#include "TestFiles.h"
#include "TestStation.h"

#include <QApplication>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {
// The window gets plain pointers to the station, status and store that live in this fixture, so a
// test must destroy its window first. Declaring the fixture before the window gives that order.
struct Fixture : TestStation {
    MonitorRig rig{MonitorRig::loopbackConfiguration(ProbeTestServer::closedPort())};
    // The caller owns the returned window. The page callback captures the station pointer by
    // value, so it can still be called after this method has returned.
    MainWindow *window()
    {
        QN7UploadStation *s = station.get();
        return new MainWindow(
            s, &rig.status, [s](QWidget *parent) { return new FrontSide(s, parent); }, &store);
    }
};

QRect inWindow(const QWidget *w, const QRect &r)
{
    // Only the corner is translated and the size stays: a 100 x 20 rectangle at 5,5 in a widget
    // placed at 10,50 of its window becomes 15,55 with the same 100 x 20.
    return QRect(w->mapTo(w->window(), r.topLeft()), r.size());
}
QRect inWindow(const QWidget *w)
{
    return inWindow(w, w->rect());
}

// Rows the list shows inside its viewport, in window coordinates.
QList<QRect> visibleRows(QListView *view)
{
    QList<QRect> rows;
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        // visualRect answers in viewport coordinates. A row scrolled wholly out of view is left
        // out, and a row cut by an edge counts only with the part that shows.
        const QRect rect = view->visualRect(view->model()->index(r, 0));
        if (rect.isValid() && rect.intersects(view->viewport()->rect()))
            rows << inWindow(view->viewport(), rect.intersected(view->viewport()->rect()));
    }
    return rows;
}

void wheelToEnd(QListView *view)
{
    QScrollBar *bar = view->verticalScrollBar();
    // Each round turns the wheel one notch down. The limit of 200 ends the loop on a list that
    // does not move, so the caller's comparison fails instead of the test hanging.
    for (int i = 0; i < 200 && bar->value() < bar->maximum(); ++i) {
        const QPointF at(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
}
} // namespace

class TestPageLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ReduceMotion::setEnabled(true); }
    void listsScrollToTheirLastRow_data();
    void listsScrollToTheirLastRow();
    void firstSizeFitsTheScreen_data();
    void firstSizeFitsTheScreen();
    void newWindowFitsThisScreen();
};

void TestPageLayout::listsScrollToTheirLastRow_data()
{
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("wheel");
    QTest::addColumn<QSize>("size");
    // Three sizes, two lists and two ways to scroll make twelve rows. The last size, 560 x 422, is
    // the smallest one that firstSizeFitsTheScreen_data expects, so the lists are also tried with
    // the least room.
    for (const QSize size : {QSize(680, 700), QSize(1280, 740), QSize(560, 422)}) {
        const QByteArray at = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
        QTest::newRow((QByteArray("forUpload, wheel, ") + at).constData()) << false << true << size;
        QTest::newRow((QByteArray("forUpload, End, ") + at).constData()) << false << false << size;
        QTest::newRow((QByteArray("done, wheel, ") + at).constData()) << true << true << size;
        QTest::newRow((QByteArray("done, End, ") + at).constData()) << true << false << size;
    }
}

void TestPageLayout::listsScrollToTheirLastRow()
{
    QFETCH(bool, done);
    QFETCH(bool, wheel);
    QFETCH(QSize, size);
    Fixture f;
    const QString folder = f.dir.filePath(done ? "done" : "up");
    // The names run from AB12_000.jpg to AB12_039.jpg. The content is no picture, as only the
    // number of rows matters here.
    for (int i = 0; i < 40; ++i)
        TestFiles::write(folder + QString("/AB12_%1.jpg").arg(i, 3, 10, QChar('0')), "x");
    // The tab is stored before the window is built, because the test presses no tab and relies on
    // the window opening with the wanted list.
    f.store.setValue(f.station->prefs().key(QN7UploadPrefs::Key::listTab), done ? "doneUploads" : "forUploads");
    std::unique_ptr<MainWindow> w(f.window());
    w->resize(size);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    f.station->refresh();
    auto *page = qobject_cast<FrontSide *>(w->uploadPage());
    QVERIFY(page);
    QN7UploadQueueSection *section = page->queueSection();
    QListView *view = done ? section->doneTab()->listView() : section->forUploadsList()->view();
    QWidget *footer = done ? QN7DoneTabTesting::footer(*section->doneTab()) : section->forUploadsList()->footer();
    // At least 40, not exactly 40: the forUploads model can hold group headers beside the photo
    // rows.
    QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount() >= 40 && view->isVisible(), 10000);
    QTest::qWait(50); // layouts settle

    // The list and its footer lie inside the page, the footer below the list.
    const QRect pageRect = inWindow(w->centralWidget());
    QVERIFY2(pageRect.contains(inWindow(footer)), qPrintable(QString("footer %1,%2 %3x%4 outside the page, bottom %5")
                                                                 .arg(inWindow(footer).x())
                                                                 .arg(inWindow(footer).y())
                                                                 .arg(footer->width())
                                                                 .arg(footer->height())
                                                                 .arg(pageRect.bottom())));
    QVERIFY(pageRect.contains(inWindow(view->viewport())));
    QVERIFY(!inWindow(view->viewport()).intersects(inWindow(footer)));
    // The list must really overflow. Without this the comparison after scrolling could pass as 0
    // against 0.
    QVERIFY(view->verticalScrollBar()->maximum() > 0);

    if (wheel) {
        wheelToEnd(view);
    } else {
        // A person moves the focus into the list, then presses End.
        QVERIFY(view->focusPolicy() & Qt::TabFocus);
        view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view, Qt::Key_End);
    }
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
    // A scroll bar at its maximum does not prove that the end can be read, so the last row must
    // also lie wholly inside the viewport.
    QVERIFY(view->viewport()->rect().contains(view->visualRect(last)));
    const QList<QRect> rows = visibleRows(view);
    QVERIFY(!rows.isEmpty());
    for (const QRect &row : rows)
        QVERIFY2(!row.intersects(inWindow(footer)), "a row lies under the footer");
}

void TestPageLayout::firstSizeFitsTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    // A 1280 x 800 screen with a 30 px panel at the bottom.
    QTest::newRow("1280x800, panel") << QRect(0, 0, 1280, 770) << QSize(680, 730);
    QTest::newRow("1280x1024") << QRect(0, 0, 1280, 1024) << QSize(680, 780);
    // The height is 740 - 40 = 700, as 770 - 40 = 730 in the first row. The screen's offset of
    // 1280,28 must not enter the size.
    QTest::newRow("second screen, panel on top") << QRect(1280, 28, 1024, 740) << QSize(680, 700);
    // Smaller than the minimum: the minimum holds.
    QTest::newRow("640x400") << QRect(0, 0, 640, 400) << QSize(624, 422);
    // Both sides fall back to the minimum here, even though 560 is wider than the screen. In the
    // row before only the height does, and the width is 640 - 16 = 624.
    QTest::newRow("500x400") << QRect(0, 0, 500, 400) << QSize(560, 422);
}

void TestPageLayout::firstSizeFitsTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QCOMPARE(MainWindow::fittedSize(QSize(MainWindow::idealWidth, MainWindow::idealHeight), available), size);
}

void TestPageLayout::newWindowFitsThisScreen()
{
    Fixture f;
    std::unique_ptr<MainWindow> w(f.window());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QRect available = w->screen()->availableGeometry();
    // The window cannot go below its minimum height, so on a very low screen the bound is that
    // minimum plus 40 instead of the height available.
    QVERIFY2(w->height() + MainWindow::decorationHeight <= qMax(available.height(), MainWindow::minimumHeight + 40),
             qPrintable(QString("%1 tall on a screen %2 tall").arg(w->height()).arg(available.height())));
    QVERIFY(w->width() <= available.width());
    QCOMPARE(w->minimumSize(), QSize(MainWindow::minimumWidth, MainWindow::minimumHeight));
}

QTEST_MAIN(TestPageLayout)
#include "tst_PageLayout.moc"
