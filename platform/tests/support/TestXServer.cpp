#include "TestXServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Asked to end, a server that does not within a few seconds is killed, so that no test waits on
// it for ever.
void stopServer(pid_t pid)
{
    ::kill(pid, SIGTERM);
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0)
            return;
        QThread::msleep(10);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}
} // namespace

TestXServer::~TestXServer()
{
    if (m_pid > 0)
        stopServer(m_pid);
}

bool TestXServer::start()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return false;
    // Displays from a number of this process's own, so parallel tests rarely collide; a taken
    // one makes Xvfb exit at once and the next is tried.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int number = 100 + (int(::getpid()) + attempt * 7) % 800;
        const QString display = QStringLiteral(":%1").arg(number);
        if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            continue;
        const QByteArray program = xvfb.toLocal8Bit();
        const QByteArray displayArg = display.toLatin1();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A test that crashes or is killed takes its server with it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::execl(program.constData(), program.constData(), displayArg.constData(), "-nolisten", "tcp", "-screen",
                    "0", "1280x800x24", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (pid < 0)
            return false;
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        QDeadlineTimer deadline(15000);
        bool exited = false;
        while (!deadline.hasExpired() && !QFileInfo::exists(socket)) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                exited = true;
                break;
            }
            QThread::msleep(20);
        }
        if (exited)
            continue;
        if (!QFileInfo::exists(socket)) {
            stopServer(pid);
            return false;
        }
        m_pid = pid;
        m_display = display;
        qputenv("DISPLAY", displayArg);
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    return false;
}
