#include "TestFiles.h"
#include "QN7DoneMove.h"
#include "QN7DoneMoveHooks.h"
#include "QN7MoveJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

} // namespace

// A move stopped at any of its steps (a child process that ends there, as kill -9 would end the
// program) is finished or undone by the recovery at the next start: every file lies exactly
// once, in done or in the upload folder, no temporary is left and no intent stays.
class TestQN7MoveJournal : public QObject {
    Q_OBJECT

private slots:
    void aStopAtAnyStepLeavesOneCopy_data();
    void aStopAtAnyStepLeavesOneCopy();
    void aStopInABatchFinishesOrUndoesEachJob_data();
    void aStopInABatchFinishesOrUndoesEachJob();
    void aTornRecordIsDropped();
    void aReleasedRecordHoldsTheNextIntentAndNothingElse();
    void recordsThatReachOutsideAreSetAside_data();
    void recordsThatReachOutsideAreSetAside();
    void onlyTheProgramsOwnRecordsAreTouched();
    void aReplacedFileRenamedIntoDoneGoesBack();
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
        QSKIP("needs a second file system at /dev/shm");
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
    QCOMPARE(r.notes.size(), 1);
    const QStringList inDone = everything(doneFolder), waiting = everything(up);
    if (done) {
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
    QCOMPARE(r.notes.size(), 3);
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

// A file put in the sent one's place just before the rename, and the program stopped before it
// was taken back: the recovery takes it back to the upload folder, as new work.
void TestQN7MoveJournal::aReplacedFileRenamedIntoDoneGoesBack()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    write(up + "/a.jpg", "sent");
    const QN7FileIdentity sent = *QN7FileIdentity::ofPath(up + "/a.jpg");
    QVERIFY(QFile::remove(up + "/a.jpg"));
    write(done + "/a.jpg", "the new version, longer");
    QN7MoveJournal::File f{up + "/a.jpg", "a.jpg",         QN7ItemKind::photo,
                           sent,          done + "/a.jpg", QN7MoveJournal::temporaryFor(done + "/a.jpg"),
                           std::nullopt};
    write(dir.path() + "/journal/" + recordName(), QN7MoveJournal::encode({f}));
    const auto r = QN7MoveJournal::recover(dir.path() + "/journal", up, done);
    QCOMPARE(r.done.size(), 0);
    QCOMPARE(read(up + "/a.jpg"), "the new version, longer");
    QCOMPARE(everything(done), QStringList());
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
