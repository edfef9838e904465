// The main window over a real station and a network monitor on sources the test drives.

#include "AppearanceSection.h"
#include "CloseOrQuit.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MonitorRig.h"
#include "ProbeTestServer.h"
#include "NetworkStatusLight.h"
#include "PageFlip.h"
#include "QN7UploadStation.h"
#include "ReduceMotion.h"
#include "SettingsSide.h"
#include "SettingsStore.h"
#include "ShellTestHooks.h"
#include "SmallWindowTitle.h"
#include "StatusLight.h"
#include "TestStation.h"
#include "UploadStatusIcon.h"

#include <QApplication>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>
#include <QToolButton>

namespace {
// The window gets plain pointers to the station, the monitor's status and the store, all held
// here. It has no parent, so the caller owns it and must delete it before the fixture goes; the
// tests declare the fixture first for that reason.
struct Fixture : TestStation {
    MonitorRig rig{MonitorRig::loopbackConfiguration(ProbeTestServer::closedPort())};
    MainWindow *window()
    {
        return new MainWindow(
            station.get(), &rig.status, [](QWidget *parent) { return new QWidget(parent); }, &store);
    }
};
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The page tests read the current page right after a click, without waiting, so reduced motion
    // is on before any window is built.
    void initTestCase() { ReduceMotion::setEnabled(true); }
    void opensOnTheStoredPage();
    void pageButtonAndOpenSettings();
    void cannotShrinkBelowTheMinimum();
    void networkLightFollowsTheMonitor();
    void closeAsks_data();
    void closeAsks();
    void informativeText_data();
    void informativeText();
};

void TestMainWindow::opensOnTheStoredPage()
{
    Fixture f;
    // Has to be stored before the window is built: the page is checked without a click or even
    // show().
    f.store.setValue("VellHttpUploaderShowSettings", true);
    QPointer<MainWindow> w = f.window();
    QVERIFY(w->showingSettings());
    QCOMPARE(w->windowTitle(), QStringLiteral("Settings — VellHttpUploader"));
    QCOMPARE(w->findChild<SmallWindowTitle *>()->title(), QStringLiteral("Settings"));
    QCOMPARE(w->pages()->currentWidget(), static_cast<QWidget *>(w->settingsSide()));
    QCOMPARE(w->pageButton()->text(), QStringLiteral("Uploads"));
    QCOMPARE(w->pageButton()->toolTip(), QStringLiteral("Back to Uploads"));
    QCOMPARE(w->objectName(), QStringLiteral("main"));
    delete w;
}

void TestMainWindow::pageButtonAndOpenSettings()
{
    Fixture f;
    QPointer<MainWindow> w = f.window();
    w->show();
    QVERIFY(!w->showingSettings());
    QCOMPARE(w->windowTitle(), QStringLiteral("VellHttpUploader"));
    QTest::mouseClick(w->pageButton(), Qt::LeftButton);
    QVERIFY(w->showingSettings());
    QVERIFY(!w->uploadPage()->isEnabled());
    QTest::mouseClick(w->pageButton(), Qt::LeftButton);
    QVERIFY(!w->showingSettings());
    // Back on the uploads page the store holds no key at all, rather than a stored false.
    QVERIFY(!f.store.contains("VellHttpUploaderShowSettings"));
    w->openSettings();
    // The second call shows that openSettings() does not toggle: the settings page stays.
    w->openSettings();
    QVERIFY(w->showingSettings());
    QCOMPARE(w->pages()->currentIndex(), 1);
    ShellTestHooks::setCloseOrQuitAnswer([](QWidget *) { return CloseOrQuit::Choice::closeWindow; });
    delete w;
    // The hook is not tied to this window, so an empty function takes the answer back before the
    // next test.
    ShellTestHooks::setCloseOrQuitAnswer({});
}

void TestMainWindow::cannotShrinkBelowTheMinimum()
{
    Fixture f;
    std::unique_ptr<MainWindow> w(f.window());
    w->show();
    // Smaller than the minimum both ways: 200 × 100 has to end as at least 560 × 422.
    w->resize(200, 100);
    QVERIFY(w->width() >= 560);
    QVERIFY(w->height() >= 422);
    QCOMPARE(w->minimumSize(), QSize(560, 422));
}

void TestMainWindow::networkLightFollowsTheMonitor()
{
    Fixture f;
    std::unique_ptr<MainWindow> w(f.window());
    w->show();
    NetworkStatusLight *light = w->networkLight();
    f.rig.start();
    f.rig.setNetwork(PrimaryNetworkKind::unavailable);
    QTRY_VERIFY(light->light()->state() == StatusLight::State::problem);
    // The tooltip is the status text turned into rich text that does not wrap, while the
    // accessible name below stays plain.
    QCOMPARE(light->toolTip(), Qt::convertFromPlainText(f.rig.status.statusText(), Qt::WhiteSpaceNoWrap));
    QCOMPARE(light->accessibleName(), f.rig.status.statusText());
    QCOMPARE(light->light()->face().systemImage, f.rig.status.symbolName());
    f.rig.setNetwork(PrimaryNetworkKind::wiredEthernet);
    // Both sides are read again at each try, so this waits until the light shows the symbol the
    // monitor has by then.
    QTRY_COMPARE(light->light()->face().systemImage, f.rig.status.symbolName());
    QTest::mouseClick(light, Qt::LeftButton);
    // The popover may still be null at the first tries, hence the pointer is tested before its
    // visibility.
    QTRY_VERIFY(light->popover() && light->popover()->isVisible());
    light->popover()->close();
    f.rig.waitIdle();
}

void TestMainWindow::closeAsks_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("line");
    QTest::newRow("cancel") << int(CloseOrQuit::Choice::cancelled) << false
                            << "✕ pressed: cancelled (waiting 0, sending 0)";
    QTest::newRow("close window") << int(CloseOrQuit::Choice::closeWindow) << true
                                  << "✕ pressed: close window (waiting 0, sending 0)";
}

void TestMainWindow::closeAsks()
{
    QFETCH(int, choice);
    QFETCH(bool, closed);
    QFETCH(QString, line);
    Fixture f;
    LogCapture log;
    QPointer<MainWindow> w = f.window();
    w->show();
    int asked = 0;
    // Stands in for the user: counts the questions and answers with the row's choice, but only if
    // the dialog is a message box with the expected text.
    ShellTestHooks::setCloseOrQuitAnswer([&](QWidget *dialog) {
        ++asked;
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box || box->text() != CloseOrQuit::message())
            return CloseOrQuit::Choice::quit; // fails below
        return CloseOrQuit::Choice(choice);
    });
    w->close(); // as the window manager's close does
    QTRY_COMPARE(asked, 1);
    // Gives the answer time to take effect, so that in the cancel row a window that closes late is
    // noticed as well.
    QTest::qWait(50);
    // Offscreen has no tray: Close Window minimises, the window stays.
    QVERIFY(w);
    // "closed" covers both minimised and hidden; after a cancel the window must still be visible.
    if (closed)
        QTRY_VERIFY(w->isMinimized() || !w->isVisible());
    else
        QVERIFY(w->isVisible());
    QVERIFY(log.messages("app").contains(line));
    ShellTestHooks::setCloseOrQuitAnswer({});
    if (w)
        w->setProperty("vellCloseConfirmed", true);
    delete w;
}

void TestMainWindow::informativeText_data()
{
    QTest::addColumn<int>("waiting");
    QTest::addColumn<int>("sending");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QString>("text");
    const QString trayLine =
        "\n\nClose Window keeps VellHttpUploader uploading from the tray — open the window again from its tray icon. "
        "Quit and Relaunch reopens it right away.";
    QTest::newRow("one") << 1 << 0 << true
                         << "1 item still in forUpload — it uploads the next time VellHttpUploader runs." + trayLine;
    // The one being sent is part of the three, not added to them: 3 and 1 read "3 items … (1
    // sending now)".
    QTest::newRow("three, one sending")
        << 3 << 1 << true
        << "3 items still in forUpload (1 sending now) — they upload the next time VellHttpUploader runs." + trayLine;
    QTest::newRow("none") << 0 << 0 << true << "Nothing is waiting in forUpload." + trayLine;
    // -1: forUpload cannot be read.
    QTest::newRow("unreadable") << -1 << 0 << true << "Can't read forUpload — what is in it is unknown." + trayLine;
    // Without a tray the sentence about Close Window is dropped and only the one about Quit and
    // Relaunch stays. 1200 also shows the grouping, "1,200".
    QTest::newRow("no tray") << 1200 << 0 << false
                             << "1,200 items still in forUpload — they upload the next time VellHttpUploader runs.\n\n"
                                "Quit and Relaunch reopens it right away.";
}

void TestMainWindow::informativeText()
{
    QFETCH(int, waiting);
    QFETCH(int, sending);
    QFETCH(bool, tray);
    QFETCH(QString, text);
    // Only a negative number becomes "unknown"; 0 stays a known count and reads "Nothing is
    // waiting". The locale is passed in, so the grouping does not depend on the machine's
    // settings.
    const std::optional<int> known = waiting < 0 ? std::nullopt : std::optional<int>(waiting);
    QCOMPARE(CloseOrQuit::informativeText(known, sending, tray, QLocale(QLocale::English, QLocale::UnitedStates)),
             text);
}

QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
