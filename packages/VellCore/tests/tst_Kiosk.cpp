// Kiosk full screen on the offscreen platform: covering the screen frameless and restoring each
// window exactly, repeated and stray calls, the Escape rules, windows leaving in either order or
// deleted in the mode, the attached object following its widget, and the exact log lines.
#include "KioskFullScreenModifier.h"
#include "KioskWindowController.h"
#include "RecordingLogSink.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Passed to each controller call and used again to pick messages out of the log, so lines logged
// under other categories do not disturb the exact comparisons.
const QString category = QStringLiteral("kiosk-test");

// The log writes coordinates with one decimal, and the fixed ".0" imitates that for whole numbers:
// QRect(120, 90, 400, 300) reads "(120.0, 90.0, 400.0, 300.0)".
QString rectText(const QRect &r)
{
    return QStringLiteral("(%1.0, %2.0, %3.0, %4.0)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// This is the whole screen, not the available part, so the mode must also cover any area reserved
// for panels.
QRect screenRect()
{
    return QGuiApplication::primaryScreen()->geometry();
}

// A titled window at a known place.
std::unique_ptr<QWidget> shownWindow(const QRect &geometry)
{
    auto window = std::make_unique<QWidget>();
    // Flags and geometry are set before show, since changing the flags of a visible widget hides
    // it.
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setGeometry(geometry);
    window->show();
    return window;
}

} // namespace

// The controller is used through static functions, so its record of windows outlives a single
// test. The init and cleanup slots run around each test and each data row, giving it a new log and
// checking that nothing stays behind.
class TestKiosk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void enterCoversTheScreenAndExitRestores();
    void repeatedEnterAndStrayExit();
    void alreadyFullScreenComesBackFullScreen();
    void escape_data();
    void escape();
    void twoWindowsLeaveInEitherOrder_data();
    void twoWindowsLeaveInEitherOrder();
    void windowDeletedInTheMode();
    void refitFollowsTheScreen();
    void modifierFollowsItsWidget();
    void modifierSwitchAndBinding();

private:
    std::shared_ptr<RecordingLogSink> m_log;
};

void TestKiosk::init()
{
    m_log = RecordingLogSink::install();
}

void TestKiosk::cleanup()
{
    // Waits instead of checking once, because a modifier lets go of its window after a delay. A
    // window still in the mode here would upset the counts in the next test.
    QTRY_COMPARE(KioskWindowController::activeCount(), 0);
}

void TestKiosk::enterCoversTheScreenAndExitRestores()
{
    const QRect place(120, 90, 400, 300);
    auto window = shownWindow(place);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Read back from the shown window instead of repeating the list, so the later comparison is
    // with what the window really had.
    const Qt::WindowFlags flags = window->windowFlags();

    KioskWindowController::enter(window.get(), {}, category);
    QCOMPARE(KioskWindowController::activeCount(), 1);
    QVERIFY(window->isVisible());
    QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(window->isFullScreen());
    QCOMPARE(window->geometry(), screenRect());
    // The record must describe the window as it was before enter, although it is read afterwards.
    // The last value is false because the empty callback means that Escape is not watched.
    QCOMPARE(KioskWindowController::saved(window.get()),
             (KioskWindowController::Saved{flags, place, Qt::WindowNoState, true, false}));
    // The whole list is compared, so an additional line would fail the test as well as a wrong
    // one.
    QCOMPARE(m_log->messages(category),
             QStringList{QStringLiteral("kiosk full screen ON — screen ") + rectText(screenRect()) +
                         QStringLiteral(" window ") + rectText(window->frameGeometry())});

    // Emptied so that the check further down sees just what exit writes.
    m_log->clear();
    KioskWindowController::exit(window.get(), category);
    QCOMPARE(KioskWindowController::activeCount(), 0);
    QCOMPARE(KioskWindowController::saved(window.get()), std::nullopt);
    QCOMPARE(window->windowFlags(), flags);
    QCOMPARE(window->geometry(), place);
    QCOMPARE(window->windowState(), Qt::WindowNoState);
    QVERIFY(window->isVisible());
    QCOMPARE(m_log->messages(category),
             QStringList{QStringLiteral("kiosk full screen OFF — window ") + rectText(window->frameGeometry())});
}

void TestKiosk::repeatedEnterAndStrayExit()
{
    const QRect place(10, 20, 300, 200);
    auto window = shownWindow(place);
    const Qt::WindowFlags flags = window->windowFlags();

    // This window was never entered, so exit must leave it untouched and write nothing.
    KioskWindowController::exit(window.get(), category);
    QCOMPARE(window->geometry(), place);
    QCOMPARE(window->windowFlags(), flags);
    QVERIFY(m_log->messages(category).isEmpty());

    KioskWindowController::enter(window.get(), {}, category);
    const auto first = KioskWindowController::saved(window.get());
    // By now the window is frameless and full screen. If this call saved the state again, exit
    // would "restore" exactly that and the real place would be lost. The call also brings a
    // callback, and the record must still equal the first one.
    KioskWindowController::enter(
        window.get(), [] {}, category);
    QCOMPARE(KioskWindowController::saved(window.get()), first);
    QCOMPARE(m_log->messages(category).size(), 1);

    // A child widget stands for its window.
    auto *child = new QPushButton(QStringLiteral("x"), window.get());
    KioskWindowController::exit(child, category);
    QCOMPARE(window->geometry(), place);
    // The child's call has already taken the window out, so this is a stray exit again. Two
    // messages remain in total, one ON and one OFF.
    KioskWindowController::exit(window.get(), category);
    QCOMPARE(m_log->messages(category).size(), 2);
}

void TestKiosk::alreadyFullScreenComesBackFullScreen()
{
    QWidget window;
    window.showFullScreen();
    // The flags are taken while the window is already full screen but has not entered the mode.
    // Exit has to bring back this earlier state; simply showing the window at normal size would be
    // wrong here.
    const Qt::WindowFlags flags = window.windowFlags();
    KioskWindowController::enter(&window, {}, category);
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    KioskWindowController::exit(&window, category);
    QCOMPARE(window.windowFlags(), flags);
    QVERIFY(window.isFullScreen());
}

void TestKiosk::escape_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("focus"); // "", "line", "readonly"; "sheet": the dialog is window-modal
    QTest::addColumn<bool>("modalDialog");
    QTest::addColumn<bool>("watchesEscape");
    QTest::addColumn<bool>("leaves");

    // A value streamed into a row must have exactly the type of its column, which is why this is a
    // typed empty set and why the keys are cast to int and the single modifiers wrapped.
    const Qt::KeyboardModifiers none;
    QTest::newRow("plain Escape leaves") << int(Qt::Key_Escape) << none << "" << false << true << true;
    QTest::newRow("focus on a read-only text leaves")
        << int(Qt::Key_Escape) << none << "readonly" << false << true << true;
    QTest::newRow("Shift") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "" << false << true
                           << false;
    QTest::newRow("Ctrl") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ControlModifier) << "" << false << true
                          << false;
    QTest::newRow("Alt") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::AltModifier) << "" << false << true
                         << false;
    QTest::newRow("Meta") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::MetaModifier) << "" << false << true
                          << false;
    // This row and those after it differ from the plain one in a single circumstance that must
    // keep the window in the mode. The read-only text above is the counterpart: it has the focus
    // too, but nothing is being edited.
    QTest::newRow("text field being edited") << int(Qt::Key_Escape) << none << "line" << false << true << false;
    QTest::newRow("modal dialog over the window") << int(Qt::Key_Escape) << none << "" << true << true << false;
    QTest::newRow("window-modal dialog over it") << int(Qt::Key_Escape) << none << "sheet" << true << true << false;
    QTest::newRow("another key") << int(Qt::Key_Q) << none << "" << false << true << false;
    QTest::newRow("Escape not watched") << int(Qt::Key_Escape) << none << "" << false << false << false;
}

void TestKiosk::escape()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, focus);
    QFETCH(bool, modalDialog);
    QFETCH(bool, watchesEscape);
    QFETCH(bool, leaves);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *line = new QLineEdit(&window);
    auto *text = new QTextEdit(&window);
    text->setReadOnly(true);
    auto *button = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(line);
    layout->addWidget(text);
    layout->addWidget(button);
    window.setGeometry(50, 50, 300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget *focused = button;
    if (focus == u"line")
        focused = line;
    else if (focus == u"readonly")
        focused = text;
    // Set explicitly because the focus could otherwise land on the line edit, the first field in
    // the layout, and editing there blocks leaving.
    focused->setFocus();

    int escapes = 0;
    std::function<void()> onEscape;
    // Without a watcher the function stays empty, and that is how enter learns not to watch
    // Escape. With one, the callback itself calls exit, so the window leaves the mode while the
    // key is still being dealt with.
    if (watchesEscape)
        onEscape = [&] {
            ++escapes;
            KioskWindowController::exit(&window, category);
        };
    KioskWindowController::enter(&window, onEscape, category);

    // Declared after the window and therefore destroyed before it. That matters because the window
    // is also its parent and would otherwise delete it a second time.
    std::unique_ptr<QDialog> dialog;
    if (modalDialog) {
        dialog = std::make_unique<QDialog>(&window);
        // Window-modal blocks just the parent window, while setModal blocks the whole application.
        // Both must hold Escape back.
        if (focus == u"sheet")
            dialog->setWindowModality(Qt::WindowModal);
        else
            dialog->setModal(true);
        dialog->show();
        // The key must not be sent before Qt counts the dialog as the active modal one, or the
        // rows would test a window with nothing over it.
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog.get());
    }

    // The rules themselves, then the way a key really comes: through the window.
    const QKeyEvent press(QEvent::KeyPress, key, modifiers);
    // The return value says whether the key was accepted. The callback is awaited rather than
    // expected at once, so it may also arrive through the event loop.
    QCOMPARE(KioskWindowController::handleEscape(&window, &press), leaves);
    if (leaves) {
        QTRY_COMPARE(escapes, 1);
        // The direct call has taken the window out of the mode, so it enters again for the second
        // route. That is why the count is 1 above and 2 below.
        KioskWindowController::enter(&window, onEscape, category);
    }
    // Drops the lines from the first round and the new entry, so that the first message afterwards
    // belongs to the key press.
    m_log->clear();
    QTest::keyClick(window.windowHandle(), Qt::Key(key), modifiers);
    if (leaves) {
        QTRY_COMPARE(escapes, 2);
        QCOMPARE(KioskWindowController::activeCount(), 0);
        QCOMPARE(m_log->messages(category).first(), QStringLiteral("kiosk: Esc pressed — leaving"));
    } else {
        // There is no event to wait for when nothing should happen, so a late callback gets 50 ms
        // to show itself before the count is taken.
        QTest::qWait(50);
        QCOMPARE(escapes, 0);
        QCOMPARE(KioskWindowController::activeCount(), 1);
        QVERIFY(m_log->messages(category).isEmpty());
        dialog.reset();
        // The window is still in the mode in these rows, and cleanup expects none to be left.
        KioskWindowController::exit(&window, category);
    }
}

void TestKiosk::twoWindowsLeaveInEitherOrder_data()
{
    QTest::addColumn<bool>("firstLeavesFirst");
    QTest::newRow("in order") << true;
    QTest::newRow("out of order") << false;
}

void TestKiosk::twoWindowsLeaveInEitherOrder()
{
    QFETCH(bool, firstLeavesFirst);
    const QRect placeA(10, 10, 200, 150);
    const QRect placeB(300, 200, 250, 120);
    auto a = shownWindow(placeA);
    auto b = std::make_unique<QWidget>();
    // Different flags and a different place from the first window, so mixing up the two saved
    // records would show in the final comparisons.
    b->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    b->setGeometry(placeB);
    b->show();
    const Qt::WindowFlags flagsA = a->windowFlags();
    const Qt::WindowFlags flagsB = b->windowFlags();

    KioskWindowController::enter(a.get(), {}, category);
    KioskWindowController::enter(b.get(), {}, category);
    QCOMPARE(KioskWindowController::activeCount(), 2);

    // Both rows enter a and then b; this choice changes just the order of leaving. In the second
    // row b goes first.
    QWidget *first = firstLeavesFirst ? a.get() : b.get();
    QWidget *second = firstLeavesFirst ? b.get() : a.get();
    KioskWindowController::exit(first, category);
    QCOMPARE(KioskWindowController::activeCount(), 1);
    // The window that stays must not be pulled out of full screen by the other one's exit.
    QVERIFY(second->isFullScreen());
    KioskWindowController::exit(second, category);
    QCOMPARE(KioskWindowController::activeCount(), 0);

    QCOMPARE(a->windowFlags(), flagsA);
    QCOMPARE(a->geometry(), placeA);
    QCOMPARE(b->windowFlags(), flagsB);
    QCOMPARE(b->geometry(), placeB);
}

void TestKiosk::windowDeletedInTheMode()
{
    // A plain pointer, because the test deletes the window itself while it is in the mode.
    auto *doomed = new QWidget;
    doomed->show();
    KioskWindowController::enter(
        doomed, [] {}, category);
    QCOMPARE(KioskWindowController::activeCount(), 1);
    delete doomed;
    // Checked without waiting: the entry has to vanish with the deletion itself, not at some later
    // turn of the event loop.
    QCOMPARE(KioskWindowController::activeCount(), 0);

    // Whatever address a new window gets, it is not taken for the deleted one.
    auto later = std::make_unique<QWidget>();
    later->setGeometry(40, 40, 200, 100);
    later->show();
    QCOMPARE(KioskWindowController::saved(later.get()), std::nullopt);
    m_log->clear();
    KioskWindowController::enter(later.get(), {}, category);
    // One message proves that this was treated as a new entry, since a repeated enter writes
    // nothing.
    QCOMPARE(m_log->messages(category).size(), 1);
    KioskWindowController::exit(later.get(), category);
    QCOMPARE(later->geometry(), QRect(40, 40, 200, 100));
}

void TestKiosk::refitFollowsTheScreen()
{
    auto window = shownWindow(QRect(30, 30, 200, 200));
    KioskWindowController::enter(window.get(), {}, category);
    // Moves the window off the screen's shape on purpose, so that refit has something to correct.
    // The saved place must not pick up this detour: exit goes back to (30, 30), not (5, 5).
    window->setGeometry(5, 5, 100, 100);
    KioskWindowController::refit(window.get());
    QCOMPARE(window->geometry(), screenRect());
    KioskWindowController::exit(window.get(), category);
    QCOMPARE(window->geometry(), QRect(30, 30, 200, 200));
}

void TestKiosk::modifierFollowsItsWidget()
{
    auto a = shownWindow(QRect(10, 10, 300, 200));
    auto b = shownWindow(QRect(400, 10, 300, 200));
    auto *content = new QWidget(a.get());
    content->show();
    auto *modifier = fullScreenKiosk(content, true, category);
    // Awaited because the modifier need not enter during the call that attaches it.
    QTRY_VERIFY(KioskWindowController::saved(a.get()));
    QCOMPARE(modifier->window(), a.get());

    // Into another window: that one enters; the first leaves after the delay.
    content->setParent(b.get());
    // Changing the parent hides a widget, so it is shown again after each move.
    content->show();
    QTRY_VERIFY(KioskWindowController::saved(b.get()));
    // For a while both windows are in the mode. The old one lingers for the delay, which lets a
    // widget that is moved about briefly return without its window flickering out and in.
    QVERIFY(KioskWindowController::saved(a.get()));
    QTRY_COMPARE(KioskWindowController::saved(a.get()), std::nullopt);
    QCOMPARE(a->geometry(), QRect(10, 10, 300, 200));

    // Away and back within the delay: the window stays in the mode.
    auto *holder = new QWidget(a.get());
    holder->show();
    content->setParent(holder);
    content->show();
    QTRY_VERIFY(KioskWindowController::saved(a.get()));
    content->setParent(b.get());
    content->show();
    // Twice the delay, so the leaving of b that began when the content moved away would have
    // happened by now if the return had not called it off.
    QTest::qWait(KioskFullScreenModifier::leaveDelayMs * 2);
    QVERIFY(KioskWindowController::saved(b.get()));
    QTRY_COMPARE(KioskWindowController::saved(a.get()), std::nullopt);

    // An ancestor's move counts: the holder goes into b, with the content inside.
    content->setParent(holder);
    content->show();
    QTRY_VERIFY(KioskWindowController::saved(a.get()));
    // The content's own parent stays the same here, since only the holder moves. The modifier must
    // therefore notice changes further up the chain of parents.
    holder->setParent(b.get());
    holder->show();
    QTRY_COMPARE(KioskWindowController::saved(a.get()), std::nullopt);
    QVERIFY(KioskWindowController::saved(b.get()));

    // The widget deleted: its window leaves after the delay.
    delete content;
    // The window is still in the mode right after the deletion, so the delayed leaving cannot
    // depend on the content being alive.
    QVERIFY(KioskWindowController::saved(b.get()));
    QTRY_COMPARE(KioskWindowController::saved(b.get()), std::nullopt);
    QCOMPARE(b->geometry(), QRect(400, 10, 300, 200));
}

void TestKiosk::modifierSwitchAndBinding()
{
    auto window = shownWindow(QRect(20, 20, 300, 200));
    auto *plain = new QWidget(window.get());
    plain->show();
    auto *modifier = fullScreenKiosk(plain, false, category);
    // Gives the event loop time for anything queued during attaching. A modifier that starts
    // switched off must not enter.
    QTest::qWait(20);
    QCOMPARE(KioskWindowController::activeCount(), 0);
    QSignalSpy changes(modifier, &KioskFullScreenModifier::isOnChanged);
    modifier->setOn(true);
    // Setting the same value again is no change and sends no signal, hence a count of 1.
    modifier->setOn(true);
    QCOMPARE(changes.size(), 1);
    // No waiting here or after switching off: on an attached widget setOn acts at once, and the
    // delay applies to a widget that moves away or is deleted.
    QVERIFY(KioskWindowController::saved(window.get()));
    // No Escape for the plain form.
    QVERIFY(!KioskWindowController::saved(window.get())->watchesEscape);
    modifier->setOn(false);
    QCOMPARE(KioskWindowController::activeCount(), 0);
    // Removed before the second modifier is attached to the same widget, so that just one of them
    // governs the window.
    delete modifier;

    // The binding form: Escape switches the mode off and tells the host.
    QList<bool> hostSaw;
    auto *bound = fullScreenKiosk(
        plain, true, true, [&](bool on) { hostSaw.append(on); }, category);
    QTRY_VERIFY(KioskWindowController::saved(window.get()));
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE(KioskWindowController::activeCount(), 0);
    // A single false: the host hears of the change made by Escape, but not of the initial state it
    // set itself.
    QCOMPARE(hostSaw, QList<bool>{false});
    QVERIFY(!bound->isOn());
    QCOMPARE(window->geometry(), QRect(20, 20, 300, 200));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestKiosk)
#include "tst_Kiosk.moc"
