// The tray's icon choice, badge and tooltip, its menu over a real station, and what the first
// launch does about the window.

#include "AppShell.h"
#include "CloseOrQuit.h"
#include "LaunchAnnouncement.h"
#include "LaunchBeacon.h"
#include "LaunchThrob.h"
#include "LogCapture.h"
#include "LoopbackNetwork.h"
#include "MainWindow.h"
#include "MenuCountSnapshot.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"
#include "ShellTestHooks.h"
#include "TestStation.h"
#include "TrayIcon.h"
#include "TrayMenu.h"
#include "UploaderModel.h"

#include <QAction>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A QTest column keeps its cells as QVariant, so this type must be known to the meta-type system.
// The macro specialises a Qt template and has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(FolderCounts)

namespace {
// A fixed locale keeps expected texts such as 1,234 the same on a machine with other number
// formats.
const QLocale us(QLocale::English, QLocale::UnitedStates);

struct Fixture : TestStation {
    int waiting = 0;
    // The snapshot asks this callback for the number, so a test sets waiting and then refreshes to
    // play files coming and going. The callback holds the fixture's address, so the fixture must
    // stay where it was built.
    MenuCountSnapshot snapshot{[this] { return waiting; }};
    int forwards = 0;
    Fixture() : TestStation({{"Account", "  anna "}, {"LocationID", "L12"}}) {}
};
} // namespace

class TestTray : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The shells built here start the network monitor: its probes and the account check go
        // to closed local ports, never off this machine.
        SettingsStore::shared().setValue("prefUploadSet_qn7_BaseURL", "http://127.0.0.1:9");
        LoopbackNetwork::apply(SettingsStore::shared());
    }
    void imageAndLabel_data();
    void imageAndLabel();
    void unreadableLook_data();
    void unreadableLook();
    void badgeAndToolTip_data();
    void badgeAndToolTip();
    void failedAndUnreadable_data();
    void failedAndUnreadable();
    void imagesDiffer();
    void menuItemsAndCount();
    void uploadingFlipsAndStores();
    void openBuildsAClosedWindowAnew();
    void quitAsksNothing();
    void launch_data();
    void launch();
};

// The rows fix which state wins when several hold: the pulse, then offline, then paused, then
// sending, then idle. The label follows the same order but leaves the pulse out, so a pulsing icon
// still says that there is no internet.
void TestTray::imageAndLabel_data()
{
    using K = TrayIcon::Kind;
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("pulsing");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("beat");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("imageFrame");
    QTest::addColumn<QString>("label");
    QTest::newRow("idle") << false << true << false << false << false << 5 << 0 << int(K::idle) << 0
                          << "VellHttpUploader";
    QTest::newRow("sending starts at frame 0")
        << false << true << true << false << false << 0 << 0 << int(K::sending) << 0 << "VellHttpUploader, uploading";
    // Frame 11 comes back as image 3, as in a cycle of eight: 11 - 8 = 3.
    QTest::newRow("sending wraps") << false << true << true << false << false << 11 << 0 << int(K::sending) << 3
                                   << "VellHttpUploader, uploading";
    QTest::newRow("paused over sending") << false << false << true << false << false << 2 << 0 << int(K::paused) << 0
                                         << "VellHttpUploader, paused";
    QTest::newRow("offline over paused") << true << false << false << false << false << 0 << 0 << int(K::offline) << 0
                                         << "VellHttpUploader, no internet";
    QTest::newRow("offline over sending")
        << true << true << true << false << false << 4 << 0 << int(K::offline) << 0 << "VellHttpUploader, no internet";
    // Even beats give the filled image 0 and odd beats the outlined image 1: beat 4 gives 0, beat
    // 5 gives 1 and beat 12 gives 0.
    QTest::newRow("pulse over offline, filled") << true << true << false << true << false << 0 << 4
                                                << int(K::runningPulse) << 0 << "VellHttpUploader, no internet";
    QTest::newRow("pulse outlined") << false << true << false << true << false << 0 << 5 << int(K::runningPulse) << 1
                                    << "VellHttpUploader";
    QTest::newRow("pulse wraps") << false << true << false << true << false << 0 << 12 << int(K::runningPulse) << 0
                                 << "VellHttpUploader";
    QTest::newRow("paused pulse") << false << false << false << true << false << 0 << 7 << int(K::pausedPulse) << 1
                                  << "VellHttpUploader, paused";
    // Beat 7 is odd and would give the outlined image, but with reduced motion the beat is ignored
    // and the image stays 0.
    QTest::newRow("reduce motion: filled steadily")
        << false << true << false << true << true << 0 << 7 << int(K::runningPulse) << 0 << "VellHttpUploader";
}

void TestTray::imageAndLabel()
{
    QFETCH(bool, offline);
    QFETCH(bool, running);
    QFETCH(bool, sending);
    QFETCH(bool, pulsing);
    QFETCH(bool, reduceMotion);
    QFETCH(int, frame);
    QFETCH(int, beat);
    QFETCH(int, kind);
    QFETCH(int, imageFrame);
    QFETCH(QString, label);
    const TrayIcon::State state{offline, running, sending, pulsing, reduceMotion, frame, beat};
    QCOMPARE(TrayIcon::choose(state), (TrayIcon::Image{TrayIcon::Kind(kind), imageFrame}));
    QCOMPARE(TrayIcon::accessibilityLabel(state), label);
}

void TestTray::unreadableLook_data()
{
    using K = TrayIcon::Kind;
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("pulsing");
    QTest::addColumn<int>("kind");
    QTest::newRow("online, running") << false << true << false << false << int(K::unreadable);
    QTest::newRow("online, paused") << false << false << false << false << int(K::unreadable);
    QTest::newRow("online, still sending") << false << true << true << false << int(K::unreadable);
    QTest::newRow("offline, running") << true << true << false << false << int(K::unreadable);
    QTest::newRow("offline, paused") << true << false << false << false << int(K::unreadable);
    // The launch pulse is over in a moment; the look it leaves is the unreadable one.
    QTest::newRow("launch pulse") << false << true << false << true << int(K::runningPulse);
}

// forUpload that cannot be read has a look of its own, whatever else holds: online or not,
// running or not.
void TestTray::unreadableLook()
{
    QFETCH(bool, offline);
    QFETCH(bool, running);
    QFETCH(bool, sending);
    QFETCH(bool, pulsing);
    QFETCH(int, kind);
    TrayIcon::State state{offline, running, sending, pulsing, false, 0, 0};
    state.unreadable = true;
    QCOMPARE(TrayIcon::choose(state).kind, TrayIcon::Kind(kind));
    // The same state without the flag must give another look, which shows that the flag alone
    // brings the unreadable one.
    state.unreadable = false;
    QVERIFY(TrayIcon::choose(state).kind != TrayIcon::Kind::unreadable);
}

void TestTray::badgeAndToolTip_data()
{
    QTest::addColumn<int>("waiting");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("0") << 0 << ""
                       << "VellHttpUploader, paused";
    QTest::newRow("1") << 1 << "1"
                       << "VellHttpUploader, paused · 1 waiting in forUpload";
    QTest::newRow("99") << 99 << "99"
                        << "VellHttpUploader, paused · 99 waiting in forUpload";
    // The badge has room for two digits and stops at 99+, while the tooltip keeps the full number.
    // The row before shows that 99 itself is still written out.
    QTest::newRow("1,234") << 1234 << "99+"
                           << "VellHttpUploader, paused · 1,234 waiting in forUpload";
}

void TestTray::badgeAndToolTip()
{
    QFETCH(int, waiting);
    QFETCH(QString, badge);
    QFETCH(QString, toolTip);
    QCOMPARE(TrayIcon::badgeText(waiting, us), badge);
    QCOMPARE(TrayIcon::toolTipText("VellHttpUploader, paused", waiting, us), toolTip);
    QCOMPARE(TrayMenu::countLine(waiting, us), us.toString(waiting) + " waiting in forUpload");
}

void TestTray::failedAndUnreadable_data()
{
    // The three values of the counts are waiting, failed and unreadable, in that order. With 0
    // waiting and 1 failed the badge stays empty although the line names the failure.
    QTest::addColumn<FolderCounts>("counts");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("toolTip");
    const QString label = QStringLiteral("VellHttpUploader");
    // A failed file is counted as failed, as the window's status line counts it; the badge
    // counts what waits, as the window's light does.
    QTest::newRow("one failed") << FolderCounts{0, 1, false} << "0 waiting · 1 failed in forUpload"
                                << "" << label + " · 0 waiting · 1 failed in forUpload";
    QTest::newRow("waiting and failed") << FolderCounts{1234, 2, false} << "1,234 waiting · 2 failed in forUpload"
                                        << "99+" << label + " · 1,234 waiting · 2 failed in forUpload";
    // Nothing is known of a folder that cannot be read: no number anywhere.
    QTest::newRow("unreadable") << FolderCounts{3, 1, true} << "Can't read forUpload"
                                << "" << label + " · Can't read forUpload";
}

void TestTray::failedAndUnreadable()
{
    QFETCH(FolderCounts, counts);
    QFETCH(QString, line);
    QFETCH(QString, badge);
    QFETCH(QString, toolTip);
    QCOMPARE(TrayMenu::countLine(counts, us), line);
    QCOMPARE(TrayIcon::badgeText(counts, us), badge);
    QCOMPARE(TrayIcon::toolTipText("VellHttpUploader", counts, us), toolTip);
    // The launch bubble and notification carry the same line.
    QCOMPARE(LaunchAnnouncement::countsLine(counts, true, 2, us), line + " · 2 done today");
}

void TestTray::imagesDiffer()
{
    using K = TrayIcon::Kind;
    // Two frames of the sending animation and both looks of the running pulse are in the list, so
    // the test also catches an animation whose frames look alike.
    const QList<TrayIcon::Image> images{{K::idle, 0},         {K::paused, 0},      {K::offline, 0},
                                        {K::sending, 1},      {K::sending, 4},     {K::runningPulse, 0},
                                        {K::runningPulse, 1}, {K::pausedPulse, 0}, {K::unreadable, 0}};
    QList<QImage> rendered;
    for (const TrayIcon::Image &image : images) {
        const QImage one = TrayIcon::render(image, 22);
        QCOMPARE(one.size(), QSize(22, 22));
        // Each image is compared with all those drawn before it. The message gives the position in
        // the list of the one that repeats an earlier look.
        QVERIFY2(!rendered.contains(one), qPrintable(QString::number(rendered.size())));
        rendered << one;
    }
    QVERIFY(TrayIcon::render({K::idle, 0}, 22, "7") != rendered.first());
    // Drawing the same look twice must give equal pixels, otherwise the differences found above
    // would prove nothing.
    QCOMPARE(TrayIcon::render({K::idle, 0}, 22), rendered.first());
}

void TestTray::menuItemsAndCount()
{
    Fixture f;
    f.waiting = 3;
    f.snapshot.refresh();
    TrayMenu menu(f.station.get(), &f.snapshot, [&] { ++f.forwards; });
    QStringList texts;
    for (QAction *a : menu.actions())
        texts << (a->isSeparator() ? QStringLiteral("—") : a->text());
    // The menu formats numbers in the default locale, so the expected text does too, unlike the
    // tests that pass a locale of their own.
    QCOMPARE(texts, (QStringList{"Uploading", QLocale().toString(3) + " waiting in forUpload", "—",
                                 "Open VellHttpUploader", "—", "Quit VellHttpUploader"}));
    QVERIFY(menu.uploadingAction()->isCheckable());
    QVERIFY(!menu.countAction()->isEnabled());

    // Files arrived while the menu was closed: opening it shows them.
    f.waiting = 1234;
    // The spy starts after the first count of 3. Opening the menu then finds 1234 and signals
    // once, and opening it again finds the same number and stays silent, which leaves one signal.
    QSignalSpy spy(&f.snapshot, &MenuCountSnapshot::countsChanged);
    Q_EMIT menu.aboutToShow();
    QCOMPARE(menu.countAction()->text(), TrayMenu::countLine(1234));
    Q_EMIT menu.aboutToShow();
    QCOMPARE(spy.count(), 1);

    // A change in between is counted too, at most twice a second.
    f.waiting = 0;
    f.snapshot.refreshSoon();
    f.snapshot.refreshSoon();
    // refreshSoon counts later, so the text has to be waited for. The two requests above merge
    // into one count, and the spy goes from 1 to 2 and not to 3.
    QTRY_COMPARE_WITH_TIMEOUT(menu.countAction()->text(), TrayMenu::countLine(0), 5000);
    QCOMPARE(spy.count(), 2);

    menu.openAction()->trigger();
    QCOMPARE(f.forwards, 1);
}

void TestTray::uploadingFlipsAndStores()
{
    Fixture f;
    TrayMenu menu(f.station.get(), &f.snapshot, {});
    // The test flips whatever state it finds and then flips it back, so it does not depend on how
    // the station starts.
    const bool before = f.station->wantsRunning();
    QCOMPARE(menu.uploadingAction()->isChecked(), before);
    menu.uploadingAction()->trigger();
    QCOMPARE(f.station->wantsRunning(), !before);
    QCOMPARE(menu.uploadingAction()->isChecked(), !before);
    // The fallback is the old value, so the check passes only if the new one was really stored.
    QCOMPARE(f.store.boolValue("prefUploadSet_qn7_IsRunning", before), !before);
    menu.uploadingAction()->trigger();
    QCOMPARE(f.store.boolValue("prefUploadSet_qn7_IsRunning", !before), before);
}

void TestTray::openBuildsAClosedWindowAnew()
{
    AppShell shell(UploaderModel::shared(), SettingsStore::shared());
    shell.makeTray();
    QVERIFY(shell.trayMenu());
    // Making the tray builds no window. The first one appears only through the menu's Open action.
    QVERIFY(!shell.mainWindow());
    shell.trayMenu()->openAction()->trigger();
    // A QPointer turns null when its window is deleted, so it does not keep an address that the
    // delete below makes invalid.
    QPointer<MainWindow> first = shell.mainWindow();
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(first->isVisible(), 5000);
    // Without a tray (offscreen) "Close Window" only minimises; a closed window is a deleted one.
    delete first.data();
    QVERIFY(!shell.mainWindow());
    shell.trayMenu()->openAction()->trigger();
    QVERIFY(shell.mainWindow());
    QTRY_VERIFY_WITH_TIMEOUT(shell.mainWindow()->isVisible(), 5000);
}

void TestTray::quitAsksNothing()
{
    Fixture f;
    TrayMenu menu(f.station.get(), &f.snapshot, {});
    int asked = 0;
    // The answer would be to cancel. If quitting asked at all, the counter would show it.
    ShellTestHooks::setCloseOrQuitAnswer([&](QWidget *) {
        ++asked;
        return CloseOrQuit::Choice::cancelled;
    });
    QWidget window;
    window.show();
    menu.quitAction()->trigger();
    QVERIFY(CloseOrQuit::isQuitting());
    QCOMPARE(asked, 0);
    // The hook refers to the local counter, so it must be cleared before this method returns.
    ShellTestHooks::setCloseOrQuitAnswer({});
}

void TestTray::launch_data()
{
    QTest::addColumn<QVariant>("showWindow");
    QTest::addColumn<QVariant>("announce");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("pulses");
    // An invalid QVariant means that the setting is left unwritten, which is not the same as a
    // stored false or an empty text.
    const QVariant unset;
    QTest::newRow("window on, pulse") << QVariant(true) << QVariant("pulse") << true << QStringList{} << false;
    QTest::newRow("nothing stored") << unset << unset << true << QStringList{} << false;
    QTest::newRow("off, none") << QVariant(false) << QVariant("none") << false
                               << QStringList{"window hidden at launch (Show Window at Launch is off; none)"} << false;
    QTest::newRow("off, pulse") << QVariant(false) << QVariant("pulse") << false
                                << QStringList{"window hidden at launch (Show Window at Launch is off; pulse)"} << true;
    // The stored word is compared with its case, so Bubble is not bubble. It is read as pulse, and
    // the log names the value in use, not the one stored.
    QTest::newRow("off, unknown reads pulse")
        << QVariant(false) << QVariant("Bubble") << false
        << QStringList{"window hidden at launch (Show Window at Launch is off; pulse)"} << true;
}

void TestTray::launch()
{
    QFETCH(QVariant, showWindow);
    QFETCH(QVariant, announce);
    QFETCH(bool, shown);
    QFETCH(QStringList, log);
    QFETCH(bool, pulses);
    Fixture f;
    if (showWindow.isValid())
        f.store.setValue("uiShowWindowAtLaunch", showWindow);
    if (announce.isValid())
        f.store.setValue("uiLaunchAnnounce", announce);
    LogCapture capture;
    LaunchThrob throb;
    QElapsedTimer clock;
    QList<std::pair<bool, qint64>> changes;
    // Every change of the pulse is kept with the time since the clock started, so that both its
    // delay and its length can be checked at the end.
    connect(&throb, &LaunchThrob::activeChanged, this, [&](bool on) { changes.append({on, clock.elapsed()}); });
    LaunchBeacon beacon(f.station.get(), [] { return FolderCounts(); }, {});
    QSignalSpy bubbles(&beacon, &LaunchBeacon::bubbleShown);
    QSignalSpy notified(&beacon, &LaunchBeacon::notified);
    // The announcement is made once per process, but all rows run in the same process. Without
    // this reset only the first row would be handled as a launch.
    ShellTestHooks::resetLaunchAnnouncement();
    clock.start();
    QCOMPARE(LaunchAnnouncement::handle(f.store, throb, beacon), shown);
    // Once per process: a later window is never hidden.
    QVERIFY(LaunchAnnouncement::handle(f.store, throb, beacon));
    QCOMPARE(capture.messages("app"), log);
    if (!pulses) {
        // A pulse is expected to begin 600 ms or more after the launch, so an immediate check
        // would miss it. The wait goes past that point before silence is accepted.
        QTest::qWait(800);
        QVERIFY(changes.isEmpty());
        QVERIFY(bubbles.isEmpty() && notified.isEmpty());
        return;
    }
    // The two changes are the pulse going on and going off. Their times have only lower bounds,
    // 600 ms before it starts and 2800 ms while it lasts, so a slow machine does not fail the test
    // unless it takes over 15 s.
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, 15000);
    QCOMPARE(changes[0].first, true);
    QVERIFY(changes[0].second >= 600);
    QCOMPARE(changes[1].first, false);
    QVERIFY(changes[1].second - changes[0].second >= 2800);
}

QTEST_MAIN(TestTray)
#include "tst_Tray.moc"
