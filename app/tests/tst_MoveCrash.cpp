#include "TestPrerequisite.h"
#include "AppUser.h"
#include "QN7DoneIndex.h"
#include "QN7MoveJournal.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <optional>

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

// Starts the program as `user`, stopping itself at `step` of its first move (across file
// systems when `across`), and waits until it is gone.
void runUntilStopped(const AppUser &user, const QString &step, bool across, QProcess &app)
{
    QProcessEnvironment env = user.env;
    if (across)
        env.insert(QStringLiteral("VELL_TEST_MOVE_ACROSS"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELL_TEST_STOP_AT"), step);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VELL_TESTPOINTS_BINARY));
}

// The requests that carried a file of that name.
int postsOf(const TestHttpServer &server, const QByteArray &name)
{
    int n = 0;
    for (const TestHttpServer::Request &r : server.requests())
        n += r.body.contains("filename=\"" + name + "\"") ? 1 : 0;
    return n;
}

// One system call of a trace made with strace -f -y: its text as it began, and where in the
// trace it began and ended (a call of one thread cut by another's is "unfinished", then
// "resumed").
struct Call {
    QString text;
    qsizetype began = 0;
    qsizetype ended = 0;
};

QList<Call> callsIn(const QString &traceFile)
{
    QFile f(traceFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QList<Call> calls;
    QHash<QString, qsizetype> unfinished; // thread -> its call's place in `calls`
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QString thread = line.section(QLatin1Char(' '), 0, 0);
        if (line.contains(QStringLiteral(" resumed>"))) {
            if (const auto it = unfinished.constFind(thread); it != unfinished.cend())
                calls[*it].ended = i;
            unfinished.remove(thread);
            continue;
        }
        calls << Call{line.section(QLatin1Char(' '), 1).trimmed(), i, i};
        if (line.contains(QStringLiteral("<unfinished ...>")))
            unfinished.insert(thread, calls.size() - 1);
    }
    return calls;
}

// The first call whose text holds every part, or none.
std::optional<Call> firstCall(const QList<Call> &calls, const QStringList &parts)
{
    for (const Call &call : calls) {
        bool all = true;
        for (const QString &part : parts)
            all = all && call.text.contains(part);
        if (all)
            return call;
    }
    return std::nullopt;
}

// The children of a process (strace's: the program it runs).
QList<pid_t> childrenOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<pid_t> out;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &id : f.readAll().simplified().split(' '))
            if (!id.isEmpty())
                out << pid_t(id.toInt());
    return out;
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
        for (const char *step :
             {"answered", "journaled", "copying", "copied", "placed", "sourceRemoved", "reported", "recorded"})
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
        first.start(QStringLiteral(VELL_TESTPOINTS_BINARY));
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

    // What a person does between a stop and the next start decides nothing against them: a photo
    // saved over in done stays there and is not sent again, and a temporary whose record was
    // damaged is removed at the start.
    void whatAPersonDoesAfterAStop_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("across");
        QTest::addColumn<QString>("afterStop");
        QTest::addColumn<QByteArray>("inDone"); // what done holds under the name in the end
        QTest::addColumn<int>("posts");
        QTest::addColumn<QByteArray>("said"); // a log line that says so, once
        QTest::newRow("photo saved over in done")
            << "Beach.jpg"
            << "placed" << false << "save over it in done" << QByteArray("the person's edit") << 1
            << QByteArray("where it is: not the file that was sent");
        QTest::newRow("record damaged during a copy")
            << "P0009.jpg"
            << "copying" << true << "damage the move record" << QByteArray() << 2
            << QByteArray("QN7 removed 1 hidden temporaries of moves cut short");
    }

    void whatAPersonDoesAfterAStop()
    {
        QFETCH(QString, name);
        QFETCH(QString, step);
        QFETCH(bool, across);
        QFETCH(QString, afterStop);
        QFETCH(QByteArray, inDone);
        QFETCH(int, posts);
        QFETCH(QByteArray, said);
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        AppUser user;
        QVERIFY(user.setUp(server, {}));
        // More than one copy buffer, so that a copy can be stopped half-way.
        const QByteArray photo = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(3 * 1024 * 1024, 'p');
        if (inDone.isEmpty())
            inDone = photo;
        TestFiles::write(user.uploadFolder() + '/' + name, photo);

        QProcess first;
        runUntilStopped(user, step, across, first);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 60000);
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        const QString records = user.root.filePath(QStringLiteral("data/VellHttpUploader/DoneMoves"));
        if (afterStop == "save over it in done") {
            // An editor's atomic save: a new file renamed over the one in done.
            QVERIFY(QFile::exists(user.doneFolder() + '/' + name));
            TestFiles::write(user.doneFolder() + "/.edit", inDone);
            QVERIFY(QFile::rename(user.doneFolder() + "/.edit", user.doneFolder() + "/.edit2"));
            QCOMPARE(::rename(QFile::encodeName(user.doneFolder() + "/.edit2").constData(),
                              QFile::encodeName(user.doneFolder() + '/' + name).constData()),
                     0);
        } else {
            const QStringList left = TestFiles::moveRecordsIn(records);
            QVERIFY(!left.isEmpty());
            for (const QString &record : left)
                TestFiles::write(records + '/' + record, "{\"files\":[{\"sour");
        }

        QProcess second;
        user.start(second);
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(TestFiles::read(user.logFile()).contains(said), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(
            everything(user.uploadFolder()).isEmpty() && everything(user.doneFolder()) == QStringList{name}, 60000);
        QTest::qWait(1000); // a second sending or a stray move would show now
        ::kill(pid_t(second.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);

        QCOMPARE(everything(user.doneFolder()), QStringList{name});
        QCOMPARE(everything(user.uploadFolder()), QStringList());
        QCOMPARE(TestFiles::read(user.doneFolder() + '/' + name), inDone);
        QCOMPARE(postsOf(server, name.toUtf8()), posts);
        const QByteArray log = TestFiles::read(user.logFile());
        QCOMPARE(log.count(said), 1);
        QVERIFY(!log.contains("undid the move"));
        QCOMPARE(TestFiles::moveRecordsIn(records), QStringList());
    }

    // A batch across file systems with a done subfolder that is a symbolic link, stopped at its
    // first file in place: only the job into the link is set aside; every other photo ends in
    // done once, under its own name, never saved again beside the copy already there.
    void aRefusedJobDoesNotSetItsBatchAside()
    {
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        AppUser user;
        QVERIFY(user.setUp(server, {{QStringLiteral("prefUploadSet_qn7_MaxConcurrentPhotos"), 8}}));
        const QStringList top{QStringLiteral("p01.jpg"), QStringLiteral("p03.jpg"), QStringLiteral("p04.jpg")};
        for (const QString &rel : top + QStringList{QStringLiteral("2024/q04.jpg")})
            TestFiles::write(user.uploadFolder() + '/' + rel, QByteArray("\xff\xd8\xff\xe0", 4) + rel.toUtf8());
        const QString elsewhere = user.root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere) && QDir().mkpath(user.doneFolder()));
        QVERIFY(QFile::link(elsewhere, user.doneFolder() + QStringLiteral("/2024")));

        // The answers come together, so that the moves gather into one batch.
        server.setHoldAnswers(true);
        QProcess first;
        runUntilStopped(user, QStringLiteral("placed"), true, first);
        QVERIFY(first.waitForStarted());
        const auto allPosted = [&] {
            for (const QByteArray name : {"p01.jpg", "p03.jpg", "p04.jpg", "q04.jpg"})
                if (postsOf(server, name) != 1)
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allPosted(), 60000);
        server.setHoldAnswers(false);
        server.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 60000);
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);

        QProcess second;
        user.start(second);
        QVERIFY(second.waitForStarted());
        const auto doneTop = [&] {
            return QDir(user.doneFolder())
                .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        };
        QTRY_VERIFY_WITH_TIMEOUT(doneTop() == top, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(user.uploadFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty(), 60000);
        QTest::qWait(1000); // a photo sent again would show now
        ::kill(pid_t(second.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);

        QCOMPARE(doneTop(), top);
        const QByteArray log = TestFiles::read(user.logFile());
        // Which moves gathered into the stopped batch depends on timing: the record may hold
        // q04.jpg's move alone, and then the whole record goes aside. No other photo's may.
        for (const QByteArray &line : log.split('\n'))
            if (line.contains("set aside"))
                for (const QByteArray name : {"p01.jpg", "p03.jpg", "p04.jpg"})
                    QVERIFY2(!line.contains(name), line.constData());
    }

    // A stop at a step after the service took the photo; the account and the location are
    // changed before the next start. The next start finishes the move (or finds it finished),
    // and the done index keeps the account, location and time the photo was sent with: never the
    // restart's. Nothing is sent again. Only what the next start did is said: after a stop once
    // the done record was on disk, nothing, whatever the person did to the done file since.
    void aMoveFinishedAfterAStopKeepsItsAccountLocationAndTime_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("across");
        QTest::addColumn<QString>("afterStop"); // what the person does to the done file
        QTest::addColumn<QString>("rel");       // where the photo lies below forUpload, and then done
        QTest::addColumn<bool>("finishedSaid"); // the next start says it finished the move
        for (const bool across : {false, true})
            for (const char *step : {"placed", "sourceRemoved", "reported"})
                QTest::addRow("%s%s", step, across ? ", across" : "")
                    << QString::fromLatin1(step) << across << QString() << "Solo.jpg" << true;
        QTest::newRow("recorded") << "recorded" << false << QString() << "Solo.jpg" << false;
        QTest::newRow("recorded, across") << "recorded" << true << QString() << "Solo.jpg" << false;
        QTest::newRow("recorded, then renamed in done") << "recorded" << false << "rename"
                                                        << "Solo.jpg" << false;
        QTest::newRow("recorded, then removed from done") << "recorded" << false << "remove"
                                                          << "Solo.jpg" << false;
        QTest::newRow("recorded, then saved over in done") << "recorded" << true << "edit"
                                                           << "Solo.jpg" << false;
        // Started again long after: the first scan of done prunes the subfolder's record.
        QTest::newRow("recorded in a subfolder, restarted after the prune's 300 s") << "recorded" << false << "age"
                                                                                    << "2024/Deep.jpg" << false;
    }

    void aMoveFinishedAfterAStopKeepsItsAccountLocationAndTime()
    {
        QFETCH(QString, step);
        QFETCH(bool, across);
        QFETCH(QString, afterStop);
        QFETCH(QString, rel);
        QFETCH(bool, finishedSaid);
        const QString name = QFileInfo(rel).fileName();
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        AppUser user;
        QVERIFY(user.setUp(server, {{QStringLiteral("prefUploadSet_qn7_Account"), QStringLiteral("alice")},
                                    {QStringLiteral("prefUploadSet_qn7_LocationID"), QStringLiteral("L1")}}));
        TestFiles::write(user.uploadFolder() + '/' + rel, "\xff\xd8\xff\xe0 a photo");

        QProcess first;
        runUntilStopped(user, step, across, first);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 60000);
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        const QString data = user.root.filePath(QStringLiteral("data/VellHttpUploader"));
        const QString records = data + QStringLiteral("/DoneMoves");
        const QStringList left = TestFiles::moveRecordsIn(records);
        QCOMPARE(left.size(), 1);
        // The record keeps who the photo went to and when the service answered.
        QList<QN7MoveJournal::JobMarks> marks;
        QVERIFY(QN7MoveJournal::decodeJobs(TestFiles::read(records + '/' + left.first()), &marks));
        QCOMPARE(marks.size(), 1);
        QVERIFY(marks.first().sentAs && !marks.first().move.isNull());
        QCOMPARE(marks.first().sentAs->account, QStringLiteral("alice"));
        QCOMPARE(marks.first().sentAs->locationID, QStringLiteral("L1"));
        const QDateTime answeredAt = marks.first().sentAs->answeredAt;
        const QUrl indexFile = QUrl::fromLocalFile(data + QStringLiteral("/DoneIndex-qn7.json"));
        std::optional<QN7DoneRecord> before = QN7DoneIndex(indexFile).record(rel);
        QCOMPARE(before.has_value(), step == QStringLiteral("recorded"));
        const QString inDone = user.doneFolder() + '/' + rel;
        QStringList expected{rel};
        if (afterStop == QStringLiteral("rename")) {
            QVERIFY(QFile::rename(inDone, user.doneFolder() + QStringLiteral("/Renamed.jpg")));
            expected = QStringList{QStringLiteral("Renamed.jpg")};
        } else if (afterStop == QStringLiteral("remove")) {
            QVERIFY(QFile::remove(inDone));
            expected = QStringList();
        } else if (afterStop == QStringLiteral("age")) {
            QN7DoneIndex index(indexFile);
            before->uploadedAt = before->uploadedAt.addSecs(-3600);
            index.setRecord(*before, rel);
            QVERIFY(index.write());
        } else if (afterStop == QStringLiteral("edit")) {
            // An editor's atomic save: a new file renamed over the one in done.
            TestFiles::write(user.doneFolder() + QStringLiteral("/.edit"), "the person's edit");
            QCOMPARE(::rename(QFile::encodeName(user.doneFolder() + QStringLiteral("/.edit")).constData(),
                              QFile::encodeName(inDone).constData()),
                     0);
        }

        QVERIFY(user.writeSettings(server, {{QStringLiteral("prefUploadSet_qn7_Account"), QStringLiteral("norden")},
                                            {QStringLiteral("prefUploadSet_qn7_LocationID"), QStringLiteral("N9")}}));
        QProcess second;
        user.start(second);
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(TestFiles::moveRecordsIn(records).isEmpty(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(everything(user.uploadFolder()).isEmpty(), 20000);
        ::kill(pid_t(second.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);

        QCOMPARE(everything(user.doneFolder()), expected);
        QCOMPARE(everything(user.uploadFolder()), QStringList());
        QCOMPARE(postsOf(server, name.toUtf8()), 1);
        const std::optional<QN7DoneRecord> made = QN7DoneIndex(indexFile).record(rel);
        if (afterStop == QStringLiteral("age")) {
            // Pruned, as a subfolder's record is 300 s after it was made; not made again.
            QVERIFY(!made || made == before);
        } else {
            QVERIFY(made);
        }
        if (made) {
            if (before)
                QCOMPARE(made, before);
            QCOMPARE(made->account, QStringLiteral("alice"));
            QCOMPARE(made->locationID, QStringLiteral("L1"));
            QCOMPARE(made->move, marks.first().move);
            if (!before)
                QCOMPARE(made->uploadedAt, answeredAt);
        }
        const QByteArray log = TestFiles::read(user.logFile());
        QCOMPARE(log.count("QN7 finished the move of " + name.toUtf8() + " into done, cut short by a stop"),
                 finishedSaid ? 1 : 0);
        QCOMPARE(log.count("cut short"), finishedSaid ? 1 : 0);
        QVERIFY2(!log.contains("where it is"), log.constData());
    }

    // Recovery keeps the move's order: after a stop with a copy in done and its original still
    // in forUpload, an strace of the next start shows the done folders synced (the copy's, and
    // the one above it that the move made) before the original is unlinked.
    void recoverySyncsDoneBeforeAnOriginalGoes()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            VELL_CANNOT_RUN("needs strace");
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        AppUser user;
        QVERIFY(user.setUp(server, {}));
        TestFiles::write(user.uploadFolder() + QStringLiteral("/2024/a.jpg"), "\xff\xd8\xff\xe0 a photo");
        QVERIFY(QDir().mkpath(user.doneFolder()));
        const QString up = QFileInfo(user.uploadFolder()).canonicalFilePath();
        const QString done = QFileInfo(user.doneFolder()).canonicalFilePath();

        QProcess first;
        runUntilStopped(user, QStringLiteral("placed"), true, first);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 60000);
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFile::exists(up + QStringLiteral("/2024/a.jpg")) &&
                QFile::exists(done + QStringLiteral("/2024/a.jpg")));

        QTemporaryDir traceDir;
        const QString trace = traceDir.filePath(QStringLiteral("trace"));
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        user.launch(app, user.env, strace,
                    {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-qq"), QStringLiteral("-e"),
                     QStringLiteral("trace=fsync,fdatasync,unlink,unlinkat"), QStringLiteral("-o"), trace,
                     QStringLiteral(VELL_APP_BINARY)});
        QVERIFY(app.waitForStarted());
        const QString moves = user.root.filePath(QStringLiteral("data/VellHttpUploader/DoneMoves"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !QFile::exists(up + QStringLiteral("/2024/a.jpg")) && TestFiles::moveRecordsIn(moves).isEmpty(), 60000);
        for (const pid_t child : childrenOf(app.processId()))
            ::kill(child, SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, 30000);

        QCOMPARE(everything(user.doneFolder()), QStringList{QStringLiteral("2024/a.jpg")});
        const QList<Call> calls = callsIn(trace);
        const auto originalGone =
            firstCall(calls, {QStringLiteral("unlink"), QLatin1Char('"') + up + QStringLiteral("/2024/a.jpg\"")});
        const auto copySynced =
            firstCall(calls, {QStringLiteral("fsync("), QLatin1Char('<') + done + QStringLiteral("/2024>")});
        const auto parentSynced =
            firstCall(calls, {QStringLiteral("fsync("), QLatin1Char('<') + done + QLatin1Char('>')});
        QVERIFY2(originalGone && copySynced && parentSynced, qPrintable(TestFiles::read(trace).right(4000)));
        QVERIFY(copySynced->ended < originalGone->began);
        QVERIFY(parentSynced->ended < originalGone->began);
    }

    // What a power cut could observe, seen from outside in an strace of the built program moving
    // a photo across file systems: the done folder is synced before the original leaves
    // forUpload, and the move's record is blanked only once what it protects is on disk (the
    // photo's done record in the done index's journal, and the original's removal).
    void syncsComeBeforeWhatTheyProtect()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            VELL_CANNOT_RUN("needs strace");
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        AppUser user;
        QVERIFY(user.setUp(server, {}));
        TestFiles::write(user.uploadFolder() + QStringLiteral("/2024/a.jpg"), "\xff\xd8\xff\xe0 a photo");
        QVERIFY(QDir().mkpath(user.doneFolder()));
        const QString up = QFileInfo(user.uploadFolder()).canonicalFilePath();
        const QString done = QFileInfo(user.doneFolder()).canonicalFilePath();
        const QString data = user.root.filePath(QStringLiteral("data/VellHttpUploader"));
        QTemporaryDir traceDir;
        const QString trace = traceDir.filePath(QStringLiteral("trace"));

        QProcess app;
        QProcessEnvironment env = user.env;
        env.insert(QStringLiteral("VELL_TEST_MOVE_ACROSS"), QStringLiteral("1"));
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        user.launch(app, env, strace,
                    {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-qq"), QStringLiteral("-e"),
                     QStringLiteral("trace=fsync,fdatasync,unlink,unlinkat,pwrite64,write"),
                     // Long enough to show the photo's name in its journal line.
                     QStringLiteral("-s"), QStringLiteral("1024"), QStringLiteral("-o"), trace,
                     QStringLiteral(VELL_TESTPOINTS_BINARY)});
        QVERIFY(app.waitForStarted());
        const QString moves = data + QStringLiteral("/DoneMoves");
        // Moved, recorded, and its record blanked to a spare.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(done + QStringLiteral("/2024/a.jpg")) &&
                                     !QDir(moves).isEmpty(QDir::Files) && TestFiles::moveRecordsIn(moves).isEmpty(),
                                 60000);
        for (const pid_t child : childrenOf(app.processId()))
            ::kill(child, SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, 30000);

        const QList<Call> calls = callsIn(trace);
        const auto doneSynced =
            firstCall(calls, {QStringLiteral("fsync("), QLatin1Char('<') + done + QStringLiteral("/2024>")});
        const auto originalGone =
            firstCall(calls, {QStringLiteral("unlink"), QLatin1Char('"') + up + QStringLiteral("/2024/a.jpg\"")});
        const QString journal = QStringLiteral("/DoneIndex-qn7.json.journal>");
        const auto recorded = firstCall(calls, {QStringLiteral("write("), journal, QStringLiteral("2024/a.jpg")});
        const auto upSynced =
            firstCall(calls, {QStringLiteral("fsync("), QLatin1Char('<') + up + QStringLiteral("/2024>")});
        const auto blanked = firstCall(
            calls, {QStringLiteral("pwrite64("), QStringLiteral("/DoneMoves/"), QStringLiteral("{\\\"jobs\\\":[]}")});
        QVERIFY2(doneSynced && originalGone && recorded && upSynced && blanked,
                 qPrintable(TestFiles::read(trace).right(4000)));
        QVERIFY(doneSynced->ended < originalGone->began);
        QVERIFY(originalGone->ended < upSynced->began);
        // The journal's syncs run on two workers at once: one that began before the record's
        // line was written may still be waiting when a later one, which covers the line, has
        // let the move's record go. What counts is a sync that began after the line was written
        // and ended before the blank.
        const qsizetype lineWritten = recorded->ended;
        const qsizetype blankBegan = blanked->began;
        const bool recordSynced = std::any_of(calls.cbegin(), calls.cend(), [&](const Call &c) {
            return c.text.startsWith(QStringLiteral("fdatasync(")) && c.text.contains(journal) &&
                   lineWritten < c.began && c.ended < blankBegan;
        });
        QVERIFY2(recordSynced, qPrintable(TestFiles::read(trace).right(4000)));
        QVERIFY(upSynced->ended < blanked->began);
    }
};

QTEST_GUILESS_MAIN(TestMoveCrash)
#include "tst_MoveCrash.moc"
