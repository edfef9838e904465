#include "AppUser.h"
#include "QN7DoneIndex.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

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

    // What a power cut could observe, seen from outside in an strace of the built program moving
    // a photo across file systems: the done folder is synced before the original leaves
    // forUpload, and the move's record is blanked only once what it protects is on disk (the
    // photo's done record in the done index's journal, and the original's removal).
    void syncsComeBeforeWhatTheyProtect()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("needs strace");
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
                     QStringLiteral("trace=fsync,fdatasync,unlink,unlinkat,pwrite64"), QStringLiteral("-o"), trace,
                     QStringLiteral(VELL_APP_BINARY)});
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
        const auto recorded =
            firstCall(calls, {QStringLiteral("fdatasync("), QStringLiteral("/DoneIndex-qn7.json.journal>")});
        const auto upSynced =
            firstCall(calls, {QStringLiteral("fsync("), QLatin1Char('<') + up + QStringLiteral("/2024>")});
        const auto blanked = firstCall(
            calls, {QStringLiteral("pwrite64("), QStringLiteral("/DoneMoves/"), QStringLiteral("{\\\"jobs\\\":[]}")});
        QVERIFY2(doneSynced && originalGone && recorded && upSynced && blanked,
                 qPrintable(TestFiles::read(trace).right(4000)));
        QVERIFY(doneSynced->ended < originalGone->began);
        QVERIFY(originalGone->ended < upSynced->began);
        QVERIFY(recorded->ended < blanked->began);
        QVERIFY(upSynced->ended < blanked->began);
    }
};

QTEST_GUILESS_MAIN(TestMoveCrash)
#include "tst_MoveCrash.moc"
