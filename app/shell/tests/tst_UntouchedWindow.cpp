/*
 * Puts a watch on a freshly shown window, performs one act per table row, and compares the watch's
 * verdict with the row's expectation. A separate test covers a watch given no window and one whose
 * window is deleted.
 */
#include "UntouchedWindow.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

// What counts as a person using a window the program showed on its own.
class TestUntouchedWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void touches_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<bool>("untouched");
        QTest::newRow("nothing") << "nothing" << true;
        QTest::newRow("the program closes it") << "program closes" << false;
        QTest::newRow("the program hides it") << "program hides" << false;
        QTest::newRow("a click in it") << "click" << false;
        QTest::newRow("a key in it") << "key" << false;
        QTest::newRow("the wheel over it") << "wheel" << false;
        QTest::newRow("a key in a dialog above it") << "dialog key" << false;
        QTest::newRow("a click in another window") << "other click" << true;
    }
    void touches()
    {
        QFETCH(QString, act);
        QFETCH(bool, untouched);
        QMainWindow window;
        auto *field = new QLineEdit(&window);
        window.setCentralWidget(field);
        window.show();
        // Has no parent, unlike the dialog below, so a click here must leave the verdict true.
        QWidget other;
        other.show();
        UntouchedWindow watch(&window);
        // Checked before the act, so a later false can only come from the act itself.
        QVERIFY(watch.isUntouched());

        // An act that matches no branch does nothing, which is how the "nothing" row works.
        if (act == QLatin1String("program closes"))
            window.close();
        else if (act == QLatin1String("program hides"))
            window.hide();
        else if (act == QLatin1String("click"))
            QTest::mouseClick(field, Qt::LeftButton);
        else if (act == QLatin1String("key"))
            QTest::keyClick(field, Qt::Key_A);
        else if (act == QLatin1String("wheel")) {
            QWheelEvent wheel(QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // Delivered synchronously, so the watch has had its chance to see the event before the
            // comparison.
            QApplication::sendEvent(field, &wheel);
        } else if (act == QLatin1String("dialog key")) {
            // Parented to the window yet a top-level window itself. It is destroyed when this
            // block ends, so the verdict must outlast it.
            QDialog dialog(&window);
            auto *answer = new QLineEdit(&dialog);
            dialog.show();
            QTest::keyClick(answer, Qt::Key_A);
        } else if (act == QLatin1String("other click"))
            QTest::mouseClick(&other, Qt::LeftButton);
        QCOMPARE(watch.isUntouched(), untouched);
    }

    void aClosedWindowIsNoLongerUntouched()
    {
        // With no window to watch, the answer is false from the start.
        UntouchedWindow watch(nullptr);
        QVERIFY(!watch.isUntouched());
        auto *window = new QWidget;
        UntouchedWindow gone(window);
        window->show();
        QVERIFY(gone.isUntouched());
        // Deleted without a close or hide call first; the watch outlives its window and must still
        // answer.
        delete window;
        QVERIFY(!gone.isUntouched());
    }
};

QTEST_MAIN(TestUntouchedWindow)
#include "tst_UntouchedWindow.moc"
