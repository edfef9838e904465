// The done index on its own: the file format, the delayed save and the save at the end, a broken
// file moved aside, files that are not ours, the journal, the load on a worker, pruning and labels.

#include "QN7DoneIndex.h"
#include "QN7DoneIndexFile.h"
#include "QN7DoneJournal.h"
#include "WorkerPools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

#include <atomic>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QDateTime utc(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

QN7DoneRecord rec(const QString &account, const QString &location, const QDateTime &when = utc("2024-05-01T10:00:00Z"))
{
    return {QStringLiteral("qn7"), account, location, when};
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestQN7DoneIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodeIsCompactAndSorted();
    void decode_data();
    void decode();
    void keysAreCaseSensitive();
    void changesWithinASecondMakeOneWrite();
    void pendingSaveIsWrittenAtTheEnd();
    void brokenFileIsMovedAsideAndLogged();
    void notOursIsMovedAsideUnread_data();
    void notOursIsMovedAsideUnread();
    void anIndexTheProgramWroteAlwaysLoads();
    void dataFilesAreTheUsersOwn();
    void aLinkedJournalIsSetAsideAndStartedAfresh();
    void journalKeepsWhatTheSaveHasNotReached();
    void journalLineCutOffByACrashIsLeftOut();
    void journalKeepsLinesMadeDuringABackgroundSave();
    void whatWaitsOnTheRecordsFollowsTheirSync();
    void theMainThreadNeverWaitsOnTheJournalsSync();
    void aJournalWrittenAnewNeitherHoldsTheMainThreadNorLosesALine();
    void aLineAddedDuringARewriteCountsOnlyInTheNewJournal();
    void backgroundLoadKeepsRecordsMadeMeanwhile();
    void failedSaveIsSaidOnceAndWhenItWorksAgain();
    void decodedRecordsShareTheirTexts();
    void compactAndFullReadersAgree();
    void aRecordKeepsItsMoveBesideOlderRecords();
    void aPrunedRecordStillSaysWhichMoveMadeIt();
    void prune_data();
    void prune();
    void accountLabelsAreUniqueAndSorted();
};

void TestQN7DoneIndex::encodeIsCompactAndSorted()
{
    QN7DoneIndex::Records records;
    records.insert("b.jpg", rec("b", "X"));
    records.insert("2024/a.jpg", rec("a\"\\", "Y", utc("2024-05-01T12:30:05+02:00")));
    records.insert("A.jpg", rec("c", "Z"));
    const QByteArray expected =
        R"({"2024/a.jpg":{"account":"a\"\\","locationID":"Y","setID":"qn7","uploadedAt":"2024-05-01T10:30:05Z"},)"
        R"("A.jpg":{"account":"c","locationID":"Z","setID":"qn7","uploadedAt":"2024-05-01T10:00:00Z"},)"
        R"("b.jpg":{"account":"b","locationID":"X","setID":"qn7","uploadedAt":"2024-05-01T10:00:00Z"}})";
    QCOMPARE(QN7DoneIndex::encode(records), expected);
    QCOMPARE(QN7DoneIndex::decode(expected), std::optional(records));
}

void TestQN7DoneIndex::decode_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    const QByteArray head = R"({"a.jpg":{"account":"k","locationID":"L","setID":"qn7",)";
    QTest::newRow("whole seconds") << head + R"("uploadedAt":"2024-05-01T10:00:00Z"}})" << true;
    QTest::newRow("offset") << head + R"("uploadedAt":"2024-05-01T12:00:00+02:00"}})" << true;
    QTest::newRow("extra member ignored") << head + R"("uploadedAt":"2024-05-01T10:00:00Z","x":1}})" << true;
    QTest::newRow("empty object") << QByteArray("{}") << true;
    QTest::newRow("fractional seconds") << head + R"("uploadedAt":"2024-05-01T10:00:00.5Z"}})" << false;
    QTest::newRow("no zone") << head + R"("uploadedAt":"2024-05-01T10:00:00"}})" << false;
    QTest::newRow("impossible date") << head + R"("uploadedAt":"2024-02-30T10:00:00Z"}})" << false;
    QTest::newRow("no setID")
        << QByteArray(R"({"a.jpg":{"account":"k","locationID":"L","uploadedAt":"2024-05-01T10:00:00Z"}})") << false;
    QTest::newRow("number for text")
        << QByteArray(R"({"a.jpg":{"account":1,"locationID":"L","setID":"s","uploadedAt":"2024-05-01T10:00:00Z"}})")
        << false;
    QTest::newRow("record not an object") << QByteArray(R"({"a.jpg":"k"})") << false;
    QTest::newRow("array") << QByteArray("[]") << false;
    QTest::newRow("cut short") << head << false;
}

void TestQN7DoneIndex::decode()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QString why;
    const auto records = QN7DoneIndex::decode(json, &why);
    QCOMPARE(records.has_value(), readable);
    QCOMPARE(why.isEmpty(), readable);
    if (readable && !records->isEmpty())
        QCOMPARE(records->value("a.jpg"), rec("k", "L"));
}

void TestQN7DoneIndex::keysAreCaseSensitive()
{
    QTemporaryDir dir;
    QN7DoneIndex index(QUrl::fromLocalFile(dir.filePath("DoneIndex-qn7.json")));
    index.setRecord(rec("a", "A"), "Clip.mp4");
    index.setRecord(rec("b", "B"), "clip.mp4");
    QCOMPARE(index.records().size(), 2);
    QCOMPARE(index.record("Clip.mp4")->account, "a");
    QCOMPARE(index.record("clip.mp4")->account, "b");
    QVERIFY(!index.record("CLIP.MP4"));
}

void TestQN7DoneIndex::changesWithinASecondMakeOneWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data/DoneIndex-qn7.json");
    QN7DoneIndex index(QUrl::fromLocalFile(path));
    QSignalSpy saved(&index, &QN7DoneIndex::saved);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i) {
        index.setRecord(rec("k", "L"), QStringLiteral("f%1.jpg").arg(i));
        QTest::qWait(50);
    }
    QVERIFY(index.saveScheduled());
    QVERIFY(!QFile::exists(path));
    QVERIFY(saved.wait(5000));
    // A coarse timer may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= QN7DoneIndex::saveDelayMs * 9 / 10, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(300);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(QN7DoneIndex::decode(readAll(path))->size(), 10);
}

void TestQN7DoneIndex::pendingSaveIsWrittenAtTheEnd()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DoneIndex-qn7.json");
    auto index = std::make_unique<QN7DoneIndex>(QUrl::fromLocalFile(path));
    index->setRecord(rec("k", "L"), "a.jpg");
    QVERIFY(!QFile::exists(path));
    index.reset();
    QCOMPARE(QN7DoneIndex::decode(readAll(path))->value("a.jpg").account, "k");

    // The application's end writes it too, before anything is destroyed.
    QN7DoneIndex again(QUrl::fromLocalFile(path));
    again.setRecord(rec("m", "L"), "b.jpg");
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    QVERIFY(!again.saveScheduled());
    QCOMPARE(QN7DoneIndex::decode(readAll(path))->size(), 2);

    // A background write still on its way never overtakes a later write.
    again.setRecord(rec("n", "L"), "c.jpg");
    again.writeInBackground();
    again.setRecord(rec("o", "L"), "d.jpg");
    QVERIFY(again.write());
    QTRY_VERIFY(!again.isWriting());
    QCOMPARE(QN7DoneIndex::decode(readAll(path))->size(), 4);
}

void TestQN7DoneIndex::brokenFileIsMovedAsideAndLogged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DoneIndex-qn7.json");
    const QByteArray broken =
        R"({"a.jpg":{"account":"k","locationID":"L","setID":"qn7","uploadedAt":"2024-05-01T10:00)";
    writeFile(path, broken);
    QStringList lines;
    auto index =
        std::make_unique<QN7DoneIndex>(QUrl::fromLocalFile(path), [&](QN7UploadLogLevel level, const QString &line) {
            lines << toString(level) + " " + line;
        });
    QVERIFY(index->records().isEmpty());
    QVERIFY(!QFile::exists(path));
    const QStringList aside = QDir(dir.path()).entryList({"DoneIndex-qn7.json.broken-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY(QRegularExpression(R"(^DoneIndex-qn7\.json\.broken-\d{8}T\d{6}Z$)").match(aside.first()).hasMatch());
    QCOMPARE(index->setAsidePath(), dir.filePath(aside.first()));
    QCOMPARE(readAll(index->setAsidePath()), broken);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("error Done index " + path + " is unreadable ("), qPrintable(lines.first()));
    QVERIFY(lines.first().endsWith("moved aside to " + index->setAsidePath() + ", starting empty"));

    // The next save writes a fresh file and leaves the broken one alone.
    index->setRecord(rec("k", "L"), "b.jpg");
    index.reset();
    QCOMPARE(QN7DoneIndex::decode(readAll(path))->keys(), QStringList{"b.jpg"});
    QCOMPARE(readAll(dir.filePath(aside.first())), broken);
}

// A FIFO, a link to /dev/zero or a file far larger than any index in the index's place: the load
// neither waits for a writer nor reads without end; the thing is moved aside as it is and said.
void TestQN7DoneIndex::notOursIsMovedAsideUnread_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("larger than any index") << "large";
    // A link is not followed, not even to a real index: the journal beside it could never be
    // written through one, and the records would stay there unsaved for good.
    QTest::newRow("link to an index") << "link";
}

void TestQN7DoneIndex::notOursIsMovedAsideUnread()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("DoneIndex-qn7.json");
    const QByteArray native = QFile::encodeName(path);
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == "zero") {
        QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
    } else if (kind == "link") {
        writeFile(dir.filePath("elsewhere.json"), QN7DoneIndex::encode({{"x.jpg", rec("k", "L")}}));
        QCOMPARE(::symlink("elsewhere.json", native.constData()), 0);
    } else {
        QFile f(path); // sparse: takes no room
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(QN7DoneIndexFile::maxBytes + 1));
    }
    QStringList lines;
    QElapsedTimer clock;
    clock.start();
    QN7DoneIndex index(QUrl::fromLocalFile(path),
                       [&](QN7UploadLogLevel level, const QString &line) { lines << toString(level) + " " + line; });
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(index.records().isEmpty());
    QVERIFY(!index.setAsidePath().isEmpty());
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(index.setAsidePath()).constData(), &st), 0);
    QVERIFY(kind == "fifo"                     ? S_ISFIFO(st.st_mode)
            : kind == "zero" || kind == "link" ? S_ISLNK(st.st_mode)
                                               : S_ISREG(st.st_mode));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("error Done index " + path + " is unreadable ("), qPrintable(lines.first()));

    // Its place takes a fresh index.
    index.setRecord(rec("k", "L"), "a.jpg");
    QVERIFY(index.write());
    QCOMPARE(QN7DoneIndex::decode(readAll(path))->keys(), QStringList{"a.jpg"});
}

// However large the history grows, what the program writes it reads back: 500,000 records with
// long names (over 100 MB, more than the reader once accepted) load whole.
void TestQN7DoneIndex::anIndexTheProgramWroteAlwaysLoads()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DoneIndex-qn7.json");
    const QString stem = QStringLiteral("2026-12-17/Station-07/Session-0042/IMG_20261217_101500_%1_kestrovane_"
                                        "QUILLMAP_portrait_final_export.jpg");
    constexpr int count = 500000;
    qint64 bytes = 0;
    {
        QN7DoneIndex index(QUrl::fromLocalFile(path));
        for (int i = 0; i < count; ++i)
            index.setRecord(rec("kestrovane", "QUILLMAP"), stem.arg(i, 6, 10, QLatin1Char('0')));
        QVERIFY(index.write());
        bytes = QFileInfo(path).size();
    }
    QVERIFY2(bytes > 64LL * 1024 * 1024, qPrintable(QString::number(bytes)));
    QStringList lines;
    QN7DoneIndex again(QUrl::fromLocalFile(path),
                       [&](QN7UploadLogLevel level, const QString &line) { lines << toString(level) + " " + line; });
    QCOMPARE(lines, QStringList());
    QCOMPARE(again.records().size(), count);
    QVERIFY(again.setAsidePath().isEmpty());
    QVERIFY(again.record(stem.arg(count - 1, 6, 10, QLatin1Char('0'))));
}

// The index and its journal hold the same records: both are the user's alone (0600), in a data
// folder closed to others (0700), also when an earlier build left that folder open.
void TestQN7DoneIndex::dataFilesAreTheUsersOwn()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString path = folder + "/DoneIndex-qn7.json";
    writeFile(path, QN7DoneIndex::encode({{"a.jpg", rec("k", "L")}}));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    QN7DoneIndex index(QUrl::fromLocalFile(path));
    index.setRecord(rec("k", "L"), "b.jpg");
    QVERIFY(index.write());
    index.setRecord(rec("k", "L"), "c.jpg");
    const auto mode = [](const QString &p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    QCOMPARE(mode(path), 0600);
    QCOMPARE(mode(index.journalPath()), 0600);
    QCOMPARE(mode(folder), 0700);
}

// A link in the journal's place was read but could never be written (the journal is appended to
// without following links): it is moved aside, said once, and a journal of the index's own
// starts, so new records are kept again.
void TestQN7DoneIndex::aLinkedJournalIsSetAsideAndStartedAfresh()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DoneIndex-qn7.json");
    const QByteArray elsewhere = QN7DoneIndex::encode({{"x.jpg", rec("k", "L")}}) + '\n';
    writeFile(dir.filePath("elsewhere"), elsewhere);
    QCOMPARE(::symlink("elsewhere", QFile::encodeName(path + ".journal").constData()), 0);
    QStringList lines;
    {
        QN7DoneIndex index(QUrl::fromLocalFile(path), [&](QN7UploadLogLevel level, const QString &line) {
            lines << toString(level) + " " + line;
        });
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains("moved aside"), qPrintable(lines.first()));
        index.setRecord(rec("k", "L"), "a.jpg");
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(index.journalPath()).constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(readAll(index.journalPath()).count('\n'), 1);
    }
    QCOMPARE(readAll(dir.filePath("elsewhere")), elsewhere);
    QN7DoneIndex reread(QUrl::fromLocalFile(path));
    QVERIFY(reread.record("a.jpg"));
    QCOMPARE(lines.size(), 1);
}

// A move's record waits on the done records it protects: it is let go after the journal's sync
// that covers them, and never while one of them could not be journaled (it then stays for the
// next start).
void TestQN7DoneIndex::whatWaitsOnTheRecordsFollowsTheirSync()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data/DoneIndex-qn7.json");
    QN7DoneIndex index(QUrl::fromLocalFile(path));
    QVERIFY(QDir().mkpath(path + ".journal")); // no journal can be written there
    const auto first = std::make_shared<std::atomic<int>>(0);
    const auto second = std::make_shared<std::atomic<int>>(0);
    index.setRecord(rec("k", "L"), "a.jpg");
    index.whenDurable([first] { ++*first; });

    QVERIFY(QDir().rmdir(path + ".journal"));
    index.setRecord(rec("k", "L"), "b.jpg");
    index.whenDurable([second] { ++*second; });
    QTRY_COMPARE_WITH_TIMEOUT(second->load(), 1, 20000);
    QCOMPARE(readAll(index.journalPath()).count('\n'), 1);
    // The sync that covered b.jpg would have run it too.
    QCOMPARE(first->load(), 0);
}

// A slow disk holds the journal's sync on the worker: the main thread still records the next
// finished job and hands in what waits on it, and that runs once a sync covers it.
void TestQN7DoneIndex::theMainThreadNeverWaitsOnTheJournalsSync()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data/DoneIndex-qn7.json");
    QN7DoneIndex index(QUrl::fromLocalFile(path));
    QSemaphore entered;
    QSemaphore release;
    std::atomic<bool> syncHeld{true};
    QN7DoneJournal::setSyncHookForTesting([&] {
        entered.release();
        release.tryAcquire(1, 60000);
        syncHeld = false;
    });
    const auto cleanup = qScopeGuard([&] {
        release.release(100);
        WorkerPools::pool(WorkerPools::Pool::move)->waitForDone();
        QN7DoneJournal::setSyncHookForTesting({});
    });

    index.setRecord(rec("k", "L"), "a.jpg");
    QVERIFY(entered.tryAcquire(1, 20000));
    const auto durable = std::make_shared<std::atomic<int>>(0);
    index.setRecord(rec("k", "L"), "b.jpg");
    index.whenDurable([durable] { ++*durable; });
    QVERIFY2(syncHeld, "the main thread waited until the held sync ended");
    QCOMPARE(durable->load(), 0);

    release.release(100);
    QTRY_COMPARE_WITH_TIMEOUT(durable->load(), 1, 20000);
}

// A save overtaken by new lines has the journal written anew without the part it covers; that
// new journal is synced on the worker while the main thread goes on adding lines, and none of
// them is lost when it takes the old one's place.
void TestQN7DoneIndex::aJournalWrittenAnewNeitherHoldsTheMainThreadNorLosesALine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DoneIndex-qn7.json.journal");
    QN7DoneJournal journal(path);
    const QByteArray a = "{\"a.jpg\":1}\n", b = "{\"b.jpg\":1}\n", c = "{\"c.jpg\":1}\n";
    QString why;
    QVERIFY(journal.append(a, &why));
    const qint64 covered = journal.end();
    QVERIFY(journal.append(b, &why));
    WorkerPools::pool(WorkerPools::Pool::move)->waitForDone();

    QSemaphore entered;
    QSemaphore release;
    std::atomic<bool> syncHeld{true};
    QN7DoneJournal::setSyncHookForTesting([&] {
        entered.release();
        release.tryAcquire(1, 60000);
        syncHeld = false;
    });
    const auto cleanup = qScopeGuard([&] {
        release.release(100);
        WorkerPools::pool(WorkerPools::Pool::move)->waitForDone();
        QN7DoneJournal::setSyncHookForTesting({});
    });
    QVERIFY(journal.dropUpTo(covered, &why));
    QVERIFY(entered.tryAcquire(1, 20000));
    QVERIFY(journal.append(c, &why));
    const auto durable = std::make_shared<std::atomic<int>>(0);
    journal.whenSynced([durable] { ++*durable; });
    QVERIFY2(syncHeld, "the main thread waited until the held sync ended");
    QCOMPARE(journal.end(), covered + b.size() + c.size());

    release.release(100);
    QTRY_COMPARE_WITH_TIMEOUT(readAll(path), b + c, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(durable->load(), 1, 20000);
    QVERIFY(!QFile::exists(path + ".new"));
    QCOMPARE(journal.end(), covered + b.size() + c.size());
    // Lines go on into the new journal, and a save that covers them all empties it.
    const QByteArray d = "{\"d.jpg\":1}\n";
    QVERIFY(journal.append(d, &why));
    QCOMPARE(readAll(path), b + c + d);
    QVERIFY(journal.dropUpTo(journal.end(), &why));
    QCOMPARE(readAll(path), QByteArray());
}

// A line added while the journal is written anew counts as durable only once the new journal
// holds it under the journal's own name: what waits on it never runs while a power cut could
// still bring back the journal from before the rewrite, which lacks it.
void TestQN7DoneIndex::aLineAddedDuringARewriteCountsOnlyInTheNewJournal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DoneIndex-qn7.json.journal");
    QN7DoneJournal journal(path);
    const QByteArray a = "{\"a.jpg\":1}\n", b = "{\"b.jpg\":1}\n", c = "{\"c.jpg\":1}\n";
    QString why;
    QVERIFY(journal.append(a, &why));
    const qint64 covered = journal.end();
    QVERIFY(journal.append(b, &why));
    WorkerPools::pool(WorkerPools::Pool::move)->waitForDone();

    QSemaphore entered;
    QSemaphore release;
    QN7DoneJournal::setSyncHookForTesting([&] {
        entered.release();
        release.tryAcquire(1, 60000);
    });
    const auto cleanup = qScopeGuard([&] {
        release.release(100);
        WorkerPools::pool(WorkerPools::Pool::move)->waitForDone();
        QN7DoneJournal::setSyncHookForTesting({});
    });
    QVERIFY(journal.dropUpTo(covered, &why));
    QVERIFY(entered.tryAcquire(1, 20000)); // the new journal's sync, before its rename
    QVERIFY(journal.append(c, &why));
    struct Seen {
        QMutex mutex;
        int runs = 0;
        QByteArray journal;
        bool newLeft = true;
    };
    const auto seen = std::make_shared<Seen>();
    journal.whenSynced([seen, path] {
        const QMutexLocker lock(&seen->mutex);
        ++seen->runs;
        seen->journal = readAll(path);
        seen->newLeft = QFile::exists(path + ".new");
    });
    release.release(100);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QMutexLocker lock(&seen->mutex);
            return seen->runs == 1;
        }(),
        20000);
    const QMutexLocker lock(&seen->mutex);
    QCOMPARE(seen->journal, b + c);
    QVERIFY(!seen->newLeft);
}

// Every record is in the journal the moment it is made: an index read before the delayed save
// (as after a kill -9) has them all. A save that reaches the disk empties the journal.
void TestQN7DoneIndex::journalKeepsWhatTheSaveHasNotReached()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data/DoneIndex-qn7.json");
    QN7DoneIndex index(QUrl::fromLocalFile(path));
    QVERIFY(index.write());
    for (int i = 0; i < 20; ++i)
        index.setRecord(rec("k", "L"), QStringLiteral("f%1.jpg").arg(i));
    QVERIFY(index.saveScheduled());
    QCOMPARE(QN7DoneIndex::decode(readAll(path))->size(), 0);
    QCOMPARE(index.journalPath(), path + ".journal");
    QCOMPARE(readAll(index.journalPath()).count('\n'), 20);

    {
        QN7DoneIndex afterCrash(QUrl::fromLocalFile(path));
        QCOMPARE(afterCrash.records(), index.records());
        // The journal's lines go into the index with the next save.
        QVERIFY(afterCrash.saveScheduled());
    }
    QCOMPARE(QN7DoneIndex::decode(readAll(path))->size(), 20);
    QCOMPARE(readAll(path + ".journal").size(), 0);

    QSignalSpy saved(&index, &QN7DoneIndex::saved);
    QVERIFY(saved.wait(5000));
    QCOMPARE(QN7DoneIndex::decode(readAll(path))->size(), 20);
    QCOMPARE(readAll(index.journalPath()).size(), 0);
    index.setRecord(rec("m", "L"), "f0.jpg");
    QN7DoneIndex reread(QUrl::fromLocalFile(path));
    QCOMPARE(reread.record("f0.jpg")->account, "m");
    QCOMPARE(reread.records().size(), 20);
}

void TestQN7DoneIndex::journalLineCutOffByACrashIsLeftOut()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DoneIndex-qn7.json");
    QByteArray journal = QN7DoneIndex::encode({{"a.jpg", rec("k", "L")}}) + '\n';
    journal += "not json\n";
    journal += QN7DoneIndex::encode({{"b.jpg", rec("k", "L")}}) + '\n';
    journal += QN7DoneIndex::encode({{"c.jpg", rec("k", "L")}}).chopped(7);
    writeFile(path + ".journal", journal);
    QStringList lines;
    QN7DoneIndex index(QUrl::fromLocalFile(path),
                       [&](QN7UploadLogLevel level, const QString &line) { lines << toString(level) + " " + line; });
    QCOMPARE(index.records().keys(), (QStringList{"a.jpg", "b.jpg"}));
    // The damaged line is said; the cut one is what a crash leaves, and is not.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains("1 damaged line(s) left out"), qPrintable(lines.first()));
}

// Lines written while a save is on its way are not covered by it: they stay in the journal.
void TestQN7DoneIndex::journalKeepsLinesMadeDuringABackgroundSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DoneIndex-qn7.json");
    QStringList lines;
    QN7DoneIndex index(QUrl::fromLocalFile(path),
                       [&](QN7UploadLogLevel level, const QString &line) { lines << toString(level) + " " + line; });
    index.setRecord(rec("k", "L"), "a.jpg");
    QSignalSpy saved(&index, &QN7DoneIndex::saved);
    index.writeInBackground();
    index.setRecord(rec("k", "L"), "b.jpg");
    QVERIFY(saved.wait(5000));
    QCOMPARE(QN7DoneIndex::decode(readAll(path))->keys(), QStringList{"a.jpg"});
    // The journal is written anew on a worker, synced before it takes the old one's place.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(path + ".journal"), QN7DoneIndex::encode({{"b.jpg", rec("k", "L")}}) + '\n',
                              10000);
    QVERIFY(!QFile::exists(path + ".journal.new"));
    QCOMPARE(lines, QStringList());
    QN7DoneIndex reread(QUrl::fromLocalFile(path));
    QCOMPARE(reread.records().keys(), (QStringList{"a.jpg", "b.jpg"}));
}

// Loaded on a worker: nothing is pruned or written before the records are there, and a record
// made meanwhile wins over the file's.
void TestQN7DoneIndex::backgroundLoadKeepsRecordsMadeMeanwhile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DoneIndex-qn7.json");
    writeFile(path, QN7DoneIndex::encode({{"a.jpg", rec("old", "L")}, {"b.jpg", rec("k", "L")}}));
    QN7DoneIndex index(QUrl::fromLocalFile(path), QN7DoneIndex::Load::inBackground);
    QSignalSpy loaded(&index, &QN7DoneIndex::loaded);
    QVERIFY(!index.isLoaded());
    index.setRecord(rec("new", "L", QDateTime::currentDateTimeUtc()), "a.jpg");
    index.prune({}, 0);
    QVERIFY(!index.write());
    QVERIFY(loaded.wait(5000));
    QVERIFY(index.isLoaded());
    QCOMPARE(index.records().keys(), (QStringList{"a.jpg", "b.jpg"}));
    QCOMPARE(index.record("a.jpg")->account, "new");
    QSignalSpy saved(&index, &QN7DoneIndex::saved);
    QVERIFY(saved.wait(5000));
    QCOMPARE(QN7DoneIndex::decode(readAll(path))->size(), 2);
}

// A save that fails is said once per cause, not once per try, and said again when it works.
void TestQN7DoneIndex::failedSaveIsSaidOnceAndWhenItWorksAgain()
{
    QTemporaryDir dir;
    // A file where the index's folder should be: nothing can be made inside it.
    writeFile(dir.filePath("data"), "x");
    const QString path = dir.filePath("data/DoneIndex-qn7.json");
    QStringList lines;
    QN7DoneIndex index(QUrl::fromLocalFile(path),
                       [&](QN7UploadLogLevel level, const QString &line) { lines << toString(level) + " " + line; });
    index.setRecord(rec("k", "L"), "a.jpg");
    QVERIFY(!index.write());
    index.setRecord(rec("k", "L"), "b.jpg");
    QVERIFY(!index.write());
    QStringList saveLines = lines.filter("can't be saved");
    QCOMPARE(saveLines.size(), 1);
    QVERIFY2(saveLines.first().startsWith("error Done index " + path + " can't be saved ("),
             qPrintable(saveLines.first()));
    QCOMPARE(lines.filter("Done index journal").size(), 1);

    QVERIFY(QFile::remove(dir.filePath("data")));
    QVERIFY(QDir().mkpath(dir.filePath("data")));
    index.setRecord(rec("k", "L"), "c.jpg");
    QVERIFY(index.write());
    QCOMPARE(lines.filter("is saved again").size(), 1);
    QCOMPARE(lines.filter("is written again").size(), 1);
    QCOMPARE(QN7DoneIndex::decode(readAll(path))->size(), 3);
    QVERIFY(index.write());
    QCOMPARE(lines.size(), 4);
}

// Each set, account and location text is held once, however many records carry it.
void TestQN7DoneIndex::decodedRecordsShareTheirTexts()
{
    const auto records =
        QN7DoneIndex::decode(QN7DoneIndex::encode({{"a.jpg", rec("k", "L")}, {"b.jpg", rec("k", "L")}}));
    QVERIFY(records);
    QCOMPARE(records->value("a.jpg").account.constData(), records->value("b.jpg").account.constData());
    QCOMPARE(records->value("a.jpg").setID.constData(), records->value("b.jpg").setID.constData());
}

// The index's own compact form is read directly; any other spelling of the same records reads
// the same through the JSON reader, and what that reader refuses stays refused.
void TestQN7DoneIndex::compactAndFullReadersAgree()
{
    const QN7DoneIndex::Records records{{"a.jpg", rec("k", "L")},
                                        {"2024/Zoë \"x\" \\ b.jpg", rec("kæ", "L2", utc("2024-05-02T11:00:00Z"))},
                                        {"c.jpg", {QStringLiteral("other"), "k", "L", utc("2024-05-03T12:00:00Z")}}};
    const QByteArray compact = QN7DoneIndex::encode(records);
    QVERIFY(QN7DoneIndex::decode(compact) == records);
    const QByteArray pretty = QJsonDocument::fromJson(compact).toJson(QJsonDocument::Indented);
    QVERIFY(pretty != compact);
    QVERIFY(QN7DoneIndex::decode(pretty) == records);
    QByteArray extra = compact;
    extra.replace("\"uploadedAt\":\"2024-05-01T10:00:00Z\"}", "\"uploadedAt\":\"2024-05-01T10:00:00Z\",\"x\":[1]}");
    QVERIFY(extra != compact);
    QVERIFY(QN7DoneIndex::decode(extra) == records);
    QByteArray badUtf8 = compact;
    badUtf8.replace("a.jpg", "a\xff.jpg");
    QVERIFY(!QN7DoneIndex::decode(badUtf8));
    QByteArray fraction = compact;
    fraction.replace("10:00:00Z", "10:00:00.5Z");
    QVERIFY(!QN7DoneIndex::decode(fraction));
    QVERIFY(!QN7DoneIndex::decode(compact + " x"));
}

// A record made by a known move carries the move's identity, between "locationID" and "setID"
// as the sorted keys place it; records without one (an older build's) read as before, in the
// same file, and so does a file that only the full reader takes.
void TestQN7DoneIndex::aRecordKeepsItsMoveBesideOlderRecords()
{
    QN7DoneRecord moved = rec("k", "L");
    moved.move = QUuid::fromString(QStringLiteral("0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a"));
    const QN7DoneIndex::Records records{{"a.jpg", moved}, {"b.jpg", rec("k", "L")}};
    const QByteArray expected =
        R"({"a.jpg":{"account":"k","locationID":"L","move":"0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a","setID":"qn7",)"
        R"("uploadedAt":"2024-05-01T10:00:00Z"},)"
        R"("b.jpg":{"account":"k","locationID":"L","setID":"qn7","uploadedAt":"2024-05-01T10:00:00Z"}})";
    QCOMPARE(QN7DoneIndex::encode(records), expected);
    QCOMPARE(QN7DoneIndex::decode(expected), std::optional(records));
    const QByteArray pretty = QJsonDocument::fromJson(expected).toJson(QJsonDocument::Indented);
    QCOMPARE(QN7DoneIndex::decode(pretty), std::optional(records));
    // A move that is no identity is none: the record itself still reads.
    QByteArray garbled = expected;
    garbled.replace("0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a", "not a move");
    QN7DoneIndex::Records without = records;
    without["a.jpg"].move = QUuid();
    QCOMPARE(QN7DoneIndex::decode(garbled), std::optional(without));
}

// A start's recovery may ask after the first prune: a record pruned since the load still says
// which move made it, until the index is told nothing more will be asked.
void TestQN7DoneIndex::aPrunedRecordStillSaysWhichMoveMadeIt()
{
    QTemporaryDir dir;
    QN7DoneIndex index(QUrl::fromLocalFile(dir.filePath("DoneIndex-qn7.json")));
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QN7DoneRecord deep = rec("k", "L", old);
    deep.move = QUuid::createUuid();
    QN7DoneRecord top = rec("k", "L", old);
    top.move = QUuid::createUuid();
    index.setRecord(deep, "2024/Deep.jpg");
    index.setRecord(top, "Top.jpg");
    QVERIFY(index.madeBy("2024/Deep.jpg", deep.move));
    QVERIFY(!index.madeBy("2024/Deep.jpg", top.move));
    QVERIFY(!index.madeBy("2024/Deep.jpg", QUuid()));
    index.prune({"Top.jpg"}, 300);
    QVERIFY(!index.record("2024/Deep.jpg"));
    QVERIFY(index.madeBy("2024/Deep.jpg", deep.move));
    QVERIFY(index.madeBy("Top.jpg", top.move));
    index.forgetPrunedMoves();
    QVERIFY(!index.madeBy("2024/Deep.jpg", deep.move));
    QVERIFY(index.madeBy("Top.jpg", top.move));
}

void TestQN7DoneIndex::prune_data()
{
    QTest::addColumn<QStringList>("keep");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("saves");
    // Records: old.jpg an hour old, 2024/sub.jpg an hour old, new.jpg a minute old.
    QTest::newRow("nothing kept by name") << QStringList{} << QStringList{"new.jpg"} << true;
    QTest::newRow("old one still in the folder") << QStringList{"old.jpg"} << QStringList{"new.jpg", "old.jpg"} << true;
    QTest::newRow("names match exactly") << QStringList{"OLD.jpg", "sub.jpg"} << QStringList{"new.jpg"} << true;
    QTest::newRow("nothing dropped") << QStringList{"old.jpg", "2024/sub.jpg"}
                                     << QStringList{"2024/sub.jpg", "new.jpg", "old.jpg"} << false;
}

void TestQN7DoneIndex::prune()
{
    QFETCH(QStringList, keep);
    QFETCH(QStringList, left);
    QFETCH(bool, saves);
    QTemporaryDir dir;
    QN7DoneIndex index(QUrl::fromLocalFile(dir.filePath("DoneIndex-qn7.json")));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    index.setRecord(rec("k", "L", now.addSecs(-3600)), "old.jpg");
    index.setRecord(rec("k", "L", now.addSecs(-3600)), "2024/sub.jpg");
    index.setRecord(rec("k", "L", now.addSecs(-60)), "new.jpg");
    index.write();
    QVERIFY(!index.saveScheduled());
    index.prune(QSet<QString>(keep.begin(), keep.end()), 300);
    QCOMPARE(index.records().keys(), left);
    QCOMPARE(index.saveScheduled(), saves);
}

void TestQN7DoneIndex::accountLabelsAreUniqueAndSorted()
{
    QTemporaryDir dir;
    QN7DoneIndex index(QUrl::fromLocalFile(dir.filePath("DoneIndex-qn7.json")));
    index.setRecord(rec("b", "X"), "1.jpg");
    index.setRecord(rec("a", "Y"), "2.jpg");
    index.setRecord(rec("b", "X"), "3.jpg");
    index.setRecord(rec("Z", "Y"), "4.jpg");
    QCOMPARE(index.accountLabels(), (QStringList{"Z / Y", "a / Y", "b / X"}));
    QCOMPARE(index.allLabels(), (QStringList{"b / X", "a / Y", "b / X", "Z / Y"}));
}

QTEST_GUILESS_MAIN(TestQN7DoneIndex)
#include "tst_QN7DoneIndex.moc"
