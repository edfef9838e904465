/*
 * Checks how AutostartEntry quotes a program path into a desktop entry, reads it back, and writes,
 * judges, updates and removes the entry file. Most file tests pass an explicit path inside a
 * QTemporaryDir, so they do not touch each other's entries. Table tests feed an entry's text in
 * and compare the resulting status or bytes, and one test lets gio start a real script through a
 * written entry. registerEntry() and unregisterEntry() return an optional failure, so
 * QVERIFY(!...) means the step succeeded. followProgram() returns nothing when it leaves the entry
 * alone, and otherwise the previous path with an optional failure.
 */
#include "TestPrerequisite.h"
#include "AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {

// The system's own words for an error, in the language the test runs in (the program shows them).
QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Replaces an existing file. Without a permissions argument the file keeps whatever mode it was
// created with; a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    file.close();
    return permissions == QFileDevice::Permissions{} || file.setPermissions(permissions);
}

// A missing file reads as a null string, which compares equal to an empty one. That lets a test
// poll for a file that does not exist yet.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The owner's execute bit is what allows the script to be started directly by its path.
const QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

// Runs with a temporary XDG_CONFIG_HOME, so the default entry path lies in the test's folder.
class tst_AutostartEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultPathFollowsXdgConfigHome()
    {
        // The expected side is cleaned as well, so a trailing or doubled slash in the variable
        // does not fail the comparison.
        QCOMPARE(AutostartEntry::defaultPath(), QDir::cleanPath(qEnvironmentVariable("XDG_CONFIG_HOME")) +
                                                    QStringLiteral("/autostart/org.vell.VellHttpUploader.desktop"));
    }

    void execArgumentQuoting_data()
    {
        // Each row pairs an argument with its text in the file. The C++ literals add a layer of
        // backslashes on top of the two layers the file format has.
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("inFile");
        QTest::newRow("plain") << "/usr/bin/vell"
                               << "/usr/bin/vell";
        QTest::newRow("blank") << "/opt/a b/vell"
                               << "\"/opt/a b/vell\"";
        // A percent sign starts a field code in Exec and is therefore doubled, but alone it does
        // not call for quotes; the blank in the next row does.
        QTest::newRow("percent alone") << "/opt/100%/vell"
                                       << "/opt/100%%/vell";
        QTest::newRow("percent quoted") << "/opt/50% off/v"
                                        << "\"/opt/50%% off/v\"";
        // Two escapes stack up. Quoting turns a quote into backslash quote, then the file's string
        // escape doubles that backslash, so the file holds two before each quote and dollar. A
        // backslash itself becomes two and then four.
        QTest::newRow("quote dollar backslash") << "/a/\"q\"$x\\y"
                                                << "\"/a/\\\\\"q\\\\\"\\\\$x\\\\\\\\y\"";
        QTest::newRow("single quote") << "/a/it's"
                                      << "\"/a/it's\"";
        QTest::newRow("backtick") << "/a/`b`"
                                  << "\"/a/\\\\`b\\\\`\"";
        QTest::newRow("tilde and hash") << "~/#x"
                                        << "\"~/#x\"";
        // A raw line break would end the key's line, so it is stored as a backslash and an n. This
        // belongs to the string escape alone, hence one backslash where the quote had two.
        QTest::newRow("line break") << "/a/b\nc"
                                    << "\"/a/b\\nc\"";
        // Without the pair of quotes an empty argument would vanish from the command line.
        QTest::newRow("empty") << ""
                               << "\"\"";
    }
    void execArgumentQuoting()
    {
        QFETCH(QString, argument);
        QFETCH(QString, inFile);
        QCOMPARE(AutostartEntry::execArgument(argument), inFile);
        // Reading back must undo the quoting exactly and yield one argument, even with blanks or
        // quotes inside.
        QCOMPARE(AutostartEntry::execArguments(inFile), QStringList{argument});
    }

    void execArgumentsDropFieldCodes()
    {
        // The %F stands for files the launcher would pass. It leaves no argument behind, not even
        // an empty one.
        QCOMPARE(AutostartEntry::execArguments(QStringLiteral("\"/a b/v\" --x %F")),
                 (QStringList{QStringLiteral("/a b/v"), QStringLiteral("--x")}));
        // The file holds two backslashes before the blank: the string escape makes them one, which
        // then keeps the blank within the first argument. Single quotes group words on reading,
        // although execArgument writes double ones.
        QCOMPARE(AutostartEntry::execArguments(QStringLiteral("/a\\\\ b 'c d'")),
                 (QStringList{QStringLiteral("/a b"), QStringLiteral("c d")}));
    }

    void execLineWrapsOnlyPercentPaths()
    {
        // A blank needs just quotes; the shell wrapper is for paths with a percent sign.
        QCOMPARE(AutostartEntry(QStringLiteral("/opt/a b/v")).execLine(), QStringLiteral("\"/opt/a b/v\""));
        const AutostartEntry percent(QStringLiteral("/opt/100%/v"));
        // Decoded, the script is exec "$0" and the path follows it as a separate argument. The
        // shell sees that argument as $0, so the path is not parsed as shell code, and exec
        // replaces the shell with the program.
        QCOMPARE(percent.execLine(), QStringLiteral("/bin/sh -c \"exec \\\\\"\\\\$0\\\\\"\" /opt/100%%/v"));
        QCOMPARE(AutostartEntry::execArguments(percent.execLine()).last(), QStringLiteral("/opt/100%/v"));
    }

    // The desktop's own launcher reads the entry: a program at a path with every awkward
    // character starts, and it is started with exactly its own path.
    void gioLaunchesTheEntryFromAnAwkwardPath()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
            VELL_CANNOT_RUN("gio (libglib2.0-bin) is not installed");
        QTemporaryDir dir;
        // Quotes, a dollar name, a percent sign and blanks sit in the folder, and the script's
        // name adds backticks, a backslash and a literal %F, so a slip in either escape layer
        // yields another path.
        const QString folder = dir.filePath(QStringLiteral("my \"odd\" $HOME 100% 'dir'"));
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/run me $1 `x` \\ %F.sh");
        const QString marker = dir.filePath(QStringLiteral("started"));
        // The script records the path it was started by and its argument count, so the marker
        // shows both a wrong path and stray arguments.
        QVERIFY(writeFile(program, QByteArrayLiteral("#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$VELL_MARKER\"\n"),
                          executable));
        const AutostartEntry entry(program,
                                   dir.filePath(QStringLiteral("autostart/org.vell.VellHttpUploader.desktop")));
        // The autostart folder does not exist yet here, so registering has to create it as well.
        QVERIFY(!entry.registerEntry());
        QCOMPARE(entry.status(), AutostartEntry::Status::enabled);

        QProcess gio;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The marker's place travels through the environment that gio hands on, since the script
        // must be started without arguments.
        env.insert(QStringLiteral("VELL_MARKER"), marker);
        gio.setProcessEnvironment(env);
        gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), entry.path()});
        QVERIFY(gio.waitForFinished(30000));
        QVERIFY2(gio.exitCode() == 0, gio.readAllStandardError().constData());
        // The script may still be running when gio has ended, and the marker may be absent or
        // empty for a moment, so the read is repeated until the text matches. The 0 is the
        // argument count.
        QTRY_COMPARE_WITH_TIMEOUT(readText(marker), program + QStringLiteral("|0"), 20000);
    }

    void registerReplacesAndUnregisterRemoves()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("autostart/org.vell.VellHttpUploader.desktop"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("autostart"))));
        // The old entry is hidden, which makes it count as not registered. If Hidden survived
        // registration, the status would not become enabled below.
        QVERIFY(writeFile(path, QByteArrayLiteral("[Desktop Entry]\nExec=/old\nHidden=true\n")));
        const AutostartEntry entry(QCoreApplication::applicationFilePath(), path);
        QCOMPARE(entry.status(), AutostartEntry::Status::notRegistered);
        QVERIFY(!entry.registerEntry());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), entry.contents());
        // Written whole through a temporary file that is renamed: nothing else is left behind.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("autostart"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("org.vell.VellHttpUploader.desktop")});
        QCOMPARE(entry.status(), AutostartEntry::Status::enabled);
        QVERIFY(!entry.unregisterEntry());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(entry.status(), AutostartEntry::Status::notRegistered);
        // Removing an entry that is already gone is a success, not a failure.
        QVERIFY(!entry.unregisterEntry());
    }

    void statusFromTheFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // Statuses are compared as integers: 1 where the entry starts a program, 0 where it is
        // hidden or switched off, 3 where no runnable program is found.
        QTest::addColumn<int>("status");
        // Put in Exec form, because the path of the test binary may itself contain characters that
        // need quoting.
        const QByteArray self = AutostartEntry::execArgument(QCoreApplication::applicationFilePath()).toUtf8();
        QTest::newRow("enabled") << ("[Desktop Entry]\nType=Application\nExec=" + self + " %F\n") << 1;
        QTest::newRow("hidden") << ("[Desktop Entry]\nExec=" + self + "\nHidden=true\n") << 0;
        QTest::newRow("switched off") << ("[Desktop Entry]\nExec=" + self + "\nX-GNOME-Autostart-enabled=false\n") << 0;
        QTest::newRow("switched on") << ("[Desktop Entry]\nExec=" + self + "\nX-GNOME-Autostart-enabled=true\n") << 1;
        QTest::newRow("program gone") << QByteArray("[Desktop Entry]\nExec=\"/nowhere/gone app\"\n") << 3;
        QTest::newRow("no exec") << QByteArray("[Desktop Entry]\nType=Application\n") << 3;
        // The running program is named in the wrong group and a missing one in the right group.
        // Expecting 3 shows that Exec is read from [Desktop Entry] alone.
        QTest::newRow("exec in another group") << ("[Other]\nExec=" + self + "\n[Desktop Entry]\nExec=/gone\n") << 3;
        // A name without a slash is looked up on PATH, and the arguments after it do not matter.
        QTest::newRow("program on PATH") << QByteArray("[Desktop Entry]\nExec=sh -c true\n") << 1;
    }
    void statusFromTheFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, status);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("entry.desktop"));
        QVERIFY(writeFile(path, contents));
        // The object is given a program that no row mentions, so the result has to come from the
        // Exec line in the file.
        QCOMPARE(int(AutostartEntry(QStringLiteral("/unused"), path).status()), status);
    }

    // An entry that starts this program's name at another path where nothing can run any more (an
    // earlier build's, say) is made to start the running one, with a TryExec that names it, and
    // nothing else in it changes; an entry that is switched off, starts this program already, starts
    // another copy that is still there, or starts anything else (a wrapper, a bare name) is left as
    // it is. In the rows NAME is the running program's file name and SELF its Exec argument; COPY is
    // another runnable copy of that name, PLAIN a file of that name that cannot run.
    void followProgram_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("previous"); // null: the entry stays as it is
        QTest::addColumn<QByteArray>("after");
        // SELF is the quoted Exec form and SELFPATH the bare path: Exec is parsed as a command
        // line, TryExec is not. A missing TryExec is added directly below Exec.
        QTest::newRow("earlier build") << QByteArray("[Desktop Entry]\nExec=/gone/build-run/app/NAME\n")
                                       << "/gone/build-run/app/NAME"
                                       << QByteArray("[Desktop Entry]\nExec=SELF\nTryExec=SELFPATH\n");
        QTest::newRow("quoted path with a blank")
            << QByteArray("[Desktop Entry]\nExec=\"/old place/NAME\" %F\n") << "/old place/NAME"
            << QByteArray("[Desktop Entry]\nExec=SELF %F\nTryExec=SELFPATH\n");
        // The odd spacing around the equals sign and at the line's end must survive. TryExec named
        // the old program, so it is changed where it stands, while the Exec of the action group
        // keeps the old path.
        QTest::newRow("every other key, argument, comment and group kept")
            << QByteArray("# mine\n[Desktop Entry]\nName=Uploader\nName[de]=Hochlader\n"
                          "Exec = /gone/NAME --minimized \"a b\" %U  \nX-GNOME-Autostart-Delay=30\n"
                          "TryExec=/gone/NAME\n\n[Desktop Action x]\nExec=/gone/NAME --x\n")
            << "/gone/NAME"
            << QByteArray("# mine\n[Desktop Entry]\nName=Uploader\nName[de]=Hochlader\n"
                          "Exec = SELF --minimized \"a b\" %U  \nX-GNOME-Autostart-Delay=30\n"
                          "TryExec=SELFPATH\n\n[Desktop Action x]\nExec=/gone/NAME --x\n");
        // The inserted TryExec line takes the file's own line ending; a bare line feed would leave
        // the file mixed.
        QTest::newRow("CRLF line ends kept")
            << QByteArray("[Desktop Entry]\r\nExec=/gone/NAME\r\nName=mine\r\n") << "/gone/NAME"
            << QByteArray("[Desktop Entry]\r\nExec=SELF\r\nTryExec=SELFPATH\r\nName=mine\r\n");
        QTest::newRow("a TryExec of something else stays")
            << QByteArray("[Desktop Entry]\nTryExec=/usr/bin/true\nExec=/gone/NAME\n") << "/gone/NAME"
            << QByteArray("[Desktop Entry]\nTryExec=/usr/bin/true\nExec=SELF\n");
        // The whole shell command gives way to the running program. The reported previous path is
        // the decoded one, with a single percent sign.
        QTest::newRow("behind the percent wrapper")
            << QByteArray("[Desktop Entry]\nExec=/bin/sh -c \"exec \\\\\"$0\\\\\"\" /gone/100%%/NAME\n")
            << "/gone/100%/NAME" << QByteArray("[Desktop Entry]\nExec=SELF\nTryExec=SELFPATH\n");
        QTest::newRow("a file of that name that cannot run")
            << QByteArray("[Desktop Entry]\nExec=PLAIN\nName=mine\n") << "PLAIN"
            << QByteArray("[Desktop Entry]\nExec=SELF\nTryExec=SELFPATH\nName=mine\n");
        QTest::newRow("another copy that still runs")
            << QByteArray("[Desktop Entry]\nExec=COPY\nTryExec=COPY\n") << QString() << QByteArray();
        QTest::newRow("another program") << QByteArray("[Desktop Entry]\nExec=\"/bin/sh\" %F\n") << QString()
                                         << QByteArray();
        // Here the command is env, and the old path is merely one of its arguments.
        QTest::newRow("env wrapper") << QByteArray("[Desktop Entry]\nExec=env QT_SCALE_FACTOR=2 /gone/NAME\n")
                                     << QString() << QByteArray();
        QTest::newRow("shell wrapper") << QByteArray("[Desktop Entry]\nExec=sh -c \"sleep 5; exec /gone/NAME\"\n")
                                       << QString() << QByteArray();
        QTest::newRow("bare name") << QByteArray("[Desktop Entry]\nExec=NAME\n") << QString() << QByteArray();
        QTest::newRow("no exec") << QByteArray("[Desktop Entry]\nType=Application\n") << QString() << QByteArray();
        // Already right, so nothing is added, not even the missing TryExec.
        QTest::newRow("this program") << QByteArray("[Desktop Entry]\nExec=SELF %F\nComment=mine\n") << QString()
                                      << QByteArray();
        QTest::newRow("this program through a link")
            << QByteArray("[Desktop Entry]\nExec=LINK\n") << QString() << QByteArray();
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=/gone/NAME\nHidden=true\n") << QString()
                                << QByteArray();
        QTest::newRow("switched off") << QByteArray(
                                             "[Desktop Entry]\nExec=/gone/NAME\nX-GNOME-Autostart-enabled=false\n")
                                      << QString() << QByteArray();
    }
    void followProgram()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, previous);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString self = QCoreApplication::applicationFilePath();
        const QByteArray name = QFileInfo(self).fileName().toUtf8();
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("bin"))));
        const QString link = dir.filePath(QStringLiteral("bin/") + QString::fromUtf8(name));
        // Same file name at a different path: unless the link is resolved, it looks like another
        // copy of the program.
        QVERIFY(QFile::link(self, link));
        // Another copy of the program's name that a session could still start, and one it could not.
        const QString copy = dir.filePath(QStringLiteral("copy/") + QString::fromUtf8(name));
        const QString plain = dir.filePath(QStringLiteral("plain/") + QString::fromUtf8(name));
        QVERIFY(QDir().mkpath(QFileInfo(copy).path()) && QDir().mkpath(QFileInfo(plain).path()));
        QVERIFY(writeFile(copy, "#!/bin/sh\n") && writeFile(plain, "#!/bin/sh\n"));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Same name and content as the copy; the missing execute bit is the sole difference that
        // makes this one replaceable.
        QVERIFY(QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner));
        const auto fill = [&](QByteArray text) {
            // SELFPATH has to be replaced before SELF. The other way round, TryExec=SELFPATH would
            // become the Exec form with PATH stuck to its end.
            return text.replace("LINK", link.toUtf8())
                .replace("COPY", copy.toUtf8())
                .replace("PLAIN", plain.toUtf8())
                .replace("SELFPATH", self.toUtf8())
                .replace("SELF", AutostartEntry::execArgument(self).toUtf8())
                .replace("NAME", name);
        };
        // Filled in place, because the rows that expect no change compare the file with these
        // exact bytes afterwards.
        contents = fill(contents);
        const QString path = dir.filePath(QStringLiteral("autostart/org.vell.VellHttpUploader.desktop"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("autostart"))));
        QVERIFY(writeFile(path, contents));
        const AutostartEntry entry(self, path);
        const auto followed = entry.followProgram();
        // Null is the mark for rows that must stay as they are: both the empty result and the
        // file's bytes are checked.
        if (previous.isNull()) {
            QCOMPARE(followed, std::nullopt);
            QCOMPARE(readText(path).toUtf8(), contents);
            return;
        }
        QVERIFY(followed);
        QCOMPARE(followed->previous, QString::fromUtf8(fill(previous.toUtf8())));
        // An update can be attempted and still fail, so a returned value alone does not prove that
        // the file was written.
        QCOMPARE(followed->failure, std::nullopt);
        QCOMPARE(readText(path).toUtf8(), fill(after));
        QCOMPARE(entry.status(), AutostartEntry::Status::enabled);
        // Once it starts this program, a second start changes nothing.
        QCOMPARE(entry.followProgram(), std::nullopt);
    }

    // The entry the program writes names the program in TryExec too, so a session passes over it
    // once the program is gone (a purged package leaves the person's entry behind).
    void writtenEntryNamesTheProgramInTryExec()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("a \\ b/VellHttpUploader"));
        const AutostartEntry entry(program, dir.filePath(QStringLiteral("org.vell.VellHttpUploader.desktop")));
        // Nothing is written to disk here; the text alone is examined. The backslash is doubled by
        // the string escape, but the blanks bring no quotes, because TryExec holds a path and not
        // a command line.
        QVERIFY(entry.contents().contains(QStringLiteral("\nTryExec=") + dir.path() +
                                          QStringLiteral("/a \\\\ b/VellHttpUploader\n")));
    }

    void followProgramWithoutAnEntryDoesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("autostart/org.vell.VellHttpUploader.desktop"));
        QCOMPARE(AutostartEntry(QCoreApplication::applicationFilePath(), path).followProgram(), std::nullopt);
        QVERIFY(!QFile::exists(path));
        // Not even the folder may appear, so starting the program leaves no trace for someone who
        // has not registered it.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("autostart"))));
    }

    // A regular file where the autostart folder belongs: a failure that holds even as root.
    void folderThatIsAFileFails()
    {
        QTemporaryDir dir;
        // Creating the entry below a regular file gives ENOTDIR, which does not depend on
        // permissions; a read-only folder would not stop root.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("autostart")), "not a folder"));
        const AutostartEntry entry(QStringLiteral("/usr/bin/true"),
                                   dir.filePath(QStringLiteral("autostart/org.vell.VellHttpUploader.desktop")));
        const auto failure = entry.registerEntry();
        QVERIFY(failure);
        QCOMPARE(failure->operation, QStringLiteral("register"));
        // The reason is compared with strerror in the running locale, so the test holds in any
        // language.
        QCOMPARE(failure->reason, systemText(ENOTDIR));
        QVERIFY(failure->localizedDescription().contains(entry.path()));
        QVERIFY(
            failure->debugDescription().startsWith(QStringLiteral("AutostartEntry.Failure(operation: \"register\"")));
        // After the failed registration the entry still reads as absent, not as broken.
        QCOMPARE(entry.status(), AutostartEntry::Status::notRegistered);
    }
};

// The application object this creates must exist before the tests run, since the data tables
// already ask for applicationFilePath().
QTEST_MAIN(tst_AutostartEntry)
#include "tst_AutostartEntry.moc"
