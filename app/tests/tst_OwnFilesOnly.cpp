// The built program touches nothing but its own files: start-up recovery leaves alone what a
// stale or damaged move record names outside forUpload and doneUpload, a linked records folder
// or lock file is never followed, the data files are the user's alone, and a folder that cannot
// be watched is said once while files still go out. A private home, a local service on
// 127.0.0.1.

#include "TestPrerequisite.h"
#include "AppUser.h"
#include "QN7FileIdentity.h"
#include "QN7MoveJournal.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

using TestFiles::read;
using TestFiles::write;

constexpr int slowMs = 60000;

int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestOwnFilesOnly : public QObject {
    Q_OBJECT

    AppUser m_user;
    TestHttpServer m_server;

    QByteArray log() const { return read(m_user.logFile()); }
    QString data() const { return m_user.root.filePath(QStringLiteral("data/VellHttpUploader")); }

    void start(QProcess &app, const QString &program = QStringLiteral(VELL_APP_BINARY),
               const QStringList &arguments = {})
    {
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_user.launch(app, m_user.env, program, arguments);
        QVERIFY(app.waitForStarted(slowMs));
    }

    void stop(QProcess &app)
    {
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(slowMs));
        QCOMPARE(app.exitCode(), 0);
    }

    bool started() const { return log().contains("═══  VellHttpUploader"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        QVERIFY(m_user.setUp(m_server, {{QStringLiteral("prefUploadSet_qn7_IsRunning"), false}}));
        QVERIFY(QDir().mkpath(m_user.uploadFolder()) && QDir().mkpath(m_user.doneFolder()));
    }

    void cleanup()
    {
        QFile::remove(m_user.logFile());
        QDir(data()).removeRecursively();
    }

    // A record whose file is gone from forUpload, whose target is someone's text and whose
    // "temporary" is someone's photo: the program once deleted the photo and sent the text.
    void recordNamingOutsideFilesIsSetAside()
    {
        const QString important = m_user.home() + QStringLiteral("/important.txt");
        const QString keep = m_user.home() + QStringLiteral("/Pictures/keep.jpg");
        write(important, "someone's text");
        write(keep, "someone's photo");
        const QString source = QDir::cleanPath(m_user.uploadFolder()) + QStringLiteral("/AB12_0001.jpg");
        const QN7MoveJournal::File f{source,
                                     QStringLiteral("AB12_0001.jpg"),
                                     QN7ItemKind::photo,
                                     QN7FileIdentity{1, 2, 3, 4},
                                     important,
                                     keep,
                                     std::nullopt};
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json");
        write(data() + QStringLiteral("/DoneMoves/") + name, QN7MoveJournal::encode({f}));

        QProcess app;
        start(app);
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("QN7 move record " + name.toUtf8() + " set aside"), slowMs);
        stop(app);
        QCOMPARE(read(important), QByteArray("someone's text"));
        QCOMPARE(read(keep), QByteArray("someone's photo"));
        QCOMPARE(QDir(m_user.uploadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(data() + QStringLiteral("/DoneMoves")).entryList(QDir::Files),
                 QStringList{name + QStringLiteral(".set-aside")});
        QCOMPARE(log().count("set aside"), 1);
    }

    // A records folder that is a link to the user's documents: once every *.json there was
    // deleted as an unreadable record.
    void linkedRecordsFolderIsLeftAlone()
    {
        const QString documents = m_user.home() + QStringLiteral("/Documents");
        write(documents + QStringLiteral("/letter.json"), "{\"to\": \"a friend\"}");
        write(documents + QStringLiteral("/") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                  QStringLiteral(".json"),
              "not a record");
        QVERIFY(QDir().mkpath(data()));
        QVERIFY(QFile::link(documents, data() + QStringLiteral("/DoneMoves")));

        QProcess app;
        start(app);
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("move records folder"), slowMs);
        stop(app);
        QCOMPARE(QDir(documents).entryList(QDir::Files).size(), 2);
        QVERIFY(log().contains("is a symbolic link"));
    }

    // A link in the lock file's place: once the pid was written over whatever it pointed to. Its
    // removal is said in the log file, once, after the run's first line (the guard speaks before
    // the log file may be opened).
    void linkedLockFileIsNotFollowed()
    {
        const QString important = m_user.home() + QStringLiteral("/important.txt");
        write(important, "someone's text");
        const QString lock = m_user.root.filePath(QStringLiteral("runtime/VellHttpUploader.lock"));
        QFile::remove(lock);
        QVERIFY(QFile::link(important, lock));
        QProcess app;
        start(app);
        QTRY_VERIFY_WITH_TIMEOUT(started(), slowMs);
        stop(app);
        QCOMPARE(read(important), QByteArray("someone's text"));
        QVERIFY(!QFileInfo(lock).isSymLink());
        const QByteArray said = "removed the symbolic link in the place of " + QFile::encodeName(lock);
        QVERIFY2(log().count(said) == 1, log().constData());
        QVERIFY(log().indexOf(said) > log().indexOf("═══  VellHttpUploader"));
    }

    // With inotify instances used up (a user namespace whose limit is 0), neither folder can be
    // watched: the log says so once for each, and a photo still goes out, found by the periodic
    // scan. The done index it leaves and its folder are the user's alone.
    void unwatchableFoldersAreSaidOnceAndFilesStillGo()
    {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            VELL_CANNOT_RUN("needs unshare (util-linux)");
        QProcess probe;
        probe.start(unshare, {QStringLiteral("-Ur"), QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("echo 0 > /proc/sys/user/max_inotify_instances")});
        if (!probe.waitForFinished(slowMs) || probe.exitCode() != 0)
            VELL_CANNOT_RUN("user namespaces with their own inotify limit are not available here");
        QVERIFY(m_user.writeSettings(m_server, {}));
        write(m_user.uploadFolder() + QStringLiteral("/AB12_0007.jpg"), "\xff\xd8\xff\xe0 a photo");

        QProcess app;
        start(app, unshare,
              {QStringLiteral("-Ur"), QStringLiteral("sh"), QStringLiteral("-c"),
               QStringLiteral("echo 0 > /proc/sys/user/max_inotify_instances && exec \"$0\""),
               QStringLiteral(VELL_APP_BINARY)});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_user.doneFolder() + QStringLiteral("/AB12_0007.jpg")), slowMs);
        const QString index = data() + QStringLiteral("/DoneIndex-qn7.json");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(index), slowMs);
        stop(app);
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("prefUploadSet_qn7_IsRunning"), false}}));
        const QByteArray text = log();
        QCOMPARE(text.count("QN7 cannot watch " + QDir::cleanPath(m_user.uploadFolder()).toUtf8()), 1);
        QCOMPARE(text.count("QN7 cannot watch " + QDir::cleanPath(m_user.doneFolder()).toUtf8()), 1);
        QVERIFY(text.contains("changes there are seen only by the periodic scan"));
        QCOMPARE(modeOf(index), 0600);
        QCOMPARE(modeOf(data()), 0700);
    }
};

QTEST_GUILESS_MAIN(TestOwnFilesOnly)
#include "tst_OwnFilesOnly.moc"
