#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The application, started with a private home, writes its banner as the first line of its
    // log file and ends cleanly on SIGTERM.
    void bannerIsTheFirstLogLineAndSigtermQuits()
    {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        for (const char *v : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.remove(QString::fromLatin1(v));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(VELL_APP_BINARY), {});
        QVERIFY(app.waitForStarted());
        const QString logFile = home.path() + QStringLiteral("/.local/state/Vell/VellHttpUploader.log");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(logFile).size() > 0, 20000);

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);

        QFile f(logFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QVERIFY(lines.size() >= 2);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[I\\] \\[app\\] "
                                                   "VellHttpUploader \\S+ starting"))
                     .match(QString::fromUtf8(lines[0]))
                     .hasMatch(),
                 lines[0].constData());
        // The console gets the same lines.
        QVERIFY(app.readAllStandardOutput().contains("[I] [app] VellHttpUploader"));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_Startup.moc"
