// The upload settings sections driven as a person would, over a real station whose service and
// account check are the engine's HTTP server on 127.0.0.1.

#include "QN7AccountCheck.h"
#include "QN7AccountCheckRow.h"
#include "QN7AccountCheckRowTesting.h"
#include "QN7AccountCheckTesting.h"
#include "QN7SettingLineEdit.h"
#include "QN7SettingsCaption.h"
#include "QN7UploadAccountSection.h"
#include "QN7UploadAdvancedSection.h"
#include "QN7UploadDisplaySection.h"
#include "QN7UploadFolderRow.h"
#include "QN7UploadFoldersSection.h"
#include "QN7UploadForm.h"
#include "QN7UploadAddFilesSection.h"
#include "QN7UploadQueueSection.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "ReduceMotion.h"
#include "SettingsStore.h"
#include "StationFixture.h"
#include "TestFileManager.h"
#include "TestHttpServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Gives the station a local service that accepts any account and names the event "Fair". Tests
// wanting another answer or address set it before they call make().
struct Fixture : StationFixture {
    Fixture()
    {
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<r><event>Fair</event></r>"));
        useLocalService();
    }
    // Counts only GET requests, which is how the account check asks, so requests by other methods
    // to the same server do not disturb the number.
    int checks() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.method == "GET" ? 1 : 0;
        return n;
    }
};

// A window holding the widget with a second field to move the focus to.
struct Window {
    // The member order matters. Members are destroyed in reverse, so the second field leaves its
    // parent first; the window then deletes the widget it was given but not a member field.
    QWidget window;
    QLineEdit other;
    // The layout makes the window the parent and owner of w, so w must come from new. Tests
    // declare the fixture before the Window so that the section is gone before its station.
    explicit Window(QWidget *w)
    {
        auto *l = new QVBoxLayout(&window);
        l->addWidget(w);
        l->addWidget(&other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus changes reach the fields only in an active window, and most commits here are
        // triggered by losing focus.
        QApplication::setActiveWindow(&window);
    }
};

// The role depends on the widget: a line edit draws with Text, a label with WindowText. The colour
// must match the caption's red exactly.
bool isRed(const QWidget *w, QPalette::ColorRole role)
{
    return w->palette().color(role) == QN7SettingsCaption::redColor();
}

} // namespace

class TestQN7UploadSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typingCommitsOnceWhenEditingEnds();
    void escapeAndHidingEndEditingToo();
    void serverTexts_data();
    void serverTexts();
    void pickersStoreAndTellTheStation();
    void unknownStoredCollisionSelectsNothing();
    void heldWarningNeedsTheWishAndAHold();
    void checkRowStates();
    void checkInFlightShowsTheSpinner();
    void spinnerStandsStillUnderReducedMotion();
    void foldersFromTheDialogApplyOnce();
    void folderPathsShowVerbatimAndRed();
    void revealButtonShowsTheFolder();
    void displaySection();
    void formHoldsFiveSectionsInOrder();
};

// Follows one edit from keystroke to account check: typing alone touches nothing, Return writes
// once and updates the queue at once, and the check follows after the settle time.
void TestQN7UploadSettings::typingCommitsOnceWhenEditingEnds()
{
    Fixture f;
    QN7UploadStation &s = f.make(true);
    // Sets the settle time to 1500 ms; the waits below are chosen around it.
    QN7AccountCheckTesting::setDelays(*s.account(), 1500, 60000);
    // The check made at start-up must be over before requests are counted, or it would be taken
    // for one caused by typing.
    QTRY_VERIFY_WITH_TIMEOUT(s.account()->state().kind() == QN7AccountCheck::State::Kind::valid, 10000);
    const int checksBefore = f.checks();
    auto *section = new QN7UploadAccountSection(&s, false);
    Window w(section);
    // Created after the section, so that only writes caused by editing are counted.
    QSignalSpy writes(&f.store, &SettingsStore::changed);

    QLineEdit *field = section->accountField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "norden");
    // Longer than the settle time: had the keystrokes started a check, it would have reached the
    // server by now.
    QTest::qWait(1800);
    QCOMPARE(writes.count(), 0);
    QCOMPARE(f.checks(), checksBefore);
    QCOMPARE(s.queue()->config().account, QStringLiteral("kestrovane"));

    QTest::keyClick(field, Qt::Key_Return);
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    // No wait: the write and the queue's new account must both be there when the key press
    // returns.
    QCOMPARE(writes.count(), 1);
    QCOMPARE(writes.at(0).at(0).toString(), f.key("Account"));
    QCOMPARE(f.store.stringValue(f.key("Account")), QStringLiteral("norden"));
    QCOMPARE(s.queue()->config().account, QStringLiteral("norden"));
    // Moving the focus away afterwards changes nothing more.
    w.other.setFocus();
    QCOMPARE(writes.count(), 1);
    // One check, after the settle time (which a busy machine may have let pass while it waited).
    QTest::qWait(800);
    // Read before the clock, so that an elapsed time under 1500 shows the count was taken within
    // the settle time. On a slower run the comparison is skipped, as the check may rightly have
    // gone out.
    const int checksWithinTheSettleTime = f.checks();
    if (sinceReturn.elapsed() < 1500)
        QCOMPARE(checksWithinTheSettleTime, checksBefore);
    QTRY_COMPARE_WITH_TIMEOUT(f.checks(), checksBefore + 1, 5000);
    // Waits out another settle time to catch a second check, such as one started by the focus
    // change.
    QTest::qWait(1800);
    QCOMPARE(f.checks(), checksBefore + 1);
    QVERIFY(f.server.requests().last().target.contains("norden"));
}

// Escape does not undo the text here: it commits it and gives up the focus. Hiding the window in
// the middle of an edit commits as well.
void TestQN7UploadSettings::escapeAndHidingEndEditingToo()
{
    Fixture f;
    QN7UploadStation &s = f.make();
    auto *section = new QN7UploadAccountSection(&s, false);
    Window w(section);
    QLineEdit *field = section->locationField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "HALL");
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!field->hasFocus());
    QCOMPARE(f.store.stringValue(f.key("LocationID")), QStringLiteral("HALL"));

    field->setFocus();
    // Nothing is selected this time, so the digit is added to the stored text: "HALL" becomes
    // "HALL2".
    QTest::keyClicks(field, "2");
    // Neither Return nor a focus move comes before this, so hiding alone has to end the edit, and
    // the store must hold the text when hide() returns.
    w.window.hide();
    QCOMPARE(f.store.stringValue(f.key("LocationID")), QStringLiteral("HALL2"));
    QCOMPARE(s.queue()->config().locationID, QStringLiteral("HALL2"));
}

void TestQN7UploadSettings::serverTexts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("usable");
    // The server's port is known only at run time, so %1 holds its place until the test fills it
    // in.
    QTest::newRow("local") << "http://127.0.0.1:%1/" << true;
    QTest::newRow("blanks around") << "  http://127.0.0.1:%1/  " << true;
    QTest::newRow("ftp") << "ftp://host" << false;
    QTest::newRow("no host") << "http://" << false;
    // QUrl takes the part before the colon as the scheme, so this reads as scheme "localhost"
    // without a host.
    QTest::newRow("no scheme") << "localhost:8080" << false;
    QTest::newRow("empty") << "" << false;
}

void TestQN7UploadSettings::serverTexts()
{
    QFETCH(QString, typed);
    QFETCH(bool, usable);
    Fixture f;
    // A valid address other than the default is stored first. An unusable text must then lead to
    // the default, not back to this earlier address.
    f.store.setValue(f.key("BaseURL"), "https://elsewhere.invalid");
    QN7UploadStation &s = f.make();
    auto *section = new QN7UploadAdvancedSection(&s);
    Window w(section);
    // arg() warns about a text without a place marker, so only the rows that have one are filled
    // in.
    const QString text = typed.contains("%1") ? typed.arg(f.server.port()) : typed;
    QLineEdit *field = section->serverField();
    field->setFocus();
    field->selectAll();
    // Clears the field by a key press, which the "empty" row depends on because it types nothing
    // afterwards.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    w.other.setFocus();
    QCOMPARE(f.store.stringValue(f.key("BaseURL")), text);
    const QUrl used = s.queue()->config().baseURL;
    if (usable)
        QCOMPARE(used.port(), int(f.server.port()));
    else
        QCOMPARE(used, QUrl(QN7UploadPrefs::forSet("qn7", &f.store).defaultBaseURL));
    QCOMPARE(isRed(field, QPalette::Text), !usable);
}

// A pick must reach both the store and the running queue, and a change in the store must in turn
// move the picker.
void TestQN7UploadSettings::pickersStoreAndTellTheStation()
{
    Fixture f;
    QN7UploadStation &s = f.make();
    auto *section = new QN7UploadAccountSection(&s, true);
    Window w(section);
    // No such line may exist yet, so that the single one found later is known to come from the
    // pick.
    QVERIFY(f.lines.filter("Photos at once").isEmpty());
    QComboBox *photos = section->photosPicker();
    QCOMPARE(photos->count(), 5);
    QCOMPARE(photos->itemText(3), QStringLiteral("6"));
    // Setting the index from code would not send activated(), so it is sent by hand. Index 3 is
    // the entry "6", and it is that number, not the index, that is stored.
    Q_EMIT photos->activated(3); // what a pick in the pop-up sends
    QCOMPARE(f.store.intValue(f.key("MaxConcurrentPhotos"), 0), 6);
    QCOMPARE(s.queue()->maxConcurrentPhotos(), 6);
    QCOMPARE(f.lines.filter("Photos at once: 6").size(), 1);

    QComboBox *done = section->doneCollisionPicker();
    QCOMPARE(done->itemText(0), QStringLiteral("Keep both"));
    // A write from elsewhere: the picker follows to index 1 without a pick. The pick after it goes
    // back to index 0, "Keep both".
    f.store.setValue(f.key("DoneCollision"), "replace");
    QCOMPARE(done->currentIndex(), 1);
    Q_EMIT done->activated(0);
    QCOMPARE(f.store.stringValue(f.key("DoneCollision")), QStringLiteral("keepBoth"));
    QCOMPARE(s.queue()->doneCollision(), QN7DoneCollision::keepBoth);

    QComboBox *import = section->importCollisionPicker();
    Q_EMIT import->activated(1);
    QCOMPARE(f.store.stringValue(f.key("ImportCollision")), QStringLiteral("replace"));
    QCOMPARE(s.queue()->importCollision(), QN7ImportCollision::replace);

    // The run switch goes through the station.
    QTest::mouseClick(section->runningToggle(), Qt::LeftButton, {}, QPoint(8, section->runningToggle()->height() / 2));
    // The wish to run is checked in the station and in the store, as the switch has to change
    // both.
    QVERIFY(s.wantsRunning());
    QVERIFY(f.store.boolValue(f.key("IsRunning"), false));
}

void TestQN7UploadSettings::unknownStoredCollisionSelectsNothing()
{
    Fixture f;
    // A stored value that matches no choice. The picker shows no selection, the queue keeps the
    // rule it had, and merely showing the section must not overwrite the stored text.
    f.store.setValue(f.key("ImportCollision"), "overwrite");
    QN7UploadStation &s = f.make();
    const QN7ImportCollision before = s.queue()->importCollision();
    auto *section = new QN7UploadAccountSection(&s, false);
    Window w(section);
    QCOMPARE(section->importCollisionPicker()->currentIndex(), -1);
    QCOMPARE(s.queue()->importCollision(), before);
    QCOMPARE(f.store.stringValue(f.key("ImportCollision")), QStringLiteral("overwrite"));
}

// The warning needs two conditions at once: uploads are on hold and the user wants them to run. A
// hold while paused stays silent, and lifting the hold hides the warning although the wish to run
// remains.
void TestQN7UploadSettings::heldWarningNeedsTheWishAndAHold()
{
    Fixture f;
    QN7UploadStation &s = f.make();
    auto *section = new QN7UploadAccountSection(&s, true);
    Window w(section);
    QLabel *held = section->heldWarning();
    s.hold("refused");
    QVERIFY(!held->isVisible());
    s.setRunning(true);
    QVERIFY(held->isVisible());
    // Compares only the beginning, so whatever follows the sentence is free to change.
    QVERIFY(held->text().startsWith("Uploads are held: the server doesn't recognise this account / location."));
    s.release();
    QVERIFY(!held->isVisible());
}

// Goes through the answers a check can get: an event name, no event name, a refusal and no
// connection. A refusal asks for the account to be corrected, while a failed connection promises a
// retry.
void TestQN7UploadSettings::checkRowStates()
{
    struct Case {
        TestHttpServer::Answer answer;
        QString text;
        QString symbol;
    };
    // The first answer has tags inside the event name. They must appear in the row as plain
    // characters, not as bold text.
    const QList<Case> cases = {
        {TestHttpServer::Answer::xml(200, "<r><event>Summer <b>Fair</b></event></r>"), "Event: Summer <b>Fair</b>",
         "checkmark.circle.fill"},
        {TestHttpServer::Answer::xml(200, "<r></r>"), "Account OK", "checkmark.circle.fill"},
        {TestHttpServer::Answer::plain(403, "no"), "Not recognised — check account / location",
         "exclamationmark.triangle.fill"},
    };
    for (const Case &c : cases) {
        // A new station for each case, so that no earlier answer is still on show.
        Fixture f;
        f.server.setDefaultAnswer(c.answer);
        QN7UploadStation &s = f.make(true);
        QN7AccountCheckRow row(s.account());
        row.show();
        // Both conditions are needed: during a re-check the state keeps its previous kind, so the
        // kind alone does not tell whether the check is over.
        QTRY_VERIFY_WITH_TIMEOUT(
            !s.account()->isChecking() && s.account()->state().kind() != QN7AccountCheck::State::Kind::checking, 10000);
        QCOMPARE(QN7AccountCheckRowTesting::text(row), c.text);
        QCOMPARE(QN7AccountCheckRowTesting::symbolName(row), c.symbol);
        QVERIFY(QN7AccountCheckRowTesting::recheckButton(row)->isEnabled());
        QVERIFY(!QN7AccountCheckRowTesting::showsSpinner(row));
    }
    // Unreachable: a port that nobody listens on.
    QTcpServer closed;
    // The system picks a free port; closing the listener at once leaves an address where
    // connections are refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Fixture f;
    f.store.setValue(f.key("BaseURL"), QString("http://127.0.0.1:%1").arg(port));
    QN7UploadStation &s = f.make(true);
    QN7AccountCheckRow row(s.account());
    // Read before the event loop runs again, so the first check cannot have ended. With no earlier
    // answer to show, the row has the waiting text and the spinner but no symbol.
    QCOMPARE(QN7AccountCheckRowTesting::text(row), QStringLiteral("Checking account…"));
    QVERIFY(QN7AccountCheckRowTesting::symbolName(row).isEmpty());
    QVERIFY(QN7AccountCheckRowTesting::showsSpinner(row));
    QTRY_COMPARE_WITH_TIMEOUT(s.account()->state().kind(), QN7AccountCheck::State::Kind::unreachable, 10000);
    QCOMPARE(QN7AccountCheckRowTesting::text(row), QStringLiteral("Can't reach server — will retry"));
    QCOMPARE(QN7AccountCheckRowTesting::symbolName(row), QStringLiteral("wifi.exclamationmark"));
}

// The server holds back its answer, which freezes the check halfway and lets the row be examined
// without a race.
void TestQN7UploadSettings::checkInFlightShowsTheSpinner()
{
    Fixture f;
    QN7UploadStation &s = f.make(true);
    QN7AccountCheckRow row(s.account());
    row.show();
    QTRY_COMPARE_WITH_TIMEOUT(s.account()->state().kind(), QN7AccountCheck::State::Kind::valid, 10000);
    // The button is disabled during a check, so the click below would be lost if the first one
    // were still running.
    QTRY_VERIFY(!s.account()->isChecking());
    f.server.setHoldAnswers(true);
    const int before = f.server.requestCount();
    QTest::mouseClick(QN7AccountCheckRowTesting::recheckButton(row), Qt::LeftButton);
    // One more request than before shows that the click really sent a check, which is now waiting
    // at the server.
    QTRY_COMPARE_WITH_TIMEOUT(f.server.requestCount(), before + 1, 10000);
    QVERIFY(s.account()->isChecking());
    // The previous answer stays on show while the new one is awaited.
    QCOMPARE(QN7AccountCheckRowTesting::text(row), QStringLiteral("Event: Fair"));
    QVERIFY(QN7AccountCheckRowTesting::showsSpinner(row));
    QVERIFY(!QN7AccountCheckRowTesting::recheckButton(row)->isEnabled());
    // Holding is switched off before the waiting request is let go, so that later requests are
    // answered directly.
    f.server.setHoldAnswers(false);
    f.server.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!s.account()->isChecking(), 10000);
    QVERIFY(QN7AccountCheckRowTesting::recheckButton(row)->isEnabled());
    QVERIFY(!QN7AccountCheckRowTesting::showsSpinner(row));
}

// Compares pictures of the button: with reduced motion the busy sign must replace the idle symbol
// but stay the same from one moment to the next.
void TestQN7UploadSettings::spinnerStandsStillUnderReducedMotion()
{
    Fixture f;
    QN7UploadStation &s = f.make(true);
    QN7AccountCheckRow row(s.account());
    row.show();
    QTRY_COMPARE_WITH_TIMEOUT(s.account()->state().kind(), QN7AccountCheck::State::Kind::valid, 10000);
    QTRY_VERIFY(!s.account()->isChecking());
    // Renders the button's present icon to an image of fixed size, so two moments can be compared
    // pixel by pixel.
    const auto frame = [&row] {
        return QN7AccountCheckRowTesting::recheckButton(row)->icon().pixmap(QSize(14, 14)).toImage();
    };
    const QImage idle = frame();
    ReduceMotion::setEnabled(true);
    // The setting is shared by the whole process and a failed check returns early, so a guard puts
    // it back for the tests that follow.
    const auto restore = qScopeGuard([] { ReduceMotion::setEnabled(false); });
    f.server.setHoldAnswers(true);
    QTest::mouseClick(QN7AccountCheckRowTesting::recheckButton(row), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(s.account()->isChecking(), 10000);
    // The busy sign is shown, in place of the re-check symbol, and does not turn.
    QVERIFY(QN7AccountCheckRowTesting::showsSpinner(row));
    const QImage still = frame();
    // Without this the stillness check would prove little: an icon that never left its idle symbol
    // would also stand still.
    QVERIFY(still != idle);
    QTest::qWait(400); // five steps of a turning arc
    QCOMPARE(frame(), still);
    // Motion allowed again: the same check turns.
    ReduceMotion::setEnabled(false);
    // The check is still held at the server, so it is the running spinner that has to notice the
    // change of setting.
    QTRY_VERIFY(frame() != still);
    f.server.setHoldAnswers(false);
    f.server.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!s.account()->isChecking(), 10000);
    QVERIFY(!QN7AccountCheckRowTesting::showsSpinner(row));
}

// Changes the folder through the real file dialog and checks that the choice is written once,
// reaches the queue and is tested again by the row.
void TestQN7UploadSettings::foldersFromTheDialogApplyOnce()
{
    Fixture f;
    QN7UploadStation &s = f.make();
    auto *section = new QN7UploadFoldersSection(&s);
    Window w(section);
    const QString chosen = f.dir.filePath("chosen up");
    // The folder must exist before it is entered, as the dialog is to accept it and the row is to
    // find a directory.
    QDir().mkpath(chosen);
    // Adds one for each write to this key and nothing for others, so a choice stored twice would
    // show as 2.
    int applies = 0;
    const QString before = s.queue()->config().forUploadFolder.toLocalFile();
    connect(&f.store, &SettingsStore::changed, this,
            [&](const QString &k) { applies += k == f.key("ForUploadFolder"); });

    QTest::mouseClick(section->forUploadRow()->changeButton(), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    // The assignment sits inside the retried condition, so the search is repeated until the dialog
    // has appeared as a child of the window.
    QTRY_VERIFY((dialog = w.window.findChild<QFileDialog *>()) != nullptr);
    // This is the object name inside Qt's own dialog. A native dialog has no such child, so the
    // test depends on the Qt one being used.
    QLineEdit *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    QVERIFY(name);
    // The completer's pop-up would take typed keys; the path goes in whole, as pasted.
    name->setText(chosen);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_COMPARE(f.store.stringValue(f.key("ForUploadFolder")), chosen);
    QCOMPARE(applies, 1);
    // Only the beginning is compared, because the queue's path need not be spelled exactly like
    // the stored text.
    QVERIFY(s.queue()->config().forUploadFolder.toLocalFile().startsWith(chosen));
    QVERIFY(before != s.queue()->config().forUploadFolder.toLocalFile());
    QTRY_VERIFY(section->forUploadRow()->pathIsDirectory());
}

// A path is red unless it leads to a directory: one row names something missing, the other a plain
// file. The label keeps the text as given, while the test of the path treats "~" as the home
// folder.
void TestQN7UploadSettings::folderPathsShowVerbatimAndRed()
{
    Fixture f;
    QFile file(f.dir.filePath("plain"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QN7UploadFolderRow tilde(QStringLiteral("forUpload"), QStringLiteral("~/x"));
    QN7UploadFolderRow plainFile(QStringLiteral("doneUpload"), file.fileName());
    tilde.resize(600, 30);
    tilde.show();
    plainFile.show();
    // The paths are tested in the background and the colour is final only afterwards, so both rows
    // must have finished.
    QTRY_VERIFY(!tilde.pathTestPending() && !plainFile.pathTestPending());
    QCOMPARE(tilde.pathLabel()->text(), QStringLiteral("~/x"));
    QVERIFY(isRed(tilde.pathLabel(), QPalette::WindowText));
    QVERIFY(isRed(plainFile.pathLabel(), QPalette::WindowText));
    QDir().mkpath(QDir::homePath() + "/x");
    // The folder was created after the first test, so the row is asked to look again before its
    // red can go.
    tilde.recheck();
    QTRY_VERIFY(tilde.pathIsDirectory());
    QVERIFY(!isRed(tilde.pathLabel(), QPalette::WindowText));
    QCOMPARE(plainFile.revealButton()->toolTip(), QStringLiteral("Show doneUpload in File Manager"));
}

void TestQN7UploadSettings::revealButtonShowsTheFolder()
{
    // Has to be registered before the click, since it is what receives the call. The expected path
    // is the cleaned form of the row's folder, and it is the only one passed.
    TestFileManager fm;
    QVERIFY(fm.isRegistered());
    QTemporaryDir dir;
    QN7UploadFolderRow row(QStringLiteral("forUpload"), dir.path());
    row.show();
    QTest::mouseClick(row.revealButton(), Qt::LeftButton);
    QVERIFY(fm.waitForCalls(1));
    QCOMPARE(fm.calls().at(0).paths, QStringList{QDir::cleanPath(dir.path())});
}

void TestQN7UploadSettings::displaySection()
{
    Fixture f;
    // A style the picker does not know. Unlike an unknown collision rule, which selects nothing,
    // it is shown as "Ring".
    f.store.setValue(f.key("ProgressStyle"), "sparkle");
    QN7UploadStation &s = f.make();
    auto *section = new QN7UploadDisplaySection(&s);
    Window w(section);
    QVERIFY(section->thumbnailsToggle()->isChecked());
    QCOMPARE(section->progressPicker()->currentText(), QStringLiteral("Ring"));
    QVERIFY(section->progressPicker()->isEnabled());
    // Clicks near the left edge, where the box is drawn, because the middle of a widget stretched
    // by the layout may lie beyond its clickable part.
    QTest::mouseClick(section->thumbnailsToggle(), Qt::LeftButton, {},
                      QPoint(8, section->thumbnailsToggle()->height() / 2));
    QCOMPARE(f.store.boolValue(f.key("ShowThumbnails"), true), false);
    // Without thumbnails the style has no effect, as the caption below tells, so its picker is
    // disabled.
    QVERIFY(!section->progressPicker()->isEnabled());
    QCOMPARE(section->caption()->text(),
             QStringLiteral("Thumbnails off: rows show a photo / movie icon and a progress ring."));
    // Emitting the signal by hand works even while the picker is disabled, so storing a pick can
    // be checked in this state too.
    Q_EMIT section->progressPicker()->activated(0);
    QCOMPARE(f.store.stringValue(f.key("ProgressStyle")), QStringLiteral("bar"));
}

// Each cast gives null for any other type, so the casts check the order as well as the presence of
// the sections.
void TestQN7UploadSettings::formHoldsFiveSectionsInOrder()
{
    Fixture f;
    QN7UploadStation &s = f.make();
    QN7UploadForm form(&s);
    const QList<QWidget *> sections = form.sections();
    QCOMPARE(sections.size(), 5);
    auto *account = qobject_cast<QN7UploadAccountSection *>(sections.at(0));
    QVERIFY(account);
    QVERIFY(account->runningToggle());
    QVERIFY(qobject_cast<QN7UploadFoldersSection *>(sections.at(1)));
    QVERIFY(qobject_cast<QN7UploadAddFilesSection *>(sections.at(2)));
    QVERIFY(qobject_cast<QN7UploadQueueSection *>(sections.at(3)));
    QVERIFY(qobject_cast<QN7UploadAdvancedSection *>(sections.at(4)));
    // The display section is not part of this form, not even nested inside another section, since
    // findChildren searches at every depth.
    QVERIFY(form.findChildren<QN7UploadDisplaySection *>().isEmpty());
}

QTEST_MAIN(TestQN7UploadSettings)
#include "tst_QN7UploadSettings.moc"
