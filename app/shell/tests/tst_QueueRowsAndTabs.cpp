// The queue section of the main window over a real station: rows that change group while photos
// start sending keep their pictures and sizes in every frame, a tab pressed the way a screen
// reader presses it leaves the focus on a control that shows, and a file that doneUpload could
// not take waits until the person mends it and presses Rescan.

#include "FrontSide.h"
#include "MainWindow.h"
#include "MonitorRig.h"
#include "PillTabs.h"
#include "ProbeTestServer.h"
#include "QN7DoneSelection.h"
#include "QN7DoneTab.h"
#include "QN7ForUploadsList.h"
#include "QN7ForUploadsModel.h"
#include "QN7QueueRow.h"
#include "QN7RowSizes.h"
#include "QN7UploadQueueSection.h"
#include "QN7UploadStation.h"
#include "ReduceMotion.h"
#include "TestHttpServer.h"
#include "TestStation.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

struct Fixture : TestStation {
    MonitorRig rig{MonitorRig::loopbackConfiguration(ProbeTestServer::closedPort())};
    MainWindow *window = nullptr;

    explicit Fixture(const QVariantMap &settings = {}) : TestStation(settings)
    {
        QN7UploadStation *s = station.get();
        window = new MainWindow(
            s, &rig.status, [s](QWidget *parent) { return new FrontSide(s, parent); }, &store);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    ~Fixture() { delete window; }
    QN7UploadQueueSection *queue() const { return static_cast<FrontSide *>(window->uploadPage())->queueSection(); }
    bool show()
    {
        window->resize(680, 760);
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }
};

// A photo of one flat colour, so that its thumbnail is told from the grey placeholder.
void writePhoto(const QString &path, const QColor &colour)
{
    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "JPG", 95));
}

bool isRed(QRgb c)
{
    return qRed(c) > qGreen(c) + 90 && qRed(c) > qBlue(c) + 90;
}

// Presses the tab at index as a screen reader does: through the tab's accessible action.
void pressTab(PillTabs *tabs, int index)
{
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(tabs);
    QVERIFY(list);
    QAccessibleInterface *tab = list->child(index);
    QVERIFY(tab);
    QVERIFY(tab->actionInterface());
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

QPushButton *buttonNamed(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class tst_QueueRowsAndTabs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsChangingGroupKeepTheirPicturesAndSizes_data();
    void rowsChangingGroupKeepTheirPicturesAndSizes();
    void aTabPressedByAScreenReaderLeavesTheFocusShown_data();
    void aTabPressedByAScreenReaderLeavesTheFocusShown();
    void aFileDoneCannotTakeGoesAgainWhenRescanIsPressed();
};

void tst_QueueRowsAndTabs::rowsChangingGroupKeepTheirPicturesAndSizes_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("motion") << false;
    QTest::newRow("reduce motion") << true;
}

// Six photos wait, each drawn with its picture and size; Start moves the first ones to
// "Sending" (held at the server) and every other row under a new "Waiting" header, then answers
// come and the next ones start. In every frame meanwhile, each row in view shows its picture and
// its size.
void tst_QueueRowsAndTabs::rowsChangingGroupKeepTheirPicturesAndSizes()
{
    QFETCH(bool, reduceMotion);
    ReduceMotion::setEnabled(reduceMotion);
    TestHttpServer server;
    QVERIFY(server.isListening());
    server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
    server.setHoldAnswers(true);
    Fixture f({{"BaseURL", server.url().toString()}});
    QStringList paths;
    for (int i = 1; i <= 6; ++i) {
        paths << f.dir.filePath(QStringLiteral("up/TT01_%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        writePhoto(paths.last(), Qt::red);
    }
    f.station->refresh();
    QVERIFY(f.show());
    QN7ForUploadsList *list = f.queue()->forUploadsList();
    QN7ForUploadsModel *model = list->model();
    QListView *view = list->view();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 6, 10000);

    // What a frame shows now: for each row in view, whether its picture and its size are drawn.
    // A failure names the row and what it lacks.
    const auto frameFault = [&]() -> QString {
        // The rows where the view lays them out, then the frame drawn over that layout.
        struct Shown {
            QN7QueueRow row;
            QRect rect;
        };
        QList<Shown> shown;
        const QRect viewport = view->viewport()->rect();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QN7ForUploadsModel::Entry &e = model->entries().at(r);
            const QRect rect = view->visualRect(model->index(r));
            if (e.kind == QN7ForUploadsModel::Entry::Kind::row && viewport.contains(rect))
                shown << Shown{e.row, rect};
        }
        const QImage frame = view->viewport()->grab().toImage();
        const qreal dpr = frame.devicePixelRatio();
        for (const Shown &s : std::as_const(shown)) {
            const QPoint centre(s.rect.left() + 16, s.rect.center().y());
            const QRgb c = frame.pixel(int(centre.x() * dpr), int(centre.y() * dpr));
            if (!isRed(c))
                return QString("%1 at %2,%3 shows no picture (%4)")
                    .arg(s.row.item.fileName)
                    .arg(centre.x())
                    .arg(centre.y())
                    .arg(QColor(c).name());
            if (!list->sizes()->size(s.row.item.id, {s.row.item.id}))
                return s.row.item.fileName + " shows no size";
        }
        return {};
    };
    QTRY_COMPARE_WITH_TIMEOUT(frameFault(), QString(), 15000);

    // Each frame from Start on, until every photo has been sent.
    QElapsedTimer clock;
    clock.start();
    f.station->setRunning(true);
    bool sawSending = false;
    bool released = false;
    int frames = 0;
    while (model->rowCount() > 0 && clock.elapsed() < 30000) {
        QTest::qWait(5);
        const QString fault = frameFault();
        QVERIFY2(fault.isEmpty(), qPrintable(QString("after %1 ms: %2").arg(clock.elapsed()).arg(fault)));
        ++frames;
        sawSending = sawSending || (model->rowCount() > 0 &&
                                    model->entries().first().kind == QN7ForUploadsModel::Entry::Kind::sendingHeader);
        // The rows stay in their groups a while (the blink came about half a second after Start);
        // then the answers come, rows leave and the next photos start.
        if (!released && sawSending && clock.elapsed() > 1200) {
            released = true;
            server.setHoldAnswers(false);
            server.releaseHeld();
        }
    }
    QVERIFY(sawSending);
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(frames > 20);
    ReduceMotion::setEnabled(true);
}

void tst_QueueRowsAndTabs::aTabPressedByAScreenReaderLeavesTheFocusShown_data()
{
    QTest::addColumn<QString>("focusOn");
    QTest::newRow("Select All") << "Select All";
    QTest::newRow("Done") << "Done";
    QTest::newRow("the done list") << "";
}

// In the done list's select mode the focus is on one of its controls; a screen reader presses
// "forUploads", then "doneUploads". Select mode ends with the first press and its bar goes; the
// focus is then on a control in view, and Space there selects no row.
void tst_QueueRowsAndTabs::aTabPressedByAScreenReaderLeavesTheFocusShown()
{
    QFETCH(QString, focusOn);
    ReduceMotion::setEnabled(true);
    Fixture f;
    writePhoto(f.dir.filePath("done/b_001.jpg"), Qt::blue);
    writePhoto(f.dir.filePath("done/b_002.jpg"), Qt::blue);
    f.station->refresh();
    QVERIFY(f.show());
    QN7UploadQueueSection *section = f.queue();
    PillTabs *tabs = section->tabs();
    QN7DoneTab *done = section->doneTab();

    pressTab(tabs, 1);
    QTRY_COMPARE(section->shownList(), static_cast<QWidget *>(done));
    QTRY_COMPARE_WITH_TIMEOUT(done->listView()->model()->rowCount(), 2, 10000);
    section->selection()->setSelecting(true);
    QWidget *start = focusOn.isEmpty() ? static_cast<QWidget *>(done->listView()) : buttonNamed(done, focusOn);
    QVERIFY(start);
    QTRY_VERIFY(start->isVisible());
    start->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), start);

    pressTab(tabs, 0);
    QTRY_COMPARE(section->shownList(), static_cast<QWidget *>(section->forUploadsList()));
    QVERIFY(!section->selection()->isSelecting());
    QVERIFY(QApplication::focusWidget());
    QVERIFY2(QApplication::focusWidget()->isVisible(), QApplication::focusWidget()->metaObject()->className());

    pressTab(tabs, 1);
    QTRY_COMPARE(section->shownList(), static_cast<QWidget *>(done));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY2(
        focus->isVisible(),
        qPrintable(
            QString("focus on a hidden %1 \"%2\"").arg(focus->metaObject()->className()).arg(focus->accessibleName())));
    QVERIFY(focus == tabs || section->isAncestorOf(focus));
    // Space acts on what shows (the "Select" button may start select mode again): no row is
    // selected unseen.
    QTest::keyClick(focus, Qt::Key_Space);
    QTest::qWait(50);
    QVERIFY(section->selection()->ids().isEmpty());
}

// doneUpload/2024 is a plain file: forUpload/2024/Sub.jpg is sent once, its row says why it could
// not go into done and shows no next attempt. Rescan before the mend tries the move and holds the
// photo again; once the person removes the file and presses Rescan, the photo lands in
// doneUpload/2024. The service receives it once.
void tst_QueueRowsAndTabs::aFileDoneCannotTakeGoesAgainWhenRescanIsPressed()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
    Fixture f({{"BaseURL", server.url().toString()}});
    const QString blocking = f.dir.filePath(QStringLiteral("done/2024"));
    {
        QFile file(blocking);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a file where the subfolder should be");
    }
    QVERIFY(QDir().mkpath(f.dir.filePath(QStringLiteral("up/2024"))));
    writePhoto(f.dir.filePath(QStringLiteral("up/2024/Sub.jpg")), Qt::red);
    QVERIFY(f.show());
    f.station->setRunning(true);
    QN7ForUploadsModel *model = f.queue()->forUploadsList()->model();
    const QString reason = QStringLiteral("Uploaded, but move to done failed: ");
    const auto failedRow = [model]() -> std::optional<QN7QueueRow> {
        for (const QN7ForUploadsModel::Entry &e : model->entries())
            if (e.kind == QN7ForUploadsModel::Entry::Kind::row && e.row.item.state.kind() == QN7ItemState::Kind::failed)
                return e.row;
        return std::nullopt;
    };
    QTRY_VERIFY_WITH_TIMEOUT(failedRow(), 20000);
    QVERIFY2(failedRow()->item.state.message().startsWith(reason) &&
                 failedRow()->item.state.message().endsWith(blocking + QStringLiteral(" is not a folder")),
             qPrintable(failedRow()->item.state.message()));
    QCOMPARE(failedRow()->item.nextAttempt, std::nullopt);
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(f.logLines.filter(QStringLiteral("held (not sent again)")).size(), 1);

    QPushButton *rescan = buttonNamed(f.window, QStringLiteral("Rescan"));
    QVERIFY(rescan);
    QTest::mouseClick(rescan, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.logLines.filter(QStringLiteral("held (not sent again)")).size(), 2, 20000);
    QCOMPARE(server.requestCount(), 1);

    QVERIFY(QFile::remove(blocking));
    QTest::mouseClick(rescan, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.dir.filePath(QStringLiteral("done/2024/Sub.jpg"))), 20000);
    QCOMPARE(server.requestCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 0, 10000);
}

QTEST_MAIN(tst_QueueRowsAndTabs)
#include "tst_QueueRowsAndTabs.moc"
