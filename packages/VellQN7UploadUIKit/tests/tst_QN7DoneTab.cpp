// The done tab over a real station, a done folder and a done index on disk under a temporary
// HOME: texts, the account filter, selection, Upload Again with and without asking, what busy
// disables, and a confirmed Move to Trash that lands in the XDG Trash.

#include "DoneFixture.h"
#include "DoneUploadRow.h"
#include "QN7DoneSelection.h"
#include "QN7DoneTab.h"
#include "QN7DoneTabTesting.h"
#include "QN7DoneTexts.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation_p.h"
#include "TestFiles.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

DoneUploadEntry entry(const QString &name, QN7ItemKind kind = QN7ItemKind::photo, bool partner = false, qint64 size = 0)
{
    // The id equals the file name, which is why selections are compared with file names further
    // down. partnerName stays empty even when hasPartner is set, so a test that needs the
    // thumbnail's real spelling fills it in itself.
    DoneUploadEntry e;
    e.id = e.fileName = name;
    e.kind = kind;
    e.code = QStringLiteral("A1");
    e.hasPartner = partner;
    e.size = size;
    return e;
}

// Sorted, so that a comparison doesn't depend on the order in which the model lists its entries.
QStringList names(const QList<DoneUploadEntry> &entries)
{
    QStringList out;
    for (const DoneUploadEntry &e : entries)
        out << e.fileName;
    out.sort();
    return out;
}

// Matches the whole label and gives null when the box has no such button, or when the match is not
// a push button.
QPushButton *button(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == text)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

// Two digits with a leading zero: photos(21) runs from p00.jpg to p20.jpg.
QStringList photos(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    return out;
}

// The tab over a fixture's station, shown.
struct Tab {
    // The tab holds a pointer to selection and a callback that reads filter, so both are declared
    // before it and are destroyed after it. For the same reason a Tab has to stay at the address
    // where it was built. Tests declare the fixture first, so the tab is gone before the station
    // it shows.
    QN7DoneSelection selection;
    std::optional<QString> filter;
    std::unique_ptr<QN7DoneTab> tab;

    Tab(DoneFixture &f, bool showsAccount = true)
    {
        QN7DoneTab::Options options;
        options.showsAccount = showsAccount;
        // Captures this rather than a copy of the value: a test changes filter later and then
        // calls refilter() to have it read again.
        options.accountFilter = [this] { return filter; };
        tab = std::make_unique<QN7DoneTab>(f.station.get(), &selection, options);
        tab->resize(520, 420);
        tab->show();
    }
    QN7DoneTab *operator->() { return tab.get(); }
    // Sends a real click through the viewport, so the list's own event handling is tested too.
    // What the click does depends on the mode: in selection mode it toggles the row.
    void clickRow(const QString &name)
    {
        QListView *list = tab->listView();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data(DoneUploadsModel::FileNameRole).toString() == name) {
                // A row outside the viewport has a rectangle that can't be clicked, so it is
                // scrolled in before visualRect() is asked.
                list->scrollTo(index);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                return;
            }
        }
        // QFAIL marks the test as failed but returns from this helper alone; the calling test runs
        // on to its next check.
        QFAIL(qPrintable("no row " + name));
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot of the same name. Folders, station and tab are built anew inside the test
// functions; the HOME, and with it the Trash, is shared by the whole run.
class TestQN7DoneTab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected texts hold US forms such as 1,200 and 2:05 PM, so the machine's own locale must
    // not decide them.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void texts_data();
    void texts();
    void dateText();
    void rowLines();
    void rowsOfNamesDifferingInCase();
    void accountFilter_data();
    void accountFilter();
    void selectAllTakesVisibleRowsOnly();
    void uploadAgainAsksAboveTwenty_data();
    void uploadAgainAsksAboveTwenty();
    void rowMenuFollowsEligibilityAndBusy();
    void importDisablesTheActions();
    void confirmedMoveToTrash();
    void emptyFolder();
    void smallScanChangesRowsWithoutReset();
};

void TestQN7DoneTab::texts_data()
{
    // Both columns are plain strings: the text functions run while the table is being filled, and
    // texts() merely compares the results.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    using namespace QN7DoneTexts;
    QTest::newRow("caption before scan") << caption(false, 0, 0, 0) << "Reading doneUpload…";
    // After the loaded flag come rows shown, files counted and today's number. With 120 of 120 the
    // short form is used; with 500 of 1,200 the caption says that the list is cut.
    QTest::newRow("caption all") << caption(true, 120, 120, 3) << "3 today · 120 in folder";
    QTest::newRow("caption limited") << caption(true, 500, 1200, 0) << "0 today · showing 500 of 1,200";
    // The numbers are photos, movies, unpaired, other, files and customers. A paired movie counts
    // as two files: 12 photos + 1 movie × 2 + 1 unpaired = 15.
    QTest::newRow("breakdown full") << breakdown({12, 1, 1, 0, 15, 4})
                                    << "12 photos · 1 movie · 1 unpaired · 15 files · 4 customers";
    // Zero movies are still named, while zero unpaired and zero other are left out. A count of one
    // takes the singular.
    QTest::newRow("breakdown one photo") << breakdown({1, 0, 0, 0, 1, 1}) << "1 photo · 0 movies · 1 file · 1 customer";
    // The same sum with a third kind: 1,234 + 2 × 2 + 3 = 1,241 files.
    QTest::newRow("breakdown other") << breakdown({1234, 2, 0, 3, 1241, 2})
                                     << "1,234 photos · 2 movies · 3 other · 1,241 files · 2 customers";
    QTest::newRow("row name pair") << rowName(entry("m.mp4", QN7ItemKind::movie, true)) << "m.mp4 + .jpg";
    QTest::newRow("row name alone") << rowName(entry("n.mp4", QN7ItemKind::movie)) << "n.mp4";
    // Without a partnerName the row above falls back to .jpg; with one, the suffix comes from that
    // name and is shown in lower case, so C.MP4.JPEG gives .jpeg.
    DoneUploadEntry upper = entry("C.MP4", QN7ItemKind::movie, true);
    upper.partnerName = "C.MP4.JPEG";
    QTest::newRow("row name pair with its thumbnail's own extension") << rowName(upper) << "C.MP4 + .jpeg";
    QTest::newRow("code line") << codeLine(entry("a.jpg"), "alice / L1") << "code A1 · alice / L1";
    QTest::newRow("code line bare") << codeLine(entry("a.jpg"), {}) << "code A1";
    QTest::newRow("symbol photo") << kindSymbol(QN7ItemKind::photo) << "photo";
    QTest::newRow("symbol movie") << kindSymbol(QN7ItemKind::movie) << "film";
    QTest::newRow("symbol thumbnail") << kindSymbol(QN7ItemKind::movieThumbnail) << "photo.on.rectangle";
    QTest::newRow("again button") << againButton(1234) << "Upload Again (1,234)";
    // The arguments are the rows that can go again and the rows selected. 1 of 2 explains the row
    // left out, 2 of 2 describes the action.
    QTest::newRow("again tooltip half") << againTooltip(1, 2)
                                        << "Half of a movie pair can't upload on its own — those rows are left out.";
    QTest::newRow("again tooltip all") << againTooltip(2, 2) << "Put the selected files back in forUpload";
    QTest::newRow("trash button") << trashButton(3) << "Move to Trash (3)…";
    QTest::newRow("moving") << moving(1, 3) << "Moving 1 of 3 to the Trash…";
    // A single entry is named in the title; from two on, the title gives the number.
    QTest::newRow("trash title one") << trashTitle({entry("a.mp4", QN7ItemKind::movie, true)})
                                     << "Move a.mp4 to the Trash?";
    QTest::newRow("trash title many") << trashTitle({entry("a.jpg"), entry("b.jpg")}) << "Move 2 items to the Trash?";
    // The sentence about thumbnails comes first and appears for a movie pair; the photos below get
    // the rest of the text without it.
    QTest::newRow("trash message pair") << trashMessage({entry("a.mp4", QN7ItemKind::movie, true)})
                                        << "Each movie goes with its thumbnail (.mp4.jpg). They leave doneUpload and "
                                           "won't be uploaded again. You can put them back from the Trash.";
    QTest::newRow("trash message photos")
        << trashMessage({entry("a.jpg"), entry("b.jpg")})
        << "They leave doneUpload and won't be uploaded again. You can put them back from the Trash.";
    QTest::newRow("again title") << againTitle(1) << "Upload 1 items again?";
    QTest::newRow("again title many") << againTitle(2100) << "Upload 2,100 items again?";
    // Sizes are added and shown in decimal units: 40,000,000 + 8,000,000 + 300,000 bytes = 48.3
    // MB. Two of the three entries are movies, hence "2 are".
    QTest::newRow("again message movies") << againMessage({entry("a.mp4", QN7ItemKind::movie, true, 40'000'000),
                                                           entry("b.mp4", QN7ItemKind::movie, true, 8'000'000),
                                                           entry("c.jpg", QN7ItemKind::photo, false, 300'000)})
                                          << "They go back into forUpload and are all sent to the server again. 2 are "
                                             "movies (each with its thumbnail). 48.3 MB in all.";
    QTest::newRow("again message one movie") << againMessage({entry("a.mp4", QN7ItemKind::movie, true, 2'000'000)})
                                             << "They go back into forUpload and are all sent to the server again. 1 "
                                                "is a movie (each with its thumbnail). 2.0 MB in all.";
    // With no movie in the list the sentence about movies drops out altogether, and 1,500 bytes
    // read as 1.5 kB.
    QTest::newRow("again message photos")
        << againMessage({entry("c.jpg", QN7ItemKind::photo, false, 1500)})
        << "They go back into forUpload and are all sent to the server again. 1.5 kB in all.";
}

void TestQN7DoneTab::texts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestQN7DoneTab::dateText()
{
    // The current time is passed in, so the result doesn't depend on the day the test runs. The
    // same calendar day gives the time alone; the day before gives the date as well, though fewer
    // than 28 hours lie between.
    const QDateTime now(QDate(2026, 12, 16), QTime(18, 0));
    QCOMPARE(QN7DoneTexts::dateText(QDateTime(QDate(2026, 12, 16), QTime(14, 5)), now), "2:05 PM");
    QCOMPARE(QN7DoneTexts::dateText(QDateTime(QDate(2026, 12, 15), QTime(14, 5)), now), "Dec 15, 2026 2:05 PM");
    // The line break and the tab each become one space, which keeps a name with such characters on
    // a single line.
    QCOMPARE(DoneUploadRow::plainLine("a\nb\tc.jpg"), "a b c.jpg");
}

void TestQN7DoneTab::rowLines()
{
    // A pair, a movie alone and a lone thumbnail: names, eligibility and thumbnails.
    DoneFixture f({"m.mp4", "m.mp4.jpg", "n.mp4", "x.mp4.jpg", "a.jpg"});
    // Five files make four entries, because m.mp4 and m.mp4.jpg share one row.
    Tab t(f);
    QVERIFY(f.scanned(4));
    QHash<QString, DoneUploadEntry> byName;
    for (const DoneUploadEntry &e : t->visibleEntries())
        byName.insert(e.fileName, e);
    QVERIFY(byName.value("m.mp4").hasPartner);
    QVERIFY(QN7DoneTexts::isAgainEligible(byName.value("m.mp4")));
    // Neither half of a movie pair can be uploaded again on its own, whether the thumbnail is
    // absent (n.mp4) or the movie is (x.mp4.jpg).
    QVERIFY(!QN7DoneTexts::isAgainEligible(byName.value("n.mp4")));
    QVERIFY(!QN7DoneTexts::isAgainEligible(byName.value("x.mp4.jpg")));
    // A paired movie shows its thumbnail file, a lone movie has no picture, and a lone thumbnail
    // or a photo shows itself.
    QCOMPARE(t->thumbnailURL(byName.value("m.mp4"))->toLocalFile(), f.done + "/m.mp4.jpg");
    QVERIFY(!t->thumbnailURL(byName.value("n.mp4")));
    QCOMPARE(t->thumbnailURL(byName.value("x.mp4.jpg"))->toLocalFile(), f.done + "/x.mp4.jpg");
    QCOMPARE(t->thumbnailURL(byName.value("a.jpg"))->toLocalFile(), f.done + "/a.jpg");
    // The setting takes effect on the next call, with no new scan and no rebuilt tab.
    f.store->setValue(f.key("ShowThumbnails"), false);
    QVERIFY(!t->thumbnailURL(byName.value("a.jpg")));
    QVERIFY(t->listView()->uniformItemSizes());
    // The pair is the one movie; n.mp4 and x.mp4.jpg are the two unpaired. Files count both halves
    // of the pair: 1 + 2 + 2 = 5.
    QCOMPARE(QN7DoneTabTesting::breakdownLabel(*t.tab)->text(),
             "1 photo · 1 movie · 2 unpaired · 5 files · 4 customers");
}

// Pairs whose names differ in case, and names that differ in case only: the picture asked for
// is the file that is there, and every file has its own row.
void TestQN7DoneTab::rowsOfNamesDifferingInCase()
{
    // Needs a file system that tells case apart, or a.jpg and A.JPG would be one file. The six
    // files make four entries: two pairs and two photos.
    DoneFixture f({"C.MP4", "C.MP4.JPG", "CLIP.MP4", "clip.mp4.JPEG", "a.jpg", "A.JPG"});
    Tab t(f);
    QVERIFY(f.scanned(4));
    QHash<QString, DoneUploadEntry> byName;
    for (const DoneUploadEntry &e : t->visibleEntries())
        byName.insert(e.fileName, e);
    // The hash is keyed by file name, so a size of 4 also shows that no two entries carry the same
    // name.
    QCOMPARE(byName.size(), 4);
    QVERIFY(byName.contains("a.jpg") && byName.contains("A.JPG"));
    QCOMPARE(byName.value("C.MP4").partnerName, "C.MP4.JPG");
    // The partner is found without regard to case, but its name is kept as it is spelled on disk.
    QCOMPARE(byName.value("CLIP.MP4").partnerName, "clip.mp4.JPEG");
    QCOMPARE(t->thumbnailURL(byName.value("C.MP4"))->toLocalFile(), f.done + "/C.MP4.JPG");
    QCOMPARE(t->thumbnailURL(byName.value("CLIP.MP4"))->toLocalFile(), f.done + "/clip.mp4.JPEG");
    // A path put together from the movie's name, such as CLIP.MP4.JPG, would name no file here;
    // the existence check catches that.
    QVERIFY(QFileInfo::exists(t->thumbnailURL(byName.value("CLIP.MP4"))->toLocalFile()));
    QCOMPARE(QN7DoneTexts::rowName(byName.value("CLIP.MP4")), "CLIP.MP4 + .jpeg");
    // Four entries but three customers: a.jpg and A.JPG are separate rows and photos, yet count as
    // one customer.
    QCOMPARE(QN7DoneTabTesting::breakdownLabel(*t.tab)->text(), "2 photos · 2 movies · 6 files · 3 customers");
}

void TestQN7DoneTab::accountFilter_data()
{
    // c.jpg has no record in the index, so its account is unknown and it stays visible under each
    // of these filters, even one that matches no record. An empty choice filters nothing, just
    // like no choice.
    QTest::addColumn<std::optional<QString>>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("none") << std::optional<QString>() << QStringList{"a.jpg", "b.jpg", "c.jpg"};
    QTest::newRow("empty choice") << std::optional<QString>("") << QStringList{"a.jpg", "b.jpg", "c.jpg"};
    QTest::newRow("alice") << std::optional<QString>("alice / L1") << QStringList{"a.jpg", "c.jpg"};
    QTest::newRow("bob") << std::optional<QString>("bob / L2") << QStringList{"b.jpg", "c.jpg"};
    QTest::newRow("nobody") << std::optional<QString>("carol / L3") << QStringList{"c.jpg"};
}

void TestQN7DoneTab::accountFilter()
{
    QFETCH(std::optional<QString>, filter);
    QFETCH(QStringList, shown);
    DoneFixture f({"a.jpg", "b.jpg", "c.jpg"});
    // A filter value is account and location joined by " / ", so this record answers to "alice /
    // L1". c.jpg is left without a record on purpose.
    f.record("a.jpg", "alice", "L1");
    f.record("b.jpg", "bob", "L2");
    Tab t(f);
    QVERIFY(f.scanned(3));
    t.filter = filter;
    // Changing t.filter alone does nothing to the rows; the tab reads it through its callback when
    // told to filter again.
    t->refilter();
    QCOMPARE(names(t->visibleEntries()), shown);
    QCOMPARE(t->listView()->model()->rowCount(), shown.size());
    // Holds for whichever entry comes first: the label is empty exactly when the index has no
    // record of that file.
    QCOMPARE(t->accountLabel(f.station->done()->entries().at(0)).isEmpty(),
             !f.index->record(f.station->done()->entries().at(0).fileName));
    // The caption counts the whole folder, not the filter.
    QCOMPARE(QN7DoneTabTesting::captionLabel(*t.tab)->text().endsWith("3 in folder"), true);
}

void TestQN7DoneTab::selectAllTakesVisibleRowsOnly()
{
    DoneFixture f({"a.jpg", "b.jpg", "c.jpg"});
    f.record("a.jpg", "alice", "L1");
    f.record("b.jpg", "bob", "L2");
    Tab t(f);
    QVERIFY(f.scanned(3));
    // Hides b.jpg before anything is selected, so that Select All has a row it must not take.
    t.filter = "alice / L1";
    t->refilter();
    QVERIFY(!QN7DoneTabTesting::selectionBar(*t.tab)->isVisible());
    QTest::mouseClick(QN7DoneTabTesting::selectButton(*t.tab), Qt::LeftButton);
    QVERIFY(t.selection.isSelecting());
    QVERIFY(QN7DoneTabTesting::selectionBar(*t.tab)->isVisible());
    QCOMPARE(QN7DoneTabTesting::selectButton(*t.tab)->text(), "Done");
    QCOMPARE(QN7DoneTabTesting::selectAllButton(*t.tab)->text(), "Select All");
    QTest::mouseClick(QN7DoneTabTesting::selectAllButton(*t.tab), Qt::LeftButton);
    // c.jpg is included because a file without a record passes the filter; b.jpg is in the folder
    // but not in view.
    QCOMPARE(t.selection.ids(), (QSet<QString>{"a.jpg", "c.jpg"}));
    // The caption turns once the visible rows are all selected, although b.jpg is not.
    QCOMPARE(QN7DoneTabTesting::selectAllButton(*t.tab)->text(), "Deselect All");
    QCOMPARE(QN7DoneTabTesting::trashButton(*t.tab)->text(), "Move to Trash (2)…");
    QTest::mouseClick(QN7DoneTabTesting::selectAllButton(*t.tab), Qt::LeftButton);
    QVERIFY(t.selection.ids().isEmpty());
    // A click anywhere on a row toggles it.
    t.clickRow("c.jpg");
    QCOMPARE(t.selection.ids(), QSet<QString>{"c.jpg"});
    t.clickRow("c.jpg");
    QVERIFY(t.selection.ids().isEmpty());
    // A row is selected before Done is clicked, so the empty selection afterwards comes from
    // leaving the mode.
    t.clickRow("a.jpg");
    QTest::mouseClick(QN7DoneTabTesting::selectButton(*t.tab), Qt::LeftButton);
    QVERIFY(!t.selection.isSelecting());
    QVERIFY(t.selection.ids().isEmpty());
}

void TestQN7DoneTab::uploadAgainAsksAboveTwenty_data()
{
    // The two counts lie on either side of againWithoutAsking: 20 goes straight through, 21 opens
    // the box.
    QTest::addColumn<int>("count");
    QTest::newRow("20 at once") << 20;
    QTest::newRow("21 asks") << 21;
}

void TestQN7DoneTab::uploadAgainAsksAboveTwenty()
{
    QFETCH(int, count);
    // A movie without its thumbnail is left out of the count.
    DoneFixture f(photos(count) << "n.mp4");
    // The folder holds count + 1 entries, and Select All takes them all. The button counts just
    // those that can go: 21 photos and n.mp4 read "Upload Again (21)".
    Tab t(f);
    QVERIFY(f.scanned(count + 1));
    QTest::mouseClick(QN7DoneTabTesting::selectButton(*t.tab), Qt::LeftButton);
    QTest::mouseClick(QN7DoneTabTesting::selectAllButton(*t.tab), Qt::LeftButton);
    QCOMPARE(QN7DoneTabTesting::againButton(*t.tab)->text(), QString("Upload Again (%1)").arg(count));
    QCOMPARE(QN7DoneTabTesting::againButton(*t.tab)->toolTip(), QN7DoneTexts::againTooltip(count, count + 1));
    QTest::mouseClick(QN7DoneTabTesting::againButton(*t.tab), Qt::LeftButton);
    if (count > QN7DoneTab::againWithoutAsking) {
        // The click has already returned, so the box is open without blocking the test, and its
        // buttons can be clicked like other widgets.
        QMessageBox *box = t->confirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), QString("Upload %1 items again?").arg(count));
        QCOMPARE(box->informativeText(), QN7DoneTexts::againMessage(t->againEntries()));
        QCOMPARE(box->buttonRole(button(box, "Cancel")), QMessageBox::RejectRole);
        // While the question is open nothing has moved and the selection is whole, so Cancel would
        // have nothing to undo.
        QCOMPARE(f.filesIn(f.up).size(), 0);
        QCOMPARE(t.selection.ids().size(), count + 1);
        QTest::mouseClick(button(box, "Upload Again"), Qt::LeftButton);
    }
    // The chosen ids leave the selection at once; selection mode stays on.
    QCOMPARE(t.selection.ids(), QSet<QString>{"n.mp4"});
    // n.mp4 was never part of the upload, so it stays selected for whatever the user does next.
    QVERIFY(t.selection.isSelecting());
    // The files are moved after the click returns, hence the wait. The station is paused, so they
    // remain in forUpload to be counted, and n.mp4 is the one entry left in the done model.
    QTRY_COMPARE_WITH_TIMEOUT(f.filesIn(f.up).size(), count, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(f.station->done()->entries().size(), 1, 20000);
}

void TestQN7DoneTab::rowMenuFollowsEligibilityAndBusy()
{
    DoneFixture f({"a.jpg", "n.mp4"});
    Tab t(f);
    QVERIFY(f.scanned(2));
    const auto find = [&](const QString &name) {
        for (const DoneUploadEntry &e : t->visibleEntries())
            if (e.fileName == name)
                return e;
        return DoneUploadEntry{};
    };
    // Builds a new menu at each call, because the enabled state is taken from the station as it is
    // then. Separators read "-" and disabled actions get " (off)", so one list comparison covers
    // order, text and state.
    const auto actions = [&](const QString &name) {
        std::unique_ptr<QMenu> menu(t->rowMenu(find(name), t.tab.get()));
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QString("-") : a->text() + (a->isEnabled() ? "" : " (off)"));
        return out;
    };
    QCOMPARE(actions("a.jpg"), (QStringList{"Upload Again", "Show in File Manager", "-", "Move to Trash…"}));
    QCOMPARE(actions("n.mp4"), (QStringList{"Upload Again (off)", "Show in File Manager", "-", "Move to Trash…"}));

    // The menu's Move to Trash asks for that one entry.
    std::unique_ptr<QMenu> menu(t->rowMenu(find("n.mp4"), t.tab.get()));
    // Triggers the action without popping the menu up, which would wait for input.
    menu->actions().last()->trigger();
    QVERIFY(t->confirmation());
    QCOMPARE(t->confirmation()->text(), "Move n.mp4 to the Trash?");
    QCOMPARE(t->confirmation()->buttonRole(button(t->confirmation(), "Move to Trash")), QMessageBox::DestructiveRole);

    // While a removal runs, both actions are off.
    QSemaphore gate;
    QN7UploadStationPrivate::get(f.station.get())->setRemoveDoneFile([&gate](const QString &path, QString *error) {
        gate.acquire();
        return QN7UploadStation::trashDoneFile(path, error);
    });
    // The hook must be in place before this click, which starts the removal.
    QTest::mouseClick(button(t->confirmation(), "Move to Trash"), Qt::LeftButton);
    QTRY_VERIFY(f.station->removeProgress());
    QCOMPARE(actions("a.jpg"),
             (QStringList{"Upload Again (off)", "Show in File Manager", "-", "Move to Trash… (off)"}));
    gate.release();
    // The hook holds gate by reference, so the removal has to end before this function returns.
    QTRY_VERIFY_WITH_TIMEOUT(!f.station->removeProgress(), 20000);
}

void TestQN7DoneTab::importDisablesTheActions()
{
    DoneFixture f({"a.jpg", "b.jpg"});
    Tab t(f);
    QVERIFY(f.scanned(2));
    QTest::mouseClick(QN7DoneTabTesting::selectButton(*t.tab), Qt::LeftButton);
    QTest::mouseClick(QN7DoneTabTesting::selectAllButton(*t.tab), Qt::LeftButton);
    // Both buttons are on before the import, so finding them off later is the import's doing.
    QVERIFY(QN7DoneTabTesting::againButton(*t.tab)->isEnabled());
    QVERIFY(QN7DoneTabTesting::trashButton(*t.tab)->isEnabled());

    // A slow drop: many large files, looked at while the first is in.
    QList<QUrl> drop;
    // 2 << 20 is 2,097,152 bytes; thirty such files make about 63 MB to copy. They lie under the
    // fixture's root and are removed with it.
    const QByteArray bytes(2 << 20, 'x');
    for (int i = 0; i < 30; ++i) {
        drop << QUrl::fromLocalFile(f.root + QString("/drop/d%1.jpg").arg(i));
        TestFiles::write(drop.last().toLocalFile(), bytes);
    }
    bool seen = false;
    // The start values are the opposite of what is expected, so a state that was never read can't
    // pass for a right one.
    bool again = true, trash = true, selectAll = false;
    connect(f.station->queue(), &QN7UploadQueue::importProgressChanged, this, [&] {
        // The signal also comes when the progress is cleared, and then there is nothing to look
        // at. One look is enough, so later signals are ignored.
        if (seen || !f.station->queue()->importProgress())
            return;
        seen = true;
        again = QN7DoneTabTesting::againButton(*t.tab)->isEnabled();
        trash = QN7DoneTabTesting::trashButton(*t.tab)->isEnabled();
        selectAll = QN7DoneTabTesting::selectAllButton(*t.tab)->isEnabled();
        // Cancelling as soon as the states are noted spares the test the rest of the copying.
        f.station->cancelImport();
    });
    f.station->addFiles(drop);
    QTRY_VERIFY_WITH_TIMEOUT(seen, 20000);
    QVERIFY(!again);
    QVERIFY(!trash);
    // Selecting changes no files, so it stays possible during an import.
    QVERIFY(selectAll);
    QTRY_VERIFY_WITH_TIMEOUT(!f.station->queue()->importProgress(), 20000);
    // The selection outlived the import, so the button has something to act on again without a new
    // click.
    QVERIFY(QN7DoneTabTesting::againButton(*t.tab)->isEnabled());
}

void TestQN7DoneTab::confirmedMoveToTrash()
{
    DoneFixture f({"a.jpg", "b.jpg", "c.jpg", "keep.jpg"});
    Tab t(f);
    QVERIFY(f.scanned(4));
    QSemaphore gate;
    // The files go to the Trash one per permit, which lets the test stop between them and read the
    // progress.
    QN7UploadStationPrivate::get(f.station.get())->setRemoveDoneFile([&gate](const QString &path, QString *error) {
        gate.acquire();
        return QN7UploadStation::trashDoneFile(path, error);
    });
    // Selection mode comes first, since the row clicks below are meant to toggle rows.
    QTest::mouseClick(QN7DoneTabTesting::selectButton(*t.tab), Qt::LeftButton);
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        t.clickRow(name);
    QCOMPARE(QN7DoneTabTesting::trashButton(*t.tab)->text(), "Move to Trash (3)…");
    QTest::mouseClick(QN7DoneTabTesting::trashButton(*t.tab), Qt::LeftButton);
    QMessageBox *box = t->confirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), "Move 3 items to the Trash?");
    QCOMPARE(box->informativeText(),
             "They leave doneUpload and won't be uploaded again. You can put them back from the Trash.");
    QTest::mouseClick(button(box, "Move to Trash"), Qt::LeftButton);

    // The ids leave the selection at once, selection mode stays, and the bar shows the progress.
    QVERIFY(t.selection.ids().isEmpty());
    QVERIFY(t.selection.isSelecting());
    // The first file is held at the gate, so the count of finished files stands at 0 of 3 until a
    // permit is given.
    QTRY_COMPARE(QN7DoneTabTesting::movingLabel(*t.tab)->text(), "Moving 0 of 3 to the Trash…");
    QVERIFY(QN7DoneTabTesting::removeBar(*t.tab)->isVisible());
    QVERIFY(!QN7DoneTabTesting::trashButton(*t.tab)->isVisible());
    QCOMPARE(QN7DoneTabTesting::removeBar(*t.tab)->maximum(), 3);
    // One permit lets one file through and the second then waits, so the bar rests at 1 instead of
    // racing on to 3.
    gate.release();
    QTRY_COMPARE_WITH_TIMEOUT(QN7DoneTabTesting::movingLabel(*t.tab)->text(), "Moving 1 of 3 to the Trash…", 20000);
    QCOMPARE(QN7DoneTabTesting::removeBar(*t.tab)->value(), 1);
    gate.release(2);
    QTRY_VERIFY_WITH_TIMEOUT(!f.station->removeProgress(), 20000);
    QTRY_VERIFY(QN7DoneTabTesting::trashButton(*t.tab)->isVisible());
    // Under the XDG Trash layout the trashed files lie in Trash/files below the user's data
    // folder.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    // Earlier functions of this run share the Trash.
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        QVERIFY(f.filesIn(trash).contains(name));
    // The unselected file is the one left, read from the disk rather than from the model, which
    // follows later.
    QCOMPARE(f.filesIn(f.done), QStringList{"keep.jpg"});
    QTRY_COMPARE_WITH_TIMEOUT(f.station->done()->entries().size(), 1, 20000);
    // The outcome of a removal is reported through the same message as that of an import.
    QCOMPARE(*f.station->importMessage(), "Moved 3 to the Trash");
}

void TestQN7DoneTab::emptyFolder()
{
    DoneFixture f;
    Tab t(f);
    // No scan result has arrived yet, and the caption must not claim an empty folder before one
    // has.
    QCOMPARE(QN7DoneTabTesting::captionLabel(*t.tab)->text(), "Reading doneUpload…");
    QVERIFY(f.scanned(0));
    QTRY_VERIFY(QN7DoneTabTesting::emptyLabel(*t.tab)->isVisible());
    QCOMPARE(QN7DoneTabTesting::emptyLabel(*t.tab)->text(), "Nothing in doneUpload yet.");
    // With no rows there is nothing to select, and the breakdown is hidden rather than shown full
    // of zeros.
    QVERIFY(!QN7DoneTabTesting::selectButton(*t.tab)->isEnabled());
    QCOMPARE(QN7DoneTabTesting::captionLabel(*t.tab)->text(), "0 today · 0 in folder");
    QVERIFY(!QN7DoneTabTesting::breakdownLabel(*t.tab)->isVisible());
}

void TestQN7DoneTab::smallScanChangesRowsWithoutReset()
{
    DoneFixture f({"a.jpg", "b.jpg", "c.jpg"});
    Tab t(f);
    QVERIFY(f.scanned(3));
    DoneUploadsModel *model = f.station->done();
    // The spies are set up after the first load, so the signals of that load are not counted.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QTest::qWait(1100); // a newer status-change time than the others
    TestFiles::write(f.done + "/d.jpg");
    QVERIFY(f.scanned(4));
    // The new file arrives as a single insertion, and at the front, since the newest entry is
    // listed first.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model->entries().first().fileName, "d.jpg");
    QVERIFY(QFile::remove(f.done + "/b.jpg"));
    QVERIFY(f.scanned(3));
    QCOMPARE(removed.size(), 1);
    // Covers both scans. A reset would make attached views drop their current item and selection,
    // so small changes have to come as inserted and removed rows.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(t->listView()->model()->rowCount(), 3);
}

// Creates the application object that widgets need before the test functions run.
QTEST_MAIN(TestQN7DoneTab)
#include "tst_QN7DoneTab.moc"
