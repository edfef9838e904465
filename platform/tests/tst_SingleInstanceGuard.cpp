// The single-instance guard across real processes: this test binary doubles as the program
// (started with "--guard-helper"), so the lock, the socket and the kernel's release of a dead
// holder's lock are the real ones.
#include "SingleInstanceGuard.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Must be the first argument, as main() looks for it only there.
constexpr char helperFlag[] = "--guard-helper";
// The guard learns this word through the request.
constexpr char bypassWord[] = "--allow-second-copy";

// The flush matters because stdout is a pipe here and would be buffered in blocks: the test would
// wait for a line still held by the helper.
void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// holdGo() is stored as a plain function address and can capture nothing, so the path reaches it
// through this static.
QString &goGate()
{
    static QString path;
    return path;
}

// Holds the launch between the running copy's "ok" and its own "go" while the gate exists.
void holdGo()
{
    // Tells the test that the launch has reached the gap, so it need not guess with a delay.
    say(QStringLiteral("HOLDING"));
    while (QFile::exists(goGate()))
        QThread::msleep(20);
}

// The program's side: one guard, its lines on stdout, and what a running copy receives.
int helperMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The tests look for this name in the lock file's name and in the alert's title.
    QCoreApplication::setApplicationName(QStringLiteral("VellHttpUploader"));
    const QStringList arguments = QCoreApplication::arguments();
    QByteArrayList files;
    // Starts after the program's path and the helper flag. The raw argv bytes are taken because
    // file names need not be valid text in the current locale.
    for (int i = 2; i < argc; ++i)
        files << QByteArray(argv[i]);
    // An empty path means no hook, so an ordinary launch runs through without a stop.
    goGate() = qEnvironmentVariable("VELL_GUARD_HOLD_GO");
    if (!goGate().isEmpty())
        SingleInstanceGuard::beforeGoHook().store(&holdGo);
    // launch() sets this folder, which keeps the test away from the lock of a copy the user may be
    // running.
    SingleInstanceGuard guard(qEnvironmentVariable("VELL_GUARD_FOLDER"));
    QObject::connect(&guard, &SingleInstanceGuard::received, [](const QByteArrayList &received, bool show) {
        QStringList names;
        for (const QByteArray &name : received)
            names << QFile::decodeName(name);
        // Compact JSON keeps names with spaces or line breaks on one output line. It is filled in
        // last, so a "%1" within a file name is not taken for a place marker.
        say(QStringLiteral("RECEIVED show=%1 %2")
                .arg(int(show))
                .arg(QString::fromUtf8(
                    QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact))));
    });
    SingleInstanceGuard::Request request;
    request.arguments = arguments;
    request.files = files;
    request.bypassArgument = QString::fromLatin1(bypassWord);
    // Being set is enough; the value is not read.
    request.silent = qEnvironmentVariableIsSet("VELL_GUARD_SILENT");
    request.log = [](const QString &line) { say(QStringLiteral("LOG ") + line); };
    // Puts the alert on stdout, where the test can read it. A message of several lines has the
    // ALERT mark on its first line only, so the tests look for the later lines by their text.
    request.alert = [](const QString &title, const QString &message) {
        say(QStringLiteral("ALERT ") + title + u'|' + message);
    };
    // There are three outcomes: false means another copy has the lock and this one must leave;
    // true without being primary means the bypass word let it by; true as primary means it holds
    // the lock.
    if (!guard.enforce(request)) {
        say(QStringLiteral("EXIT"));
        return 0;
    }
    if (!guard.isPrimary()) {
        say(QStringLiteral("BYPASSED"));
        return 0;
    }
    // Printed only once the lock is held, so a test that has seen this line can start the next
    // copy without a race.
    say(QStringLiteral("RUNNING %1").arg(QCoreApplication::applicationPid()));
    // The event loop has to run for later launches' files to arrive.
    return QCoreApplication::exec();
}

} // namespace

class TestSingleInstanceGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void exactlyOneWinsAndLosersHandOver();
    void crashedHolderDoesNotBlock_data();
    void crashedHolderDoesNotBlock();
    void refusedHandOverAlerts_data();
    void refusedHandOverAlerts();
    void stalledHolderDropsWhatTheLaunchGaveUp();
    void lateGoIsRefusedAndTold();
    void diagnosticLines_data();
    void diagnosticLines();
    void lockFileIsNeverWrittenThroughOrOver_data();
    void lockFileIsNeverWrittenThroughOrOver();

private:
    QProcess *launch(const QStringList &arguments, const QStringList &extraEnvironment = {});
    // Reads and drops the lines before the match, so the waits must follow the order of the
    // output.
    static bool waitForLine(QProcess *process, const QString &start, QString *line = nullptr);
    // Takes the lines already received, so call it once the process has finished.
    static QStringList outputLines(QProcess *process);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Owned here as plain pointers; cleanup() kills and deletes them.
    QList<QProcess *> m_processes;
};

void TestSingleInstanceGuard::init()
{
    // QtTest calls init() before every test function and every data row, so no lock or socket
    // carries over from one to the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSingleInstanceGuard::cleanup()
{
    // Runs after a failed test too, so no helper is left behind. SIGKILL also ends a process that
    // is stopped.
    for (QProcess *process : std::as_const(m_processes)) {
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
    m_processes.clear();
    // The folder goes last, when no helper uses it any more.
    m_dir.reset();
}

// Returns without waiting, so several copies can be started close together.
QProcess *TestSingleInstanceGuard::launch(const QStringList &arguments, const QStringList &extraEnvironment)
{
    auto *process = new QProcess;
    m_processes.append(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELL_GUARD_FOLDER"), m_dir->filePath(QStringLiteral("runtime")));
    // Whether an alert appears depends on a display, so the machine's own is taken out; a row that
    // wants one passes it in.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Comes after the removals, so an extra DISPLAY wins. "DISPLAY=:7" splits into the name
    // DISPLAY and the value ":7", and further equals signs stay in the value.
    for (const QString &pair : extraEnvironment)
        environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    process->setProcessEnvironment(environment);
    // Relative file arguments are resolved against this folder: photo-0.jpg is expected back as a
    // path inside m_dir.
    process->setWorkingDirectory(m_dir->path());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLatin1(helperFlag)} + arguments);
    return process;
}

QStringList TestSingleInstanceGuard::outputLines(QProcess *process)
{
    QStringList lines;
    // chopped(1) takes off the line break; an unfinished last line is left unread.
    while (process->canReadLine())
        lines.append(QString::fromUtf8(process->readLine()).chopped(1));
    return lines;
}

bool TestSingleInstanceGuard::waitForLine(QProcess *process, const QString &start, QString *line)
{
    // 15 s is more than the 10 s a running copy waits for a held launch, which
    // lateGoIsRefusedAndTold() depends on.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        while (process->canReadLine()) {
            const QString text = QString::fromUtf8(process->readLine()).chopped(1);
            if (text.startsWith(start)) {
                if (line)
                    *line = text;
                return true;
            }
        }
        // A process that has ended with nothing left to read can't produce the line, so the wait
        // stops early.
        if (process->state() == QProcess::NotRunning && !process->canReadLine())
            return false;
        // Fetches output without an event loop; the short limit lets the loop look at the deadline
        // and the process state again.
        process->waitForReadyRead(100);
    }
    return false;
}

void TestSingleInstanceGuard::exactlyOneWinsAndLosersHandOver()
{
    constexpr int copies = 5;
    // Two seconds of slack allow a reported start time to be rounded down.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    QList<QProcess *> started;
    for (int i = 0; i < copies; ++i)
        started.append(launch({QStringLiteral("photo-%1.jpg").arg(i)}));
    QHash<QProcess *, qint64> pids;
    for (QProcess *process : started) {
        QVERIFY(process->waitForStarted());
        // Noted now because processId() gives 0 once a process has ended, and the losers' lines
        // are checked after that.
        pids.insert(process, process->processId());
    }

    // Every copy either keeps running or ends with status 0; the lock lets exactly one run.
    const QDeadlineTimer deadline(15000);
    // waitForFinished(20) also updates the process's state. It spends up to 20 ms on each copy
    // still running, so the empty loop below does not spin.
    const auto endedCount = [&started] {
        return std::count_if(started.cbegin(), started.cend(),
                             [](QProcess *p) { return p->state() == QProcess::NotRunning || p->waitForFinished(20); });
    };
    while (endedCount() < copies - 1 && !deadline.hasExpired()) {
    }
    QList<QProcess *> running;
    QList<QProcess *> ended;
    for (QProcess *process : started) {
        if (process->state() == QProcess::NotRunning) {
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(process->exitCode(), 0);
            ended.append(process);
        } else {
            running.append(process);
        }
    }
    // None running would mean the copies gave way to each other, and two would mean the lock let
    // both in.
    QCOMPARE(running.size(), 1);
    QCOMPARE(ended.size(), copies - 1);
    QProcess *winner = running.first();
    const qint64 winnerPid = pids.value(winner);
    // The path is compared with links resolved, as the log is expected to give it.
    const QString ownPath = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();

    // The groups are the pid, the start time and the executable's path; answered=true is fixed, as
    // the winner must have replied.
    const QRegularExpression detail(
        QStringLiteral("^LOG \\[SingleInstanceGuard\\]   pid=(\\d+) started=(\\S+) answered=true executable=(.+)$"));
    QStringList expectedFiles;
    for (QProcess *loser : ended) {
        const QStringList lines = outputLines(loser);
        // Exactly four lines: headline, detail, farewell and EXIT. An alert or a refused hand-over
        // would add more.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("LOG [SingleInstanceGuard] duplicate launch detected — our pid=%1; found 1 "
                                          "other instance(s):")
                               .arg(pids.value(loser)));
        const QRegularExpressionMatch match = detail.match(lines[1]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[1]));
        QCOMPARE(match.captured(1).toLongLong(), winnerPid);
        const QDateTime launched = QDateTime::fromString(match.captured(2), Qt::ISODateWithMs);
        // The trailing Z shows that the time is in UTC, and the bounds show that it belongs to
        // this test's run.
        QVERIFY2(match.captured(2).endsWith(u'Z') && launched >= before && launched <= QDateTime::currentDateTimeUtc(),
                 qPrintable(match.captured(2)));
        QCOMPARE(match.captured(3), ownPath);
        QCOMPARE(lines[2], QStringLiteral("LOG [SingleInstanceGuard] terminating self"));
        QCOMPARE(lines[3], QStringLiteral("EXIT"));
        // The place in started is the number in the file's name: the copy at index 3 brought
        // photo-3.jpg.
        expectedFiles.append(m_dir->filePath(QStringLiteral("photo-%1.jpg").arg(started.indexOf(loser))));
    }

    // The running copy got each loser's file, made absolute, with the request to show the window.
    QStringList receivedFiles;
    for (int i = 0; i < copies - 1; ++i) {
        QString line;
        QVERIFY(waitForLine(winner, QStringLiteral("RECEIVED "), &line));
        QVERIFY2(line.startsWith(QStringLiteral("RECEIVED show=1 ")), qPrintable(line));
        // In "RECEIVED show=1 [...]" the JSON is everything from the third field on, so spaces in
        // a file name do no harm.
        const QJsonArray files = QJsonDocument::fromJson(line.section(u' ', 2).toUtf8()).array();
        QCOMPARE(files.size(), 1);
        receivedFiles.append(files.first().toString());
    }
    // The losers arrive in no fixed order, so both lists are sorted before they are compared.
    receivedFiles.sort();
    expectedFiles.sort();
    QCOMPARE(receivedFiles, expectedFiles);
}

void TestSingleInstanceGuard::crashedHolderDoesNotBlock_data()
{
    // Extra variables for the third copy, the one that hands over its files.
    QTest::addColumn<QStringList>("environment");
    // Empty means that no ALERT line may appear.
    QTest::addColumn<QString>("alert");
    QTest::newRow("no display: no alert") << QStringList() << QString();
    // The running copy took the files: leaving is what was asked for, nothing to alert about.
    QTest::newRow("display: handed over, no alert") << QStringList{QStringLiteral("DISPLAY=:7")} << QString();
    QTest::newRow("display but silent") << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0"),
                                                       QStringLiteral("VELL_GUARD_SILENT=1")}
                                        << QString();
}

void TestSingleInstanceGuard::crashedHolderDoesNotBlock()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, alert);

    QProcess *first = launch({});
    // Killing earlier might hit a copy that does not hold the lock yet, and the test would prove
    // nothing.
    QVERIFY(waitForLine(first, QStringLiteral("RUNNING ")));
    // SIGKILL: no clean-up runs, the lock file and the socket file stay behind.
    first->kill();
    // Once the process is gone, the kernel has released its lock.
    QVERIFY(first->waitForFinished(5000));
    // The file outlives its holder, so its mere presence must not count as a running copy.
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("runtime/VellHttpUploader.lock"))));

    QProcess *second = launch({});
    // The second copy takes the lock over despite the files left behind.
    QVERIFY(waitForLine(second, QStringLiteral("RUNNING ")));

    QProcess *third = launch({QStringLiteral("late.jpg"), QStringLiteral("sub/movie.mov")}, environment);
    QVERIFY(third->waitForFinished(15000));
    QCOMPARE(third->exitCode(), 0);
    const QStringList lines = outputLines(third);
    QCOMPARE(lines.last(), QStringLiteral("EXIT"));
    QCOMPARE(lines.filter(QStringLiteral("ALERT ")), alert.isEmpty() ? QStringList() : QStringList{alert});
    QString received;
    // The files arrive in one request, absolute and in the order given.
    QVERIFY(waitForLine(second, QStringLiteral("RECEIVED "), &received));
    const QStringList expected{m_dir->filePath(QStringLiteral("late.jpg")),
                               m_dir->filePath(QStringLiteral("sub/movie.mov"))};
    QCOMPARE(received,
             QStringLiteral("RECEIVED show=1 ") +
                 QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(expected)).toJson(QJsonDocument::Compact)));

    // The bypass word lets a copy by without touching the lock.
    QProcess *bypassing = launch({QString::fromLatin1(bypassWord)});
    QVERIFY(bypassing->waitForFinished(15000));
    // The second copy still holds the lock here, and even so there is no line about a duplicate.
    QCOMPARE(outputLines(bypassing), QStringList{QStringLiteral("BYPASSED")});
}

// Whatever lies in the lock file's place is locked or replaced, never written: a link is not
// followed, and only a lock file of the program's own (one name, a pid or nothing) gets the pid.
void TestSingleInstanceGuard::lockFileIsNeverWrittenThroughOrOver_data()
{
    QTest::addColumn<QString>("kind");
    // Whether the file at the lock's path holds the new pid afterwards or still its old text.
    QTest::addColumn<bool>("getsPid");
    // The link gives way to a new file, which gets the pid, while the file it pointed to keeps its
    // text.
    QTest::newRow("a link to someone's file") << "link" << true;
    // Both names are one file, so a pid written through the lock's name would destroy the notes
    // under the other.
    QTest::newRow("a second name of someone's file") << "hard link" << false;
    QTest::newRow("someone's text") << "text" << false;
    // Content of the kind the program writes itself may be replaced.
    QTest::newRow("an earlier copy's pid") << "pid" << true;
}

void TestSingleInstanceGuard::lockFileIsNeverWrittenThroughOrOver()
{
    QFETCH(QString, kind);
    QFETCH(bool, getsPid);
    const QString runtime = m_dir->filePath(QStringLiteral("runtime"));
    // Made before the launch, because the lock's place has to be taken when the first copy starts.
    QVERIFY(QDir().mkpath(runtime));
    const QString lock = runtime + QStringLiteral("/VellHttpUploader.lock");
    const QString important = m_dir->filePath(QStringLiteral("important.txt"));
    const QByteArray text = kind == QLatin1String("pid") ? QByteArray("999999\n") : QByteArray("my notes\n");
    {
        // For the two kinds of link the text goes into important.txt and the lock's name is
        // attached below; otherwise it goes straight into the lock's place.
        QFile f(kind == QLatin1String("link") || kind == QLatin1String("hard link") ? important : lock);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(important, lock));
    if (kind == QLatin1String("hard link"))
        QCOMPARE(::link(QFile::encodeName(important).constData(), QFile::encodeName(lock).constData()), 0);

    QProcess *first = launch({});
    QString running;
    QVERIFY(waitForLine(first, QStringLiteral("RUNNING "), &running));
    if (kind == QLatin1String("link") || kind == QLatin1String("hard link")) {
        QFile f(important);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Someone's file must be unchanged, whichever way the lock's name led to it.
        QCOMPARE(f.readAll(), text);
    }
    QFileInfo info(lock);
    // A link still in place would mean that the guard had followed it or left it alone.
    QVERIFY(!info.isSymLink());
    QFile f(lock);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // mid(8) cuts off "RUNNING ", so "RUNNING 1234" gives "1234", which must stand in the file
    // with a line break.
    QCOMPARE(f.readAll(), getsPid ? running.mid(8).toUtf8() + '\n' : text);
    // The lock holds either way.
    QProcess *second = launch({});
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(outputLines(second).last(), QStringLiteral("EXIT"));
}

void TestSingleInstanceGuard::refusedHandOverAlerts_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("alert");
    QTest::newRow("display: the alert") << QStringList{QStringLiteral("DISPLAY=:7")}
                                        << QStringLiteral("ALERT VellHttpUploader is already running|Only one "
                                                          "instance of this app is allowed.");
    // Without a display nobody would see an alert, so the log has to do.
    QTest::newRow("no display: no alert") << QStringList() << QString();
    QTest::newRow("display but silent") << QStringList{QStringLiteral("DISPLAY=:7"),
                                                       QStringLiteral("VELL_GUARD_SILENT=1")}
                                        << QString();
}

// A holder that keeps the lock but never answers (hung, or its socket gone): the later copy
// cannot hand over, leaves with status 0 all the same, and says why where someone can see it.
void TestSingleInstanceGuard::refusedHandOverAlerts()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, alert);
    const QString folder = m_dir->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray lockPath = QFile::encodeName(folder + QStringLiteral("/VellHttpUploader.lock"));
    // The test holds the lock itself and serves no socket. O_CLOEXEC keeps the descriptor out of
    // started programs, which could otherwise keep the lock alive after it is closed here.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    // Closing the descriptor releases the lock, even when a check below ends the test early.
    const auto unlock = qScopeGuard([fd] { ::close(fd); });
    // LOCK_NB makes a lock already taken fail at once; without it the test would hang.
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);

    QProcess *late = launch({QStringLiteral("late.jpg")}, environment);
    QVERIFY(late->waitForFinished(20000));
    QCOMPARE(late->exitStatus(), QProcess::NormalExit);
    // Status 0 although the hand-over failed: the reason is told in the log and the alert, not by
    // the exit code.
    QCOMPARE(late->exitCode(), 0);
    const QStringList lines = outputLines(late);
    QCOMPARE(lines.last(), QStringLiteral("EXIT"));
    QVERIFY2(!lines.filter(QStringLiteral("did not take the hand-over")).isEmpty(), qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.filter(QStringLiteral("ALERT ")), alert.isEmpty() ? QStringList() : QStringList{alert});
    // The launch says how many of its files were not added, and why: in the log, and below the
    // alert's text.
    QVERIFY2(lines.filter(QStringLiteral("its 1 file(s) are not added")).size() == 1, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines
                 .filter(QStringLiteral("1 file(s) were not added: the running copy did not take them (its socket "
                                        "did not answer"))
                 .size(),
             qsizetype(alert.isEmpty() ? 0 : 1));
}

// The running copy is stalled past the later launch's wait: the launch says it could not hand
// over and leaves; when the running copy goes on, the request it finds in its socket's backlog is
// dropped and logged, never taken, so the launch's word stands.
void TestSingleInstanceGuard::stalledHolderDropsWhatTheLaunchGaveUp()
{
    QProcess *first = launch({});
    QVERIFY(waitForLine(first, QStringLiteral("RUNNING ")));
    const pid_t holder = pid_t(first->processId());
    // A stopped process keeps its lock and its listening socket, and the kernel still queues
    // connections for it, so the launch can connect but gets no answer.
    QCOMPARE(::kill(holder, SIGSTOP), 0);
    // Lets the holder go on if a check fails before the SIGCONT below; a second SIGCONT does no
    // harm.
    const auto resume = qScopeGuard([holder] { ::kill(holder, SIGCONT); });

    QProcess *late = launch({QStringLiteral("late.jpg")}, {QStringLiteral("DISPLAY=:7")});
    // The launch must give up by itself while the holder is still stopped.
    QVERIFY(late->waitForFinished(30000));
    QCOMPARE(late->exitCode(), 0);
    const QStringList lines = outputLines(late);
    QVERIFY2(!lines.filter(QStringLiteral("did not take the hand-over")).isEmpty(), qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.filter(QStringLiteral("ALERT ")).size(), 1);

    // Sent only after the launch has left, so the request found in the backlog is certainly one
    // that was given up.
    QCOMPARE(::kill(holder, SIGCONT), 0);
    QString dropped;
    QVERIFY(waitForLine(first, QStringLiteral("LOG [SingleInstanceGuard] a later launch gave up"), &dropped));
    QVERIFY2(dropped.endsWith(QStringLiteral("its 1 file(s) are not added")), qPrintable(dropped));
    // The running copy still takes the next launch's files.
    QProcess *next = launch({QStringLiteral("next.jpg")});
    QVERIFY(next->waitForFinished(15000));
    QString received;
    QVERIFY(waitForLine(first, QStringLiteral("RECEIVED "), &received));
    // One stale request must not spoil the socket for later ones, and the dropped file must not
    // slip in with the next.
    QVERIFY2(received.contains(QStringLiteral("next.jpg")) && !received.contains(QStringLiteral("late.jpg")),
             qPrintable(received));
    QVERIFY(first->state() == QProcess::Running);
}

// The launch is held between the running copy's "ok" and its "go" past the running copy's wait:
// the running copy refuses the request and says so, and the launch, which sees no confirmation,
// says in its alert how many files were not added.
void TestSingleInstanceGuard::lateGoIsRefusedAndTold()
{
    QProcess *first = launch({});
    QVERIFY(waitForLine(first, QStringLiteral("RUNNING ")));
    const QString gate = m_dir->filePath(QStringLiteral("go.gate"));
    QFile gateFile(gate);
    // The file must exist before the launch starts, or holdGo() would pass straight through.
    QVERIFY(gateFile.open(QIODevice::WriteOnly));
    gateFile.close();
    // Opens the gate if a check fails, so the held launch does not go on waiting.
    const auto openGate = qScopeGuard([gate] { QFile::remove(gate); });
    QProcess *late = launch({QStringLiteral("late.jpg")},
                            {QStringLiteral("DISPLAY=:7"), QStringLiteral("VELL_GUARD_HOLD_GO=") + gate});
    // HOLDING means the running copy has said "ok" and now waits for "go".
    QVERIFY(waitForLine(late, QStringLiteral("HOLDING")));
    QString refused;
    // The gate stays shut until the refusal is logged, so the "go" is sure to come too late
    // however slow the machine is.
    QVERIFY(waitForLine(first, QStringLiteral("LOG [SingleInstanceGuard] a later launch neither confirmed"), &refused));
    QVERIFY2(refused.endsWith(QStringLiteral("its 1 file(s) are not added")), qPrintable(refused));
    QVERIFY(QFile::remove(gate));
    QVERIFY(late->waitForFinished(20000));
    const QStringList lines = outputLines(late);
    // The held launch leaves like any other that could not hand over, with one alert because a
    // display is set.
    QCOMPARE(lines.last(), QStringLiteral("EXIT"));
    QCOMPARE(lines.filter(QStringLiteral("ALERT ")).size(), 1);
    // The alert's text, below its headline, says how many files were not added and why.
    QVERIFY2(lines.contains(QStringLiteral("1 file(s) were not added: the running copy did not take them (it waited "
                                           "10 s for this launch to go on, and no longer).")),
             qPrintable(lines.join(u'\n')));
    // The running copy took nothing, and takes the next launch's files as ever.
    QProcess *next = launch({QStringLiteral("next.jpg")});
    QVERIFY(next->waitForFinished(15000));
    QString received;
    QVERIFY(waitForLine(first, QStringLiteral("RECEIVED "), &received));
    QVERIFY2(received.contains(QStringLiteral("next.jpg")) && !received.contains(QStringLiteral("late.jpg")),
             qPrintable(received));
}

void TestSingleInstanceGuard::diagnosticLines_data()
{
    // 0 means that the pid is left unset.
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<bool>("withDate");
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("detail");
    QTest::newRow("all known") << qint64(4242) << true << true << true
                               << QStringLiteral("[SingleInstanceGuard]   pid=4242 started=2026-12-16T09:05:03.250Z "
                                                 "answered=true executable=/usr/bin/VellHttpUploader");
    // Each unknown value prints as "?", so the line keeps its fields.
    QTest::newRow("nothing known") << qint64(0) << false << false << false
                                   << QStringLiteral("[SingleInstanceGuard]   pid=? started=? answered=false "
                                                     "executable=?");
}

void TestSingleInstanceGuard::diagnosticLines()
{
    QFETCH(qint64, pid);
    QFETCH(bool, withDate);
    QFETCH(bool, withPath);
    QFETCH(bool, answered);
    SingleInstanceGuard::RunningCopy other;
    if (pid)
        other.pid = pid;
    // Fields are set only when known; the others stay as the struct makes them.
    if (withDate)
        other.launchDate = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 3, 250), Qt::UTC);
    if (withPath)
        other.executablePath = QStringLiteral("/usr/bin/VellHttpUploader");
    other.answered = answered;
    // 77 is our own pid, which belongs in the headline; the other copy's pid goes into the detail
    // line.
    const QStringList lines = SingleInstanceGuard::diagnosticLines(77, other);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral(
                           "[SingleInstanceGuard] duplicate launch detected — our pid=77; found 1 other instance(s):"));
    QTEST(lines[1], "detail");

    // Our own start lies in the past, and within this test's run.
    const std::optional<QDateTime> started = SingleInstanceGuard::processStartTime(QCoreApplication::applicationPid());
    QVERIFY(started);
    QVERIFY(*started <= QDateTime::currentDateTimeUtc());
    // Ten minutes is ample for the run and still catches a start time off by hours, as from a
    // mixed-up time zone.
    QVERIFY(*started >= QDateTime::currentDateTimeUtc().addSecs(-600));
    // The second argument makes the lookup search another folder. m_dir holds nothing about any
    // process, so no start time may come back.
    QVERIFY(!SingleInstanceGuard::processStartTime(pid, m_dir->path()));
}

// Written out in place of Qt's test main macro, because the same binary must be able to act as the
// program.
int main(int argc, char *argv[])
{
    // Checked before QtTest sees the arguments, since it would reject the flag. The helper creates
    // its own application object, and a process may have only one.
    if (argc > 1 && qstrcmp(argv[1], helperFlag) == 0)
        return helperMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstanceGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SingleInstanceGuard.moc"
