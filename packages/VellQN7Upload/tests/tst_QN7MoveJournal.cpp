#include "TestPrerequisite.h"
#include "TestFiles.h"
#include "QN7DoneMove.h"
#include "QN7DoneMoveHooks.h"
#include "QN7MoveJournal.h"
#include "QN7DoneIndex.h"
#include "QN7DoneRecorder.h"
#include "QN7UploadQueue_p.h"
#include "QueueFixture.h"
#include "TestQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using File = QN7DoneMove::File;

namespace {

using TestFiles::write;

// Unlike TestFiles::read, a missing file never equals an empty one here: the moves' checks tell
// the two apart.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

dev_t deviceOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

// Every item below a folder, hidden ones included, as paths relative to it.
QStringList everything(const QString &folder)
{
    QStringList all;
    const QDir root(folder);
    for (const QString &name : root.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        all << name;
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        for (const QString &inner : everything(folder + '/' + sub))
            all << sub + '/' + inner;
    all.sort();
    return all;
}

QString recordName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json";
}

QN7DoneMoveHooks::Step stopAt;

void stopHook(QN7DoneMoveHooks::Step step, const QString &)
{
    if (step == stopAt)
        ::_exit(42); // as if killed here: nothing after this step happens
}

// The durable steps in the order they were taken.
QList<std::pair<QN7DoneMoveHooks::Op, QString>> ops;
void recordOp(QN7DoneMoveHooks::Op op, const QString &path)
{
    ops.append({op, path});
}
qsizetype firstOp(QN7DoneMoveHooks::Op op, const QString &path)
{
    for (qsizetype i = 0; i < ops.size(); ++i)
        if (ops.at(i).first == op && ops.at(i).second == path)
            return i;
    return -1;
}

QString unsyncable;
bool failsFor(const QString &folder)
{
    return folder == unsyncable;
}

} // namespace

// A move stopped at any of its steps (a child process that ends there, as kill -9 would end the
// program) is finished or undone by the recovery at the next start: every file lies exactly
// once, in done or in the upload folder, no temporary is left and no intent stays.
class TestQN7MoveJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aStopAtAnyStepLeavesOneCopy_data();
    void aStopAtAnyStepLeavesOneCopy();
    void aStopInABatchFinishesOrUndoesEachJob_data();
    void aStopInABatchFinishesOrUndoesEachJob();
    void aTornRecordIsDropped();
    void aReleasedRecordHoldsTheNextIntentAndNothingElse();
    void recordsThatReachOutsideAreSetAside_data();
    void recordsThatReachOutsideAreSetAside();
    void onlyTheProgramsOwnRecordsAreTouched();
    void recoveryActsOnWhatStandsAfterAStop_data();
    void recoveryActsOnWhatStandsAfterAStop();
    void oneRefusedJobIsSetAsideAlone();
    void aJobRecordedBeforeTheStopIsNotRecordedAgain();
    void aFinishedMoveIsRecordedOnlyWhereItsOwnDoneRecordsLackIt_data();
    void aFinishedMoveIsRecordedOnlyWhereItsOwnDoneRecordsLackIt();
    void looseTemporariesInDoneAreRemoved();
    void aMoveIntoALinkedFolderKeepsItsTemporary();
    void aSetAsideCutShortIsTakenUpAtTheNextStart_data();
    void aSetAsideCutShortIsTakenUpAtTheNextStart();
    void recoverySyncsTheDoneFolderBeforeAnOriginalGoes();
    void aRecordStaysWhileWhatRecoveryPutBackCannotBeSynced();
    void temporariesAreNamedByOneRule();
    void encodesAndDecodes();
};

void TestQN7MoveJournal::aStopAtAnyStepLeavesOneCopy_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("across");
    QTest::addColumn<bool>("pair");
    QTest::addColumn<bool>("done"); // the job counts as done after the recovery
    using S = QN7DoneMoveHooks::Step;
    for (const bool across : {false, true})
        for (const bool pair : {false, true})
            for (const auto &[step, done] :
                 {std::pair{S::journaled, false}, std::pair{S::copying, false}, std::pair{S::copied, false},
                  std::pair{S::placed, true}, std::pair{S::sourceRemoved, true}}) {
                if (!across && (step == S::copying || step == S::copied))
                    continue;
                QTest::addRow("%s %s, %s", across ? "across" : "same fs", pair ? "pair" : "photo",
                              QN7DoneMoveHooks::stepName(step))
                    << int(step) << across << pair << done;
            }
}

void TestQN7MoveJournal::aStopAtAnyStepLeavesOneCopy()
{
    QFETCH(int, step);
    QFETCH(bool, across);
    QFETCH(bool, pair);
    QFETCH(bool, done);
    QTemporaryDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/qn7-done-XXXXXX"));
    if (across && (!other.isValid() || deviceOf(other.path()) == deviceOf(dir.path())))
        VELL_CANNOT_RUN("needs a second file system at /dev/shm");
    const QString up = dir.path() + "/up", doneFolder = (across ? other.path() : dir.path()) + "/done";
    const QString journal = dir.path() + "/journal";
    const QByteArray movie(2 * 1024 * 1024 + 5, 'm'); // more than one copy buffer
    QList<File> files;
    if (pair) {
        write(up + "/clip.mp4", movie);
        write(up + "/clip.mp4.jpg", "thumb");
        write(doneFolder + "/clip.mp4", "already there"); // keep both: saved as clip-1
        files << File{up + "/clip.mp4", "clip.mp4", QN7ItemKind::movie, QN7FileIdentity::ofPath(up + "/clip.mp4")}
              << File{up + "/clip.mp4.jpg", "clip.mp4.jpg", QN7ItemKind::movieThumbnail,
                      QN7FileIdentity::ofPath(up + "/clip.mp4.jpg")};
    } else {
        write(up + "/2024/a.jpg", movie);
        files << File{up + "/2024/a.jpg", "2024/a.jpg", QN7ItemKind::photo,
                      QN7FileIdentity::ofPath(up + "/2024/a.jpg")};
    }

    stopAt = QN7DoneMoveHooks::Step(step);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        QN7DoneMoveHooks::hook().store(&stopHook);
        QN7DoneMove::run(files, doneFolder, QN7DoneCollision::keepBoth, journal);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 42);

    const QN7MoveJournal::Recovery r = QN7MoveJournal::recover(journal, up, doneFolder);
    // Only what was done is said: a finished job's line goes with it, to be said as its files are
    // recorded; a job that never reached done needed nothing.
    QCOMPARE(r.notes, QStringList());
    const QStringList inDone = everything(doneFolder), waiting = everything(up);
    if (done) {
        QCOMPARE(r.done.first().notes.size(), 1);
        QVERIFY2(r.done.first().notes.first().startsWith("QN7 finished the move of "),
                 qPrintable(r.done.first().notes.first()));
        // A finished job's record stays until its files are recorded as done: a stop before
        // that finds the same job finished again, and nothing moves.
        QCOMPARE(r.done.size(), 1);
        QCOMPARE(everything(journal).size(), 1);
        QCOMPARE(r.done.first().record, journal + '/' + everything(journal).first());
        const QN7MoveJournal::Recovery again = QN7MoveJournal::recover(journal, up, doneFolder);
        QCOMPARE(again.done.size(), 1);
        QCOMPARE(again.done.first().destinations, r.done.first().destinations);
        QCOMPARE(everything(doneFolder), inDone);
        QCOMPARE(everything(up), waiting);
        QN7MoveJournal::removeRecord(r.done.first().record);
    }
    QCOMPARE(TestFiles::moveRecordsIn(journal), QStringList());
    if (pair) {
        if (done) {
            QCOMPARE(inDone, (QStringList{"clip-1.mp4", "clip-1.mp4.jpg", "clip.mp4"}));
            QCOMPARE(waiting, QStringList());
            QCOMPARE(read(doneFolder + "/clip-1.mp4"), movie);
            QCOMPARE(r.done.size(), 1);
            QCOMPARE(r.done.first().destinations,
                     (QStringList{doneFolder + "/clip-1.mp4", doneFolder + "/clip-1.mp4.jpg"}));
        } else {
            QCOMPARE(inDone, QStringList{"clip.mp4"});
            QCOMPARE(waiting, (QStringList{"clip.mp4", "clip.mp4.jpg"}));
            QCOMPARE(read(up + "/clip.mp4"), movie);
            QCOMPARE(r.done.size(), 0);
        }
    } else if (done) {
        QCOMPARE(inDone, QStringList{"2024/a.jpg"});
        QCOMPARE(waiting, QStringList());
        QCOMPARE(read(doneFolder + "/2024/a.jpg"), movie);
        QCOMPARE(r.done.size(), 1);
        QCOMPARE(r.done.first().files.first().rel, QString("2024/a.jpg"));
    } else {
        QCOMPARE(inDone, QStringList());
        QCOMPARE(waiting, QStringList{"2024/a.jpg"});
        QCOMPARE(r.done.size(), 0);
    }
}

// Jobs that move as one batch share one record; a stop finishes or undoes each on its own, and
// only the finished ones stay recorded (until they are recorded as done).
void TestQN7MoveJournal::aStopInABatchFinishesOrUndoesEachJob_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("inDone");
    QTest::addColumn<QStringList>("waiting");
    using S = QN7DoneMoveHooks::Step;
    const QStringList none;
    QTest::addRow("journaled") << int(S::journaled) << none
                               << QStringList{"2024/a.jpg", "b.jpg", "clip.mp4", "clip.mp4.jpg"};
    // The first job's files are in place, the second's not yet.
    QTest::addRow("first job placed") << int(S::placed) << QStringList{"2024/a.jpg"}
                                      << QStringList{"b.jpg", "clip.mp4", "clip.mp4.jpg"};
    QTest::addRow("all placed and synced")
        << int(S::sourceRemoved) << QStringList{"2024/a.jpg", "b.jpg", "clip.mp4", "clip.mp4.jpg"} << none;
}

void TestQN7MoveJournal::aStopInABatchFinishesOrUndoesEachJob()
{
    QFETCH(int, step);
    QFETCH(QStringList, inDone);
    QFETCH(QStringList, waiting);
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", doneFolder = dir.path() + "/done", journal = dir.path() + "/journal";
    auto photo = [&](const QString &rel) {
        write(up + '/' + rel, rel.toUtf8());
        return File{up + '/' + rel, rel, QN7ItemKind::photo, QN7FileIdentity::ofPath(up + '/' + rel)};
    };
    write(up + "/clip.mp4", "movie");
    write(up + "/clip.mp4.jpg", "thumb");
    const QList<QN7DoneMove::Job> jobs{
        {{photo("2024/a.jpg")}, doneFolder, QN7DoneCollision::keepBoth},
        {{photo("b.jpg")}, doneFolder, QN7DoneCollision::replace},
        {{File{up + "/clip.mp4", "clip.mp4", QN7ItemKind::movie, QN7FileIdentity::ofPath(up + "/clip.mp4")},
          File{up + "/clip.mp4.jpg", "clip.mp4.jpg", QN7ItemKind::movieThumbnail,
               QN7FileIdentity::ofPath(up + "/clip.mp4.jpg")}},
         doneFolder,
         QN7DoneCollision::keepBoth}};

    stopAt = QN7DoneMoveHooks::Step(step);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        QN7DoneMoveHooks::hook().store(&stopHook);
        QN7DoneMove::runBatch(jobs, journal);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 42);
    QCOMPARE(TestFiles::moveRecordsIn(journal).size(), 1);

    const QN7MoveJournal::Recovery r = QN7MoveJournal::recover(journal, up, doneFolder);
    QCOMPARE(everything(doneFolder), inDone);
    QCOMPARE(everything(up), waiting);
    QCOMPARE(r.notes, QStringList());
    for (const QN7MoveJournal::Recovered &job : r.done)
        QVERIFY2(job.notes.size() == 1 && job.notes.first().startsWith("QN7 finished the move of "),
                 qPrintable(job.notes.join('\n')));
    QStringList finished;
    for (const QN7MoveJournal::Recovered &job : r.done)
        for (const QString &destination : job.destinations)
            finished << QDir(doneFolder).relativeFilePath(destination);
    finished.sort();
    QCOMPARE(finished, inDone);
    const QStringList records = TestFiles::moveRecordsIn(journal);
    if (r.done.isEmpty()) {
        QCOMPARE(records, QStringList());
        return;
    }
    // What stays recorded is exactly the finished jobs, and it is what they name.
    QCOMPARE(records.size(), 1);
    for (const QN7MoveJournal::Recovered &job : r.done)
        QCOMPARE(job.record, journal + '/' + records.first());
    const auto kept = QN7MoveJournal::decodeJobs(TestFiles::read(journal + '/' + records.first()));
    QVERIFY(kept);
    QCOMPARE(kept->size(), r.done.size());
    // A second stop before they are recorded finds the same jobs finished and moves nothing.
    const QN7MoveJournal::Recovery again = QN7MoveJournal::recover(journal, up, doneFolder);
    QCOMPARE(again.done.size(), r.done.size());
    QCOMPARE(everything(doneFolder), inDone);
    QCOMPARE(everything(up), waiting);
    QN7MoveJournal::removeRecord(r.done.first().record);
    QCOMPARE(TestFiles::moveRecordsIn(journal), QStringList());
}

void TestQN7MoveJournal::aTornRecordIsDropped()
{
    QTemporaryDir dir;
    write(dir.path() + "/journal/" + recordName(), "{\"files\":[{\"source\":");
    const auto r = QN7MoveJournal::recover(dir.path() + "/journal", dir.path() + "/up", dir.path() + "/done");
    QCOMPARE(r.done.size(), 0);
    QCOMPARE(everything(dir.path() + "/journal"), QStringList());
}

// A record names only files of this upload folder and this done folder: one that names anything
// else (stale, damaged, restored from a backup) is set aside with one line and touches nothing.
void TestQN7MoveJournal::recordsThatReachOutsideAreSetAside_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("rel");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QString>("link"); // made a symbolic link to outside/ first
    // outside/keep.jpg was "sent" and a complete copy of it lies at the target, as a finished
    // copy across file systems leaves it; otherwise the sent file is gone.
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QString>("why");
    const auto temp = [](const QString &folder, const QString &stem) {
        return folder + "/." + stem + ".qn7move-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    };
    QTest::newRow("source through ..") << "up/../outside/keep.jpg"
                                       << "keep.jpg"
                                       << "done/keep.jpg" << temp("done", "keep") << "" << true << "not plain";
    QTest::newRow("rel through ..") << "up/keep.jpg"
                                    << "../outside/keep.jpg"
                                    << "done/keep.jpg" << temp("done", "keep") << "" << true << "not plain";
    QTest::newRow("target outside") << "up/keep.jpg"
                                    << "keep.jpg"
                                    << "outside/important.txt" << temp("outside", "important") << "" << false
                                    << "is not in";
    QTest::newRow("target in another done subfolder")
        << "up/keep.jpg"
        << "keep.jpg"
        << "done/sub/keep.jpg" << temp("done/sub", "keep") << "" << true << "is not in";
    QTest::newRow("temporary outside") << "up/keep.jpg"
                                       << "keep.jpg"
                                       << "done/keep.jpg"
                                       << "outside/keep.jpg"
                                       << "" << true << "temporary";
    QTest::newRow("temporary not the move's") << "up/keep.jpg"
                                              << "keep.jpg"
                                              << "done/keep.jpg"
                                              << "done/keep.jpg"
                                              << "" << true << "temporary";
    QTest::newRow("upload subfolder is a link")
        << "up/2024/keep.jpg"
        << "2024/keep.jpg"
        << "done/2024/keep.jpg" << temp("done/2024", "keep") << "up/2024" << true << "symbolic link";
    QTest::newRow("done subfolder is a link")
        << "up/2024/keep.jpg"
        << "2024/keep.jpg"
        << "done/2024/keep.jpg" << temp("done/2024", "keep") << "done/2024" << false << "symbolic link";
    QTest::newRow("an earlier upload folder") << "elsewhere/keep.jpg"
                                              << "keep.jpg"
                                              << "done/keep.jpg" << temp("done", "keep") << "" << true << "earlier";
}

void TestQN7MoveJournal::recordsThatReachOutsideAreSetAside()
{
    QFETCH(QString, source);
    QFETCH(QString, rel);
    QFETCH(QString, target);
    QFETCH(QString, temp);
    QFETCH(QString, link);
    QFETCH(bool, copied);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString root = dir.path() + '/';
    const QString up = root + "up", done = root + "done", journal = root + "journal";
    QVERIFY(QDir().mkpath(done) && QDir().mkpath(root + "outside"));
    write(root + "outside/keep.jpg", "someone's photo");
    write(root + "outside/important.txt", "someone's text");
    const QStringList outside = everything(root + "outside");
    if (link == "up/2024")
        QVERIFY(QDir().mkpath(up));
    else
        QVERIFY(QDir().mkpath(up + "/2024"));
    if (!link.isEmpty())
        QVERIFY(QFile::link(root + "outside", root + link));
    QN7FileIdentity sent{1, 2, 3, 4};
    if (copied) {
        sent = *QN7FileIdentity::ofPath(root + "outside/keep.jpg");
        write(root + target, "someone's photo");
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(root + "outside/keep.jpg").constData(), &st), 0);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(root + target).constData(), times, 0), 0);
    }
    const QStringList inDone = everything(done);
    const QN7MoveJournal::File f{root + source, rel,         QN7ItemKind::photo, sent,
                                 root + target, root + temp, std::nullopt};
    const QString name = recordName();
    write(journal + '/' + name, QN7MoveJournal::encode({f}));

    const auto r = QN7MoveJournal::recover(journal, up, done);
    QCOMPARE(r.done.size(), 0);
    QCOMPARE(r.notes.size(), 1);
    QVERIFY2(r.notes.first().contains("set aside") && r.notes.first().contains(why), qPrintable(r.notes.first()));
    QCOMPARE(everything(root + "outside"), outside);
    QCOMPARE(read(root + "outside/keep.jpg"), "someone's photo");
    QCOMPARE(read(root + "outside/important.txt"), "someone's text");
    QCOMPARE(everything(done), inDone);
    QStringList waiting;
    if (link == "up/2024")
        for (const QString &name : outside)
            waiting << "2024/" + name;
    QCOMPARE(everything(up), waiting);
    QCOMPARE(everything(journal), QStringList{name + ".set-aside"});
    // Said once: the next start passes it by.
    QCOMPARE(QN7MoveJournal::recover(journal, up, done).notes, QStringList());
}

// The records folder is opened without following a link, and only the program's own records in
// it are acted on: a linked folder, a FIFO, a folder or a stray file are said and left alone.
void TestQN7MoveJournal::onlyTheProgramsOwnRecordsAreTouched()
{
    QTemporaryDir dir;
    const QString root = dir.path() + '/';
    write(root + "Documents/" + recordName(), "a document that is no record");
    write(root + "Documents/notes.json", "{}");
    QVERIFY(QFile::link(root + "Documents", root + "linked"));
    auto r = QN7MoveJournal::recover(root + "linked", root + "up", root + "done");
    QCOMPARE(r.notes.size(), 1);
    QVERIFY2(r.notes.first().contains("symbolic link"), qPrintable(r.notes.first()));
    QCOMPARE(everything(root + "Documents").size(), 2);
    // Nor does a move write its records through the link.
    QN7MoveJournal through(root + "linked");
    QVERIFY(!through.write({}).isEmpty());
    QCOMPARE(everything(root + "Documents").size(), 2);

    const QString journal = root + "journal";
    const QString fifo = recordName(), folder = recordName();
    QVERIFY(QDir().mkpath(journal + '/' + folder));
    QCOMPARE(::mkfifo(QFile::encodeName(journal + '/' + fifo).constData(), 0600), 0);
    write(journal + "/notes.json", "{}");
    const QString torn = recordName();
    write(journal + '/' + torn, "{");
    r = QN7MoveJournal::recover(journal, root + "up", root + "done");
    QCOMPARE(r.notes.size(), 4);
    QCOMPARE(r.notes.filter("left alone").size(), 3);
    QCOMPARE(r.notes.filter("unreadable move record " + torn).size(), 1);
    QStringList left = QDir(journal).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected{fifo, folder, "notes.json"};
    expected.sort();
    QCOMPARE(left, expected);
}

// What a stop left at the targets and sources, what a person did after it, and whether the job's
// files were recorded as done before the stop, against what the recovery does and says: only the
// sent file itself (or the move's complete copy of it) ever leaves done; a job whose sent files
// have all left the upload folder is finished, and only the sent files that are there are
// recorded, unless they were recorded before the stop; a file at a target that is not the one
// sent is the person's; and only what was done is said.
void TestQN7MoveJournal::recoveryActsOnWhatStandsAfterAStop_data()
{
    QTest::addColumn<QStringList>("names");   // the job's files, in upload and done alike
    QTest::addColumn<QStringList>("targets"); // per file: sent, copy, edited, nothing, temporary
    QTest::addColumn<QStringList>("sources"); // per file: present (the sent file), gone
    QTest::addColumn<bool>("marked");         // the job was recorded as done before the stop
    QTest::addColumn<QStringList>("inDone");
    QTest::addColumn<QStringList>("waiting");
    QTest::addColumn<QStringList>("recorded");
    QTest::addColumn<QString>("said"); // finished, undid, nothing to record, or nothing said
    QTest::addColumn<bool>("personSaid");
    const QStringList photo{"a.jpg"}, pair{"clip.mp4", "clip.mp4.jpg"}, none;
    const QStringList present{"present"}, gone{"gone"};
    const QString finished = "finished the move", undid = "undid the move", nothingToRecord = "nothing to record";
    QTest::newRow("renamed into done") << photo << QStringList{"sent"} << gone << false << photo << none << photo
                                       << finished << false;
    QTest::newRow("renamed into done, recorded before the stop")
        << photo << QStringList{"sent"} << gone << true << photo << none << none << QString() << false;
    QTest::newRow("renamed, then saved over by the person")
        << photo << QStringList{"edited"} << gone << false << photo << none << none << nothingToRecord << true;
    QTest::newRow("renamed and recorded, then saved over by the person")
        << photo << QStringList{"edited"} << gone << true << photo << none << none << QString() << false;
    QTest::newRow("renamed, then removed by the person")
        << photo << QStringList{"nothing"} << gone << false << none << none << none << nothingToRecord << false;
    QTest::newRow("renamed, then moved back into forUpload by the person")
        << photo << QStringList{"nothing"} << present << false << none << photo << none << QString() << false;
    QTest::newRow("renamed and recorded, then moved back by the person")
        << photo << QStringList{"nothing"} << present << true << none << photo << none << QString() << false;
    QTest::newRow("copied, original still there")
        << photo << QStringList{"copy"} << present << false << photo << none << photo << finished << false;
    QTest::newRow("copied, original still there, recorded before the stop")
        << photo << QStringList{"copy"} << present << true << photo << none << none << QString() << false;
    QTest::newRow("copying") << photo << QStringList{"temporary"} << present << false << none << photo << none
                             << QString() << false;
    QTest::newRow("copying, original removed by the person")
        << photo << QStringList{"temporary"} << gone << false << none << none << none << nothingToRecord << false;
    QTest::newRow("not moved yet") << photo << QStringList{"nothing"} << present << false << none << photo << none
                                   << QString() << false;
    QTest::newRow("not moved yet, a file of the person's at the target")
        << photo << QStringList{"edited"} << present << false << photo << photo << none << QString() << true;
    // A stale record that names a file of the person's whose source is gone: it stays.
    QTest::newRow("stale record, the person's file at the target")
        << photo << QStringList{"edited"} << gone << false << photo << none << none << nothingToRecord << true;
    QTest::newRow("pair moved, the person removed the thumbnail")
        << pair << QStringList{"sent", "nothing"} << QStringList{"gone", "gone"} << false << QStringList{"clip.mp4"}
        << none << QStringList{"clip.mp4"} << finished << false;
    QTest::newRow("pair half moved") << pair << QStringList{"sent", "nothing"} << QStringList{"gone", "present"}
                                     << false << none << pair << none << undid << false;
    QTest::newRow("pair half moved, the person saved over the movie in done")
        << pair << QStringList{"edited", "nothing"} << QStringList{"gone", "present"} << false
        << QStringList{"clip.mp4"} << QStringList{"clip.mp4.jpg"} << none << QString() << true;
    QTest::newRow("pair half copied") << pair << QStringList{"copy", "temporary"} << QStringList{"present", "present"}
                                      << false << none << pair << none << undid << false;
}

void TestQN7MoveJournal::recoveryActsOnWhatStandsAfterAStop()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, targets);
    QFETCH(QStringList, sources);
    QFETCH(bool, marked);
    QFETCH(QStringList, inDone);
    QFETCH(QStringList, waiting);
    QFETCH(QStringList, recorded);
    QFETCH(QString, said);
    QFETCH(bool, personSaid);
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    QVERIFY(QDir().mkpath(done));
    QList<QN7MoveJournal::File> files;
    QHash<QString, QByteArray> sentBytes;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i), source = up + '/' + name, target = done + '/' + name;
        const QByteArray bytes = "sent " + name.toUtf8();
        sentBytes[name] = bytes;
        write(source, bytes);
        const QN7FileIdentity sent = *QN7FileIdentity::ofPath(source);
        const QN7MoveJournal::File f{source,
                                     name,
                                     name.endsWith(".mp4")       ? QN7ItemKind::movie
                                     : name.endsWith(".mp4.jpg") ? QN7ItemKind::movieThumbnail
                                                                 : QN7ItemKind::photo,
                                     sent,
                                     target,
                                     QN7MoveJournal::temporaryFor(target),
                                     std::nullopt};
        files << f;
        const QString &at = targets.at(i);
        const bool sourceGone = sources.at(i) == "gone";
        if (at == "sent" || (at == "edited" && sourceGone)) {
            QVERIFY(QFile::rename(source, target));
        } else if (at == "copy") {
            write(target, bytes);
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(source).constData(), &st), 0);
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
        } else if (at == "temporary") {
            write(f.temp, bytes.left(3));
        }
        if (at == "edited") {
            // An editor's atomic save: a new file renamed over the old one.
            write(done + "/.edit", "the person's version of " + name.toUtf8());
            QVERIFY(::rename(QFile::encodeName(done + "/.edit").constData(), QFile::encodeName(target).constData()) ==
                    0);
        }
        if (sourceGone && QFile::exists(source))
            QVERIFY(QFile::remove(source));
    }
    const QUuid move = QUuid::createUuid();
    const QN7MoveJournal::SentAs sentAs{"alice", "L1", QDateTime::fromSecsSinceEpoch(1734567890, Qt::UTC)};
    write(journal + '/' + recordName(), QN7MoveJournal::encodeJobs({files}, {{marked, move, sentAs}}));

    const QN7MoveJournal::Recovery r = QN7MoveJournal::recover(journal, up, done);
    QCOMPARE(everything(done), inDone);
    QCOMPARE(everything(up), waiting);
    QStringList destinations;
    for (const QN7MoveJournal::Recovered &job : r.done)
        for (const QString &d : job.destinations)
            if (!d.isEmpty())
                destinations << QDir(done).relativeFilePath(d);
    QCOMPARE(destinations, recorded);
    for (const QString &name : recorded)
        QCOMPARE(read(done + '/' + name), sentBytes.value(name));
    for (qsizetype i = 0; i < names.size(); ++i)
        if (targets.at(i) == "edited")
            QCOMPARE(read(done + '/' + names.at(i)), "the person's version of " + names.at(i).toUtf8());
    // A finished job's lines are said by whoever records its files, unless the move made their
    // done records before the stop; the rest now.
    QStringList lines = r.notes;
    for (const QN7MoveJournal::Recovered &job : r.done) {
        QCOMPARE(job.move, move);
        QCOMPARE(job.sentAs, std::optional(sentAs));
        lines << job.notes;
    }
    QCOMPARE(lines.filter("where it is: not the file that was sent").size(), personSaid ? 1 : 0);
    QCOMPARE(lines.size(), (said.isEmpty() ? 0 : 1) + (personSaid ? 1 : 0));
    if (!said.isEmpty())
        QVERIFY2(lines.filter(said).size() == 1, qPrintable(lines.join('\n')));
    // Said once: what is left needs nothing at the next start.
    if (!r.done.isEmpty())
        QN7MoveJournal::removeRecord(r.done.first().record);
    QCOMPARE(TestFiles::moveRecordsIn(journal), QStringList());
    QCOMPARE(QN7MoveJournal::recover(journal, up, done).notes, QStringList());
}

// Jobs that share a record are checked one by one: the one that names a linked done subfolder is
// set aside, alone and untouched; the others are finished or undone as they would be alone.
void TestQN7MoveJournal::oneRefusedJobIsSetAsideAlone()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    QVERIFY(QDir().mkpath(done) && QDir().mkpath(dir.path() + "/elsewhere"));
    write(dir.path() + "/elsewhere/q04.jpg", "someone's photo");
    QVERIFY(QFile::link(dir.path() + "/elsewhere", done + "/2024"));
    QList<QList<QN7MoveJournal::File>> jobs;
    for (const QString rel : {"p03.jpg", "2024/q04.jpg", "p04.jpg", "p01.jpg"}) {
        write(up + '/' + rel, rel.toUtf8());
        const QString target = done + '/' + rel;
        jobs << QList<QN7MoveJournal::File>{{up + '/' + rel, rel, QN7ItemKind::photo,
                                             *QN7FileIdentity::ofPath(up + '/' + rel), target,
                                             QN7MoveJournal::temporaryFor(target), std::nullopt}};
    }
    // Stopped after the first job's rename, and during q04.jpg's copy: its hidden copy lies where
    // the link leads now.
    QVERIFY(QFile::rename(up + "/p03.jpg", done + "/p03.jpg"));
    const QString copy = jobs.at(1).first().temp;
    write(copy, "part of q04");
    const QString name = recordName();
    write(journal + '/' + name, QN7MoveJournal::encodeJobs(jobs));

    const QN7MoveJournal::Recovery r = QN7MoveJournal::recover(journal, up, done);
    QCOMPARE(r.done.size(), 1);
    QCOMPARE(r.done.first().destinations, QStringList{done + "/p03.jpg"});
    QCOMPARE(everything(up), (QStringList{"2024/q04.jpg", "p01.jpg", "p04.jpg"}));
    QCOMPARE(read(done + "/p03.jpg"), "p03.jpg");
    QCOMPARE(everything(dir.path() + "/elsewhere"), (QStringList{QFileInfo(copy).fileName(), "q04.jpg"}));
    QCOMPARE(read(dir.path() + "/elsewhere/q04.jpg"), "someone's photo");
    // The set-aside line names the hidden copy, which is not the move's to remove behind a link.
    QCOMPARE(r.notes.size(), 1);
    QVERIFY2(r.notes.first().contains("set aside") && r.notes.first().contains("q04.jpg") &&
                 r.notes.first().contains("symbolic link") &&
                 r.notes.first().contains("its hidden copy is left at " + copy),
             qPrintable(r.notes.join('\n')));
    QCOMPARE(r.done.first().notes.filter("finished the move of p03.jpg").size(), 1);
    // The refused job alone is kept aside; the finished one stays recorded until it is recorded
    // as done.
    const auto aside = QN7MoveJournal::decodeJobs(TestFiles::read(journal + '/' + name + ".set-aside"));
    QVERIFY(aside);
    QCOMPARE(aside->size(), 1);
    QCOMPARE(aside->first().first().rel, QString("2024/q04.jpg"));
    QStringList records = TestFiles::moveRecordsIn(journal);
    QVERIFY(records.removeOne(name + ".set-aside"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(r.done.first().record, journal + '/' + records.first());
    QCOMPARE(QN7MoveJournal::decodeJobs(TestFiles::read(r.done.first().record))->size(), 1);
}

// A batch's record stays until its last job is recorded as done; a stop before that finds the
// jobs recorded already marked, and neither records them again nor says they were cut short.
void TestQN7MoveJournal::aJobRecordedBeforeTheStopIsNotRecordedAgain()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    QList<QN7DoneMove::Job> jobs;
    for (const QString name : {"a.jpg", "b.jpg", "c.jpg"}) {
        write(up + '/' + name, name.toUtf8());
        jobs << QN7DoneMove::Job{
            {File{up + '/' + name, name, QN7ItemKind::photo, QN7FileIdentity::ofPath(up + '/' + name)}},
            done,
            QN7DoneCollision::keepBoth};
    }
    const QList<QN7DoneMove::Result> moved = QN7DoneMove::runBatch(jobs, journal);
    QCOMPARE(moved.size(), 3);
    QVERIFY(moved.first().intent);
    // a.jpg and c.jpg are recorded as done, then the program stops.
    moved.at(0).intent->jobRecorded(moved.at(0).intentJob);
    moved.at(2).intent->jobRecorded(moved.at(2).intentJob);

    const QN7MoveJournal::Recovery r = QN7MoveJournal::recover(journal, up, done);
    QCOMPARE(r.done.size(), 1);
    QCOMPARE(r.done.first().destinations, QStringList{done + "/b.jpg"});
    QCOMPARE(r.notes, QStringList());
    QCOMPARE(r.done.first().notes, QStringList{"QN7 finished the move of b.jpg into done, cut short by a stop"});
    QCOMPARE(r.done.first().move, moved.at(1).move);
    QCOMPARE(everything(done), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    QCOMPARE(everything(up), QStringList());
    // What stays recorded is b.jpg's job alone.
    const QStringList records = TestFiles::moveRecordsIn(journal);
    QCOMPARE(records.size(), 1);
    const auto kept = QN7MoveJournal::decodeJobs(TestFiles::read(journal + '/' + records.first()));
    QVERIFY(kept);
    QCOMPARE(kept->size(), 1);
    QCOMPARE(kept->first().first().rel, QString("b.jpg"));
}

void TestQN7MoveJournal::aFinishedMoveIsRecordedOnlyWhereItsOwnDoneRecordsLackIt_data()
{
    QTest::addColumn<QString>("rel");     // where the photo lies below forUpload, and then below done
    QTest::addColumn<QString>("before");  // the done record of its name at the start: none, this move's, another's
    QTest::addColumn<int>("dated");       // seconds from the answer's time to that record's time
    QTest::addColumn<bool>("pruned");     // the start's first prune drops that record before recovery asks
    QTest::addColumn<bool>("olderBuild"); // the move record is an older build's: no identity, nothing of the sending
    QTest::addColumn<bool>("recorded");   // the start records the photo (and says it finished the move)
    const QString top = "Solo.jpg", deep = "2024/Deep.jpg";
    const QString none = "none", thisMove = "this", earlier = "earlier", older = "older";
    QTest::newRow("no done record") << top << none << 0 << false << false << true;
    QTest::newRow("no done record, the move record an older build's") << top << none << 0 << false << true << true;
    QTest::newRow("made by this move") << top << thisMove << 0 << false << false << false;
    QTest::newRow("made by this move, the clock stepped back since")
        << top << thisMove << 3600 << false << false << false;
    QTest::newRow("made by this move in a subfolder, pruned since") << deep << thisMove << 0 << true << false << false;
    QTest::newRow("an earlier file of that name, dated before the move")
        << top << earlier << -3600 << false << false << true;
    QTest::newRow("an earlier file of that name, dated after the move")
        << top << earlier << 3600 << false << false << true;
    QTest::newRow("an earlier file's, from an older build") << top << older << 3600 << false << false << true;
}

// A stop after a move's done records may have been made, before its record was marked or let go:
// the next start finds the move finished, and the done recorder of the program says whether the
// done records hold the ones this move made. Only the move's identity decides, never the clock; a
// record of an earlier file of that name, whatever its time, is no such record. What is recorded
// has the account, location and time the photo was sent with, not the restart's.
void TestQN7MoveJournal::aFinishedMoveIsRecordedOnlyWhereItsOwnDoneRecordsLackIt()
{
    QFETCH(QString, rel);
    QFETCH(QString, before);
    QFETCH(int, dated);
    QFETCH(bool, pruned);
    QFETCH(bool, olderBuild);
    QFETCH(bool, recorded);
    QueueFixture f;
    const QString journal = f.dir.path() + "/journal";
    const QString name = QFileInfo(rel).fileName();
    write(f.up + '/' + rel, "photo");
    const QString target = f.done + '/' + rel;
    const QN7MoveJournal::File moved{f.up + '/' + rel,
                                     rel,
                                     QN7ItemKind::photo,
                                     *QN7FileIdentity::ofPath(f.up + '/' + rel),
                                     target,
                                     QN7MoveJournal::temporaryFor(target),
                                     std::nullopt};
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    QVERIFY(QFile::rename(moved.source, moved.target));
    const QUuid move = QUuid::createUuid();
    const QDateTime answeredAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 1000, Qt::UTC);
    const QN7MoveJournal::SentAs sentAs{"alice", "L1", answeredAt};
    write(journal + '/' + recordName(), olderBuild ? QN7MoveJournal::encode({moved})
                                                   : QN7MoveJournal::encodeJobs({{moved}}, {{false, move, sentAs}}));

    auto index = std::make_shared<QN7DoneIndex>(QUrl::fromLocalFile(f.dir.path() + "/DoneIndex-qn7.json"));
    const QN7DoneRecord theirs{"qn7", before == "this" ? "alice" : "bob", before == "this" ? "L1" : "L0",
                               answeredAt.addSecs(dated),
                               before == "this"      ? move
                               : before == "earlier" ? QUuid::createUuid()
                                                     : QUuid()};
    if (before != "none")
        index->setRecord(theirs, rel);
    if (pruned) {
        // The first scan of done ends before recovery asks: the subfolder's record goes.
        index->prune({}, 300);
        QVERIFY(!index->record(rel));
    }

    QN7UploadConfig config = TestQueue::localConfig(f.server.url(), f.up, f.done);
    config.account = "norden";
    config.locationID = "N9";
    QN7UploadQueue &q = f.make(config);
    QN7UploadQueuePrivate::get(&q)->moveJournalFolder = journal;
    QN7DoneRecorder recorder(&q, index, "qn7");
    QSignalSpy done(&q, &QN7UploadQueue::uploadDone);
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(TestFiles::moveRecordsIn(journal), QStringList(), 20000);
    QCOMPARE(done.size(), recorded ? 1 : 0);
    QCOMPARE(f.lines.filter("QN7 finished the move of " + name + " into done, cut short by a stop").size(),
             recorded ? 1 : 0);
    QCOMPARE(f.lines.filter("cut short").size(), recorded ? 1 : 0);
    const std::optional<QN7DoneRecord> now = index->record(rel);
    if (recorded && olderBuild) {
        // It kept nothing of the sending: recorded under the settings of the restart, at its time.
        QVERIFY(now);
        QCOMPARE(now->account, QString("norden"));
        QCOMPARE(now->locationID, QString("N9"));
        QVERIFY(now->uploadedAt > answeredAt);
        QVERIFY(now->move.isNull());
    } else if (recorded) {
        QCOMPARE(now, std::optional(QN7DoneRecord{"qn7", "alice", "L1", answeredAt, move}));
    } else if (pruned) {
        QVERIFY(!now);
    } else {
        QCOMPARE(now, std::optional(theirs));
    }
    QCOMPARE(read(target), "photo");
    QCOMPARE(everything(f.up), QStringList());
    QCOMPARE(f.server.requests().size(), 0);
}

// The move's hidden temporaries that no record names any more are removed after the start's
// first listing, said in one line; one written since recovery, one a record still names, hidden
// folders, links and look-alikes stay.
void TestQN7MoveJournal::looseTemporariesInDoneAreRemoved()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    QVERIFY(QDir().mkpath(up) && QDir().mkpath(journal) && QDir().mkpath(dir.path() + "/elsewhere"));
    const QString loose = QN7MoveJournal::temporaryFor(done + "/P0009.jpg");
    const QString looseDeeper = QN7MoveJournal::temporaryFor(done + "/2024/M001.mp4");
    write(loose, "part of a copy");
    write(looseDeeper, "part of a copy");
    // Named by a record set aside earlier: not this start's to judge.
    const QString claimed = QN7MoveJournal::temporaryFor(done + "/kept.jpg");
    write(claimed, "part of a copy");
    const QN7MoveJournal::File f{
        dir.path() + "/old/kept.jpg", "kept.jpg", QN7ItemKind::photo, QN7FileIdentity{1, 2, 3, 4},
        done + "/kept.jpg",           claimed,    std::nullopt};
    write(journal + '/' + recordName() + ".set-aside", QN7MoveJournal::encode({f}));
    const QStringList stay{".P0009.qn7move-not-a-uuid", ".hidden/" + QFileInfo(loose).fileName(), "a.jpg",
                           QFileInfo(claimed).fileName()};
    write(done + "/.P0009.qn7move-not-a-uuid", "the person's");
    write(done + "/.hidden/" + QFileInfo(loose).fileName(), "elsewhere");
    write(done + "/a.jpg", "a photo");
    write(dir.path() + "/elsewhere/" + QFileInfo(loose).fileName(), "behind a link");
    QVERIFY(QFile::link(dir.path() + "/elsewhere", done + "/linked"));
    // A move of this run claims its temporary before it makes it; the clocks of this machine and
    // of the done folder's file system say nothing of whose it is.
    const QString thisRun = QN7MoveJournal::temporaryFor(done + "/2024/P0010.jpg");
    std::optional<QN7LooseTemporaries::Claim> claim(std::in_place, thisRun);
    write(thisRun, "a copy under way");

    const QN7MoveJournal::Recovery r = QN7MoveJournal::recover(journal, up, done);
    // Recovery itself walks nothing: the sweep runs later, after the first listing.
    QCOMPARE(r.notes, QStringList());
    QVERIFY(QFile::exists(loose));
    QVERIFY(r.looseTemporaries);
    // One written since recovery by nothing of this run's is loose all the same.
    const QString unclaimed = QN7MoveJournal::temporaryFor(done + "/P0011.jpg");
    write(unclaimed, "part of a copy");
    const QString note = r.looseTemporaries->sweep();
    QVERIFY2(note.startsWith("QN7 removed 3 hidden temporaries") && note.contains(QFileInfo(loose).fileName()) &&
                 note.contains("2024/" + QFileInfo(looseDeeper).fileName()) &&
                 note.contains(QFileInfo(unclaimed).fileName()),
             qPrintable(note));
    QVERIFY(QFile::exists(thisRun));
    // Its move has ended (here without a rename): the name is no longer claimed.
    claim.reset();
    QVERIFY(!QN7LooseTemporaries::isClaimedByThisRun(thisRun));
    QVERIFY(QFile::remove(thisRun));
    QStringList left = stay;
    left << "2024"
         << "linked";
    QStringList found = QDir(done).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &inner : QDir(done + "/.hidden").entryList(QDir::Files | QDir::Hidden))
        found << ".hidden/" + inner;
    found.removeOne(".hidden");
    found.sort();
    left.sort();
    QCOMPARE(found, left);
    QVERIFY(QFile::exists(dir.path() + "/elsewhere/" + QFileInfo(loose).fileName()));
    const QN7MoveJournal::Recovery again = QN7MoveJournal::recover(journal, up, done);
    QCOMPARE(again.notes, QStringList());
    QCOMPARE(again.looseTemporaries->sweep(), QString());
}

// A folder inside done reached through a link (done/2024 -> done/Real) gives the move and the
// sweep two paths for one temporary: the move's claim holds it all the same, and so does a
// record's, while a loose one beside it goes.
void TestQN7MoveJournal::aMoveIntoALinkedFolderKeepsItsTemporary()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    QVERIFY(QDir().mkpath(up) && QDir().mkpath(journal) && QDir().mkpath(done + "/Real"));
    QVERIFY(QFile::link("Real", done + "/2024"));
    const QString thisRun = QN7MoveJournal::temporaryFor(done + "/2024/P0010.jpg");
    const QN7LooseTemporaries::Claim claim(thisRun);
    write(thisRun, "a copy under way");
    const QString named = QN7MoveJournal::temporaryFor(done + "/2024/kept.jpg");
    write(named, "part of a copy");
    const QString loose = QN7MoveJournal::temporaryFor(done + "/2024/P0011.jpg");
    write(loose, "part of a copy");

    QN7MoveJournal::Recovery r = QN7MoveJournal::recover(journal, up, done);
    QVERIFY(r.looseTemporaries);
    r.looseTemporaries->claim(named);
    const QString note = r.looseTemporaries->sweep();
    QVERIFY2(note.startsWith("QN7 removed 1 hidden temporaries") &&
                 note.contains("Real/" + QFileInfo(loose).fileName()),
             qPrintable(note));
    QVERIFY(QFile::exists(done + "/Real/" + QFileInfo(thisRun).fileName()));
    QVERIFY(QFile::exists(done + "/Real/" + QFileInfo(named).fileName()));
    QVERIFY(!QFile::exists(loose));
}

// A record whose jobs are over is kept blank and takes the next intent in place (no new file);
// what it then holds is that intent alone, however long the one before, and a blank one left by
// an earlier run is removed at the start without a word.
void TestQN7MoveJournal::aReleasedRecordHoldsTheNextIntentAndNothingElse()
{
    QTemporaryDir dir;
    const QString journal = dir.path() + "/journal";
    auto file = [&](const QString &name) {
        return QN7MoveJournal::File{dir.path() + "/up/" + name,
                                    name,
                                    QN7ItemKind::photo,
                                    QN7FileIdentity{1, 2, 3, 4},
                                    dir.path() + "/done/" + name,
                                    QN7MoveJournal::temporaryFor(dir.path() + "/done/" + name),
                                    std::nullopt};
    };
    QList<QList<QN7MoveJournal::File>> many;
    for (int i = 0; i < 40; ++i)
        many << QList<QN7MoveJournal::File>{file(QString("long-name-%1.jpg").arg(i))};
    QN7MoveJournal first(journal);
    QCOMPARE(first.writeJobs(many), QString());
    const QString path = first.keep();
    QN7MoveJournal::removeRecord(path);
    QCOMPARE(TestFiles::moveRecordsIn(journal), QStringList());

    const QN7MoveJournal::File a = file("a.jpg");
    QN7MoveJournal second(journal);
    QCOMPARE(second.write({a}), QString());
    QCOMPARE(second.keep(), path);
    QCOMPARE(everything(journal), QStringList{QFileInfo(path).fileName()});
    const auto back = QN7MoveJournal::decodeJobs(TestFiles::read(path));
    QVERIFY(back);
    QCOMPARE(back->size(), 1);
    QVERIFY(back->first() == QList<QN7MoveJournal::File>{a});
    // An intent larger than the spare gets a new record.
    QN7MoveJournal::removeRecord(path);
    QN7MoveJournal third(journal);
    QCOMPARE(third.writeJobs(many + many), QString());
    const QString larger = third.keep();
    QVERIFY(larger != path);
    QCOMPARE(QN7MoveJournal::decodeJobs(TestFiles::read(larger))->size(), 80);

    QN7MoveJournal::removeRecord(larger);
    const QN7MoveJournal::Recovery r = QN7MoveJournal::recover(journal, dir.path() + "/up", dir.path() + "/done");
    QCOMPARE(r.notes, QStringList());
    QCOMPARE(r.done.size(), 0);
    QCOMPARE(everything(journal), QStringList());
}

// A stop between writing the refused jobs' set-aside file and rewriting their record left both:
// the next start takes that file as written and goes on, instead of failing on it at every
// start. A set-aside file of that name that holds anything else stays, and the jobs go aside
// under a name of their own.
void TestQN7MoveJournal::aSetAsideCutShortIsTakenUpAtTheNextStart_data()
{
    QTest::addColumn<bool>("sameJobs");
    QTest::newRow("the set-aside file holds these jobs") << true;
    QTest::newRow("the set-aside file holds others") << false;
}

void TestQN7MoveJournal::aSetAsideCutShortIsTakenUpAtTheNextStart()
{
    QFETCH(bool, sameJobs);
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    QVERIFY(QDir().mkpath(done) && QDir().mkpath(dir.path() + "/elsewhere"));
    QVERIFY(QFile::link(dir.path() + "/elsewhere", done + "/2024"));
    QList<QList<QN7MoveJournal::File>> jobs;
    for (const QString rel : {"p01.jpg", "2024/q04.jpg"}) {
        write(up + '/' + rel, rel.toUtf8());
        const QString target = done + '/' + rel;
        jobs << QList<QN7MoveJournal::File>{{up + '/' + rel, rel, QN7ItemKind::photo,
                                             *QN7FileIdentity::ofPath(up + '/' + rel), target,
                                             QN7MoveJournal::temporaryFor(target), std::nullopt}};
    }
    QVERIFY(QFile::rename(up + "/p01.jpg", done + "/p01.jpg"));
    const QString name = recordName();
    write(journal + '/' + name, QN7MoveJournal::encodeJobs(jobs));
    const QByteArray earlier =
        sameJobs ? QN7MoveJournal::encodeJobs({jobs.at(1)}) : QN7MoveJournal::encodeJobs({jobs.at(0)});
    write(journal + '/' + name + ".set-aside", earlier);

    const QN7MoveJournal::Recovery r = QN7MoveJournal::recover(journal, up, done);
    QCOMPARE(r.done.size(), 1);
    QCOMPARE(r.done.first().destinations, QStringList{done + "/p01.jpg"});
    QCOMPARE(r.notes.filter("set aside as ").size(), 1);
    QCOMPARE(read(journal + '/' + name + ".set-aside"), earlier);
    QStringList records = TestFiles::moveRecordsIn(journal);
    QVERIFY(records.removeOne(name + ".set-aside"));
    QStringList asides = records.filter(".set-aside");
    QCOMPARE(asides.size(), sameJobs ? 0 : 1);
    if (!sameJobs) {
        QVERIFY2(r.notes.first().contains("set aside as " + asides.first()), qPrintable(r.notes.first()));
        const auto aside = QN7MoveJournal::decodeJobs(TestFiles::read(journal + '/' + asides.first()));
        QVERIFY(aside && *aside == QList<QList<QN7MoveJournal::File>>{jobs.at(1)});
        records.removeOne(asides.first());
    }
    // The record holds the finished job alone, and the next start says nothing more.
    QCOMPARE(records.size(), 1);
    QCOMPARE(QN7MoveJournal::decodeJobs(TestFiles::read(journal + '/' + records.first()))->size(), 1);
    QN7MoveJournal::removeRecord(r.done.first().record);
    QCOMPARE(QN7MoveJournal::recover(journal, up, done).notes, QStringList());
}

// After a stop with a copy in place and its original still in forUpload, the original goes only
// once the folders that hold the copy are synced: its own folder and the one above it, which the
// move made. A folder that cannot be synced keeps the original: the job is taken back, its copy
// removed, as a move that failed.
void TestQN7MoveJournal::recoverySyncsTheDoneFolderBeforeAnOriginalGoes()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    const QString source = up + "/2024/a.jpg", target = done + "/2024/a.jpg";
    write(source, "a photo");
    write(target, "a photo");
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(source).constData(), &st), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
    const QN7MoveJournal::File f{source,
                                 "2024/a.jpg",
                                 QN7ItemKind::photo,
                                 *QN7FileIdentity::ofPath(source),
                                 target,
                                 QN7MoveJournal::temporaryFor(target),
                                 std::nullopt};
    write(journal + '/' + recordName(), QN7MoveJournal::encode({f}));

    ops.clear();
    QN7DoneMoveHooks::opHook().store(&recordOp);
    unsyncable = done;
    QN7DoneMoveHooks::syncFailsHook().store(&failsFor);
    const auto unhook = qScopeGuard([] {
        QN7DoneMoveHooks::opHook().store(nullptr);
        QN7DoneMoveHooks::syncFailsHook().store(nullptr);
    });
    QN7MoveJournal::Recovery r = QN7MoveJournal::recover(journal, up, done);
    QCOMPARE(r.done.size(), 0);
    QCOMPARE(read(source), "a photo");
    QVERIFY(!QFile::exists(target));
    QCOMPARE(firstOp(QN7DoneMoveHooks::Op::originalRemoved, source), -1);
    QCOMPARE(r.notes.size(), 1);
    QVERIFY2(r.notes.first().startsWith("QN7 undid the move of a.jpg, cut short by a stop: " + done +
                                        " could not be synced"),
             qPrintable(r.notes.first()));
    QCOMPARE(TestFiles::moveRecordsIn(journal), QStringList());

    // Again, with the folder that syncs: the copy is in place as the stop left it.
    write(target, "a photo");
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
    write(journal + '/' + recordName(), QN7MoveJournal::encode({f}));

    QN7DoneMoveHooks::syncFailsHook().store(nullptr);
    ops.clear();
    r = QN7MoveJournal::recover(journal, up, done);
    QCOMPARE(r.done.size(), 1);
    QVERIFY(!QFile::exists(source));
    QCOMPARE(read(target), "a photo");
    const qsizetype removed = firstOp(QN7DoneMoveHooks::Op::originalRemoved, source);
    QVERIFY(removed >= 0);
    for (const QString &folder : {done + "/2024", done}) {
        const qsizetype synced = firstOp(QN7DoneMoveHooks::Op::folderSynced, folder);
        QVERIFY2(synced >= 0 && synced < removed, qPrintable(folder));
    }
    const qsizetype upSynced = firstOp(QN7DoneMoveHooks::Op::folderSynced, up + "/2024");
    QVERIFY(upSynced > removed);
}

// A job undone at the start whose way back cannot be synced keeps its record: a power cut could
// still undo the way back, and the next start must find the job. That start finds its files
// waiting in forUpload, says nothing and lets the record go.
void TestQN7MoveJournal::aRecordStaysWhileWhatRecoveryPutBackCannotBeSynced()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    QVERIFY(QDir().mkpath(done));
    QList<QN7MoveJournal::File> files;
    for (const QString name : {"clip.mp4", "clip.mp4.jpg"}) {
        write(up + '/' + name, name.toUtf8());
        files << QN7MoveJournal::File{up + '/' + name,
                                      name,
                                      name.endsWith(".jpg") ? QN7ItemKind::movieThumbnail : QN7ItemKind::movie,
                                      *QN7FileIdentity::ofPath(up + '/' + name),
                                      done + '/' + name,
                                      QN7MoveJournal::temporaryFor(done + '/' + name),
                                      std::nullopt};
    }
    QVERIFY(QFile::rename(up + "/clip.mp4", done + "/clip.mp4")); // stopped half-way
    write(journal + '/' + recordName(), QN7MoveJournal::encodeJobs({files}));
    unsyncable = up;
    QN7DoneMoveHooks::syncFailsHook().store(&failsFor);
    const auto unhook = qScopeGuard([] { QN7DoneMoveHooks::syncFailsHook().store(nullptr); });

    QN7MoveJournal::Recovery r = QN7MoveJournal::recover(journal, up, done);
    QCOMPARE(r.done.size(), 0);
    QCOMPARE(everything(up), (QStringList{"clip.mp4", "clip.mp4.jpg"}));
    QCOMPARE(r.notes.filter("undid the move of clip.mp4").size(), 1);
    QCOMPARE(TestFiles::moveRecordsIn(journal).size(), 1);

    QN7DoneMoveHooks::syncFailsHook().store(nullptr);
    r = QN7MoveJournal::recover(journal, up, done);
    QCOMPARE(r.notes, QStringList());
    QCOMPARE(r.done.size(), 0);
    QCOMPARE(everything(up), (QStringList{"clip.mp4", "clip.mp4.jpg"}));
    QCOMPARE(everything(done), QStringList());
    QCOMPARE(TestFiles::moveRecordsIn(journal), QStringList());
}

// The temporaries a copy is written to, the check of a record's temporary and the start's sweep
// all go by one naming rule.
void TestQN7MoveJournal::temporariesAreNamedByOneRule()
{
    const QString longName = QString(60, QLatin1Char('x')) + ".jpg";
    for (const QString &target :
         {QString("/d/a.jpg"), QString("/d/2024/clip.mp4.jpg"), "/d/" + longName, QString("/d/x.qn7move-y.jpg")}) {
        const QString temp = QN7MoveJournal::temporaryFor(target);
        QVERIFY2(QN7MoveJournal::isTemporaryFor(temp, target), qPrintable(temp));
        QVERIFY2(QN7MoveJournal::isTemporaryName(QFileInfo(temp).fileName()), qPrintable(temp));
        QVERIFY(!QN7MoveJournal::isTemporaryFor(temp, "/d/other.jpg"));
        QVERIFY(!QN7MoveJournal::isTemporaryFor("/e/" + QFileInfo(temp).fileName(), target));
        QVERIFY(!QN7MoveJournal::isTemporaryName(QFileInfo(temp).fileName().chopped(1)));
        QVERIFY(!QN7MoveJournal::isTemporaryName(QFileInfo(temp).fileName().mid(1)));
    }
    QVERIFY(QN7MoveJournal::temporaryFor("/d/" + longName).size() < longName.size() + 60);
}

void TestQN7MoveJournal::encodesAndDecodes()
{
    QN7MoveJournal::File f{
        "/u/é b.jpg",
        "é b.jpg",
        QN7ItemKind::movieThumbnail,
        QN7FileIdentity{dev_t(0xfffffffffULL), ino_t(1234567890123456789ULL), 3, 1734567890123456789LL},
        "/d/é b.jpg",
        "/d/.é b.qn7move-1",
        QN7FileIdentity{7, 8, 9, 10}};
    QN7MoveJournal::File g = f;
    g.before.reset();
    const auto back = QN7MoveJournal::decode(QN7MoveJournal::encode({f, g}));
    QVERIFY(back);
    QCOMPARE(back->size(), 2);
    QVERIFY(back->at(0) == f);
    QVERIFY(back->at(1) == g);
    QVERIFY(!QN7MoveJournal::decode("{\"files\":[]}"));
    QVERIFY(!QN7MoveJournal::decode("[1]"));
}

QTEST_GUILESS_MAIN(TestQN7MoveJournal)
#include "tst_QN7MoveJournal.moc"
