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

} // namespace

class tst_Relauncher : public QObject {
    Q_OBJECT
private slots:
    void theScriptNeverHoldsTheProgram()
    {
        const QString script = Relauncher::script(4242);
        QCOMPARE(script, QStringLiteral("n=0; while kill -0 4242 2>/dev/null; do n=$((n+1)); if [ \"$n\" -gt 150 ]; "
                                        "then exit 1; fi; sleep 0.2; done; exec \"$0\""));
        QVERIFY(Relauncher::script(1, std::chrono::milliseconds(1000)).contains(QStringLiteral("-gt 5 ]")));
    }

    void theNewCopyStartsOnlyAfterTheOldEnded()
    {
        QTemporaryDir dir;
        QProcess old;
        old.start(QStringLiteral("sleep"), {QStringLiteral("1.5")});
        QVERIFY(old.waitForStarted());
        const QString marker = dir.filePath(QStringLiteral("marker"));
        const QString program = writeNewCopy(dir, old.processId(), marker);
        QVERIFY(!program.isEmpty());
        const auto shell = Relauncher::launch(program, old.processId(), std::chrono::seconds(20));
        QVERIFY(shell);
        QTest::qWait(500);
        QCOMPARE(old.state(), QProcess::Running);
        QVERIFY(!QFile::exists(marker));
        QVERIFY(old.waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(readText(marker), program + QStringLiteral("|0|gone"), 20000);
    }

    void anOldProcessThatNeverEndsMakesItGiveUp()
    {
        QTemporaryDir dir;
        QProcess old;
        old.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(old.waitForStarted());
        const QString marker = dir.filePath(QStringLiteral("marker"));
        const QString program = writeNewCopy(dir, old.processId(), marker);
        const auto shell = Relauncher::launch(program, old.processId(), std::chrono::milliseconds(1000));
        QVERIFY(shell);
        QVERIFY(isRunning(*shell));
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(*shell), 20000);
        QTest::qWait(300);
        QVERIFY(!QFile::exists(marker));
        old.kill();
        old.waitForFinished();
    }

    void aCancelledRelauncherStartsNothing()
    {
        QTemporaryDir dir;
        QProcess old;
        old.start(QStringLiteral("sleep"), {QStringLiteral("1")});
        QVERIFY(old.waitForStarted());
        const QString marker = dir.filePath(QStringLiteral("marker"));
        const auto shell = Relauncher::launch(writeNewCopy(dir, old.processId(), marker), old.processId());
        QVERIFY(shell);
        Relauncher::cancel(*shell);
        QVERIFY(old.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(*shell), 10000);
        QTest::qWait(500);
        QVERIFY(!QFile::exists(marker));
    }
};

QTEST_MAIN(tst_Relauncher)
#include "tst_Relauncher.moc"
