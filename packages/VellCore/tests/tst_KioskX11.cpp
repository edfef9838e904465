// Kiosk full screen under a real X server (Xvfb, started by this test and ended by it): the
// frameless window takes the keyboard focus, covers the screen without a window manager placing
// it, takes keys typed into it, and comes back exactly. Needs Xvfb.
#include "TestPrerequisite.h"
#include "KioskWindowController.h"
#include "RecordingLogSink.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString category = QStringLiteral("kiosk-x11");

// Starts Xvfb on a free display it picks itself (-displayfd) and returns its pid, or -1.
pid_t startXvfb(QByteArray *display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        close(fds[0]);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        const QByteArray fd = QByteArray::number(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    QByteArray number;
    pollfd waitFor{fds[0], POLLIN, 0};
    while (poll(&waitFor, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.isEmpty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    *display = ':' + number;
    return pid;
}

bool haveX = false;

} // namespace

class TestKioskX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void frameless_window_takes_focus_and_comes_back();
};

void TestKioskX11::initTestCase()
{
    if (!haveX)
        VELL_CANNOT_RUN("Xvfb is not installed");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestKioskX11::frameless_window_takes_focus_and_comes_back()
{
    auto log = RecordingLogSink::install();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(screen, QRect(0, 0, 1024, 768));

    QWidget window;
    auto *line = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(line);
    const QRect place(100, 80, 320, 200);
    window.setGeometry(place);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const Qt::WindowFlags flags = window.windowFlags();

    int escapes = 0;
    KioskWindowController::enter(
        &window,
        [&] {
            ++escapes;
            KioskWindowController::exit(&window, category);
        },
        category);
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // No window manager runs: the window covers the screen because it was placed there.
    QTRY_COMPARE(window.geometry(), screen);
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 10000);

    // Typing reaches the focused text field, and Escape there belongs to the field.
    line->setFocus();
    for (char c : {'a', 'b', 'c'})
        QTest::keyClick(window.windowHandle(), c);
    QCOMPARE(line->text(), QStringLiteral("abc"));
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    QTest::qWait(50);
    QCOMPARE(escapes, 0);

    line->clearFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE(escapes, 1);
    QCOMPARE(KioskWindowController::activeCount(), 0);
    QCOMPARE(window.windowFlags(), flags);
    QTRY_COMPARE(window.geometry(), place);
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 10000);
    const QStringList lines = log->messages(category);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("kiosk full screen ON — screen (0.0, 0.0, 1024.0, 768.0) window (")));
    QCOMPARE(lines.at(1), QStringLiteral("kiosk: Esc pressed — leaving"));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("kiosk full screen OFF — window (")));
}

int main(int argc, char **argv)
{
    QByteArray display;
    const pid_t xvfb = startXvfb(&display);
    haveX = xvfb > 0;
    if (haveX) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int result;
    {
        QApplication app(argc, argv);
        TestKioskX11 test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (haveX) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return result;
}

#include "tst_KioskX11.moc"
