/*
 * Checks how text becomes an appearance mode, how applying modes swaps the application palette,
 * and when the reduced-motion flag signals. The palette and the flag are shared by the whole
 * process, so each of these tests ends by putting its state back: System mode for the palette, off
 * for the flag.
 */
#include "Appearance.h"
#include "ReduceMotion.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

class tst_Appearance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modeFromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << "light" << int(Appearance::Mode::Light);
        QTest::newRow("Dark") << "Dark" << int(Appearance::Mode::Dark);
        QTest::newRow("system") << "system" << int(Appearance::Mode::System);
        // Text that names no mode, empty or unknown, gives System and not an error.
        QTest::newRow("empty") << "" << int(Appearance::Mode::System);
        QTest::newRow("other") << "sepia" << int(Appearance::Mode::System);
    }
    void modeFromString()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QCOMPARE(int(Appearance::modeFromString(text)), mode);
    }

    void applySwapsPalettesAndSystemRestoresTheStart()
    {
        const QPalette start = QApplication::palette();
        // Captured before the first apply, while the palette is still the one the System step is
        // compared with below.
        Appearance::captureSystemPalette();
        Appearance::apply(Appearance::Mode::Dark);
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        QVERIFY(Appearance::isDark(QApplication::palette()));
        Appearance::apply(Appearance::Mode::Light);
        QVERIFY(!Appearance::isDark(QApplication::palette()));
        Appearance::apply(Appearance::Mode::System);
        QCOMPARE(QApplication::palette().color(QPalette::Window), start.color(QPalette::Window));
        QCOMPARE(QApplication::palette().color(QPalette::Text), start.color(QPalette::Text));
    }

    void reduceMotionSignalsRealChangesOnly()
    {
        QSignalSpy spy(&ReduceMotion::shared(), &ReduceMotion::changed);
        // The flag is expected to start off, so this call changes nothing and must not signal.
        ReduceMotion::setEnabled(false);
        QCOMPARE(spy.count(), 0);
        ReduceMotion::setEnabled(true);
        // The repeated call adds no signal: the count stays at 1 here and reaches 2 only when the
        // flag goes off again.
        ReduceMotion::setEnabled(true);
        QCOMPARE(spy.count(), 1);
        QVERIFY(ReduceMotion::enabled());
        ReduceMotion::setEnabled(false);
        QCOMPARE(spy.count(), 2);
        // No portal on the test's private bus: following the desktop leaves the flag as it is.
        ReduceMotion::shared().followDesktop();
        // The expected result is that nothing happens, so there is no signal to wait for, only a
        // fixed time for a late change to show.
        QTest::qWait(200);
        QVERIFY(!ReduceMotion::enabled());
    }
};

QTEST_MAIN(tst_Appearance)
#include "tst_Appearance.moc"
