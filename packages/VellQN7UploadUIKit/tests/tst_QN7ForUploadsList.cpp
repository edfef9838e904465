// The forUpload list widget over a real station on a temporary upload folder: the empty text,
// the footer summary, the height rule, row sizes read once per file, the countdown timer,
// the pinned header, "Show in File Manager" on a row, and the rows' pictures kept while rows move.

#include "Appearance.h"
#include "ByteCount.h"
#include "QN7ForUploadsList.h"
#include "QN7ForUploadsModel.h"
#include "QN7ListGroupHeader.h"
#include "QN7RowSizes.h"
#include "QN7Thumbnail.h"
#include "QN7UploadItemRow.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"
#include "StationFixture.h"
#include "TestFileManager.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
struct Fixture : StationFixture {
    Fixture()
    {
        up = dir.filePath("forUpload");
        done = dir.filePath("doneUpload");
        useLocalService();
        QDir().mkpath(done);
        make();
    }
};
} // namespace

class tst_QN7ForUploadsList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyThenFilledWithItsSummaryAndSizes()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Fixture f;
        QN7ForUploadsList list(f.station.get());
        list.resize(600, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(list.isShowingEmptyText());
        QVERIFY(!list.summaryLabel()->isVisible());

        TestFiles::write(f.up + "/a.mp4", QByteArray(1000, 'm'));
        TestFiles::write(f.up + "/a.mp4.jpg", QByteArray(200, 't'));
        TestFiles::write(f.up + "/b.jpg", QByteArray(300, 'b'));
        f.station->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(list.model()->rowCount(), 2, 10000);
        QVERIFY(!list.isShowingEmptyText());
        // The summary follows once a frame.
        QTRY_COMPARE(list.summaryLabel()->text(), QStringLiteral("1 photo · 1 movie · 3 files"));
        QVERIFY(list.summaryLabel()->isVisible());
        // The secondary texts follow the appearance.
        list.setPalette(Appearance::darkPalette());
        QCOMPARE(list.summaryLabel()->palette().color(QPalette::WindowText),
                 Appearance::darkPalette().color(QPalette::PlaceholderText));

        // Painting the rows reads their sizes, once per file: the movie with its thumbnail.
        list.view()->viewport()->repaint();
        QTRY_COMPARE_WITH_TIMEOUT(list.sizes()->reads(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(list.sizes()->size(f.up + "/a.mp4", {}), std::optional<qint64>(1200), 10000);
        list.view()->viewport()->repaint();
        QTest::qWait(100);
        QCOMPARE(list.sizes()->reads(), 2);
    }

    // A photo being sent shows one size: the code line's size is the file's, and the sending
    // text counts the same bytes, not the request's, which carries data.xml and the form's
    // headers besides the photo.
    void aSendingRowShowsOneSizeForItsFile()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QLocale en;
        Fixture f;
        f.server.setHoldAnswers(true);
        TestFiles::write(f.up + "/a.jpg", QByteArray(60'700, 'p'));
        QN7ForUploadsList list(f.station.get());
        list.resize(700, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        f.station->setRunning(true);
        // The whole request has gone out; the server holds its answer.
        QVERIFY(f.server.waitForRequests(1));
        QTRY_VERIFY_WITH_TIMEOUT(f.server.heldCount() == 1, 10000);
        const auto *row = qobject_cast<const QN7UploadItemRow *>(list.view()->itemDelegate());
        QVERIFY(row);
        const auto sendingRow = [&]() -> QModelIndex {
            for (int r = 0; r < list.model()->rowCount(); ++r)
                if (list.model()->entries().at(r).kind == QN7ForUploadsModel::Entry::Kind::row)
                    return list.model()->index(r);
            return {};
        };
        const QString size = ByteCount::text(60'700, en);
        QTRY_VERIFY_WITH_TIMEOUT(row->texts(sendingRow(), en).status == "100% · " + size + " of " + size, 10000);
        const std::optional<QN7Progress> request = f.station->queue()->progressObject(f.up + "/a.jpg")->progress();
        QVERIFY(request);
        // The request is larger than the photo: the test sees the two sizes apart.
        QVERIFY2(ByteCount::text(request->totalBytes, en) != size, qPrintable(QString::number(request->totalBytes)));
        QCOMPARE(row->texts(sendingRow(), en).code, "code a · " + size);
        f.server.releaseHeld();
        f.station->setRunning(false);
    }

    void heightRule()
    {
        Fixture f;
        for (int i = 0; i < 100; ++i)
            TestFiles::write(f.up + QString("/p%1.jpg").arg(i, 3, 10, QChar('0')), "x");
        f.station->refresh();
        QN7ForUploadsList list(f.station.get());
        list.resize(600, 900);
        list.show();
        QTRY_COMPARE_WITH_TIMEOUT(list.model()->rowCount(), 100, 10000);
        auto *stack = list.findChild<QStackedWidget *>();
        QTRY_COMPARE(stack->height(), 240);
        list.setListHeight(400);
        QTRY_COMPARE(stack->height(), 400);
    }

    void failedRowsCountDownAndHeadersPin()
    {
        Fixture f;
        f.server.setDefaultAnswer(TestHttpServer::Answer::plain(500));
        for (int i = 0; i < 30; ++i)
            TestFiles::write(f.up + QString("/p%1.jpg").arg(i, 2, 10, QChar('0')), "x");
        TestFiles::write(f.up + "/solo.mp4", "m");
        QN7ForUploadsList list(f.station.get());
        list.setListHeight(200);
        list.resize(600, 300);
        list.show();
        f.station->setRunning(true);
        // Failed rows wait for their next try: the 1 s timer runs.
        const QList<QTimer *> countdown = list.findChildren<QTimer *>();
        QTRY_VERIFY_WITH_TIMEOUT(list.model()->hasCountdowns(), 15000);
        bool running = false;
        for (QTimer *t : countdown)
            running = running || (t->interval() == 1000 && t->isActive());
        QVERIFY(running);

        // The station flags the movie as incomplete: the waiting header shows, pinned on top.
        QHash<QString, QN7HalfPairFlag> flags{{f.up + "/solo.mp4", QN7HalfPairFlag::incomplete}};
        list.model()->setHalfPairFlags(flags);
        // Every photo has been tried and failed: nothing sends until the retries are due.
        QTRY_VERIFY_WITH_TIMEOUT(list.model()->entries().first().kind != QN7ForUploadsModel::Entry::Kind::sendingHeader,
                                 20000);
        QCOMPARE(list.model()->entries().first().kind, QN7ForUploadsModel::Entry::Kind::waitingHeader);
        QCOMPARE(list.model()->entries().first().headerWarning, QStringLiteral("1 incomplete"));
        list.view()->scrollToBottom();
        QTRY_VERIFY(list.pinnedHeader()->isVisible());
        QVERIFY(list.pinnedHeader()->text().startsWith("Waiting · "));
        QCOMPARE(list.pinnedHeader()->warning(), QStringLiteral("1 incomplete"));
        QCOMPARE(list.pinnedHeader()->y(), 0);
        f.station->setRunning(false);
    }

    // Uploads held or paused: nothing is tried again, so a failed row says what it waits for
    // instead of counting down to "retrying now"; once the queue runs again, the countdown is back.
    void failedRowsWaitForTheHold()
    {
        Fixture f;
        f.server.setDefaultAnswer(TestHttpServer::Answer::plain(500));
        TestFiles::write(f.up + "/a.jpg", "x");
        QN7ForUploadsList list(f.station.get());
        list.resize(600, 300);
        list.show();
        f.station->setRunning(true);
        const auto spoken = [&list] {
            for (int r = 0; r < list.model()->rowCount(); ++r) {
                const QModelIndex index = list.model()->index(r);
                if (list.model()->entries().at(r).kind == QN7ForUploadsModel::Entry::Kind::row)
                    return index.data(Qt::AccessibleDescriptionRole).toString();
            }
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(spoken().startsWith("retrying: HTTP 500 — next try in "), 15000);

        f.station->hold(QStringLiteral("account / location not recognised (refused)"));
        QCOMPARE(spoken(), QStringLiteral("retrying: HTTP 500 — held — waits for the account / location"));
        f.station->release();
        QVERIFY2(!spoken().contains("held"), qPrintable(spoken()));
        f.station->setRunning(false);
        QTRY_COMPARE_WITH_TIMEOUT(spoken(), QStringLiteral("retrying: HTTP 500 — paused"), 15000);
    }

    // The thumbnails' sweep reads the rows where the view now has them, also right after the
    // rows moved twice within a frame: a header that went and came back leaves every picture of
    // a row on screen in place.
    void aSweepRightAfterRowsMovedKeepsThePicturesOnScreen()
    {
        Fixture f;
        for (int i = 0; i < 20; ++i)
            TestFiles::write(f.up + QString("/p%1.jpg").arg(i, 2, 10, QChar('0')), "x");
        TestFiles::write(f.up + "/solo.mp4", "m");
        f.station->refresh();
        QN7ForUploadsList list(f.station.get());
        list.setShowThumbnails(true);
        const QHash<QString, QN7HalfPairFlag> flags{{f.up + "/solo.mp4", QN7HalfPairFlag::incomplete}};
        list.resize(600, 600);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTRY_COMPARE_WITH_TIMEOUT(list.model()->rowCount(), 21, 10000);
        list.model()->setHalfPairFlags(flags);
        QCOMPARE(list.model()->rowCount(), 22);
        QListView *view = list.view();
        const int header = QN7ListGroupHeader::height(view->font()) + 6;
        constexpr int row = QN7UploadItemRow::rowHeight;
        QVERIFY2(header + 2 <= row, qPrintable(QString::number(header)));
        // Under the header, the fourth photo shows its top 2 px.
        list.setListHeight(header + 3 * row + 2);
        QTRY_COMPARE(view->viewport()->height(), header + 3 * row + 2);
        auto *thumbnails = view->findChild<QN7Thumbnail *>();
        QVERIFY(thumbnails);
        QTRY_VERIFY(thumbnails->picturesHeld() >= 4);
        QTest::qWait(100);
        thumbnails->sweep();
        const int held = thumbnails->picturesHeld();
        QVERIFY(held >= 4);

        // Without the header, the fourth photo lies below the viewport...
        list.model()->setHalfPairFlags({});
        QVERIFY(!view->visualRect(list.model()->index(4)).intersects(view->viewport()->rect()));
        // ... and with it again, on screen, where the sweep finds it.
        list.model()->setHalfPairFlags(flags);
        thumbnails->sweep();
        QCOMPARE(thumbnails->picturesHeld(), held);
        QVERIFY(view->visualRect(list.model()->index(4)).intersects(view->viewport()->rect()));
    }

    void showInFileManagerRevealsTheRowsFile()
    {
        TestFileManager fm;
        QVERIFY(fm.isRegistered());
        Fixture f;
        TestFiles::write(f.up + "/b.jpg", "b");
        f.station->refresh();
        QN7ForUploadsList list(f.station.get());
        list.resize(600, 300);
        list.show();
        QTRY_COMPARE_WITH_TIMEOUT(list.model()->rowCount(), 1, 10000);
        const QRect rowRect = list.view()->visualRect(list.model()->index(0));
        QTimer::singleShot(200, [] {
            QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu->actions().size(), 1);
            QCOMPARE(menu->actions().first()->text(), QStringLiteral("Show in File Manager"));
            menu->actions().first()->trigger();
            menu->close();
        });
        Q_EMIT list.view()->customContextMenuRequested(rowRect.center());
        QVERIFY(fm.waitForCalls(1));
        QCOMPARE(fm.calls().at(0).method, QStringLiteral("ShowItems"));
        QCOMPARE(fm.calls().at(0).paths, QStringList{f.up + "/b.jpg"});
    }
};

QTEST_MAIN(tst_QN7ForUploadsList)
#include "tst_QN7ForUploadsList.moc"
