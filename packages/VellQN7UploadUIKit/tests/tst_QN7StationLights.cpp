// The station's status light and the forUpload status line against a real station over a
// temporary folder, with the engine's HTTP server on 127.0.0.1 as the upload service.
#include "RecordingLogSink.h"
#include "TestWidgets.h"
#include "QN7AccountCheckTesting.h"
#include "QN7ForUploadsStatus.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "QN7UploadStatusLight.h"
#include "SettingsStore.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "UploadStatusLightController.h"
#include "UploadStatusLightView.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using USL = UploadStatusLight;
using Answer = TestHttpServer::Answer;

using TestWidgets::button;
using TestWidgets::labelTexts;

namespace {

// The system's own words for an error, in the language the test runs in (the program shows them).
QString systemText(int code)
{
    // strerror returns bytes in the local encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(code));
}

// A station with its settings, server and log in a temporary folder. Members are destroyed from
// the bottom up, so their order matters: the window, with the light in it, goes before the station
// the light points to, and the station goes before the lines its callback writes to, the server,
// the store and the folder.
struct Fixture {
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.json")};
    TestHttpServer server;
    // Installed before any station exists, so the station's and light's first lines are recorded
    // too.
    std::shared_ptr<RecordingLogSink> log = RecordingLogSink::install();
    QStringList stationLines;
    std::unique_ptr<QN7UploadStation> station;
    std::unique_ptr<QWidget> window;
    // Owned by window through its parent; null until showLight() runs.
    QN7UploadStatusLight *light = nullptr;
    // The fixture does not create this path. Each test decides whether it is a folder, a plain
    // file or a folder with photos in it.
    QString up = dir.filePath("up");

    explicit Fixture(const Answer &check = Answer::xml(200, "<r><event>Fair</event></r>"))
    {
        // The answer is captured by value, because the default argument is gone once the
        // constructor returns. A GET gets the account check's answer, and other requests count as
        // accepted uploads.
        server.setAnswerFunction([=](const TestHttpServer::Request &r) {
            return r.method == "GET" ? check : Answer::xml(200, "<response><status>OK</status></response>");
        });
        // Setting keys are this prefix and a name, so the set "qn7" reads
        // prefUploadSet_qn7_BaseURL and so on. They are written before make() builds the station
        // from the same store.
        const QString key = QStringLiteral("prefUploadSet_qn7_");
        store.setValue(key + "ForUploadFolder", up);
        store.setValue(key + "DoneFolder", dir.filePath("done"));
        store.setValue(key + "BaseURL", server.url().toString());
    }

    QN7UploadStation &make(bool checksAccount)
    {
        // Station lines are kept as the level, a space and the text, so tests can filter them by
        // either.
        station = std::make_unique<QN7UploadStation>(
            QN7UploadPrefs::forSet("qn7", &store), "qn7", checksAccount,
            [this](QN7UploadLogLevel level, const QString &line) { stationLines << toString(level) + " " + line; });
        QN7AccountCheckTesting::setDelays(*station->account(), 10, 60000);
        return *station;
    }

    // Needs make() first, since the light is built on the station it leaves behind.
    QN7UploadStatusLight &showLight()
    {
        window = std::make_unique<QWidget>();
        light = new QN7UploadStatusLight(station.get(), "icloud.and.arrow.up", "Q", 22, std::nullopt, std::nullopt,
                                         "uploads", std::nullopt, window.get());
        window->resize(120, 80);
        window->show();
        // A window that is not exposed only gives a warning; the test goes on, and its own checks
        // decide.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
        return *light;
    }

    // Worked out afresh from the controller's current inputs, so a QTRY loop sees each change.
    StatusLightState state() const { return USL::lightState(light->controller()->inputs()); }
    QString headline() const { return USL::headline(light->controller()->inputs()); }
    // Clicks the light as a user would. The popover may be null, so callers check it before
    // reading its labels.
    QWidget *open()
    {
        QAbstractButton *b = light->view()->button();
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        return light->view()->popover();
    }
    // Counts the GET requests so far. Uploads use other methods, so a rise means the account was
    // asked about again.
    int getRequests() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.method == "GET";
        return n;
    }
};

} // namespace

Q_DECLARE_METATYPE(QN7ForUploadsStatus::Status)
Q_DECLARE_METATYPE(QN7UploadCounts)

class tst_QN7StationLights : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixes the default locale so that texts and digit grouping do not depend on the machine the
    // test runs on.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void snapshot()
    {
        // The order is uploading, waiting, failed. Three different numbers make a mix-up between
        // fields show.
        QN7UploadCounts c{1, 2, 3};
        auto s = QN7UploadStatusLight::status(c, true, std::nullopt, std::nullopt, QN7AccountCheck::State::valid(""));
        QCOMPARE(s.pendingCount, 2);
        QCOMPARE(s.uploadingCount, 1);
        QCOMPARE(s.failedCount, 3);
        // One file in flight is enough for the uploading state, though others wait and have
        // failed.
        QVERIFY(s.queueState == USL::QueueState::uploading);
        QVERIFY(s.isScanning && s.isEnabled && s.skipped.isEmpty());
        QCOMPARE(s.eventName, std::nullopt); // valid, but no event named
        // Running with nothing in flight is idle, even with two files waiting and a hold in place;
        // a hold is not reported as a pause.
        s = QN7UploadStatusLight::status({0, 2, 0}, true, QStringLiteral("held"), std::nullopt,
                                         QN7AccountCheck::State::valid("Fair"));
        QVERIFY(s.queueState == USL::QueueState::idle);
        QCOMPARE(s.eventName, QStringLiteral("Fair"));
        // Switched off is paused and not scanning, whatever the counts say.
        s = QN7UploadStatusLight::status({0, 0, 3}, false, std::nullopt, std::nullopt,
                                         QN7AccountCheck::State::checking());
        QVERIFY(s.queueState == USL::QueueState::paused && !s.isScanning);
    }

    // Settings that could not be read at start leave the station on the built-in ones: the light
    // says so, and why, however the settings were written since.
    void unreadableSettingsAreShown()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        {
            // The inner scope closes the file, so the broken text is on disk before the store
            // reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{ not json");
        }
        SettingsStore store(path);
        TestHttpServer server;
        // Written after the failed read on purpose: the problem found at the start must still be
        // reported.
        store.setValue("prefUploadSet_qn7_ForUploadFolder", dir.filePath("up"));
        store.setValue("prefUploadSet_qn7_DoneFolder", dir.filePath("done"));
        store.setValue("prefUploadSet_qn7_BaseURL", server.url().toString());
        QN7UploadStation station(QN7UploadPrefs::forSet("qn7", &store), "qn7", false, {});
        // Checked first, because the next line dereferences the optional.
        QVERIFY(station.settingsProblem());
        // Only the start is compared, so the wording of the parser's own detail may vary.
        QVERIFY(station.settingsProblem()->startsWith("settings file is damaged: " + path));
        QWidget window;
        // The window is declared after the station and owns the light, so the light is gone before
        // the station it points to.
        auto *light = new QN7UploadStatusLight(&station, "icloud.and.arrow.up", "Q", 22, std::nullopt, std::nullopt,
                                               "uploads", std::nullopt, &window);
        window.show();
        QVERIFY(USL::lightState(light->controller()->inputs()) == StatusLightState::problem);
        QCOMPARE(USL::headline(light->controller()->inputs()), "Q uploads run on the built-in settings");
        // The log summary has to carry the reason too, and not just the headline.
        QVERIFY(
            USL::logSummary(light->controller()->inputs()).contains("SETTINGS UNREADABLE: settings file is damaged: "));
        QAbstractButton *b = light->view()->button();
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QWidget *pop = light->view()->popover();
        QVERIFY(pop);
        // Joining the labels lets one search cover the popover, and a failure prints what was
        // shown.
        const QString shown = labelTexts(pop).join("\n");
        QVERIFY2(shown.contains("The settings file could not be read, so the built-in settings are in use"),
                 qPrintable(shown));
        QVERIFY2(shown.contains("settings file is damaged: " + path), qPrintable(shown));
        pop->close();

        // A store that read its file cleanly has nothing to show.
        SettingsStore clean(path);
        // The same path again, now holding what the setValue calls above wrote, so this station
        // starts without a problem.
        QN7UploadStation fine(QN7UploadPrefs::forSet("qn7", &clean), "qn7", false, {});
        QCOMPARE(fine.settingsProblem(), std::nullopt);
    }

    void switchedOffOffersStart()
    {
        Fixture f;
        // With a readable, empty folder, being switched off is the only thing left to call for
        // attention.
        QDir().mkpath(f.up);
        QN7UploadStation &s = f.make(false);
        f.showLight();
        QVERIFY(f.state() == StatusLightState::attention);
        QWidget *pop = f.open();
        QVERIFY(pop);
        QPushButton *start = button(pop, "Start Uploads");
        QVERIFY(start);
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(s.wantsRunning());
        // The click must also reach the settings, so that the choice is stored and not just held
        // by the station.
        QCOMPARE(f.store.value("prefUploadSet_qn7_IsRunning").toBool(), true);
        // Exactly one line: a single click must not start uploading twice.
        QCOMPARE(f.stationLines.filter("Uploading started").size(), 1);
        // The line ends in "paused" because it tells the state the click found, not the one it led
        // to.
        QVERIFY(f.log->lines().contains("info Q uploads STARTED from the upload light — 0 waiting, 0 uploading, 0 "
                                        "failed, paused"));
        // The light follows the station through later events, hence the wait.
        QTRY_VERIFY(f.state() == StatusLightState::ready);
        pop->close();
    }

    void rejectedAccountIsHeld()
    {
        // Every GET is answered with 401, which the station takes as a refusal of the account, not
        // as a server that is down.
        Fixture f(Answer::xml(401, "<r><msg>no such photographer</msg></r>"));
        QDir().mkpath(f.up);
        QN7UploadStation &s = f.make(true);
        s.setRunning(true);
        f.showLight();
        // The hold comes only after a round trip to the server, so it is waited for, with room for
        // a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(s.accountHold().has_value(), 20000);
        QTRY_VERIFY(f.state() == StatusLightState::problem);
        QCOMPARE(f.headline(), QStringLiteral("Q uploads held — account / location not recognised"));
        QWidget *pop = f.open();
        QVERIFY(pop);
        const QStringList texts = labelTexts(pop);
        // The popover's title leaves out "held", which its explanation gives in a line of its own.
        QVERIFY(texts.contains("Q uploads — account / location not recognised"));
        // A refused account has no event to name.
        QVERIFY(texts.filter("Event: ").isEmpty());
        QVERIFY(texts.filter("Uploads are held — files wait in the upload folder").size() == 1);
        // A check still under way could add a GET after the count below is taken, and the test
        // would pass without the button doing anything.
        QTRY_VERIFY_WITH_TIMEOUT(!s.account()->isChecking(), 10000);
        const int before = f.getRequests();
        QPushButton *again = button(pop, "Check Again");
        QVERIFY(again);
        QTest::mouseClick(again, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.getRequests() > before, 10000);
        // One click writes one line; the part after the dash is left open.
        QVERIFY(f.log->lines().filter("info Q account CHECKED AGAIN from the upload light — ").size() == 1);
        pop->close();
    }

    void validCheckNamesTheEvent()
    {
        Fixture f(Answer::xml(200, "<r><event>Summer Fair</event></r>"));
        QDir().mkpath(f.up);
        QN7UploadStation &s = f.make(true);
        s.setRunning(true);
        f.showLight();
        // The station learns the verdict first and the light's inputs follow, so the two are
        // waited for in turn before the popover is opened.
        QTRY_VERIFY_WITH_TIMEOUT(s.account()->state().kind() == QN7AccountCheck::State::Kind::valid, 20000);
        QTRY_COMPARE(f.light->controller()->inputs().status.eventName, QStringLiteral("Summer Fair"));
        QWidget *pop = f.open();
        QVERIFY(labelTexts(pop).contains("Event: Summer Fair"));
        pop->close();
    }

    void unreadableUploadFolder()
    {
        Fixture f;
        // A plain file where the folder should be makes the listing fail with ENOTDIR, without
        // relying on permissions, which root would bypass.
        TestFiles::write(f.up, "not a folder");
        QN7UploadStation &s = f.make(false);
        f.showLight();
        // Uploading is off here; a refresh alone is enough to find the problem.
        s.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(f.light->controller()->inputs().status.sourceFolderProblem.has_value(), 20000);
        QCOMPARE(f.headline(), QStringLiteral("Q uploads can't read the upload folder"));
        // The change is logged once, however often the folder is listed while it lasts.
        QCOMPARE(f.log->starting("error Q upload light: can't read the upload folder — ").size(), 1);
        // The folder diagnosis comes from a worker.
        QTRY_COMPARE_WITH_TIMEOUT(f.light->controller()->folderProblem()->message,
                                  QStringLiteral("Can't read up — ") + systemText(ENOTDIR), 10000);
        // The file has to go first: mkpath cannot make a folder where a file has the name.
        QVERIFY(QFile::remove(f.up));
        QVERIFY(QDir().mkpath(f.up));
        s.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!f.light->controller()->inputs().status.sourceFolderProblem, 20000);
        QCOMPARE(f.log->starting("info Q upload light: upload folder readable again").size(), 1);
        // Still one error line after the recovery, so neither the wait nor the second refresh
        // repeated it.
        QCOMPARE(f.log->starting("error Q upload light: can't read the upload folder — ").size(), 1);
    }

    // The listing fails while uploading runs: the status line says so, as the light and the log
    // do, rather than the verdict on what the last good listing saw ("All sent").
    void unreadableFolderLeadsTheStatusLine()
    {
        Fixture f;
        TestFiles::write(f.up, "not a folder");
        QN7UploadStation &s = f.make(false);
        // Uploading is on, so without the folder problem the line would speak of sending or of
        // "All sent".
        s.setRunning(true);
        QN7ForUploadsStatus line(&s);
        s.refresh();
        // The queue notices first and the line redraws later, so each has its own wait.
        QTRY_VERIFY_WITH_TIMEOUT(s.queue()->sourceFolderProblem().has_value(), 20000);
        QTRY_COMPARE(line.shown().text, QStringLiteral("Can't read forUpload — waiting unknown"));
        QVERIFY(line.shown().tint == QN7ForUploadsStatus::Tint::red);
        QCOMPARE(line.shown().icon, QStringLiteral("exclamationmark.triangle"));
        // The caption stays short, and the full message goes into the help text.
        QCOMPARE(line.shown().help, s.queue()->sourceFolderProblem());
        // The tooltip is the message turned from plain text to rich text, so any markup in it
        // shows as typed.
        QCOMPARE(line.findChild<QWidget *>("statusCaption")->toolTip(),
                 Qt::convertFromPlainText(*s.queue()->sourceFolderProblem(), Qt::WhiteSpaceNormal));
        // Readable again: the verdict is back.
        QVERIFY(QFile::remove(f.up));
        QVERIFY(QDir().mkpath(f.up));
        s.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(line.shown().text, QStringLiteral("All sent — watching forUpload"), 20000);
    }

    // One photo the service refuses with a server error: the station, the light and the status
    // line all count it as failed, not as waiting.
    void failedRowCountsAsFailed()
    {
        Fixture f;
        // Replaces the fixture's answers before the station exists. The account check still
        // succeeds, so it is the upload alone that fails, with a 500.
        f.server.setAnswerFunction([](const TestHttpServer::Request &r) {
            return r.method == "GET" ? Answer::xml(200, "<r><event>Fair</event></r>") : Answer::plain(500);
        });
        TestFiles::write(f.up + "/a.jpg", "x");
        QN7UploadStation &s = f.make(false);
        s.setRunning(true);
        f.showLight();
        QN7ForUploadsStatus line(&s);
        QTRY_COMPARE_WITH_TIMEOUT(s.counts().failed, 1, 20000);
        // The failed file must leave the waiting count, or it would be counted twice.
        QCOMPARE(s.counts().waiting, 0);
        QTRY_COMPARE(USL::countsLine(f.light->controller()->inputs()),
                     QStringLiteral("0 waiting · 0 uploading · 1 failed"));
        // The server did answer, but a 500 is worded like one that can't be reached. With nothing
        // else waiting, the waiting part is left out.
        QTRY_COMPARE(line.shown().text, QStringLiteral("Can't reach server — retrying · 1 failed"));
    }

    // The light comes on screen before the folder's first listing is in: its first line waits for
    // that listing's counts instead of saying nothing waits.
    void firstLogLineCountsWhatWaits()
    {
        Fixture f;
        // Both files are there before the station is made, so its first listing already finds two.
        for (const char *name : {"a.jpg", "b.jpg"})
            TestFiles::write(f.up + "/" + name);
        QN7UploadStation &s = f.make(false);
        // The precondition of this test: if a listing were already in, the light would have
        // nothing to wait for.
        QVERIFY(!s.queue()->hasListed());
        f.showLight();
        const QString first = "info Q upload light attention — 2 waiting, 0 uploading, 0 failed, paused";
        QTRY_VERIFY2_WITH_TIMEOUT(f.log->lines().contains(first), qPrintable(f.log->lines().join('\n')), 10000);
        // Exactly one line, so no earlier one claimed that 0 were waiting.
        QCOMPARE(f.log->lines().filter(" upload light ").size(), 1);
    }

    void waitingCountLeavesThumbnailsOut()
    {
        Fixture f;
        // Seven files: three photos, two movies and two thumbnails, each named after its movie
        // with .jpg added.
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "m1.mov", "m1.mov.jpg", "m2.mp4", "m2.mp4.jpg"})
            TestFiles::write(f.up + "/" + name);
        QN7UploadStation &s = f.make(false);
        QN7ForUploadsStatus line(&s);
        s.refresh();
        // 7 files less the 2 paired thumbnails leaves 5, as a thumbnail goes with its movie and is
        // not a separate item to wait for.
        QTRY_COMPARE_WITH_TIMEOUT(s.counts().waitingWith(true), 5, 20000);
        // The footer's summary counts every listed file, the paired thumbnails too.
        QCOMPARE(s.counts().photos, 3);
        QCOMPARE(s.counts().movies, 2);
        QCOMPARE(s.counts().files, 7);
        // Uploading was never switched on, hence "Paused", with the same 5 as above.
        QTRY_COMPARE_WITH_TIMEOUT(line.shown().text, QStringLiteral("Paused — 5 waiting. Tick Uploading to send."),
                                  10000);
    }

    // What the line says it shows is what is on screen: at the moment its record changes, the
    // caption with that text, and the symbol if it has one, are visible, not a turn later.
    void shownIsOnScreenWhenItChanges()
    {
        Fixture f;
        QDir().mkpath(f.up);
        QN7UploadStation &s = f.make(false);
        QWidget window;
        auto *line = new QN7ForUploadsStatus(&s, &window);
        window.resize(400, 60);
        window.show();
        // The checks below ask isVisible(), which needs a window that is really shown.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList wrong;
        // Counts the runs of the check. Without it, signals that never came would leave the list
        // empty and the test would pass.
        int looked = 0;
        // Connected after the line's own, so this runs straight after the line redraws.
        const auto look = [&] {
            ++looked;
            // Looked up again on each run, because a redraw may have replaced the widgets.
            const auto *caption = line->findChild<QWidget *>("statusCaption");
            const auto *icon = line->findChild<QWidget *>("statusIcon");
            const QString text = line->shown().text;
            // The caption's text is read through its accessible name, which must equal the record
            // in full.
            if (!caption || !caption->isVisible() || caption->accessibleName() != text)
                wrong << "caption: " + text;
            // A missing symbol and a hidden one both count as no symbol, which must match a record
            // without an icon.
            if ((icon && icon->isVisible()) != line->shown().icon.has_value())
                wrong << "symbol: " + text;
        };
        // Direct connections run in the order they were made, so the line, connected in its
        // constructor, has redrawn by the time look runs.
        connect(&s, &QN7UploadStation::healthChanged, line, look);
        connect(&s, &QN7UploadStation::countsChanged, line, look);
        TestFiles::write(f.up + "/a.jpg", "x");
        s.refresh();
        // First change: one waiting file turns the plain "Paused" into a caption with a symbol.
        QTRY_COMPARE_WITH_TIMEOUT(line->shown().text, QStringLiteral("Paused — 1 waiting. Tick Uploading to send."),
                                  10000);
        s.setRunning(true);
        // Second change: the hold swaps text and symbol and adds the Retry button, which makes the
        // line build a different row.
        s.hold(QStringLiteral("refused"));
        QTRY_VERIFY_WITH_TIMEOUT(line->shown().retry, 10000);
        QVERIFY(looked > 0);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    void heldReasonStaysTextInTheTooltip()
    {
        Fixture f;
        QDir().mkpath(f.up);
        QN7UploadStation &s = f.make(false);
        s.setRunning(true);
        QN7ForUploadsStatus line(&s);
        // A reason may come from the server, so it is tested with tags and an ampersand.
        s.hold(QStringLiteral("<b>refused</b> & gone"));
        QTRY_VERIFY_WITH_TIMEOUT(line.shown().retry, 10000);
        QWidget *caption = line.findChild<QWidget *>("statusCaption");
        QVERIFY(caption);
        QCOMPARE(caption->toolTip(), Qt::convertFromPlainText("<b>refused</b> & gone", Qt::WhiteSpaceNormal));
        // Spells out the escaped form, so the test does not rest only on calling the same
        // conversion twice.
        QVERIFY(caption->toolTip().contains("&lt;b&gt;refused&lt;/b&gt; &amp; gone"));
        QPushButton *retry = button(&line, "Retry");
        QVERIFY(retry);
        QCOMPARE(retry->toolTip(), QStringLiteral("Ask the server about this account / location again"));
        // The station was made with checksAccount false, yet Retry must still send a GET.
        const int before = f.getRequests();
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.getRequests() > before, 10000);
    }

    void statusLine_data()
    {
        // Each row pairs a health with counts and the expected status, whose fields are text,
        // tint, icon, help and retry.
        QTest::addColumn<QN7UploadHealth>("health");
        QTest::addColumn<QN7UploadCounts>("counts");
        QTest::addColumn<QN7ForUploadsStatus::Status>("expected");
        using T = QN7ForUploadsStatus::Tint;
        using S = QN7ForUploadsStatus::Status;
        using C = QN7UploadCounts;
        const QString tri = QStringLiteral("exclamationmark.triangle");
        const QString held = QStringLiteral("exclamationmark.icloud");
        QTest::newRow("paused 0") << QN7UploadHealth::paused(0) << C{} << S{"Paused", T::secondary, {}, {}, false};
        // The numbers are the published counts'; what is being sent waits too when paused.
        QTest::newRow("paused 1200") << QN7UploadHealth::paused(1200) << C{2, 1198, 0}
                                     << S{"Paused — 1,200 waiting. Tick Uploading to send.",
                                          T::orange,
                                          QStringLiteral("pause.circle"),
                                          {},
                                          false};
        // The health says 1 waits, but the counts put that file among the failed, and the text
        // follows the counts.
        QTest::newRow("paused, one failed") << QN7UploadHealth::paused(1) << C{0, 0, 1}
                                            << S{"Paused — 0 waiting · 1 failed. Tick Uploading to send.",
                                                 T::orange,
                                                 QStringLiteral("pause.circle"),
                                                 {},
                                                 false};
        // Only a held account offers Retry, with the reason as help; the connection problems below
        // retry by themselves.
        QTest::newRow("held") << QN7UploadHealth::accountInvalid("refused") << C{0, 1200, 0}
                              << S{"Held — account / location not recognised · 1,200 waiting", T::red, held,
                                   QStringLiteral("refused"), true};
        QTest::newRow("held with failures") << QN7UploadHealth::accountInvalid("refused") << C{0, 0, 2}
                                            << S{"Held — account / location not recognised · 0 waiting · 2 failed",
                                                 T::red, held, QStringLiteral("refused"), true};
        // The failed files count as failed, the others as waiting.
        QTest::newRow("failing, empty message")
            << QN7UploadHealth::failing(2, "") << C{0, 5, 2}
            << S{"Can't reach server — retrying · 2 failed · 5 waiting", T::yellow, tri, {}, false};
        // Same text as with an empty message; the message shows only in the help.
        QTest::newRow("failing with a message") << QN7UploadHealth::failing(2, "HTTP 500") << C{0, 5, 2}
                                                << S{"Can't reach server — retrying · 2 failed · 5 waiting", T::yellow,
                                                     tri, QStringLiteral("HTTP 500"), false};
        // Here 0 waiting is left out, whereas the paused and held lines keep it.
        QTest::newRow("failing, nothing else waits")
            << QN7UploadHealth::failing(1200, "HTTP 500") << C{0, 0, 1200}
            << S{"Can't reach server — retrying · 1,200 failed", T::yellow, tri, QStringLiteral("HTTP 500"), false};
        QTest::newRow("unreachable") << QN7UploadHealth::unreachable("timed out") << C{0, 1200, 0}
                                     << S{"Can't reach server — retrying · 1,200 waiting", T::yellow, tri,
                                          QStringLiteral("timed out"), false};
        // The help is present but empty here, while a failing health with an empty message gives
        // none. The comparison of optionals tells the two apart, and the tooltip falls back to the
        // caption only when help is absent.
        QTest::newRow("unreachable, empty")
            << QN7UploadHealth::unreachable("") << C{0, 3, 0}
            << S{"Can't reach server — retrying · 3 waiting", T::yellow, tri, QString(), false};
        QTest::newRow("sending") << QN7UploadHealth::sending(1, 4) << C{1, 4, 0}
                                 << S{"Sending 1 · 4 waiting", T::secondary, {}, {}, false};
        // The health's 86 includes the failed file; the counts split it into 85 waiting and 1
        // failed.
        QTest::newRow("sending beside a failure")
            << QN7UploadHealth::sending(4, 86) << C{4, 85, 1}
            << S{"Sending 4 · 85 waiting · 1 failed", T::secondary, {}, {}, false};
        // A thumbnail waiting for its movie is a listed file that waits.
        QTest::newRow("waiting, a lone thumbnail")
            << QN7UploadHealth::waiting(1200) << C{0, 1200, 0, 1} << S{"1,201 waiting", T::secondary, {}, {}, false};
        QTest::newRow("idle") << QN7UploadHealth::idle() << C{}
                              << S{"All sent — watching forUpload", T::secondary, {}, {}, false};
        // The last field of the counts marks the folder as unreadable, and it wins over a health
        // that would read "All sent".
        QTest::newRow("unreadable") << QN7UploadHealth::idle() << C{0, 0, 0, 0, true}
                                    << S{"Can't read forUpload — waiting unknown", T::red, tri, {}, false};
    }

    void statusLine()
    {
        QFETCH(QN7UploadHealth, health);
        QFETCH(QN7UploadCounts, counts);
        QFETCH(QN7ForUploadsStatus::Status, expected);
        // No folder problem text is passed, so the unreadable row expects no help. The locale is
        // given outright, which fixes the comma in 1,200.
        const auto got =
            QN7ForUploadsStatus::status(health, counts, std::nullopt, QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(got.text, expected.text);
        QVERIFY(got.tint == expected.tint);
        QCOMPARE(got.icon, expected.icon);
        QCOMPARE(got.help, expected.help);
        QCOMPARE(got.retry, expected.retry);
        // The row: symbol only with an icon, the tooltip the help or else the caption, Retry only when asked.
        std::unique_ptr<QWidget> row(QN7ForUploadsStatus::statusRow(got, {}));
        // An absent icon means no label at all in the row, not an empty one.
        QCOMPARE(row->findChild<QLabel *>("statusIcon") != nullptr, got.icon.has_value());
        QCOMPARE(row->findChild<QWidget *>("statusCaption")->toolTip(),
                 Qt::convertFromPlainText(got.help.value_or(got.text), Qt::WhiteSpaceNormal));
        // button() gives null when no such button exists, so both sides say whether Retry is
        // there.
        QCOMPARE(button(row.get(), "Retry") != nullptr, got.retry);
    }
};

// Supplies main() with a QApplication, which the widgets need; the .moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_QN7StationLights)
#include "tst_QN7StationLights.moc"
