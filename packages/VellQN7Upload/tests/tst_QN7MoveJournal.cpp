#include "TestFiles.h"
#include "QN7DoneMove.h"
#include "QN7MoveJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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

QN7DoneMove::Step stopAt;

void stopHook(QN7DoneMove::Step step, const QString &)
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
    void aTornRecordIsDropped();
    void recordsOfAnotherUploadFolderAreLeftAlone();
    void aReplacedFileRenamedIntoDoneGoesBack();
    void encodesAndDecodes();
};

void TestQN7MoveJournal::aStopAtAnyStepLeavesOneCopy_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("across");
    QTest::addColumn<bool>("pair");
    QTest::addColumn<bool>("done"); // the job counts as done after the recovery
    using S = QN7DoneMove::Step;
    for (const bool across : {false, true})
        for (const bool pair : {false, true})
            for (const auto &[step, done] :
                 {std::pair{S::journaled, false}, std::pair{S::copying, false}, std::pair{S::copied, false},
                  std::pair{S::placed, true}, std::pair{S::sourceRemoved, true}}) {
                if (!across && (step == S::copying || step == S::copied))
                    continue;
                QTest::addRow("%s %s, %s", across ? "across" : "same fs", pair ? "pair" : "photo",
                              QN7DoneMove::stepName(step))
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

    stopAt = QN7DoneMove::Step(step);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        QN7DoneMove::hook().store(&stopHook);
        QN7DoneMove::run(files, doneFolder, QN7DoneCollision::keepBoth, journal);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 42);

    const QN7MoveJournal::Recovery r = QN7MoveJournal::recover(journal, up);
    QCOMPARE(r.notes.size(), 1);
    QCOMPARE(everything(journal), QStringList());
    const QStringList inDone = everything(doneFolder), waiting = everything(up);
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

void TestQN7MoveJournal::aTornRecordIsDropped()
{
    QTemporaryDir dir;
    write(dir.path() + "/journal/x.json", "{\"files\":[{\"source\":");
    const auto r = QN7MoveJournal::recover(dir.path() + "/journal", dir.path() + "/up");
    QCOMPARE(r.done.size(), 0);
    QCOMPARE(everything(dir.path() + "/journal"), QStringList());
}

void TestQN7MoveJournal::recordsOfAnotherUploadFolderAreLeftAlone()
{
    QTemporaryDir dir;
    QN7MoveJournal::File f{dir.path() + "/elsewhere/a.jpg",
                           "a.jpg",
                           QN7ItemKind::photo,
                           QN7FileIdentity{1, 2, 3, 4},
                           dir.path() + "/done/a.jpg",
                           dir.path() + "/done/.a.qn7move-x",
                           std::nullopt};
    write(dir.path() + "/journal/x.json", QN7MoveJournal::encode({f}));
    const auto r = QN7MoveJournal::recover(dir.path() + "/journal", dir.path() + "/up");
    QCOMPARE(r.notes, QStringList());
    QCOMPARE(everything(dir.path() + "/journal"), QStringList{"x.json"});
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
    QN7MoveJournal::File f{up + "/a.jpg",          "a.jpg",     QN7ItemKind::photo, sent, done + "/a.jpg",
                           done + "/.a.qn7move-x", std::nullopt};
    write(dir.path() + "/journal/x.json", QN7MoveJournal::encode({f}));
    const auto r = QN7MoveJournal::recover(dir.path() + "/journal", up);
    QCOMPARE(r.done.size(), 0);
    QCOMPARE(read(up + "/a.jpg"), "the new version, longer");
    QCOMPARE(everything(done), QStringList());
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
