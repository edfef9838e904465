/*
 * Runs real processes to check that a new program starts only once an old one has ended. Each test
 * builds a scene of a sleep process as the old one and a shell script as the new one, then
 * launches a waiting shell between them. The script writes a marker file when it runs, so the
 * marker's text or absence tells what happened. The waiting shell is followed by its process id
 * through /proc, which ties these checks to Linux.
 */
#include "Relauncher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Whether a process still runs (a zombie nobody reaped has ended).
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The name in parentheses may itself hold spaces or a closing parenthesis, so the last one is
    // sought. In "42 (sleep) S 1" the state letter stands two characters after it.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A stand-in for the new copy at an awkward path; it records how it was started and whether
// the old process was still there.
QString writeNewCopy(const QTemporaryDir &dir, qint64 oldPid, const QString &marker)
{
    const QString folder = dir.filePath(QStringLiteral("it's \"new\" $HOME `x`"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Vell $1 Http; rm -rf x.sh");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QStringLiteral("#!/bin/sh\nif kill -0 %1 2>/dev/null; then s=alive; else s=gone; fi\n"
                              "printf '%s|%s|%s' \"$0\" \"$#\" \"$s\" > '%2'\n")
                   .arg(oldPid)
                   .arg(marker)
                   .toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// An "old process" (sleep) and the new copy that waits for it, in a folder of their own.
struct Scene {
    QTemporaryDir dir;
    QProcess old;
    QString marker;
    QString program;

    explicit Scene(const QString &oldSeconds)
    {
        old.start(QStringLiteral("sleep"), {oldSeconds});
        // processId is 0 until the process has started, and both the script and the launch need
        // the real number.
        old.waitForStarted();
        marker = dir.filePath(QStringLiteral("marker"));
        program = writeNewCopy(dir, old.processId(), marker);
    }
    ~Scene()
    {
        old.kill();
        old.waitForFinished();
    }
    std::optional<qint64> launch(std::chrono::milliseconds bound)
    {
        return Relauncher::launch(program, old.processId(), bound);
    }
};

} // namespace

class tst_Relauncher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theScriptNeverHoldsTheProgram()
    {
        const QString script = Relauncher::script(4242);
        QCOMPARE(script, QStringLiteral("n=0; while kill -0 4242 2>/dev/null; do n=$((n+1)); if [ \"$n\" -gt 150 ]; "
                                        "then exit 1; fi; sleep 0.2; done; exec \"$0\""));
        // One round sleeps 0.2 s, so 1000 ms allow 5 rounds, and the 150 above stand for 30 s.
        QVERIFY(Relauncher::script(1, std::chrono::milliseconds(1000)).contains(QStringLiteral("-gt 5 ]")));
    }

    void theNewCopyStartsOnlyAfterTheOldEnded()
    {
        Scene scene(QStringLiteral("1.5"));
        QVERIFY(!scene.program.isEmpty());
        QVERIFY(scene.launch(std::chrono::seconds(20)));
        QTest::qWait(500);
        QCOMPARE(scene.old.state(), QProcess::Running);
        QVERIFY(!QFile::exists(scene.marker));
        // This also reaps the sleep. An ended process that nobody has reaped still answers kill
        // -0, so the shell would go on waiting for it.
        QVERIFY(scene.old.waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(readText(scene.marker), scene.program + QStringLiteral("|0|gone"), 20000);
    }

    void anOldProcessThatNeverEndsMakesItGiveUp()
    {
        Scene scene(QStringLiteral("600"));
        const auto shell = scene.launch(std::chrono::milliseconds(1000));
        QVERIFY(shell);
        QVERIFY(isRunning(*shell));
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(*shell), 20000);
        // A copy started by mistake gets time to write its marker before the marker is looked for.
        QTest::qWait(300);
        QVERIFY(!QFile::exists(scene.marker));
        QCOMPARE(scene.old.state(), QProcess::Running);
    }

    void aCancelledRelauncherStartsNothing()
    {
        Scene scene(QStringLiteral("1"));
        const auto shell = scene.launch(Relauncher::defaultBound);
        QVERIFY(shell);
        // The cancel comes while the old process still has about a second to run, so the shell is
        // still waiting.
        Relauncher::cancel(*shell);
        QVERIFY(scene.old.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(*shell), 10000);
        QTest::qWait(500);
        QVERIFY(!QFile::exists(scene.marker));
    }
};

QTEST_MAIN(tst_Relauncher)
#include "tst_Relauncher.moc"
