#include "QN7DoneMove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/time.h>

using File = QN7DoneMove::File;

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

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

} // namespace

class TestQN7DoneMove : public QObject {
    Q_OBJECT

private slots:
    void keepsTheSubfolder();
    void replaceRenamesOverTheOldFile();
    void replaceNeverRemovesAFolder();
    void keepBothNumbers_data();
    void keepBothNumbers();
    void keepBothGivesAPairOneNumber();
    void failureOfOneFileLeavesItInPlace();
    void acrossFileSystemsCopiesAndKeepsTheTime();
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
    const auto r = QN7DoneMove::run({File{up + "/a.jpg", "a.jpg", QN7ItemKind::photo}}, done,
                                    QN7DoneCollision::replace);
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
    const auto r = QN7DoneMove::run({File{up + "/a.jpg", "a.jpg", QN7ItemKind::photo}}, done,
                                    QN7DoneCollision::replace);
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
    QTest::newRow("free") << QStringList{} << QStringList{} << "a.jpg" << "a.jpg" << qint64(0);
    QTest::newRow("taken") << QStringList{"a.jpg"} << QStringList{} << "a.jpg" << "a-1.jpg" << qint64(1);
    QTest::newRow("next waits beside") << QStringList{"a.jpg"} << QStringList{"a-1.jpg"} << "a.jpg" << "a-2.jpg" << qint64(2);
    QTest::newRow("numbered from its base") << QStringList{"IMG-3.jpg"} << QStringList{} << "IMG-3.jpg" << "IMG-1.jpg" << qint64(1);
    QTest::newRow("a folder counts") << QStringList{"a.jpg/", "a-1.jpg"} << QStringList{} << "a.jpg" << "a-2.jpg" << qint64(2);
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
    const auto r = QN7DoneMove::run({File{up + "/" + name, name, QN7ItemKind::photo}}, done,
                                    QN7DoneCollision::keepBoth);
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

void TestQN7DoneMove::failureOfOneFileLeavesItInPlace()
{
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    write(up + "/clip.mp4", "m");
    const auto r = QN7DoneMove::run({File{up + "/clip.mp4", "clip.mp4", QN7ItemKind::movie},
                                     File{up + "/clip.mp4.jpg", "clip.mp4.jpg", QN7ItemKind::movieThumbnail}},
                                    done, QN7DoneCollision::keepBoth);
    QCOMPARE(r.error, QString::fromLocal8Bit(strerror(ENOENT)));
    QCOMPARE(r.destinations.at(0), std::optional<QString>(done + "/clip.mp4"));
    QCOMPARE(r.destinations.at(1), std::nullopt);
}

void TestQN7DoneMove::acrossFileSystemsCopiesAndKeepsTheTime()
{
    QTemporaryDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/qn7-done-XXXXXX"));
    if (!other.isValid() || deviceOf(other.path()) == deviceOf(dir.path()))
        QSKIP("needs a second file system at /dev/shm");
    const QString up = dir.path() + "/up", done = other.path() + "/done";
    write(up + "/sub/a.jpg", QByteArray(3 * 1024 * 1024 + 17, 'p'));
    struct timeval times[2] = {{1000000000, 0}, {1200000000, 500000}};
    QCOMPARE(::utimes(QFile::encodeName(up + "/sub/a.jpg").constData(), times), 0);
    write(done + "/sub/a.jpg", "old");

    const auto r = QN7DoneMove::run({File{up + "/sub/a.jpg", "sub/a.jpg", QN7ItemKind::photo}}, done,
                                    QN7DoneCollision::replace);
    QCOMPARE(r.error, QString());
    QVERIFY(!QFile::exists(up + "/sub/a.jpg"));
    QCOMPARE(read(done + "/sub/a.jpg"), QByteArray(3 * 1024 * 1024 + 17, 'p'));
    QCOMPARE(QFileInfo(done + "/sub/a.jpg").lastModified().toSecsSinceEpoch(), 1200000000);
    // Nothing half-copied is left beside it.
    QCOMPARE(QDir(done + "/sub").entryList(QDir::Files | QDir::Hidden), QStringList({"a.jpg"}));

    // keepBoth across file systems refuses the taken name and numbers instead.
    write(up + "/sub/a.jpg", "second");
    const auto r2 = QN7DoneMove::run({File{up + "/sub/a.jpg", "sub/a.jpg", QN7ItemKind::photo}}, done,
                                     QN7DoneCollision::keepBoth);
    QCOMPARE(r2.error, QString());
    QCOMPARE(r2.number, 1);
    QCOMPARE(read(done + "/sub/a-1.jpg"), "second");
}

QTEST_GUILESS_MAIN(TestQN7DoneMove)
#include "tst_QN7DoneMove.moc"
