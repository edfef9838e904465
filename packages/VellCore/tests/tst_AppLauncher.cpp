// The sibling launcher against real processes: a desktop entry in the test's own data folder
// starts a copy of a small waiting program; its /proc command line must hold exactly the
// arguments (blanks and "$(…)" included, no shell ever running them); a second call finds it
// running; missing, hidden and unusable entries give the not-installed text. Exec splitting and
// field codes as a table. Every process started is ended by its pid.
#include "AppLaunchError.h"
#include "AppLauncher.h"
#include "DesktopEntry.h"
#include "VellCaptureHelper.h"
#include "TestFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

namespace {

// Reads the arguments the kernel holds for a process. An empty list means the file could not be
// opened, which is how cleanup() sees that a process is gone. A process that has ended but is not
// yet reaped still has the file with nothing in it, and that gives a list of one empty string
// instead.
QStringList commandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // Every argument ends in a NUL, the last one too; splitting without dropping it would add an
    // empty argument. Just one is removed, so a genuine empty last argument stays.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList out;
    for (const QByteArray &part : bytes.split('\0'))
        out.append(QString::fromUtf8(part));
    return out;
}

// Blocks until the launch has finished. An exception stored in the future is thrown again by
// result(), which is how launch errors reach the tests.
AppLauncher::LaunchResult launched(const QString &id, const QStringList &arguments = {})
{
    QFuture<AppLauncher::LaunchResult> future = AppLauncher::launchIfNeeded(id, true, arguments);
    return future.result();
}

// Gives nullopt both when the launch succeeds and when it fails with another kind of error, so a
// comparison with the expected text fails in either case.
std::optional<QString> notInstalledText(const QString &id)
{
    try {
        launched(id);
    } catch (const AppLaunchError &error) {
        if (error.kind() == AppLaunchError::Kind::notInstalled)
            return error.errorDescription();
    }
    return std::nullopt;
}

} // namespace

// Qt Test runs initTestCase() once at the start and cleanup() after each test function and each
// data row. The tests share the temporary folder and the copied program; a test that starts a
// process passes its pid to track(), so that cleanup() can end it.
class TestAppLauncher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void startsWithExactArgumentsAndNoShell();
    void scriptIsFoundRunningByItsCommandLine();
    void notInstalled_data();
    void notInstalled();
    void dataDirsAreSearchedInOrder();
    void execSplitting_data();
    void execSplitting();
    void captureHelpers();

private:
    QString entryPath(const QString &id) const;
    // Remembers a pid for cleanup() and hands it back unchanged.
    qint64 track(qint64 pid);

    QTemporaryDir m_dir;
    QString m_sleeper;
    // Pids of processes started by the current test; emptied by cleanup().
    QList<qint64> m_started;
};

void TestAppLauncher::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A copy of its own for this run: no other process was started from this path.
    m_sleeper = m_dir.filePath(QStringLiteral("bin/vell sleeper"));
    // QFile::copy() does not create folders. The copy's name holds a blank on purpose of the tests
    // below, which must quote it in Exec.
    QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
    QVERIFY(QFile::copy(QStringLiteral(VELL_TEST_SLEEPER), m_sleeper));
    // The tests write desktop entries below this folder, so the run stops here unless the variable
    // leads to a test location.
    QVERIFY(qEnvironmentVariable("XDG_DATA_HOME").contains(QStringLiteral("vell-test")));
}

// Also runs after a failed test, so its processes do not linger. All of them are signalled before
// the first wait, which lets them end side by side.
void TestAppLauncher::cleanup()
{
    for (const qint64 pid : std::as_const(m_started))
        ::kill(pid_t(pid), SIGTERM);
    for (const qint64 pid : std::as_const(m_started))
        QTRY_VERIFY(commandLineOf(pid).isEmpty());
    m_started.clear();
}

// The id goes into the path unchanged, so an id with "../" in it leads out of the folder and back
// as written.
QString TestAppLauncher::entryPath(const QString &id) const
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
}

qint64 TestAppLauncher::track(qint64 pid)
{
    // Zero and negative numbers must stay out of the list: kill() takes them as process groups, or
    // as every process it may signal.
    if (pid > 0)
        m_started.append(pid);
    return pid;
}

void TestAppLauncher::startsWithExactArgumentsAndNoShell()
{
    const QString id = QStringLiteral("org.vell.TestSleeper");
    // Two marker files that would appear if a shell ran the text: the first is named in the Exec
    // line, the second in an argument passed by the caller.
    const QString touched = m_dir.filePath(QStringLiteral("x"));
    const QString touchedToo = m_dir.filePath(QStringLiteral("y"));
    // The file's own escapes come first: "\\" a backslash, "\s" a blank (which then separates
    // arguments like any other); then Exec's quoting: "\$" a dollar.
    QString exec = QStringLiteral("\"%1\" \"with blank\" \"\\\\$(touch %2)\" %F --end\\sflag").arg(m_sleeper, touched);
    // In the file the third argument reads "\\$(touch …)". Undoing the file's escapes leaves
    // "\$(touch …)", and undoing Exec's quoting leaves "$(touch …)". The "%F" survives arg(),
    // which replaces only the numbered markers.
    QVERIFY(
        writeTestFile(entryPath(id), "[Desktop Entry]\nType=Application\nName=Sleeper\nExec=" + exec.toUtf8() + "\n"));

    // Nothing may be running yet, or the first launch would prove nothing about starting a
    // process.
    QCOMPARE(AppLauncher::runningApplication(id), std::nullopt);
    const QStringList arguments{QStringLiteral("file one.jpg"), QStringLiteral("$(touch %1)").arg(touchedToo),
                                QStringLiteral("; rm -rf ~")};
    const AppLauncher::LaunchResult first = launched(id, arguments);
    // Comes before the checks, because a failing check leaves the function at once and cleanup()
    // must still know the pid.
    track(first.application.pid);
    QVERIFY(!first.alreadyRunning);
    QCOMPARE(first.application.desktopId, id);
    QCOMPARE(first.application.program, m_sleeper);

    // The caller's three arguments stand where "%F" was, before "--end", each still in one piece
    // despite its blanks.
    const QStringList expected{m_sleeper,
                               QStringLiteral("with blank"),
                               QStringLiteral("$(touch %1)").arg(touched),
                               arguments.at(0),
                               arguments.at(1),
                               arguments.at(2),
                               QStringLiteral("--end"),
                               QStringLiteral("flag")};
    // Retried because a new process shows its own command line only once it has executed the
    // program.
    QTRY_COMPARE(commandLineOf(first.application.pid), expected);
    // A shell would need a moment to create the files, so checking for them at once would show
    // little.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(touched));
    QVERIFY(!QFile::exists(touchedToo));

    // Already running: the same process, flagged, whatever the arguments.
    const AppLauncher::LaunchResult second = launched(id, {QStringLiteral("other")});
    QVERIFY(second.alreadyRunning);
    QCOMPARE(second.application, first.application);
    QCOMPARE(AppLauncher::runningApplication(id), std::optional(first.application));
}

// For a "#!" file the kernel runs the interpreter, so the running program is not the one Exec
// names. The script's path appears only as a later argument, and the launcher has to recognise the
// process by that.
void TestAppLauncher::scriptIsFoundRunningByItsCommandLine()
{
    const QString script = m_dir.filePath(QStringLiteral("bin/wait-script"));
    // A blank in the interpreter's path cannot be written in a "#!" line: use a plain copy.
    const QString interpreter = m_dir.filePath(QStringLiteral("bin/interpreter"));
    QVERIFY(QFile::copy(m_sleeper, interpreter));
    // The waiting program ignores its arguments, so it can act as an interpreter and keeps running
    // without reading the script.
    QVERIFY(writeTestFile(script, "#!" + interpreter.toUtf8() + " -x\n"));
    // The kernel refuses to execute a script without the execute permission, which a newly written
    // file lacks.
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QString id = QStringLiteral("org.vell.TestScript");
    QVERIFY(writeTestFile(entryPath(id), "[Desktop Entry]\nType=Application\nExec=" + script.toUtf8() + " %U\n"));
    const AppLauncher::LaunchResult first = launched(id, {QStringLiteral("a")});
    track(first.application.pid);
    QVERIFY(!first.alreadyRunning);
    // The kernel puts the interpreter and its option first, then the script's path, then the
    // argument that replaced "%U".
    QTRY_COMPARE(commandLineOf(first.application.pid),
                 (QStringList{interpreter, QStringLiteral("-x"), script, QStringLiteral("a")}));
    // Called without arguments this time: the match must not depend on those of the first launch.
    const AppLauncher::LaunchResult second = launched(id);
    QVERIFY(second.alreadyRunning);
    QCOMPARE(second.application.pid, first.application.pid);
}

// The name that opens each text is the last non-empty part of the id between dots: "org.vell."
// gives "vell" and ".hidden" gives "hidden". The full id follows in quotes exactly as passed.
void TestAppLauncher::notInstalled_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("entry"); // written as <id>.desktop when not empty
    QTest::addColumn<QString>("text");

    const QByteArray good = "[Desktop Entry]\nType=Application\nExec=/bin/true\n";
    QTest::newRow("missing")
        << "org.vell.VellCanonCapture" << QByteArray()
        << "VellCanonCapture is not installed (no application found for \"org.vell.VellCanonCapture\")";
    QTest::newRow("no dots") << "sleeper" << QByteArray()
                             << "sleeper is not installed (no application found for \"sleeper\")";
    QTest::newRow("trailing dot") << "org.vell." << QByteArray()
                                  << "vell is not installed (no application found for \"org.vell.\")";
    QTest::newRow("hidden") << "org.vell.Hidden" << good + "Hidden=true\n"
                            << "Hidden is not installed (no application found for \"org.vell.Hidden\")";
    QTest::newRow("no Exec") << "org.vell.NoExec" << QByteArray("[Desktop Entry]\nType=Application\nName=x\n")
                             << "NoExec is not installed (no application found for \"org.vell.NoExec\")";
    QTest::newRow("a link") << "org.vell.Link" << QByteArray("[Desktop Entry]\nType=Link\nExec=/bin/true\n")
                            << "Link is not installed (no application found for \"org.vell.Link\")";
    // The file does hold a usable group, but another comes before it, and that alone makes the
    // entry unusable.
    QTest::newRow("other group first") << "org.vell.Group"
                                       << "[Other]\nx=y\n" + good
                                       << "Group is not installed (no application found for \"org.vell.Group\")";
    QTest::newRow("unterminated quote") << "org.vell.Quote"
                                        << QByteArray("[Desktop Entry]\nType=Application\nExec=\"/bin/true\n")
                                        << "Quote is not installed (no application found for \"org.vell.Quote\")";
    // This entry parses well; it fails because its program does not exist.
    QTest::newRow("program missing") << "org.vell.Gone"
                                     << QByteArray("[Desktop Entry]\nType=Application\nExec=/no/such/program\n")
                                     << "Gone is not installed (no application found for \"org.vell.Gone\")";
    // As a path this id leads back to an entry that exists, so the id itself has to be refused,
    // not just looked up.
    QTest::newRow("a path, not a name")
        << "../applications/org.vell.Good" << QByteArray()
        << "Good is not installed (no application found for \"../applications/org.vell.Good\")";
    QTest::newRow("leading dot") << ".hidden" << QByteArray()
                                 << "hidden is not installed (no application found for \".hidden\")";
}

void TestAppLauncher::notInstalled()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, entry);
    QFETCH(QString, text);
    // Rows with no entry text leave the file unwritten.
    if (!entry.isEmpty())
        QVERIFY(writeTestFile(entryPath(id), entry));
    // The path rows point at a real, usable entry.
    QVERIFY(writeTestFile(entryPath(QStringLiteral("org.vell.Good")),
                          "[Desktop Entry]\nType=Application\nExec=/bin/true\n"));
    QVERIFY(writeTestFile(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/.hidden.desktop"),
                          "[Desktop Entry]\nType=Application\nExec=/bin/true\n"));
    QCOMPARE(notInstalledText(id), std::optional(text));
    // An id that cannot be launched must also not be reported as running.
    QCOMPARE(AppLauncher::runningApplication(id), std::nullopt);
}

// Adds entries for one id step by step, from the last folder searched to the first, and checks
// after each step which one find() returns. Each word after /bin/true tells which file was read.
void TestAppLauncher::dataDirsAreSearchedInOrder()
{
    const QString first = m_dir.filePath(QStringLiteral("share-a"));
    const QString second = m_dir.filePath(QStringLiteral("share-b"));
    const QByteArray saved = qgetenv("XDG_DATA_DIRS");
    // The colon-separated order is the order of search, so share-a ranks before share-b.
    qputenv("XDG_DATA_DIRS", (first + u':' + second).toUtf8());
    const QString id = QStringLiteral("org.vell.InDataDirs");
    QVERIFY(writeTestFile(second + QStringLiteral("/applications/org.vell.InDataDirs.desktop"),
                          "[Desktop Entry]\nType=Application\nExec=/bin/true second\n"));
    // Only share-b holds the entry so far, so the search has to go on past share-a, which has
    // none.
    auto entry = DesktopEntry::find(id);
    QVERIFY(entry);
    QCOMPARE(entry->commandLine({}), std::optional(QStringList{QStringLiteral("/bin/true"), QStringLiteral("second")}));

    QVERIFY(writeTestFile(first + QStringLiteral("/applications/org.vell.InDataDirs.desktop"),
                          "[Desktop Entry]\nType=Application\nExec=/bin/true first\n"));
    // The new file in share-a wins at once, so find() must look at the folders again on each call.
    QCOMPARE(DesktopEntry::find(id)->commandLine({}),
             std::optional(QStringList{QStringLiteral("/bin/true"), QStringLiteral("first")}));

    // The user's own folder comes first, and a hidden entry there hides the system's.
    QVERIFY(writeTestFile(entryPath(id), "[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n"));
    // The search stops at the hidden entry instead of falling back to the two visible ones.
    QCOMPARE(DesktopEntry::find(id), std::nullopt);
    qputenv("XDG_DATA_DIRS", saved);
}

void TestAppLauncher::execSplitting_data()
{
    QTest::addColumn<QString>("exec"); // after the file's own escapes
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected"); // empty: does not parse

    const QStringList files{QStringLiteral("a b.jpg"), QStringLiteral("c")};
    // Without a field code for files, the arguments go at the end.
    QTest::newRow("plain, arguments appended") << "prog -v" << files << QStringList{"prog", "-v", "a b.jpg", "c"};
    QTest::newRow("%F in the middle") << "prog %F --tail" << files << QStringList{"prog", "a b.jpg", "c", "--tail"};
    QTest::newRow("%U, no arguments") << "prog %U" << QStringList() << QStringList{"prog"};
    // The first file code takes all arguments, even the single-file "%f", and the second then adds
    // nothing, so no file is passed twice.
    QTest::newRow("%f takes them too, once") << "prog %f %F" << files << QStringList{"prog", "a b.jpg", "c"};
    QTest::newRow("quoted with escapes") << R"("my prog" "say \"hi\" \$HOME \`x\` \\ end")" << QStringList()
                                         << QStringList{"my prog", R"(say "hi" $HOME `x` \ end)"};
    QTest::newRow("empty quoted argument stays") << R"(prog "" x)" << QStringList() << QStringList{"prog", "", "x"};
    // A doubled percent sign becomes one, inside quotes as well as outside.
    QTest::newRow("percent signs") << "prog 100%% \"50%%\"" << QStringList() << QStringList{"prog", "100%", "50%"};
    // The values come from the entry that execSplitting() fills in: its name for "%c" and its path
    // for "%k".
    QTest::newRow("%c and %k inline") << "prog --name=%c --from %k" << QStringList()
                                      << QStringList{"prog", "--name=Sleeper", "--from", "/x/e.desktop"};
    // One code grows into two arguments, the option and the icon's name.
    QTest::newRow("%i with an icon") << "prog %i" << QStringList() << QStringList{"prog", "--icon", "sleeper-icon"};
    // A code standing alone leaves no empty argument behind, while "x%m" keeps its "x".
    QTest::newRow("deprecated codes vanish") << "prog %d %N x%m" << QStringList() << QStringList{"prog", "x"};
    // The quoted code does not count as a place for files, so they are appended as if there were
    // none.
    QTest::newRow("%F inside a quote is text") << R"(prog "%F")" << files << QStringList{"prog", "%F", "a b.jpg", "c"};
    QTest::newRow("tabs and runs of blanks") << "prog \t  a   b" << QStringList() << QStringList{"prog", "a", "b"};
    QTest::newRow("unterminated quote") << "prog \"a" << QStringList() << QStringList();
    // Expanding this would make the first file the program to run, so the line must be refused.
    QTest::newRow("only a field code") << "%F" << files << QStringList();
    QTest::newRow("empty") << "" << QStringList() << QStringList();
}

// Builds the entry in memory and calls commandLine() directly, so neither the file's own escapes
// nor the check that the program exists play a part.
void TestAppLauncher::execSplitting()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    DesktopEntry entry;
    entry.path = QStringLiteral("/x/e.desktop");
    entry.name = QStringLiteral("Sleeper");
    entry.icon = QStringLiteral("sleeper-icon");
    entry.exec = exec;
    const std::optional<QStringList> line = entry.commandLine(arguments);
    QCOMPARE(line.value_or(QStringList()), expected);
    // The comparison above treats nullopt and an empty list alike; this one requires nullopt for
    // lines that do not parse.
    QCOMPARE(line.has_value(), !expected.isEmpty());
}

void TestAppLauncher::captureHelpers()
{
    QCOMPARE(VellCaptureHelper::allCases(),
             (QList<VellCaptureHelper>{VellCaptureHelper::canon, VellCaptureHelper::nikon}));
    QCOMPARE(VellCaptureHelper::fromRawValue(QStringLiteral("nikon")),
             std::optional<VellCaptureHelper>(VellCaptureHelper::nikon));
    // Raw values are matched with their case.
    QCOMPARE(VellCaptureHelper::fromRawValue(QStringLiteral("Canon")), std::nullopt);
    const VellCaptureHelper canon(VellCaptureHelper::canon);
    QCOMPARE(canon.bundleIdentifier(), QStringLiteral("org.vell.VellCanonCapture"));
    QCOMPARE(VellCaptureHelper(VellCaptureHelper::nikon).bundleIdentifier(),
             QStringLiteral("org.vell.VellNikonCapture"));
    QCOMPARE(QFileInfo(canon.hotFolderPath()).fileName(), QStringLiteral("VellCanon"));
    // The folder's full path depends on the user, so just its name and its place below the home
    // folder are checked.
    QVERIFY(canon.hotFolderPath().startsWith(QDir::homePath()));

    QFuture<AppLauncher::LaunchResult> future = canon.launchIfNeeded(true);
    try {
        // Waiting can already throw the stored exception, so it has to stand inside the try block
        // along with result().
        future.waitForFinished();
        future.result();
        // Reached only when the launch succeeds, since a failure leaves the block by the
        // exception.
        QFAIL("a capture application was found in the test's empty data folders");
    } catch (const AppLaunchError &error) {
        QCOMPARE(error.errorDescription(),
                 QStringLiteral(
                     "VellCanonCapture is not installed (no application found for \"org.vell.VellCanonCapture\")"));
    }
}

// Runs with a core application and no GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestAppLauncher)
#include "tst_AppLauncher.moc"
