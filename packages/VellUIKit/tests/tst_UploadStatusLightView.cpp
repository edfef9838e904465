// The upload light's view: its log trail (caught by a capturing sink), the popover's items and
// actions, the refresh calls, and "Show in File Manager" against a stand-in file manager on the
// test's private session bus.
#include "RecordingLogSink.h"
#include "TestWidgets.h"
#include "StatusLight.h"
#include "TestFileManager.h"
#include "UploadStatusLightController.h"
#include "UploadStatusLightControllerTesting.h"
#include "UploadStatusLightView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using USL = UploadStatusLight;

using TestWidgets::button;
using TestWidgets::labelTexts;

namespace {

// The system's own words for an error, in the language the test runs in (the program shows them).
QString systemText(int code)
{
    // strerror() answers in the locale's encoding from storage a later call may overwrite, so the
    // text is decoded into a QString of its own at once.
    return QString::fromLocal8Bit(std::strerror(code));
}

// The common starting point: scanning, no folder, no counts set and no callbacks. A test changes
// the fields it is about before handing the value to Rig.
USL::Inputs inputs()
{
    USL::Inputs in;
    in.name = QStringLiteral("X");
    in.systemImage = QStringLiteral("icloud.and.arrow.up");
    in.logCategory = QStringLiteral("uploads");
    in.status.isScanning = true;
    in.calmWhenPaused = true;
    in.failuresApart = true;
    return in;
}

// The file need not exist. The reason comes back word for word in the log and popover texts that
// sidecarHeldPhotos() expects, so the two change together.
USL::Skipped sidecarHeld(const QString &name)
{
    return {QUrl::fromLocalFile(QStringLiteral("/photos/") + name), QStringLiteral("missing .plist sidecar")};
}

// The controller, its view in a window on screen, and the log.
struct Rig {
    // Members are built in this order: the sink is in place before the controller and the view
    // exist, so lines they write while being built are caught too. Destruction runs backwards, so
    // the window goes before the controller its view points to.
    std::shared_ptr<RecordingLogSink> log = RecordingLogSink::install();
    UploadStatusLightController controller;
    QWidget window;
    // Owned by the window as its child; not to be deleted here.
    UploadStatusLightView *view;

    explicit Rig(const USL::Inputs &in) : controller(in), view(new UploadStatusLightView(&controller, &window)) {}
    // False when the window is not exposed in time. The tests stop there, because the state log
    // starts with the first showing.
    bool show()
    {
        window.resize(200, 100);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // Changes a copy of the present status and hands the whole of it back, so fields set by
    // earlier calls stay: a pendingCount of 1 set first is still 1 after a later call that changes
    // the queue state alone.
    void setStatus(const std::function<void(USL::Status &)> &change)
    {
        USL::Status s = controller.inputs().status;
        change(s);
        controller.setStatus(s);
    }
    // Presses the light as a person would and returns what popover() holds straight after the
    // click, with no wait in between.
    QWidget *open()
    {
        QTest::mouseClick(view->button(), Qt::LeftButton, {}, view->button()->rect().center());
        return view->popover();
    }
};

} // namespace

// Each test builds its own Rig, so no log line, status or window carries over from one to the
// next. A failed QVERIFY or QCOMPARE leaves the test at once, which keeps later steps from using a
// null popover.
class tst_UploadStatusLightView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Switched off with nothing failed, the light is out of sight and has zero width, yet its
    // state is still a problem and is logged as one.
    void hiddenCaseTakesNoRoomButLogs()
    {
        USL::Inputs in = inputs();
        in.status.isEnabled = false;
        Rig r(in);
        QVERIFY(r.show());
        QVERIFY(!r.view->button()->isVisible());
        QCOMPARE(r.view->sizeHint().width(), 0);
        QCOMPARE(r.log->lines(), QStringList{"info X upload light problem — 0 waiting, 0 uploading, 0 failed, "
                                             "destination OFF"});
        // The destination is still off; one failure alone is enough to bring the button back.
        r.setStatus([](auto &s) { s.failedCount = 1; });
        QVERIFY(r.view->button()->isVisible());
        QVERIFY(r.view->light()->state() == StatusLightState::problem);
    }

    // With 3 waiting in each row: kept apart, 2 failures give badge 3 and alert 2; together, the
    // failures take over the badge (2) and the alert stays 0; with no failures the badge falls
    // back to the 3 waiting.
    void badgeAndAlert_data()
    {
        QTest::addColumn<bool>("apart");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("badge");
        QTest::addColumn<int>("alert");
        QTest::newRow("apart") << true << 2 << 3 << 2;
        QTest::newRow("together") << false << 2 << 2 << 0;
        QTest::newRow("no failures") << false << 0 << 3 << 0;
    }
    void badgeAndAlert()
    {
        QFETCH(bool, apart);
        QFETCH(int, failed);
        QFETCH(int, badge);
        QFETCH(int, alert);
        USL::Inputs in = inputs();
        in.failuresApart = apart;
        in.status.failedCount = failed;
        in.status.pendingCount = 3;
        // Not shown on purpose: badge, alert and texts have to be right from construction on.
        Rig r(in);
        QCOMPARE(r.view->light()->badge(), badge);
        QCOMPARE(r.view->light()->alert(), alert);
        // Compared with headline() instead of a fixed text, so its wording can change without
        // touching this test, while tooltip and accessible name must both follow it.
        QCOMPARE(r.view->button()->toolTip(), USL::headline(in));
        QCOMPARE(r.view->button()->accessibleName(), USL::headline(in));
    }

    void stateLoggerLogsTroubleNotWork()
    {
        USL::Inputs in = inputs();
        in.status.queueState = USL::QueueState::paused;
        Rig r(in);
        r.setStatus([](auto &s) { s.pendingCount = 1; }); // before the first showing: silent
        QVERIFY(r.log->lines().isEmpty());
        QVERIFY(r.show());
        // The first showing logs the state as it is by then, so the 1 waiting that was set
        // silently is counted.
        QCOMPARE(r.log->lines(),
                 QStringList{"info X upload light attention — 1 waiting, 0 uploading, 0 failed, paused"});
        // Busy is logged here because it ends a state of attention; the same state reached from
        // ready further down is not.
        r.setStatus([](auto &s) { s.queueState = USL::QueueState::uploading; });
        QCOMPARE(r.log->lines().last(), "info X upload light busy — 1 waiting, 0 uploading, 0 failed");
        r.log->clear();
        // Both fields change in one call, so the logger sees a single step from busy to ready.
        r.setStatus([](auto &s) {
            s.pendingCount = 0;
            s.queueState = USL::QueueState::idle;
        });                                               // ready
        r.setStatus([](auto &s) { s.pendingCount = 2; }); // busy
        QVERIFY(r.log->lines().isEmpty());
        // Hidden, the loggers go on.
        r.window.hide();
        r.setStatus([](auto &s) { s.accountProblem = QStringLiteral("refused"); });
        QCOMPARE(r.log->lines(), QStringList{"info X upload light problem — 2 waiting, 0 uploading, 0 failed, HELD: "
                                             "refused"});
    }

    // Each new problem text gives an error line of its own, and recovery gives one line however
    // many status changes follow it.
    void folderProblemLines()
    {
        USL::Inputs in = inputs();
        in.status.sourceFolderProblem = QStringLiteral("gone");
        Rig r(in);
        QVERIFY(r.show());
        QCOMPARE(r.log->starting("error X upload light: can't read"),
                 QStringList{"error X upload light: can't read the upload folder — gone"});
        r.setStatus([](auto &s) { s.sourceFolderProblem = QStringLiteral("still gone"); });
        QCOMPARE(r.log->starting("error X upload light: can't read").size(), 2);
        QCOMPARE(r.log->starting("error").last(), "error X upload light: can't read the upload folder — still gone");
        r.setStatus([](auto &s) { s.sourceFolderProblem.reset(); });
        // An unrelated change after the recovery: the line checked next must not be written a
        // second time.
        r.setStatus([](auto &s) { s.pendingCount = 4; });
        QCOMPARE(r.log->starting("info X upload light: upload folder readable again").size(), 1);
    }

    void folderIsProbedOffTheMainThread()
    {
        // A plain file stands where the folder should be, so reading it fails with ENOTDIR whoever
        // runs the test; taking away permissions would not stop root.
        QTemporaryDir dir;
        const QString path = dir.filePath("forUpload");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        USL::Inputs in = inputs();
        in.queueFolder = QUrl::fromLocalFile(path);
        Rig r(in);
        // The spy is set up before the change that starts the probe, so its answer can't be
        // missed.
        QSignalSpy probed(&r.controller, &UploadStatusLightController::probeFinished);
        r.setStatus([](auto &s) { s.sourceFolderProblem = QStringLiteral("listing failed"); });
        // Until the answer comes, the panel carries the reported text.
        QCOMPARE(r.controller.folderProblem()->message, QStringLiteral("listing failed"));
        // wait() counts signals that arrive during the wait; the size covers an answer that came
        // earlier.
        QVERIFY(probed.wait(10000) || probed.size() == 1);
        QCOMPARE(r.controller.folderProblem()->message,
                 QStringLiteral("Can't read forUpload — ") + systemText(ENOTDIR));
        QVERIFY(r.show());
        QWidget *pop = r.open();
        QVERIFY(pop);
        QVERIFY(labelTexts(pop).contains(QStringLiteral("Can't read forUpload — ") + systemText(ENOTDIR)));
        // Another folder: the old finding is dropped at once.
        r.controller.setQueueFolder(QUrl::fromLocalFile(dir.path()));
        // Checked before the event loop runs again, so this can't be the new probe's answer: the
        // ENOTDIR text went when the folder changed.
        QCOMPARE(r.controller.folderProblem()->message, QStringLiteral("listing failed"));
        // Waits on the controller's state because the spy already holds the first probe's signal.
        QTRY_VERIFY_WITH_TIMEOUT(!r.controller.isProbing(), 10000);
        QCOMPARE(r.controller.folderProblem()->message, QStringLiteral("listing failed")); // readable: reported text
        pop->close();
    }

    // Five photos held: log and popover each name the first three. The log ends its list with "…",
    // the popover with the count left over, 5 − 3 = 2.
    void sidecarHeldPhotos()
    {
        USL::Inputs in = inputs();
        in.queueFolder = QUrl::fromLocalFile(QStringLiteral("/photos"));
        Rig r(in);
        QVERIFY(r.show());
        QVERIFY(r.log->lines().filter("sidecar").isEmpty()); // none held, none logged
        // All five arrive in one status, so one error line covers them, not one per photo.
        r.setStatus([](auto &s) {
            s.skipped = {sidecarHeld("a.jpg"), sidecarHeld("b.jpg"), sidecarHeld("c.jpg"), sidecarHeld("d.jpg"),
                         sidecarHeld("e.jpg")};
        });
        QCOMPARE(r.log->starting("error"),
                 QStringList{"error X upload light: 5 photo(s) NOT QUEUED — missing .plist sidecar (a.jpg, b.jpg, "
                             "c.jpg, …)"});
        QWidget *pop = r.open();
        QVERIFY(pop);
        const QStringList texts = labelTexts(pop);
        QVERIFY(texts.contains("5 not queued"));
        QVERIFY(texts.contains("c.jpg — missing .plist sidecar"));
        QVERIFY(!texts.contains("d.jpg — missing .plist sidecar"));
        QVERIFY(texts.contains("and 2 more…"));
        QVERIFY(button(pop, "Show in File Manager"));
        pop->close();
        r.setStatus([](auto &s) { s.skipped.clear(); });
        // A further change with nothing held must not repeat the all-clear.
        r.setStatus([](auto &s) { s.pendingCount = 1; });
        QCOMPARE(r.log->starting("info X upload light: no photos held back for a missing sidecar").size(), 1);
    }

    void refreshCalls()
    {
        USL::Inputs in = inputs();
        int calls = 0;
        // Filled in after the Rig exists, since the callback has to be in the inputs before that.
        // The lambda holds it by reference, so the later assignment reaches it; until then it is
        // null and calls are counted without a note. Both captured variables are declared before
        // the Rig and so outlive the controller.
        std::shared_ptr<RecordingLogSink> log;
        in.refresh = [&] {
            ++calls;
            if (log)
                log->note(QStringLiteral("refresh"));
        };
        Rig r(in);
        log = r.log;
        // Shortened before the window is shown, so the ticks come within the test's time.
        UploadStatusLightControllerTesting::setRefreshInterval(r.controller, 100);
        QVERIFY(r.show());
        // Showing the view makes no call of its own; the first comes from the timer.
        QCOMPARE(calls, 0);
        // Two calls prove that the timer repeats.
        QTRY_VERIFY_WITH_TIMEOUT(calls >= 2, 10000);
        r.window.hide();
        QVERIFY(!UploadStatusLightControllerTesting::isRefreshTimerActive(r.controller));
        // With the timer stopped the count stands still, so exact comparisons are possible from
        // here: a changed session count adds one call, the same count again adds none.
        const int before = calls;
        r.controller.setSessionCount(1);
        QCOMPARE(calls, before + 1);
        r.controller.setSessionCount(1);
        QCOMPARE(calls, before + 1);
        // Back to a minute, so no tick can slip a "refresh" into the log between clearing and
        // comparing it.
        UploadStatusLightControllerTesting::setRefreshInterval(r.controller, 60000);
        r.window.show();
        r.log->clear();
        QVERIFY(r.open());
        // The order matters: the refresh is asked for before the opening is logged.
        QCOMPARE(r.log->lines(),
                 (QStringList{"refresh", "info X upload light opened — 0 waiting, 0 uploading, 0 failed"}));
        r.view->popover()->close();
    }

    // Without a refresh callback the timer stays off even while the view is shown, and opening
    // logs its line all the same.
    void noRefreshGivenNoTimer()
    {
        Rig r(inputs());
        QVERIFY(r.show());
        QVERIFY(!UploadStatusLightControllerTesting::isRefreshTimerActive(r.controller));
        QVERIFY(r.open());
        QCOMPARE(r.log->lines().last(), "info X upload light opened — 0 waiting, 0 uploading, 0 failed");
        // Queue running, nothing wrong: no actions row.
        QVERIFY(!button(r.view->popover(), "Start Uploads"));
        r.view->popover()->close();
    }

    void actions()
    {
        USL::Inputs in = inputs();
        QStringList called;
        // Paused, one failure and a refused account together, so that all three action buttons are
        // there at once.
        in.status.queueState = USL::QueueState::paused;
        in.status.failedCount = 1;
        in.status.accountProblem = QStringLiteral("<b>not</b> & known");
        in.status.eventName = QStringLiteral("Fair");
        in.start = [&] { called << "start"; };
        in.retryAccount = [&] { called << "account"; };
        in.retryFailed = [&] { called << "failed"; };
        in.extraAction =
            USL::Action{QStringLiteral("Open Window"), QStringLiteral("macwindow"), [&] { called << "extra"; }};
        Rig r(in);
        QVERIFY(r.show());
        QWidget *pop = r.open();
        QVERIFY(pop);
        // The hold reason shows literally; no "Event: " line while held.
        bool literal = false;
        // text() returns the raw string in either case, so the format is what counts: a label left
        // to detect its format would draw the tags as bold type.
        for (const QLabel *l : pop->findChildren<QLabel *>())
            literal |= l->text().contains("(<b>not</b> & known)") && l->textFormat() == Qt::PlainText;
        QVERIFY(literal);
        QVERIFY(labelTexts(pop).filter("Event: ").isEmpty());
        // One summary serves all three buttons, as the callbacks merely note their names and leave
        // the status alone.
        const QString summary = "0 waiting, 0 uploading, 1 failed, paused, HELD: <b>not</b> & known";
        QTest::mouseClick(button(pop, "Start Uploads"), Qt::LeftButton);
        QCOMPARE(r.log->lines().last(), "info X uploads STARTED from the upload light — " + summary);
        QTest::mouseClick(button(pop, "Check Again"), Qt::LeftButton);
        QCOMPARE(r.log->lines().last(), "info X account CHECKED AGAIN from the upload light — " + summary);
        QTest::mouseClick(button(pop, "Retry Failed"), Qt::LeftButton);
        QCOMPARE(r.log->lines().last(), "info X failed uploads RETRIED from the upload light — " + summary);
        // The three upload actions leave the popover open; the extra action below closes it.
        QVERIFY(pop->isVisible());
        QCOMPARE(called, (QStringList{"start", "account", "failed"}));
        QTest::mouseClick(button(pop, "Open Window"), Qt::LeftButton);
        QVERIFY(!pop->isVisible());
        QCOMPARE(r.log->lines().last(), "info X upload light: Open Window");
        QCOMPARE(called.last(), "extra");
        // Pressing the light again opens it again (never a toggle).
        QVERIFY(r.open());
        QVERIFY(r.open());
        r.view->popover()->close();
    }

    // With nothing held the event line appears, and a name that looks like markup reaches the
    // label unchanged.
    void eventLine()
    {
        USL::Inputs in = inputs();
        in.status.eventName = QStringLiteral("<i>Fair</i>");
        Rig r(in);
        QVERIFY(r.show());
        QWidget *pop = r.open();
        QVERIFY(labelTexts(pop).contains("Event: <i>Fair</i>"));
        pop->close();
    }

    void showInFileManager()
    {
        TestFileManager fm;
        // The service has to be on the bus before the click, or the call would have nobody to
        // answer it.
        QVERIFY(fm.isRegistered());
        QTemporaryDir dir;
        USL::Inputs in = inputs();
        in.queueFolder = QUrl::fromLocalFile(dir.path());
        // One held photo brings up the button. Its path lies outside the temporary folder, so the
        // check below tells the queue folder from the photo.
        in.status.skipped = {sidecarHeld("a.jpg")};
        Rig r(in);
        QVERIFY(r.show());
        QWidget *pop = r.open();
        QVERIFY(pop);
        QTest::mouseClick(button(pop, "Show in File Manager"), Qt::LeftButton);
        // The log line is there right after the click; the bus call arrives later and is waited
        // for.
        QCOMPARE(r.log->lines().last(), "info X upload light: Show in File Manager — " + QDir::cleanPath(dir.path()));
        QVERIFY(fm.waitForCalls(1, 10000));
        QCOMPARE(fm.calls().at(0).method, QStringLiteral("ShowItems"));
        QCOMPARE(fm.calls().at(0).paths, QStringList{QDir::cleanPath(dir.path())});
        QVERIFY(pop->isVisible());
        pop->close();
    }
};

// Q_OBJECT is used in a .cpp, so the generated .moc has to be included after the complete class.
QTEST_MAIN(tst_UploadStatusLightView)
#include "tst_UploadStatusLightView.moc"
