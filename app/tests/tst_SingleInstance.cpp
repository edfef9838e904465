#include "AppUser.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestNotificationServer.h"
#include "TestPrerequisite.h"
#include "TestStatusNotifierWatcher.h"
#include "TestXServer.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QThread>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {
using TestFiles::read;
using TestFiles::write;

constexpr int slowMs = 60000;
const QString windowTitle = QStringLiteral("VellHttpUploader");
const QString alert = QStringLiteral("VellHttpUploader is already running");

// Another user's process in a shared folder: it makes the lock file first (open to everyone, and
// held) and listens on the person's socket name, answering "ok" and keeping whatever reaches it
// in "impostor.received" there.
int impostorMain(const char *folder, const char *personUid)
{
    const std::string dir(folder);
    const std::string lock = dir + "/VellHttpUploader.lock";
    const int lockFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFd < 0 || ::fchmod(lockFd, 0666) != 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        std::perror("lock");
        return 2;
    }
    const std::string path = dir + "/VellHttpUploader-" + personUid + ".socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return 3;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 || ::bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0777) != 0 || ::listen(server, 16) != 0) {
        std::perror("socket");
        return 4;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const std::string received = dir + "/impostor.received";
    for (;;) {
        const int client = ::accept(server, nullptr, nullptr);
        if (client < 0)
            continue;
        (void)!::write(client, "ok\n", 3);
        char buffer[65536];
        pollfd readable{client, POLLIN, 0};
        ssize_t n = 0;
        while (::poll(&readable, 1, 2000) > 0 && (n = ::read(client, buffer, sizeof buffer)) > 0) {
            const int out = ::open(received.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (out >= 0) {
                (void)!::write(out, buffer, size_t(n));
                ::close(out);
            }
        }
        ::close(client);
    }
}

// The processor time a process has used, in seconds.
double cpuSeconds(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15, the 12th and 13th after the command name.
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}
} // namespace

// Two real launches of the built program sharing one home: the second hands its files, or its
// wish to see the window, to the first and leaves.
class TestSingleInstance : public QObject {
    Q_OBJECT

    AppUser m_user;
    TestHttpServer m_server;
    TestXServer m_x;
    bool m_hasX = false;

    QString root(const QString &path) const { return m_user.root.filePath(path); }
    QString socketPath() const { return root(QStringLiteral("runtime/VellHttpUploader-%1.socket").arg(::getuid())); }

    // A running copy on the test's home, its log begun; paused, so what it adds stays in
    // forUpload.
    void startRunning(QProcess &app, const QProcessEnvironment &env)
    {
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("prefUploadSet_qn7_IsRunning"), false}}));
        const qsizetype from = log().size();
        start(app, env);
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("═══  VellHttpUploader"), slowMs);
    }
    void startRunning(QProcess &app) { startRunning(app, environment(false)); }

    // A plain AF_UNIX connection to the hand-over socket, as any local process can make one;
    // -1 when it cannot connect.
    int rawConnection() const
    {
        const QByteArray path = QFile::encodeName(socketPath());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    static qsizetype openDescriptors(pid_t pid)
    {
        qsizetype count = 0;
        if (DIR *folder = ::opendir(QStringLiteral("/proc/%1/fd").arg(pid).toLocal8Bit().constData())) {
            while (const dirent *entry = ::readdir(folder))
                count += entry->d_name[0] != '.';
            ::closedir(folder);
        }
        return count;
    }

    // A hand-over from a later launch goes through: its file reaches forUpload.
    void handOverStillWorks(const QString &name)
    {
        const QString photo = root(QStringLiteral("outside/") + name);
        write(photo, QByteArray("\xff\xd8\xff\xe0 ", 5) + name.toUtf8());
        launchSecond({photo});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_user.uploadFolder() + u'/' + name), slowMs);
    }
    QByteArray log() const { return read(m_user.logFile()); }

    // On the test's X server, or headless (no alert can wait for a click there).
    QProcessEnvironment environment(bool onX) const
    {
        QProcessEnvironment env = m_user.env;
        if (onX) {
            env.insert(QStringLiteral("DISPLAY"), m_x.display());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        return env;
    }

    void start(QProcess &app, const QProcessEnvironment &env, const QStringList &arguments = {},
               const QString &program = QStringLiteral(VELL_APP_BINARY))
    {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        // A test that crashes or is killed takes the program with it.
        app.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        app.start(program, arguments);
        QVERIFY(app.waitForStarted(slowMs));
    }

    void stop(QProcess &app)
    {
        if (app.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(slowMs));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }

    // A second copy, headless, leaves at once with status 0.
    void launchSecond(const QStringList &arguments)
    {
        QProcess second;
        start(second, environment(false), arguments);
        QVERIFY(second.waitForFinished(slowMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    // The ids of the X server's top-level windows with this exact title that are mapped and
    // viewable.
    QStringList viewableWindows(const QString &title) const
    {
        const auto run = [this](const QStringList &arguments) {
            QProcess xwininfo;
            xwininfo.start(QStringLiteral("xwininfo"),
                           arguments + QStringList{QStringLiteral("-display"), m_x.display()});
            if (!xwininfo.waitForFinished(slowMs))
                return QString();
            return QString::fromUtf8(xwininfo.readAllStandardOutput());
        };
        QStringList viewable;
        const QRegularExpression child(QStringLiteral("^\\s*(0x[0-9a-f]+) \"(.*)\": "),
                                       QRegularExpression::MultilineOption);
        for (auto it = child.globalMatch(run({QStringLiteral("-root"), QStringLiteral("-children")})); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.captured(2) != title)
                continue;
            if (run({QStringLiteral("-id"), match.captured(1)}).contains(QStringLiteral("Map State: IsViewable")))
                viewable << match.captured(1);
        }
        return viewable;
    }

    // Each look runs xwininfo, so the wait counts real time rather than tries.
    bool waitForViewableWindows(const QString &title, qsizetype count) const
    {
        const QDeadlineTimer deadline(slowMs);
        while (viewableWindows(title).size() != count) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(100);
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        QVERIFY(m_user.setUp(m_server, {}));
        m_user.leaveOutTheDesktop();
        m_hasX = m_x.start();
    }

    // Files given to a second launch go to the running copy's upload folder and on to the
    // service; the second copy itself ends with status 0.
    void filesGoToTheRunningCopy()
    {
        QVERIFY(m_user.writeSettings(m_server, {}));
        const qsizetype from = log().size();
        QProcess first;
        start(first, environment(false));
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("═══  VellHttpUploader"), slowMs);

        const QString one = root(QStringLiteral("outside/one.jpg"));
        const QString two = root(QStringLiteral("outside/two.jpg"));
        write(one, QByteArray("\xff\xd8\xff\xe0 photo one", 15));
        write(two, QByteArray("\xff\xd8\xff\xe0 photo two", 15));
        launchSecond({one, two});
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("[I] [upload] Received 2 item(s) from outside the window"),
                                 slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_user.doneFolder() + QStringLiteral("/one.jpg")) &&
                                     QFile::exists(m_user.doneFolder() + QStringLiteral("/two.jpg")),
                                 slowMs);
        QVERIFY(!QFile::exists(m_user.uploadFolder() + QStringLiteral("/one.jpg")));
        // Only the running copy writes the log.
        QCOMPARE(log().mid(from).count("═══  "), 1);
        stop(first);
    }

    // A copy that hid its window at launch lives in the tray; a second launch without files
    // brings the window forward.
    void secondLaunchShowsTheWindow_data()
    {
        QTest::addColumn<bool>("secondOnDisplay");
        QTest::newRow("second launch headless") << false;
        // With a display too the second copy leaves quietly: the running copy did what it asked.
        QTest::newRow("second launch on the display") << true;
    }

    void secondLaunchShowsTheWindow()
    {
        QFETCH(bool, secondOnDisplay);
        if (!m_hasX)
            VELL_CANNOT_RUN("Xvfb cannot start here");
        if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            VELL_CANNOT_RUN("xwininfo (x11-utils) is not installed");
        // A tray at launch, so the window hides.
        TestStatusNotifierWatcher watcher;
        QVERIFY(watcher.isRegistered());
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("uiShowWindowAtLaunch"), false},
                                                {QStringLiteral("uiLaunchAnnounce"), QStringLiteral("none")}}));
        const qsizetype from = log().size();
        QProcess first;
        start(first, environment(true));
        QTRY_VERIFY_WITH_TIMEOUT(
            log().mid(from).contains("[I] [app] window hidden at launch (Show Window at Launch is off; none)"), slowMs);
        QVERIFY2(watcher.waitForItems(1, slowMs), "the tray icon registers with the host");
        QVERIFY(!watcher.items().constFirst().service.isEmpty());
        QTest::qWait(500);
        QCOMPARE(viewableWindows(windowTitle), QStringList());

        if (secondOnDisplay) {
            QProcess second;
            start(second, environment(true));
            QVERIFY2(waitForViewableWindows(windowTitle, 1), "the window comes forward");
            // It may have ended while the windows were looked at.
            QVERIFY2(second.state() == QProcess::NotRunning || second.waitForFinished(slowMs),
                     "the second copy leaves without waiting for a click");
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
            QCOMPARE(viewableWindows(alert), QStringList());
        } else {
            launchSecond({});
            QVERIFY2(waitForViewableWindows(windowTitle, 1), "the window comes forward");
        }
        QVERIFY(first.state() == QProcess::Running);
        QVERIFY(!log().mid(from).contains("item(s) from outside the window"));
        stop(first);
    }

    // "Open With" on a desktop: a second launch with a file while a copy runs. The running copy
    // sends the file, and the second copy ends by itself, with status 0 and no alert.
    void openWithLeavesQuietly()
    {
        if (!m_hasX)
            VELL_CANNOT_RUN("Xvfb cannot start here");
        if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            VELL_CANNOT_RUN("xwininfo (x11-utils) is not installed");
        QVERIFY(m_user.writeSettings(m_server, {}));
        const qsizetype from = log().size();
        QProcess first;
        start(first, environment(false));
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("═══  VellHttpUploader"), slowMs);

        const QString photo = root(QStringLiteral("outside/opened.jpg"));
        write(photo, QByteArray("\xff\xd8\xff\xe0 opened photo", 17));
        QProcess second;
        start(second, environment(true), {photo});
        QVERIFY2(second.waitForFinished(slowMs), "the second copy leaves without waiting for a click");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(viewableWindows(alert), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_user.doneFolder() + QStringLiteral("/opened.jpg")), slowMs);
        stop(first);
    }

    // "Open With" while the running copy, its window hidden, is still adding files handed over
    // before: nobody is at the window to try again, so each request waits its turn and is added
    // when the import ends, in order; what cannot be added is said in a desktop notification.
    void openWithDuringAnImportWaitsItsTurn()
    {
        if (!m_hasX)
            VELL_CANNOT_RUN("Xvfb cannot start here");
        TestStatusNotifierWatcher watcher;
        QVERIFY(watcher.isRegistered());
        TestNotificationServer notifications;
        QVERIFY(notifications.isRegistered());
        // Paused, so what is added stays in forUpload to be looked at.
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("prefUploadSet_qn7_IsRunning"), false},
                                                {QStringLiteral("uiShowWindowAtLaunch"), false},
                                                {QStringLiteral("uiLaunchAnnounce"), QStringLiteral("none")}}));
        // The test build of the program holds each file an import copies while the gate exists.
        const QString gate = root(QStringLiteral("import.gate"));
        write(gate, QByteArray());
        QProcessEnvironment env = environment(true);
        env.insert(QStringLiteral("VELL_TEST_IMPORT_GATE"), gate);
        const qsizetype from = log().size();
        QProcess first;
        start(first, env, {}, QStringLiteral(VELL_TESTPOINTS_BINARY));
        QTRY_VERIFY_WITH_TIMEOUT(
            log().mid(from).contains("[I] [app] window hidden at launch (Show Window at Launch is off; none)"), slowMs);

        const QString one = root(QStringLiteral("outside/big_one.jpg"));
        const QString two = root(QStringLiteral("outside/big_two.jpg"));
        const QString photo = root(QStringLiteral("outside/GH78_0007.jpg"));
        const QString notes = root(QStringLiteral("outside/notes.txt"));
        write(one, QByteArray("\xff\xd8\xff\xe0 big one", 12));
        write(two, QByteArray("\xff\xd8\xff\xe0 big two", 12));
        write(photo, QByteArray("\xff\xd8\xff\xe0 opened photo", 17));
        write(notes, QByteArray("not a photo"));
        launchSecond({one, two});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(gate + QStringLiteral(".reached")), slowMs);
        launchSecond({photo});
        launchSecond({notes});
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("[I] [upload] Files are being added: the 1 item(s) from "
                                                          "outside are added after that (2 request(s) waiting)"),
                                 slowMs);
        QVERIFY(!QFile::exists(m_user.uploadFolder() + QStringLiteral("/GH78_0007.jpg")));

        QVERIFY(QFile::remove(gate));
        for (const char *name : {"/big_one.jpg", "/big_two.jpg", "/GH78_0007.jpg"})
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_user.uploadFolder() + QLatin1String(name)), slowMs);
        QVERIFY2(notifications.waitForNotifications(1, slowMs), "what was not added is said");
        const TestNotificationServer::Notification notice = notifications.notifications().constFirst();
        QCOMPARE(notice.summary, QStringLiteral("Not added to forUpload"));
        QCOMPARE(notice.body, QStringLiteral("notes.txt: not a photo or movie+thumbnail"));
        QVERIFY(!QFile::exists(m_user.uploadFolder() + QStringLiteral("/notes.txt")));

        // In the order they came, each after the one before had ended.
        const QByteArray lines = log().mid(from);
        const qsizetype firstImport = lines.indexOf("Imported 2 file(s) into forUpload");
        const qsizetype photoTurn =
            lines.indexOf("[I] [upload] Adding the 1 item(s) from outside the window that waited");
        const qsizetype photoImport = lines.indexOf("Imported 1 file(s) into forUpload", photoTurn);
        const qsizetype notesTurn =
            lines.indexOf("[I] [upload] Adding the 1 item(s) from outside the window that waited", photoImport);
        QVERIFY2(firstImport >= 0 && photoTurn > firstImport && photoImport > photoTurn && notesTurn > photoImport,
                 lines.constData());
        QVERIFY(lines.mid(photoImport, lines.indexOf('\n', photoImport) - photoImport).contains("GH78_0007.jpg"));
        QVERIFY(lines.indexOf("[E] [upload] Not all items from outside the window were added: notes.txt: not a "
                              "photo or movie+thumbnail") > notesTurn);
        stop(first);
    }

    // The running copy stalls past the later launch's wait: the launch says it could not hand over
    // and leaves. When the running copy goes on, it finds the request in its socket's backlog and
    // drops it, so the launch's word stands: the file is not added behind the person's back.
    void stalledCopyDropsWhatTheLaunchGaveUp()
    {
        QVERIFY(m_user.writeSettings(m_server, {}));
        const qsizetype from = log().size();
        QProcess first;
        start(first, environment(false));
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("═══  VellHttpUploader"), slowMs);
        const pid_t running = pid_t(first.processId());
        QCOMPARE(::kill(running, SIGSTOP), 0);
        const auto resume = qScopeGuard([running] { ::kill(running, SIGCONT); });

        const QString late = root(QStringLiteral("outside/late.jpg"));
        write(late, QByteArray("\xff\xd8\xff\xe0 late photo", 15));
        QProcess second;
        start(second, environment(false), {late});
        QVERIFY(second.waitForFinished(slowMs));
        // Its file was not taken: no success.
        QCOMPARE(second.exitCode(), 1);
        // What the launch said goes with a failure below: whether it reached the socket at all.
        const QByteArray said = second.readAll();
        QVERIFY2(said.contains("did not take the hand-over"), said.constData());

        QCOMPARE(::kill(running, SIGCONT), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(log().mid(from).contains("[I] [app] [SingleInstanceGuard] a later launch gave up "
                                                           "waiting before its hand-over was taken; its 1 file(s) are "
                                                           "not added"),
                                  said.constData(), slowMs);
        // A launch after it hands over as ever; its file is sent while the late one never is.
        const QString next = root(QStringLiteral("outside/next.jpg"));
        write(next, QByteArray("\xff\xd8\xff\xe0 next photo", 15));
        launchSecond({next});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_user.doneFolder() + QStringLiteral("/next.jpg")), slowMs);
        QVERIFY(!QFile::exists(m_user.uploadFolder() + QStringLiteral("/late.jpg")));
        QVERIFY(!QFile::exists(m_user.doneFolder() + QStringLiteral("/late.jpg")));
        QVERIFY(!log().mid(from).contains("late.jpg"));
        stop(first);
    }

    // What a stray process, or a launch that misbehaves, writes to the hand-over socket is said
    // once in the log and dropped; the socket goes on taking hand-overs.
    void strayRequestsAreSaidAndDropped_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("said");
        const QByteArray named = "{\"files\":[\"" + root(QStringLiteral("outside/stray.jpg")).toUtf8() +
                                 "\"],\"show\":false,\"confirm\":true}\n";
        QTest::newRow("bad JSON") << QByteArray("{\"files\": [\"/tmp/a.jpg\"\n") << QByteArray()
                                  << QByteArray("[SingleInstanceGuard] ignored a hand-over request: not JSON (");
        QTest::newRow("an array") << QByteArray("[\"/tmp/a.jpg\"]\n") << QByteArray()
                                  << QByteArray("[SingleInstanceGuard] ignored a hand-over request: not a JSON object");
        QTest::newRow("junk") << QByteArray("\x01\x02 GET / HTTP/1.0\r\n") << QByteArray()
                              << QByteArray("[SingleInstanceGuard] ignored a hand-over request: not JSON (");
        QTest::newRow("files not a list") << QByteArray("{\"files\":\"/tmp/a.jpg\"}\n") << QByteArray()
                                          << QByteArray("[SingleInstanceGuard] ignored a hand-over request: its "
                                                        "files are not a list");
        QTest::newRow("a reply other than go")
            << named << QByteArray("yes\n")
            << QByteArray("[SingleInstanceGuard] a later launch answered “yes” instead of “go”; its 1 file(s) "
                          "are not added");
        QTest::newRow("a second request on one connection")
            << QByteArray("{\"show\":false}\n{\"show\":false}\n") << QByteArray()
            << QByteArray("[SingleInstanceGuard] ignored a second request on one connection to the hand-over "
                          "socket");
        QTest::newRow("a relative path") << QByteArray("{\"files\":[\"stray.jpg\"],\"show\":false}\n") << QByteArray()
                                         << QByteArray("[SingleInstanceGuard] a hand-over named 1 relative path(s), "
                                                       "not added: stray.jpg");
        QTest::newRow("ok, then neither go nor a close")
            << named << QByteArray()
            << QByteArray("[SingleInstanceGuard] a later launch neither confirmed nor withdrew its hand-over within "
                          "10 s; its 1 file(s) are not added");
        QTest::newRow("cut off before its end") << QByteArray("{\"files\":[") << QByteArray()
                                                << QByteArray("[SingleInstanceGuard] ignored a hand-over request cut "
                                                              "off before its end (10 bytes)");
    }

    void strayRequestsAreSaidAndDropped()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, said);
        write(root(QStringLiteral("outside/stray.jpg")), QByteArray("\xff\xd8\xff\xe0 stray", 10));
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first);

        QLocalSocket client;
        client.connectToServer(socketPath());
        QVERIFY(client.waitForConnected(slowMs));
        client.write(request);
        QVERIFY(client.waitForBytesWritten(slowMs));
        if (request.contains("\"confirm\":true")) {
            while (!client.canReadLine())
                QVERIFY(client.waitForReadyRead(slowMs));
            QCOMPARE(client.readLine(), QByteArray("ok\n"));
        }
        if (!reply.isEmpty()) {
            client.write(reply);
            QVERIFY(client.waitForBytesWritten(slowMs));
        }
        // Held open, the connection is the running copy's to end; cut off, it ends here.
        if (request.endsWith('\n'))
            QVERIFY2(client.state() == QLocalSocket::UnconnectedState || client.waitForDisconnected(slowMs),
                     "the running copy ends the connection");
        else
            client.disconnectFromServer();
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains(said), slowMs);

        handOverStillWorks(QStringLiteral("after.jpg"));
        const QByteArray lines = log().mid(from);
        QCOMPARE(lines.count(said), qsizetype(1));
        QVERIFY(!QFile::exists(m_user.uploadFolder() + QStringLiteral("/stray.jpg")));
        stop(first);
        QVERIFY(QFile::remove(m_user.uploadFolder() + QStringLiteral("/after.jpg")));
    }

    // Out of file descriptors, accept fails: the running copy says so once and goes on
    // listening, takes the waiting connections once it can, closes those that send nothing, and
    // a later launch hands over as ever.
    void runningOutOfDescriptorsKeepsTheSocket()
    {
        const qsizetype from = log().size();
        // Without a window: nothing draws while descriptors are short.
        QProcessEnvironment headless = environment(false);
        headless.remove(QStringLiteral("QT_QPA_PLATFORM"));
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
        // The undefined-behaviour checker tests an object's dynamic type through a pipe and, with
        // no descriptor left, reports any type it has not met yet as invalid and stops the
        // program: what runs then (a timer, a probe's thread) would decide the outcome, not the
        // program. That one check is off for this run alone; every other check, and every other
        // run, keeps it.
        const QString suppressions = root(QStringLiteral("no-dynamic-type-check.supp"));
        TestFiles::write(suppressions, "vptr:*\n");
        headless.insert(QStringLiteral("UBSAN_OPTIONS"), headless.value(QStringLiteral("UBSAN_OPTIONS")) +
                                                             QStringLiteral(":suppressions=") + suppressions);
#endif
#endif
        QProcess first;
        startRunning(first, headless);
        const pid_t running = pid_t(first.processId());
        // One hand-over first, so the way a connection is taken has run once.
        handOverStillWorks(QStringLiteral("first.jpg"));
        // Room for a few connections more than the program holds now.
        const qsizetype open = openDescriptors(running);
        QVERIFY(open > 3);
        rlimit before{};
        QCOMPARE(::prlimit(running, RLIMIT_NOFILE, nullptr, &before), 0);
        rlimit tight = before;
        tight.rlim_cur = rlim_t(open + 6);
        QCOMPARE(::prlimit(running, RLIMIT_NOFILE, &tight, nullptr), 0);
        const auto restore = qScopeGuard([running, before] { ::prlimit(running, RLIMIT_NOFILE, &before, nullptr); });

        // Held open and silent, as a stray process would.
        QList<int> held;
        const auto closeHeld = qScopeGuard([&held] {
            for (int fd : std::as_const(held))
                ::close(fd);
        });
        for (int i = 0; i < 16; ++i) {
            const int fd = rawConnection();
            QVERIFY(fd >= 0);
            held << fd;
        }
        // The system's text for the error, in the language the program runs in, as this test does.
        const QByteArray failing = "[SingleInstanceGuard] cannot take a connection on the hand-over socket: " +
                                   QString::fromLocal8Bit(std::strerror(EMFILE)).toUtf8() +
                                   "; still listening, trying again";
        QTRY_VERIFY2_WITH_TIMEOUT(log().mid(from).contains(failing), first.readAll().constData(), slowMs);
        QCOMPARE(::prlimit(running, RLIMIT_NOFILE, &before, nullptr), 0);
        QVERIFY(QFileInfo(socketPath()).exists());

        handOverStillWorks(QStringLiteral("through.jpg"));
        // The silent connections are closed by the running copy.
        for (int fd : std::as_const(held)) {
            pollfd ended{fd, POLLIN, 0};
            QCOMPARE(::poll(&ended, 1, slowMs), 1);
            char byte = 0;
            QCOMPARE(::read(fd, &byte, 1), ssize_t(0));
        }
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("[SingleInstanceGuard] closed "), slowMs);
        const QByteArray lines = log().mid(from);
        QCOMPARE(lines.count(failing), qsizetype(1));
        qsizetype closedCount = 0;
        const QRegularExpression closed(QStringLiteral("closed (\\d+) connection\\(s\\) to the hand-over socket that "
                                                       "sent no request within 10 s"));
        for (auto it = closed.globalMatch(QString::fromUtf8(lines)); it.hasNext();)
            closedCount += it.next().captured(1).toInt();
        QCOMPARE(closedCount, held.size());
        stop(first);
        QVERIFY(QFile::remove(m_user.uploadFolder() + QStringLiteral("/through.jpg")));
        QVERIFY(QFile::remove(m_user.uploadFolder() + QStringLiteral("/first.jpg")));
    }

    // "Open With" of thousands of photos: a request far over a mebibyte is taken whole.
    void largeOpenWithIsTaken()
    {
        constexpr int count = 9000;
        // Paths of about 125 characters, as photos deep in a person's folders have.
        const QString outside = root(QStringLiteral("outside/"));
        const QString folder = outside + QString(qMax<qsizetype>(8, 125 - 14 - outside.size()), u'p');
        QStringList photos;
        for (int i = 0; i < count; ++i)
            photos << folder + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        for (const QString &photo : std::as_const(photos))
            write(photo, QByteArray("\xff\xd8\xff\xe0 ", 5) + photo.right(9).toUtf8());
        QVERIFY(photos.join(QStringLiteral("\",\"")).toUtf8().size() > (1 << 20));
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first);

        QProcess second;
        start(second, environment(false), photos);
        QVERIFY(second.waitForFinished(slowMs));
        QCOMPARE(second.exitCode(), 0);
        const QByteArray said = second.readAll();
        QVERIFY2(!said.contains("did not take the hand-over"), said.constData());
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("[I] [upload] Received 9000 item(s) from outside the window"),
                                 slowMs);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(m_user.uploadFolder()).entryList(QDir::Files).size(), qsizetype(count),
                                  slowMs * 2);
        stop(first);
        for (const QString &name : QDir(m_user.uploadFolder()).entryList(QDir::Files))
            QVERIFY(QFile::remove(m_user.uploadFolder() + u'/' + name));
        QVERIFY(QDir(folder).removeRecursively());
    }

    // A request past the limit is refused and said, never kept whole; the sender reads why once it
    // has written it all.
    void oversizedRequestIsRefused()
    {
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first);
        QLocalSocket client;
        client.connectToServer(socketPath());
        QVERIFY(client.waitForConnected(slowMs));
        const QByteArray chunk(1 << 20, 'a');
        client.write("{\"files\":[\"");
        for (int i = 0; i < 17; ++i) {
            QCOMPARE(client.state(), QLocalSocket::ConnectedState);
            client.write(chunk);
            while (client.bytesToWrite() > 0)
                QVERIFY2(client.waitForBytesWritten(slowMs), qPrintable(client.errorString()));
        }
        client.write("\"]}\n");
        QVERIFY(client.waitForBytesWritten(slowMs));
        while (!client.canReadLine())
            QVERIFY(client.waitForReadyRead(slowMs));
        QCOMPARE(client.readLine(), QByteArray("refused: the request is larger than 16 MiB\n"));
        QTRY_VERIFY_WITH_TIMEOUT(
            log().mid(from).contains("[SingleInstanceGuard] refused a hand-over request larger than 16 MiB"), slowMs);
        handOverStillWorks(QStringLiteral("after_large.jpg"));
        stop(first);
        QVERIFY(QFile::remove(m_user.uploadFolder() + QStringLiteral("/after_large.jpg")));
    }

    // A file named that already waits in forUpload, or the folder itself, is waiting already:
    // said, and nothing is copied beside it.
    void whatWaitsAlreadyIsNotAddedAgain()
    {
        write(m_user.uploadFolder() + QStringLiteral("/probe01.jpg"), QByteArray("\xff\xd8\xff\xe0 probe", 10));
        write(m_user.uploadFolder() + QStringLiteral("/probe02.jpg"), QByteArray("\xff\xd8\xff\xe0 probe2", 11));
        const QStringList waiting = QDir(m_user.uploadFolder()).entryList(QDir::Files);
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first);
        // Through a link to the folder, too.
        QVERIFY(QDir().mkpath(root(QStringLiteral("outside"))));
        QVERIFY(QFile::link(m_user.uploadFolder(), root(QStringLiteral("outside/linked"))));
        const auto unlink = qScopeGuard([this] { QFile::remove(root(QStringLiteral("outside/linked"))); });

        launchSecond({m_user.uploadFolder() + QStringLiteral("/probe01.jpg")});
        launchSecond({m_user.uploadFolder()});
        launchSecond({root(QStringLiteral("outside/linked/probe02.jpg"))});
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).count("[I] [upload] Not added, already waiting in forUpload: ") == 3,
                                 slowMs);
        handOverStillWorks(QStringLiteral("new.jpg"));
        QStringList expected = waiting + QStringList{QStringLiteral("new.jpg")};
        expected.sort();
        QCOMPARE(QDir(m_user.uploadFolder()).entryList(QDir::Files), expected);
        const QByteArray lines = log().mid(from);
        QVERIFY2(lines.contains(
                     "[I] [upload] Not added, already waiting in forUpload: " + m_user.uploadFolder().toUtf8() + '\n'),
                 lines.constData());
        stop(first);
        for (const QString &name : QDir(m_user.uploadFolder()).entryList(QDir::Files))
            QVERIFY(QFile::remove(m_user.uploadFolder() + u'/' + name));
    }

    // The request being added when the program quits, and those waiting for their turn, are not
    // added: the log says how many of the one and names the others, and a notification says so,
    // with the window hidden or shown.
    void quitSaysWhatWaitedForAnImport_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("window hidden") << false;
        QTest::newRow("window shown") << true;
    }
    void quitSaysWhatWaitedForAnImport()
    {
        QFETCH(bool, shown);
        if (!m_hasX)
            VELL_CANNOT_RUN("Xvfb cannot start here");
        if (shown && QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            VELL_CANNOT_RUN("xwininfo (x11-utils) is not installed");
        TestStatusNotifierWatcher watcher;
        QVERIFY(watcher.isRegistered());
        TestNotificationServer notifications;
        QVERIFY(notifications.isRegistered());
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("prefUploadSet_qn7_IsRunning"), false},
                                                {QStringLiteral("uiShowWindowAtLaunch"), shown},
                                                {QStringLiteral("uiLaunchAnnounce"), QStringLiteral("none")}}));
        const QString gate = root(QStringLiteral("import.gate"));
        write(gate, QByteArray());
        QProcessEnvironment env = environment(true);
        env.insert(QStringLiteral("VELL_TEST_IMPORT_GATE"), gate);
        const qsizetype from = log().size();
        QProcess first;
        start(first, env, {}, QStringLiteral(VELL_TESTPOINTS_BINARY));
        if (shown)
            QVERIFY(waitForViewableWindows(windowTitle, 1));
        else
            QTRY_VERIFY_WITH_TIMEOUT(
                log().mid(from).contains("[I] [app] window hidden at launch (Show Window at Launch is off; none)"),
                slowMs);

        const QString held = root(QStringLiteral("outside/held.jpg"));
        const QString heldToo = root(QStringLiteral("outside/held_too.jpg"));
        const QString waits = root(QStringLiteral("outside/waits.jpg"));
        write(held, QByteArray("\xff\xd8\xff\xe0 held", 9));
        write(heldToo, QByteArray("\xff\xd8\xff\xe0 held too", 13));
        write(waits, QByteArray("\xff\xd8\xff\xe0 waits", 10));
        launchSecond({held, heldToo});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(gate + QStringLiteral(".reached")), slowMs);
        launchSecond({waits});
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("(1 request(s) waiting)"), slowMs);

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY2(notifications.waitForNotifications(1, slowMs), "what was not added is said");
        const TestNotificationServer::Notification notice = notifications.notifications().constFirst();
        QCOMPARE(notice.summary, QStringLiteral("Not added to forUpload"));
        QCOMPARE(notice.body, QStringLiteral("2 of 2 file(s) being added: not added, the program quit\n"
                                             "waits.jpg: not added, the program quit before its turn"));
        QVERIFY(QFile::remove(gate));
        QVERIFY(first.waitForFinished(slowMs));
        QCOMPARE(first.exitCode(), 0);
        const QByteArray lines = log().mid(from);
        QVERIFY2(lines.contains("[E] [upload] Not added, the program quit while adding them: 2 of the 2 file(s) "
                                "from outside the window being added\n"),
                 lines.constData());
        QVERIFY2(lines.contains("[E] [upload] Not added, the program quit before their turn: the 1 item(s) from "
                                "outside the window that waited: " +
                                waits.toUtf8() + '\n'),
                 lines.constData());
        QVERIFY(!QFile::exists(m_user.uploadFolder() + QStringLiteral("/waits.jpg")));
        for (const QString &name : QDir(m_user.uploadFolder()).entryList(QDir::Files))
            QVERIFY(QFile::remove(m_user.uploadFolder() + u'/' + name));
    }

    // A launch while the running copy does the quit's last work is never answered by it: it
    // becomes the running copy itself once the other has gone (its file added), or it is told.
    void launchAtQuitIsNeverLost()
    {
        if (!m_hasX)
            VELL_CANNOT_RUN("Xvfb cannot start here");
        TestStatusNotifierWatcher watcher;
        QVERIFY(watcher.isRegistered());
        TestNotificationServer notifications;
        QVERIFY(notifications.isRegistered());
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("prefUploadSet_qn7_IsRunning"), false},
                                                {QStringLiteral("uiShowWindowAtLaunch"), false},
                                                {QStringLiteral("uiLaunchAnnounce"), QStringLiteral("none")}}));
        const QString gate = root(QStringLiteral("import.gate"));
        write(gate, QByteArray());
        const auto openGate = qScopeGuard([gate] { QFile::remove(gate); });
        QProcessEnvironment env = environment(true);
        env.insert(QStringLiteral("VELL_TEST_IMPORT_GATE"), gate);
        const qsizetype from = log().size();
        QProcess first;
        start(first, env, {}, QStringLiteral(VELL_TESTPOINTS_BINARY));
        QTRY_VERIFY_WITH_TIMEOUT(
            log().mid(from).contains("[I] [app] window hidden at launch (Show Window at Launch is off; none)"), slowMs);
        const QString held = root(QStringLiteral("outside/held_at_quit.jpg"));
        write(held, QByteArray("\xff\xd8\xff\xe0 held", 9));
        launchSecond({held});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(gate + QStringLiteral(".reached")), slowMs);

        // The quit's last work: telling what was not added waits for the notification server,
        // which is this test, and this test does not answer while the launch comes.
        ::kill(pid_t(first.processId()), SIGTERM);
        const QDeadlineTimer deadline(slowMs);
        while (!log().mid(from).contains("Not added, the program quit while adding them")) {
            QVERIFY2(!deadline.hasExpired(), log().mid(from).constData());
            QThread::msleep(10);
        }
        QVERIFY(!QFileInfo::exists(socketPath()));
        // The held copy may end (the import was stopped), so the program can end.
        QVERIFY(QFile::remove(gate));
        const QString late = root(QStringLiteral("outside/at_quit.jpg"));
        write(late, QByteArray("\xff\xd8\xff\xe0 at quit", 13));
        const qsizetype second = log().size();
        QProcess launch;
        start(launch, environment(false), {late});
        QVERIFY(first.waitForFinished(slowMs));
        QCOMPARE(first.exitCode(), 0);
        // Either it runs now, and adds its file, or it left and said its file is not added.
        QTRY_VERIFY_WITH_TIMEOUT(
            launch.state() == QProcess::NotRunning || log().mid(second).contains("═══  VellHttpUploader"), slowMs);
        if (launch.state() == QProcess::NotRunning) {
            QCOMPARE(launch.exitCode(), 1);
            QVERIFY(launch.readAll().contains("its 1 file(s) are not added"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_user.uploadFolder() + QStringLiteral("/at_quit.jpg")), slowMs);
            QTRY_VERIFY_WITH_TIMEOUT(log().mid(second).contains("[SingleInstanceGuard] the running copy ended while "
                                                                "this launch waited for it; this copy runs in its "
                                                                "place"),
                                     slowMs);
            stop(launch);
        }
        for (const QString &name : QDir(m_user.uploadFolder()).entryList(QDir::Files))
            QVERIFY(QFile::remove(m_user.uploadFolder() + u'/' + name));
    }

    // A launch held between the running copy's "ok" and its own "go" past the running copy's
    // wait (a machine that swaps): the running copy refuses the request and says so, and the
    // launch, seeing no confirmation, says how many files were not added and fails.
    void launchHeldPastTheLimitIsTold()
    {
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first);
        const QString gate = root(QStringLiteral("go.gate"));
        write(gate, QByteArray());
        const auto openGate = qScopeGuard([gate] { QFile::remove(gate); });
        const QString held = root(QStringLiteral("outside/held_go.jpg"));
        write(held, QByteArray("\xff\xd8\xff\xe0 held go", 13));
        QProcessEnvironment env = environment(false);
        env.insert(QStringLiteral("VELL_TEST_HOLD_GO"), gate);
        QProcess second;
        start(second, env, {held}, QStringLiteral(VELL_TESTPOINTS_BINARY));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(gate + QStringLiteral(".reached")), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("[SingleInstanceGuard] a later launch neither confirmed nor "
                                                          "withdrew its hand-over within 10 s; its 1 file(s) are not "
                                                          "added"),
                                 slowMs);
        QVERIFY(QFile::remove(gate));
        QVERIFY(second.waitForFinished(slowMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        const QByteArray said = second.readAll();
        QVERIFY2(said.contains("the running copy did not take the hand-over: it waited 10 s for this launch to go "
                               "on, and no longer; its 1 file(s) are not added"),
                 said.constData());
        handOverStillWorks(QStringLiteral("after_held.jpg"));
        QVERIFY(!QFile::exists(m_user.uploadFolder() + QStringLiteral("/held_go.jpg")));
        stop(first);
        QVERIFY(QFile::remove(m_user.uploadFolder() + QStringLiteral("/after_held.jpg")));
    }

    // Whatever name or link reaches a photo that waits in forUpload, or forUpload itself, it is
    // told by what it is: nothing is copied beside it, and sub/probe03.jpg is not flattened.
    void linksToWhatWaitsAddNothing()
    {
        const QString upload = m_user.uploadFolder();
        write(upload + QStringLiteral("/probe01.jpg"), QByteArray("\xff\xd8\xff\xe0 probe", 10));
        write(upload + QStringLiteral("/sub/probe03.jpg"), QByteArray("\xff\xd8\xff\xe0 probe3", 11));
        const auto waitingNow = [upload] {
            QStringList names;
            for (QDirIterator it(upload, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                names << QDir(upload).relativeFilePath(it.next());
            names.sort();
            return names;
        };
        const QStringList waiting = waitingNow();
        QVERIFY(QDir().mkpath(root(QStringLiteral("outside"))));
        const QString shortcut = root(QStringLiteral("outside/forUpload shortcut"));
        const QString named = root(QStringLiteral("outside/holiday.jpg"));
        const QString hard = root(QStringLiteral("outside/hard.jpg"));
        QVERIFY(QFile::link(upload, shortcut));
        QVERIFY(QFile::link(upload + QStringLiteral("/probe01.jpg"), named));
        QCOMPARE(::link(QFile::encodeName(upload + QStringLiteral("/sub/probe03.jpg")).constData(),
                        QFile::encodeName(hard).constData()),
                 0);
        const auto remove = qScopeGuard([=] {
            QFile::remove(shortcut);
            QFile::remove(named);
            QFile::remove(hard);
        });
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first);
        launchSecond({shortcut});
        launchSecond({named});
        launchSecond({hard});
        launchSecond({shortcut + QStringLiteral("/sub")});
        QTRY_COMPARE_WITH_TIMEOUT(log().mid(from).count("[I] [upload] Not added, already waiting in forUpload: "),
                                  qsizetype(4), slowMs);
        handOverStillWorks(QStringLiteral("new.jpg"));
        QStringList expected = waiting + QStringList{QStringLiteral("new.jpg")};
        expected.sort();
        QCOMPARE(waitingNow(), expected);
        stop(first);
        QVERIFY(QDir(upload).removeRecursively());
        QVERIFY(QDir().mkpath(upload));
    }

    // The folder that holds forUpload, handed over: forUpload is not walked, and a hard link of a
    // waiting photo in another folder of it is told by what it is; only the new photo is added.
    void folderHoldingForUploadAddsOnlyWhatIsNew()
    {
        const QString upload = m_user.uploadFolder();
        const QString parent = QFileInfo(upload).path();
        const auto filesIn = [](const QString &folder) {
            QStringList names;
            for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                names << QDir(folder).relativeFilePath(it.next());
            names.sort();
            return names;
        };
        // What earlier cases sent would come along from the done folder; this case is about
        // forUpload alone, so the done folder stands aside meanwhile.
        const QString done = m_user.doneFolder();
        const QString doneAside = root(QStringLiteral("doneUpload aside"));
        QVERIFY(QDir().rename(done, doneAside));
        const auto restoreDone = qScopeGuard([done, doneAside] {
            QDir(done).removeRecursively();
            QDir().rename(doneAside, done);
        });
        write(upload + QStringLiteral("/probe01.jpg"), QByteArray("\xff\xd8\xff\xe0 probe", 10));
        write(upload + QStringLiteral("/sub/probe03.jpg"), QByteArray("\xff\xd8\xff\xe0 probe3", 11));
        const QStringList waiting = filesIn(upload);
        const QString camera = parent + QStringLiteral("/camera");
        write(camera + QStringLiteral("/fresh.jpg"), QByteArray("\xff\xd8\xff\xe0 fresh", 10));
        QCOMPARE(::link(QFile::encodeName(upload + QStringLiteral("/probe01.jpg")).constData(),
                        QFile::encodeName(camera + QStringLiteral("/again.jpg")).constData()),
                 0);
        QVERIFY(QFile::link(upload + QStringLiteral("/sub/probe03.jpg"), camera + QStringLiteral("/linked.jpg")));
        const auto remove = qScopeGuard([camera] { QDir(camera).removeRecursively(); });
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first);
        launchSecond({parent});
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("Imported 1 file(s) into forUpload: fresh.jpg"), slowMs);
        const QByteArray said = log().mid(from);
        QVERIFY2(said.count("[I] [upload] [qn7] Not added, already waiting in forUpload: ") == 2, said.constData());
        QVERIFY2(said.contains("[I] [upload] [qn7] Not added, already waiting in forUpload: " + upload.toUtf8() + '\n'),
                 said.constData());
        QVERIFY2(said.contains("[I] [upload] [qn7] Not added, already waiting in forUpload: " + camera.toUtf8() +
                               "/again.jpg\n"),
                 said.constData());
        QStringList expected = waiting + QStringList{QStringLiteral("fresh.jpg")};
        expected.sort();
        QCOMPARE(filesIn(upload), expected);
        stop(first);
        QVERIFY(QDir(upload).removeRecursively());
        QVERIFY(QDir().mkpath(upload));
    }

    // A file handed over whose name is not UTF-8 (Latin-1 from an old camera card, or stray
    // bytes) is added, under a name the naming rules take, and the log says so.
    void namesThatAreNotUtf8AreAdded_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9.jpg") << QString::fromUtf8("caf\xc3\xa9.jpg")
                                 << QByteArray("caf\\xE9.jpg as caf\xc3\xa9.jpg");
        QTest::newRow("invalid bytes") << QByteArray("bad\xff\xfeutf8.jpg")
                                       << QString::fromUtf8("bad\xc3\xbf\xc3\xbeutf8.jpg")
                                       << QByteArray("bad\\xFF\\xFEutf8.jpg as bad\xc3\xbf\xc3\xbeutf8.jpg");
    }
    void namesThatAreNotUtf8AreAdded()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, added);
        QFETCH(QByteArray, logged);
        QVERIFY(QDir().mkpath(root(QStringLiteral("outside"))));
        const QByteArray path = QFile::encodeName(root(QStringLiteral("outside/"))) + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "\xff\xd8\xff\xe0 odd name", 13), ssize_t(13));
        ::close(fd);
        const auto remove = qScopeGuard([path] { ::unlink(path.constData()); });
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first);
        // The shell hands the bytes on as they are (a QProcess argument would go as UTF-8).
        QByteArray octal;
        for (const char c : path)
            octal += uchar(c) >= 0x80 || c == '\\' || c == '%' ? QByteArray::number(uchar(c), 8).prepend('\\')
                                                               : QByteArray(1, c);
        QProcess second;
        start(second, environment(false),
              {QStringLiteral("-c"), QStringLiteral("f=$(printf \"$1\"); exec \"$0\" \"$f\""),
               QStringLiteral(VELL_APP_BINARY), QString::fromLatin1(octal)},
              QStringLiteral("/bin/sh"));
        QVERIFY(second.waitForFinished(slowMs));
        const QByteArray said = second.readAll();
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(!said.contains("no such file"), said.constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_user.uploadFolder() + u'/' + added), slowMs);
        const QByteArray renamed = "[I] [upload] Added under another name, its name is not UTF-8: " +
                                   QFile::encodeName(root(QStringLiteral("outside/"))) + logged + '\n';
        QTRY_VERIFY2_WITH_TIMEOUT(log().mid(from).contains(renamed), log().mid(from).constData(), slowMs);
        const QByteArray lines = log().mid(from);
        QVERIFY(!lines.contains("no such file"));
        stop(first);
        QVERIFY(QFile::remove(m_user.uploadFolder() + u'/' + added));
        // The link it was added through is gone with the import.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(root(QStringLiteral("cache/VellHttpUploader/handed-over")))
                                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                                      .size(),
                                  qsizetype(0), slowMs);
    }

    // A link named like a photo to what the kernel makes up (/proc, /sys) is no file of the
    // person's: not copied, said.
    void systemFilesAreNotCopied_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("/proc/self/environ") << QStringLiteral("/proc/self/environ");
        QTest::newRow("/sys") << QStringLiteral("/sys/kernel/uevent_seqnum");
    }
    void systemFilesAreNotCopied()
    {
        QFETCH(QString, target);
        if (!QFileInfo::exists(target))
            VELL_CANNOT_RUN("no such file here");
        QVERIFY(QDir().mkpath(root(QStringLiteral("outside"))));
        const QString link = root(QStringLiteral("outside/environ.jpg"));
        QFile::remove(link);
        QVERIFY(QFile::link(target, link));
        const auto remove = qScopeGuard([link] { QFile::remove(link); });
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first);
        launchSecond({link});
        QTRY_VERIFY_WITH_TIMEOUT(
            log().mid(from).contains("[E] [upload] Not added, it lies in /proc or /sys: " + link.toUtf8() + '\n'),
            slowMs);
        handOverStillWorks(QStringLiteral("after_proc.jpg"));
        QVERIFY(!QFile::exists(m_user.uploadFolder() + QStringLiteral("/environ.jpg")));
        stop(first);
        QVERIFY(QFile::remove(m_user.uploadFolder() + QStringLiteral("/after_proc.jpg")));
    }

    // A copy holds the lock but cannot take the hand-over (hung, or its socket gone): the second
    // copy says why it leaves, in an alert whose body carries its headline, and ends with 0 once
    // it is closed.
    void refusedHandOverShowsTheAlert()
    {
        if (!m_hasX)
            VELL_CANNOT_RUN("Xvfb cannot start here");
        if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            VELL_CANNOT_RUN("xwininfo (x11-utils) is not installed");
        const QByteArray lockPath =
            QFile::encodeName(m_user.root.filePath(QStringLiteral("runtime/VellHttpUploader.lock")));
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        const auto unlock = qScopeGuard([fd] { ::close(fd); });
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);

        QProcess second;
        start(second, environment(true), {root(QStringLiteral("outside/never.jpg"))});
        QVERIFY2(waitForViewableWindows(alert, 1), "the second copy shows its alert");
        QVERIFY(second.state() == QProcess::Running);
        // Ended from outside with its file not taken: no success.
        ::kill(pid_t(second.processId()), SIGTERM);
        QVERIFY(second.waitForFinished(slowMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(waitForViewableWindows(alert, 0));
        QVERIFY(second.readAll().contains("did not take the hand-over"));
    }

    // What stands where the lock file goes in the runtime folder: a copy that cannot lock there
    // locks in its private folder, a later launch finds it there, and one copy alone uploads.
    void oneCopyUploadsWhateverStandsAtTheLock_data()
    {
        QTest::addColumn<QString>("inTheWay");
        QTest::addColumn<bool>("goneLater");
        QTest::newRow("a FIFO") << QStringLiteral("fifo") << false;
        QTest::newRow("a folder") << QStringLiteral("folder") << false;
        // Taken away while the copy runs: the later launch could lock in the runtime folder, and
        // finds the copy in the private folder all the same.
        QTest::newRow("a FIFO taken away meanwhile") << QStringLiteral("fifo") << true;
    }

    void oneCopyUploadsWhateverStandsAtTheLock()
    {
        QFETCH(QString, inTheWay);
        QFETCH(bool, goneLater);
        const QByteArray lock = QFile::encodeName(root(QStringLiteral("runtime/VellHttpUploader.lock")));
        ::unlink(lock.constData());
        if (inTheWay == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(lock.constData(), 0600), 0);
        else
            QCOMPARE(::mkdir(lock.constData(), 0700), 0);
        const auto takeAway = [&lock] {
            ::unlink(lock.constData());
            ::rmdir(lock.constData());
        };
        const auto clear = qScopeGuard(takeAway);
        QVERIFY(m_user.writeSettings(m_server, {}));
        m_server.clearRequests();
        const qsizetype from = log().size();
        QProcess first;
        start(first, environment(false));
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("═══  VellHttpUploader"), slowMs);
        const QByteArray fallback = QFile::encodeName(root(QStringLiteral("cache/VellHttpUploader/runtime")));
        QTRY_VERIFY_WITH_TIMEOUT(
            log().mid(from).contains("[SingleInstanceGuard] the lock and the hand-over socket are in " + fallback +
                                     '\n'),
            slowMs);
        QVERIFY(log().mid(from).contains("[SingleInstanceGuard] cannot lock " + lock + ": "));
        if (goneLater)
            takeAway();

        QProcess second;
        start(second, environment(false));
        QVERIFY(second.waitForFinished(slowMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        const QByteArray said = second.readAll();
        QVERIFY2(said.contains("[SingleInstanceGuard] terminating self") && !said.contains("did not take"),
                 said.constData());

        QStringList photos;
        for (int i = 1; i <= 5; ++i) {
            photos << QStringLiteral("LK%1_0001.jpg").arg(i, 2, 10, QLatin1Char('0'));
            write(m_user.uploadFolder() + u'/' + photos.constLast(),
                  QByteArray("\xff\xd8\xff\xe0 lock ", 10) + photos.constLast().toUtf8());
        }
        for (const QString &photo : std::as_const(photos))
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_user.doneFolder() + u'/' + photo), slowMs);
        stop(first);
        qsizetype posts = 0;
        for (const TestHttpServer::Request &request : m_server.requests())
            posts += request.method == "POST";
        QCOMPARE(posts, qsizetype(photos.size()));
        for (const QString &photo : std::as_const(photos))
            QVERIFY(QFile::remove(m_user.doneFolder() + u'/' + photo));
    }

    // Neither the runtime folder nor the private folder can hold the lock: the program does not
    // start (a second copy could upload beside a first), says why, and ends with status 1.
    void noPlaceForTheLockDoesNotStart()
    {
        const QByteArray lock = QFile::encodeName(root(QStringLiteral("runtime/VellHttpUploader.lock")));
        const QByteArray fallbackLock =
            QFile::encodeName(root(QStringLiteral("cache/VellHttpUploader/runtime/VellHttpUploader.lock")));
        QVERIFY(QDir().mkpath(root(QStringLiteral("cache/VellHttpUploader/runtime"))));
        ::unlink(lock.constData());
        ::unlink(fallbackLock.constData());
        QCOMPARE(::mkfifo(lock.constData(), 0600), 0);
        QCOMPARE(::mkdir(fallbackLock.constData(), 0700), 0);
        const auto clear = qScopeGuard([&lock, &fallbackLock] {
            ::unlink(lock.constData());
            ::rmdir(fallbackLock.constData());
        });
        const qsizetype from = log().size();
        QProcess first;
        start(first, environment(false));
        QVERIFY(first.waitForFinished(slowMs));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 1);
        const QByteArray said = first.readAll();
        QVERIFY2(said.contains("[SingleInstanceGuard] cannot lock " + lock + ": not a regular file\n") &&
                     said.contains("[SingleInstanceGuard] cannot lock " + fallbackLock + ": " +
                                   QString::fromLocal8Bit(std::strerror(EISDIR)).toUtf8() + "\n") &&
                     said.contains("[SingleInstanceGuard] no place to lock that only this user can change; not "
                                   "starting, so that no second copy uploads beside another\n"),
                 said.constData());
        QVERIFY(!log().mid(from).contains("═══  VellHttpUploader"));
    }

    // The runtime folder is a shared one (a session set up wrongly), where another user made the
    // lock file first (open to all, and held) and listens on the socket's name: the person's
    // program uses neither, runs from its private folder, and the other user receives nothing.
    void anotherUsersLockAndSocketAreNotUsed()
    {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            VELL_CANNOT_RUN("needs setpriv (util-linux)");
        const QStringList asNobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                   QStringLiteral("--clear-groups")};
        QProcess probe;
        probe.start(setpriv, asNobody + QStringList{QStringLiteral("true")});
        if (!probe.waitForFinished(slowMs) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            VELL_CANNOT_RUN("cannot start a process as another user here (needs root)");
        QTemporaryDir shared;
        QVERIFY(shared.isValid());
        QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);

        QProcess impostor;
        impostor.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        impostor.start(setpriv,
                       asNobody + QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--impostor"),
                                              shared.path(), QString::number(::geteuid())});
        const auto endImpostor = qScopeGuard([&impostor] {
            impostor.kill();
            impostor.waitForFinished(slowMs);
        });
        QByteArray ready;
        const QDeadlineTimer until(slowMs);
        while (!ready.contains("ready\n") && impostor.state() != QProcess::NotRunning && !until.hasExpired()) {
            impostor.waitForReadyRead(100);
            ready += impostor.readAllStandardOutput();
        }
        QVERIFY2(ready.contains("ready\n"), impostor.readAllStandardError().constData());
        const QString received = shared.filePath(QStringLiteral("impostor.received"));

        QProcessEnvironment env = environment(false);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), shared.path());
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first, env);
        const QByteArray lines = log().mid(from);
        QVERIFY2(lines.contains("[SingleInstanceGuard] cannot lock in " + QFile::encodeName(shared.path()) +
                                ": others may write in it (mode 1777)\n") &&
                     lines.contains("[SingleInstanceGuard] the lock and the hand-over socket are in " +
                                    QFile::encodeName(root(QStringLiteral("cache/VellHttpUploader/runtime"))) + '\n'),
                 lines.constData());

        const QString photo = root(QStringLiteral("outside/shared.jpg"));
        write(photo, QByteArray("\xff\xd8\xff\xe0 shared", 11));
        QProcess second;
        start(second, env, {photo});
        QVERIFY(second.waitForFinished(slowMs));
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_user.uploadFolder() + QStringLiteral("/shared.jpg")), slowMs);
        QVERIFY2(!QFile::exists(received), read(received).constData());
        stop(first);
        QVERIFY(QFile::remove(m_user.uploadFolder() + QStringLiteral("/shared.jpg")));
    }

    // A lock file in the runtime folder that belongs to another user (made by a program run as
    // root, say) is not this user's lock: the program locks in its private folder.
    void lockFileOfAnotherUserIsNotUsed()
    {
        if (::geteuid() != 0)
            VELL_CANNOT_RUN("giving a file to another user needs root");
        const QByteArray lock = QFile::encodeName(root(QStringLiteral("runtime/VellHttpUploader.lock")));
        ::unlink(lock.constData());
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        QCOMPARE(::chown(lock.constData(), 65534, 65534), 0);
        const auto clear = qScopeGuard([&lock] { ::unlink(lock.constData()); });
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first);
        QVERIFY2(log().mid(from).contains("[SingleInstanceGuard] cannot lock " + lock +
                                          ": it belongs to another user (uid 65534)\n"),
                 log().mid(from).constData());
        handOverStillWorks(QStringLiteral("owned.jpg"));
        stop(first);
        QVERIFY(QFile::remove(m_user.uploadFolder() + QStringLiteral("/owned.jpg")));
    }

    // Without a runtime folder the lock and the socket go to the private folder in the cache,
    // whose path grows with the home's: a socket's address holds 107 bytes, and a home that takes
    // the path to that limit and past it still gets its hand-over.
    void longHomeStillHandsOver_data()
    {
        QTest::addColumn<int>("socketPathLength");
        QTest::newRow("at the limit") << 107;
        QTest::newRow("one past it") << 108;
        QTest::newRow("far past it") << 153;
    }

    void longHomeStillHandsOver()
    {
        QFETCH(int, socketPathLength);
        const QString tail =
            QStringLiteral("/.cache/VellHttpUploader/runtime/VellHttpUploader-%1.socket").arg(::geteuid());
        const QString base = root(QStringLiteral("h"));
        const qsizetype pad = socketPathLength - tail.size() - base.size() - 1;
        QVERIFY(pad > 0);
        const QString home = base + u'/' + QString(pad, u'l');
        QCOMPARE((home + tail).size(), qsizetype(socketPathLength));
        QVERIFY(QDir().mkpath(home));
        const auto removeHome = qScopeGuard([&base] { QDir(base).removeRecursively(); });
        QProcessEnvironment env = environment(false);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        env.insert(QStringLiteral("HOME"), home);
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("prefUploadSet_qn7_IsRunning"), false}}));
        const qsizetype from = log().size();
        QProcess first;
        start(first, env);
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("═══  VellHttpUploader"), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home + tail), slowMs);

        const QString photo = root(QStringLiteral("outside/long.jpg"));
        write(photo, QByteArray("\xff\xd8\xff\xe0 long", 9));
        QProcess second;
        start(second, env, {photo});
        QVERIFY(second.waitForFinished(slowMs));
        QCOMPARE(second.exitCode(), 0);
        const QByteArray said = second.readAll();
        QVERIFY2(!said.contains("did not take"), said.constData());
        const QString forUpload = home + QStringLiteral("/Public/VellHttpUploader/forUpload/long.jpg");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(forUpload), slowMs);
        QVERIFY2(!log().mid(from).contains("too long"), log().mid(from).constData());
        stop(first);
    }

    // A process that connects, writes a byte and closes, over and over: the running copy says so
    // once a second, not once a connection, closes that process's next connections unread, and
    // so spends little on each; a launch still hands over.
    void junkFloodIsSaidOnceASecond()
    {
        QProcess first;
        startRunning(first);
        const pid_t running = pid_t(first.processId());
        const double cpuBefore = cpuSeconds(running);
        const qsizetype logBefore = log().size();

        constexpr int floodMs = 3000;
        std::atomic<int> sent{0};
        const QByteArray path = QFile::encodeName(socketPath());
        std::thread flood([&path, &sent] {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            const QDeadlineTimer until(floodMs);
            while (!until.hasExpired()) {
                // Never blocking, so the flood ends on time whatever the program does.
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                if (fd < 0)
                    continue;
                if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
                    (void)!::send(fd, "x", 1, MSG_NOSIGNAL);
                    ++sent;
                }
                ::close(fd);
            }
        });
        flood.join();
        const double cpu = cpuSeconds(running) - cpuBefore;
        // The line for the last second of the flood.
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(logBefore).contains("connection(s) unread from a process that had just sent "
                                                               "the hand-over socket no request\n"),
                                 slowMs);
        handOverStillWorks(QStringLiteral("after_flood.jpg"));
        const QByteArray lines = log().mid(logBefore);
        qDebug("%d connections in %d ms: %lld bytes of log, %.2f s of CPU", sent.load(), floodMs, qint64(lines.size()),
               cpu);
        QVERIFY2(sent > 1000, "the flood reaches the socket");
        QVERIFY2(lines.count("[SingleInstanceGuard]") <= floodMs / 1000 + 4, lines.constData());
        // Never more than the one thread that serves the socket, and little for each connection.
        QVERIFY2(cpu <= floodMs / 1000.0, qPrintable(QString::number(cpu)));
        QVERIFY2(cpu / sent < 40e-6, qPrintable(QString::number(cpu / sent * 1e6) + QStringLiteral(" µs")));
        stop(first);
        QVERIFY(QFile::remove(m_user.uploadFolder() + QStringLiteral("/after_flood.jpg")));
    }

    // A launch whose list is past what the running copy takes (names full of control characters,
    // six bytes each in the request) is told why, and says it.
    void oversizedLaunchIsToldWhy()
    {
        // One folder path of 15 names of 255 control characters, and photos in it: about 6 MiB of
        // arguments, which a launch may be given when its stack limit is large enough.
        QString folder = root(QStringLiteral("outside/deep"));
        for (int i = 0; i < 15; ++i)
            folder += u'/' + QString(255, QChar(1));
        QVERIFY(QDir().mkpath(folder));
        const auto removeDeep = qScopeGuard([this] { QDir(root(QStringLiteral("outside/deep"))).removeRecursively(); });
        QStringList photos;
        for (int i = 0; i < 1400; ++i) {
            photos << folder + QStringLiteral("/%1.jpg").arg(i);
            write(photos.constLast(), QByteArray("\xff\xd8\xff\xe0 deep", 9));
        }
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first);

        QProcess second;
        second.setProcessEnvironment(environment(false));
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.setChildProcessModifier([] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            rlimit stack{};
            ::getrlimit(RLIMIT_STACK, &stack);
            const rlim_t wanted = rlim_t(64) << 20;
            stack.rlim_cur = stack.rlim_max == RLIM_INFINITY ? wanted : std::min(stack.rlim_max, wanted);
            ::setrlimit(RLIMIT_STACK, &stack);
        });
        second.start(QStringLiteral(VELL_APP_BINARY), photos);
        QVERIFY2(second.waitForStarted(slowMs), qPrintable(second.errorString()));
        QVERIFY(second.waitForFinished(slowMs));
        // Its files were not taken: no success.
        QCOMPARE(second.exitCode(), 1);
        const QByteArray said = second.readAll();
        QVERIFY2(said.contains("[SingleInstanceGuard] the running copy did not take the hand-over: it refused the "
                               "request: the request is larger than 16 MiB; its 1400 file(s) are not added\n"),
                 said.right(2000).constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            log().mid(from).contains("[SingleInstanceGuard] refused a hand-over request larger than 16 MiB"), slowMs);
        stop(first);
        QVERIFY(!QFile::exists(m_user.uploadFolder() + QStringLiteral("/0.jpg")));
    }

    // More idle connections than the running copy serves at once (a stray process): a launch
    // still gets through, as the oldest idle one is closed to make room.
    void idleConnectionsNeverKeepALaunchOut()
    {
        const qsizetype from = log().size();
        QProcess first;
        startRunning(first);
        QList<int> held;
        const auto closeHeld = qScopeGuard([&held] {
            for (int fd : std::as_const(held))
                ::close(fd);
        });
        for (int i = 0; i < 70; ++i) {
            const int fd = rawConnection();
            QVERIFY(fd >= 0);
            held << fd;
        }
        // The first six are closed as the others are taken.
        for (int i = 0; i < 6; ++i) {
            pollfd ended{held[i], POLLIN, 0};
            QCOMPARE(::poll(&ended, 1, slowMs), 1);
        }
        const QString photo = root(QStringLiteral("outside/through_idle.jpg"));
        write(photo, QByteArray("\xff\xd8\xff\xe0 idle", 9));
        QProcess second;
        start(second, environment(false), {photo});
        QVERIFY(second.waitForFinished(slowMs));
        QCOMPARE(second.exitCode(), 0);
        const QByteArray said = second.readAll();
        QVERIFY2(!said.contains("did not take"), said.constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_user.uploadFolder() + QStringLiteral("/through_idle.jpg")), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            log().mid(from).contains("connection(s) to the hand-over socket that had sent no whole "
                                     "request, to make room for new ones"),
            slowMs);
        stop(first);
        QVERIFY(QFile::remove(m_user.uploadFolder() + QStringLiteral("/through_idle.jpg")));
    }
};

int main(int argc, char *argv[])
{
    // The test starts itself again as another user's process.
    if (argc == 4 && std::strcmp(argv[1], "--impostor") == 0)
        return impostorMain(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SingleInstance.moc"
