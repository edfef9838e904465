/*
 * Clicks the switch of the login rows as a user would and checks what follows: the autostart entry
 * on disk, the switch itself, the text beside it and the lines logged under "app". The tests share
 * one state, the folder that holds the entry, which is emptied after each of them. One test puts a
 * file in the way of that folder to make the change fail, then takes it away to see the error
 * clear. Another writes an entry first and only reads how the rows judge it.
 */
#include "LogCapture.h"
#include "LoginItem.h"
#include "LoginItemRows.h"
#include "SmallText.h"
#include "SystemColors.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {

// The system's own words for an error, in the language the test runs in (the program shows them).
QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

// Runs with a temporary XDG_CONFIG_HOME: the entry lies in the test's folder.
class tst_LoginItemRows : public QObject {
    Q_OBJECT
    QString folder() const { return QFileInfo(LoginItem::entryPath()).absolutePath(); }
private Q_SLOTS:
    void cleanup()
    {
        QDir(folder()).removeRecursively();
        // removeRecursively() leaves a regular file alone, so a blocker left behind by a failed
        // test has to go separately.
        QFile::remove(folder());
    }

    void switchingOnAndOffLogsAndExplains()
    {
        LogCapture log;
        LoginItemRows rows;
        rows.show();
        QCOMPARE(rows.toggle()->text(), QStringLiteral("Open at Login"));
        QCOMPARE(rows.detailText(), QStringLiteral("After a restart it opens on its own; pair with Uploading on so "
                                                   "uploads resume by themselves."));
        QTest::mouseClick(rows.toggle(), Qt::LeftButton);
        QVERIFY(rows.isOn());
        QVERIFY(QFile::exists(LoginItem::entryPath()));
        QTest::mouseClick(rows.toggle(), Qt::LeftButton);
        QVERIFY(!rows.isOn());
        QVERIFY(!QFile::exists(LoginItem::entryPath()));
        // The whole list is compared, so an extra line under "app" or a swapped order fails too.
        QCOMPARE(log.messages(QStringLiteral("app")),
                 (QStringList{QStringLiteral("open at login on"), QStringLiteral("open at login off")}));
    }

    // A regular file where the autostart folder belongs fails for root too.
    void aFailureShowsInOrangeAndIsLogged()
    {
        QFile blocker(folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LogCapture log;
        LoginItemRows rows;
        rows.show();
        QTest::mouseClick(rows.toggle(), Qt::LeftButton);
        QVERIFY(!rows.toggle()->isChecked());
        const auto *label = rows.findChild<QLabel *>(QStringLiteral("openAtLoginError"));
        QVERIFY(label->isVisibleTo(&rows));
        QVERIFY(label->text().startsWith(QStringLiteral("Couldn't change it: ")));
        // The system reports ENOTDIR because a part of the entry's path is a regular file.
        QVERIFY(label->text().endsWith(QStringLiteral(": ") + systemText(ENOTDIR)));
        // The warning orange, made dark enough to read on the window.
        const QColor window = rows.palette().color(QPalette::Active, QPalette::Window);
        QCOMPARE(label->palette().color(QPalette::Active, QPalette::WindowText),
                 SystemColors::legible(SmallText::warningColor(), window));
        // The comparison above would also pass if legible() returned too pale a colour; this holds
        // the result itself to the ratio.
        QVERIFY(SystemColors::contrast(label->palette().color(QPalette::Active, QPalette::WindowText), window) >= 4.5);
        QCOMPARE(rows.detailText(), label->text());
        const QList<LogEntry> entries = log.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].level, LogLevel::Error);
        QCOMPARE(entries[0].category, QStringLiteral("app"));
        QVERIFY(entries[0].message.startsWith(QStringLiteral("open at login register failed: Couldn't write")));

        // The next success clears the error.
        QVERIFY(blocker.remove());
        // The failed click left the switch off, so this click asks for on again.
        QTest::mouseClick(rows.toggle(), Qt::LeftButton);
        QVERIFY(rows.isOn());
        QVERIFY(rows.errorText().isEmpty());
        QVERIFY(!label->isVisibleTo(&rows));
    }

    void anEntryWhoseProgramIsGoneReadsOff()
    {
        // The entry exists before the rows do, and nothing is clicked: the status must come from
        // the entry alone.
        QVERIFY(!AutostartEntry(QStringLiteral("/nowhere/VellHttpUploader")).registerEntry());
        LoginItemRows rows;
        QCOMPARE(rows.status(), int(LoginItem::notFound));
        QVERIFY(!rows.toggle()->isChecked());
    }
};

QTEST_MAIN(tst_LoginItemRows)
#include "tst_LoginItemRows.moc"
