// Pieces of the main window as a person meets them, built as the shell builds the window over a
// real station: the forUpload status line, the upload light's popover.

#include "AddFilesCommand.h"
#include "AppPresence.h"
#include "AppShell.h"
#include "AppVersionInfo.h"
#include "AppearanceSection.h"
#include "CloseOrQuit.h"
#include "FrontSide.h"
#include "InternetProbe.h"
#include "MiniSwitchStyle.h"
#include "ShellTestHooks.h"
#include "TextStyle.h"
#include "MainWindow.h"
#include "MonitorRig.h"
#include "ProbeTestServer.h"
#include "QN7ForUploadsList.h"
#include "QN7ForUploadsStatus.h"
#include "QN7PillMenu.h"
#include "QN7UploadAccountSection.h"
#include "QN7UploadPrefs.h"
#include "NetworkStatusLight.h"
#include "NetworkStatus.h"
#include "SettingsSide.h"
#include "QN7UploadQueueSection.h"
#include "QN7UploadStation.h"
#include "QN7UploadStatusLight.h"
#include "ReduceMotion.h"
#include "SettingsStore.h"
#include "StatusLight.h"
#include "TestFiles.h"
#include "TestStation.h"
#include "UploadStatusIcon.h"
#include "UploadStatusLightView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QComboBox>
#include <QDir>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {
// Runs the upload application's main window over a real station on a temporary folder and checks
// what a person sees and can click. The struct here supplies the window with its station, its
// settings store and a network monitor pointed at a closed loopback port. The usual path is to
// store settings, build the window, add files to the watched folder and then poll until labels,
// tooltips or menus catch up. The window holds plain pointers into the fixture, so it has to be
// destroyed first; declaring it after the fixture does that for the tests that keep it in a
// unique_ptr. Tests that override process-wide hooks put them back through a scope guard.
struct Fixture : TestStation {
    using TestStation::TestStation;
    MonitorRig rig{MonitorRig::loopbackConfiguration(ProbeTestServer::closedPort())};
    // Returns a new window without a parent, so the caller owns it. Settings that must be in force
    // from the start have to be written to the store before this call.
    MainWindow *window()
    {
        QN7UploadStation *s = station.get();
        return new MainWindow(
            s, &rig.status, [s](QWidget *parent) { return new FrontSide(s, parent); }, &store);
    }
    // The main window at the size the tests lay out for, shown; null when it was never exposed.
    std::unique_ptr<MainWindow> shownWindow()
    {
        std::unique_ptr<MainWindow> w(window());
        w->resize(680, 700);
        w->show();
        // Resetting the pointer deletes the window and hands back null, which is why callers check
        // the result with QVERIFY before using it.
        if (!QTest::qWaitForWindowExposed(w.get()))
            w.reset();
        return w;
    }
    // Writes numbered files and has the station look again. The number is padded to three digits,
    // so from 5 with count 1 gives AB12_005.jpg. Callers pass ranges that follow on from each
    // other, as a repeated number would name the same file and not raise the count.
    void addPhotos(int from, int count)
    {
        for (int i = from; i < from + count; ++i)
            TestFiles::write(dir.filePath("up") + QString("/AB12_%1.jpg").arg(i, 3, 10, QChar('0')), "x");
        station->refresh();
    }
};

// Searches all descendants for an exact title, hidden buttons included, and gives null when none
// matches. Callers check visibility themselves where it matters.
QPushButton *buttonTitled(QWidget *root, const QString &title)
{
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->text() == title)
            return b;
    return nullptr;
}

bool showsText(QWidget *root, const QString &start)
{
    // Matching only the start keeps "2 waiting" from being found inside "12 waiting". The
    // visibility test skips labels hidden inside the window, so leftover text in a hidden label
    // doesn't count.
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root->window()) && l->text().startsWith(start))
            return true;
    return false;
}
} // namespace

// Qt Test finds the tests through the private slots, so a new one must be declared here to run.
// The slot ending in _data feeds its rows to the slot of the same name, which then runs once per
// row.
class TestWindowPieces : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ReduceMotion::setEnabled(true);
        // The close question counts through the application's shared model: its station and
        // network checks stay on this machine.
        SettingsStore &shared = SettingsStore::shared();
        // These go into the application-wide store, not the one each fixture hands to its window.
        // Qt Test calls initTestCase once before the first test, so they are in place for the
        // whole run.
        shared.setValue("prefUploadSet_qn7_BaseURL", "http://127.0.0.1:9");
        for (const char *key : {InternetProbe::captiveHostKey, InternetProbe::httpsHostKey, InternetProbe::directIPKey,
                                InternetProbe::dnsHostKey})
            shared.setValue(QString::fromLatin1(key), "127.0.0.1");
    }
    void forUploadFooterShowsTheHealth();
    void heldStationOffersRetryWithTheReason();
    void popoverKeepsItsButtonsWhileCountsChange();
    void doneAccountMenuFollowsTheAccount();
    void tooltipsShowOutsideTextAsItIs();
    void pickingTheShownRowChangesNothing_data();
    void pickingTheShownRowChangesNothing();
    void settingsSwitchesAreSmallSwitches();
    void aboutBoxSaysEachLineOnce();
    void alreadyRunningBoxCarriesItsHeadline();
    void withoutATrayTheWindowStaysReachable();
    void closeWindowFallsBackToTheMainWindow();
    void fileChooserShowsPlainPatternsAndMatchesAnyCase();
    void pageStaysPutWhenTheCountAppears();
};

void TestWindowPieces::forUploadFooterShowsTheHealth()
{
    Fixture f;
    std::unique_ptr<MainWindow> w = f.shownWindow();
    QVERIFY(w);
    auto *page = qobject_cast<FrontSide *>(w->uploadPage());
    QN7ForUploadsList *list = page->queueSection()->forUploadsList();
    auto *line = qobject_cast<QN7ForUploadsStatus *>(list->statusLine());
    QVERIFY(line);
    QVERIFY(line->isVisible());
    QVERIFY(list->footer()->isAncestorOf(line));
    f.addPhotos(0, 3);
    // The station hasn't been started yet, so the three files stay waiting and the full sentence
    // can be compared exactly.
    QTRY_COMPARE_WITH_TIMEOUT(line->shown().text, QStringLiteral("Paused — 3 waiting. Tick Uploading to send."), 10000);
    QVERIFY(line->findChild<QWidget *>("statusCaption")->isVisible());
    QVERIFY(line->findChild<QWidget *>("statusIcon")->isVisible());
    f.station->setRunning(true);
    // Only the departure from "Paused" is checked, since the text that follows depends on how far
    // sending has got.
    QTRY_VERIFY_WITH_TIMEOUT(!line->shown().text.startsWith("Paused"), 10000);
}

void TestWindowPieces::heldStationOffersRetryWithTheReason()
{
    Fixture f;
    std::unique_ptr<MainWindow> w = f.shownWindow();
    QVERIFY(w);
    f.addPhotos(0, 2);
    f.station->setRunning(true);
    // The reason carries markup and an ampersand on purpose: the tooltip check below needs
    // characters that rich text would swallow or change.
    f.station->hold(QStringLiteral("Unknown location <b>ZZ</b> & co"));
    auto *page = qobject_cast<FrontSide *>(w->uploadPage());
    auto *line = qobject_cast<QN7ForUploadsStatus *>(page->queueSection()->forUploadsList()->statusLine());
    QVERIFY(line);
    QTRY_COMPARE_WITH_TIMEOUT(line->shown().text,
                              QStringLiteral("Held — account / location not recognised · 2 waiting"), 10000);
    // The line's row is on screen as soon as the line says what it shows.
    QVERIFY(buttonTitled(line, "Retry") && buttonTitled(line, "Retry")->isVisible());
    QWidget *caption = line->findChild<QWidget *>("statusCaption");
    QVERIFY(caption);
    // The tooltip must hold the escaped form. Unescaped, the tags would turn ZZ bold and the
    // person would not see the reason as it was given.
    QVERIFY(caption->toolTip().contains("Unknown location &lt;b&gt;ZZ&lt;/b&gt; &amp; co"));
}

void TestWindowPieces::popoverKeepsItsButtonsWhileCountsChange()
{
    Fixture f;
    std::unique_ptr<MainWindow> w = f.shownWindow();
    QVERIFY(w);
    f.addPhotos(0, 2);
    UploadStatusLightView *light = w->uploadStatusIcon()->light()->view();
    // The light has to be on screen before it can be clicked, and the test waits for that after
    // adding files.
    QTRY_VERIFY_WITH_TIMEOUT(light->isVisible(), 10000);
    QTest::mouseClick(light->button(), Qt::LeftButton);
    QTRY_VERIFY(light->popover());
    QWidget *popover = light->popover();
    // A QPointer becomes null when its object is deleted. Later checks of these two therefore
    // prove that the very same buttons survived, where a new search by title would also accept
    // rebuilt ones.
    QPointer<QPushButton> open = buttonTitled(popover, "Open Settings");
    QPointer<QPushButton> start = buttonTitled(popover, "Start Uploads");
    QVERIFY(open && start);
    QTRY_VERIFY_WITH_TIMEOUT(showsText(popover, "2 waiting"), 10000);

    // New files while the popover is open: the counts change, the buttons stay the same ones.
    f.addPhotos(2, 3);
    // The counts add up over the test: 2 + 3 = 5 here, then 1 more makes 6 and 3 more make 9.
    QTRY_VERIFY_WITH_TIMEOUT(showsText(popover, "5 waiting"), 10000);
    QVERIFY(open && start);
    start->setFocus();
    f.addPhotos(5, 1);
    QTRY_VERIFY_WITH_TIMEOUT(showsText(popover, "6 waiting"), 10000);
    // Rebuilding the buttons would lose the keyboard focus, so the popover must still name the
    // same button as its focus widget.
    QCOMPARE(popover->focusWidget(), static_cast<QWidget *>(start.data()));

    // A press held while the counts change still lands on the button it began on.
    QTest::mousePress(open, Qt::LeftButton);
    f.addPhotos(6, 3);
    QTRY_VERIFY_WITH_TIMEOUT(showsText(popover, "9 waiting"), 10000);
    QVERIFY2(open, "the pressed button went away under the pointer");
    QVERIFY(open->isDown());
    QTest::mouseRelease(open, Qt::LeftButton);
    // Reaching the settings proves that the release counted as a click on Open Settings.
    QTRY_VERIFY(w->showingSettings());
}

void TestWindowPieces::doneAccountMenuFollowsTheAccount()
{
    Fixture f({{"Account", "alpha"}, {"LocationID", "L1"}});
    // Stored before the window is built, so the account menu must be visible without a click on
    // any tab.
    f.store.setValue(f.station->prefs().key(QN7UploadPrefs::Key::listTab), "doneUploads");
    std::unique_ptr<MainWindow> w = f.shownWindow();
    QVERIFY(w);
    auto *page = qobject_cast<FrontSide *>(w->uploadPage());
    QN7PillMenu *menu = page->queueSection()->accountMenu();
    QVERIFY(menu && menu->isVisible());
    QVERIFY(menu->options().contains("alpha / L1"));
    // What the settings page does when the account is edited.
    f.store.setValue("prefUploadSet_qn7_Account", "beta");
    f.station->applySettings();
    QTRY_VERIFY(menu->options().contains("beta / L1"));
    // The old entry must be gone, not merely joined by the new one. The location is untouched, so
    // "alpha / L1" becomes "beta / L1".
    QVERIFY(!menu->options().contains("alpha / L1"));
}

void TestWindowPieces::tooltipsShowOutsideTextAsItIs()
{
    Fixture f;
    // The name holds both an ampersand and something shaped like a tag, the two things that go
    // wrong when a path is put into rich text unescaped.
    const QString folder = f.dir.filePath("Fotos & <Filme>");
    QVERIFY(QDir().mkpath(folder));
    f.store.setValue("prefUploadSet_qn7_ForUploadFolder", folder);
    f.station->applySettings();
    f.store.setValue("VellHttpUploaderShowSettings", true);
    std::unique_ptr<MainWindow> w = f.shownWindow();
    QVERIFY(w);
    // What a tooltip shows: rich text rendered, plain text as it stands.
    const auto shown = [](const QString &tip) {
        return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText().trimmed() : tip;
    };
    QStringList tips;
    for (QLabel *l : w->settingsSide()->findChildren<QLabel *>())
        if (!l->toolTip().isEmpty())
            tips << shown(l->toolTip());
    QVERIFY2(tips.contains(folder), qPrintable(tips.join('\n')));

    f.rig.start();
    f.rig.setNetwork(PrimaryNetworkKind::wifi, QStringLiteral("Café & <Bar>"));
    // Waits for the new network name in the status first. Without this step the comparison below
    // could pass on two equal texts from before the change.
    QTRY_VERIFY_WITH_TIMEOUT(f.rig.status.statusText().contains("Café & <Bar>"), 10000);
    QTRY_COMPARE(shown(w->networkLight()->toolTip()), f.rig.status.statusText());
    // Lets the monitor finish its work before the window and the fixture are torn down.
    f.rig.waitIdle();
}

// Each row names a picker, the last part of its settings key and the start of the log line a
// change writes. An empty line means that the log is not checked for that picker.
void TestWindowPieces::pickingTheShownRowChangesNothing_data()
{
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("line");
    QTest::newRow("photos at once") << "photos"
                                    << "MaxConcurrentPhotos"
                                    << "Photos at once: ";
    QTest::newRow("movies at once") << "movies"
                                    << "MaxConcurrentMovies"
                                    << "Movies at once: ";
    QTest::newRow("name already waiting") << "import"
                                          << "ImportCollision"
                                          << "";
    QTest::newRow("name already in doneUpload") << "done"
                                                << "DoneCollision"
                                                << "";
}

void TestWindowPieces::pickingTheShownRowChangesNothing()
{
    QFETCH(QString, picker);
    QFETCH(QString, key);
    QFETCH(QString, line);
    Fixture f;
    f.store.setValue("VellHttpUploaderShowSettings", true);
    std::unique_ptr<MainWindow> w = f.shownWindow();
    QVERIFY(w);
    QN7UploadAccountSection *section = w->settingsSide()->accountSection();
    // Any name other than the first three selects the last picker, so a new data row needs its own
    // branch here.
    QComboBox *box = picker == "photos"   ? section->photosPicker()
                     : picker == "movies" ? section->moviesPicker()
                     : picker == "import" ? section->importCollisionPicker()
                                          : section->doneCollisionPicker();
    const QString storeKey = "prefUploadSet_qn7_" + key;
    const auto pick = [box](int row) {
        // What a pick in the pop-up does: the row becomes current, then the pick is reported.
        box->setCurrentIndex(row);
        // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the
        // user, so the signal is sent by hand.
        Q_EMIT box->activated(row);
    };
    const int shown = box->currentIndex();
    QVERIFY(shown >= 0);
    // Drops the lines logged while the window was built, so that the count at the end covers only
    // the picks made here.
    f.logLines.clear();
    pick(shown);
    // The store starts without this key and the picker shows a value all the same. If picking the
    // shown row wrote anything, the key would now exist.
    QVERIFY2(!f.store.contains(storeKey), "the shown value was stored again");
    if (!line.isEmpty())
        QVERIFY2(f.logLines.filter(line).isEmpty(), qPrintable(f.logLines.join('\n')));
    // Another row is a change, and so is going back to the first one.
    const int other = shown == 0 ? 1 : 0;
    pick(other);
    QCOMPARE(f.store.value(storeKey), box->itemData(other));
    pick(shown);
    QCOMPARE(f.store.value(storeKey), box->itemData(shown));
    // Three picks were made but only two changed the value, there and back, so exactly two lines
    // are expected.
    if (!line.isEmpty())
        QCOMPARE(f.logLines.filter(line).size(), 2);
}

void TestWindowPieces::settingsSwitchesAreSmallSwitches()
{
    Fixture f;
    f.store.setValue("VellHttpUploaderShowSettings", true);
    std::unique_ptr<MainWindow> w = f.shownWindow();
    QVERIFY(w);
    const QList<QCheckBox *> boxes = w->settingsSide()->findChildren<QCheckBox *>();
    // Keeps the loop below from passing on an empty list.
    QVERIFY(boxes.size() >= 3);
    // Compares pointers: each box must use the one shared style object, not just a style of the
    // same kind.
    for (QCheckBox *box : boxes)
        QVERIFY2(box->style() == MiniSwitchStyle::shared(), qPrintable(box->text()));
    QCOMPARE(w->settingsSide()->widget()->font().pointSizeF(),
             textStyleFont(TextStyle::subheadline, w->font()).pointSizeF());
}

void TestWindowPieces::aboutBoxSaysEachLineOnce()
{
    std::unique_ptr<QMessageBox> box = AppShell::aboutBox(nullptr);
    const QStringList lines = box->informativeText().split('\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QVERIFY(lines.first().startsWith("Ver "));
    // A set drops duplicates, so equal sizes mean that no line occurs twice.
    QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
    // Blank lines were skipped when the box's text was split, so a blank line in the credits would
    // count 0 here and fail.
    for (const QString &credit : AppVersionInfo::current().aboutCredits().split('\n'))
        QCOMPARE(lines.count(credit), 1);
    const QString title = box->windowTitle();
    QCOMPARE(title, "About " + AppVersionInfo::current().appName());
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // Room for the whole title beside the title bar's buttons.
    const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title);
    QVERIFY2(box->width() >= titleWidth + 100, qPrintable(QString("%1 wide").arg(box->width())));
}

// A second copy that could not hand over says why it leaves; the headline is in the body too,
// where no title bar can cut it.
void TestWindowPieces::alreadyRunningBoxCarriesItsHeadline()
{
    std::unique_ptr<QMessageBox> box =
        AppShell::alreadyRunningBox(QStringLiteral("VellHttpUploader is already running"),
                                    QStringLiteral("Only one instance of this app is allowed."));
    QCOMPARE(box->windowTitle(), QStringLiteral("VellHttpUploader is already running"));
    QCOMPARE(box->text(), QStringLiteral("VellHttpUploader is already running"));
    QCOMPARE(box->informativeText(), QStringLiteral("Only one instance of this app is allowed."));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    // Plain text makes the box show the strings it is given literally, even if they contain
    // markup.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
}

void TestWindowPieces::withoutATrayTheWindowStaysReachable()
{
    ShellTestHooks::setTrayAvailable(false);
    // The overrides are process-wide and QVERIFY leaves the function on failure, so a guard
    // restores them on every way out. It is declared before the fixture and thus runs after the
    // fixture is gone.
    const auto restore = qScopeGuard([] {
        ShellTestHooks::setTrayAvailable(std::nullopt);
        AppPresence::setTaskbarEntryAtLaunch(true);
        ShellTestHooks::setCloseOrQuitAnswer({});
    });
    Fixture f;
    // Turned off once on a desktop that had a tray.
    f.store.setValue("uiShowDockIcon", false);
    f.store.setValue("VellHttpUploaderShowSettings", true);
    AppPresence::setTaskbarEntryAtLaunch(false);
    QPointer<MainWindow> w = f.window();
    w->resize(680, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.data()));
    AppearanceSection *appearance = w->settingsSide()->findChild<AppearanceSection *>();
    QVERIFY(appearance);
    QCheckBox *taskbar = appearance->taskbarToggle();
    // The stored value says off, yet the switch must show on and be locked, as without a tray the
    // taskbar entry is the way back to the window.
    QVERIFY(taskbar->isChecked());
    QVERIFY(!taskbar->isEnabled());
    QVERIFY(appearance->taskbarCaption()->text().contains("no tray"));
    // Clicks near the left edge, where the switch is drawn, instead of the middle of the widget.
    // The locked switch must not react.
    QTest::mouseClick(taskbar, Qt::LeftButton, {}, QPoint(8, taskbar->height() / 2));
    QVERIFY(taskbar->isChecked());

    // "Close Window" minimises, and the window has a taskbar entry to come back from.
    ShellTestHooks::setCloseOrQuitAnswer([](QWidget *) { return CloseOrQuit::Choice::closeWindow; });
    w->close();
    // The QPointer is tested as well, so a window that was deleted by closing fails the check
    // instead of being dereferenced.
    QTRY_VERIFY(w && w->isMinimized());
    QVERIFY(AppPresence::taskbarEntryShown());
    // Deleted by hand before the fixture goes, because the window still points to its station,
    // store and network status.
    delete w;
}

void TestWindowPieces::closeWindowFallsBackToTheMainWindow()
{
    ShellTestHooks::setTrayAvailable(true);
    const auto restore = qScopeGuard([] {
        ShellTestHooks::setTrayAvailable(std::nullopt);
        ShellTestHooks::setCloseOrQuitAnswer({});
    });
    Fixture f;
    QPointer<MainWindow> w = f.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.data()));
    // With no active window and no parent passed in, the dialog code has nothing to go by and must
    // find the main window itself.
    QApplication::setActiveWindow(nullptr);
    QVERIFY(!QApplication::activeWindow());
    ShellTestHooks::setCloseOrQuitAnswer([](QWidget *) { return CloseOrQuit::Choice::closeWindow; });
    QCOMPARE(CloseOrQuit::showDialog(nullptr), CloseOrQuit::Choice::closeWindow);
    // Either outcome passes, hidden or deleted. Minimising would not do, since Qt still counts a
    // minimised window as visible.
    QTRY_VERIFY(!w || !w->isVisible());
}

void TestWindowPieces::fileChooserShowsPlainPatternsAndMatchesAnyCase()
{
    Fixture f;
    const QString folder = f.dir.filePath("camera");
    // The endings mix upper and lower case while the filter lists them in lower case only;
    // note.txt is there to be turned away.
    for (const char *name : {"A.JPG", "b.Jpeg", "c.png", "d.MOV", "e.m4v", "note.txt"})
        TestFiles::write(folder + "/" + name, "x");
    std::unique_ptr<MainWindow> w = f.shownWindow();
    QVERIFY(w);
    auto *page = qobject_cast<FrontSide *>(w->uploadPage());
    AddFilesCommand::shared().postAddFiles();
    // The chooser may open some time after the command is posted, so the test polls for it.
    QTRY_VERIFY(page->openChooser() && page->openChooser()->isVisible());
    auto *dialog = qobject_cast<QFileDialog *>(page->openChooser());
    QVERIFY(dialog);
    QCOMPARE(dialog->nameFilters(), QStringList{"Photos and movies (*.jpg *.jpeg *.png *.mp4 *.mov *.m4v)"});
    dialog->setDirectory(folder);
    // Reads the file list through the model inside Qt's own dialog; a native system dialog would
    // have no such child to find.
    auto *model = dialog->findChild<QFileSystemModel *>();
    QVERIFY(model);
    const auto offered = [&] {
        QStringList names;
        const QModelIndex parent = model->index(folder);
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            // A file system model can either hide files that miss the filter or leave them listed
            // but disabled. Taking only enabled rows gives the same answer in both cases.
            if (model->flags(i) & Qt::ItemIsEnabled)
                names << i.data().toString();
        }
        names.sort();
        return names;
    };
    // The model reads folders in the background, so the list fills in over time and has to be
    // polled.
    QTRY_COMPARE_WITH_TIMEOUT(offered(), (QStringList{"A.JPG", "b.Jpeg", "c.png", "d.MOV", "e.m4v"}), 10000);
    dialog->close();
}

void TestWindowPieces::pageStaysPutWhenTheCountAppears()
{
    Fixture f;
    std::unique_ptr<MainWindow> w = f.shownWindow();
    QVERIFY(w);
    UploadStatusLightView *light = w->uploadStatusIcon()->light()->view();
    QTest::qWait(50);
    // Measured relative to the window, so a move of the whole window on the desktop doesn't
    // matter. The short wait before it lets the first layout settle.
    const int top = w->uploadPage()->mapTo(w.get(), QPoint(0, 0)).y();
    f.addPhotos(0, 3); // the light shows, with its count below
    QTRY_VERIFY_WITH_TIMEOUT(light->isVisible() && light->light()->badge() == 3, 10000);
    // Gives any late layout change time to happen, so that a shift of the page would be caught by
    // the exact comparison.
    QTest::qWait(50);
    QCOMPARE(w->uploadPage()->mapTo(w.get(), QPoint(0, 0)).y(), top);
}

QTEST_MAIN(TestWindowPieces)
#include "tst_WindowPieces.moc"
