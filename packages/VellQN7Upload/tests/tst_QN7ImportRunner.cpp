/*
 * Runs QN7ImportRunner on real files in a temporary directory and checks what lands in the upload
 * folder against the returned result, the log lines and the emitted signals. Before a test runs,
 * init() makes a fresh root folder and runner and ties the runner's signals to recording lists. A
 * test then sets the collision mode, the waiting files and perhaps a progress hook, starts a drop
 * through importNames() and waits with await(). The hook runs inside the runner's progress signal,
 * which lets a test change the folder, the busy list or the cancel state while an import is under
 * way.
 */
#include "QN7ImportRunner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Begins with a space because the expected log line puts the file name directly before it.
const QString keptBothTail = QStringLiteral(" is uploading right now — kept both instead of replacing");

// Creates missing parent folders first, so writing into the upload folder also brings that folder
// into being. A failed open or a short write gives false.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// A file that cannot be opened reads as "<missing>", so a failed comparison tells an absent file
// from an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden entries and folders are listed too, so a leftover temporary file makes an exact
// comparison fail. The sort is case-sensitive by character code: "IMG_1.jpg" comes before
// "img_1.JPG", and "a-2.jpg" before "a.jpg" because '-' sorts below '.'. Expected lists must be
// written in that order.
QStringList sortedEntries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class tst_QN7ImportRunner : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QN7ImportRunner> m_runner;
    QN7UploadConfig m_config;
    QStringList m_log;
    // Progress reports in the order received; std::nullopt marks the end of an import.
    QList<std::optional<QN7ImportProgress>> m_progress;
    QList<QUrl> m_added;
    QList<QUrl> m_replaced;
    // Read through the callback given to setBusyFiles() at the time the runner asks, so a change
    // made during an import counts from the next query on.
    QList<QUrl> m_busy;
    QList<int> m_wakes; // files added so far, at each wake-up
    // Optional hook, called with reports that hold a value. It must be set before the import
    // starts if it is to see the opening report.
    std::function<void(const QN7ImportProgress &)> m_onProgress;

    QString src(const QString &name) const { return m_root->filePath("drop/" + name); }
    // Without a name this is the upload folder itself, with no trailing slash.
    QString upload(const QString &name = {}) const
    {
        return name.isEmpty() ? m_root->filePath("forUpload") : m_root->filePath("forUpload/" + name);
    }
    QUrl uploadUrl(const QString &name) const { return QUrl::fromLocalFile(upload(name)); }

    // Drops files from the drop folder, creating those that do not exist yet.
    QFuture<QN7ImportResult> importNames(const QStringList &names, bool create = true)
    {
        QList<QUrl> urls;
        for (const QString &name : names) {
            // Files a test wrote beforehand keep their content; others get "content of <name>",
            // which later checks compare against. With create set to false, a missing name is
            // dropped as it is, which makes its copy fail.
            if (create && !QFileInfo::exists(src(name)))
                writeFile(src(name), "content of " + name.toUtf8());
            urls.append(QUrl::fromLocalFile(src(name)));
        }
        return m_runner->importFiles(urls, m_config);
    }

    // Waits by running the event loop, since result() alone would block this thread and keep
    // queued signals from being delivered. An error stored in the future is thrown again by
    // result().
    static QN7ImportResult await(QFuture<QN7ImportResult> future)
    {
        QFutureWatcher<QN7ImportResult> watcher;
        // The spy is attached before setFuture(), so a finish reported early is not lost.
        QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
        watcher.setFuture(future);
        // A future that finished at once, such as a refused import, needs no waiting.
        if (!future.isFinished() && finished.isEmpty())
            finished.wait(30000);
        return future.result();
    }

private Q_SLOTS:
    // Runs before each test function and again for each data row, so no recorded signal or setting
    // carries over.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_config = QN7UploadConfig{};
        m_config.forUploadFolder = QUrl::fromLocalFile(upload());
        m_config.doneFolder = QUrl::fromLocalFile(m_root->filePath("doneUpload"));
        // The default for these tests; those about replacing switch the mode before they import.
        m_config.importCollision = QN7ImportCollision::duplicate;
        m_log.clear();
        m_progress.clear();
        m_added.clear();
        m_replaced.clear();
        m_busy.clear();
        m_wakes.clear();
        // A hook left from an earlier test would otherwise act on this one's files.
        m_onProgress = nullptr;
        m_runner = std::make_unique<QN7ImportRunner>();
        QN7ImportRunner *r = m_runner.get();
        connect(r, &QN7ImportRunner::logLine, this, [this](const QString &line) { m_log.append(line); });
        // The report is stored before the hook runs, so a hook that runs the event loop, and so
        // brings in further reports, leaves the list in order.
        connect(r, &QN7ImportRunner::progressChanged, this, [this](const std::optional<QN7ImportProgress> &p) {
            m_progress.append(p);
            if (p && m_onProgress)
                m_onProgress(*p);
        });
        r->setBusyFiles([this] { return m_busy; });
        connect(r, &QN7ImportRunner::fileAdded, this, [this](const QUrl &url) { m_added.append(url); });
        connect(r, &QN7ImportRunner::fileReplaced, this, [this](const QUrl &url) { m_replaced.append(url); });
        // Stores how many files had been added by then, which checks the order of the two signals
        // as well as the number of wake-ups.
        connect(r, &QN7ImportRunner::wakeRequested, this, [this] { m_wakes.append(int(m_added.size())); });
    }

    void cleanup()
    {
        // The runner goes first, while the folders it works on still exist.
        m_runner.reset();
        m_root.reset();
    }

    // A movie and its thumbnail form one unit. They are dropped here in the "wrong" order, yet the
    // movie is placed before its thumbnail and the pair before b.jpg. Result, signals and log must
    // agree on that order.
    void importsUnitsThroughPartFiles()
    {
        const auto result = await(importNames({"b.jpg", "clip.mp4.jpg", "clip.mp4"}));
        const QList<QUrl> placed{uploadUrl("clip.mp4"), uploadUrl("clip.mp4.jpg"), uploadUrl("b.jpg")};
        QCOMPARE(result.imported, placed);
        QCOMPARE(m_added, placed);
        QCOMPARE(sortedEntries(upload()), (QStringList{"b.jpg", "clip.mp4", "clip.mp4.jpg"}));
        QCOMPARE(readFile(upload("clip.mp4")), QByteArray("content of clip.mp4"));
        QCOMPARE(m_log, (QStringList{"QN7 imported clip.mp4", "QN7 imported clip.mp4.jpg", "QN7 imported b.jpg"}));
        using P = QN7ImportProgress;
        // The values are total, finished count and current name. After an opening report without a
        // name, a file is reported twice, before and after its copy, so the count goes 0, 0, 1, 1,
        // 2, 2, 3 before the closing nullopt.
        QCOMPARE(m_progress, (QList<std::optional<P>>{P{3, 0, {}}, P{3, 0, "clip.mp4"}, P{3, 1, "clip.mp4"},
                                                      P{3, 1, "clip.mp4.jpg"}, P{3, 2, "clip.mp4.jpg"},
                                                      P{3, 2, "b.jpg"}, P{3, 3, "b.jpg"}, std::nullopt}));
        // Three files are too few for an intermediate wake-up, so a single one comes at the end,
        // when all three have been added.
        QCOMPARE(m_wakes, QList<int>{3});
        QVERIFY(!m_runner->isImporting());
    }

    void createsTheUploadFolder()
    {
        m_config.forUploadFolder = QUrl::fromLocalFile(m_root->filePath("deep/er/forUpload"));
        const auto result = await(importNames({"a.jpg"}));
        QCOMPARE(result.imported, QList<QUrl>{QUrl::fromLocalFile(m_root->filePath("deep/er/forUpload/a.jpg"))});
    }

    // A regular file occupies the folder's path, so creating the folder must fail. The error is
    // already in the future when importFiles() returns, and no progress is reported, not even the
    // closing nullopt.
    void uploadFolderThatCannotBeCreated()
    {
        QVERIFY(writeFile(upload(), "a file where the folder should be"));
        auto future = importNames({"a.jpg"});
        QVERIFY(future.isFinished());
        try {
            future.result();
            QFAIL("expected an error");
        } catch (const QN7ImportError &error) {
            QCOMPARE(error.kind(), QN7ImportError::Kind::uploadFolderUnavailable);
            QVERIFY2(error.description().startsWith("Couldn't create the folder"), qPrintable(error.description()));
        }
        QVERIFY(m_progress.isEmpty());
        QVERIFY(!m_runner->isImporting());
    }

    void keepsModificationTime()
    {
        QVERIFY(writeFile(src("old.jpg"), "captured long ago"));
        // The first entry is the access time, the second the modification time. They differ below
        // the millisecond, so a copy that mixes them up or rounds to milliseconds gives 678000000
        // instead of 678901234 and fails.
        struct timespec times[2] = {{1577934245, 678000000}, {1577934245, 678901234}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(src("old.jpg")).constData(), times, 0) == 0);
        await(importNames({"old.jpg"}));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(upload("old.jpg")).constData(), &st) == 0);
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(1577934245));
        QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(678901234));
    }

    void copyToPartCopiesEveryByte_data()
    {
        QTest::addColumn<QString>("sourceFolder");
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << QString() << qint64(0);
        // 3 * 1024 * 1024 + 17 is 3145745 bytes, an odd count, so a copy in blocks of an even size
        // ends with a partial block.
        QTest::newRow("odd size, same file system") << QString() << qint64(3 * 1024 * 1024 + 17);
        // Another file system: the kernel may refuse to copy across, and plain reads take over.
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            QTest::newRow("odd size, from memory file system")
                << QStringLiteral("/dev/shm") << qint64(3 * 1024 * 1024 + 17);
    }

    void copyToPartCopiesEveryByte()
    {
        QFETCH(QString, sourceFolder);
        QFETCH(qint64, size);
        QTemporaryDir other(sourceFolder.isEmpty() ? QDir::tempPath() + "/XXXXXX" : sourceFolder + "/vell-XXXXXX");
        QVERIFY(other.isValid());
        QByteArray content(size, Qt::Uninitialized);
        // A varied pattern, starting 0, 221, 187, reveals zeroed stretches and bytes shifted by a
        // few places. The index is 64-bit because the product reaches about 24.9 billion, too
        // large for 32 bits.
        for (qint64 i = 0; i < size; ++i)
            content[i] = char((i * 7919) >> 3);
        QVERIFY(writeFile(other.filePath("in.jpg"), content));
        // copyToPart() is called directly here, without an import that would create the folder.
        QDir().mkpath(upload());
        // No value means success; a failure would carry a description.
        QCOMPARE(QN7ImportRunner::copyToPart(other.filePath("in.jpg"), upload("in.jpg.part")), std::nullopt);
        QCOMPARE(readFile(upload("in.jpg.part")), content);
    }

    // The leftover has 47 bytes and the new content 16, so a copy that writes over the old file
    // without truncating it would leave a visible tail. The temporary name must be the same from
    // one import to the next for this to work.
    void overwritesStalePartFile()
    {
        QVERIFY(writeFile(upload(QN7ImportRunner::tempFileName("a.jpg")),
                          "a much longer leftover of an interrupted import"));
        const auto result = await(importNames({"a.jpg"}));
        QCOMPARE(result.imported, QList<QUrl>{uploadUrl("a.jpg")});
        QCOMPARE(readFile(upload("a.jpg")), QByteArray("content of a.jpg"));
        QCOMPARE(sortedEntries(upload()), QStringList{"a.jpg"});
    }

    // A folder with content sits where the temporary file should go. The copy of a.jpg has to fail
    // without clearing that folder, and the import still goes on to b.jpg.
    void stalePartFolderIsLeftAlone()
    {
        const QString partFolder = QN7ImportRunner::tempFileName("a.jpg");
        QVERIFY(writeFile(upload(partFolder + "/keep.txt"), "not ours"));
        const auto result = await(importNames({"a.jpg", "b.jpg"}));
        QCOMPARE(result.failed.size(), 1);
        QCOMPARE(result.failed[0].name, QString("a.jpg"));
        QVERIFY2(result.failed[0].reason.startsWith("Couldn't copy “a.jpg”: "), qPrintable(result.failed[0].reason));
        QCOMPARE(m_log.first(), "QN7 import FAILED a.jpg: " + result.failed[0].reason);
        QCOMPARE(readFile(upload(partFolder + "/keep.txt")), QByteArray("not ours"));
        QCOMPARE(result.imported, QList<QUrl>{uploadUrl("b.jpg")});
    }

    // The movie is copied, but its thumbnail fails before the unit is placed. The movie's copy is
    // discarded too, and no "imported" line is logged for it.
    void failedCopyRollsBackItsUnitAndGoesOn()
    {
        QVERIFY(writeFile(src("clip.mp4"), "movie"));
        QVERIFY(writeFile(src("b.jpg"), "photo"));
        // The thumbnail is dropped but gone by the time it is copied.
        const auto result = await(importNames({"clip.mp4", "clip.mp4.jpg", "b.jpg"}, false));
        QCOMPARE(result.failed.size(), 1);
        QCOMPARE(result.failed[0].name, QString("clip.mp4.jpg"));
        QVERIFY2(result.failed[0].reason.startsWith("Couldn't copy “clip.mp4.jpg”: "),
                 qPrintable(result.failed[0].reason));
        QCOMPARE(m_log,
                 (QStringList{"QN7 import FAILED clip.mp4.jpg: " + result.failed[0].reason, "QN7 imported b.jpg"}));
        QCOMPARE(result.imported, QList<QUrl>{uploadUrl("b.jpg")});
        QCOMPARE(sortedEntries(upload()), QStringList{"b.jpg"});
        using P = QN7ImportProgress;
        // A failed file still counts as finished, so the count reaches the total of 3.
        QCOMPARE(m_progress, (QList<std::optional<P>>{P{3, 0, {}}, P{3, 0, "clip.mp4"}, P{3, 1, "clip.mp4"},
                                                      P{3, 1, "clip.mp4.jpg"}, P{3, 2, "clip.mp4.jpg"},
                                                      P{3, 2, "b.jpg"}, P{3, 3, "b.jpg"}, std::nullopt}));
        // One file was added by the final wake-up: b.jpg, as the failed pair does not count.
        QCOMPARE(m_wakes, QList<int>{1});
    }

    // Names the upload folder's listing would never list are refused with the true reason, and
    // nothing of them reaches the folder; a name of the longest length the file system allows is
    // copied (its temporary name does not grow with it).
    void namesTheListingWouldNotListAreRefused_data()
    {
        // Names are kept as bytes because the byte 0xFF has no faithful form in a QString.
        QTest::addColumn<QByteArray>("fileName"); // bytes on disk
        QTest::addColumn<QString>("reason");      // empty: imported
        const QString unclean =
            "its name is not valid UTF-8 or holds a control character, so it would never be uploaded";
        QTest::newRow("newline") << QByteArray("line\nbreak.jpg") << unclean;
        QTest::newRow("invalid UTF-8 byte") << QByteArray("bad\xFF.jpg") << unclean;
        QTest::newRow("hidden ..jpg") << QByteArray("..jpg")
                                      << "its name begins with “.”, so it is hidden and would never be uploaded";
        // 251 letters plus the four bytes of ".jpg" make 255.
        QTest::newRow("255 bytes") << QByteArray(251, 'a') + ".jpg" << QString();
        // "numbered" is a marker for the test body, not an expected message: a namesake is put in
        // the upload folder first, so the copy needs a number and its name no longer fits.
        QTest::newRow("255 bytes, numbered copy too long") << QByteArray(251, 'b') + ".jpg" << QString("numbered");
    }
    void namesTheListingWouldNotListAreRefused()
    {
        QFETCH(QByteArray, fileName);
        QFETCH(QString, reason);
        // The source is made with open(), so its folder has to exist beforehand.
        QDir().mkpath(src(""));
        // src("") ends in a slash, so the raw file name can be appended without passing through
        // QString.
        const QByteArray path = QFile::encodeName(src("")) + fileName;
        {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "x", 1), ssize_t(1));
            ::close(fd);
        }
        // QTemporaryDir cannot remove a name that does not decode.
        const auto removeSource = qScopeGuard([&] { ::unlink(path.constData()); });
        // The decoded form is the name expected in results. For the invalid byte it differs from
        // what is on disk.
        const QString name = QFile::decodeName(fileName);
        if (reason == "numbered")
            QVERIFY(writeFile(upload(name), "waiting"));
        // The URL also holds the decoded path, which for the invalid byte may not lead back to the
        // source. The expected reason is still the one about the name, not a failed open.
        const auto result = await(m_runner->importFiles({QUrl::fromLocalFile(QFile::decodeName(path))}, m_config));
        if (reason.isEmpty()) {
            QCOMPARE(result.failed, QList<QN7ImportResult::Failure>{});
            QCOMPARE(result.imported, QList<QUrl>{uploadUrl(name)});
            QCOMPARE(sortedEntries(upload()), QStringList{name});
            return;
        }
        if (reason == "numbered") {
            // One byte more than a name may have: the file system's own reason, and no leftover.
            QCOMPARE(result.failed.size(), 1);
            QVERIFY2(result.failed[0].reason.endsWith(qt_error_string(ENAMETOOLONG)),
                     qPrintable(result.failed[0].reason));
            QCOMPARE(sortedEntries(upload()), QStringList{name});
            return;
        }
        QCOMPARE(result.failed, (QList<QN7ImportResult::Failure>{{name, reason}}));
        QVERIFY(result.imported.isEmpty());
        QCOMPARE(sortedEntries(upload()), QStringList{});
        QCOMPARE(m_log.size(), 1);
        // A line break taken over from the file name would split one log entry into two.
        QVERIFY2(!m_log[0].contains(u'\n'), qPrintable(m_log[0]));
        QVERIFY(m_log[0].endsWith(": " + reason));
    }

    // Opening a pipe for reading blocks until something writes to it, so the type has to be found
    // out without such an open, or the import would hang. importNames() leaves the existing pipe
    // in place.
    void refusesWhatIsNotARegularFile()
    {
        QDir().mkpath(src(""));
        QVERIFY(::mkfifo(QFile::encodeName(src("pipe.jpg")).constData(), 0600) == 0);
        const auto result = await(importNames({"pipe.jpg", "ok.jpg"}));
        QCOMPARE(result.failed.size(), 1);
        QCOMPARE(result.failed[0].reason, QString("Couldn't copy “pipe.jpg”: it is not a regular file"));
        QCOMPARE(result.imported, QList<QUrl>{uploadUrl("ok.jpg")});
    }

    // The intruder appears when the thumbnail is first reported, after its name was planned as
    // free and before the pair is placed. Placement must fail with EEXIST instead of overwriting
    // it. The movie, already placed and logged as imported, is removed again; fileAdded is not
    // emitted for it, so that signal has to wait for the whole unit.
    void placementFailureRemovesWhatTheUnitPlaced()
    {
        // Another program takes the thumbnail's name while the import copies.
        m_onProgress = [this](const QN7ImportProgress &p) {
            if (p.current == QString("clip.mp4.jpg") && !QFileInfo::exists(upload("clip.mp4.jpg")))
                writeFile(upload("clip.mp4.jpg"), "intruder");
        };
        const auto result = await(importNames({"clip.mp4", "clip.mp4.jpg", "b.jpg"}));
        const QString reason = "Couldn't move the copy of “clip.mp4.jpg” to “clip.mp4.jpg”: " + qt_error_string(EEXIST);
        QCOMPARE(result.failed, (QList<QN7ImportResult::Failure>{{"clip.mp4.jpg", reason}}));
        QCOMPARE(m_log, (QStringList{"QN7 imported clip.mp4", "QN7 import FAILED clip.mp4.jpg: " + reason,
                                     "QN7 imported b.jpg"}));
        QCOMPARE(sortedEntries(upload()), (QStringList{"b.jpg", "clip.mp4.jpg"}));
        QCOMPARE(readFile(upload("clip.mp4.jpg")), QByteArray("intruder"));
        QCOMPARE(result.imported, QList<QUrl>{uploadUrl("b.jpg")});
        QCOMPARE(m_added, QList<QUrl>{uploadUrl("b.jpg")});
    }

    // The unit mixes a replacement, the movie, with a new file, the thumbnail. When the new file
    // cannot be placed, the old movie has to remain, with no backup or temporary file beside it.
    void replacementWaitsUntilNewFilesArePlaced()
    {
        m_config.importCollision = QN7ImportCollision::replace;
        QVERIFY(writeFile(upload("clip.mp4"), "old movie"));
        m_onProgress = [this](const QN7ImportProgress &p) {
            if (p.current == QString("clip.mp4.jpg") && !QFileInfo::exists(upload("clip.mp4.jpg")))
                writeFile(upload("clip.mp4.jpg"), "intruder");
        };
        const auto result = await(importNames({"clip.mp4", "clip.mp4.jpg"}));
        QCOMPARE(result.failed.size(), 1);
        QVERIFY(result.replaced.isEmpty());
        QCOMPARE(readFile(upload("clip.mp4")), QByteArray("old movie"));
        QCOMPARE(sortedEntries(upload()), (QStringList{"clip.mp4", "clip.mp4.jpg"}));
    }

    // Both halves need a replacement here, and the second one hits a folder. The first must be
    // undone, so the old movie is back, and neither the result nor the signals mention a
    // replacement.
    void failedReplacementRestoresTheUnitsEarlierReplacements()
    {
        m_config.importCollision = QN7ImportCollision::replace;
        QVERIFY(writeFile(upload("clip.mp4"), "old movie"));
        QVERIFY(QDir().mkpath(upload("clip.mp4.jpg"))); // cannot be replaced by a file
        const auto result = await(importNames({"clip.mp4", "clip.mp4.jpg"}));
        QCOMPARE(result.failed.size(), 1);
        QCOMPARE(result.failed[0].name, QString("clip.mp4.jpg"));
        QVERIFY2(result.failed[0].reason.startsWith("Couldn't replace “clip.mp4.jpg”: "),
                 qPrintable(result.failed[0].reason));
        QVERIFY(result.replaced.isEmpty());
        QVERIFY(result.imported.isEmpty());
        QCOMPARE(readFile(upload("clip.mp4")), QByteArray("old movie"));
        QCOMPARE(sortedEntries(upload()), (QStringList{"clip.mp4", "clip.mp4.jpg"}));
        QVERIFY(m_replaced.isEmpty() && m_added.isEmpty());
    }

    void replacesTheWaitingFile_data()
    {
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("same name") << "a.jpg"
                                   << "a.jpg";
    }

    // Names are exact: a waiting namesake that differs in case is another file and stays.
    void namesakeDifferingInCaseIsAnotherFile()
    {
        m_config.importCollision = QN7ImportCollision::replace;
        QVERIFY(writeFile(upload("IMG_1.jpg"), "old"));
        const auto result = await(importNames({"img_1.JPG"}));
        // Two entries need a file system that tells upper from lower case; on another kind the
        // names would meet in one file.
        QCOMPARE(sortedEntries(upload()), (QStringList{"IMG_1.jpg", "img_1.JPG"}));
        QCOMPARE(readFile(upload("IMG_1.jpg")), QByteArray("old"));
        QCOMPARE(readFile(upload("img_1.JPG")), QByteArray("content of img_1.JPG"));
        QVERIFY(result.replaced.isEmpty());
        QVERIFY(result.renamed.isEmpty());
        QCOMPARE(result.imported, QList<QUrl>{uploadUrl("img_1.JPG")});
        QVERIFY(m_replaced.isEmpty());
        QCOMPARE(m_log, QStringList{"QN7 imported img_1.JPG"});
    }

    // A replaced file is reported in both ways: in replaced and in imported, by fileReplaced and
    // by fileAdded. The log has one line, "replaced" in place of "imported".
    void replacesTheWaitingFile()
    {
        QFETCH(QString, waiting);
        QFETCH(QString, dropped);
        m_config.importCollision = QN7ImportCollision::replace;
        QVERIFY(writeFile(upload(waiting), "old"));
        const auto result = await(importNames({dropped}));
        QCOMPARE(sortedEntries(upload()), QStringList{waiting});
        QCOMPARE(readFile(upload(waiting)), "content of " + dropped.toUtf8());
        QCOMPARE(result.replaced, QStringList{waiting});
        QVERIFY(result.renamed.isEmpty());
        QCOMPARE(result.imported, QList<QUrl>{uploadUrl(waiting)});
        QCOMPARE(m_replaced, QList<QUrl>{uploadUrl(waiting)});
        QCOMPARE(m_added, QList<QUrl>{uploadUrl(waiting)});
        QCOMPARE(m_log, QStringList{"QN7 import replaced " + waiting});
    }

    // The busy state has to be looked up again when the file is placed, since it changes after the
    // plan was made. The dropped file then gets the next free number: a-1.jpg is taken, so it
    // becomes a-2.jpg.
    void replaceOfAFileThatStartedUploadingKeepsBoth()
    {
        m_config.importCollision = QN7ImportCollision::replace;
        QVERIFY(writeFile(upload("a.jpg"), "old"));
        QVERIFY(writeFile(upload("a-1.jpg"), "taken"));
        // The waiting file starts uploading while the dropped one is copied.
        m_onProgress = [this](const QN7ImportProgress &p) {
            // The opening report has no name, so the file turns busy once its copy is reported.
            if (p.current)
                m_busy = {uploadUrl("a.jpg")};
        };
        const auto result = await(importNames({"a.jpg"}));
        QCOMPARE(readFile(upload("a.jpg")), QByteArray("old"));
        QCOMPARE(readFile(upload("a-2.jpg")), QByteArray("content of a.jpg"));
        QCOMPARE(result.busyFellBackToDuplicate, QStringList{"a.jpg"});
        QCOMPARE(result.renamed, (QList<QN7ImportResult::Rename>{{"a.jpg", "a-2.jpg"}}));
        QVERIFY(result.replaced.isEmpty());
        QCOMPARE(result.imported, QList<QUrl>{uploadUrl("a-2.jpg")});
        QCOMPARE(m_log, (QStringList{"QN7 import: a.jpg" + keptBothTail, "QN7 imported a-2.jpg",
                                     "QN7 import: a.jpg already waiting — added as a-2.jpg"}));
        QCOMPARE(sortedEntries(upload()), (QStringList{"a-1.jpg", "a-2.jpg", "a.jpg"}));
    }

    // A busy a.jpg is kept beside a numbered copy, but a movie dropped without its thumbnail is
    // half of a pair and gets no numbered copy. It is skipped, and its finished copy must leave
    // nothing in the folder.
    void replaceOfALoneHalfThatStartedUploadingIsSkipped()
    {
        m_config.importCollision = QN7ImportCollision::replace;
        QVERIFY(writeFile(upload("clip.mp4"), "old"));
        m_onProgress = [this](const QN7ImportProgress &p) {
            if (p.current)
                m_busy = {uploadUrl("clip.mp4"), uploadUrl("clip.mp4.jpg")};
        };
        const auto result = await(importNames({"clip.mp4"}));
        QCOMPARE(result.skippedLoneHalf, QStringList{"clip.mp4"});
        QVERIFY(result.imported.isEmpty());
        QCOMPARE(
            m_log,
            QStringList{
                "QN7 import skipped clip.mp4: it is uploading right now — drop the movie and its thumbnail together"});
        QCOMPARE(sortedEntries(upload()), QStringList{"clip.mp4"});
        QCOMPARE(readFile(upload("clip.mp4")), QByteArray("old"));
    }

    // The request comes at the movie's first report, yet its thumbnail is still copied and placed,
    // so a pair is not torn apart. That makes 2 of the 10 files: the pair plus eight photos.
    void cancelTakesEffectBetweenUnits()
    {
        QStringList names{"clip.mp4", "clip.mp4.jpg"};
        for (int i = 0; i < 8; ++i)
            names.append(QString("p%1.jpg").arg(i));
        m_onProgress = [this](const QN7ImportProgress &p) {
            if (p.current == QString("clip.mp4"))
                m_runner->cancelImport();
        };
        const auto result = await(importNames(names));
        QVERIFY(result.cancelled);
        QCOMPARE(result.imported, (QList<QUrl>{uploadUrl("clip.mp4"), uploadUrl("clip.mp4.jpg")}));
        QCOMPARE(m_log.last(), QString("QN7 import cancelled after 2 of 10"));
        QCOMPARE(sortedEntries(upload()), (QStringList{"clip.mp4", "clip.mp4.jpg"}));
        QCOMPARE(m_progress.last(), std::nullopt);
        // The request is cleared when the import ends, which lets the later import below run to
        // completion.
        QVERIFY(!m_runner->isCancelRequested());
        QCOMPARE(m_wakes, QList<int>{2});

        // The next import is not cancelled by the earlier request.
        m_onProgress = nullptr;
        QVERIFY(!await(importNames({"later.jpg"})).cancelled);
    }

    // A progress listener that runs the event loop (a dialog, a wait) takes in the copier's later
    // news, its end among them, inside the runner's own call: every unit is still placed, once.
    void progressListenerThatRunsTheEventLoop()
    {
        QStringList names;
        for (int i = 0; i < 6; ++i)
            names.append(QString("p%1.jpg").arg(i));
        // Waiting runs a nested event loop, so this hook can be entered again before it has
        // returned.
        m_onProgress = [](const QN7ImportProgress &) { QTest::qWait(20); };
        const auto result = await(importNames(names));
        QCOMPARE(result.imported.size(), names.size());
        QCOMPARE(m_added.size(), names.size());
        // The single digits keep p0.jpg to p5.jpg in sorted order, so the list can be compared as
        // it is.
        QCOMPARE(sortedEntries(upload()), names);
        QVERIFY(!m_runner->isImporting());
    }

    // Cancelling through the future acts like cancelImport(): the unit under way is finished and
    // the next one is not placed.
    void cancellingTheFutureStopsBeforeTheNextUnit()
    {
        auto future = importNames({"a.jpg", "b.jpg", "c.jpg"});
        future.cancel();
        // Polls the runner while running the event loop. await() does not fit here, as it ends by
        // reading a result that a cancelled future does not hold.
        QTRY_VERIFY_WITH_TIMEOUT(!m_runner->isImporting(), 10000);
        QVERIFY(future.isCanceled());
        QCOMPARE(sortedEntries(upload()), QStringList{"a.jpg"});
        QCOMPARE(m_log.last(), QString("QN7 import cancelled after 1 of 3"));
    }

    // The request must not stick, or it could cancel the next import.
    void cancelWithoutImportDoesNothing()
    {
        m_runner->cancelImport();
        QVERIFY(!m_runner->isCancelRequested());
        QVERIFY(m_progress.isEmpty());
    }

    // The runner counts as importing as soon as importFiles() returns. A second call gets a future
    // that already holds the error, while the first import carries on unharmed.
    void secondImportWhileOneRunsIsRefused()
    {
        auto first = importNames({"a.jpg", "b.jpg"});
        QVERIFY(m_runner->isImporting());
        auto second = importNames({"c.jpg"});
        QVERIFY(second.isFinished());
        try {
            second.result();
            QFAIL("expected an error");
        } catch (const QN7ImportError &error) {
            QVERIFY(error == QN7ImportError::alreadyImporting());
        }
        QCOMPARE(await(first).imported, (QList<QUrl>{uploadUrl("a.jpg"), uploadUrl("b.jpg")}));
        QVERIFY(!QFileInfo::exists(upload("c.jpg")));
    }

    // The text file is not media, and the lone movie meets a waiting namesake in duplicate mode,
    // so the plan is empty. Progress still opens, with a total of 0, and closes, but no wake-up is
    // requested.
    void dropThatPlansNothingCopiesAndWakesNothing()
    {
        QVERIFY(writeFile(upload("clip.mp4"), "waiting"));
        const auto result = await(importNames({"notes.txt", "clip.mp4"}));
        QCOMPARE(result.notMedia, QStringList{"notes.txt"});
        QCOMPARE(result.skippedLoneHalf, QStringList{"clip.mp4"});
        QVERIFY(result.imported.isEmpty());
        QVERIFY(m_wakes.isEmpty());
        QCOMPARE(m_progress, (QList<std::optional<QN7ImportProgress>>{QN7ImportProgress{0, 0, {}}, std::nullopt}));
        QCOMPARE(sortedEntries(upload()), QStringList{"clip.mp4"});
    }

    void wakesEvery25UnitsAndAtTheEnd()
    {
        QStringList names;
        // The number is padded to two digits, p00.jpg to p59.jpg, and each photo is a unit of its
        // own. Units and added files therefore match: wake-ups at 25 and 50, then one at the end
        // for the last 10.
        for (int i = 0; i < 60; ++i)
            names.append(QString("p%1.jpg").arg(i, 2, 10, QChar('0')));
        const auto result = await(importNames(names));
        QCOMPARE(result.imported.size(), 60);
        QCOMPARE(m_wakes, (QList<int>{25, 50, 60}));
    }
};

// Supplies a main() with an event loop but no display. The moc file has to be included below
// because the Q_OBJECT class is defined in this source file instead of a header.
QTEST_GUILESS_MAIN(tst_QN7ImportRunner)
#include "tst_QN7ImportRunner.moc"
