// The queue section over a real station under a temporary HOME: the stored tab, the tab titles,
// selection mode across tabs, the account menu, the fill height, and Show in File Manager
// reaching a file manager on the test's private session bus.

#include "DoneFixture.h"
#include "DoneUploadsModel.h"
#include "PillTabs.h"
#include "QN7DoneSelection.h"
#include "QN7DoneTab.h"
#include "QN7DoneTabTesting.h"
#include "QN7ForUploadsList.h"
#include "QN7PillMenu.h"
#include "QN7UploadQueue.h"
#include "QN7UploadQueueSection.h"
#include "ReduceMotion.h"
#include "TestFileManager.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

// These options turn the account menu on and start without an account chosen, which the menu shows
// as "All accounts". Each section in these tests is built with them, so a rebuilt section differs
// from the first only in what the store and station kept.
QN7UploadQueueSection::Options pageOptions()
{
    QN7UploadQueueSection::Options o;
    o.showsAccount = true;
    o.accountSelection = QString();
    return o;
}

// Clicks the centre of the pill's own rectangle, so the choice travels through the widget's mouse
// handling. Index 0 is the for-upload list and 1 the done list; the index must be one the tabs
// hold, because at() does not check it for the caller.
void tapTab(PillTabs *tabs, int index)
{
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->pillRects().at(index).center().toPoint());
}

} // namespace

class TestQN7UploadQueueSection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Fixes how numbers are grouped: titlesCountPairsAndDoneFiles expects 1235 to be written
        // as "1,235" whatever the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The tab is written once the capsule arrives; without motion that is at once.
        ReduceMotion::setEnabled(true);
    }
    void fillHeight_data();
    void fillHeight();
    void storedTabSurvivesARebuild();
    void unknownStoredTabShowsTheForUploadList();
    void titlesCountPairsAndDoneFiles();
    void leavingTheDoneTabEndsSelection();
    void accountMenuNarrowsTheList();
    void showInFileManager();
};

void TestQN7UploadQueueSection::fillHeight_data()
{
    QTest::addColumn<double>("fillHeight");
    QTest::addColumn<double>("captionBottom");
    QTest::addColumn<double>("expected"); // -1: unchanged
    // Each row's result is the fill height plus the gap up to the bottom at 700. Here 240 + (700 -
    // 820) = 120, which is below the floor and so becomes 152. In the next row 240 + (700 - 640) =
    // 300.
    QTest::newRow("raised to 152") << 240.0 << 820.0 << 152.0;
    QTest::newRow("grows") << 240.0 << 640.0 << 300.0;
    // The gap is only 700 - 699.6 = 0.4, too small to act on, so no new height is given. In the
    // last row the result would again be the floor of 152, which equals the present height, so
    // that too counts as unchanged.
    QTest::newRow("dead band") << 240.0 << 699.6 << -1.0;
    QTest::newRow("already at 152") << 152.0 << 900.0 << -1.0;
}

void TestQN7UploadQueueSection::fillHeight()
{
    QFETCH(double, fillHeight);
    QFETCH(double, captionBottom);
    QFETCH(double, expected);
    const auto next = QN7UploadQueueSection::nextFillHeight(fillHeight, 700.0, captionBottom);
    // An empty answer means "keep the height" and is mapped to -1, a value no row expects as a
    // real height. The two checks below show that the answer is also empty while either bottom
    // edge is still unknown.
    QCOMPARE(next.value_or(-1.0), expected);
    QVERIFY(!QN7UploadQueueSection::nextFillHeight(fillHeight, std::nullopt, captionBottom));
    QVERIFY(!QN7UploadQueueSection::nextFillHeight(fillHeight, 700.0, std::nullopt));
}

// The first section lives in a scope of its own and is destroyed before the second is built, so
// the second can learn the tab only from what outlives the first.
void TestQN7UploadQueueSection::storedTabSurvivesARebuild()
{
    DoneFixture f({"a.jpg"});
    const QString key = "uiUploadSet_qn7_ListTab";
    {
        QN7UploadQueueSection section(f.station.get(), pageOptions());
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QCOMPARE(section.shownList(), section.forUploadsList());
        // Showing the default tab must not write it: the key stays unset until someone chooses.
        QVERIFY(!f.store->value(key).isValid());
        // The first load has to finish before the scans are counted, or that scan could later pass
        // for the one caused by the tap.
        QTRY_VERIFY(f.station->done()->isLoaded());
        const int scans = f.station->done()->scanCount();
        tapTab(section.tabs(), 1);
        QCOMPARE(f.store->value(key).toString(), "doneUploads");
        QCOMPARE(section.shownList(), section.doneTab());
        // Choosing the done tab reads the folder again (spaced like any unforced scan).
        QTRY_VERIFY_WITH_TIMEOUT(f.station->done()->scanCount() > scans, 10000);
    }
    QN7UploadQueueSection again(f.station.get(), pageOptions());
    again.show();
    // No wait here: the stored tab must be in place as soon as the section is shown.
    QCOMPARE(again.shownList(), again.doneTab());
    QCOMPARE(again.tabs()->selection().toString(), "doneUploads");
}

void TestQN7UploadQueueSection::unknownStoredTabShowsTheForUploadList()
{
    DoneFixture f;
    // A value that names neither tab must be stored before the section is built, as that is when
    // it is read. The list falls back to the for-upload one, yet no pill gets the capsule.
    f.store->setValue("uiUploadSet_qn7_ListTab", "x");
    QN7UploadQueueSection section(f.station.get(), pageOptions());
    section.show();
    QCOMPARE(section.shownList(), section.forUploadsList());
    QVERIFY(!section.tabs()->capsuleRect());
    QVERIFY(section.accountMenu()->isHidden());
}

// Needs more than a thousand files so that the title shows a grouped number: 1234 files at the
// start and b.jpg once sent make 1,235.
void TestQN7UploadQueueSection::titlesCountPairsAndDoneFiles()
{
    QStringList many;
    for (int i = 0; i < 1234; ++i)
        many << QString("d%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    DoneFixture f(many);
    TestHttpServer server;
    server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
    f.store->setValue(f.key("BaseURL"), server.url().toString());
    f.station->applySettings();
    QN7UploadQueueSection section(f.station.get(), pageOptions());
    section.show();
    // Read straight after show(), while the title still carries no count.
    QCOMPARE(section.tabs()->tabs().at(1).title, "doneUploads");

    // b.jpg is sent and becomes a done row; then, paused, a movie pair waits beside it.
    TestFiles::write(f.up + "/b.jpg");
    f.station->setRunning(true);
    // The pause below may come only after b.jpg is done; paused earlier, it could stay in the
    // queue and upset both counts.
    QTRY_VERIFY_WITH_TIMEOUT(!f.station->queue()->recentlyDone().isEmpty(), 20000);
    f.station->setRunning(false);
    TestFiles::write(f.up + "/a.mp4");
    TestFiles::write(f.up + "/a.mp4.jpg");
    f.station->queue()->kick();
    // Three rows: the done b.jpg, the movie and its picture. The title says 1 because the movie
    // and its picture count as one pair and the done row is not waiting.
    QTRY_COMPARE_WITH_TIMEOUT(f.station->queue()->rows().size(), 3, 20000);
    QTRY_COMPARE(section.tabs()->tabs().at(0).title, "forUploads (1)");
    QTRY_COMPARE_WITH_TIMEOUT(section.tabs()->tabs().at(1).title, "doneUploads (1,235)", 20000);
}

void TestQN7UploadQueueSection::leavingTheDoneTabEndsSelection()
{
    DoneFixture f({"a.jpg", "b.jpg", "c.jpg"});
    // Stored before the section exists, so it opens on the done tab without a tap.
    f.store->setValue("uiUploadSet_qn7_ListTab", "doneUploads");
    QN7UploadQueueSection section(f.station.get(), pageOptions());
    section.show();
    // "Select all" can only take the entries already read, so all three must be there first.
    QTRY_COMPARE_WITH_TIMEOUT(f.station->done()->entries().size(), 3, 20000);
    QTest::mouseClick(QN7DoneTabTesting::selectButton(*section.doneTab()), Qt::LeftButton);
    QTest::mouseClick(QN7DoneTabTesting::selectAllButton(*section.doneTab()), Qt::LeftButton);
    QCOMPARE(section.selection()->ids().size(), 3);
    tapTab(section.tabs(), 0);
    QVERIFY(!section.selection()->isSelecting());
    QVERIFY(section.selection()->ids().isEmpty());
    // Coming back must not revive the old selection or its bar.
    tapTab(section.tabs(), 1);
    QVERIFY(!section.selection()->isSelecting());
    QVERIFY(!QN7DoneTabTesting::selectionBar(*section.doneTab())->isVisible());
}

void TestQN7UploadQueueSection::accountMenuNarrowsTheList()
{
    // Only a.jpg and b.jpg get an account record; c.jpg stays without one to show how the filter
    // treats such files.
    DoneFixture f({"a.jpg", "b.jpg", "c.jpg"});
    f.record("a.jpg", "alice", "L1");
    f.record("b.jpg", "bob", "L2");
    QN7UploadQueueSection section(f.station.get(), pageOptions());
    section.show();
    QVERIFY(section.accountMenu()->isHidden());
    tapTab(section.tabs(), 1);
    QVERIFY(section.accountMenu()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(f.station->done()->entries().size(), 3, 20000);
    QCOMPARE(section.accountMenu()->shownText(), "All accounts");
    // options() lists just the recorded accounts. "All accounts" is not among them although the
    // menu has an action for it, as the choice further down relies on.
    QCOMPARE(section.accountMenu()->options(), (QStringList{"alice / L1", "bob / L2"}));
    // This pointer is read again after each choice, so the view must keep the same model and
    // change its rows in place.
    QAbstractItemModel *rows = section.doneTab()->listView()->model();
    QCOMPARE(rows->rowCount(), 3);

    // Choosing through the pill's menu, as a click would.
    QMenu *menu = section.accountMenu()->menu();
    QVERIFY(menu);
    // Returns false when no action has the text, so that a missing menu entry fails the test at
    // the choice and not at some later count.
    const auto choose = [&](const QString &text) {
        for (QAction *a : menu->actions())
            if (a->text() == text) {
                a->trigger();
                return true;
            }
        return false;
    };
    QVERIFY(choose("bob / L2"));
    QCOMPARE(section.accountSelection(), QString("bob / L2"));
    QCOMPARE(rows->rowCount(), 2); // b.jpg and c.jpg, which has no record
    QVERIFY(choose("All accounts"));
    QCOMPARE(section.accountSelection(), QString());
    QCOMPARE(rows->rowCount(), 3);
}

void TestQN7UploadQueueSection::showInFileManager()
{
    TestFileManager fileManager;
    QVERIFY(fileManager.isRegistered());
    DoneFixture f({"a.jpg", "gone.jpg"});
    f.store->setValue("uiUploadSet_qn7_ListTab", "doneUploads");
    QN7UploadQueueSection section(f.station.get(), pageOptions());
    section.show();
    QTRY_COMPARE_WITH_TIMEOUT(f.station->done()->entries().size(), 2, 20000);
    // Builds the row's menu as a right click would and triggers its second action, so moving that
    // action in the menu breaks this helper. The caller owns the menu, hence the unique_ptr. A
    // name that is not listed does nothing, and the wait for the call then fails.
    const auto reveal = [&](const QString &name) {
        for (const DoneUploadEntry &e : section.doneTab()->visibleEntries())
            if (e.fileName == name) {
                std::unique_ptr<QMenu> menu(section.doneTab()->rowMenu(e, &section));
                menu->actions().at(1)->trigger();
            }
    };
    reveal("a.jpg");
    QVERIFY(fileManager.waitForCalls(1));
    QCOMPARE(fileManager.calls().at(0).method, "ShowItems");
    QCOMPARE(fileManager.calls().at(0).paths, QStringList{f.done + "/a.jpg"});

    // The file goes without the event loop running before the next reveal, so its row is still
    // listed. With nothing left to highlight, the folder itself is shown.
    QFile::remove(f.done + "/gone.jpg");
    reveal("gone.jpg");
    QVERIFY(fileManager.waitForCalls(2));
    QCOMPARE(fileManager.calls().at(1).paths, QStringList{f.done});
}

QTEST_MAIN(TestQN7UploadQueueSection)
#include "tst_QN7UploadQueueSection.moc"
