/*
 * Exercises the taskbar wish with and without X11. The main function starts a private X server
 * before the application object, and the tests that need X stop early when Qt is not on it. The
 * off-X11 test, when itself on X, runs this program again as a child on the offscreen platform and
 * judges its output. Window states are read back through skipsTaskbar and, where xprop is
 * installed, also by that separate process.
 */
#include "TaskbarEntry.h"
#include "TestPrerequisite.h"
#include "TestXServer.h"

#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

namespace {

// Set for the run of this program that stays on the offscreen platform.
const char *const offscreenVariable = "VELL_TEST_TASKBAR_OFFSCREEN";

// The window's states as another X client reads them.
QString xpropStates(QWindow *window)
{
    // The wait is bounded at 10 seconds, and an xprop that cannot start yields an empty string.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished(10000);
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

bool hasXprop()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty();
}

} // namespace

// Runs against a private Xvfb started before the application (see main below); without Xvfb
// it runs on the offscreen platform, where the wish is only kept.
class tst_TaskbarEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theWishIsKeptAndSignalledOnChange()
    {
        QWindow window;
        TaskbarEntry *entry = TaskbarEntry::of(&window);
        // A second request for the same window must find the first entry, since the wish is stored
        // in it.
        QCOMPARE(TaskbarEntry::of(&window), entry);
        QSignalSpy spy(entry, &TaskbarEntry::shownChanged);
        QVERIFY(entry->isShown());
        // An entry starts as shown, so this is no change and must stay silent.
        entry->setShown(true);
        QCOMPARE(spy.size(), 0);
        entry->setShown(false);
        entry->setShown(false);
        QCOMPARE(spy.size(), 1);
        QVERIFY(!entry->isShown());
    }

    void aWindowBuiltWithTheEntryOffSkipsTheTaskbar()
    {
        if (!TaskbarEntry::windowSystemHasHint())
            VELL_CANNOT_RUN("no X server (Xvfb) for this test");
        QMainWindow window;
        window.resize(200, 100);
        // Asking by widget creates the native window already here, so the state is first written
        // while the window is unmapped, then again at the Show event.
        TaskbarEntry::of(&window)->setShown(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(TaskbarEntry::skipsTaskbar(window.windowHandle()), std::optional<bool>(true));
        if (hasXprop())
            QVERIFY(xpropStates(window.windowHandle()).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));

        // Hidden and shown again, the state is written again before the window is mapped.
        window.hide();
        // Without this wait the next exposure check could be met by the old exposure, before the
        // window was really shown again.
        QTRY_VERIFY(!window.windowHandle()->isExposed());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(TaskbarEntry::skipsTaskbar(window.windowHandle()), std::optional<bool>(true));
    }

    void aWindowWithItsEntryKeepsIt()
    {
        if (!TaskbarEntry::windowSystemHasHint())
            VELL_CANNOT_RUN("no X server (Xvfb) for this test");
        QWindow window;
        window.resize(200, 100);
        TaskbarEntry::of(&window)->setShown(false);
        // The QWindow has no native window yet, so neither call writes anything; only the last
        // wish counts when it is shown.
        TaskbarEntry::of(&window)->setShown(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The expected value is false and not an empty optional, because X can be asked and the
        // atom is absent.
        QCOMPARE(TaskbarEntry::skipsTaskbar(&window), std::optional<bool>(false));
        if (hasXprop())
            QVERIFY(!xpropStates(&window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    }

    void offX11NothingIsAsked()
    {
        if (TaskbarEntry::windowSystemHasHint()) {
            // This process is on X: the offscreen platform is asked in a run of its own.
            QProcess child;
            child.setProcessChannelMode(QProcess::MergedChannels);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // This variable keeps the child's main from starting an X server. With the offscreen
            // platform set as well, the child finds no hint, takes the branch after this block and
            // starts no further child.
            environment.insert(QString::fromLatin1(offscreenVariable), QStringLiteral("1"));
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            child.setProcessEnvironment(environment);
            // The function name as argument makes Qt Test run this one test only.
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("offX11NothingIsAsked")});
            QVERIFY(child.waitForFinished(60000));
            const QString output = QString::fromLocal8Bit(child.readAll());
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
            // An exit code of 0 does not prove the test passed, as a skipped one ends that way
            // too; the PASS line does.
            QVERIFY2(output.contains(QStringLiteral("PASS   : tst_TaskbarEntry::offX11NothingIsAsked()")),
                     qPrintable(output));
            return;
        }
        QWindow window;
        TaskbarEntry::of(&window)->setShown(false);
        window.show();
        // Showing has created the platform window, so the empty answer comes from the lack of an X
        // connection, not of a handle.
        QCOMPARE(TaskbarEntry::skipsTaskbar(&window), std::nullopt);
    }
};

int main(int argc, char **argv)
{
    // Declared before the application, so it is destroyed after it and the server object outlives
    // Qt's connection.
    TestXServer x;
    if (!qEnvironmentVariableIsSet(offscreenVariable))
        x.start();
    QApplication app(argc, argv);
    tst_TaskbarEntry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TaskbarEntry.moc"
