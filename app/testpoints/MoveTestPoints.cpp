// Linked only into VellHttpUploader-testpoints, the copy of the program that the crash tests and
// the crash soak start: never installed, never packaged. It reads these variables at start-up:
//   VELL_TEST_STOP_AT=<step>   the program kills itself (as kill -9 would) at that step of a move
//                              into the done folder (answered, started, journaled, copying, copied,
//                              placed, sourceRemoved, reported, recorded)
//   VELL_TEST_MOVE_ACROSS=1    every move acts as if the done folder lay on another file system
//   VELL_TEST_IMPORT_GATE=<path>  before each file an import copies, the program writes
//                              <path>.reached and waits while <path> exists
//   VELL_TEST_HOLD_GO=<path>   a later launch, answered "ok" by the running copy, writes
//                              <path>.reached and waits while <path> exists before its "go"
#include "QN7DoneMoveHooks.h"
#include "QN7ImportHooks.h"
#include "SingleInstanceGuard.h"

#include <QByteArray>
#include <QFile>
#include <QThread>
#include <QtGlobal>

#include <csignal>
#include <unistd.h>

namespace {

QByteArray &stopAt()
{
    static QByteArray step;
    return step;
}

void stopHere(QN7DoneMoveHooks::Step step, const QString &)
{
    if (stopAt() == QN7DoneMoveHooks::stepName(step))
        ::kill(::getpid(), SIGKILL);
}

QByteArray &importGate()
{
    static QByteArray path;
    return path;
}

void waitAtGate(const QString &)
{
    const QString gate = QFile::decodeName(importGate());
    QFile reached(gate + QStringLiteral(".reached"));
    if (reached.open(QIODevice::WriteOnly))
        reached.close();
    while (QFile::exists(gate))
        QThread::msleep(20);
}

QByteArray &goGate()
{
    static QByteArray path;
    return path;
}

void holdGo()
{
    const QString gate = QFile::decodeName(goGate());
    QFile reached(gate + QStringLiteral(".reached"));
    if (reached.open(QIODevice::WriteOnly))
        reached.close();
    while (QFile::exists(gate))
        QThread::msleep(20);
}

const bool installed = [] {
    stopAt() = qgetenv("VELL_TEST_STOP_AT");
    if (!stopAt().isEmpty())
        QN7DoneMoveHooks::hook().store(&stopHere);
    importGate() = qgetenv("VELL_TEST_IMPORT_GATE");
    if (!importGate().isEmpty())
        QN7ImportHooks::beforeCopy().store(&waitAtGate);
    goGate() = qgetenv("VELL_TEST_HOLD_GO");
    if (!goGate().isEmpty())
        SingleInstanceGuard::beforeGoHook().store(&holdGo);
    if (qEnvironmentVariableIntValue("VELL_TEST_MOVE_ACROSS") == 1)
        QN7DoneMoveHooks::moveAcross().store(true);
    return true;
}();

} // namespace
