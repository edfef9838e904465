#include "QN7DoneIndex.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"
#include "UploaderModel.h"

#include <QtTest>

namespace {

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
};

QTEST_GUILESS_MAIN(TestUploaderModel)
#include "tst_UploaderModel.moc"
