#include "QN7DoneIndex.h"
#include "QN7ImportHooks.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"
#include "UploaderModel.h"

#include <QtTest>

#include <atomic>

namespace {

// Holds every import before it copies a file while `held` is set; `reached` counts the files
// that came to the hold.
std::atomic<bool> held{false};
std::atomic<int> reached{0};
void holdImport(const QString &)
{
    ++reached;
    while (held.load())
        QThread::msleep(5);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

Q_DECLARE_METATYPE(QN7UploadCounts)
Q_DECLARE_METATYPE(FolderCounts)

class TestUploaderModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the tray, the launch bubble and the close dialog say of a station's published counts:
    // files being sent still wait, a thumbnail waiting for its movie waits, a failed file is
    // failed and nothing else, and an unreadable folder has no numbers to trust.
    void whatWaitsIsOneRule_data()
    {
        QTest::addColumn<QN7UploadCounts>("published");
        QTest::addColumn<FolderCounts>("expected");
        const auto counts = [](int sending, int waiting, int failed, int lone, bool unreadable) {
            return QN7UploadCounts{sending, waiting, failed, lone, unreadable};
        };
        QTest::newRow("nothing") << counts(0, 0, 0, 0, false) << FolderCounts{};
        QTest::newRow("sending and queued") << counts(1, 2, 0, 0, false) << FolderCounts{3, 0, false};
        QTest::newRow("a thumbnail waiting for its movie") << counts(0, 1, 0, 1, false) << FolderCounts{2, 0, false};
        QTest::newRow("failed apart") << counts(0, 2, 1, 0, false) << FolderCounts{2, 1, false};
        QTest::newRow("unreadable") << counts(0, 2, 0, 0, true) << FolderCounts{2, 0, true};
    }
    void whatWaitsIsOneRule()
    {
        QFETCH(QN7UploadCounts, published);
        QTEST(UploaderModel::folderCounts(published), "expected");
    }

    // A fresh installation: one set "qn7", its station with the set's settings and the done
    // index in the data folder, and nothing to send.
    void freshModelHasTheOneSet()
    {
        // The station checks the account at once: aim it at a closed port on loopback, never at
        // the built-in placeholder host, so the test sends nothing off this machine.
        SettingsStore::shared().setValue(QStringLiteral("prefUploadSet_qn7_BaseURL"),
                                         QStringLiteral("http://127.0.0.1:9"));
        UploaderModel model;
        QCOMPARE(model.sets(), (QList<UploadSet>{{QStringLiteral("qn7"), QStringLiteral("qn7")}}));
        QCOMPARE(model.stations().keys(), QStringList{QStringLiteral("qn7")});
        QN7UploadStation &station = model.firstStation();
        QCOMPARE(station.setID(), QStringLiteral("qn7"));
        QVERIFY(station.checksAccount());
        QCOMPARE(station.prefs().keyPrefix(), QStringLiteral("prefUploadSet_qn7_"));
        QCOMPARE(station.prefs().account(), QStringLiteral("kestrovane"));
        QCOMPARE(station.prefs().locationID(), QStringLiteral("QUILLMAP"));
        QCOMPARE(station.doneIndex()->fileURL().toLocalFile(),
                 qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/VellHttpUploader/DoneIndex-qn7.json"));
        QCOMPARE(model.folderCounts(), FolderCounts{});
        QCOMPARE(model.sendingCount(), 0);
    }

    // A file handed over from outside while a drop on the window is still being added waits for
    // that import to end and is added then, instead of being turned away.
    void outsideFilesWaitForTheRunningImport()
    {
        SettingsStore::shared().setValue(QStringLiteral("prefUploadSet_qn7_BaseURL"),
                                         QStringLiteral("http://127.0.0.1:9"));
        SettingsStore::shared().setValue(QStringLiteral("prefUploadSet_qn7_IsRunning"), false);
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString dropped = outside.filePath(QStringLiteral("dropped.jpg"));
        const QString opened = outside.filePath(QStringLiteral("opened.jpg"));
        QVERIFY(writeFile(dropped, QByteArray("\xff\xd8\xff\xe0 dropped", 12)));
        QVERIFY(writeFile(opened, QByteArray("\xff\xd8\xff\xe0 opened", 11)));

        UploaderModel model;
        QN7UploadStation &station = model.firstStation();
        const QString folder = station.queue()->config().forUploadFolder.toLocalFile();
        QN7ImportHooks::beforeCopy().store(&holdImport);
        held = true;
        const auto release = qScopeGuard([] {
            held = false;
            QN7ImportHooks::beforeCopy().store(nullptr);
        });
        // The window's drop.
        station.addFiles({QUrl::fromLocalFile(dropped)});
        QTRY_COMPARE_WITH_TIMEOUT(reached.load(), 1, 20000);
        QVERIFY(station.importState().has_value());

        model.receive({QUrl::fromLocalFile(opened)});
        QCoreApplication::processEvents();
        QCOMPARE(reached.load(), 1);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/opened.jpg")));
        QVERIFY(!station.importMessage().value_or(QString()).contains(QStringLiteral("Still adding files")));

        held = false;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + QStringLiteral("/opened.jpg")), 20000);
        QVERIFY(QFile::exists(folder + QStringLiteral("/dropped.jpg")));
        QCOMPARE(reached.load(), 2);
    }
};

QTEST_GUILESS_MAIN(TestUploaderModel)
#include "tst_UploaderModel.moc"
