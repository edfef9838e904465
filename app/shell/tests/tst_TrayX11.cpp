// The tray icon as a tray host sees it: under a real X server, with a stand-in
// StatusNotifierWatcher on the test's bus, Qt's tray exports the icon as a StatusNotifierItem.
// The item's tooltip carries the waiting count of a real station, and the host is sent a new
// icon only when the picture changes.

#include "LaunchThrob.h"
#include "MenuCountSnapshot.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "ReduceMotion.h"
#include "SettingsStore.h"
#include "TestPrerequisite.h"
#include "TestStation.h"
#include "TestStatusNotifierWatcher.h"
#include "TestXServer.h"
#include "TrayIcon.h"
#include "TrayMenu.h"
#include "UploaderModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QString appName = QStringLiteral("VellHttpUploader");
constexpr int slowMs = 30000;

// A station on a temporary upload folder and the tray icon over it, counting waiting files as
// the application does.
struct Tray : TestStation {
    std::unique_ptr<MenuCountSnapshot> snapshot;
    LaunchThrob throb;
    std::unique_ptr<TrayIcon> icon;

    explicit Tray(bool running) : TestStation({{"IsRunning", running}})
    {
        snapshot =
            std::make_unique<MenuCountSnapshot>([this] { return UploaderModel::folderCounts(station->counts()); });
        QObject::connect(station.get(), &QN7UploadStation::countsChanged, snapshot.get(),
                         &MenuCountSnapshot::refreshSoon);
        icon = std::make_unique<TrayIcon>(station.get(), nullptr, &throb, snapshot.get(), std::function<void()>());
        icon->show();
    }
    QString uploadFolder() const { return dir.filePath("up"); }
};

QImage argb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The host's picture of the given size, or a null image.
QImage pixmapOfSide(const QList<QImage> &images, int side)
{
    for (const QImage &image : images)
        if (image.width() == side)
            return image;
    return QImage();
}
} // namespace

class TestTrayX11 : public QObject {
    Q_OBJECT
public:
    explicit TestTrayX11(bool hasX) : m_hasX(hasX) {}

private:
    // The item the newest tray registered; waits for the nth registration.
    TestStatusNotifierWatcher::Item itemNumber(int n)
    {
        if (!m_watcher->waitForItems(n, slowMs))
            return {};
        return m_watcher->items().at(n - 1);
    }

    bool m_hasX = false;
    std::unique_ptr<TestStatusNotifierWatcher> m_watcher;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void registersWithTheWaitingCount();
    void pulseSendsOnlyChangedPictures();
};

void TestTrayX11::initTestCase()
{
    if (!m_hasX)
        VELL_CANNOT_RUN("Xvfb cannot start here");
    // Qt asks once per process whether a host is there, when the first tray icon is made.
    m_watcher = std::make_unique<TestStatusNotifierWatcher>();
    QVERIFY(m_watcher->isRegistered());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
}

void TestTrayX11::cleanupTestCase()
{
    m_watcher.reset();
}

void TestTrayX11::registersWithTheWaitingCount()
{
    const int before = m_watcher->items().size();
    Tray tray(false);
    const TestStatusNotifierWatcher::Item item = itemNumber(before + 1);
    QVERIFY(!item.service.isEmpty());
    QCOMPARE(item.path, QStringLiteral("/StatusNotifierItem"));
    QVERIFY2(item.sender.startsWith(QLatin1Char(':')), qPrintable(item.sender));
    QCOMPARE(m_watcher->toolTip(item).title, appName + QStringLiteral(", paused"));
    QVERIFY(m_watcher->sync(item));
    const int toolTips = m_watcher->signalCount(item, "NewToolTip");
    const int icons = m_watcher->signalCount(item, "NewIcon");
    const int changes = tray.icon->iconChanges();

    // A photo waits in the upload folder of a paused station.
    QFile photo(tray.uploadFolder() + QStringLiteral("/waiting.jpg"));
    QVERIFY(photo.open(QIODevice::WriteOnly));
    photo.write("\xff\xd8\xff\xe0 waiting photo");
    photo.close();
    tray.station->refresh();
    const QString expected = appName + QStringLiteral(", paused · ") + TrayMenu::countLine(1);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->toolTip(item).title, expected, slowMs);
    QVERIFY(m_watcher->sync(item));
    QCOMPARE(m_watcher->signalCount(item, "NewToolTip"), toolTips + 1);
    // The badge is part of the picture: one new icon, and the host has the badged one.
    QCOMPARE(tray.icon->iconChanges(), changes + 1);
    QCOMPARE(m_watcher->signalCount(item, "NewIcon"), icons + 1);
    const QImage shown = pixmapOfSide(m_watcher->iconPixmaps(item), 22);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown, argb(TrayIcon::render({TrayIcon::Kind::paused, 0}, 22, TrayIcon::badgeText(1))));
}

void TestTrayX11::pulseSendsOnlyChangedPictures()
{
    const int before = m_watcher->items().size();
    Tray tray(true);
    const TestStatusNotifierWatcher::Item item = itemNumber(before + 1);
    QVERIFY(!item.service.isEmpty());
    QCOMPARE(m_watcher->toolTip(item).title, appName);
    QVERIFY(m_watcher->sync(item));
    const int icons = m_watcher->signalCount(item, "NewIcon");
    const int toolTips = m_watcher->signalCount(item, "NewToolTip");
    const int changes = tray.icon->iconChanges();
    const TrayIcon::Image idle{TrayIcon::Kind::idle, 0};
    QCOMPARE(tray.icon->currentImage(), idle);

    // Changes that leave the picture as it is send nothing.
    ReduceMotion::setEnabled(true);
    ReduceMotion::setEnabled(false);
    tray.snapshot->refresh();
    QTest::qWait(500);
    QVERIFY(m_watcher->sync(item));
    QCOMPARE(tray.icon->iconChanges(), changes);
    QCOMPARE(m_watcher->signalCount(item, "NewIcon"), icons);
    QCOMPARE(m_watcher->signalCount(item, "NewToolTip"), toolTips);

    // The pulse steps every 70 ms but changes the picture every fifth step only; each change of
    // picture is one new icon for the host, and nothing else is. Each picture is recorded as it is
    // handed over, not sampled: the pulse's last step and its end come due together, and under
    // load both run in one pass of the event loop, so a sample would see only the second.
    QList<TrayIcon::Image> seen{tray.icon->currentImage()};
    QObject recorder;
    connect(tray.icon.get(), &TrayIcon::iconChanged, &recorder, [&] { seen << tray.icon->currentImage(); });
    QSignalSpy active(&tray.throb, &LaunchThrob::activeChanged);
    tray.throb.pulse();
    QTRY_COMPARE_WITH_TIMEOUT(active.size(), 2, slowMs);
    QCOMPARE(tray.icon->currentImage(), idle);
    QCOMPARE(seen.constLast(), idle);
    for (qsizetype i = 1; i < seen.size(); ++i)
        QVERIFY2(seen.at(i) != seen.at(i - 1), qPrintable(QString::number(i)));
    const int pictures = int(seen.size()) - 1;
    const TrayIcon::Image filled{TrayIcon::Kind::runningPulse, 0};
    const TrayIcon::Image outlined{TrayIcon::Kind::runningPulse, 1};
    QVERIFY(seen.contains(filled));
    for (const TrayIcon::Image &image : seen)
        QVERIFY(image == idle || image == filled || image == outlined);
    // 2.8 s of pulse, a new picture every 350 ms at most, plus the way in and out.
    QVERIFY2(pictures >= 2 && pictures <= 12, qPrintable(QString::number(pictures)));
    QVERIFY(m_watcher->sync(item));
    QCOMPARE(tray.icon->iconChanges() - changes, pictures);
    QCOMPARE(m_watcher->signalCount(item, "NewIcon") - icons, pictures);
    // The pulse leaves the label alone.
    QCOMPARE(m_watcher->signalCount(item, "NewToolTip"), toolTips);
    QCOMPARE(pixmapOfSide(m_watcher->iconPixmaps(item), 22), argb(TrayIcon::render(idle, 22)));
}

int main(int argc, char *argv[])
{
    // The X server must be there before the application connects to a display.
    TestXServer x;
    const bool hasX = x.start();
    QApplication app(argc, argv);
    TestTrayX11 test(hasX);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TrayX11.moc"
