// The application as main() puts it together: the look applied before the first window, the
// commands menu of the main window and its keys.

#include "AppShell.h"
#include "LoopbackNetwork.h"
#include "Appearance.h"
#include "CloseOrQuit.h"
#include "FrontSide.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "QN7UploadStatusLight.h"
#include "ReduceMotion.h"
#include "SettingsStore.h"
#include "ShellTestHooks.h"
#include "StatusLightStyle.h"
#include "UploadStatusIcon.h"
#include "UploaderModel.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

namespace {
// Remembers whether the palette was dark when the first top-level widget was shown.
class FirstShowWatcher : public QObject {
public:
    // Stays empty until a top-level widget is shown, so "no window came" can be told apart from
    // "the window came in the light look" (false).
    std::optional<bool> darkAtFirstShow;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Once a value is held, later shows are ignored, so the first window decides.
        if (event->type() == QEvent::Show && !darkAtFirstShow) {
            auto *widget = qobject_cast<QWidget *>(watched);
            // Child widgets get show events too; isWindow() lets only top-level ones count.
            if (widget && widget->isWindow())
                darkAtFirstShow = Appearance::isDark(QApplication::palette());
        }
        // False passes the event on to its receiver; true would swallow it.
        return false;
    }
};

// Looks one level deep for an exact text and gives nullptr when nothing matches.
QAction *commandNamed(MainWindow *window, const QString &text)
{
    for (QAction *menu : window->menuBar()->actions()) {
        if (!menu->menu())
            continue;
        for (QAction *action : menu->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}
} // namespace

// Qt Test runs the slots in the order they are declared, and they share one shell: the first test
// creates it in m_shell and the later ones use its window. A later test run by itself would find
// m_shell null.
class TestAppShell : public QObject {
    Q_OBJECT
    std::unique_ptr<AppShell> m_shell;

private Q_SLOTS:
    void initTestCase()
    {
        // As main() names it; the commands menu is titled with it.
        QCoreApplication::setApplicationName("VellHttpUploader");
        ReduceMotion::setEnabled(true);
        Appearance::captureSystemPalette();
        SettingsStore &store = SettingsStore::shared();
        // Nothing leaves this machine: the account check and the network monitor's probes go to
        // closed local ports.
        store.setValue("prefUploadSet_qn7_BaseURL", "http://127.0.0.1:9");
        LoopbackNetwork::apply(store);
        // This only stores the choice: the first test still finds a palette that is not dark, and
        // expects a dark one once the shell has started.
        store.setValue("prefAppearance", "dark");
    }
    void cleanupTestCase() { m_shell.reset(); }

    void darkLookBeforeTheFirstWindow();
    void busyCountFollowsTheLook();
    void commandsMenu();
    void addFilesKeyOpensTheChooser();
    void quitKeyIsUnbound();
    // Last: quitting ends this process's event loops.
    void quitCommandAsksNothing();
};

void TestAppShell::darkLookBeforeTheFirstWindow()
{
    // With a palette already dark, the check at the first show would prove nothing about the
    // shell.
    QVERIFY(!Appearance::isDark(QApplication::palette()));
    FirstShowWatcher watcher;
    // Installed on the application object, the filter sees the events of its widgets; it must be
    // in place before the shell can show one.
    qApp->installEventFilter(&watcher);
    LogCapture log;
    m_shell = std::make_unique<AppShell>(UploaderModel::shared(), SettingsStore::shared());
    m_shell->start();
    qApp->removeEventFilter(&watcher);
    // The offscreen platform has no tray: the window shows whatever the launch setting says.
    QVERIFY(m_shell->mainWindow() && m_shell->mainWindow()->isVisible());
    // Comes before the dereference below, as reading an empty optional is undefined.
    QVERIFY(watcher.darkAtFirstShow.has_value());
    QVERIFY(*watcher.darkAtFirstShow);
    QVERIFY(log.messages("app").contains("window shown at launch: no system tray"));
}

void TestAppShell::busyCountFollowsTheLook()
{
    MainWindow *window = m_shell->mainWindow();
    QVERIFY(window);
    UploadStatusIcon *icon = window->uploadStatusIcon();
    QCOMPARE(StatusLightStyle::inForce(icon->light()).busyCountColor,
             UploadStatusIcon::busyCountColor(Appearance::darkPalette()));
    Appearance::apply(Appearance::Mode::Light);
    // Retries while events are processed, so the new colour may arrive after apply() has returned.
    QTRY_COMPARE(StatusLightStyle::inForce(icon->light()).busyCountColor,
                 UploadStatusIcon::busyCountColor(Appearance::lightPalette()));
    // Were both colours equal, the two comparisons above would pass without the light following
    // anything.
    QVERIFY(UploadStatusIcon::busyCountColor(Appearance::lightPalette()) !=
            UploadStatusIcon::busyCountColor(Appearance::darkPalette()));
    // Puts back the dark look the shell started with, for the tests that follow.
    Appearance::apply(Appearance::Mode::Dark);
}

void TestAppShell::commandsMenu()
{
    MainWindow *window = m_shell->mainWindow();
    const QList<QAction *> menus = window->menuBar()->actions();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus.first()->text(), QStringLiteral("VellHttpUploader"));
    QStringList texts;
    for (QAction *action : menus.first()->menu()->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    QCOMPARE(texts, (QStringList{"About VellHttpUploader", "Add Files…", "Add Folder…", "Quit VellHttpUploader"}));
    // The list comparison above returns on a mismatch, so both commands are known to exist here.
    QCOMPARE(commandNamed(window, "Add Files…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QVERIFY(commandNamed(window, "Quit VellHttpUploader")->shortcut().isEmpty());
}

void TestAppShell::addFilesKeyOpensTheChooser()
{
    MainWindow *window = m_shell->mainWindow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *page = qobject_cast<FrontSide *>(window->uploadPage());
    QVERIFY(page);
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    // The null test comes first because the chooser may not exist yet on the early tries.
    QTRY_VERIFY(page->openChooser() && page->openChooser()->isVisible());
    QVERIFY(qobject_cast<QFileDialog *>(page->openChooser()));
    // An open chooser could keep the main window from becoming active in the next test.
    page->openChooser()->close();
}

void TestAppShell::quitKeyIsUnbound()
{
    MainWindow *window = m_shell->mainWindow();
    int asked = 0;
    ShellTestHooks::setCloseOrQuitAnswer([&](QWidget *) {
        ++asked;
        return CloseOrQuit::Choice::cancelled;
    });
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    // Something that must not happen can't be polled for, so a late question or quit gets 200 ms
    // to appear.
    QTest::qWait(200);
    QVERIFY(!CloseOrQuit::isQuitting());
    QCOMPARE(asked, 0);
    QVERIFY(quitting.isEmpty());
    QVERIFY(window->isVisible());
    // The answer captures the local counter by reference, so it must not outlive this function.
    ShellTestHooks::setCloseOrQuitAnswer({});
}

void TestAppShell::quitCommandAsksNothing()
{
    MainWindow *window = m_shell->mainWindow();
    int asked = 0;
    ShellTestHooks::setCloseOrQuitAnswer([&](QWidget *) {
        ++asked;
        // Had the question been asked, this answer would decline it.
        return CloseOrQuit::Choice::cancelled;
    });
    QAction *quit = commandNamed(window, "Quit VellHttpUploader");
    QVERIFY(quit);
    quit->trigger();
    // Checked with no event loop run in between, so trigger() itself has to set the quitting
    // state.
    QVERIFY(CloseOrQuit::isQuitting());
    QCOMPARE(asked, 0);
    ShellTestHooks::setCloseOrQuitAnswer({});
}

QTEST_MAIN(TestAppShell)
#include "tst_AppShell.moc"
