/*
 * Checks which file manager call a path leads to and what the callback reports. A TestFileManager
 * on the session bus records method and paths: an existing file gives ShowItems, a missing one
 * ShowFolders on the nearest folder that exists. Two tests create no file manager and expect the
 * callback to say false.
 */
#include "FileManagerReveal.h"
#include "TestFileManager.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

// Runs on the private session bus the test runner gives every test.
class tst_FileManagerReveal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void existingFileIsShownSelected()
    {
        TestFileManager fm;
        QVERIFY(fm.isRegistered());
        QTemporaryDir dir;
        // A space and a # both need escaping in a file URI; a bare # would cut the path off as a
        // fragment.
        const QString file = dir.filePath(QStringLiteral("a b#1.jpg"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        bool answered = false, via = false;
        FileManagerReveal::reveal(file, [&](bool v) {
            answered = true;
            via = v;
        });
        QVERIFY(fm.waitForCalls(1));
        // The recorded call and the callback are separate events, so both are waited for before
        // the answer is read.
        QTRY_VERIFY(answered);
        QVERIFY(via);
        QCOMPARE(fm.calls().at(0).method, QStringLiteral("ShowItems"));
        QCOMPARE(fm.calls().at(0).paths, QStringList{file});
    }

    void missingFileOpensItsNearestFolder()
    {
        TestFileManager fm;
        QTemporaryDir dir;
        // Neither "gone" nor "deeper" exists, so the search climbs from the file past both and
        // ends at the temporary folder.
        FileManagerReveal::reveal(dir.filePath(QStringLiteral("gone/deeper/x.jpg")));
        QVERIFY(fm.waitForCalls(1));
        QCOMPARE(fm.calls().at(0).method, QStringLiteral("ShowFolders"));
        QCOMPARE(fm.calls().at(0).paths, QStringList{QDir::cleanPath(dir.path())});
    }

    void openFolderShowsItsContents()
    {
        TestFileManager fm;
        QTemporaryDir dir;
        FileManagerReveal::openFolder(dir.path());
        QVERIFY(fm.waitForCalls(1));
        QCOMPARE(fm.calls().at(0).method, QStringLiteral("ShowFolders"));
    }

    void withoutAFileManagerTheAnswerSaysSo()
    {
        QTemporaryDir dir;
        // Starts as true, so that the false checked below can only come from the callback.
        bool answered = false, via = true;
        FileManagerReveal::reveal(dir.path(), [&](bool v) {
            answered = true;
            via = v;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QVERIFY(!via);
    }

    void relativeAndEmptyPathsDoNothing()
    {
        bool answered = false, via = true;
        FileManagerReveal::reveal(QStringList{QString(), QStringLiteral("relative/x")}, [&](bool v) {
            answered = true;
            via = v;
        });
        // Checked without waiting: with no usable path the callback must have run before reveal
        // returns.
        QVERIFY(answered);
        QVERIFY(!via);
    }
};

QTEST_MAIN(tst_FileManagerReveal)
#include "tst_FileManagerReveal.moc"
