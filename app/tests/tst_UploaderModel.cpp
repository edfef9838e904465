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

QN7UploadItem row(QN7ItemKind kind, QN7ItemState state)
{
    QN7UploadItem item;
    item.kind = kind;
    item.state = state;
    return item;
}

} // namespace

class TestUploaderModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void countsOfAMixedQueue()
    {
        using K = QN7ItemKind;
        using S = QN7ItemState;
        const QList<QN7UploadItem> rows{row(K::photo, S::failed(QStringLiteral("HTTP 500"))),
                                        row(K::movie, S::uploading()), row(K::photo, S::done()),
                                        row(K::movieThumbnail, S::waitingForMovie())};
        QCOMPARE(UploaderModel::waitingCount(rows), 3);
        QCOMPARE(UploaderModel::sendingCount(rows), 1);
    }

    // Thumbnails wait only for their movie and never count as sending; every unfinished photo
    // or movie waits.
    void thumbnailsAndUnfinishedRows()
    {
        using K = QN7ItemKind;
        using S = QN7ItemState;
        const QList<QN7UploadItem> rows{row(K::movieThumbnail, S::uploading()),
                                        row(K::movieThumbnail, S::queued()),
                                        row(K::movieThumbnail, S::done()),
                                        row(K::photo, S::waitingForThumbnail()),
                                        row(K::movie, S::queued()),
                                        row(K::photo, S::uploading())};
        QCOMPARE(UploaderModel::waitingCount(rows), 3);
        QCOMPARE(UploaderModel::sendingCount(rows), 1);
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
        QCOMPARE(model.waitingCount(), 0);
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
