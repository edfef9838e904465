#include "AppUser.h"
#include "AutostartEntry.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestPrerequisite.h"
#include "TestXServer.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <cstdlib>
#include <csignal>
#include <sys/prctl.h>

namespace {
using TestFiles::read;
using TestFiles::write;

constexpr int slowMs = 60000;

// One picture of a window's _NET_WM_ICON: its side and its pixels, ARGB, row by row.
struct IconPicture {
    int width = 0;
    int height = 0;
    QList<quint32> pixels;
    QColor at(int x, int y) const { return QColor::fromRgba(pixels.value(y * width + x)); }
};

} // namespace

// The built program as the desktop meets it: the picture its windows carry for the title bar and
// the task list, and a login entry that an earlier build left behind.
class TestDesktop : public QObject {
    Q_OBJECT

    AppUser m_user;
    TestHttpServer m_server;
    TestXServer m_x;
    bool m_hasX = false;

    QByteArray log() const { return read(m_user.logFile()); }
    QString entryPath() const
    {
        return m_user.root.filePath(QStringLiteral("config/autostart/org.vell.VellHttpUploader.desktop"));
    }

    void start(QProcess &app, bool onX)
    {
        QProcessEnvironment env = m_user.env;
        if (onX) {
            env.insert(QStringLiteral("DISPLAY"), m_x.display());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        // A test that crashes or is killed takes the program with it.
        app.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        app.start(QStringLiteral(VELL_APP_BINARY));
        QVERIFY(app.waitForStarted(slowMs));
    }

    void stop(QProcess &app)
    {
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(slowMs));
        QCOMPARE(app.exitCode(), 0);
    }

    QString x11(const QString &program, const QStringList &arguments) const
    {
        QProcess tool;
        tool.start(program, arguments + QStringList{QStringLiteral("-display"), m_x.display()});
        if (!tool.waitForFinished(slowMs))
            return QString();
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    // The viewable top-level windows titled "VellHttpUploader".
    QStringList mainWindows() const
    {
        QStringList ids;
        const QRegularExpression child(QStringLiteral("^\\s*(0x[0-9a-f]+) \"VellHttpUploader\": "),
                                       QRegularExpression::MultilineOption);
        const QString tree = x11(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        for (auto it = child.globalMatch(tree); it.hasNext();) {
            const QString id = it.next().captured(1);
            if (x11(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
                    .contains(QStringLiteral("Map State: IsViewable")))
                ids << id;
        }
        return ids;
    }

    // The pictures of a window's _NET_WM_ICON: each is its width, its height and then that many
    // ARGB values.
    QList<IconPicture> iconPictures(const QString &window) const
    {
        // Every value: xprop stops at 250,000 bytes unless told otherwise.
        const QString text = x11(QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), window, QStringLiteral("-len"), QStringLiteral("16777216"),
                                  QStringLiteral("-notype"), QStringLiteral("-f"), QStringLiteral("_NET_WM_ICON"),
                                  QStringLiteral("32c"), QStringLiteral(" = $0+\n"), QStringLiteral("_NET_WM_ICON")});
        QList<quint32> values;
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals < 0)
            return {};
        for (const QString &part : text.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            values << part.trimmed().toUInt(&ok);
            if (!ok)
                return {};
        }
        QList<IconPicture> pictures;
        for (qsizetype i = 0; i + 2 <= values.size();) {
            IconPicture picture{int(values[i]), int(values[i + 1]), {}};
            const qsizetype count = qsizetype(picture.width) * picture.height;
            if (count <= 0 || i + 2 + count > values.size())
                return {};
            picture.pixels = values.mid(i + 2, count);
            pictures << picture;
            i += 2 + count;
        }
        return pictures;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        QVERIFY(m_user.setUp(m_server, {}));
        // No tray on the test's X server: the window shows at launch.
        m_user.leaveOutTheDesktop();
        m_hasX = m_x.start();
    }

    // The window carries the program's own picture, not the window system's generic one: the
    // blue tile of its icon at the sizes a title bar and a task list use.
    void windowCarriesTheProgramsIcon()
    {
        if (!m_hasX)
            VELL_CANNOT_RUN("Xvfb cannot start here");
        for (const char *tool : {"xwininfo", "xprop"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                VELL_CANNOT_RUN("x11-utils is not installed");
        QProcess app;
        start(app, true);
        QStringList windows;
        for (const QDeadlineTimer deadline(slowMs); windows.size() != 1 && !deadline.hasExpired();) {
            QTest::qWait(100);
            windows = mainWindows();
        }
        QCOMPARE(windows.size(), 1);
        QList<IconPicture> pictures;
        for (const QDeadlineTimer deadline(slowMs); pictures.isEmpty() && !deadline.hasExpired();) {
            pictures = iconPictures(windows.constFirst());
            if (pictures.isEmpty())
                QTest::qWait(100);
        }
        QVERIFY2(!pictures.isEmpty(), "the window has no _NET_WM_ICON");
        QList<int> sides;
        for (const IconPicture &picture : pictures) {
            QCOMPARE(picture.width, picture.height);
            sides << picture.width;
            // Left of the middle, inside the rounded tile and beside the cloud: the tile's blue.
            const QColor tile = picture.at(picture.width * 12 / 128, picture.height / 2);
            QVERIFY2(tile.alpha() == 255 && std::abs(tile.red() - 0x2f) < 8 && std::abs(tile.green() - 0x6f) < 8 &&
                         std::abs(tile.blue() - 0xb3) < 8,
                     qPrintable(QStringLiteral("%1 px: %2").arg(picture.width).arg(tile.name(QColor::HexArgb))));
        }
        QVERIFY2(sides.contains(16) && sides.contains(32) && sides.contains(48),
                 qPrintable(QStringLiteral("sizes %1").arg(QString::number(sides.size()))));
        stop(app);
    }

    // A login entry that starts this program from another path (here the build folder of an
    // earlier build, long gone) is made to start the program that runs, keeping everything else
    // the person put in it, and the log says so; one that is switched off, starts this program
    // already, starts another copy that is still there (the installed program while a build runs
    // once), or starts it through a wrapper is left as it is and nothing is said. In the rows SELF
    // stands for the running program as an Exec line names it, SELFPATH for its path and COPY for
    // another runnable copy of the program's name.
    void loginEntryFollowsTheRunningProgram_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("after"); // empty: left as it is
        const QByteArray gone = "/gone/build-run/app/VellHttpUploader";
        QTest::newRow("earlier build") << "[Desktop Entry]\nType=Application\nExec=" + gone + "\n"
                                       << QByteArray(
                                              "[Desktop Entry]\nType=Application\nExec=SELF\nTryExec=SELFPATH\n");
        QTest::newRow("earlier build with its own keys and arguments")
            << "[Desktop Entry]\nType=Application\nName=Photo uploads\nExec=" + gone +
                   " %F\nX-GNOME-Autostart-Delay=30\nX-KDE-autostart-phase=2\n"
            << QByteArray("[Desktop Entry]\nType=Application\nName=Photo uploads\nExec=SELF %F\n"
                          "TryExec=SELFPATH\nX-GNOME-Autostart-Delay=30\nX-KDE-autostart-phase=2\n");
        QTest::newRow("another copy still there")
            << QByteArray("[Desktop Entry]\nType=Application\nExec=COPY\nTryExec=COPY\n") << QByteArray();
        QTest::newRow("wrapper") << "[Desktop Entry]\nExec=env QT_SCALE_FACTOR=2 " + gone +
                                        "\nX-GNOME-Autostart-Delay=30\n"
                                 << QByteArray();
        QTest::newRow("hidden") << "[Desktop Entry]\nExec=" + gone + "\nHidden=true\n" << QByteArray();
        QTest::newRow("switched off in GNOME")
            << "[Desktop Entry]\nExec=" + gone + "\nX-GNOME-Autostart-enabled=false\n"
            << QByteArray();
        QTest::newRow("this program") << QByteArray("[Desktop Entry]\nExec=SELF\nComment=kept\n") << QByteArray();
    }
    void loginEntryFollowsTheRunningProgram()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, after);
        const QByteArray self = AutostartEntry::execArgument(QStringLiteral(VELL_APP_BINARY)).toUtf8();
        QTemporaryDir installed;
        const QString copy = installed.filePath(QStringLiteral("VellHttpUploader"));
        write(copy, "#!/bin/sh\n");
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        for (QByteArray *text : {&entry, &after})
            text->replace("COPY", copy.toUtf8()).replace("SELFPATH", VELL_APP_BINARY).replace("SELF", self);
        const bool rewritten = !after.isEmpty();
        write(entryPath(), entry);
        const qsizetype from = log().size();
        QProcess app;
        start(app, false);
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("[upload] [qn7] Uploads: "), slowMs);
        stop(app);
        const QByteArray said =
            "[I] [app] Open at Login: the login entry started “/gone/build-run/app/VellHttpUploader”; "
            "it now starts “" VELL_APP_BINARY "”";
        QCOMPARE(log().mid(from).contains(said), rewritten);
        QCOMPARE(log().mid(from).count("Open at Login: the login entry"), rewritten ? 1 : 0);
        QCOMPARE(read(entryPath()), rewritten ? after : entry);
        if (rewritten)
            QCOMPARE(AutostartEntry(QStringLiteral(VELL_APP_BINARY), entryPath()).status(),
                     AutostartEntry::Status::enabled);
    }
};

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_Desktop.moc"
