/*
 * Checks the autostart entry behind the login setting, and the toggle and panel that show it, by
 * clicking the widgets and then looking at the disk. The file at LoginItem::entryPath() is the
 * state that the static functions and both widgets share, so init() and cleanup() wipe its folder
 * around each test. A test first brings the disk into some state, by writeEntry(), by a click or
 * by a plain file in the folder's place, and then compares status, labels and log lines. APPIMAGE
 * is the second shared input: it decides which program is meant and whether the build counts as
 * installed.
 */
#include "LoginItem.h"
#include "LoginItemPanel.h"
#include "LoginItemToggle.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {

// The system's own words for an error, in the language the test runs in (the program shows them).
QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// registerEntry() returns an error value that is false on success, hence the negation. A failed
// QVERIFY leaves only this helper: the test counts as failed, but the caller runs on to its next
// line.
void writeEntry(const QString &program)
{
    QVERIFY(!AutostartEntry(program).registerEntry());
}

QPushButton *button(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// isVisibleTo(w) tells whether the label would show if w itself were shown, so this also works on
// a panel that was never shown, as in panelHintsOnlyForABuildThatMayMove(). text is filled for a
// hidden label too, and left alone when there is no such label.
bool shownLabel(QWidget *w, const QString &name, QString *text = nullptr)
{
    auto *label = w->findChild<QLabel *>(name);
    if (!label)
        return false;
    if (text)
        *text = label->text();
    return label->isVisibleTo(w);
}

} // namespace

// Runs with a temporary XDG_CONFIG_HOME: the entry these widgets write lies in the test's folder.
class tst_LoginItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no row sees an entry or
    // an APPIMAGE value left by another.
    void init()
    {
        qunsetenv("APPIMAGE");
        QFile::remove(LoginItem::entryPath());
        QDir(QFileInfo(LoginItem::entryPath()).absolutePath()).removeRecursively();
        // Two tests put a plain file where the folder belongs. removeRecursively() does not touch
        // a plain file, so without this line the next test could not create the folder; when
        // nothing is there, the call just returns false.
        QFile::remove(QFileInfo(LoginItem::entryPath()).absolutePath());
    }
    void cleanup() { init(); }

    void namesAndExplanations_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("explanation");
        QTest::newRow("0") << 0 << ".notRegistered"
                           << "Not registered. This is also where you land after unregister().";
        QTest::newRow("1") << 1 << ".enabled"
                           << "Will launch at login.";
        QTest::newRow("2") << 2 << ".requiresApproval"
                           << "Registered, but switched off by the user in system settings. register() cannot override "
                              "this — only the user can turn it back on.";
        QTest::newRow("3") << 3 << ".notFound"
                           << "The system can't find the bundle it was registered for — usually a build that has "
                              "moved, or been re-signed, since registering.";
        QTest::newRow("7") << 7 << "unknown (7)" << QString();
        QTest::newRow("-1") << -1 << "unknown (-1)" << QString();
    }
    void namesAndExplanations()
    {
        QFETCH(int, status);
        QFETCH(QString, name);
        QFETCH(QString, explanation);
        QCOMPARE(LoginItem::name(status), name);
        QCOMPARE(LoginItem::explanation(status).value_or(QString()), explanation);
    }

    void installedMeansNotADeveloperBuild_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("appImage");
        QTest::addColumn<bool>("installed");
        QTest::newRow("package") << "/usr/bin/VellHttpUploader" << QString() << true;
        QTest::newRow("appimage") << "/tmp/.mount_x/usr/bin/VellHttpUploader"
                                  << "/home/a/V.AppImage" << true;
        QTest::newRow("build tree") << "/home/a/src/build/app/VellHttpUploader" << QString() << false;
    }
    void installedMeansNotADeveloperBuild()
    {
        QFETCH(QString, executable);
        QFETCH(QString, appImage);
        QFETCH(bool, installed);
        DistributionChannel::Environment env;
        env.executablePath = executable;
        if (!appImage.isEmpty())
            env.appImage = appImage;
        QCOMPARE(LoginItem::isInstalled(env), installed);
    }

    void programIsTheAppImageWhenSet()
    {
        QCOMPARE(LoginItem::programPath(), QCoreApplication::applicationFilePath());
        // programPath() answers differently before and after this line, so it must read the
        // environment on each call and keep no copy. The space in the path has to come back as it
        // is, with no quotes or escapes.
        qputenv("APPIMAGE", "/home/a/Vell Http.AppImage");
        QCOMPARE(LoginItem::programPath(), QStringLiteral("/home/a/Vell Http.AppImage"));
        QCOMPARE(LoginItem::entry().program(), QStringLiteral("/home/a/Vell Http.AppImage"));
    }

    void toggleWritesAndRemovesTheEntry()
    {
        QStringList lines;
        LoginItemToggle toggle(QStringLiteral("Open at Login"), [&](const QString &l) { lines << l; });
        toggle.show();
        QCOMPARE(toggle.toggle()->text(), QStringLiteral("Open at Login"));
        QVERIFY(!toggle.toggle()->isChecked());
        QTest::mouseClick(toggle.toggle(), Qt::LeftButton);
        // A check box flips on a click by itself, so its state alone proves nothing about the
        // disk; the file is checked as well.
        QVERIFY(QFile::exists(LoginItem::entryPath()));
        QCOMPARE(toggle.status(), int(LoginItem::enabled));
        QVERIFY(toggle.toggle()->isChecked());
        QTest::mouseClick(toggle.toggle(), Qt::LeftButton);
        QVERIFY(!QFile::exists(LoginItem::entryPath()));
        QVERIFY(!toggle.toggle()->isChecked());
        QCOMPARE(lines,
                 (QStringList{QStringLiteral("Login item registered."), QStringLiteral("Login item unregistered.")}));
        QVERIFY(!shownLabel(&toggle, QStringLiteral("loginItemError")));
    }

    void toggleShowsAFailureAndFlipsBack()
    {
        // With a plain file in the folder's place, an entry cannot be written below it and the
        // system answers ENOTDIR. Unlike a folder without write permission, this also fails for
        // root.
        QFile blocker(QFileInfo(LoginItem::entryPath()).absolutePath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QStringList lines;
        LoginItemToggle toggle(QStringLiteral("Open at Login"), [&](const QString &l) { lines << l; });
        toggle.show();
        QTest::mouseClick(toggle.toggle(), Qt::LeftButton);
        // The click itself checks the box, so finding it unchecked shows that the toggle took the
        // change back after the failure.
        QVERIFY(!toggle.toggle()->isChecked());
        QString error;
        QVERIFY(shownLabel(&toggle, QStringLiteral("loginItemError"), &error));
        QVERIFY(error.endsWith(QStringLiteral(": ") + systemText(ENOTDIR)));
        QCOMPARE(error, toggle.errorText());
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(QStringLiteral("Login item register failed: AutostartEntry.Failure(")));
    }

    void toggleWithoutLogBehavesTheSame()
    {
        LoginItemToggle toggle(QStringLiteral("Open at Login"));
        toggle.show();
        QTest::mouseClick(toggle.toggle(), Qt::LeftButton);
        QCOMPARE(toggle.status(), int(LoginItem::enabled));
    }

    // The toggle reads the disk again when it is shown.
    void toggleRereadsWhenShown()
    {
        LoginItemToggle toggle(QStringLiteral("Open at Login"));
        QVERIFY(!toggle.toggle()->isChecked());
        writeEntry(QCoreApplication::applicationFilePath());
        toggle.show();
        QVERIFY(toggle.toggle()->isChecked());
    }

    void panelShowsTheStatusOnDisk_data()
    {
        QTest::addColumn<QString>("program"); // "" for no entry
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("registerEnabled");
        QTest::addColumn<bool>("unregisterEnabled");
        QTest::newRow("none") << QString() << ".notRegistered" << true << false;
        // The test's own executable exists and is also what programPath() returns here, so the
        // entry counts as enabled.
        QTest::newRow("enabled") << QCoreApplication::applicationFilePath() << ".enabled" << false << true;
        // An entry for a program that is gone leaves both buttons on: it can be written anew or
        // removed.
        QTest::newRow("program gone") << "/nowhere/moved build/VellHttpUploader"
                                      << ".notFound" << true << true;
    }
    void panelShowsTheStatusOnDisk()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(bool, registerEnabled);
        QFETCH(bool, unregisterEnabled);
        if (!program.isEmpty())
            writeEntry(program);
        LoginItemPanel panel;
        panel.show();
        QCOMPARE(panel.statusName(), name);
        QCOMPARE(panel.explanationText(), LoginItem::explanation(panel.status()).value());
        QCOMPARE(button(&panel, QStringLiteral("Register"))->isEnabled(), registerEnabled);
        QCOMPARE(button(&panel, QStringLiteral("Unregister"))->isEnabled(), unregisterEnabled);
        QVERIFY(button(&panel, QStringLiteral("Refresh"))->isEnabled());
        QVERIFY(button(&panel, QStringLiteral("Show Autostart Folder…")));
        QString caption;
        QVERIFY(shownLabel(&panel, QStringLiteral("entryPath"), &caption));
        QCOMPARE(caption, LoginItem::entryPath());
        // This label names the program that would be registered now, not the one in the entry: in
        // the row "program gone" the entry names a path below /nowhere, yet the label shows the
        // test's executable.
        QVERIFY(shownLabel(&panel, QStringLiteral("programPath"), &caption));
        QCOMPARE(caption, QCoreApplication::applicationFilePath());
    }

    void panelHintsOnlyForABuildThatMayMove()
    {
        {
            // With APPIMAGE unset, the panel judges the test binary by its own path, so the hint
            // is expected as long as the tests are not run from an installed place such as
            // /usr/bin.
            LoginItemPanel panel;
            QString hint;
            QVERIFY(shownLabel(&panel, QStringLiteral("notInstalledHint"), &hint));
            QCOMPARE(hint, QStringLiteral("Not installed — the login entry points at this build, which may move. "
                                          "Install the package and test there."));
        }
        // Set before the panel is built. The hint is then not created at all: findChild() would
        // still find a hidden label.
        qputenv("APPIMAGE", QCoreApplication::applicationFilePath().toUtf8());
        LoginItemPanel panel;
        QVERIFY(!panel.findChild<QLabel *>(QStringLiteral("notInstalledHint")));
    }

    void panelActionsReportTheirOutcome()
    {
        QStringList lines;
        LoginItemPanel panel([&](const QString &l) { lines << l; });
        panel.show();
        QTest::mouseClick(button(&panel, QStringLiteral("Register")), Qt::LeftButton);
        QCOMPARE(panel.lastAction(), QStringLiteral("register() returned without throwing."));
        QVERIFY(shownLabel(&panel, QStringLiteral("lastAction")));
        QCOMPARE(panel.statusName(), QStringLiteral(".enabled"));

        // The autostart folder replaced by a file: unregister still succeeds (nothing to
        // remove), register fails and clears the last action.
        QDir(QFileInfo(LoginItem::entryPath()).absolutePath()).removeRecursively();
        QFile blocker(QFileInfo(LoginItem::entryPath()).absolutePath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Called directly, not by a click: the panel still shows .enabled from the first click,
        // and in that state the Register button is disabled.
        panel.perform(QStringLiteral("register"), &LoginItem::registerItem);
        QVERIFY(panel.lastError().startsWith(QStringLiteral("register() failed: Couldn't write the autostart entry")));
        QVERIFY(panel.lastError().endsWith(QStringLiteral(": ") + systemText(ENOTDIR)));
        QVERIFY(panel.lastAction().isEmpty());
        QVERIFY(!shownLabel(&panel, QStringLiteral("lastAction")));
        QVERIFY(panel.findChild<QLabel *>(QStringLiteral("lastError"))->parentWidget()->isVisibleTo(&panel));
        // The failure also makes the panel read the disk again, where the entry is gone; this
        // turns Register back on for the click further down.
        QCOMPARE(panel.statusName(), QStringLiteral(".notRegistered"));

        QFile::remove(blocker.fileName());
        QTest::mouseClick(button(&panel, QStringLiteral("Register")), Qt::LeftButton);
        QVERIFY(panel.lastError().isEmpty());
        QVERIFY(!panel.findChild<QLabel *>(QStringLiteral("lastError"))->parentWidget()->isVisibleTo(&panel));
        QCOMPARE(panel.lastAction(), QStringLiteral("register() returned without throwing."));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Login item register succeeded."));
        QVERIFY(lines[1].startsWith(
            QStringLiteral("Login item register failed: AutostartEntry.Failure(operation: \"register\"")));
        QCOMPARE(lines[2], QStringLiteral("Login item register succeeded."));
    }

    // While shown, the panel reads the disk every 2 s: an entry removed by hand shows by itself.
    void panelSeesAChangeOnDisk()
    {
        writeEntry(QCoreApplication::applicationFilePath());
        LoginItemPanel panel;
        QVERIFY(!panel.isPolling());
        panel.show();
        QVERIFY(panel.isPolling());
        QCOMPARE(LoginItemPanel::pollIntervalMs, 2000);
        QCOMPARE(panel.statusName(), QStringLiteral(".enabled"));
        // Let the activation that showing brings pass first: the poll alone must see the change.
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QTest::qWait(200);
        QVERIFY(QFile::remove(LoginItem::entryPath()));
        // Ticks are 2000 ms apart, so about 300 ms after activation the first is normally still to
        // come, and the old status must stand. A change here would mean that something other than
        // the poll saw the removal.
        QTest::qWait(100);
        QCOMPARE(panel.statusName(), QStringLiteral(".enabled"));
        QTRY_COMPARE_WITH_TIMEOUT(panel.statusName(), QStringLiteral(".notRegistered"), 10000);
        panel.hide();
        QVERIFY(!panel.isPolling());
    }
};

QTEST_MAIN(tst_LoginItem)
#include "tst_LoginItem.moc"
