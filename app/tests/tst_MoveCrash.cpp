#include "AppUser.h"
#include "QN7DoneIndex.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

// Every item below a folder, hidden ones included, relative to it.
QStringList everything(const QString &folder)
{
    QStringList all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(folder).relativeFilePath(it.next());
    all.sort();
    return all;
}

} // namespace

// The built program killed (as kill -9 does) at each step of a move into the done folder across
// file systems, then started again on the same home: every file ends exactly once in done, no
// hidden temporary stays in either folder, no move record stays, and every done file has its
// done record, also when the stop comes after the move, before its result is recorded as done.
class TestMoveCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedAtEachStepOfAMoveLeavesOneCopy_data()
    {
        QTest::addColumn<QString>("step");
        for (const char *step : {"answered", "journaled", "copying", "copied", "placed", "sourceRemoved", "reported"})
            QTest::newRow(step) << QString::fromLatin1(step);
    }

    void killedAtEachStepOfAMoveLeavesOneCopy()
    {
        QFETCH(QString, step);
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        AppUser user;
        QVERIFY(user.setUp(server, {}));
        // More than one copy buffer, so that a copy can be stopped half-way.
        const QByteArray photo = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(3 * 1024 * 1024, 'p');
        const QByteArray movie = QByteArray("\0\0\0\x18"
                                            "ftypmp42",
                                            12) +
                                 QByteArray(3 * 1024 * 1024, 'm');
        TestFiles::write(user.uploadFolder() + QStringLiteral("/2024/a.jpg"), photo);
        TestFiles::write(user.uploadFolder() + QStringLiteral("/clip.mp4"), movie);
        TestFiles::write(user.uploadFolder() + QStringLiteral("/clip.mp4.jpg"), photo + "thumb");
        TestFiles::write(user.doneFolder() + QStringLiteral("/clip.mp4"), "an older clip");

        QProcess first;
        QProcessEnvironment env = user.env;
        env.insert(QStringLiteral("VELL_TEST_MOVE_ACROSS"), QStringLiteral("1"));
        env.insert(QStringLiteral("VELL_TEST_STOP_AT"), step);
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QStringLiteral(VELL_APP_BINARY));
        QVERIFY(first.waitForStarted());
        // The service answers from this thread's event loop: wait without blocking it.
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 60000);
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);

        QProcess second;
        user.start(second);
        QVERIFY(second.waitForStarted());
        const QStringList expected{QStringLiteral("2024/a.jpg"), QStringLiteral("clip-1.mp4"),
                                   QStringLiteral("clip-1.mp4.jpg"), QStringLiteral("clip.mp4")};
        QTRY_VERIFY_WITH_TIMEOUT(everything(user.doneFolder()) == expected, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(everything(user.uploadFolder()).isEmpty(), 20000);
        QTest::qWait(500); // anything stray would show now
        ::kill(pid_t(second.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);

        QCOMPARE(everything(user.doneFolder()), expected);
        QCOMPARE(everything(user.uploadFolder()), QStringList());
        QCOMPARE(TestFiles::read(user.doneFolder() + QStringLiteral("/2024/a.jpg")), photo);
        QCOMPARE(TestFiles::read(user.doneFolder() + QStringLiteral("/clip-1.mp4")), movie);
        const QString data = user.root.filePath(QStringLiteral("data/VellHttpUploader"));
        QCOMPARE(TestFiles::moveRecordsIn(data + QStringLiteral("/DoneMoves")), QStringList());

        QN7DoneIndex index(QUrl::fromLocalFile(data + QStringLiteral("/DoneIndex-qn7.json")));
        for (const QString &key :
             {QStringLiteral("2024/a.jpg"), QStringLiteral("clip-1.mp4"), QStringLiteral("clip-1.mp4.jpg")})
            QVERIFY2(index.record(key).has_value(), qPrintable(key));
    }
};

QTEST_GUILESS_MAIN(TestMoveCrash)
#include "tst_MoveCrash.moc"
