#include "TestFiles.h"
#include "QN7DoneMove.h"
#include "QN7DoneMoveHooks.h"
#include "QN7MoveLane.h"
#include "TestPrerequisite.h"
#include "WorkerPools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <atomic>
#include <cstring>
#include <memory>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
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

std::optional<QN7FileIdentity> identityOf(const QString &path)
{
    return QN7FileIdentity::ofPath(path);
}

dev_t deviceOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

// A movie clip.mp4 and its thumbnail written in `up`, as a job names them.
QList<File> clipPair(const QString &up, const QByteArray &movie, const QByteArray &thumbnail)
{
    write(up + "/clip.mp4", movie);
    write(up + "/clip.mp4.jpg", thumbnail);
    return {File{up + "/clip.mp4", "clip.mp4", QN7ItemKind::movie, identityOf(up + "/clip.mp4")},
            File{up + "/clip.mp4.jpg", "clip.mp4.jpg", QN7ItemKind::movieThumbnail, identityOf(up + "/clip.mp4.jpg")}};
}

std::atomic<int> copyingSeen{0};

void countCopying(QN7DoneMoveHooks::Step step, const QString &)
{
    if (step == QN7DoneMoveHooks::Step::copying)
        ++copyingSeen;
}

// Root passes every permission check: for its scope this thread gives that power up, so a
// folder's mode counts as it does for the person at the station. Capabilities are per thread,
// and QN7DoneMove::run works on the caller's.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct less[2] = {m_saved[0], m_saved[1]};
        less[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER) | (1u << CAP_CHOWN));
        m_dropped = ::syscall(SYS_capset, &m_header, less) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride &) = delete;
    WithoutPermissionOverride &operator=(const WithoutPermissionOverride &) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

} // namespace

class TestQN7DoneMove : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsTheSubfolder();
    void replaceRenamesOverTheOldFile();
    void replaceNeverRemovesAFolder();
    void keepBothNumbers_data();
    void keepBothNumbers();
    void keepBothGivesAPairOneNumber();
    void aPairMovesTogetherOrNotAtAll();
    void numberedNamesFitInAFileName_data();
    void numberedNamesFitInAFileName();
    void aLongNameAlreadyInDoneIsKeptBothShortened();
    void aNameThatCannotFitIsALastingFailure();
    void aDoneFolderThatCannotTakeTheFileUntilThePersonActsIsALastingFailure_data();
    void aDoneFolderThatCannotTakeTheFileUntilThePersonActsIsALastingFailure();
    void aFileReplacedAfterTheAnswerStaysNewWork_data();
    void aFileReplacedAfterTheAnswerStaysNewWork();
    void aFileReplacedAfterItsMoveIsNewWork();
    void acrossFileSystemsCopiesAndKeepsTheTime();
    void aBatchMovesEachJobOnItsOwn();
    void acrossFileSystemsTheDoneFoldersAreSyncedBeforeAnyOriginalGoes();
    void aJobThatWentBackIsSyncedBeforeTheRecordLetsItGo();
    void aNewDoneSubfolderIsSyncedInItsParentBeforeTheOriginalGoes();
    void aDoneFolderThatCannotBeSyncedKeepsTheOriginal();
    void aFileGoneBeforeItsMoveIsSaidToBeGone_data();
    void aFileGoneBeforeItsMoveIsSaidToBeGone();
    void busyLanesNeverHoldTheMovePool();
};

void TestQN7DoneMove::keepsTheSubfolder()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    write(up + "/2024/a.jpg", "A");
    const auto r = QN7DoneMove::run({File{up + "/2024/a.jpg", "2024/a.jpg", QN7ItemKind::photo}}, done,
                                    QN7DoneCollision::keepBoth);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.number, 0);
    QCOMPARE(r.destinations, (QList<std::optional<QString>>{done + "/2024/a.jpg"}));
    QCOMPARE(read(done + "/2024/a.jpg"), "A");
    QVERIFY(!QFile::exists(up + "/2024/a.jpg"));
}

void TestQN7DoneMove::replaceRenamesOverTheOldFile()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    write(up + "/a.jpg", "new");
    write(done + "/a.jpg", "old");
    const auto r =
        QN7DoneMove::run({File{up + "/a.jpg", "a.jpg", QN7ItemKind::photo}}, done, QN7DoneCollision::replace);
    QCOMPARE(r.error, QString());
    QCOMPARE(read(done + "/a.jpg"), "new");
    QCOMPARE(QDir(done).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestQN7DoneMove::replaceNeverRemovesAFolder()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    write(up + "/a.jpg", "new");
    write(done + "/a.jpg/inside.txt", "keep");
    const auto r =
        QN7DoneMove::run({File{up + "/a.jpg", "a.jpg", QN7ItemKind::photo}}, done, QN7DoneCollision::replace);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(r.destinations.first(), std::nullopt);
    QCOMPARE(read(done + "/a.jpg/inside.txt"), "keep");
    QCOMPARE(read(up + "/a.jpg"), "new");
}

void TestQN7DoneMove::keepBothNumbers_data()
{
    QTest::addColumn<QStringList>("inDone");
    QTest::addColumn<QStringList>("waiting"); // beside the file in the upload folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("savedAs");
    QTest::addColumn<qint64>("number");
    QTest::newRow("free") << QStringList{} << QStringList{} << "a.jpg"
                          << "a.jpg" << qint64(0);
    QTest::newRow("taken") << QStringList{"a.jpg"} << QStringList{} << "a.jpg"
                           << "a-1.jpg" << qint64(1);
    QTest::newRow("next waits beside") << QStringList{"a.jpg"} << QStringList{"a-1.jpg"} << "a.jpg"
                                       << "a-2.jpg" << qint64(2);
    QTest::newRow("numbered from its base") << QStringList{"IMG-3.jpg"} << QStringList{} << "IMG-3.jpg"
                                            << "IMG-1.jpg" << qint64(1);
    QTest::newRow("a folder counts") << QStringList{"a.jpg/", "a-1.jpg"} << QStringList{} << "a.jpg"
                                     << "a-2.jpg" << qint64(2);
}

void TestQN7DoneMove::keepBothNumbers()
{
    QFETCH(QStringList, inDone);
    QFETCH(QStringList, waiting);
    QFETCH(QString, name);
    QFETCH(QString, savedAs);
    QFETCH(qint64, number);
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    for (const QString &n : inDone) {
        if (n.endsWith('/'))
            QDir().mkpath(done + "/" + n);
        else
            write(done + "/" + n, "old");
    }
    for (const QString &n : waiting)
        write(up + "/" + n, "waiting");
    write(up + "/" + name, "sent");
    const auto r =
        QN7DoneMove::run({File{up + "/" + name, name, QN7ItemKind::photo}}, done, QN7DoneCollision::keepBoth);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.number, number);
    QCOMPARE(read(done + "/" + savedAs), "sent");
    for (const QString &n : inDone)
        if (!n.endsWith('/'))
            QCOMPARE(read(done + "/" + n), "old");
    for (const QString &n : waiting)
        QCOMPARE(read(up + "/" + n), "waiting");
}

void TestQN7DoneMove::keepBothGivesAPairOneNumber()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    write(done + "/clip.mp4", "old movie");
    write(done + "/clip-1.mp4.jpg", "old thumb"); // only the thumbnail's -1 is taken
    write(up + "/clip.mp4", "m");
    write(up + "/clip.mp4.jpg", "t");
    const auto r = QN7DoneMove::run({File{up + "/clip.mp4", "clip.mp4", QN7ItemKind::movie},
                                     File{up + "/clip.mp4.jpg", "clip.mp4.jpg", QN7ItemKind::movieThumbnail}},
                                    done, QN7DoneCollision::keepBoth);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.number, 2);
    QCOMPARE(read(done + "/clip-2.mp4"), "m");
    QCOMPARE(read(done + "/clip-2.mp4.jpg"), "t");
    QCOMPARE(read(done + "/clip.mp4"), "old movie");
}

void TestQN7DoneMove::aPairMovesTogetherOrNotAtAll()
{
    // Room for the movie, none for its thumbnail (a folder holds its name): the movie must not
    // stay in done alone.
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    write(done + "/clip.mp4.jpg/inside.txt", "keep");
    const auto r = QN7DoneMove::run(clipPair(up, "m", "t"), done, QN7DoneCollision::replace);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!r.moved());
    QCOMPARE(r.destinations, (QList<std::optional<QString>>{std::nullopt, std::nullopt}));
    QCOMPARE(r.putBack, QStringList{"clip.mp4"});
    QCOMPARE(read(up + "/clip.mp4"), "m");
    QCOMPARE(read(up + "/clip.mp4.jpg"), "t");
    QVERIFY(!QFile::exists(done + "/clip.mp4"));
    QCOMPARE(read(done + "/clip.mp4.jpg/inside.txt"), "keep");
}

void TestQN7DoneMove::numberedNamesFitInAFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("expected");
    const QString a251 = QString(251, 'a');
    QTest::newRow("fits") << "a.jpg" << int(QN7ItemKind::photo) << qint64(3) << "a-3.jpg";
    QTest::newRow("255 bytes, photo") << a251 + ".jpg" << int(QN7ItemKind::photo) << qint64(1)
                                      << QString(249, 'a') + "-1.jpg";
    QTest::newRow("255 bytes, number 12")
        << a251 + ".jpg" << int(QN7ItemKind::photo) << qint64(12) << QString(248, 'a') + "-12.jpg";
    QTest::newRow("thumbnail keeps both extensions")
        << QString(247, 'c') + ".mp4.jpg" << int(QN7ItemKind::movieThumbnail) << qint64(1)
        << QString(245, 'c') + "-1.mp4.jpg";
    // Two bytes a letter: the cut never splits one.
    QTest::newRow("never half a letter") << QString(125, QChar(0xe9)) + "x.jpg" << int(QN7ItemKind::photo) << qint64(1)
                                         << QString(124, QChar(0xe9)) + "-1.jpg";
    QTest::newRow("no room at all") << "a." + QString(253, 'j') << int(QN7ItemKind::photo) << qint64(1) << QString();
}

void TestQN7DoneMove::numberedNamesFitInAFileName()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(qint64, n);
    QFETCH(QString, expected);
    const QString got = QN7DoneMove::candidateName(name, QN7ItemKind(kind), n);
    QCOMPARE(got, expected);
    QVERIFY(got.toUtf8().size() <= 255);
}

void TestQN7DoneMove::aLongNameAlreadyInDoneIsKeptBothShortened()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    const QString name = QString(251, 'a') + ".jpg";
    write(done + "/" + name, "old");
    write(up + "/" + name, "new");
    const auto r = QN7DoneMove::run({File{up + "/" + name, name, QN7ItemKind::photo, identityOf(up + "/" + name)}},
                                    done, QN7DoneCollision::keepBoth);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.number, 1);
    QCOMPARE(read(done + "/" + QString(249, 'a') + "-1.jpg"), "new");
    QCOMPARE(read(done + "/" + name), "old");
}

void TestQN7DoneMove::aNameThatCannotFitIsALastingFailure()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    const QString name = "a." + QString(253, 'j');
    write(done + "/" + name, "old");
    write(up + "/" + name, "new");
    const auto r = QN7DoneMove::run({File{up + "/" + name, name, QN7ItemKind::photo, identityOf(up + "/" + name)}},
                                    done, QN7DoneCollision::keepBoth);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(r.lasting);
    QCOMPARE(read(up + "/" + name), "new");
    QCOMPARE(QDir(done).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestQN7DoneMove::aDoneFolderThatCannotTakeTheFileUntilThePersonActsIsALastingFailure_data()
{
    QTest::addColumn<QString>("blocked"); // what is made so: "file", "readOnly" or "folder"
    QTest::addColumn<QString>("where");   // below the test's folder
    QTest::addColumn<bool>("across");     // moved as across file systems (copied)
    QTest::addColumn<int>("err");
    QTest::addColumn<bool>("lasting");
    QTest::addColumn<QString>("plainly"); // after the system's text, with the test's folder as "<dir>"
    const QString notAFolder = QString::fromUtf8(" — <dir>/done/2024 is not a folder");
    QTest::newRow("done/2024 a file") << "file"
                                      << "done/2024" << false << ENOTDIR << true << notAFolder;
    QTest::newRow("done/2024 a file, across") << "file"
                                              << "done/2024" << true << ENOTDIR << true << notAFolder;
    QTest::newRow("done a file") << "file"
                                 << "done" << false << ENOTDIR << true
                                 << QString::fromUtf8(" — <dir>/done is not a folder");
    const QString noPermission = QString::fromUtf8(" — no permission to write in <dir>/done/2024");
    QTest::newRow("no permission in done/2024") << "readOnly"
                                                << "done/2024" << false << EACCES << true << noPermission;
    QTest::newRow("no permission in done/2024, across") << "readOnly"
                                                        << "done/2024" << true << EACCES << true << noPermission;
    QTest::newRow("no permission to make done/2024")
        << "readOnly"
        << "done" << false << EACCES << true << QString::fromUtf8(" — no permission to write in <dir>/done");
    // The upload folder's side: the file cannot leave it until the person changes the folder.
    const QString keepsFiles = QString::fromUtf8(" — <dir>/up/2024 does not let this program remove files");
    QTest::newRow("no permission in up/2024") << "readOnly"
                                              << "up/2024" << false << EACCES << true << keepsFiles;
    QTest::newRow("no permission in up/2024, across") << "readOnly"
                                                      << "up/2024" << true << EACCES << true << keepsFiles;
    // A folder shared by several users (mode 1777) of another user's, the file another's too.
    QTest::newRow("a shared folder of another user's in up/2024") << "sharedOfAnother"
                                                                  << "up/2024" << false << EPERM << true << keepsFiles;
    // "replace" never replaces a folder: it stays until the person moves it.
    const QString aFolder = QString::fromUtf8(" — <dir>/done/2024/Sub.jpg is a folder");
    QTest::newRow("a folder in the file's place") << "folder"
                                                  << "done/2024/Sub.jpg" << false << EISDIR << true << aFolder;
    QTest::newRow("a folder in the file's place, across") << "folder"
                                                          << "done/2024/Sub.jpg" << true << EISDIR << true << aFolder;
}

// A target that cannot exist until the person acts, or a file that its folder in the upload
// folder will not let go, is said plainly and marked lasting, so the move is not tried again at
// every retry. Across file systems no copy is written only to be removed again.
void TestQN7DoneMove::aDoneFolderThatCannotTakeTheFileUntilThePersonActsIsALastingFailure()
{
    QFETCH(QString, blocked);
    QFETCH(QString, where);
    QFETCH(bool, across);
    QFETCH(int, err);
    QFETCH(bool, lasting);
    QFETCH(QString, plainly);
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    write(up + "/2024/Sub.jpg", "photo");
    QVERIFY(QDir().mkpath(done));
    const QString blockedPath = dir.path() + "/" + where;
    if (blocked == "file") {
        if (where == "done")
            QVERIFY(QDir(done).removeRecursively());
        write(blockedPath, "not a folder");
    } else {
        QVERIFY(QDir().mkpath(blockedPath));
    }
    if (blocked == "readOnly")
        QCOMPARE(::chmod(QFile::encodeName(blockedPath).constData(), 0555), 0);
    if (blocked == "sharedOfAnother") {
        if (::geteuid() != 0)
            VELL_CANNOT_RUN("giving a folder and a file to another user needs root");
        QCOMPARE(::chmod(QFile::encodeName(blockedPath).constData(), 01777), 0);
        QCOMPARE(::chown(QFile::encodeName(blockedPath).constData(), 65534, 65534), 0);
        QCOMPARE(::chown(QFile::encodeName(up + "/2024/Sub.jpg").constData(), 65534, 65534), 0);
    }
    const auto restore = qScopeGuard([&] {
        ::chmod(QFile::encodeName(blockedPath).constData(), 0755);
        QN7DoneMoveHooks::moveAcross().store(false);
    });
    QN7DoneMoveHooks::moveAcross().store(across);
    copyingSeen = 0;
    QN7DoneMoveHooks::hook().store(&countCopying);
    const auto unhook = qScopeGuard([] { QN7DoneMoveHooks::hook().store(nullptr); });

    QN7DoneMove::Result r;
    {
        const WithoutPermissionOverride asAPerson;
        r = QN7DoneMove::run(
            {File{up + "/2024/Sub.jpg", "2024/Sub.jpg", QN7ItemKind::photo, identityOf(up + "/2024/Sub.jpg")}}, done,
            QN7DoneCollision::replace);
    }
    QCOMPARE(r.error, QString::fromLocal8Bit(std::strerror(err)) + plainly.replace("<dir>", dir.path()));
    QCOMPARE(r.lasting, lasting);
    QCOMPARE(read(up + "/2024/Sub.jpg"), "photo");
    QCOMPARE(r.destinations, QList<std::optional<QString>>{std::nullopt});
    QCOMPARE(copyingSeen.load(), 0);
}

// A file put in the sent one's place at each step of the move is new work: it stays in (or goes
// back to) the upload folder, and the done folder never holds bytes that were not sent.
void TestQN7DoneMove::aFileReplacedAfterTheAnswerStaysNewWork_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("across");
    QTest::addColumn<bool>("inPlace"); // written again in place rather than replaced by a rename
    for (const bool across : {false, true})
        for (const bool inPlace : {false, true})
            for (const auto step :
                 {QN7DoneMoveHooks::Step::started, QN7DoneMoveHooks::Step::journaled, QN7DoneMoveHooks::Step::copying})
                if (across || step != QN7DoneMoveHooks::Step::copying)
                    QTest::addRow("%s%s, %s", across ? "across, " : "", inPlace ? "rewritten" : "replaced",
                                  QN7DoneMoveHooks::stepName(step))
                        << int(step) << across << inPlace;
}

namespace {
QN7DoneMoveHooks::Step replaceAt;
QString replacePath;
bool replaceInPlace = false;
int replaced = 0;

void replaceHook(QN7DoneMoveHooks::Step step, const QString &)
{
    if (step != replaceAt || replaced++)
        return;
    if (replaceInPlace) {
        QFile f(replacePath);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(" and more");
        return;
    }
    QFile f(replacePath + ".new");
    if (f.open(QIODevice::WriteOnly))
        f.write("the new version");
    f.close();
    ::rename(QFile::encodeName(replacePath + ".new").constData(), QFile::encodeName(replacePath).constData());
}
} // namespace

void TestQN7DoneMove::aFileReplacedAfterTheAnswerStaysNewWork()
{
    QFETCH(int, step);
    QFETCH(bool, across);
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/qn7-done-XXXXXX"));
    if (across && (!other.isValid() || deviceOf(other.path()) == deviceOf(dir.path())))
        VELL_CANNOT_RUN("needs a second file system at /dev/shm");
    const QString up = dir.path() + "/up", done = (across ? other.path() : dir.path()) + "/done";
    const QList<File> files = clipPair(up, "the movie", "the sent thumbnail");
    replaceAt = QN7DoneMoveHooks::Step(step);
    replacePath = up + "/clip.mp4.jpg";
    replaceInPlace = inPlace;
    replaced = 0;
    QN7DoneMoveHooks::hook().store(&replaceHook);
    const auto r = QN7DoneMove::run(files, done, QN7DoneCollision::keepBoth, dir.path() + "/journal");
    QN7DoneMoveHooks::hook().store(nullptr);
    QCOMPARE(replaced, 1);

    QCOMPARE(r.changed, QString("clip.mp4.jpg"));
    QCOMPARE(r.error, QString());
    QCOMPARE(r.destinations, (QList<std::optional<QString>>{std::nullopt, std::nullopt}));
    QCOMPARE(read(up + "/clip.mp4"), "the movie");
    QCOMPARE(read(up + "/clip.mp4.jpg"), inPlace ? "the sent thumbnail and more" : "the new version");
    QCOMPARE(QDir(done).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(TestFiles::moveRecordsIn(dir.path() + "/journal"), QStringList());
}

// Replaced once it lies in done: the done file is what was sent, the new one waits as new work.
void TestQN7DoneMove::aFileReplacedAfterItsMoveIsNewWork()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    write(up + "/a.jpg", "sent");
    replaceAt = QN7DoneMoveHooks::Step::placed;
    replacePath = up + "/a.jpg";
    replaceInPlace = false;
    replaced = 0;
    QN7DoneMoveHooks::hook().store(&replaceHook);
    const auto r = QN7DoneMove::run({File{up + "/a.jpg", "a.jpg", QN7ItemKind::photo, identityOf(up + "/a.jpg")}}, done,
                                    QN7DoneCollision::keepBoth);
    QN7DoneMoveHooks::hook().store(nullptr);
    QVERIFY(r.moved());
    QCOMPARE(read(done + "/a.jpg"), "sent");
    QCOMPARE(read(up + "/a.jpg"), "the new version");
}

void TestQN7DoneMove::acrossFileSystemsCopiesAndKeepsTheTime()
{
    QTemporaryDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/qn7-done-XXXXXX"));
    if (!other.isValid() || deviceOf(other.path()) == deviceOf(dir.path()))
        VELL_CANNOT_RUN("needs a second file system at /dev/shm");
    const QString up = dir.path() + "/up", done = other.path() + "/done";
    write(up + "/sub/a.jpg", QByteArray(3 * 1024 * 1024 + 17, 'p'));
    struct timeval times[2] = {{1000000000, 0}, {1200000000, 500000}};
    QCOMPARE(::utimes(QFile::encodeName(up + "/sub/a.jpg").constData(), times), 0);
    write(done + "/sub/a.jpg", "old");

    const auto r =
        QN7DoneMove::run({File{up + "/sub/a.jpg", "sub/a.jpg", QN7ItemKind::photo}}, done, QN7DoneCollision::replace);
    QCOMPARE(r.error, QString());
    QVERIFY(!QFile::exists(up + "/sub/a.jpg"));
    QCOMPARE(read(done + "/sub/a.jpg"), QByteArray(3 * 1024 * 1024 + 17, 'p'));
    QCOMPARE(QFileInfo(done + "/sub/a.jpg").lastModified().toSecsSinceEpoch(), 1200000000);
    // Nothing half-copied is left beside it.
    QCOMPARE(QDir(done + "/sub").entryList(QDir::Files | QDir::Hidden), QStringList({"a.jpg"}));

    // keepBoth across file systems refuses the taken name and numbers instead.
    write(up + "/sub/a.jpg", "second");
    const auto r2 =
        QN7DoneMove::run({File{up + "/sub/a.jpg", "sub/a.jpg", QN7ItemKind::photo}}, done, QN7DoneCollision::keepBoth);
    QCOMPARE(r2.error, QString());
    QCOMPARE(r2.number, 1);
    QCOMPARE(read(done + "/sub/a-1.jpg"), "second");
}

// Jobs moved as one batch share one record, but each moves on its own: one whose file was
// replaced after the record was written stays, the others go, and the record kept names only
// those that went (a later start must not finish the one that stayed), until the last of them is
// recorded as done.
void TestQN7DoneMove::aBatchMovesEachJobOnItsOwn()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    QList<QN7DoneMove::Job> jobs;
    for (const QString name : {"a.jpg", "b.jpg", "c.jpg"}) {
        write(up + '/' + name, name.toUtf8());
        jobs << QN7DoneMove::Job{{File{up + '/' + name, name, QN7ItemKind::photo, identityOf(up + '/' + name)}},
                                 done,
                                 QN7DoneCollision::keepBoth};
    }
    write(done + "/c.jpg", "an older c");
    replaceAt = QN7DoneMoveHooks::Step::journaled;
    replacePath = up + "/b.jpg";
    replaceInPlace = false;
    replaced = 0;
    QN7DoneMoveHooks::hook().store(&replaceHook);
    const QList<QN7DoneMove::Result> r = QN7DoneMove::runBatch(jobs, journal);
    QN7DoneMoveHooks::hook().store(nullptr);
    QCOMPARE(r.size(), 3);
    QCOMPARE(r.at(0).destinations, (QList<std::optional<QString>>{done + "/a.jpg"}));
    QCOMPARE(r.at(1).changed, QString("b.jpg"));
    QCOMPARE(r.at(1).destinations, (QList<std::optional<QString>>{std::nullopt}));
    QVERIFY(!r.at(1).intent);
    QCOMPARE(r.at(2).number, 1);
    QCOMPARE(r.at(2).destinations, (QList<std::optional<QString>>{done + "/c-1.jpg"}));
    QCOMPARE(read(up + "/b.jpg"), "the new version");
    QVERIFY(!QFile::exists(done + "/b.jpg"));
    QCOMPARE(read(done + "/c-1.jpg"), "c.jpg");

    QVERIFY(r.at(0).intent);
    QCOMPARE(r.at(0).intent, r.at(2).intent);
    const QStringList records = TestFiles::moveRecordsIn(journal);
    QCOMPARE(records, QStringList{QFileInfo(r.at(0).intent->path()).fileName()});
    const auto kept = QN7MoveJournal::decodeJobs(TestFiles::read(r.at(0).intent->path()));
    QVERIFY(kept);
    QCOMPARE(kept->size(), 2);
    QCOMPARE(kept->at(0).first().source, up + "/a.jpg");
    QCOMPARE(kept->at(1).first().target, done + "/c-1.jpg");
    // Jobs 0 and 2 are in done: the first one recorded is marked so in the record, which stays
    // for the other; the second answers that the record may go.
    QCOMPARE(r.at(0).intentJob, 0);
    QCOMPARE(r.at(2).intentJob, 1);
    using Then = QN7MoveJournal::KeptRecord::Then;
    QCOMPARE(r.at(0).intent->jobRecorded(r.at(0).intentJob), Then::keep);
    QList<QN7MoveJournal::JobMarks> marks;
    QVERIFY(QN7MoveJournal::decodeJobs(TestFiles::read(r.at(0).intent->path()), &marks));
    QCOMPARE(marks.size(), 2);
    QCOMPARE(marks.at(0).recorded, true);
    QCOMPARE(marks.at(1).recorded, false);
    // Each job's identity, which its done records carry: what a later start asks them for.
    QCOMPARE(marks.at(0).move, r.at(0).move);
    QCOMPARE(marks.at(1).move, r.at(2).move);
    QVERIFY(!r.at(0).move.isNull() && !r.at(2).move.isNull() && r.at(0).move != r.at(2).move);
    QCOMPARE(r.at(2).intent->jobRecorded(r.at(2).intentJob), Then::release);
    QN7MoveJournal::removeRecord(r.at(2).intent->path());
    QCOMPARE(TestFiles::moveRecordsIn(journal), QStringList());
}

namespace {

// The durable steps of moves, in the order they were taken.
struct RecordedOps {
    QMutex mutex;
    QList<std::pair<QN7DoneMoveHooks::Op, QString>> ops;

    static RecordedOps &shared()
    {
        static RecordedOps r;
        return r;
    }
    static void hook(QN7DoneMoveHooks::Op op, const QString &path)
    {
        QMutexLocker lock(&shared().mutex);
        shared().ops.append({op, path});
    }
    // Where the first step of this kind on `path` (any path when empty) was taken, or -1.
    qsizetype first(QN7DoneMoveHooks::Op op, const QString &path = {}, qsizetype from = 0)
    {
        QMutexLocker lock(&mutex);
        for (qsizetype i = from; i < ops.size(); ++i)
            if (ops.at(i).first == op && (path.isEmpty() || ops.at(i).second == path))
                return i;
        return -1;
    }
    qsizetype last(QN7DoneMoveHooks::Op op, const QString &path = {})
    {
        QMutexLocker lock(&mutex);
        for (qsizetype i = ops.size() - 1; i >= 0; --i)
            if (ops.at(i).first == op && (path.isEmpty() || ops.at(i).second == path))
                return i;
        return -1;
    }
    void start()
    {
        {
            QMutexLocker lock(&mutex);
            ops.clear();
        }
        QN7DoneMoveHooks::opHook().store(&hook);
    }
    // Records while moves go across file systems, until the guard it gives goes.
    [[nodiscard]] auto startAcross()
    {
        QN7DoneMoveHooks::moveAcross().store(true);
        start();
        return qScopeGuard([] {
            QN7DoneMoveHooks::moveAcross().store(false);
            QN7DoneMoveHooks::opHook().store(nullptr);
        });
    }
};

QList<QN7DoneMove::Job> photoJobs(const QString &up, const QString &done, const QStringList &rels)
{
    QList<QN7DoneMove::Job> jobs;
    for (const QString &rel : rels) {
        write(up + '/' + rel, rel.toUtf8());
        jobs << QN7DoneMove::Job{{File{up + '/' + rel, rel, QN7ItemKind::photo, identityOf(up + '/' + rel)}},
                                 done,
                                 QN7DoneCollision::keepBoth};
    }
    return jobs;
}

} // namespace

// Across file systems the two folders commit apart: an original whose removal reached the disk
// before its copy's rename would leave a later start only the temporary. Every folder that
// received a copy is synced before the first original goes; the removals are left to whoever
// lets the record go (removedFrom), which is still there.
void TestQN7DoneMove::acrossFileSystemsTheDoneFoldersAreSyncedBeforeAnyOriginalGoes()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    QList<QN7DoneMove::Job> jobs = photoJobs(up, done, {"a.jpg", "2024/b.jpg", "c.jpg"});
    jobs << QN7DoneMove::Job{clipPair(up, "movie", "thumb"), done, QN7DoneCollision::keepBoth};
    RecordedOps &ops = RecordedOps::shared();
    const auto reset = ops.startAcross();
    const QList<QN7DoneMove::Result> r = QN7DoneMove::runBatch(jobs, journal);
    for (const QN7DoneMove::Result &result : r)
        QVERIFY2(result.moved(), qPrintable(result.error));

    const qsizetype firstRemoval = ops.first(QN7DoneMoveHooks::Op::originalRemoved);
    QVERIFY(firstRemoval >= 0);
    for (const QString &folder : {done, done + "/2024"}) {
        const qsizetype synced = ops.first(QN7DoneMoveHooks::Op::folderSynced, folder);
        QVERIFY2(synced >= 0 && synced < firstRemoval, qPrintable(folder));
    }
    const QMap<QString, QByteArray> moved{{"a.jpg", "a.jpg"},
                                          {"2024/b.jpg", "2024/b.jpg"},
                                          {"c.jpg", "c.jpg"},
                                          {"clip.mp4", "movie"},
                                          {"clip.mp4.jpg", "thumb"}};
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        QVERIFY2(ops.first(QN7DoneMoveHooks::Op::originalRemoved, up + '/' + it.key()) >= 0, qPrintable(it.key()));
        QVERIFY(!QFile::exists(up + '/' + it.key()));
        QCOMPARE(read(done + '/' + it.key()), it.value());
    }
    // The removals get no sync here, and the record is kept for the done records.
    QCOMPARE(ops.first(QN7DoneMoveHooks::Op::folderSynced, up, firstRemoval), -1);
    QCOMPARE(ops.first(QN7DoneMoveHooks::Op::recordReleased), -1);
    for (const QN7DoneMove::Result &result : r)
        QCOMPARE(result.removedFrom, (QStringList{up, up + "/2024"}));
    QCOMPARE(TestFiles::moveRecordsIn(journal).size(), 1);
}

// A job of a batch that cannot go whole goes back alone; the record lets go of it only once its
// way back is on disk: its copy removed from done, its files back in forUpload.
void TestQN7DoneMove::aJobThatWentBackIsSyncedBeforeTheRecordLetsItGo()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    QList<QN7DoneMove::Job> jobs = photoJobs(up, done, {"a.jpg"});
    write(done + "/clip.mp4.jpg/blocks.txt", "a folder in the thumbnail's place");
    jobs << QN7DoneMove::Job{clipPair(up, "movie", "thumb"), done, QN7DoneCollision::replace};
    RecordedOps &ops = RecordedOps::shared();
    const auto reset = ops.startAcross();
    const QList<QN7DoneMove::Result> r = QN7DoneMove::runBatch(jobs, journal);
    QVERIFY(r.at(0).moved());
    QVERIFY(!r.at(1).moved());
    QCOMPARE(read(up + "/clip.mp4"), "movie");
    QVERIFY(!QFile::exists(done + "/clip.mp4"));

    // The first record goes when the one without the movie is written.
    const qsizetype released = ops.first(QN7DoneMoveHooks::Op::recordReleased);
    QVERIFY(released >= 0);
    const qsizetype removal = ops.first(QN7DoneMoveHooks::Op::originalRemoved, up + "/a.jpg");
    QVERIFY(removal >= 0 && removal < released);
    for (const QString &folder : {done, up}) {
        const qsizetype synced = ops.first(QN7DoneMoveHooks::Op::folderSynced, folder, removal);
        QVERIFY2(synced >= 0 && synced < released, qPrintable(folder));
    }
    const auto kept = QN7MoveJournal::decodeJobs(TestFiles::read(r.at(0).intent->path()));
    QVERIFY(kept);
    QCOMPARE(kept->size(), 1);
    QCOMPARE(kept->first().first().source, up + "/a.jpg");
}

// A folder's own entry lives in its parent: a copy renamed into a folder the move just made is
// on disk only once that parent is synced too, and that comes before the original goes.
void TestQN7DoneMove::aNewDoneSubfolderIsSyncedInItsParentBeforeTheOriginalGoes()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    QVERIFY(QDir().mkpath(done));
    const QList<QN7DoneMove::Job> jobs = photoJobs(up, done, {"2024/05/b.jpg"});
    RecordedOps &ops = RecordedOps::shared();
    const auto reset = ops.startAcross();
    const QList<QN7DoneMove::Result> r = QN7DoneMove::runBatch(jobs, journal);
    QVERIFY2(r.first().moved(), qPrintable(r.first().error));
    const qsizetype removal = ops.first(QN7DoneMoveHooks::Op::originalRemoved, up + "/2024/05/b.jpg");
    QVERIFY(removal >= 0);
    for (const QString &folder : {done, done + "/2024", done + "/2024/05"}) {
        const qsizetype synced = ops.first(QN7DoneMoveHooks::Op::folderSynced, folder);
        QVERIFY2(synced >= 0 && synced < removal, qPrintable(folder));
    }
}

namespace {
QString unsyncable;
bool failsFor(const QString &folder)
{
    return folder == unsyncable;
}
} // namespace

// A done folder whose sync fails may not hold the copy after a power cut: the original stays in
// forUpload, and the move fails with the reason (the job is sent again, as after any failed
// move). A job whose folder synced goes on.
void TestQN7DoneMove::aDoneFolderThatCannotBeSyncedKeepsTheOriginal()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done", journal = dir.path() + "/journal";
    const QList<QN7DoneMove::Job> jobs = photoJobs(up, done, {"a.jpg", "2024/b.jpg"});
    unsyncable = done + "/2024";
    QN7DoneMoveHooks::syncFailsHook().store(&failsFor);
    const auto noFailures = qScopeGuard([] { QN7DoneMoveHooks::syncFailsHook().store(nullptr); });
    RecordedOps &ops = RecordedOps::shared();
    const auto reset = ops.startAcross();
    const QList<QN7DoneMove::Result> r = QN7DoneMove::runBatch(jobs, journal);
    QVERIFY(r.at(0).moved());
    QVERIFY(!r.at(1).moved());
    QCOMPARE(r.at(1).error, QString::fromLocal8Bit(strerror(EIO)));
    QCOMPARE(read(up + "/2024/b.jpg"), "2024/b.jpg");
    QVERIFY(!QFile::exists(done + "/2024/b.jpg"));
    QCOMPARE(ops.first(QN7DoneMoveHooks::Op::originalRemoved, up + "/2024/b.jpg"), -1);
    QVERIFY(!QFile::exists(up + "/a.jpg"));
    QCOMPARE(read(done + "/a.jpg"), "a.jpg");
    // b.jpg's way back (its copy removed from 2024) cannot be synced either: a power cut could
    // still undo it, so the record keeps that job beside the one that finished, and whoever lets
    // the record go syncs 2024 first (and keeps the record while that fails).
    const auto kept = QN7MoveJournal::decodeJobs(TestFiles::read(r.at(0).intent->path()));
    QVERIFY(kept);
    QCOMPARE(kept->size(), 2);
    QCOMPARE(kept->first().first().rel, QString("a.jpg"));
    QCOMPARE(kept->last().first().rel, QString("2024/b.jpg"));
    QCOMPARE(r.at(0).intentJob, 0);
    QVERIFY(r.at(0).removedFrom.contains(done + "/2024"));
}

void TestQN7DoneMove::aFileGoneBeforeItsMoveIsSaidToBeGone_data()
{
    QTest::addColumn<bool>("sentKnown"); // the move knows what was sent, or takes the file as it is
    QTest::addColumn<bool>("across");
    for (const bool sentKnown : {true, false})
        for (const bool across : {false, true})
            QTest::addRow("%s%s", sentKnown ? "sent known" : "sent not known", across ? ", across" : "")
                << sentKnown << across;
}

// Deleted or renamed by the person while it waited for its move: the move says which file is no
// longer there, as no failure, and nothing of the job lies in done.
void TestQN7DoneMove::aFileGoneBeforeItsMoveIsSaidToBeGone()
{
    QFETCH(bool, sentKnown);
    QFETCH(bool, across);
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    write(up + "/clip.mp4", "movie");
    write(up + "/clip.mp4.jpg", "thumb");
    const QList<File> files{
        File{up + "/clip.mp4", "clip.mp4", QN7ItemKind::movie, sentKnown ? identityOf(up + "/clip.mp4") : std::nullopt},
        File{up + "/clip.mp4.jpg", "clip.mp4.jpg", QN7ItemKind::movieThumbnail,
             sentKnown ? identityOf(up + "/clip.mp4.jpg") : std::nullopt}};
    QVERIFY(QFile::rename(up + "/clip.mp4.jpg", up + "/renamed.jpg"));
    QN7DoneMoveHooks::moveAcross().store(across);
    const auto reset = qScopeGuard([] { QN7DoneMoveHooks::moveAcross().store(false); });
    const QN7DoneMove::Result r = QN7DoneMove::run(files, done, QN7DoneCollision::keepBoth, dir.path() + "/journal");
    QCOMPARE(r.gone, QString("clip.mp4.jpg"));
    QCOMPARE(r.error, QString());
    QVERIFY(!r.moved());
    QCOMPARE(r.putBack, QStringList());
    QCOMPARE(read(up + "/clip.mp4"), "movie");
    QCOMPARE(QDir(done).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(TestFiles::moveRecordsIn(dir.path() + "/journal"), QStringList());
}

namespace {
QSemaphore lanesEntered;
QSemaphore lanesMayGo;
QString lanesPath;

void holdLanes(QN7DoneMoveHooks::Step step, const QString &path)
{
    if (step != QN7DoneMoveHooks::Step::started || !path.startsWith(lanesPath))
        return;
    lanesEntered.release();
    lanesMayGo.acquire();
}
} // namespace

// Both lanes busy (a long copy of a movie, a stream of photos): work posted to the move pool (a
// used record let go, to be used again as a spare) still runs at once.
void TestQN7DoneMove::busyLanesNeverHoldTheMovePool()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    lanesPath = up;
    lanesEntered.acquire(lanesEntered.available());
    QN7DoneMoveHooks::hook().store(&holdLanes);
    std::atomic<int> moved{0};
    const auto release = qScopeGuard([&moved] {
        lanesMayGo.release(2);
        QTRY_COMPARE_WITH_TIMEOUT(moved.load(), 2, 30000);
        QN7DoneMoveHooks::hook().store(nullptr);
    });
    for (const auto kind : {QN7ItemKind::photo, QN7ItemKind::movie}) {
        const QString name = kind == QN7ItemKind::movie ? "clip.mp4" : "a.jpg";
        write(up + '/' + name, "file");
        QN7MoveLane::forKind(kind).submit(QN7DoneMove::Job{{File{up + '/' + name, name, kind}}, done},
                                          dir.path() + "/journal", [&moved](const QN7DoneMove::Result &) { ++moved; });
    }
    QVERIFY(lanesEntered.tryAcquire(2, 30000));

    const auto ran = std::make_shared<std::atomic<bool>>(false);
    WorkerPools::start(WorkerPools::Pool::move, [ran] { *ran = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ran->load(), 30000);
    QCOMPARE(moved.load(), 0); // the lanes were held all along
}

QTEST_GUILESS_MAIN(TestQN7DoneMove)
#include "tst_QN7DoneMove.moc"
