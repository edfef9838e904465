// The station's own moves told apart from outside changes in the folder watches' reports: what a
// report must hold to count as the station's own, and how long a move is remembered.

#include "QN7OwnMoves.h"
#include "QN7UploadItem.h"

#include <QTest>

namespace {

// The two folders are only text here: no test creates them or reads a disk.
const QString up = QStringLiteral("/data/forUpload");
const QString done = QStringLiteral("/data/doneUpload");

// The id is the file's path in the done folder, while fileName is the name it had in the upload
// folder. They differ when a file was renamed on the move, as with a-1.jpg and a.jpg.
QN7UploadItem doneRow(const QString &inDone, const QString &fileName)
{
    QN7UploadItem row;
    row.id = done + QLatin1Char('/') + inDone;
    row.fileName = fileName;
    return row;
}

// Builds what a folder watch would report. With unknown set, the names can't be taken as the whole
// story.
FolderEntryChanges report(const QStringList &arrived, const QStringList &left, bool unknown = false)
{
    FolderEntryChanges c;
    for (const QString &n : arrived)
        c.addArrived(n);
    for (const QString &n : left)
        c.addLeft(n);
    c.unknown = unknown;
    return c;
}

} // namespace

class TestQN7OwnMoves : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reportsOfOwnMovesNeedNoRead_data();
    void reportsOfOwnMovesNeedNoRead();
    void aNameIsMatchedOnce();
    void movesAreForgottenInTime();
    void otherFoldersForgetEveryMove();
    void aFolderWhoseModeChangedIsReadAgain();
};

void TestQN7OwnMoves::aFolderWhoseModeChangedIsReadAgain()
{
    // The report names only the station's own move, but the folder may have become unreadable
    // with it: that is no own change.
    QN7OwnMoves own;
    // The done folder is given with a trailing slash here and without one in other tests; both
    // forms must work.
    own.setFolders(up, done + "/");
    own.noteDone({doneRow("a.jpg", "a.jpg")});
    // The names in both reports match the noted move exactly, so folderChanged alone is what turns
    // the answers to false.
    FolderEntryChanges upReport = report({}, {"a.jpg"});
    upReport.folderChanged = true;
    FolderEntryChanges doneReport = report({"a.jpg"}, {});
    doneReport.folderChanged = true;
    QVERIFY(!own.forUploadReportIsOnlyOwnMoves(upReport));
    QVERIFY(!own.doneReportIsOnlyOwnMoves(doneReport));
    // The mode alone, no name at all.
    FolderEntryChanges modeOnly;
    modeOnly.folderChanged = true;
    QVERIFY(!own.forUploadReportIsOnlyOwnMoves(modeOnly));
}

void TestQN7OwnMoves::reportsOfOwnMovesNeedNoRead_data()
{
    QTest::addColumn<QStringList>("moved");     // "path in done|name in forUpload"
    QTest::addColumn<QStringList>("upArrived"); // the upload folder's report
    QTest::addColumn<QStringList>("upLeft");
    QTest::addColumn<QStringList>("doneArrived"); // the done folder's report
    QTest::addColumn<QStringList>("doneLeft");
    QTest::addColumn<bool>("unknown");
    QTest::addColumn<bool>("upOwn");
    QTest::addColumn<bool>("doneOwn");

    QTest::newRow("a photo moved") << QStringList{"a.jpg|a.jpg"} << QStringList{} << QStringList{"a.jpg"}
                                   << QStringList{"a.jpg"} << QStringList{} << false << true << true;
    // The hidden temporary comes and goes in the done folder without ever being noted as a move.
    // Names that begin with a dot are passed over, so the report still counts as own.
    QTest::newRow("a pair, copied across file systems (hidden temporaries)")
        << QStringList{"clip.mp4|clip.mp4", "clip.mp4.jpg|clip.mp4.jpg"} << QStringList{}
        << QStringList{"clip.mp4", "clip.mp4.jpg"} << QStringList{".clip.mp4.part", "clip.mp4", "clip.mp4.jpg"}
        << QStringList{".clip.mp4.part"} << false << true << true;
    // Each folder is matched by its own name for the file: the done folder by a-1.jpg, the upload
    // folder by a.jpg.
    QTest::newRow("kept beside an older one under a new name")
        << QStringList{"a-1.jpg|a.jpg"} << QStringList{} << QStringList{"a.jpg"} << QStringList{"a-1.jpg"}
        << QStringList{} << false << true << true;
    // For 2024/b.jpg the done folder's report holds just the first part of the path, 2024. The
    // upload folder has nothing to report, and an empty report counts as own.
    QTest::newRow("from a subfolder: only the done folder sees its new subfolder")
        << QStringList{"2024/b.jpg|b.jpg"} << QStringList{} << QStringList{} << QStringList{"2024"} << QStringList{}
        << false << true << true;
    // One name that belongs to no move is enough to make the whole report foreign, even with the
    // move's own name beside it.
    QTest::newRow("a new file by hand beside the moves")
        << QStringList{"a.jpg|a.jpg"} << QStringList{"new.jpg"} << QStringList{"a.jpg"}
        << QStringList{"a.jpg", "byhand.jpg"} << QStringList{} << false << false << false;
    QTest::newRow("a file removed by hand")
        << QStringList{"a.jpg|a.jpg"} << QStringList{} << QStringList{"a.jpg", "gone.jpg"} << QStringList{"a.jpg"}
        << QStringList{"old.jpg"} << false << false << false;
    // Direction counts too: a move explains a name leaving the upload folder and arriving in the
    // done folder, not the reverse.
    QTest::newRow("the moved name came back by hand")
        << QStringList{"a.jpg|a.jpg"} << QStringList{"a.jpg"} << QStringList{"a.jpg"} << QStringList{"a.jpg"}
        << QStringList{"a.jpg"} << false << false << false;
    QTest::newRow("no move told") << QStringList{} << QStringList{} << QStringList{"a.jpg"} << QStringList{"a.jpg"}
                                  << QStringList{} << false << false << false;
    // The names match the move, but with events lost there may have been other changes, so the
    // folder has to be read.
    QTest::newRow("events lost") << QStringList{"a.jpg|a.jpg"} << QStringList{} << QStringList{"a.jpg"}
                                 << QStringList{"a.jpg"} << QStringList{} << true << false << false;
    QTest::newRow("only hidden names") << QStringList{} << QStringList{".x.jpg"} << QStringList{".x.jpg"}
                                       << QStringList{".y"} << QStringList{} << false << true << true;
}

void TestQN7OwnMoves::reportsOfOwnMovesNeedNoRead()
{
    QFETCH(QStringList, moved);
    QFETCH(QStringList, upArrived);
    QFETCH(QStringList, upLeft);
    QFETCH(QStringList, doneArrived);
    QFETCH(QStringList, doneLeft);
    QFETCH(bool, unknown);
    QN7OwnMoves own;
    own.setFolders(up, done + "/");
    QList<QN7UploadItem> rows;
    // Splits at the bar: "a-1.jpg|a.jpg" gives the path in done a-1.jpg and the upload name a.jpg.
    for (const QString &m : moved)
        rows << doneRow(m.section('|', 0, 0), m.section('|', 1));
    own.noteDone(rows);
    // Both questions go to the same object. The answer for one folder must not use up the name
    // expected in the other.
    QTEST(own.forUploadReportIsOnlyOwnMoves(report(upArrived, upLeft, unknown)), "upOwn");
    QTEST(own.doneReportIsOnlyOwnMoves(report(doneArrived, doneLeft, unknown)), "doneOwn");
}

void TestQN7OwnMoves::aNameIsMatchedOnce()
{
    QN7OwnMoves own;
    own.setFolders(up, done);
    own.noteDone({doneRow("a.jpg", "a.jpg")});
    // One move leaves two names to wait for: one leaving the upload folder, one arriving in the
    // done folder. Each report takes its own, down to 0.
    QCOMPARE(own.pending(), 2);
    QVERIFY(own.doneReportIsOnlyOwnMoves(report({"a.jpg"}, {})));
    QVERIFY(own.forUploadReportIsOnlyOwnMoves(report({}, {"a.jpg"})));
    QCOMPARE(own.pending(), 0);
    // The same names again, with no move told: someone else's.
    QVERIFY(!own.doneReportIsOnlyOwnMoves(report({"a.jpg"}, {})));
    QVERIFY(!own.forUploadReportIsOnlyOwnMoves(report({}, {"a.jpg"})));
}

void TestQN7OwnMoves::movesAreForgottenInTime()
{
    qint64 now = 1000;
    QN7OwnMoves own;
    // The test's clock is set before the move is noted, so the move's age is measured from 1000.
    own.setClock([&] { return now; });
    own.setFolders(up, done);
    own.noteDone({doneRow("a.jpg", "a.jpg")});
    // One millisecond before the limit the move still counts. The 2 ms added further down bring
    // its age to forgetAfterMs + 1, and the upload name, not yet matched, is gone.
    now += QN7OwnMoves::forgetAfterMs - 1;
    QVERIFY(own.doneReportIsOnlyOwnMoves(report({"a.jpg"}, {})));
    now += 2;
    // A report that never came, or came first, cannot hide a later change for long.
    QVERIFY(!own.forUploadReportIsOnlyOwnMoves(report({}, {"a.jpg"})));
    // The done name was matched and the upload name ran out, so nothing is left waiting.
    QCOMPARE(own.pending(), 0);
}

void TestQN7OwnMoves::otherFoldersForgetEveryMove()
{
    QN7OwnMoves own;
    own.setFolders(up, done);
    // The second id begins with the done folder's text but leads out of it through "..", so it
    // must add neither of its two names.
    own.noteDone({doneRow("a.jpg", "a.jpg"), doneRow("../elsewhere/b.jpg", "b.jpg")});
    QCOMPARE(own.pending(), 2); // the one outside the done folder is none of its moves
    // The same folder with a slash at the end is no change, so the moves are kept.
    own.setFolders(up, done + "/");
    QCOMPARE(own.pending(), 2);
    // A new done folder also drops the name awaited in the upload folder, although that folder
    // stayed the same.
    own.setFolders(up, "/data/other");
    QCOMPARE(own.pending(), 0);
}

QTEST_GUILESS_MAIN(TestQN7OwnMoves)
#include "tst_QN7OwnMoves.moc"
