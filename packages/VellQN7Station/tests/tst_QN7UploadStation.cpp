// The station with a temporary HOME and settings store, against a real HTTP server on 127.0.0.1.

#include "QN7QueueModel.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "QN7UploadStation_p.h"
#include "SettingsStore.h"
#include "StationFixture.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestQueue.h"
#include "UploadFolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The default upload reply. Tests that expect a file to reach the done folder rely on this success
// answer, while refusal and failure tests pass their own answer to Fixture.
const QByteArray okAnswer = "<response><status>OK</status></response>";

using TestFiles::write;

// Tells account checks from uploads by HTTP method alone: a GET gets `check`, any other method
// gets `upload`. One test can therefore refuse an upload and still accept the account. The lambda
// captures by value because the default arguments are temporaries that are gone before the first
// request arrives.
struct Fixture : StationFixture {
    // Uploads answer `upload`; account checks answer `check`.
    Fixture(const TestHttpServer::Answer &upload = TestHttpServer::Answer::xml(200, okAnswer),
            const TestHttpServer::Answer &check = TestHttpServer::Answer::xml(200, "<r><event>Fair</event></r>"))
    {
        server.setAnswerFunction([=](const TestHttpServer::Request &r) { return r.method == "GET" ? check : upload; });
    }

    // Counts the queue model's waiting rows, not the files on disk, so a file shows up here only
    // after a pass has listed it. The station must already have been made.
    int rowCount() const { return station->queue()->model()->waitingCount(); }
};

} // namespace

// Qt Test runs the private slots as tests in declaration order. Each test builds its own Fixture
// on the stack, so no station, store or server carries over from one to the next.
class TestQN7UploadStation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, and again before each data row of health().
    void init() { TestQueue::failOnPassFaults(); }
    void freshStoreGivesDefaultsAndMakesFolders();
    void storedFolderIsNotCreated();
    void settersStoreKeysAndClamp();
    void runWishPersistsAcrossStations();
    void refusedUploadHoldsUntilAValidCheck();
    void fileNamedLikeARefusalHoldsNothing();
    void refusalTextOnTwoLinesKeepsItsWordsApart();
    void placeholderAddressHoldsUntilAServerIsStored();
    void pausingLetsRunningUploadsFinishAndStartsNone();
    void folderEventsWakeThePausedQueue();
    void watcherSurvivesTheFolderBeingRecreated();
    void applySettingsReplacesWatchersOnlyForFolderEdits();
    void health_data();
    void health();
    void holdRules();
};

void TestQN7UploadStation::freshStoreGivesDefaultsAndMakesFolders()
{
    Fixture f;
    QN7UploadStation &s = f.make();
    const QN7UploadPrefs prefs = f.prefs();
    QVERIFY(QFileInfo(prefs.forUploadFolder().toLocalFile()).isDir());
    QVERIFY(QFileInfo(prefs.doneFolder().toLocalFile()).isDir());
    // Both endings are accepted because the URL may or may not keep the folder's trailing slash.
    QVERIFY2(prefs.forUploadFolder().toLocalFile().endsWith("/VellHttpUploader/forUpload/") ||
                 prefs.forUploadFolder().toLocalFile().endsWith("/VellHttpUploader/forUpload"),
             qPrintable(prefs.forUploadFolder().toLocalFile()));
    QVERIFY(!s.wantsRunning());
    QVERIFY(!s.queue()->isRunning());
    QCOMPARE(s.queue()->maxConcurrentPhotos(), 4);
    QCOMPARE(s.queue()->maxConcurrentMovies(), 2);
    QCOMPARE(f.count("info Uploads: kestrovane/QUILLMAP → "), 1);
    QVERIFY(f.lines.filter("info Uploads: ").first().endsWith(", running=false"));
    // With no run wish and no files the verdict is paused with zero rows, not idle: the missing
    // wish decides first.
    QCOMPARE(s.health(), QN7UploadHealth::paused(0));
}

void TestQN7UploadStation::storedFolderIsNotCreated()
{
    Fixture f;
    // The parent "nowhere" is missing too, so creating any part of the stored path would show. The
    // done folder has no stored value here, so its default is still created.
    const QString missing = f.dir.filePath("nowhere/forUpload");
    f.store.setValue(f.key("ForUploadFolder"), missing);
    f.make();
    QVERIFY(!QFileInfo::exists(missing));
    QVERIFY(QFileInfo(f.prefs().doneFolder().toLocalFile()).isDir());
}

void TestQN7UploadStation::settersStoreKeysAndClamp()
{
    Fixture f;
    QN7UploadStation &s = f.make();
    // The clamped number is what reaches the store, the getter and the log, not the number asked
    // for. Photos stay within 1 to 8, so 0 becomes 1 and 12 becomes 8; movies stop at 3, so 5
    // becomes 3.
    s.setMaxConcurrentPhotos(0);
    QCOMPARE(f.store.value(f.key("MaxConcurrentPhotos")).toInt(), 1);
    QCOMPARE(s.maxConcurrentPhotos(), 1);
    QVERIFY(f.logged("info Photos at once: 1"));
    s.setMaxConcurrentPhotos(12);
    QCOMPARE(f.store.value(f.key("MaxConcurrentPhotos")).toInt(), 8);
    s.setMaxConcurrentMovies(5);
    QCOMPARE(f.store.value(f.key("MaxConcurrentMovies")).toInt(), 3);
    QVERIFY(f.logged("info Movies at once: 3"));
    s.setImportCollision(QN7ImportCollision::skip);
    QCOMPARE(f.store.value(f.key("ImportCollision")).toString(), "skip");
    s.setDoneCollision(QN7DoneCollision::replace);
    QCOMPARE(f.store.value(f.key("DoneCollision")).toString(), "replace");
    QCOMPARE(s.doneCollision(), QN7DoneCollision::replace);
    // The same value twice still logs twice.
    s.setRunning(false);
    s.setRunning(false);
    QCOMPARE(f.count("info Uploading paused"), 2);
    // Compared as a QVariant on purpose: a key that was never written gives an invalid QVariant,
    // whose toBool() is also false, and that would hide a missing write.
    QCOMPARE(f.store.value(f.key("IsRunning")), QVariant(false));
}

void TestQN7UploadStation::runWishPersistsAcrossStations()
{
    Fixture f;
    f.useLocalService();
    f.make().setRunning(true);
    QVERIFY(f.logged("info Uploading started"));
    // The second station never gets a setRunning() call, so its run wish can only come from the
    // shared store. Each station logs its own "Uploads:" line, hence last() below.
    QN7UploadStation &again = f.make();
    QVERIFY(again.wantsRunning());
    QVERIFY(again.queue()->isRunning());
    QVERIFY(f.lines.filter("info Uploads: ").last().endsWith(", running=true"));
}

void TestQN7UploadStation::refusedUploadHoldsUntilAValidCheck()
{
    // Only uploads are refused; the account check keeps its accepting default. That is what lets
    // recheckAccount() lift the hold further down.
    Fixture f(TestHttpServer::Answer::xml(401, ""));
    f.useLocalService();
    QN7UploadStation &s = f.make();
    write(f.up + "/a.jpg");
    s.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(s.accountHold().has_value(), 20000);
    QCOMPARE(*s.accountHold(), "the server refused the account / location (HTTP 401)");
    QVERIFY(f.logged("error Uploads held: the server refused the account / location (HTTP 401). Files wait in "
                     "forUpload — fix the account / location, or press ↻ to check again."));
    // The hold stops the queue but leaves the user's wish alone. Keeping the two apart is what
    // allows uploading to resume later without another setRunning(true).
    QVERIFY(!s.queue()->isRunning());
    QVERIFY(s.wantsRunning());
    // An upload refusal also records the key of the configuration that was refused. A hold that
    // comes from an account check has no such key and is released more easily, as holdRules()
    // shows.
    QCOMPARE(*QN7UploadStationPrivate::get(&s)->refusedKey, QN7AccountCheck::checkKey(s.queue()->config()));
    // The health verdict is polled because it may follow the hold with a delay.
    QTRY_VERIFY_WITH_TIMEOUT(s.health().kind() == QN7UploadHealth::Kind::accountInvalid, 5000);

    // Switching the run wish on keeps the hold.
    s.setRunning(true);
    QVERIFY(!s.queue()->isRunning());
    // A check that accepts the account lifts it.
    s.recheckAccount();
    QTRY_VERIFY_WITH_TIMEOUT(!s.accountHold(), 20000);
    QVERIFY(f.logged("info Uploads resumed: account / location accepted"));
    QVERIFY(s.queue()->isRunning());
    // Still one line after the repeated setRunning(true): switching the wish on during a hold does
    // not announce the hold again.
    QCOMPARE(f.count("error Uploads held: "), 1);
}

void TestQN7UploadStation::refusalTextOnTwoLinesKeepsItsWordsApart()
{
    // The line break must become a space. Dropping it would give "badkey", and keeping it would
    // split the hold reason over two lines.
    Fixture f(TestHttpServer::Answer::xml(403, "<response><msg>bad\nkey</msg></response>"));
    f.useLocalService();
    QN7UploadStation &s = f.make();
    write(f.up + "/a.jpg");
    s.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(s.accountHold().has_value(), 20000);
    QVERIFY2(s.accountHold()->contains("bad key"), qPrintable(*s.accountHold()));
    QVERIFY(!s.accountHold()->contains(u'\n'));
}

// The built-in placeholder (a host under the reserved ".invalid"): nothing is looked up or sent,
// the station says so once, and uploads start the moment a usable address is stored.
void TestQN7UploadStation::placeholderAddressHoldsUntilAServerIsStored()
{
    using Kind = QN7AccountCheck::State::Kind;
    Fixture f;
    f.useLocalService();
    f.store.setValue(f.key("BaseURL"), "https://upload.qn7.invalid");
    write(f.up + "/a.jpg");
    QN7UploadStation &s = f.make(true);
    s.setRunning(true);
    QVERIFY(s.wantsRunning());
    QVERIFY(!s.queue()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(s.account()->state().kind() == Kind::noServer, 5000);
    QCOMPARE(s.account()->state().text(), "No server set — enter the server address in Settings");
    QTRY_VERIFY_WITH_TIMEOUT(s.health().kind() == QN7UploadHealth::Kind::noServer, 5000);
    QCOMPARE(s.health().text(), "No server set — enter the server address in Settings");
    QCOMPARE(f.count("error No server set — enter the server address in Settings"), 1);
    // Nothing is retried: no request, no failure, the photo waits.
    QTest::qWait(3000);
    // The server records GETs as well as uploads, so an empty list also rules out account checks.
    // The fixed wait before this is needed because a polling check would pass at once, before a
    // stray request had time to arrive.
    QVERIFY(f.server.requests().isEmpty());
    QVERIFY(QFile::exists(f.up + "/a.jpg"));
    QCOMPARE(s.account()->state().kind(), Kind::noServer);
    QCOMPARE(f.count("info QN7 FAIL"), 0);

    f.store.setValue(f.key("BaseURL"), f.server.url().toString());
    s.applySettings();
    // Checked without polling: applySettings() itself must restart the queue from the wish that
    // was kept, with no new setRunning(true).
    QVERIFY(s.queue()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.done + "/a.jpg"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(s.account()->state().kind() == Kind::valid, 20000);
    QCOMPARE(f.count("error No server set"), 1);
}

void TestQN7UploadStation::fileNamedLikeARefusalHoldsNothing()
{
    Fixture f(TestHttpServer::Answer::xml(500, ""));
    f.useLocalService();
    QN7UploadStation &s = f.make();
    // The failure line reads "x: HTTP 401.jpg: HTTP 500". Searching that text for a status would
    // find the 401 in the file name, so the hold has to depend on the server's real answer, here
    // 500, which fails the file but holds nothing.
    write(f.up + "/x: HTTP 401.jpg");
    s.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(f.count("info QN7 FAIL x: HTTP 401.jpg: HTTP 500") == 1, 20000);
    QVERIFY(!s.accountHold());
    QVERIFY(s.queue()->isRunning());
}

void TestQN7UploadStation::pausingLetsRunningUploadsFinishAndStartsNone()
{
    Fixture f;
    f.useLocalService();
    // Holding answers keeps the first upload in flight for as long as the test needs. With one
    // photo slot, the second file cannot start until that answer is released.
    f.server.setHoldAnswers(true);
    QN7UploadStation &s = f.make();
    s.setMaxConcurrentPhotos(1);
    write(f.up + "/a.jpg");
    write(f.up + "/b.jpg");
    s.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.server.heldCount(), 1, 20000);
    // The first to hold still for the stable time goes first, not the first by name: the walk
    // may look at b.jpg before a.jpg, and under load a.jpg's look can come late enough for
    // b.jpg to come due alone. The one in flight is the one the log says was sent.
    const QStringList posts = f.linesStarting("info QN7 POST photo ");
    QCOMPARE(posts.size(), 1);
    // The space after the name ends the match at the full file name.
    const bool aFirst = posts.first().startsWith("info QN7 POST photo a.jpg ");
    const QString sent = aFirst ? "a.jpg" : "b.jpg";
    const QString waiting = aFirst ? "b.jpg" : "a.jpg";
    // The pause must come before the release. The other way round, the finished upload would free
    // the only slot while the queue still runs, and the second photo could rightly start.
    s.setRunning(false);
    f.server.releaseHeld();
    QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(f.done + "/" + sent), qPrintable(f.lines.join(u'\n')), 20000);
    QTest::qWait(1500);
    // The wait above gives the freed slot time to be filled, so a count still at 1 shows that the
    // pause held.
    QCOMPARE(f.server.requestCount(), 1);
    QVERIFY(QFile::exists(f.up + "/" + waiting));
}

void TestQN7UploadStation::folderEventsWakeThePausedQueue()
{
    // A paused queue has no rescan timer: only a kick, here the watcher's, lists the folder.
    Fixture f;
    f.useLocalService();
    QN7UploadStation &s = f.make();
    QTRY_VERIFY_WITH_TIMEOUT(QN7UploadStationPrivate::get(&s)->forUploadWatcher->isWatching(), 5000);
    // The file is written only once the watcher is active and the start-up pass is over. Otherwise
    // that pass could list the file itself, and the test would succeed without any folder event.
    QTRY_VERIFY_WITH_TIMEOUT(s.queue()->isIdle(), 5000);
    write(f.up + "/new.jpg");
    QTRY_COMPARE_WITH_TIMEOUT(f.rowCount(), 1, 5000);
}

void TestQN7UploadStation::watcherSurvivesTheFolderBeingRecreated()
{
    Fixture f;
    f.useLocalService();
    QN7UploadStation &s = f.make();
    QTRY_VERIFY_WITH_TIMEOUT(QN7UploadStationPrivate::get(&s)->forUploadWatcher->isWatching(), 5000);
    QVERIFY(QDir(f.up).removeRecursively());
    // Waiting for the loss to be noticed matters: if the folder came back first, the next wait
    // could be met by the old watch instead of a renewed one.
    QTRY_VERIFY_WITH_TIMEOUT(!QN7UploadStationPrivate::get(&s)->forUploadWatcher->isWatching(), 5000);
    QVERIFY(QDir().mkpath(f.up));
    QTRY_VERIFY_WITH_TIMEOUT(QN7UploadStationPrivate::get(&s)->forUploadWatcher->isWatching(), 10000);
    // The folder's return may wake a pass of its own. Letting it finish leaves the new file to be
    // found through the renewed watch.
    QTRY_VERIFY_WITH_TIMEOUT(s.queue()->isIdle(), 5000);
    write(f.up + "/after.jpg");
    QTRY_COMPARE_WITH_TIMEOUT(f.rowCount(), 1, 5000);
}

void TestQN7UploadStation::applySettingsReplacesWatchersOnlyForFolderEdits()
{
    Fixture f;
    f.useLocalService();
    QN7UploadStation &s = f.make();
    UploadFolderWatcher *watcher = QN7UploadStationPrivate::get(&s)->forUploadWatcher.get();
    // Counts the end of the watcher object, so an account edit must leave it at 0 while still
    // reaching the queue's configuration.
    QSignalSpy kept(watcher, &QObject::destroyed);
    f.store.setValue(f.key("Account"), "someone");
    s.applySettings();
    QCOMPARE(kept.count(), 0);
    QCOMPARE(s.queue()->config().account, "someone");
    // A new watcher may land at the old one's address: its end is what shows it was replaced.
    QSignalSpy replaced(watcher, &QObject::destroyed);
    f.store.setValue(f.key("DoneFolder"), f.dir.filePath("done2"));
    s.applySettings();
    // Only DoneFolder changed, yet the forUpload watcher is replaced as well: a folder edit renews
    // both. From here `watcher` dangles and must not be dereferenced.
    QCOMPARE(replaced.count(), 1);
    // Empty sections are skipped so that a trailing slash does not make the last part empty.
    QCOMPARE(QN7UploadStationPrivate::get(&s)->doneWatcher->url().toLocalFile().section('/', -1, -1,
                                                                                        QString::SectionSkipEmpty),
             "done2");
}

// Together the rows pin the order of precedence: no run wish beats a hold, a hold beats waiting
// rows, sending beats failures, failures beat an unreachable server, and unreachable beats plain
// waiting.
void TestQN7UploadStation::health_data()
{
    // An empty `hold` or `unreachable` means there is none; health() turns it into nullopt.
    // `counts` is ordered sending, waiting, failed.
    QTest::addColumn<QList<QN7UploadItem>>("rows");
    QTest::addColumn<bool>("wantsRunning");
    QTest::addColumn<QString>("hold");
    QTest::addColumn<QString>("unreachable");
    QTest::addColumn<QN7UploadHealth>("health");
    QTest::addColumn<QList<int>>("counts");

    auto row = [](QN7ItemKind kind, QN7ItemState state) {
        QN7UploadItem i;
        i.kind = kind;
        i.state = state;
        return i;
    };
    const QN7UploadItem photo = row(QN7ItemKind::photo, QN7ItemState::queued());
    const QN7UploadItem movie = row(QN7ItemKind::movie, QN7ItemState::queued());
    const QN7UploadItem thumb = row(QN7ItemKind::movieThumbnail, QN7ItemState::queued());
    const QN7UploadItem sending = row(QN7ItemKind::photo, QN7ItemState::uploading());
    const QN7UploadItem failed = row(QN7ItemKind::photo, QN7ItemState::failed("HTTP 500"));
    const QN7UploadItem failed2 = row(QN7ItemKind::photo, QN7ItemState::failed("later"));
    const QN7UploadItem done = row(QN7ItemKind::photo, QN7ItemState::done());
    using H = QN7UploadHealth;

    QTest::newRow("a movie with its thumbnail counts once; done counts nowhere")
        << QList<QN7UploadItem>{movie, thumb, done} << true << ""
        << "" << H::waiting(1) << QList<int>{0, 1, 0};
    // Three waiting and one failed give 4. The hold text is set as well, to show that paused wins
    // over it.
    QTest::newRow("paused counts all not done") << QList<QN7UploadItem>{photo, photo, photo, failed} << false << "held"
                                                << "" << H::paused(4) << QList<int>{0, 3, 1};
    QTest::newRow("held") << QList<QN7UploadItem>{photo} << true << "why"
                          << "" << H::accountInvalid("why") << QList<int>{0, 1, 0};
    // The second figure is everything else not done: 2 waiting plus 1 failed makes 3.
    QTest::newRow("sending with others") << QList<QN7UploadItem>{sending, photo, photo, failed} << true << ""
                                         << "" << H::sending(1, 3) << QList<int>{1, 2, 1};
    // Two failures give 2 with "HTTP 500", since "later" comes second in the list. The waiting
    // photo and the "down" text do not change the verdict.
    QTest::newRow("failing keeps the first message") << QList<QN7UploadItem>{photo, failed, failed2} << true << ""
                                                     << "down" << H::failing(2, "HTTP 500") << QList<int>{0, 1, 2};
    QTest::newRow("idle even while unreachable") << QList<QN7UploadItem>{done} << true << ""
                                                 << "down" << H::idle() << QList<int>{0, 0, 0};
    QTest::newRow("unreachable with waiting rows") << QList<QN7UploadItem>{photo} << true << ""
                                                   << "down" << H::unreachable("down") << QList<int>{0, 1, 0};
}

void TestQN7UploadStation::health()
{
    QFETCH(QList<QN7UploadItem>, rows);
    QFETCH(bool, wantsRunning);
    QFETCH(QString, hold);
    QFETCH(QString, unreachable);
    QFETCH(QN7UploadHealth, health);
    QFETCH(QList<int>, counts);
    QString first;
    // count() also hands back the first failure message through the pointer, and verdict() needs
    // it for the failing case.
    const QN7UploadCounts c = QN7UploadHealth::count(rows, &first);
    // The extra parentheses keep the commas in the braces from being read as further macro
    // arguments.
    QCOMPARE((QList<int>{c.sending, c.waiting, c.failed}), counts);
    auto opt = [](const QString &t) { return t.isEmpty() ? std::nullopt : std::optional<QString>(t); };
    QCOMPARE(QN7UploadHealth::verdict(c, first, wantsRunning, opt(hold), opt(unreachable)), health);
}

void TestQN7UploadStation::holdRules()
{
    Fixture f;
    f.useLocalService();
    QN7UploadStation &s = f.make();
    s.setRunning(true);
    using State = QN7AccountCheck::State;
    // A valid check with nothing held writes nothing.
    const int before = int(f.lines.size());
    // Calling the private handler directly gives each check result in a fixed order, with no
    // server answer to wait for.
    QN7UploadStationPrivate::get(&s)->onAccountCheck(State::valid({}));
    QCOMPARE(f.lines.size(), before);
    // A rejection holds; an unreachable check then releases (no refused key).
    QN7UploadStationPrivate::get(&s)->onAccountCheck(State::invalid("no such account"));
    QCOMPARE(*s.accountHold(), "account / location not recognised (no such account)");
    QVERIFY(!s.queue()->isRunning());
    QN7UploadStationPrivate::get(&s)->onAccountCheck(State::unreachable("down"));
    QVERIFY(!s.accountHold());
    QVERIFY(s.queue()->isRunning());
    // A second hold reason replaces the first without a second line.
    s.hold("one");
    s.hold("two");
    QCOMPARE(*s.accountHold(), "two");
    // The two lines come from the rejected check and from hold("one"); hold("two") only changed
    // the reason.
    QCOMPARE(f.count("error Uploads held: "), 2);
    // A check that has merely started decides nothing, so the hold stays.
    QN7UploadStationPrivate::get(&s)->onAccountCheck(State::checking());
    QCOMPARE(*s.accountHold(), "two");
    s.release();
    QVERIFY(!s.accountHold());
}

// Provides main() with a QCoreApplication, so timers and sockets have an event loop but no display
// is needed. The .moc include after it is required because the Q_OBJECT class is defined in this
// .cpp.
QTEST_GUILESS_MAIN(TestQN7UploadStation)
#include "tst_QN7UploadStation.moc"
