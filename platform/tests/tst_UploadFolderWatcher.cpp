/*
 * Runs the upload folder watcher against a real temporary folder and checks which file system
 * events it reports, how it groups them, and how it behaves when the folder vanishes and returns.
 * Before a test runs, init() makes a fresh folder and clears the shared counters. Tests that need
 * a watcher get it from makeWatcher(), whose slot counts each report and keeps the latest one.
 * They then change the disk and read the count, either by polling or after settledChanges(). Those
 * waits must run the event loop, since reports arrive through it, and the count is checked before
 * the contents of the last report are trusted.
 */
#include "TestPrerequisite.h"
#include "UploadFolderWatcher.h"

#include <QtTest>

#include <memory>

#include <cerrno>
#include <cstring>

namespace {

// The watcher takes seconds while the waits below take milliseconds, so each pair must stay equal:
// 0.15 s is 150 ms and 0.1 s is 100 ms.
constexpr double debounce = 0.15;
constexpr double retry = 0.1;
constexpr int debounceMs = 150;
constexpr int retryMs = 100;
// Long enough for any waiting change action to have run, even on a busy machine.
constexpr int settleMs = 4 * debounceMs;

// Append mode creates a missing file and extends an existing one, so the same helper serves both
// for new entries and for plain content changes. A failed open or a short write gives false.
bool writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
}

} // namespace

class tst_UploadFolderWatcher : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // Held without a trailing slash so that names can be appended; makeWatcher() adds the slash
    // for the URL.
    QString m_folder;
    int m_changes = 0;
    QElapsedTimer m_clock;
    // Read from m_clock, as are the write times it is compared with; -1 until a report arrives.
    qint64 m_lastChangeAt = -1;
    FolderEntryChanges m_last;

    std::unique_ptr<UploadFolderWatcher> makeWatcher()
    {
        auto watcher = std::make_unique<UploadFolderWatcher>(QUrl::fromLocalFile(m_folder + u'/'), debounce, retry);
        // The slot writes into the test object, which outlives the watcher, so a report that came
        // too late would still be counted rather than lost.
        connect(watcher.get(), &UploadFolderWatcher::changed, this, [this](const FolderEntryChanges &changes) {
            ++m_changes;
            m_last = changes;
            m_lastChangeAt = m_clock.elapsed();
        });
        return watcher;
    }

    // Waits out any change action still to come, then answers how many ran in all.
    int settledChanges()
    {
        // qWait() keeps handling events while it waits; a plain sleep would hold back the very
        // reports being counted. The wait is 600 ms, four quiet times.
        QTest::qWait(settleMs);
        return m_changes;
    }

private Q_SLOTS:
    void init()
    {
        // Replacing the old object deletes the previous test's folder with everything in it.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_folder = m_root->filePath("forUpload");
        QVERIFY(QDir().mkdir(m_folder));
        m_changes = 0;
        m_lastChangeAt = -1;
        // Rows that expect no report compare m_last too, so a leftover from an earlier row would
        // fail them.
        m_last = {};
        m_clock.start();
    }

    void burstGivesOneChangeAQuietTimeAfterTheLastEvent()
    {
        auto watcher = makeWatcher();
        QVERIFY(watcher->isWatching());
        QCOMPARE(watcher->url(), QUrl::fromLocalFile(m_folder + u'/'));
        QCOMPARE(settledChanges(), 0); // watching alone is no change

        qint64 lastWrite = 0;
        for (int i = 0; i < 8; ++i) {
            QVERIFY(writeFile(m_folder + QStringLiteral("/p%1.jpg").arg(i)));
            lastWrite = m_clock.elapsed();
            // Each pause is 37 ms, well under the 150 ms quiet time, but eight of them add up to
            // about 296 ms. A timer started by the first write and not restarted by later ones
            // would therefore fire inside the loop and break the check for 0.
            QTest::qWait(debounceMs / 4);
            QCOMPARE(m_changes, 0);
        }
        QTRY_COMPARE(m_changes, 1);
        // The write time is taken after the write has returned, so the event may be slightly older
        // than it; with the 5 ms allowance, a gap of 145 ms still passes.
        QVERIFY2(m_lastChangeAt - lastWrite >= debounceMs - 5,
                 qPrintable(QStringLiteral("fired %1 ms after the last write").arg(m_lastChangeAt - lastWrite)));
        QCOMPARE(settledChanges(), 1);
        // The one report names every file of the burst.
        FolderEntryChanges burst;
        for (int i = 0; i < 8; ++i)
            burst.addArrived(QStringLiteral("p%1.jpg").arg(i));
        QCOMPARE(m_last, burst);
    }

    void whatCounts_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("changes");
        QTest::addColumn<QStringList>("arrived");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("file created") << "create" << 1 << QStringList{"new.jpg"} << QStringList{};
        QTest::newRow("file deleted") << "delete" << 1 << QStringList{} << QStringList{"a.jpg"};
        QTest::newRow("file renamed") << "rename" << 1 << QStringList{"c.jpg"} << QStringList{"a.jpg"};
        QTest::newRow("file moved in") << "moveIn" << 1 << QStringList{"b.jpg"} << QStringList{};
        QTest::newRow("file moved out") << "moveOut" << 1 << QStringList{} << QStringList{"a.jpg"};
        QTest::newRow("subfolder created") << "mkdir" << 1 << QStringList{"sub2"} << QStringList{};
        QTest::newRow("file written again") << "append" << 0 << QStringList{} << QStringList{};
        QTest::newRow("file added to a subfolder") << "subfolderFile" << 0 << QStringList{} << QStringList{};
        QTest::newRow("file's mode changed") << "fileMode" << 0 << QStringList{} << QStringList{};
        // No entry moves, yet the folder may no longer be read (or be read again).
        QTest::newRow("folder made unreadable") << "folderMode" << 1 << QStringList{} << QStringList{};
    }

    void whatCounts()
    {
        QFETCH(QString, change);
        // The files and the subfolder are made before the watcher exists, so that setting them up
        // does not count as a change.
        const QString inside = m_folder + "/a.jpg";
        const QString outside = m_root->filePath("b.jpg");
        QVERIFY(writeFile(inside));
        QVERIFY(writeFile(outside));
        QVERIFY(QDir().mkdir(m_folder + "/sub"));
        auto watcher = makeWatcher();

        if (change == "create")
            QVERIFY(writeFile(m_folder + "/new.jpg"));
        else if (change == "delete")
            QVERIFY(QFile::remove(inside));
        else if (change == "rename")
            QVERIFY(QFile::rename(inside, m_folder + "/c.jpg"));
        else if (change == "moveIn")
            QVERIFY(QFile::rename(outside, m_folder + "/b.jpg"));
        else if (change == "moveOut")
            QVERIFY(QFile::rename(inside, m_root->filePath("a.jpg")));
        else if (change == "mkdir")
            QVERIFY(QDir().mkdir(m_folder + "/sub2"));
        else if (change == "append")
            QVERIFY(writeFile(inside, "more"));
        else if (change == "subfolderFile")
            QVERIFY(writeFile(m_folder + "/sub/deep.jpg"));
        else if (change == "fileMode")
            QVERIFY(QFile::setPermissions(inside, QFile::ReadOwner));
        else if (change == "folderMode")
            QVERIFY(QFile::setPermissions(m_folder, {}));
        // Waits for the reports first, then compares with this row's "changes" column; m_last is
        // final only after this.
        QTEST(settledChanges(), "changes");
        QVERIFY(watcher->isWatching());
        QFETCH(QStringList, arrived);
        QFETCH(QStringList, left);
        FolderEntryChanges expected;
        for (const QString &name : arrived)
            expected.addArrived(name);
        for (const QString &name : left)
            expected.addLeft(name);
        // For rows with 0 changes this stays a default value, which is what init() left in m_last,
        // so one comparison fits all rows.
        expected.folderChanged = change == "folderMode";
        QCOMPARE(m_last, expected);
        if (change == "folderMode") {
            // Readable again is as much a change.
            QVERIFY(QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QTRY_COMPARE(m_changes, 2);
            QVERIFY(m_last.folderChanged);
        }
    }

    void lostFolderIsFollowedByItsPath_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::newRow("deleted") << false;
        QTest::newRow("moved away") << true;
    }

    void lostFolderIsFollowedByItsPath()
    {
        QFETCH(bool, moved);
        QVERIFY(writeFile(m_folder + "/a.jpg"));
        auto watcher = makeWatcher();
        const QString away = m_root->filePath("moved");
        // An inotify watch stays with the directory itself, not its path. A moved folder still
        // exists and could go on giving events, unlike a deleted one, so both cases are tried.
        if (moved)
            QVERIFY(QDir().rename(m_folder, away));
        else
            QVERIFY(QDir(m_folder).removeRecursively());

        // One change for the loss, then quiet reopen attempts.
        QTRY_COMPARE(m_changes, 1);
        QVERIFY(!watcher->isWatching());
        // Long enough for about four failed attempts at 100 ms, none of which may add a report.
        QTest::qWait(4 * retryMs);
        QCOMPARE(m_changes, 1);
        if (moved) {
            // A watch still held on the moved folder would see this file and raise the count to 2.
            QVERIFY(writeFile(away + "/late.jpg"));
            QCOMPARE(settledChanges(), 1);
        }

        // The folder is back under its path: picked up within a retry interval, one change.
        QVERIFY(QDir().mkdir(m_folder));
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY(watcher->isWatching());
        // A retry interval, plus slack for a loaded machine.
        QVERIFY2(back.elapsed() <= retryMs + 1500, qPrintable(QString::number(back.elapsed())));
        QTRY_COMPARE(m_changes, 2);
        QCOMPARE(settledChanges(), 2);
        // Whatever came meanwhile is not known by name.
        QVERIFY(m_last.unknown);

        // The next report must start clean: it names this file alone, and the unknown mark of the
        // previous one is gone.
        QVERIFY(writeFile(m_folder + "/after.jpg"));
        QTRY_COMPARE(m_changes, 3);
        QCOMPARE(settledChanges(), 3);
        QVERIFY(!m_last.unknown);
        QCOMPARE(m_last.arrived, QSet<QString>{"after.jpg"});
    }

    void missingFolderIsPickedUpOnceCreated()
    {
        // Removed before the watcher is made, so there is no loss to report, and failing to open
        // the folder at the start must not count as a change.
        QVERIFY(QDir(m_folder).removeRecursively());
        auto watcher = makeWatcher();
        QVERIFY(!watcher->isWatching());
        QTest::qWait(5 * retryMs);
        QCOMPARE(m_changes, 0);

        QVERIFY(QDir().mkdir(m_folder));
        QTRY_VERIFY(watcher->isWatching());
        QTRY_COMPARE(m_changes, 1);
        QCOMPARE(settledChanges(), 1);
        QVERIFY(writeFile(m_folder + "/a.jpg"));
        QTRY_COMPARE(m_changes, 2);
    }

    void cannotWatchIsSaidOnceForEachNewReason()
    {
        QVERIFY(QDir(m_folder).removeRecursively());
        auto watcher = makeWatcher();
        // The spies are connected only after the constructor has run, so the first message must
        // come later, from the event loop, to be seen here.
        QSignalSpy errors(watcher.get(), &UploadFolderWatcher::error);
        QSignalSpy again(watcher.get(), &UploadFolderWatcher::watchingAgain);
        // Missing for several retries: said once, with the path and the reason.
        QTRY_COMPARE(errors.count(), 1);
        QTest::qWait(4 * retryMs);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(),
                 QStringLiteral("cannot watch %1/: %2").arg(m_folder, QString::fromLocal8Bit(strerror(ENOENT))));

        // A file in the folder's place is another reason.
        QVERIFY(writeFile(m_folder));
        QTRY_COMPARE(errors.count(), 2);
        QCOMPARE(errors.at(1).at(0).toString(),
                 QStringLiteral("cannot watch %1/: %2").arg(m_folder, QString::fromLocal8Bit(strerror(ENOTDIR))));

        // Watched again, then lost: the old reason is new once more.
        QVERIFY(QFile::remove(m_folder));
        // No events are handled between the removal and this call, so the watcher does not get to
        // see the path missing. Otherwise the "no such file" reason could be reported again and
        // the count of 2 below would fail.
        QVERIFY(QDir().mkdir(m_folder));
        QTRY_VERIFY(watcher->isWatching());
        QCOMPARE(errors.count(), 2);
        QCOMPARE(again.count(), 1);
        QVERIFY(QDir(m_folder).removeRecursively());
        QTRY_COMPARE(errors.count(), 3);
        QCOMPARE(errors.at(2).at(0), errors.at(0).at(0));

        // The folder is still missing here, so a retry that survived stop() would have something
        // to complain about.
        watcher->stop();
        QTest::qWait(4 * retryMs);
        QCOMPARE(errors.count(), 3);
    }

    void fileInPlaceOfTheFolderIsNotWatched()
    {
        QVERIFY(QDir(m_folder).removeRecursively());
        QVERIFY(writeFile(m_folder));
        auto watcher = makeWatcher();
        QTest::qWait(3 * retryMs);
        QVERIFY(!watcher->isWatching());
        QVERIFY(QFile::remove(m_folder));
        QVERIFY(QDir().mkdir(m_folder));
        QTRY_VERIFY(watcher->isWatching());
        QTRY_COMPARE(m_changes, 1);
    }

    void stopEndsEveryReport_data()
    {
        QTest::addColumn<bool>("whileLost");
        QTest::newRow("change waiting") << false;
        QTest::newRow("waiting to reopen") << true;
    }

    void stopEndsEveryReport()
    {
        QFETCH(bool, whileLost);
        auto watcher = makeWatcher();
        if (whileLost) {
            QVERIFY(QDir(m_folder).removeRecursively());
            // Polling ends soon after the loss is noticed, so that stop() comes before the loss
            // has been reported; the final count of 0 depends on this.
            QTRY_VERIFY(!watcher->isWatching());
        } else {
            QVERIFY(writeFile(m_folder + "/a.jpg"));
            QTest::qWait(debounceMs / 3); // the event is read, its change action waits
        }
        watcher->stop();
        QVERIFY(!watcher->isWatching());

        // Succeeds whether or not the folder exists, so it serves both rows. In the lost case it
        // puts back the folder that a leftover retry would open, and the wait gives such a retry
        // three intervals to do so.
        QDir().mkpath(m_folder);
        QTest::qWait(3 * retryMs);
        QVERIFY(writeFile(m_folder + "/b.jpg"));
        QCOMPARE(settledChanges(), 0);
        QVERIFY(!watcher->isWatching());
    }

    void destroyingAWatcherWithAChangeWaitingRunsNothing()
    {
        auto watcher = makeWatcher();
        QVERIFY(writeFile(m_folder + "/a.jpg"));
        // 50 ms into the 150 ms quiet time, so the change for a.jpg is still pending when the
        // watcher is destroyed.
        QTest::qWait(debounceMs / 3);
        watcher.reset();
        QVERIFY(writeFile(m_folder + "/b.jpg"));
        QCOMPARE(settledChanges(), 0);
    }

    void eventQueueOverflowCountsAsOneChange()
    {
        // More events than the kernel queues for one reader: the overflow itself must still report.
        QFile limitFile("/proc/sys/fs/inotify/max_queued_events");
        if (!limitFile.open(QIODevice::ReadOnly))
            VELL_CANNOT_RUN("the inotify queue limit is not readable");
        // toInt() gives 0 for text that is not a number, so the check for a limit of 0 or less
        // covers that too.
        const int limit = limitFile.readAll().trimmed().toInt();
        if (limit <= 0 || limit > 20000)
            VELL_CANNOT_RUN("the inotify queue limit is too large to overflow quickly");
        auto watcher = makeWatcher();
        // Creating and deleting one name gives two events each; the main thread reads none meanwhile.
        const QString name = m_folder + "/churn";
        // With a limit of 16384 this makes 8292 rounds and 16584 events, 200 more than fit.
        // Creation and deletion must alternate, because inotify merges an event with an identical
        // one just before it, and nothing in the loop may run the event loop, which would drain
        // the queue.
        for (int i = 0; i < limit / 2 + 100; ++i) {
            QVERIFY(QDir().mkdir(name));
            QVERIFY(QDir().rmdir(name));
        }
        QTRY_COMPARE(m_changes, 1);
        QCOMPARE(settledChanges(), 1);
        QVERIFY(m_last.unknown);
        QVERIFY(watcher->isWatching());
        // An overflow loses events but not the watch, so a later file is still reported.
        QVERIFY(writeFile(m_folder + "/after.jpg"));
        QTRY_COMPARE(m_changes, 2);
    }

    void tooManyNamesForOneReportAreAnUnknownChange()
    {
        FolderEntryChanges changes;
        // The names are kept in a set, so they must differ for the count to reach the maximum
        // exactly.
        for (qsizetype i = 0; i < FolderEntryChanges::maximumNames; ++i)
            changes.addArrived(QString::number(i));
        QVERIFY(!changes.unknown);
        QCOMPARE(changes.arrived.size(), FolderEntryChanges::maximumNames);
        // The left set is still empty, so going over the limit here shows that arrived and left
        // names count together.
        changes.addLeft(QStringLiteral("one more"));
        QVERIFY(changes.unknown);
        QVERIFY(changes.arrived.isEmpty() && changes.left.isEmpty());
        FolderEntryChanges named;
        named.addArrived(QStringLiteral("a"));
        // Unknown wins a merge: the name "a" is dropped, since a partial list would look complete.
        named.merge(changes);
        QCOMPARE(named, changes);
    }
};

// Gives the tests a core application, and so an event loop, without needing a display.
QTEST_GUILESS_MAIN(tst_UploadFolderWatcher)
#include "tst_UploadFolderWatcher.moc"
