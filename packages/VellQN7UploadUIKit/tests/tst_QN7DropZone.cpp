// Adding files by hand over a real station under a temporary HOME: drops on the zone, the
// import progress with its "Cancel", and the two file dialogs driven as a person would.

#include "DoneFixture.h"
#include "QN7AddFiles.h"
#include "QN7DropZone.h"
#include "QN7ImportRow.h"
#include "QN7ProgressRing.h"
#include "QN7UploadAddFilesSection.h"
#include "QN7UploadQueue.h"
#include "TestFiles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

namespace {

// Sends a drag over and a drop of the URLs onto the zone; true when the drop was taken.
bool drop(QN7DropZone *zone, const QList<QUrl> &urls)
{
    // Both events keep just a pointer to this mime data. That works because sendEvent delivers
    // before it returns, so the data outlives them.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = zone->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(zone, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(zone, &dropped);
    // A drop event starts out ignored, so true means a handler accepted it. The drag event's own
    // answer is not looked at here.
    return dropped.isAccepted();
}

QList<QUrl> urls(const QStringList &paths)
{
    QList<QUrl> out;
    for (const QString &p : paths)
        out << QUrl::fromLocalFile(p);
    return out;
}

// Large files, so an import of them takes long enough to be looked at while it runs.
QStringList bigFiles(const QString &folder, int n)
{
    QStringList out;
    // 2 << 20 is 2,097,152 bytes, so the 30 files the import tests ask for come to 60 MiB.
    const QByteArray bytes(2 << 20, 'x');
    for (int i = 0; i < n; ++i) {
        out << folder + QString("/big%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        TestFiles::write(out.last(), bytes);
    }
    return out;
}

// Types the names the way a person does and presses the dialog's open button.
void typeAndOpen(QFileDialog *dialog, const QString &names)
{
    // This object name and "buttonBox" below belong to Qt's own widget dialog; a native platform
    // dialog has no such children, and the check would fail.
    auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
    QVERIFY(edit);
    edit->setFocus();
    QTest::keyClicks(edit, names);
    // Typing can open the completer's popup, which would take the mouse press meant for the
    // button.
    if (QCompleter *completer = edit->completer())
        completer->popup()->hide();
    auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
    QVERIFY(buttons);
    QPushButton *open = buttons->button(QDialogButtonBox::Open);
    QVERIFY(open);
    // The dialog reads its folder in the background, so the button may become enabled some time
    // after the typing.
    QTRY_VERIFY(open->isEnabled());
    // The dialog may delete itself on closing. The guard then turns null, and neither the dialog
    // nor its button is touched again.
    QPointer<QFileDialog> guard(dialog);
    QTest::mouseClick(open, Qt::LeftButton);
    // A folder's name opens the folder first; the next press chooses it.
    if (guard && guard->isVisible())
        QTest::mouseClick(open, Qt::LeftButton);
    QTRY_VERIFY(!guard || !guard->isVisible());
}

// Waits up to 5 seconds for a visible file dialog, running events meanwhile, and returns null if
// none shows up, so callers check the result.
QFileDialog *openDialog()
{
    QFileDialog *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // Asking for visibility skips a dialog that has closed but is not deleted yet, which
            // matters when a test opens a second one.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    found = d;
            return found != nullptr;
        },
        5000);
    return found;
}

} // namespace

class TestQN7DropZone : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected "1,200 of 2,400" needs US digit grouping, so the machine's own locale must not
    // decide it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void importRowTexts_data();
    void importRowTexts();
    void nameFilterMatchesAnyCase();
    void webLinksOnlyAddNothingYetAreTaken();
    void filesAndAFolderLandInForUpload();
    void dragHighlightsTheBorder();
    void dropDuringAnImportIsRefused();
    void cancelLogsOncePerPress();
    void filesTypedIntoTheDialog();
    void folderTypedIntoTheDialog();
};

void TestQN7DropZone::importRowTexts_data()
{
    QTest::addColumn<int>("completed");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("fraction");
    QTest::newRow("3 of 10") << 3 << 10 << "Adding 3 of 10…" << 0.3;
    // With a total of zero the fraction must be 0.0, not the outcome of dividing 0 by 0.
    QTest::newRow("none") << 0 << 0 << "Adding 0 of 0…" << 0.0;
    QTest::newRow("grouped") << 1200 << 2400 << "Adding 1,200 of 2,400…" << 0.5;
}

void TestQN7DropZone::importRowTexts()
{
    QFETCH(int, completed);
    QFETCH(int, total);
    QFETCH(QString, text);
    QFETCH(double, fraction);
    // The total comes first here, the reverse of the columns: the row "3 of 10" becomes {10, 3}.
    const QN7ImportProgress progress{total, completed, std::nullopt};
    QCOMPARE(QN7ImportRow::text(progress), text);
    QCOMPARE(QN7ImportRow::fraction(progress), fraction);
}

void TestQN7DropZone::nameFilterMatchesAnyCase()
{
    // Only the movie extensions are passed in; nameFilter puts the three photo patterns ahead of
    // them. The patterns are lower case, and the dialog test with Two.JPG covers capitals.
    const QString filter = QN7AddFiles::nameFilter({"mp4", "mov"});
    QCOMPARE(filter, "Photos and movies (*.jpg *.jpeg *.png *.mp4 *.mov)");
}

void TestQN7DropZone::webLinksOnlyAddNothingYetAreTaken()
{
    // Declared before the zone, so the station outlives the widget that was given a plain pointer
    // to it.
    DoneFixture f;
    QN7DropZone zone(f.station.get());
    zone.show();
    QVERIFY(drop(&zone, {QUrl("https://example.org/a.jpg"), QUrl("http://example.org/b.mp4")}));
    // There is no event to wait for when nothing should happen, so a fixed pause gives an unwanted
    // import time to show.
    QTest::qWait(300);
    QVERIFY(f.filesIn(f.up).isEmpty());
    QVERIFY(!f.station->importMessage());
    QVERIFY(!zone.messageLabel()->isVisible());
    // No URL at all is not taken.
    QMimeData text;
    // The text looks like a file name, but it is plain text and must not be read as a path.
    text.setText("a.jpg");
    QDropEvent plain(zone.rect().center(), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(&zone, &plain);
    QVERIFY(!plain.isAccepted());
}

void TestQN7DropZone::filesAndAFolderLandInForUpload()
{
    DoneFixture f;
    QN7UploadAddFilesSection section(f.station.get());
    section.show();
    QN7DropZone *zone = section.dropZone();
    const QString src = f.root + "/src";
    TestFiles::write(src + "/a.jpg");
    TestFiles::write(src + "/b.jpg");
    TestFiles::write(src + "/album/c.jpg");
    TestFiles::write(src + "/album/d.jpg");
    // Two files, a folder of two and a web link: four photos are expected, and the link neither
    // counts nor spoils the rest.
    QVERIFY(drop(zone, urls({src + "/a.jpg", src + "/b.jpg", src + "/album"}) << QUrl("https://example.org/x.jpg")));
    QTRY_COMPARE_WITH_TIMEOUT(f.filesIn(f.up), (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}), 20000);
    // The message may come after the last file has landed, so it is waited for separately.
    QTRY_VERIFY(zone->messageLabel()->isVisible());
    QCOMPARE(zone->messageLabel()->text(), *f.station->importMessage());
    QVERIFY(zone->messageLabel()->text().startsWith("Added 4"));
    QVERIFY(zone->idlePart()->isVisible());
    QVERIFY(!zone->importRow()->isVisible());
}

void TestQN7DropZone::dragHighlightsTheBorder()
{
    DoneFixture f;
    QN7DropZone zone(f.station.get());
    zone.show();
    // Taken before the drag, to prove below that leaving restores the same colour.
    const QColor idle = zone.borderColor();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(f.root)});
    QDragEnterEvent enter(zone.rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&zone, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(zone.dropTargeted());
    QCOMPARE(zone.borderColor(), zone.palette().color(QPalette::Highlight));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&zone, &leave);
    QVERIFY(!zone.dropTargeted());
    QCOMPARE(zone.borderColor(), idle);
    // At rest the border has half the placeholder text's opacity: an alpha of 0.5 there would give
    // 0.25 here.
    QCOMPARE(idle.alphaF(), zone.palette().color(QPalette::PlaceholderText).alphaF() * 0.5);
}

void TestQN7DropZone::dropDuringAnImportIsRefused()
{
    DoneFixture f;
    QN7DropZone zone(f.station.get());
    zone.show();
    const QStringList big = bigFiles(f.root + "/big", 30);
    TestFiles::write(f.root + "/late.jpg");
    bool seen = false;
    bool taken = false;
    bool idleShown = true, rowShown = false;
    QString message;
    QString counter;
    // Acting inside the signal makes sure the second drop arrives while the first import is
    // running. The findings go into locals and are checked later, as a failed check in here would
    // leave only the lambda.
    connect(f.station->queue(), &QN7UploadQueue::importProgressChanged, this, [&] {
        const auto &progress = f.station->queue()->importProgress();
        if (seen || !progress || progress->completed < 1)
            return;
        // Set before the drop and the cancel, since either could bring the signal round again.
        seen = true;
        idleShown = zone.idlePart()->isVisible();
        rowShown = zone.importRow()->isVisible();
        counter = zone.importRow()->label()->text();
        // The zone takes this drop event even though the files are refused; the refusal shows in
        // the station's message.
        taken = drop(&zone, urls({f.root + "/late.jpg"}));
        message = f.station->importMessage().value_or(QString());
        f.station->cancelImport();
    });
    QVERIFY(drop(&zone, urls(big)));
    QTRY_VERIFY_WITH_TIMEOUT(seen, 20000);
    QVERIFY(taken);
    QVERIFY(!idleShown);
    QVERIFY(rowShown);
    // The number in the middle is left open, as the signal acted on may report any count from 1
    // up.
    QVERIFY(counter.startsWith("Adding ") && counter.endsWith(" of 30…"));
    QCOMPARE(message, "Still adding files — wait or cancel.");
    // The import has to be over before late.jpg can be ruled out, and before the locals the lambda
    // writes to go away.
    QTRY_VERIFY_WITH_TIMEOUT(!f.station->queue()->importProgress(), 20000);
    QVERIFY(!f.filesIn(f.up).contains("late.jpg"));
}

void TestQN7DropZone::cancelLogsOncePerPress()
{
    DoneFixture f;
    QN7DropZone zone(f.station.get());
    zone.show();
    const QStringList big = bigFiles(f.root + "/big", 30);
    bool pressed = false;
    connect(f.station->queue(), &QN7UploadQueue::importProgressChanged, this, [&] {
        if (pressed || !f.station->queue()->importProgress())
            return;
        // Set before the click, so that progress signalled during the cancel does not press the
        // button twice.
        pressed = true;
        QVERIFY(zone.importRow()->cancelButton()->isVisible());
        QTest::mouseClick(zone.importRow()->cancelButton(), Qt::LeftButton);
    });
    // Starts the import without any drag events, since this test is about the button alone.
    QN7DropZone::accept(urls(big), f.station.get());
    QTRY_VERIFY_WITH_TIMEOUT(pressed, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.station->queue()->importProgress(), 20000);
    QCOMPARE(f.lines.count("info Import cancel requested"), 1);
    // Files finished before the cancel may stay, so the check asks for fewer than 30 rather than
    // none.
    QVERIFY(f.filesIn(f.up).size() < 30);
}

void TestQN7DropZone::filesTypedIntoTheDialog()
{
    DoneFixture f;
    QN7DropZone zone(f.station.get());
    zone.show();
    const QString src = f.root + "/pick";
    TestFiles::write(src + "/one.jpg");
    TestFiles::write(src + "/Two.JPG");
    TestFiles::write(src + "/notes.txt");
    QTest::mouseClick(zone.chooseFilesButton(), Qt::LeftButton);
    QFileDialog *dialog = openDialog();
    QVERIFY(dialog);
    // It does not block: the zone's window still runs its events.
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    // With the dialog already in this folder, a bare file name is enough to type.
    dialog->setDirectory(src);
    typeAndOpen(dialog, "one.jpg");
    QTRY_COMPARE_WITH_TIMEOUT(f.filesIn(f.up), QStringList{"one.jpg"}, 20000);
    // Again, a name whose extension is in capitals.
    QTest::mouseClick(zone.chooseFilesButton(), Qt::LeftButton);
    dialog = openDialog();
    QVERIFY(dialog);
    dialog->setDirectory(src);
    typeAndOpen(dialog, "Two.JPG");
    // The order counts: capital T sorts before small o. one.jpg is still there from the first
    // round, so the second import adds to it.
    QTRY_COMPARE_WITH_TIMEOUT(f.filesIn(f.up), (QStringList{"Two.JPG", "one.jpg"}), 20000);
}

void TestQN7DropZone::folderTypedIntoTheDialog()
{
    DoneFixture f;
    QN7DropZone zone(f.station.get());
    zone.show();
    TestFiles::write(f.root + "/pick/album/c.jpg");
    TestFiles::write(f.root + "/pick/album/d.jpg");
    QTest::mouseClick(zone.chooseFolderButton(), Qt::LeftButton);
    QFileDialog *dialog = openDialog();
    QVERIFY(dialog);
    // The parent folder is opened, so that "album" names a child to choose.
    dialog->setDirectory(f.root + "/pick");
    typeAndOpen(dialog, "album");
    QTRY_COMPARE_WITH_TIMEOUT(f.filesIn(f.up), (QStringList{"c.jpg", "d.jpg"}), 20000);
}

// Supplies main with the QApplication that widgets need. The moc file is included after it because
// the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestQN7DropZone)
#include "tst_QN7DropZone.moc"
