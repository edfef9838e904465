// The launch bubble: where it stands beside the tray item, how long it shows, what it says while
// the station changes, and the notification that takes its place where no position comes.

#include "LaunchBeacon.h"
#include "LaunchBubble.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "ReduceMotion.h"
#include "SettingsStore.h"
#include "TestNotificationServer.h"
#include "TestStatusNotifierWatcher.h"
#include "TestStation.h"
#include "TestXServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
using Screen = LaunchBeacon::Screen;
using Placement = LaunchBeacon::Placement;

struct Fixture : TestStation {
    int waiting = 3;
    // up: an upload folder of the test's own, else the station's empty one.
    explicit Fixture(const QString &up = {})
        : TestStation(up.isEmpty()
                          ? QVariantMap{{"Account", "  anna "}, {"LocationID", "L12"}}
                          : QVariantMap{{"Account", "  anna "}, {"LocationID", "L12"}, {"ForUploadFolder", up}})
    {
    }
};

// A screen of 1920 × 1080 with a 28-pixel panel along the top, and a second one to its right.
const QList<Screen> twoScreens{{QRect(0, 0, 1920, 1080), QRect(0, 28, 1920, 1052)},
                               {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}};
} // namespace

class TestLaunchBubble : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { ReduceMotion::setEnabled(false); }

    void itemFrame_data();
    void itemFrame();
    void placement_data();
    void placement();
    void showsOnceTheItemIsKnown();
    void fadesAndIsDismissed_data();
    void fadesAndIsDismissed();
    void linesFollowTheStation();
    void notificationWithoutPosition_data();
    void notificationWithoutPosition();
    void notificationFollowsTheStation();
};

void TestLaunchBubble::itemFrame_data()
{
    QTest::addColumn<QRect>("item");
    QTest::addColumn<bool>("found");
    QTest::newRow("on the first screen") << QRect(1800, 3, 22, 22) << true;
    QTest::newRow("on the second screen") << QRect(3000, 1000, 22, 22) << true;
    QTest::newRow("unknown (empty)") << QRect() << false;
    QTest::newRow("left edge at 0") << QRect(0, 3, 22, 22) << false;
    QTest::newRow("centre on no screen") << QRect(3000, 1050, 22, 22) << false;
}

void TestLaunchBubble::itemFrame()
{
    QFETCH(QRect, item);
    QFETCH(bool, found);
    const std::optional<QRect> frame = LaunchBeacon::statusItemFrame(item, twoScreens);
    QCOMPARE(frame.has_value(), found);
    if (found)
        QCOMPARE(*frame, item);
}

void TestLaunchBubble::placement_data()
{
    QTest::addColumn<QRect>("item");
    QTest::addColumn<Placement>("expected");
    // Centred under the item, 2 pixels below it.
    QTest::newRow("middle of the top panel") << QRect(1000, 3, 22, 22) << Placement{QRect(846, 27, 330, 87), 165, true};
    // The right edge stays 8 pixels inside; the arrow moves right to stay under the item.
    QTest::newRow("near the right edge") << QRect(1880, 3, 22, 22)
                                         << Placement{QRect(1582, 27, 330, 87), 1891 - 1582, true};
    QTest::newRow("near the left edge") << QRect(20, 3, 22, 22) << Placement{QRect(8, 27, 330, 87), 31 - 8, true};
    // The second screen's own edges count.
    QTest::newRow("second screen, left edge")
        << QRect(1930, 3, 22, 22) << Placement{QRect(1928, 27, 330, 87), 1941 - 1928, true};
    // A panel along the bottom: the bubble stands above the item, its arrow pointing down.
    QTest::newRow("bottom panel of the second screen")
        << QRect(3100, 1000, 22, 22) << Placement{QRect(3200 - 338, 1000 - 2 - 87, 330, 87), 3111 - 2862, false};
}

void TestLaunchBubble::placement()
{
    QFETCH(QRect, item);
    QFETCH(Placement, expected);
    const Placement got = LaunchBeacon::place(item, twoScreens);
    QCOMPARE(got.panel, expected.panel);
    QCOMPARE(got.arrowX, expected.arrowX);
    QCOMPARE(got.arrowUp, expected.arrowUp);
    // The arrow always points at the item's centre.
    QCOMPARE(got.panel.x() + got.arrowX, item.x() + item.width() / 2.0);
}

// The tray tells its item's place only after a while: the bubble comes on the first try that
// finds it, and nothing goes out as a notification.
void TestLaunchBubble::showsOnceTheItemIsKnown()
{
    Fixture f;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect item(screen.right() - 60, screen.top() + 2, 22, 22);
    QElapsedTimer clock;
    clock.start();
    LaunchBeacon beacon(
        f.station.get(), [&] { return FolderCounts{f.waiting}; },
        [&] { return clock.elapsed() >= 1000 ? item : QRect(); });
    QSignalSpy shown(&beacon, &LaunchBeacon::bubbleShown);
    QSignalSpy notified(&beacon, &LaunchBeacon::notified);
    beacon.show(0);
    QVERIFY(beacon.windows().isEmpty());
    QVERIFY(shown.wait(10000));
    QVERIFY(clock.elapsed() >= 1000);
    QCOMPARE(beacon.windows().size(), 1);
    LaunchBubble *bubble = beacon.windows().first();
    QVERIFY(bubble->isVisible());
    QCOMPARE(bubble->geometry(), LaunchBeacon::place(item, LaunchBeacon::currentScreens()).panel);
    QVERIFY(bubble->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(bubble->windowFlags() & Qt::WindowTransparentForInput);
    QVERIFY(bubble->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QVERIFY(!bubble->isActiveWindow());
    QCOMPARE(notified.size(), 0);
}

void TestLaunchBubble::fadesAndIsDismissed_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("fading") << false;
    QTest::newRow("reduce motion") << true;
}

void TestLaunchBubble::fadesAndIsDismissed()
{
    QFETCH(bool, reduceMotion);
    ReduceMotion::setEnabled(reduceMotion);
    Fixture f;
    const QRect item(QGuiApplication::primaryScreen()->geometry().center(), QSize(22, 22));
    LaunchBeacon beacon(
        f.station.get(), [&] { return FolderCounts{f.waiting}; }, [&] { return item; });
    QSignalSpy dismissed(&beacon, &LaunchBeacon::bubbleDismissed);
    QElapsedTimer clock;
    clock.start();
    beacon.show(0);
    QCOMPARE(beacon.windows().size(), 1);
    QPointer<LaunchBubble> bubble = beacon.windows().first();
    if (reduceMotion) {
        QCOMPARE(bubble->windowOpacity(), 1.0);
    } else {
        QVERIFY(bubble->windowOpacity() < 0.5);
        QTRY_COMPARE_WITH_TIMEOUT(bubble->windowOpacity(), 1.0, 3000);
    }
    QVERIFY(dismissed.wait(15000));
    // Shown for 3.6 s, then faded for 0.6 s (at once under reduce motion).
    QVERIFY(clock.elapsed() >= (reduceMotion ? 3600 : 4200));
    QVERIFY(beacon.windows().isEmpty());
    QTRY_VERIFY(bubble.isNull());
}

void TestLaunchBubble::linesFollowTheStation()
{
    Fixture f;
    f.station->setRunning(false);
    f.waiting = 1234;
    LaunchBubble bubble(165, true, f.station.get(), [&] { return FolderCounts{f.waiting}; });
    const QString waitingPart = QLocale().toString(1234) + " waiting in forUpload";
    QStringList lines = bubble.lines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("VellHttpUploader is running"));
    QCOMPARE(lines[1], QStringLiteral("Paused — anna / L12"));
    QVERIFY(!bubble.runLinePositive());
    if (!f.station->counts().doneLoaded) {
        // Before the done folder's first scan only the waiting count shows; today's count comes
        // with the station's next publication.
        QCOMPARE(lines[2], waitingPart);
        QTRY_VERIFY_WITH_TIMEOUT(f.station->counts().doneLoaded, 10000);
    }
    QCOMPARE(bubble.lines()[2], waitingPart + " · 0 done today");

    f.station->setRunning(true);
    f.store.setValue("prefUploadSet_qn7_LocationID", "L7");
    QCOMPARE(bubble.lines()[1], QStringLiteral("Uploading — anna / L7"));
    QVERIFY(bubble.runLinePositive());
    f.waiting = 0;
    QCOMPARE(bubble.lines()[2], QStringLiteral("0 waiting in forUpload · 0 done today"));
}

void TestLaunchBubble::notificationWithoutPosition_data()
{
    QTest::addColumn<bool>("statusNotifierHost");
    QTest::newRow("a StatusNotifierItem host") << true;
    QTest::newRow("no position within the retries") << false;
}

// Where the tray host keeps its items' places to itself, the lines go out at once as one
// notification; where a position might come but never does, after the last retry.
void TestLaunchBubble::notificationWithoutPosition()
{
    QFETCH(bool, statusNotifierHost);
    TestNotificationServer server;
    QVERIFY(server.isRegistered());
    // A tray host of the test's own, as KDE's or GNOME's AppIndicator extension would run it.
    std::optional<TestStatusNotifierWatcher> watcher;
    if (statusNotifierHost) {
        watcher.emplace();
        QVERIFY(watcher->isRegistered());
    }
    QCOMPARE(LaunchBeacon::positionCanCome(), !statusNotifierHost);

    Fixture f;
    f.station->setRunning(false);
    f.waiting = 2;
    int asked = 0;
    LaunchBeacon beacon(
        f.station.get(), [&] { return FolderCounts{f.waiting}; },
        [&] {
            ++asked;
            return QRect();
        });
    QSignalSpy notified(&beacon, &LaunchBeacon::notified);
    QElapsedTimer clock;
    clock.start();
    beacon.show(0);
    QVERIFY(server.waitForNotifications(1, 15000));
    QCOMPARE(notified.size(), 1);
    if (statusNotifierHost) {
        QCOMPARE(asked, 0);
    } else {
        QCOMPARE(asked, 26);
        QVERIFY(clock.elapsed() >= 25 * LaunchBeacon::retryMs);
    }
    const TestNotificationServer::Notification n = server.notifications().first();
    QCOMPARE(n.summary, QStringLiteral("VellHttpUploader is running"));
    const QStringList lines = n.body.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("Paused — anna / L12"));
    QVERIFY2(lines[1].startsWith("2 waiting in forUpload"), qPrintable(lines[1]));
    QCOMPARE(n.expireTimeout, 4000);
    QTest::qWait(500);
    // One notification on screen: anything later (the done count once scanned) replaces it.
    for (const TestNotificationServer::Notification &later : server.notifications().mid(1))
        QCOMPARE(later.replacesId, 1u);
    QVERIFY(beacon.windows().isEmpty());
}

// On a StatusNotifierItem tray at launch: the notification waits for the station's first
// listing, so it counts the files already waiting, and while it shows it is replaced in place
// when the counts move and when the done folder's first scan brings today's count. Once it is
// gone nothing more is sent.
void TestLaunchBubble::notificationFollowsTheStation()
{
    TestNotificationServer server;
    QVERIFY(server.isRegistered());
    TestStatusNotifierWatcher watcher;
    QVERIFY(watcher.isRegistered());
    QTemporaryDir dir;
    const QString up = dir.filePath("up");
    QVERIFY(QDir().mkpath(up));
    for (const char *name : {"a.jpg", "b.jpg"})
        QVERIFY(QFile(up + "/" + name).open(QIODevice::WriteOnly));
    // The station starts as at launch: its first listing still to come.
    Fixture f(up);
    f.station->setRunning(false);
    // Counted as the application counts them: from the station's publications.
    const auto counts = [&f] { return UploaderModel::folderCounts(f.station->counts()); };
    LaunchBeacon beacon(f.station.get(), counts, [] { return QRect(); });
    connect(f.station.get(), &QN7UploadStation::countsChanged, &beacon, &LaunchBeacon::refresh);
    QVERIFY(!f.station->queue()->hasListed());
    beacon.show(0);
    QVERIFY(server.waitForNotifications(1, 15000));
    const TestNotificationServer::Notification first = server.notifications().first();
    QCOMPARE(first.replacesId, 0u);
    QVERIFY2(first.body.section('\n', 1).startsWith("2 waiting in forUpload"), qPrintable(first.body));

    // A third file while it shows: replaced in place, and the done count comes in once scanned.
    QVERIFY(QFile(up + "/c.jpg").open(QIODevice::WriteOnly));
    f.station->refresh();
    const auto last = [&server] { return server.notifications().last(); };
    QTRY_VERIFY_WITH_TIMEOUT(last().body.section('\n', 1) == "3 waiting in forUpload · 0 done today", 3000);
    for (const TestNotificationServer::Notification &later : server.notifications().mid(1)) {
        QCOMPARE(later.replacesId, 1u);
        QVERIFY(later.expireTimeout <= 4000 && later.expireTimeout > 0);
    }

    // Gone (it showed for 4 s): a change sends nothing more.
    QTest::qWait(4200);
    const qsizetype sent = server.notifications().size();
    QVERIFY(QFile(up + "/d.jpg").open(QIODevice::WriteOnly));
    f.station->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(counts().waiting, 4, 10000);
    QTest::qWait(1000);
    QCOMPARE(server.notifications().size(), sent);
}

// On a real X server where one can be started, so the panel's place and flags meet a window
// system; offscreen otherwise.
int main(int argc, char **argv)
{
    TestXServer x;
    x.start();
    QApplication app(argc, argv);
    TestLaunchBubble test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_LaunchBubble.moc"
