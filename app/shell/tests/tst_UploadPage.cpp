// The upload page's own pieces over a real station on a temporary folder.

#include "AddFilesCommand.h"
#include "FrontSide.h"
#include "QN7ForUploadsList.h"
#include "QN7ForUploadsModel.h"
#include "QN7ImportRow.h"
#include "QN7QueueModel.h"
#include "QN7StationMessage.h"
#include "QN7UploadQueue.h"
#include "QN7UploadQueueSection.h"
#include "QN7UploadStation.h"
#include "RunPauseButton.h"
#include "SettingsStore.h"
#include "StatusLine.h"
#include "TestHttpServer.h"
#include "TestStation.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using Kind = QN7UploadHealth::Kind;
using Tone = StatusLine::Tone;

class TestUploadPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusText_data();
    void statusText();
    void runButtonFlipsTheWish();
    void importRowFollowsTheImport();
    void dropOverlayFollowsTheDrag();
    void addFilesCommandOpensTheChooser();
    void narrowWindowStacksTheDestination();
    void firstUploadsGoBeforeALongListFills();
    void stationReportShowsOnThePage();
    void failedFileReadsAsFailed();
};

void TestUploadPage::statusText_data()
{
    QTest::addColumn<StatusLine::Inputs>("in");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tone");
    auto in = [](bool on, int sending, int waiting, double speed, bool loaded, int today, Kind health) {
        StatusLine::Inputs i;
        i.wantsRunning = on;
        i.sending = sending;
        i.waiting = waiting;
        i.bytesPerSecond = speed;
        i.doneLoaded = loaded;
        i.todayCount = today;
        i.health = health;
        return i;
    };
    QTest::newRow("idle, not scanned") << in(true, 0, 0, 0, false, 0, Kind::idle)
                                       << "Idle — watching forUpload · 0 waiting" << int(Tone::secondary);
    QTest::newRow("idle, scanned") << in(true, 0, 0, 0, true, 1234, Kind::idle)
                                   << "Idle — watching forUpload · 0 waiting · 1,234 done today"
                                   << int(Tone::secondary);
    QTest::newRow("sending with speed") << in(true, 2, 3, 1536.9, true, 0, Kind::sending)
                                        << "Sending 2 · 1.5 kB/s · 3 waiting · 0 done today" << int(Tone::green);
    QTest::newRow("sending, no speed") << in(true, 2, 0, 0, false, 0, Kind::sending) << "Sending 2 · 0 waiting"
                                       << int(Tone::green);
    // Nothing is named as being sent: the file in flight is among the waiting, as the footer
    // and the tray count it.
    QTest::newRow("paused while sending") << in(false, 1, 1200, 900, false, 0, Kind::paused)
                                          << "Paused — files wait in forUpload · 1,201 waiting" << int(Tone::orange);
    QTest::newRow("starting") << in(true, 0, 4, 0, false, 0, Kind::waiting) << "Starting… · 4 waiting"
                              << int(Tone::secondary);
    QTest::newRow("held") << in(true, 0, 4, 0, false, 0, Kind::accountInvalid)
                          << "Held — account / location not recognised · 4 waiting" << int(Tone::secondary);
    QTest::newRow("failing") << in(true, 0, 4, 0, false, 0, Kind::failing)
                             << "Can't reach server — retrying · 4 waiting" << int(Tone::secondary);
    QTest::newRow("unreachable") << in(true, 0, 4, 0, false, 0, Kind::unreachable)
                                 << "Can't reach server — retrying · 4 waiting" << int(Tone::secondary);
    // Failed files are counted apart, as the light counts them, not among the waiting.
    StatusLine::Inputs failedOnly = in(true, 0, 0, 0, true, 2, Kind::failing);
    failedOnly.failed = 1;
    QTest::newRow("one failed, none waiting")
        << failedOnly << "Can't reach server — retrying · 0 waiting · 1 failed · 2 done today" << int(Tone::secondary);
    StatusLine::Inputs pausedFailed = in(false, 0, 3, 0, false, 0, Kind::paused);
    pausedFailed.failed = 1200;
    QTest::newRow("paused with failures")
        << pausedFailed << "Paused — files wait in forUpload · 3 waiting · 1,200 failed" << int(Tone::orange);
    // A folder that cannot be read: no "Idle", and no counts of its files, which are unknown.
    StatusLine::Inputs unreadable = in(true, 0, 0, 0, true, 1, Kind::idle);
    unreadable.folderUnreadable = true;
    QTest::newRow("unreadable, running") << unreadable << "Can't read forUpload — waiting unknown · 1 done today"
                                         << int(Tone::orange);
    unreadable.wantsRunning = false;
    unreadable.waiting = 7;
    unreadable.failed = 2;
    unreadable.doneLoaded = false;
    QTest::newRow("unreadable, paused") << unreadable << "Can't read forUpload — waiting unknown" << int(Tone::orange);
}

void TestUploadPage::statusText()
{
    QFETCH(StatusLine::Inputs, in);
    QFETCH(QString, text);
    QFETCH(int, tone);
    const StatusLine::Text t = StatusLine::compose(in, QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(t.text, text);
    QCOMPARE(int(t.tone), tone);
}

namespace {
using Station = TestStation;
} // namespace

void TestUploadPage::runButtonFlipsTheWish()
{
    Station s;
    RunPauseButton button(s.station.get());
    StatusLine line(s.station.get());
    button.show();
    QCOMPARE(button.toolTip(), QStringLiteral("Start uploading"));
    QTRY_VERIFY(line.text().startsWith("Paused — files wait in forUpload"));
    QCOMPARE(line.tone(), Tone::orange);
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(s.station->wantsRunning());
    QVERIFY(s.store.boolValue("prefUploadSet_qn7_IsRunning", false));
    QCOMPARE(button.toolTip(), QStringLiteral("Pause uploading"));
    QCOMPARE(button.accessibleName(), QStringLiteral("Pause uploading"));
    QTRY_VERIFY(line.text().startsWith("Idle — watching forUpload"));
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(!s.station->wantsRunning());
    QVERIFY(!s.store.boolValue("prefUploadSet_qn7_IsRunning", true));
}

void TestUploadPage::importRowFollowsTheImport()
{
    Station s;
    QWidget window;
    auto *row = new QN7ImportRow(s.station.get(), QN7ImportRow::Layout::oneLine, &window);
    window.show();
    QVERIFY(!row->isVisible());
    // Enough files that the import is still running when the row is looked at.
    QTemporaryDir source;
    QList<QUrl> urls;
    const QByteArray bytes(64 * 1024, 'x');
    for (int i = 0; i < 400; ++i) {
        QFile f(source.filePath(QString("AB12_%1.jpg").arg(i, 4, 10, QChar('0'))));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        urls << QUrl::fromLocalFile(f.fileName());
    }
    // The import copies ahead of the main thread and may end before any timed look, so the row
    // is read at the first progress report, right after it has followed that report.
    bool seenVisible = false;
    QString seenText;
    QMetaObject::Connection watch = connect(s.station->queue(), &QN7UploadQueue::importProgressChanged, row, [&] {
        if (seenText.isEmpty() && s.station->queue()->importProgress()) {
            seenVisible = row->isVisible();
            seenText = row->label()->text();
        }
    });
    s.station->addFiles(urls);
    QTRY_VERIFY_WITH_TIMEOUT(!seenText.isEmpty(), 10000);
    disconnect(watch);
    QVERIFY(seenVisible);
    QVERIFY2(seenText.startsWith("Adding ") && seenText.endsWith(" of 400…"), qPrintable(seenText));
    if (row->isVisible())
        QTest::mouseClick(row->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!row->isVisible(), 20000);
}

void TestUploadPage::dropOverlayFollowsTheDrag()
{
    Station s;
    FrontSide page(s.station.get());
    page.resize(680, 700);
    page.show();
    QVERIFY(!page.dropOverlay()->isVisible());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(s.dir.filePath("x.jpg"))});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(page.dropOverlay()->isVisible());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&page, &leave);
    QVERIFY(!page.dropOverlay()->isVisible());
    // Web links alone add nothing, and the drop still counts as taken.
    QMimeData web;
    web.setUrls({QUrl("https://example.invalid/a.jpg")});
    QDragEnterEvent enterWeb(QPoint(100, 100), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &enterWeb);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &drop);
    QVERIFY(drop.isAccepted());
    QVERIFY(!page.dropOverlay()->isVisible());
    QTest::qWait(100);
    QVERIFY(QDir(s.dir.filePath("up")).entryList(QDir::Files).isEmpty());
}

void TestUploadPage::addFilesCommandOpensTheChooser()
{
    Station s;
    QWidget window;
    auto *page = new FrontSide(s.station.get(), &window);
    window.resize(680, 700);
    page->resize(680, 700);
    window.show();
    AddFilesCommand::shared().postAddFiles();
    QTRY_VERIFY(page->openChooser() && page->openChooser()->isVisible());
    QVERIFY(qobject_cast<QFileDialog *>(page->openChooser()));
    page->openChooser()->close();
}

void TestUploadPage::narrowWindowStacksTheDestination()
{
    Station s;
    s.store.setValue("prefUploadSet_qn7_Account", QString(60, 'k'));
    s.station->applySettings();
    FrontSide page(s.station.get());
    page.resize(1800, 600);
    page.show();
    QVERIFY(!page.destinationStacked());
    QVERIFY(page.destinationText()->text().contains("Sending to qn7:"));
    page.resize(page.minimumSizeHint().width() + 10, 600);
    QTRY_VERIFY(page.destinationStacked());
}

// A start on a full upload folder: the page is built over a station whose first listing finds
// more files than the list takes in at once. The queue's first uploads start before the list
// takes in the listing (its reset would hold the main thread for a few hundred milliseconds at
// 100,000 files), and once it has, the list shows every waiting file once, through uploads that
// start and end meanwhile; no file is sent twice.
void TestUploadPage::firstUploadsGoBeforeALongListFills()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    server.setRecordBodies(true);
    server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
    server.setHoldAnswers(true);
    Station s({{"BaseURL", server.url().toString()}, {"IsRunning", true}});
    const QString up = s.dir.filePath("up");
    const int count = QN7ForUploadsModel::deferredResetRows + 500;
    QSet<QString> written;
    for (int i = 0; i < count; ++i) {
        const QString path = up + QStringLiteral("/IMG%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\xff\xd8\xff\xe0 photo " + QByteArray::number(i));
        written.insert(path);
    }
    FrontSide page(s.station.get());
    page.resize(680, 700);
    page.show();
    QN7ForUploadsModel *list = page.queueSection()->forUploadsList()->model();
    QN7QueueModel *queue = s.station->queue()->model();
    bool started = false;
    bool pendingAtStart = false;
    int rowsAtStart = -1;
    connect(queue, &QAbstractItemModel::dataChanged, &page, [&](const QModelIndex &a) {
        if (!started && queue->item(a.row()).state.kind() == QN7ItemState::Kind::uploading) {
            started = true;
            pendingAtStart = list->resetPending();
            rowsAtStart = list->rowCount();
        }
    });
    // The station's first pass sets the walk going; the main thread is then held for a while, as
    // by the walk of a large folder, so that the files come due later after the listing's result
    // than the list would take to follow it at once.
    QCoreApplication::processEvents();
    QThread::msleep(600);
    QTRY_VERIFY_WITH_TIMEOUT(started, 15000);
    QVERIFY2(pendingAtStart, "the list took in the listing before the first upload started");
    QCOMPARE(rowsAtStart, 0);

    const auto shown = [list] {
        QStringList paths;
        for (const QN7ForUploadsModel::Entry &e : list->entries())
            if (e.kind == QN7ForUploadsModel::Entry::Kind::row)
                paths << e.row.item.id;
        return paths;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!list->resetPending(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 4, 10000);
    QStringList paths = shown();
    QCOMPARE(paths.size(), count);
    QCOMPARE(QSet<QString>(paths.cbegin(), paths.cend()), written);
    QCOMPARE(list->entries().first().kind, QN7ForUploadsModel::Entry::Kind::sendingHeader);

    // Some uploads end and others start; then the station stops and lets its jobs end.
    server.setHoldAnswers(false);
    server.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 12, 20000);
    s.station->setRunning(false);
    QTRY_VERIFY_WITH_TIMEOUT(s.station->queue()->isIdle(), 20000);
    const QStringList left = QDir(up).entryList(QDir::Files);
    QSet<QString> waiting;
    for (const QString &name : left)
        waiting.insert(up + QLatin1Char('/') + name);
    QVERIFY(waiting.size() < count);
    const auto shownSet = [&shown] {
        const QStringList paths = shown();
        return QSet<QString>(paths.cbegin(), paths.cend());
    };
    QTRY_COMPARE_WITH_TIMEOUT(shownSet(), waiting, 5000);
    paths = shown();
    QCOMPARE(paths.size(), waiting.size());
    QSet<QString> sent;
    static const QRegularExpression name(QStringLiteral("filename=\"([^\"]+)\""));
    for (const TestHttpServer::Request &r : server.requests()) {
        QStringList photos;
        for (const QRegularExpressionMatch &m : name.globalMatch(QString::fromUtf8(r.body)))
            if (m.captured(1) != QLatin1String("data.xml"))
                photos << m.captured(1);
        QCOMPARE(photos.size(), 1);
        QVERIFY2(!sent.contains(photos.first()), qPrintable(photos.first() + " sent twice"));
        sent.insert(photos.first());
    }
    QCOMPARE(QDir(s.dir.filePath("done")).entryList(QDir::Files).size() + waiting.size(), count);
}

namespace {
// Counts the times a widget comes on screen (each one a screen reader hears of).
struct ShowCounter : QObject {
    int shows = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        shows += event->type() == QEvent::Show;
        return false;
    }
};
} // namespace

// What the station says of a person's action appears on the upload page, under the import row,
// and reads to a screen reader as a notification that is announced each time; it goes again
// after a while. (The page builds no drop zone, the one other place that shows it.)
void TestUploadPage::stationReportShowsOnThePage()
{
    Station s;
    FrontSide page(s.station.get());
    page.resize(680, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QN7StationMessage *line = page.stationMessage();
    QVERIFY(line);
    QVERIFY(!line->isVisible());
    ShowCounter counter;
    line->installEventFilter(&counter);

    // A real Move to Trash of a done file.
    const QString done = s.dir.filePath("done/a_001.jpg");
    QFile file(done);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    s.station->moveToTrash({QUrl::fromLocalFile(done)});
    QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 10000);
    QCOMPARE(line->text(), QStringLiteral("Moved 1 to the Trash"));
    QVERIFY(!QFile::exists(done));
    QVERIFY(line->geometry().top() >= page.importRow()->geometry().top());
    QVERIFY(line->geometry().bottom() <= page.queueSection()->geometry().top());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(line);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Notification);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Moved 1 to the Trash"));
    QVERIFY(!iface->state().invisible);
    QCOMPARE(counter.shows, 1);

    // The next report while this one shows: shown anew, so it is announced too.
    QTemporaryDir empty;
    s.station->addFiles({QUrl::fromLocalFile(empty.path())});
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), QStringLiteral("Nothing to add — no files in what was dropped."), 10000);
    QVERIFY(line->isVisible());
    QCOMPARE(counter.shows, 2);
    QCOMPARE(iface->text(QAccessible::Name), line->text());

    // It goes after its time.
    line->setShownMs(100);
    s.station->addFiles({QUrl::fromLocalFile(s.dir.filePath("nowhere"))});
    QTRY_COMPARE_WITH_TIMEOUT(counter.shows, 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), 5000);
}

// A photo the service fails: the page's status line and the forUpload list's count it as failed,
// as the station and the upload light do, not as waiting.
void TestUploadPage::failedFileReadsAsFailed()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    server.setDefaultAnswer(TestHttpServer::Answer::plain(500));
    Station s({{"BaseURL", server.url().toString()}, {"IsRunning", true}});
    QFile photo(s.dir.filePath("up/a_001.jpg"));
    QVERIFY(photo.open(QIODevice::WriteOnly));
    photo.write("\xff\xd8\xff\xe0 photo");
    photo.close();
    FrontSide page(s.station.get());
    page.resize(680, 600);
    page.show();
    s.station->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(s.station->counts().failed, 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        page.statusLine()->text().startsWith("Can't reach server — retrying · 0 waiting · 1 failed"), 5000);
}

QTEST_MAIN(TestUploadPage)
#include "tst_UploadPage.moc"
