// The built program against what it finds on disk at start and what a kill -9 leaves: a done
// index that is not a file of its own, done records of the last second before a crash, a damaged
// settings file, and a thumbnail helper and its temporary file at a crash.

#include "TestPrerequisite.h"
#include "AppUser.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QByteArray photoBytes(const QString &name)
{
    return QByteArray("\xff\xd8\xff\xe0 photo ") + name.toUtf8();
}

bool stop(QProcess &app)
{
    ::kill(pid_t(app.processId()), SIGTERM);
    return app.waitForFinished(20000) && app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0;
}

// A field of /proc/<pid>/status in kB ("VmHWM": the most the process ever held).
qint64 statusKB(qint64 pid, const char *field)
{
    const QList<QByteArray> lines = TestFiles::read(QStringLiteral("/proc/%1/status").arg(pid)).split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The children of pid that run the given program name.
QList<qint64> childrenNamed(qint64 pid, const QByteArray &comm)
{
    QList<qint64> out;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 child = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QByteArray stat = TestFiles::read(QStringLiteral("/proc/%1/stat").arg(child));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid &&
            TestFiles::read(QStringLiteral("/proc/%1/comm").arg(child)).trimmed() == comm)
            out << child;
    }
    return out;
}

// Running, and not a zombie waiting to be reaped.
bool isAlive(qint64 pid)
{
    const QByteArray stat = TestFiles::read(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z' && stat.at(close + 2) != 'X';
}

QJsonObject indexIn(const AppUser &user)
{
    return QJsonDocument::fromJson(
               TestFiles::read(user.root.filePath(QStringLiteral("data/VellHttpUploader/DoneIndex-qn7.json"))))
        .object();
}

} // namespace

class TestDurableState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A FIFO, a link to /dev/zero or a 300 MB file in the done index's place: the program starts
    // and uploads as ever, stays small, says what it found and moves it aside, and ends on
    // SIGTERM.
    void doneIndexThatIsNotOursDoesNotHoldTheStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("300 MB") << "large";
    }

    void doneIndexThatIsNotOursDoesNotHoldTheStart()
    {
        QFETCH(QString, kind);
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        AppUser user;
        QVERIFY(user.setUp(server, {}));
        const QString index = user.root.filePath(QStringLiteral("data/VellHttpUploader/DoneIndex-qn7.json"));
        QVERIFY(QDir().mkpath(QFileInfo(index).absolutePath()));
        const QByteArray native = QFile::encodeName(index);
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == "zero") {
            QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
        } else {
            QFile f(index);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(300LL * 1000 * 1000));
        }
        TestFiles::write(user.uploadFolder() + QStringLiteral("/a.jpg"), photoBytes(QStringLiteral("a.jpg")));

        QProcess app;
        user.start(app);
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(user.doneFolder() + QStringLiteral("/a.jpg")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(TestFiles::read(user.logFile()).contains("is unreadable"), 10000);
        const QByteArray log = TestFiles::read(user.logFile());
        QVERIFY2(log.contains("[E] [upload] [qn7] Done index " + native + " is unreadable"), log.constData());
        const qint64 peakKB = statusKB(app.processId(), "VmHWM");
        QVERIFY2(peakKB > 0 && peakKB < 250 * 1024, qPrintable(QString::number(peakKB)));
        QVERIFY(!QDir(QFileInfo(index).absolutePath())
                     .entryList({QStringLiteral("DoneIndex-qn7.json.broken-*")}, QDir::AllEntries | QDir::System)
                     .isEmpty());
        QVERIFY(stop(app));
        // The record of a.jpg went into a fresh index in the old one's place.
        QVERIFY(indexIn(user).contains(QStringLiteral("a.jpg")));
    }

    // Killed with SIGKILL right after the last of 20 moves into the done folder was reported,
    // before the delayed save: the next start has every record, and folds the journal into the
    // index.
    void killedRightAfterMovesKeepsEveryRecord()
    {
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        AppUser user;
        QVERIFY(user.setUp(server, {{QStringLiteral("prefUploadSet_qn7_MaxConcurrentPhotos"), 8}}));
        constexpr int count = 20;
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names << QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            TestFiles::write(user.uploadFolder() + u'/' + names.last(), photoBytes(names.last()));
        }

        QProcess first;
        user.start(first);
        QVERIFY(first.waitForStarted());
        // Killed as soon as the program has reported the last move ("QN7 OK" follows it).
        QElapsedTimer clock;
        clock.start();
        while (TestFiles::read(user.logFile()).count("] QN7 OK ") < count && clock.elapsed() < 40000)
            QTest::qWait(2); // the test's server answers on this thread
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(filesIn(user.doneFolder()), names);
        QVERIFY2(indexIn(user).size() < count, "the delayed save ran before the kill: nothing was tested");

        QProcess second;
        user.start(second);
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(indexIn(user).size() == count, 20000);
        QVERIFY(stop(second));
        QStringList recorded = indexIn(user).keys();
        recorded.sort();
        QCOMPARE(recorded, names);
        QCOMPARE(
            TestFiles::read(user.root.filePath(QStringLiteral("data/VellHttpUploader/DoneIndex-qn7.json.journal"))),
            QByteArray());
    }

    // A settings file that cannot be used is said at error when the program starts. The program
    // then runs on its built-in settings, whose service address is not on this machine: it runs
    // without a network of its own, so nothing can leave it.
    void damagedSettingsAreSaidAtStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not JSON") << "json";
        QTest::newRow("fifo") << "fifo";
    }

    void damagedSettingsAreSaidAtStart()
    {
        QFETCH(QString, kind);
        TestHttpServer server;
        AppUser user;
        QVERIFY(user.setUp(server, {}));
        QVERIFY(QFile::remove(user.settingsFile()));
        if (kind == "json")
            TestFiles::write(user.settingsFile(), "{ not json");
        else
            QCOMPARE(::mkfifo(QFile::encodeName(user.settingsFile()).constData(), 0600), 0);

        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            VELL_CANNOT_RUN("no private network namespace here (unshare -n)");

        QProcess app;
        app.setProcessEnvironment(user.env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral(VELL_APP_BINARY)});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(TestFiles::read(user.logFile()).contains("[E] [app] settings file is damaged: "),
                                 20000);
        const QByteArray log = TestFiles::read(user.logFile());
        QVERIFY2(log.contains("the built-in settings are used until they are set again"), log.constData());
        QVERIFY(stop(app));
    }

    // A kill -9 while the helper makes a thumbnail takes the helper with it; the next start
    // removes the temporary files such a crash leaves, and nothing else.
    void thumbnailHelperDiesWithTheProgram()
    {
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        AppUser user;
        QVERIFY(user.setUp(server, {}));
        user.env.insert(QStringLiteral("VELL_THUMBNAIL_HELPER"), QStringLiteral(VELL_THUMBNAIL_HELPER));
        user.env.insert(QStringLiteral("VELL_THUMBNAIL_TEST_HANG"), QStringLiteral("1"));
        const QString upload = user.uploadFolder();
        const QString leftover = upload + QStringLiteral("/.old.mp4.0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a.jpg");
        const QString nested = upload + QStringLiteral("/2024/.x.mp4.0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1b.jpg");
        const QString notOurs = upload + QStringLiteral("/.keep.jpg");
        TestFiles::write(leftover, "half a jpeg");
        TestFiles::write(nested, "half a jpeg");
        TestFiles::write(notOurs, "someone else's");
        // Sized by the literal: it holds NUL bytes.
        static constexpr char movie[] = "\0\0\0\x18"
                                        "ftypmp42 fake movie";
        TestFiles::write(upload + QStringLiteral("/clip.mp4"), QByteArray(movie, sizeof movie - 1));

        QProcess app;
        user.start(app);
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(leftover) && !QFile::exists(nested), 10000);
        QVERIFY(QFile::exists(notOurs));
        QTRY_VERIFY_WITH_TIMEOUT(TestFiles::read(user.logFile()).contains("unfinished thumbnail file(s)"), 10000);

        // The movie waits 30 s for its thumbnail before one is made.
        QList<qint64> helpers;
        QTRY_VERIFY_WITH_TIMEOUT(!(helpers = childrenNamed(app.processId(), "vell-thumbnail")).isEmpty(), 60000);
        ::kill(pid_t(app.processId()), SIGKILL);
        QVERIFY(app.waitForFinished(20000));
        QTRY_VERIFY_WITH_TIMEOUT(!isAlive(helpers.first()), 5000);
    }
};

QTEST_GUILESS_MAIN(TestDurableState)
#include "tst_DurableState.moc"
