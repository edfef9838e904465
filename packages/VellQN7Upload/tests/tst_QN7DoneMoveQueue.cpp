// The move into the done folder as the queue runs it, against a real HTTP server on 127.0.0.1:
// a file replaced after the answer, a pair whose move fails half-way, long names.

#include "QN7DoneMove.h"
#include "QN7DoneMoveHooks.h"
#include "QN7UploadQueue.h"
#include "QN7UploadQueue_p.h"
#include "QueueFixture.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestQueue.h"
#include "WorkerPools.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QTest>

#include <atomic>
#include <functional>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QByteArray okAnswer = "<response><status>OK</status></response>";

using TestFiles::read;
using TestFiles::write;

struct Fixture : QueueFixture {
    Fixture()
    {
        // A witness is refused, so that it is sent again after every retry delay.
        server.setAnswerFunction([](const TestHttpServer::Request &request) {
            return request.body.contains("filename=\"Witness-") ? TestHttpServer::Answer::xml(500, "refused")
                                                                : TestHttpServer::Answer::xml(200, okAnswer);
        });
        server.setRecordBodies(true);
    }

    // The queue keeps its move records in the test's folder.
    QN7UploadQueue &make(const QN7UploadConfig &c)
    {
        QueueFixture::make(c);
        QN7UploadQueuePrivate::get(queue.get())->moveJournalFolder = dir.path() + "/journal";
        return *queue;
    }

    int mentions(const QString &part) const { return int(lines.filter(part).size()); }
    QString log() const { return lines.join('\n'); }

    // How many uploads of a file named `name` the service received.
    int postsOf(const QString &name) const
    {
        int n = 0;
        for (const TestHttpServer::Request &r : server.requests())
            n += r.body.contains("filename=\"" + name.toUtf8() + "\"") ? 1 : 0;
        return n;
    }

    // Waits until retries have come due and a listing has run since now: a new photo that the
    // service refuses reaches it `rounds` times, one retry delay apart. Whatever was to be tried
    // again in that time has been. The witness leaves the upload folder afterwards.
    bool retriesHavePassed(QN7UploadQueue &q, int rounds = 3)
    {
        const QString name = "Witness-" + QString::number(++witnesses) + ".jpg";
        write(up + "/" + name, "witness");
        q.kick();
        QDeadlineTimer deadline(20000);
        while (postsOf(name) < rounds && !deadline.hasExpired())
            QTest::qWait(20);
        QFile::remove(up + "/" + name);
        return postsOf(name) >= rounds;
    }

    int witnesses = 0;
};

// Every visible and hidden item of a folder.
QStringList allIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The replacement a hook makes: once, at one step, for one path.
std::atomic<int> replaceStep{-1};
std::atomic<int> replacements{0};
QString replacePath;
const QByteArray newVersion = "the second version, longer than the first";

void replaceHook(QN7DoneMoveHooks::Step step, const QString &)
{
    if (int(step) != replaceStep.load() || replacements.fetch_add(1) > 0)
        return;
    // As a capture program does: the new version written beside and renamed over the old one.
    QFile f(replacePath + ".part");
    if (f.open(QIODevice::WriteOnly))
        f.write(newVersion);
    f.close();
    std::rename(QFile::encodeName(replacePath + ".part").constData(), QFile::encodeName(replacePath).constData());
}

} // namespace

class TestQN7DoneMoveQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestQueue::failOnPassFaults(); }
    void aFileReplacedAfterTheAnswerIsSentAgain_data();
    void aFileReplacedAfterTheAnswerIsSentAgain();
    void aPairWhoseMoveFailsStaysTogether();
    void aLongNameAlreadyInDoneIsSavedShortened();
    void aMoveThatCannotBeDoneIsHeldOnce();
    void aDoneSubfolderThatIsAFileHoldsTheFileUntilThePersonAsks();
    void aMoveThatFailsForAMomentIsTriedAgainWithoutSendingAgain_data();
    void aMoveThatFailsForAMomentIsTriedAgainWithoutSendingAgain();
    void aCauseOnlyThePersonCanMendHoldsTheFileAndRescanOnlyMovesIt_data();
    void aCauseOnlyThePersonCanMendHoldsTheFileAndRescanOnlyMovesIt();
    void anotherDoneFolderTakesAHeldPhotoWithoutSendingItAgain();
    void movesThatCannotBeRecordedAreSaidOnce();
    void aFileGoneBeforeItsMoveIsSaidToBeNoLongerThere_data();
    void aFileGoneBeforeItsMoveIsSaidToBeNoLongerThere();
    void aMoveRecordGoesOnlyOnceItsDoneRecordsAreDurable();
    void aFinishedMoveWaitsUntilTheDoneRecordsCanBeAsked();
    void aMoveRecordStaysWhileAFolderItProtectsCannotBeSynced();
};

void TestQN7DoneMoveQueue::aFileReplacedAfterTheAnswerIsSentAgain_data()
{
    QTest::addColumn<int>("step");
    for (const auto step :
         {QN7DoneMoveHooks::Step::answered, QN7DoneMoveHooks::Step::started, QN7DoneMoveHooks::Step::journaled})
        QTest::addRow("%s", QN7DoneMoveHooks::stepName(step)) << int(step);
}

// Replaced between the service's answer and the move: the done folder must end with the bytes
// the service got, and the new version must be sent too.
void TestQN7DoneMoveQueue::aFileReplacedAfterTheAnswerIsSentAgain()
{
    QFETCH(int, step);
    Fixture f;
    write(f.up + "/a.jpg", "first");
    replacePath = f.up + "/a.jpg";
    replaceStep = step;
    replacements = 0;
    QN7DoneMoveHooks::hook().store(&replaceHook);
    QN7UploadQueue &q = f.make(TestQueue::localConfig(f.server.url(), f.up, f.done));
    QSignalSpy done(&q, &QN7UploadQueue::uploadDone);
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
    QN7DoneMoveHooks::hook().store(nullptr);
    // Reached by both moves; the first replaced the file.
    QCOMPARE(replacements.load(), 2);

    QVERIFY2(f.mentions("QN7 a.jpg changed after it was sent") == 1, qPrintable(f.log()));
    QCOMPARE(f.server.requestCount(), 2);
    QVERIFY(f.server.requests().at(0).body.contains("first"));
    QVERIFY(f.server.requests().at(1).body.contains(newVersion));
    // Only what the service got lies in done, and is recorded once.
    QCOMPARE(allIn(f.done), QStringList{"a.jpg"});
    QCOMPARE(read(f.done + "/a.jpg"), newVersion);
    QCOMPARE(allIn(f.up), QStringList());
    QCOMPARE(done.size(), 1);
    // The record goes on the move pool once the move is reported.
    QTRY_COMPARE_WITH_TIMEOUT(TestFiles::moveRecordsIn(f.dir.path() + "/journal"), QStringList(), 20000);
}

// Room in done for the movie, none for its thumbnail: neither stays in done, the log says what
// happened, and once the way is free the pair goes together.
void TestQN7DoneMoveQueue::aPairWhoseMoveFailsStaysTogether()
{
    Fixture f;
    write(f.up + "/PS_01.mp4", "movie");
    write(f.up + "/PS_01.mp4.jpg", "thumb");
    write(f.done + "/PS_01.mp4.jpg/blocks.txt", "a folder in the thumbnail's place");
    QN7UploadConfig c = TestQueue::localConfig(f.server.url(), f.up, f.done);
    c.doneCollision = QN7DoneCollision::replace;
    c.retryDelaySeconds = 1;
    QN7UploadQueue &q = f.make(c);
    q.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(f.mentions("QN7 move-to-done FAILED") == 1, 20000);
    const QString failed = f.lines.filter("QN7 move-to-done FAILED").first();
    QVERIFY2(failed.startsWith("QN7 move-to-done FAILED PS_01.mp4 + PS_01.mp4.jpg: "), qPrintable(failed));
    // "replace" never replaces a folder, and the folder does not go by itself: the pair is held.
    QVERIFY2(failed.endsWith(QString::fromUtf8(" — ") + f.done +
                             "/PS_01.mp4.jpg is a folder — PS_01.mp4 had moved and went back; both stay in "
                             "forUpload, held (not sent again)"),
             qPrintable(failed));
    QVERIFY(!f.log().contains("kept both"));
    QCOMPARE(allIn(f.up), (QStringList{"PS_01.mp4", "PS_01.mp4.jpg"}));
    QCOMPARE(allIn(f.done), QStringList{"PS_01.mp4.jpg"});
    QCOMPARE(q.recentlyDone().size(), 0);
    // Both rows show the failure; the thumbnail never waits for a movie that left.
    for (const QN7UploadItem &row : q.rows())
        QVERIFY2(row.state.kind() == QN7ItemState::Kind::failed, qPrintable(row.fileName));

    // Once the way is free and the person asks, the pair moves; the service has it already.
    QVERIFY(QDir(f.done + "/PS_01.mp4.jpg").removeRecursively());
    q.retryHeld();
    QTRY_COMPARE_WITH_TIMEOUT(q.recentlyDone().size(), 2, 20000);
    QCOMPARE(allIn(f.done), (QStringList{"PS_01.mp4", "PS_01.mp4.jpg"}));
    QCOMPARE(read(f.done + "/PS_01.mp4.jpg"), "thumb");
    QCOMPARE(allIn(f.up), QStringList());
    QCOMPARE(f.server.requestCount(), 1);
    QCOMPARE(f.mentions("QN7 move-to-done again PS_01.mp4 + PS_01.mp4.jpg: the service has both, not sent again"), 1);
}

// A name of 255 bytes already in done: keep-both saves the new one under a numbered name cut to
// fit, once, instead of failing and sending it again every retry.
void TestQN7DoneMoveQueue::aLongNameAlreadyInDoneIsSavedShortened()
{
    Fixture f;
    const QString name = QString(251, 'P') + ".jpg";
    write(f.done + "/" + name, "old");
    write(f.up + "/" + name, "new");
    QN7UploadQueue &q = f.make(TestQueue::localConfig(f.server.url(), f.up, f.done));
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(q.recentlyDone().size(), 1, 20000);
    const QString saved = QString(249, 'P') + "-1.jpg";
    QCOMPARE(read(f.done + "/" + saved), "new");
    QCOMPARE(read(f.done + "/" + name), "old");
    QVERIFY2(f.mentions(QString::fromUtf8("already in done — kept both, saved as ") + saved) == 1, qPrintable(f.log()));
    QCOMPARE(f.mentions("FAILED"), 0);
    QCOMPARE(f.server.requestCount(), 1);
}

// A done subfolder whose path no file system here can hold: the file is held with its reason,
// said once, and not sent again at every retry.
void TestQN7DoneMoveQueue::aMoveThatCannotBeDoneIsHeldOnce()
{
    Fixture f;
    // Below the upload folder the path fits; below the longer done folder it does not.
    QString rel;
    for (int i = 0; i < 15; ++i)
        rel += QString(250, QChar('a' + i)) + "/";
    rel += "a.jpg";
    QString longDone = f.dir.path();
    for (int i = 0; i < 2; ++i)
        longDone += "/" + QString(200, 'd');
    QVERIFY(QDir().mkpath(longDone));
    QVERIFY((longDone + "/" + rel).toUtf8().size() > 4096);
    QVERIFY((f.up + "/" + rel).toUtf8().size() < 4096);
    write(f.up + "/" + rel, "photo");
    QN7UploadConfig c = TestQueue::localConfig(f.server.url(), f.up, longDone);
    c.retryDelaySeconds = 0.2;
    QN7UploadQueue &q = f.make(c);
    q.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(f.mentions("QN7 move-to-done FAILED") == 1, 20000);
    const QList<QN7UploadItem> rows = q.rows();
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.first().state.kind() == QN7ItemState::Kind::failed);
    QVERIFY(rows.first().state.message().startsWith("Uploaded, but move to done failed: "));
    QCOMPARE(rows.first().nextAttempt, std::nullopt);
    QVERIFY(f.retriesHavePassed(q));
    QCOMPARE(f.postsOf("a.jpg"), 1);
    QCOMPARE(f.mentions("QN7 move-to-done FAILED"), 1);
    QCOMPARE(f.mentions("move-to-done again"), 0);
    const QString failed = f.lines.filter("QN7 move-to-done FAILED").first();
    QVERIFY2(failed.endsWith("; it stays in forUpload, held (not sent again)"), qPrintable(failed));
    QCOMPARE(read(f.up + "/" + rel), "photo");
}

// doneUpload/2024 is a plain file: the photo in forUpload/2024 is sent once, said failed with a
// reason the person can act on, and not sent again by the retries or a new listing; once the
// file is out of the way and the person asks (Rescan), it goes and lands in done.
void TestQN7DoneMoveQueue::aDoneSubfolderThatIsAFileHoldsTheFileUntilThePersonAsks()
{
    Fixture f;
    write(f.done + "/2024", "a file where the subfolder should be");
    write(f.up + "/2024/Sub.jpg", "photo");
    QN7UploadConfig c = TestQueue::localConfig(f.server.url(), f.up, f.done);
    c.retryDelaySeconds = 0.2;
    QN7UploadQueue &q = f.make(c);
    q.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(f.mentions("QN7 move-to-done FAILED") == 1, 20000);
    const QString reason =
        QString::fromLocal8Bit(std::strerror(ENOTDIR)) + QString::fromUtf8(" — ") + f.done + "/2024 is not a folder";
    QCOMPARE(f.lines.filter("QN7 move-to-done FAILED").first(),
             "QN7 move-to-done FAILED Sub.jpg: " + reason + "; it stays in forUpload, held (not sent again)");
    const auto failedRow = [&q] {
        for (const QN7UploadItem &row : q.rows())
            if (row.fileName == "Sub.jpg" && row.state.kind() == QN7ItemState::Kind::failed)
                return row;
        return QN7UploadItem{};
    };
    QCOMPARE(failedRow().state.message(), "Uploaded, but move to done failed: " + reason);
    QCOMPARE(failedRow().nextAttempt, std::nullopt);
    // Neither the retry delay nor a listing (as the folder watch asks for) tries it again.
    QVERIFY(f.retriesHavePassed(q));
    QCOMPARE(f.postsOf("Sub.jpg"), 1);
    QCOMPARE(f.mentions("QN7 move-to-done FAILED"), 1);
    QCOMPARE(read(f.up + "/2024/Sub.jpg"), "photo");

    // Rescan before the cause is mended: the move is tried and fails the same way; the service
    // does not receive the photo again.
    q.retryHeld();
    QTRY_VERIFY_WITH_TIMEOUT(f.mentions("QN7 move-to-done FAILED Sub.jpg") == 2, 20000);
    QCOMPARE(f.lines.filter("QN7 move-to-done FAILED").last(),
             "QN7 move-to-done FAILED Sub.jpg: " + reason + "; it stays in forUpload, held (not sent again)");
    QCOMPARE(f.mentions("QN7 move-to-done again Sub.jpg: the service has it, not sent again"), 1);
    QCOMPARE(f.postsOf("Sub.jpg"), 1);
    QVERIFY(failedRow().state.message().startsWith("Uploaded, but move to done failed: "));
    QCOMPARE(failedRow().nextAttempt, std::nullopt);

    QVERIFY(QFile::remove(f.done + "/2024"));
    QSignalSpy done(&q, &QN7UploadQueue::uploadDone);
    q.retryHeld();
    QTRY_COMPARE_WITH_TIMEOUT(q.recentlyDone().size(), 1, 20000);
    QCOMPARE(f.postsOf("Sub.jpg"), 1);
    QCOMPARE(read(f.done + "/2024/Sub.jpg"), "photo");
    QCOMPARE(allIn(f.up + "/2024"), QStringList());
    QCOMPARE(f.mentions("QN7 OK Sub.jpg -> done"), 1);
    // Recorded as the upload the service took: its account and the time of its answer.
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().at(1).value<QN7UploadConfig>().account, "acc");
    QVERIFY(done.first().at(2).value<QN7MovedJob>().answeredAt.isValid());
}

namespace {

std::atomic<int> momentsLeft{0};
std::atomic<bool> replaceInTheMoment{false};

// Once: the move's temporary vanishes before its rename (as on a network done folder that loses
// a file), a failure that the next try does not meet; with `replaceInTheMoment` the photo is
// also replaced by a new version meanwhile.
void failForAMoment(QN7DoneMoveHooks::Step step, const QString &path)
{
    if (step != QN7DoneMoveHooks::Step::copied || momentsLeft.fetch_sub(1) <= 0)
        return;
    QFile::remove(path);
    if (replaceInTheMoment.load()) {
        write(replacePath + ".part", newVersion);
        std::rename(QFile::encodeName(replacePath + ".part").constData(), QFile::encodeName(replacePath).constData());
    }
}

} // namespace

void TestQN7DoneMoveQueue::aMoveThatFailsForAMomentIsTriedAgainWithoutSendingAgain_data()
{
    QTest::addColumn<bool>("replaced"); // the photo is replaced before the retry
    QTest::newRow("the same photo") << false;
    QTest::newRow("replaced meanwhile") << true;
}

// The service took the photo and its move failed for a reason that passes (a full disk, a lost
// connection): the retry moves it, and the service does not receive it again. Recorded as the
// upload it took. A photo replaced meanwhile is new work, and is sent.
void TestQN7DoneMoveQueue::aMoveThatFailsForAMomentIsTriedAgainWithoutSendingAgain()
{
    QFETCH(bool, replaced);
    Fixture f;
    write(f.up + "/a.jpg", "photo");
    replacePath = f.up + "/a.jpg";
    momentsLeft = 1;
    replaceInTheMoment = replaced;
    QN7DoneMoveHooks::moveAcross().store(true);
    QN7DoneMoveHooks::hook().store(&failForAMoment);
    const auto reset = qScopeGuard([] {
        QN7DoneMoveHooks::hook().store(nullptr);
        QN7DoneMoveHooks::moveAcross().store(false);
    });
    QN7UploadConfig c = TestQueue::localConfig(f.server.url(), f.up, f.done);
    c.retryDelaySeconds = 0.2;
    QN7UploadQueue &q = f.make(c);
    QSignalSpy done(&q, &QN7UploadQueue::uploadDone);
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(q.recentlyDone().size(), 1, 20000);

    QCOMPARE(f.mentions("QN7 move-to-done FAILED"), 1);
    const QString failed = f.lines.filter("QN7 move-to-done FAILED").first();
    QVERIFY2(failed.startsWith("QN7 move-to-done FAILED a.jpg: "), qPrintable(failed));
    QVERIFY2(failed.endsWith("; it stays in forUpload, to be moved again (not sent again)"), qPrintable(failed));
    QCOMPARE(f.mentions("QN7 move-to-done again a.jpg: the service has it, not sent again"), replaced ? 0 : 1);
    QCOMPARE(f.mentions("QN7 POST photo a.jpg"), replaced ? 2 : 1);
    QCOMPARE(f.server.requestCount(), replaced ? 2 : 1);
    if (replaced)
        QVERIFY(f.server.requests().at(1).body.contains(newVersion));
    QCOMPARE(f.mentions("QN7 OK a.jpg -> done"), 1);
    QCOMPARE(read(f.done + "/a.jpg"), replaced ? newVersion : QByteArray("photo"));
    QCOMPARE(allIn(f.up), QStringList());
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().at(1).value<QN7UploadConfig>().account, "acc");
    // A move tried again later carries the time the service took the photo; a fresh upload's
    // record is made as it moves.
    QCOMPARE(done.first().at(2).value<QN7MovedJob>().answeredAt.isValid(), !replaced);
    QTRY_COMPARE_WITH_TIMEOUT(TestFiles::moveRecordsIn(f.dir.path() + "/journal"), QStringList(), 20000);
}

namespace {

std::atomic<int> copiesStarted{0};
std::atomic<bool> lockAfterCopy{false};
QString lockFolder;

// The move's worker acts as the person at the station does, not as root: a folder's modes count.
// Capabilities are per thread; the test ends the lanes' threads afterwards.
void dropPermissionOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (::syscall(SYS_capget, &header, caps) != 0)
        return;
    caps[0].effective &=
        ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER) | (1u << CAP_CHOWN));
    ::syscall(SYS_capset, &header, caps);
}

void asAPerson(QN7DoneMoveHooks::Step step, const QString &)
{
    if (step == QN7DoneMoveHooks::Step::started)
        dropPermissionOverride();
    else if (step == QN7DoneMoveHooks::Step::copying)
        ++copiesStarted;
    else if (step == QN7DoneMoveHooks::Step::placed && lockAfterCopy.exchange(false))
        ::chmod(QFile::encodeName(lockFolder).constData(), 0555);
}

} // namespace

void TestQN7DoneMoveQueue::aCauseOnlyThePersonCanMendHoldsTheFileAndRescanOnlyMovesIt_data()
{
    QTest::addColumn<QString>("cause"); // "readOnly", "readOnlyOnceCopied" (forUpload/Card), "folder" (in done)
    QTest::addColumn<bool>("across");   // moved as across file systems (copied)
    QTest::newRow("forUpload/Card read-only") << "readOnly" << false;
    QTest::newRow("forUpload/Card read-only, across") << "readOnly" << true;
    QTest::newRow("forUpload/Card read-only once the copy is made, across") << "readOnlyOnceCopied" << true;
    QTest::newRow("replace onto a folder") << "folder" << false;
    QTest::newRow("replace onto a folder, across") << "folder" << true;
}

// A folder inside forUpload that does not let the program remove files, or a folder where
// "replace" must put the photo: the service receives the photo once, the file is held with a
// reason that names the folder, no retry tries it again (nor writes a copy into done each time),
// and Rescan tries the move, never the upload: before the mend it fails the same way, after it
// the photo moves.
void TestQN7DoneMoveQueue::aCauseOnlyThePersonCanMendHoldsTheFileAndRescanOnlyMovesIt()
{
    QFETCH(QString, cause);
    QFETCH(bool, across);
    Fixture f;
    const bool inCard = cause != "folder";
    const QString rel = inCard ? "Card/RO.jpg" : "2024/Sub.jpg";
    const QString name = rel.mid(rel.indexOf('/') + 1);
    const QString card = f.up + "/Card";
    const QString inTheWay = f.done + "/2024/Sub.jpg";
    write(f.up + "/" + rel, "photo");
    if (cause == "readOnly")
        QCOMPARE(::chmod(QFile::encodeName(card).constData(), 0555), 0);
    if (cause == "folder")
        write(inTheWay + "/inside.txt", "keep");
    lockFolder = card;
    lockAfterCopy = cause == "readOnlyOnceCopied";
    copiesStarted = 0;
    QN7DoneMoveHooks::moveAcross().store(across);
    QN7DoneMoveHooks::hook().store(&asAPerson);
    const auto reset = qScopeGuard([&] {
        ::chmod(QFile::encodeName(card).constData(), 0755);
        QN7DoneMoveHooks::hook().store(nullptr);
        QN7DoneMoveHooks::moveAcross().store(false);
        // The lanes' threads end, and with them the permissions their moves gave up.
        WorkerPools::pool(WorkerPools::Pool::moveLanes)->waitForDone(20000);
    });
    QN7UploadConfig c = TestQueue::localConfig(f.server.url(), f.up, f.done);
    c.doneCollision = QN7DoneCollision::replace;
    c.retryDelaySeconds = 0.2;
    QN7UploadQueue &q = f.make(c);
    QSignalSpy done(&q, &QN7UploadQueue::uploadDone);
    q.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(f.mentions("QN7 move-to-done FAILED") == 1, 20000);

    const QString reason =
        inCard ? QString::fromLocal8Bit(std::strerror(EACCES)) + QString::fromUtf8(" — ") + card +
                     " does not let this program remove files"
               : QString::fromLocal8Bit(std::strerror(EISDIR)) + QString::fromUtf8(" — ") + inTheWay + " is a folder";
    const QString held =
        "QN7 move-to-done FAILED " + name + ": " + reason + "; it stays in forUpload, held (not sent again)";
    QCOMPARE(f.lines.filter("QN7 move-to-done FAILED").first(), held);
    const auto row = [&q, &name] {
        for (const QN7UploadItem &r : q.rows())
            if (r.fileName == name)
                return r;
        return QN7UploadItem{};
    };
    QVERIFY(row().state.kind() == QN7ItemState::Kind::failed);
    QCOMPARE(row().state.message(), "Uploaded, but move to done failed: " + reason);
    QCOMPARE(row().nextAttempt, std::nullopt);
    // Only a copy made before the folder refused is written, and taken back.
    QCOMPARE(copiesStarted.load(), cause == "readOnlyOnceCopied" ? 1 : 0);
    QCOMPARE(allIn(f.done + "/" + rel.left(rel.indexOf('/'))), inCard ? QStringList() : QStringList{name});
    QCOMPARE(read(f.up + "/" + rel), "photo");

    QVERIFY(f.retriesHavePassed(q));
    QCOMPARE(f.postsOf(name), 1);
    QCOMPARE(f.mentions("QN7 move-to-done FAILED " + name), 1);

    // Rescan before the mend: the move alone, failing as before.
    q.retryHeld();
    QTRY_VERIFY_WITH_TIMEOUT(f.mentions("QN7 move-to-done FAILED " + name) == 2, 20000);
    QCOMPARE(f.lines.filter("QN7 move-to-done FAILED " + name).last(), held);
    QCOMPARE(f.mentions("QN7 move-to-done again " + name + ": the service has it, not sent again"), 1);
    QCOMPARE(f.postsOf(name), 1);
    QCOMPARE(copiesStarted.load(), cause == "readOnlyOnceCopied" ? 1 : 0);
    QCOMPARE(row().nextAttempt, std::nullopt);

    if (inCard)
        QCOMPARE(::chmod(QFile::encodeName(card).constData(), 0755), 0);
    else
        QVERIFY(QDir(inTheWay).removeRecursively());
    q.retryHeld();
    QTRY_COMPARE_WITH_TIMEOUT(q.recentlyDone().size(), 1, 20000);
    QCOMPARE(f.postsOf(name), 1);
    QCOMPARE(read(f.done + "/" + rel), "photo");
    QVERIFY(!QFile::exists(f.up + "/" + rel));
    QCOMPARE(f.mentions("QN7 OK " + name + " -> done"), 1);
    QCOMPARE(done.size(), 1);
    QVERIFY(done.first().at(2).value<QN7MovedJob>().answeredAt.isValid());
}

// A held photo moves when the person picks another done folder, without a second upload, and is
// reported with the configuration it was sent with.
void TestQN7DoneMoveQueue::anotherDoneFolderTakesAHeldPhotoWithoutSendingItAgain()
{
    Fixture f;
    write(f.done + "/2024", "a file where the subfolder should be");
    write(f.up + "/2024/Sub.jpg", "photo");
    QN7UploadQueue &q = f.make(TestQueue::localConfig(f.server.url(), f.up, f.done));
    QSignalSpy done(&q, &QN7UploadQueue::uploadDone);
    q.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(f.mentions("QN7 move-to-done FAILED Sub.jpg") == 1, 20000);

    const QString other = f.dir.path() + "/otherDone";
    QN7UploadConfig c = q.config();
    c.doneFolder = QUrl::fromLocalFile(other);
    c.account = "other";
    q.setConfig(c);
    QTRY_COMPARE_WITH_TIMEOUT(q.recentlyDone().size(), 1, 20000);
    QCOMPARE(read(other + "/2024/Sub.jpg"), "photo");
    QCOMPARE(f.server.requestCount(), 1);
    QCOMPARE(f.mentions("QN7 move-to-done again Sub.jpg: the service has it, not sent again"), 1);
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().at(1).value<QN7UploadConfig>().account, "acc");
}

// The data folder cannot take the move records: the files still move, and the fault is said
// once, not at every move.
void TestQN7DoneMoveQueue::movesThatCannotBeRecordedAreSaidOnce()
{
    Fixture f;
    write(f.dir.path() + "/journal", "a file where the records' folder should be");
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        write(f.up + "/" + name, name);
    QN7UploadQueue &q = f.make(TestQueue::localConfig(f.server.url(), f.up, f.done));
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(q.recentlyDone().size(), 3, 20000);
    QVERIFY2(f.mentions("QN7 can't record moves into done in " + f.dir.path() + "/journal") == 1, qPrintable(f.log()));
    QCOMPARE(allIn(f.done), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
}

namespace {
QString gonePath;
QString renamedTo; // empty: deleted

void goneHook(QN7DoneMoveHooks::Step step, const QString &path)
{
    if (step != QN7DoneMoveHooks::Step::answered || path != gonePath)
        return;
    if (renamedTo.isEmpty())
        QFile::remove(gonePath);
    else
        QFile::rename(gonePath, renamedTo);
}

QMutex opsMutex;
QList<std::pair<QN7DoneMoveHooks::Op, QString>> ops;

void recordOp(QN7DoneMoveHooks::Op op, const QString &path)
{
    QMutexLocker lock(&opsMutex);
    ops.append({op, path});
}

qsizetype indexOf(QN7DoneMoveHooks::Op op, const QString &path, qsizetype from = 0)
{
    QMutexLocker lock(&opsMutex);
    for (qsizetype i = from; i < ops.size(); ++i)
        if (ops.at(i).first == op && (path.isEmpty() || ops.at(i).second == path))
            return i;
    return -1;
}
} // namespace

void TestQN7DoneMoveQueue::aFileGoneBeforeItsMoveIsSaidToBeNoLongerThere_data()
{
    QTest::addColumn<bool>("renamed");
    QTest::newRow("deleted") << false;
    QTest::newRow("renamed") << true;
}

// Deleted or renamed by the person while it waited for its move after the service took it: the
// log says it is no longer in forUpload, as no failure; a renamed one is new work under its new
// name.
void TestQN7DoneMoveQueue::aFileGoneBeforeItsMoveIsSaidToBeNoLongerThere()
{
    QFETCH(bool, renamed);
    Fixture f;
    write(f.up + "/P0003.jpg", "photo");
    gonePath = f.up + "/P0003.jpg";
    renamedTo = renamed ? f.up + "/Beach.jpg" : QString();
    QN7DoneMoveHooks::hook().store(&goneHook);
    const auto reset = qScopeGuard([] { QN7DoneMoveHooks::hook().store(nullptr); });
    QN7UploadConfig c = TestQueue::localConfig(f.server.url(), f.up, f.done);
    c.retryDelaySeconds = 0.2;
    QN7UploadQueue &q = f.make(c);
    q.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(f.mentions("QN7 P0003.jpg is no longer in forUpload") == 1, 20000);
    const QString line = f.lines.filter("no longer in forUpload").first();
    QCOMPARE(line, QString::fromUtf8("QN7 P0003.jpg is no longer in forUpload — not moved to done"));
    if (renamed)
        QTRY_COMPARE_WITH_TIMEOUT(q.recentlyDone().size(), 1, 20000);
    QVERIFY(f.retriesHavePassed(q)); // a retry would show by now
    QCOMPARE(f.mentions("FAILED"), 0);
    QCOMPARE(f.mentions("no longer in forUpload"), 1);
    QCOMPARE(f.postsOf("P0003.jpg"), 1);
    QCOMPARE(f.postsOf("Beach.jpg"), renamed ? 1 : 0);
    QCOMPARE(allIn(f.done), renamed ? QStringList{"Beach.jpg"} : QStringList());
    QCOMPARE(allIn(f.up), QStringList());
    for (const QN7UploadItem &row : q.rows())
        QVERIFY2(row.state.kind() == QN7ItemState::Kind::done || row.fileName.startsWith("Witness-"),
                 qPrintable(row.fileName));
}

// A move's record protects its files until their done records are on disk: it stays until
// whoever makes those records lets it go, and then goes only after the removals of its
// originals (across file systems) are synced.
void TestQN7DoneMoveQueue::aMoveRecordGoesOnlyOnceItsDoneRecordsAreDurable()
{
    Fixture f;
    write(f.up + "/sub/a.jpg", "photo");
    QN7DoneMoveHooks::moveAcross().store(true);
    {
        QMutexLocker lock(&opsMutex);
        ops.clear();
    }
    QN7DoneMoveHooks::opHook().store(&recordOp);
    const auto reset = qScopeGuard([] {
        QN7DoneMoveHooks::moveAcross().store(false);
        QN7DoneMoveHooks::opHook().store(nullptr);
    });
    QN7UploadQueue &q = f.make(TestQueue::localConfig(f.server.url(), f.up, f.done));
    QList<std::function<void()>> releases;
    q.setRecordRelease([&releases](std::function<void()> release) { releases << std::move(release); });
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(releases.size(), 1, 20000);
    QCOMPARE(read(f.done + "/sub/a.jpg"), "photo");
    QVERIFY(!QFile::exists(f.up + "/sub/a.jpg"));
    QTest::qWait(200); // a record let go too early would show now
    QCOMPARE(TestFiles::moveRecordsIn(f.dir.path() + "/journal").size(), 1);
    QCOMPARE(indexOf(QN7DoneMoveHooks::Op::recordReleased, {}), -1);

    releases.takeFirst()();
    QTRY_COMPARE_WITH_TIMEOUT(TestFiles::moveRecordsIn(f.dir.path() + "/journal"), QStringList(), 20000);
    const qsizetype removed = indexOf(QN7DoneMoveHooks::Op::originalRemoved, f.up + "/sub/a.jpg");
    const qsizetype synced = indexOf(QN7DoneMoveHooks::Op::folderSynced, f.up + "/sub", removed);
    const qsizetype released = indexOf(QN7DoneMoveHooks::Op::recordReleased, {});
    QVERIFY(removed >= 0);
    QVERIFY(synced > removed);
    QVERIFY(released > synced);
}

namespace {
QString unsyncable;
bool failsFor(const QString &folder)
{
    return folder == unsyncable;
}
} // namespace

// The removal of a copy's original cannot be synced (a failing disk): once its done records are
// durable the move's record still stays, so that the next start finds it and a power cut cannot
// bring back an original whose record is gone.
void TestQN7DoneMoveQueue::aMoveRecordStaysWhileAFolderItProtectsCannotBeSynced()
{
    Fixture f;
    write(f.up + "/sub/a.jpg", "photo");
    QN7DoneMoveHooks::moveAcross().store(true);
    unsyncable = f.up + "/sub";
    QN7DoneMoveHooks::syncFailsHook().store(&failsFor);
    const auto reset = qScopeGuard([] {
        QN7DoneMoveHooks::moveAcross().store(false);
        QN7DoneMoveHooks::syncFailsHook().store(nullptr);
    });
    QN7UploadQueue &q = f.make(TestQueue::localConfig(f.server.url(), f.up, f.done));
    QList<std::function<void()>> releases;
    q.setRecordRelease([&releases](std::function<void()> release) { releases << std::move(release); });
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(releases.size(), 1, 20000);
    QCOMPARE(read(f.done + "/sub/a.jpg"), "photo");
    QVERIFY(!QFile::exists(f.up + "/sub/a.jpg"));
    releases.takeFirst()();
    // The release runs on the move pool: once that is idle, it has ended.
    QVERIFY(WorkerPools::pool(WorkerPools::Pool::move)->waitForDone(20000));
    QCOMPARE(TestFiles::moveRecordsIn(f.dir.path() + "/journal").size(), 1);
    QCOMPARE(f.server.requestCount(), 1);
}

// A start that finds a move finished asks the done records whether the move made them before the
// stop (tst_QN7MoveJournal checks that rule against the program's recorder). While they are still
// being read nothing is recorded and no record goes; once they answer, the move is recorded as it
// was sent and its record goes.
void TestQN7DoneMoveQueue::aFinishedMoveWaitsUntilTheDoneRecordsCanBeAsked()
{
    Fixture f;
    const QString journal = f.dir.path() + "/journal";
    write(f.up + "/Solo.jpg", "photo");
    const QN7MoveJournal::File moved{f.up + "/Solo.jpg",   "Solo.jpg",
                                     QN7ItemKind::photo,   *QN7FileIdentity::ofPath(f.up + "/Solo.jpg"),
                                     f.done + "/Solo.jpg", QN7MoveJournal::temporaryFor(f.done + "/Solo.jpg"),
                                     std::nullopt};
    QVERIFY(QDir().mkpath(f.done));
    QVERIFY(QFile::rename(moved.source, moved.target));
    const QUuid move = QUuid::createUuid();
    const QN7MoveJournal::SentAs sentAs{"alice", "L1", QDateTime::fromSecsSinceEpoch(1734567890, Qt::UTC)};
    write(journal + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json",
          QN7MoveJournal::encodeJobs({{moved}}, {{false, move, sentAs}}));

    std::function<void()> waiting;
    QStringList asked;
    int settled = 0;
    QN7UploadQueue &q = f.make(TestQueue::localConfig(f.server.url(), f.up, f.done));
    QN7UploadQueue::DoneRecords doneRecords;
    doneRecords.whenReadable = [&](std::function<void()> then) { waiting = std::move(then); };
    doneRecords.recordedBy = [&](const QString &target, const QUuid &by) {
        asked << target;
        return by != move; // none of this move's
    };
    doneRecords.settled = [&] { ++settled; };
    q.setDoneRecords(doneRecords);
    QSignalSpy done(&q, &QN7UploadQueue::uploadDone);
    q.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(waiting, 20000);
    QCOMPARE(done.size(), 0);
    QCOMPARE(TestFiles::moveRecordsIn(journal).size(), 1);
    QCOMPARE(settled, 0);
    waiting();
    QTRY_COMPARE_WITH_TIMEOUT(TestFiles::moveRecordsIn(journal), QStringList(), 20000);
    QCOMPARE(asked, QStringList{moved.target});
    QCOMPARE(settled, 1);
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().at(0).value<QList<QN7UploadItem>>().first().id, moved.target);
    const QN7UploadConfig sentWith = done.first().at(1).value<QN7UploadConfig>();
    QCOMPARE(sentWith.account, QString("alice"));
    QCOMPARE(sentWith.locationID, QString("L1"));
    QCOMPARE(done.first().at(2).value<QN7MovedJob>(), (QN7MovedJob{move, sentAs.answeredAt}));
    QCOMPARE(f.mentions("QN7 finished the move of Solo.jpg into done, cut short by a stop"), 1);
    QCOMPARE(read(f.done + "/Solo.jpg"), "photo");
    QCOMPARE(allIn(f.up), QStringList());
    QCOMPARE(f.server.requests().size(), 0);
}

QTEST_GUILESS_MAIN(TestQN7DoneMoveQueue)
#include "tst_QN7DoneMoveQueue.moc"
