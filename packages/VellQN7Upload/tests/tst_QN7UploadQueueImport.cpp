/*
 * Runs importFiles() of QN7UploadQueue on real files in a temporary directory and checks what the
 * import leaves behind. Each test gets a fresh queue from init(), makes its sources with
 * writeFile() or dropped(), and blocks in await() while the event loop lets the import finish. The
 * result is then compared with the queue's log, index, rows and retry records. Two tests also
 * start uploads: their jobs are held in m_pending and answered by hand, so they decide when an
 * upload ends and how.
 */
#include "QN7ImportError.h"
#include "QN7UploadQueue.h"
#include "QN7UploadQueue_p.h"
#include "QN7UploadError.h"
#include "TestQueue.h"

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

// Creates missing parent folders first, as QFile does not. A short write counts as failure; f
// closes on return, so the caller finds the whole content in the file.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// The spy is connected before setFuture(), so the finished signal cannot be missed. A failed
// import surfaces here, because result() rethrows the exception stored in the future.
QN7ImportResult await(const QFuture<QN7ImportResult> &future)
{
    QFutureWatcher<QN7ImportResult> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(future);
    // A future that is already finished needs no event loop. Otherwise wait() runs one for up to
    // 30 s; after that result() would block this thread without processing events.
    if (!future.isFinished() && finished.isEmpty())
        finished.wait(30000);
    return future.result();
}

} // namespace

// The import as the station reaches it: through the queue, which registers what is placed,
// publishes the progress and runs a pass for the new files.
class tst_QN7UploadQueueImport : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // Its log callback captures this and appends to m_log, so the queue must be gone before m_log
    // is; cleanup() takes care of that.
    std::unique_ptr<QN7UploadQueue> m_queue;
    QStringList m_log;

    using PendingJob = TestQueue::PendingJob;
    // Answered jobs stay in the list, so its size counts the uploads started so far and index 1 is
    // the second one.
    QList<PendingJob> m_pending;

    // Uploads stay in flight until the test ends them.
    void holdUploads() { TestQueue::holdUploads(*m_queue, m_pending); }

    void useConfig(const std::function<void(QN7UploadConfig &)> &change)
    {
        QN7UploadConfig config = m_queue->config();
        change(config);
        m_queue->setConfig(config);
    }

    QString src(const QString &name) const { return m_root->filePath("drop/" + name); }
    QString upload(const QString &name) const { return m_root->filePath("forUpload/" + name); }

    // Returns the URLs in the order of the names. A source that already exists keeps its content;
    // only missing ones are written.
    QList<QUrl> dropped(const QStringList &names)
    {
        QList<QUrl> urls;
        for (const QString &name : names) {
            if (!QFileInfo::exists(src(name)))
                writeFile(src(name), "content of " + name.toUtf8());
            urls.append(QUrl::fromLocalFile(src(name)));
        }
        return urls;
    }

private Q_SLOTS:
    void init()
    {
        TestQueue::failOnPassFaults();
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        QN7UploadConfig config;
        config.baseURL = QUrl("http://127.0.0.1:9"); // never reached: the queue stays paused
        config.forUploadFolder = QUrl::fromLocalFile(m_root->filePath("forUpload"));
        config.doneFolder = QUrl::fromLocalFile(m_root->filePath("doneUpload"));
        // An hour keeps an imported file waiting beyond the end of a test. Tests that want an
        // upload set this to 0.
        config.stableSeconds = 3600;
        m_log.clear();
        m_pending.clear();
        m_queue = std::make_unique<QN7UploadQueue>(config, [this](const QString &line) { m_log.append(line); });
    }

    void cleanup()
    {
        // The queue works on folders inside m_root, which QTemporaryDir deletes on destruction, so
        // the queue goes first.
        m_queue.reset();
        m_root.reset();
    }

    void importedFilesAreIndexedAndShown()
    {
        QSignalSpy progress(m_queue.get(), &QN7UploadQueue::importProgressChanged);
        // QSignalSpy::wait() below is satisfied only by a signal that arrives after the call, so
        // the pass has to end after await() has returned.
        QSignalSpy passEnded(m_queue.get(), &QN7UploadQueue::idle);
        const auto result = await(m_queue->importFiles(dropped({"b.jpg", "clip.mp4.jpg", "clip.mp4", "notes.txt"})));
        QCOMPARE(result.imported.size(), 3);
        QCOMPARE(result.notMedia, QStringList{"notes.txt"});
        // Registered at once, before any listing has seen them.
        for (const char *name : {"b.jpg", "clip.mp4", "clip.mp4.jpg"})
            QVERIFY2(QN7UploadQueuePrivate::get(m_queue.get())->index.entries().contains(upload(name)), name);
        QVERIFY(progress.count() >= 2);
        QCOMPARE(m_queue->importProgress(), std::nullopt);
        // The order is not that of the drop: the skipped file is reported first, then the movie
        // followed by its clip.mp4.jpg, and the single photo last.
        QCOMPARE(m_log, (QStringList{"QN7 import skipped (not a photo/movie): notes.txt", "QN7 imported clip.mp4",
                                     "QN7 imported clip.mp4.jpg", "QN7 imported b.jpg"}));
        // The end of the import starts a pass, which shows the new files as rows.
        QVERIFY(passEnded.wait(10000));
        QStringList rows;
        for (const QN7UploadItem &row : m_queue->rows())
            rows.append(row.fileName);
        QCOMPARE(rows, (QStringList{"b.jpg", "clip.mp4", "clip.mp4.jpg"}));
    }

    void logLinesEscapeOutsideText()
    {
        const QString name = QStringLiteral("evil\nQN7 OK forged.txt");
        QVERIFY(writeFile(src(name), "x"));
        await(m_queue->importFiles({QUrl::fromLocalFile(src(name))}));
        QCOMPARE(m_log.size(), 1);
        // The expected text holds a backslash and an n where the name has one real line feed, so a
        // file name cannot add a line to the log.
        QCOMPARE(m_log.first(), QString("QN7 import skipped (not a photo/movie): evil\\nQN7 OK forged.txt"));
    }

    void secondImportIsRefusedAndCancelStopsBeforeTheNextUnit()
    {
        m_queue->cancelImport(); // nothing runs: no effect
        QVERIFY(!m_queue->importCancelRequested());

        // Not awaited yet: the progress must be set before importFiles() returns, since no event
        // loop runs before the next check.
        auto first = m_queue->importFiles(dropped({"a.jpg", "b.jpg"}));
        QVERIFY(m_queue->importProgress().has_value());
        auto second = m_queue->importFiles(dropped({"c.jpg"}));
        QVERIFY(second.isFinished());
        // The refusal travels in the finished future and is thrown by result(), not by
        // importFiles(). QFAIL catches the case where nothing is thrown.
        try {
            second.result();
            QFAIL("expected an error");
        } catch (const QN7ImportError &error) {
            QCOMPARE(error.description(), QString("Still adding files — wait or cancel"));
        }
        // The first unit is being copied: it is finished, the second is not started.
        m_queue->cancelImport();
        QVERIFY(m_queue->importCancelRequested());
        const auto result = await(first);
        QVERIFY(result.cancelled);
        QCOMPARE(result.imported, QList<QUrl>{QUrl::fromLocalFile(upload("a.jpg"))});
        QCOMPARE(m_log.last(), QString("QN7 import cancelled after 1 of 2"));
        // The request ends with the import it stopped, so it cannot cancel a later one.
        QVERIFY(!m_queue->importCancelRequested());
        QCOMPARE(m_queue->importProgress(), std::nullopt);
        QVERIFY(!QFileInfo::exists(upload("c.jpg")));
    }

    void replacedFileMustBecomeStableAgain()
    {
        QN7UploadConfig config = m_queue->config();
        config.importCollision = QN7ImportCollision::replace;
        m_queue->setConfig(config);
        // Same size and modification time as the file it replaces: only the forgotten
        // stability record makes the new content wait again.
        QVERIFY(writeFile(src("a.jpg"), "same size A"));
        // The first entry is the access time, the second the modification time; both sources get
        // the same pair.
        struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(src("a.jpg")).constData(), times, 0) == 0);
        await(m_queue->importFiles({QUrl::fromLocalFile(src("a.jpg"))}));
        const auto first = QN7UploadQueuePrivate::get(m_queue.get())->index.sizeSeen().value(upload("a.jpg"));
        QVERIFY(first.size == 11);

        // A second directory allows another source with the same name, which then collides with
        // the a.jpg already placed.
        QTemporaryDir other;
        const QString again = other.filePath("a.jpg");
        QVERIFY(writeFile(again, "same size B"));
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(again).constData(), times, 0) == 0);
        const auto result = await(m_queue->importFiles({QUrl::fromLocalFile(again)}));
        QCOMPARE(result.replaced, QStringList{"a.jpg"});
        const auto second = QN7UploadQueuePrivate::get(m_queue.get())->index.sizeSeen().value(upload("a.jpg"));
        // Must be strictly later: a record kept because size and time match would still carry the
        // first value.
        QVERIFY(second.since > first.since);
    }

    void replaceOfAFileBeingUploadedKeepsBothAndTheCopyIsSent()
    {
        holdUploads();
        useConfig([](QN7UploadConfig &c) {
            c.stableSeconds = 0;
            c.importCollision = QN7ImportCollision::replace;
        });
        QVERIFY(writeFile(upload("a.jpg"), "waiting"));
        m_queue->setRunning(true);
        // The upload has to be in flight before the import starts, otherwise a.jpg would not be
        // busy and would simply be replaced.
        QTRY_COMPARE_WITH_TIMEOUT(m_pending.size(), 1, 10000);
        QCOMPARE(m_pending[0].key, upload("a.jpg"));

        const auto result = await(m_queue->importFiles(dropped({"a.jpg"})));
        QCOMPARE(result.busyFellBackToDuplicate, QStringList{"a.jpg"});
        QCOMPARE(result.imported, QList<QUrl>{QUrl::fromLocalFile(upload("a-1.jpg"))});
        QVERIFY(result.replaced.isEmpty());
        QVERIFY(m_log.contains("QN7 import: a.jpg is uploading right now — kept both instead of replacing"));
        // The import wakes the waiting pass, which sends the new file at once.
        QTRY_COMPARE_WITH_TIMEOUT(m_pending.size(), 2, 10000);
        QCOMPARE(m_pending[1].key, upload("a-1.jpg"));
        // Ends both held uploads before cleanup() destroys the queue. std::as_const keeps the loop
        // from detaching the list.
        for (const PendingJob &job : std::as_const(m_pending))
            job.finished(QN7Wire::Response{QStringLiteral("OK"), std::nullopt, std::nullopt});
    }

    void replacedFileCarriesNoRetryDelay()
    {
        holdUploads();
        useConfig([](QN7UploadConfig &c) {
            c.stableSeconds = 0;
            // With an hour of delay, a second upload within the 10 s allowed below can only mean
            // that the failure record is gone.
            c.retryDelaySeconds = 3600;
            c.importCollision = QN7ImportCollision::replace;
        });
        QVERIFY(writeFile(upload("a.jpg"), "waiting"));
        QSignalSpy passEnded(m_queue.get(), &QN7UploadQueue::idle);
        m_queue->setRunning(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_pending.size(), 1, 10000);
        m_pending[0].finished(QN7UploadError::http(500));
        QVERIFY(passEnded.wait(10000));
        QVERIFY(QN7UploadQueuePrivate::get(m_queue.get())->retries.failures().contains(upload("a.jpg")));

        // The failed upload is over, so a.jpg is no longer busy and is replaced under its own
        // name, with no a-1.jpg.
        const auto result = await(m_queue->importFiles(dropped({"a.jpg"})));
        QCOMPARE(result.replaced, QStringList{"a.jpg"});
        QVERIFY(!QN7UploadQueuePrivate::get(m_queue.get())->retries.failures().contains(upload("a.jpg")));
        // Without the old failure the new content goes out now, not an hour later.
        QTRY_COMPARE_WITH_TIMEOUT(m_pending.size(), 2, 10000);
        QCOMPARE(m_pending[1].key, upload("a.jpg"));
        m_pending[1].finished(QN7Wire::Response{QStringLiteral("OK"), std::nullopt, std::nullopt});
    }
};

// A core application is enough, as the tests need an event loop but no display. The moc include
// has to follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_QN7UploadQueueImport)
#include "tst_QN7UploadQueueImport.moc"
