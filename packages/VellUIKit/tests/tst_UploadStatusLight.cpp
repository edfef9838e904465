// The upload light's rules as one table of snapshots, and the folder diagnosis on real folders.
#include "FolderAccessProblem.h"
#include "UploadStatusLight.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using USL = UploadStatusLight;
using QS = USL::QueueState;
// These types are table columns in rules_data(), so QTest needs their meta-types. The declarations
// have to be at global scope and come before the first addColumn.
Q_DECLARE_METATYPE(USL::Inputs)
Q_DECLARE_METATYPE(USL::Probed)
Q_DECLARE_METATYPE(StatusLightState)

namespace {

// The system's own words for an error, in the language the test runs in (the program shows them).
QString systemText(int code)
{
    // strerror answers in the encoding of the current locale, hence fromLocal8Bit. Its buffer may
    // be reused by a later call, so the text is copied at once.
    return QString::fromLocal8Bit(std::strerror(code));
}

// A running, enabled, idle snapshot named "X"; rows change what they need.
USL::Inputs base()
{
    // Counts, queue state and reported problems keep their defaults, which the "all zero" row
    // shows to mean an idle queue with nothing waiting. A row therefore differs from this snapshot
    // only by what its lambda sets.
    USL::Inputs in;
    in.name = QStringLiteral("X");
    in.status.isScanning = true;
    in.status.isEnabled = true;
    in.calmWhenPaused = true;
    in.failuresApart = true;
    in.queueFolder = QUrl::fromLocalFile(QStringLiteral("/srv/photos/forUpload"));
    return in;
}

// Each call edits a fresh snapshot, so no row can leak a change into the next. The fixed signature
// also lets the rows pass lambdas with an auto parameter.
USL::Inputs with(const std::function<void(USL::Inputs &)> &change)
{
    USL::Inputs in = base();
    change(in);
    return in;
}

// The reason is the part that matters to the rules: a photo counts as lacking its sidecar when the
// reason mentions one.
USL::Skipped skip(const QString &name, const QString &reason)
{
    return {QUrl::fromLocalFile(QStringLiteral("/srv/photos/forUpload/") + name), reason};
}

const QString kAllSent = QStringLiteral("X uploads — all sent");
const QString kNothing = QStringLiteral("Nothing will upload until the queue is started.");
// An empty optional is not equal to one holding an empty string, so rows with this value demand
// that there be no explanation at all.
const std::optional<QString> kNone;

} // namespace

class tst_UploadStatusLight : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives one snapshot and the whole set of answers expected for it, so a change to one
    // rule shows its effect on the light, the texts and the log line together. Rows that differ in
    // a single input, such as the two paused ones, pin down what that input decides.
    void rules_data()
    {
        QTest::addColumn<USL::Inputs>("in");
        QTest::addColumn<USL::Probed>("probed");
        QTest::addColumn<StatusLightState>("state");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<std::optional<QString>>("explanation");
        QTest::addColumn<QString>("summary");
        using S = StatusLightState;
        const USL::Probed none;

        QTest::newRow("all zero") << base() << none << S::ready << "X uploads ready" << kAllSent
                                  << "0 waiting · 0 uploading · 0 failed" << kNone
                                  << "0 waiting, 0 uploading, 0 failed";
        // The queue state alone makes the light busy, even with no upload counted. "To go" is
        // waiting plus uploading, here 0 + 0.
        QTest::newRow("uploading with W 0")
            << with([](auto &in) { in.status.queueState = QS::uploading; }) << none << S::busy << "X uploading, 0 to go"
            << "X uploads — uploading"
            << "0 waiting · 0 uploading · 0 failed" << kNone << "0 waiting, 0 uploading, 0 failed";
        QTest::newRow("paused, calm") << with([](auto &in) {
            in.status.queueState = QS::paused;
            in.status.pendingCount = 3;
        }) << none << S::attention << "X uploads paused, 3 waiting"
                                      << "X uploads — paused"
                                      << "3 waiting · 0 uploading · 0 failed" << std::optional<QString>(kNothing)
                                      << "3 waiting, 0 uploading, 0 failed, paused";
        // Only the light and the headline depend on calmWhenPaused: attention becomes problem, and
        // the headline turns general and loses its count. Title, counts, explanation and log line
        // match the calm row above.
        QTest::newRow("paused, not calm") << with([](auto &in) {
            in.status.queueState = QS::paused;
            in.status.pendingCount = 3;
            in.calmWhenPaused = false;
        }) << none << S::problem << "X uploads need attention"
                                          << "X uploads — paused"
                                          << "3 waiting · 0 uploading · 0 failed" << std::optional<QString>(kNothing)
                                          << "3 waiting, 0 uploading, 0 failed, paused";
        // Shares the headline of a pause, "paused, 0 waiting", but title and log line say "not
        // running". The calm setting from base() keeps the light at attention here too.
        QTest::newRow("not scanning") << with([](auto &in) { in.status.isScanning = false; }) << none << S::attention
                                      << "X uploads paused, 0 waiting"
                                      << "X uploads — not running"
                                      << "0 waiting · 0 uploading · 0 failed" << std::optional<QString>(kNothing)
                                      << "0 waiting, 0 uploading, 0 failed, not running";
        QTest::newRow("failures apart, U 0")
            << with([](auto &in) { in.status.failedCount = 2; }) << none << S::problem << "X uploads need attention"
            << "X uploads — some failed"
            << "0 waiting · 0 uploading · 2 failed" << kNone << "0 waiting, 0 uploading, 2 failed";
        // To go is 4 waiting + 1 uploading = 5; the 2 failures are named separately and not added
        // in. With failures kept apart, a running upload keeps the light busy, whereas the same 2
        // failures with nothing uploading make it a problem in the row above.
        QTest::newRow("failures apart, U 1") << with([](auto &in) {
            in.status.failedCount = 2;
            in.status.uploadingCount = 1;
            in.status.pendingCount = 4;
            in.status.queueState = QS::uploading;
        }) << none << S::busy << "X uploading, 5 to go, 2 failed — retrying"
                                             << "X uploads — uploading, 2 to retry"
                                             << "4 waiting · 1 uploading · 2 failed" << kNone
                                             << "4 waiting, 1 uploading, 2 failed";
        // With failuresApart off, a failure is a problem even while an upload runs, and the texts
        // no longer speak of retrying.
        QTest::newRow("failures together, U 1") << with([](auto &in) {
            in.status.failedCount = 2;
            in.status.uploadingCount = 1;
            in.failuresApart = false;
        }) << none << S::problem << "X uploads need attention"
                                                << "X uploads — some failed"
                                                << "0 waiting · 1 uploading · 2 failed" << kNone
                                                << "0 waiting, 1 uploading, 2 failed";
        QTest::newRow("failures together, U 0") << with([](auto &in) {
            in.status.failedCount = 1;
            in.failuresApart = false;
        }) << none << S::problem << "X uploads need attention"
                                                << "X uploads — some failed"
                                                << "0 waiting · 0 uploading · 1 failed" << kNone
                                                << "0 waiting, 0 uploading, 1 failed";
        // A calm pause outranks a failure: the light stays at attention where an idle queue with a
        // failure shows a problem. The failure is still named, as an extra part of the headline.
        QTest::newRow("paused with a failure") << with([](auto &in) {
            in.status.failedCount = 1;
            in.status.queueState = QS::paused;
        }) << none << S::attention << "X uploads paused, 0 waiting, 1 failed"
                                               << "X uploads — paused"
                                               << "0 waiting · 0 uploading · 1 failed"
                                               << std::optional<QString>(kNothing)
                                               << "0 waiting, 0 uploading, 1 failed, paused";
        // The texts are defined for this state although isHidden() is true for the same snapshot,
        // as badgesAndHiding() checks. The log line marks the switch in capitals.
        QTest::newRow("switched off") << with([](auto &in) { in.status.isEnabled = false; }) << none << S::problem
                                      << "X uploads need attention"
                                      << "X uploads — switched off"
                                      << "0 waiting · 0 uploading · 0 failed"
                                      << std::optional<QString>(QStringLiteral(
                                             "These photos will not upload until the destination is switched back on "
                                             "in Settings."))
                                      << "0 waiting, 0 uploading, 0 failed, destination OFF";
        // The word is matched without regard to case. The title picks the singular for one photo,
        // while the log line has the fixed form "photo(s)".
        QTest::newRow("sidecar in capitals, singular")
            << with([](auto &in) { in.status.skipped = {skip("a.jpg", "missing .plist SIDECAR")}; }) << none
            << S::problem << "X uploads need attention"
            << "X uploads — 1 photo not queued"
            << "0 waiting · 0 uploading · 0 failed" << kNone
            << "0 waiting, 0 uploading, 0 failed, 1 not queued (1 photo(s) "
               "missing a sidecar)";
        // Three files are skipped and two reasons mention a sidecar, so the title counts 2 and the
        // log line gives both numbers. "Sidecar unreadable" counts as well, although the log
        // wording says missing.
        QTest::newRow("sidecars, plural, and one without") << with([](auto &in) {
            in.status.skipped = {skip("a.jpg", "missing .plist sidecar"), skip("b.jpg", "Sidecar unreadable"),
                                 skip("c.txt", "not a photo")};
        }) << none << S::problem << "X uploads need attention"
                                                           << "X uploads — 2 photos not queued"
                                                           << "0 waiting · 0 uploading · 0 failed" << kNone
                                                           << "0 waiting, 0 uploading, 0 failed, 3 not queued (2 "
                                                              "photo(s) missing a sidecar)";
        // A skipped file with no sidecar in its reason does not touch the light, the headline or
        // the title. It appears only in the log line, as 1 not queued with 0 lacking a sidecar.
        QTest::newRow("skip without a sidecar")
            << with([](auto &in) { in.status.skipped = {skip("c.txt", "not a photo")}; }) << none << S::ready
            << "X uploads ready" << kAllSent << "0 waiting · 0 uploading · 0 failed" << kNone
            << "0 waiting, 0 uploading, 0 failed, 1 not queued (0 photo(s) missing "
               "a sidecar)";
        // A fixed English text is reported to the rules here, so the expected strings hold in
        // whatever language the system gives its errors.
        const QString denied = QStringLiteral("Permission denied");
        // A folder that can't be read leaves the number of waiting files unknown, so no 0 is shown
        // for it. The counts line also leaves out uploads and failures that are zero, while the
        // log line keeps them.
        QTest::newRow("folder problem, no uploads") << with([&](auto &in) { in.status.sourceFolderProblem = denied; })
                                                    << none << S::problem << "X uploads can't read the upload folder"
                                                    << "X uploads — can't read the upload folder"
                                                    << "Waiting: unknown — can't read the folder" << kNone
                                                    << "waiting unknown, 0 uploading, 0 failed, CAN'T READ the upload "
                                                       "folder: Permission denied";
        // The folder problem takes the light, headline and title away from the pause, even a calm
        // one. The pause still gives the explanation and its word in the log line, and the counts
        // that are not zero (2 and 1) come back into the counts line.
        QTest::newRow("folder problem with uploads, paused")
            << with([&](auto &in) {
                   in.status.sourceFolderProblem = denied;
                   in.status.uploadingCount = 2;
                   in.status.failedCount = 1;
                   in.status.queueState = QS::paused;
               })
            << none << S::problem << "X uploads can't read the upload folder"
            << "X uploads — can't read the upload folder"
            << "Waiting: unknown — can't read the folder · 2 uploading "
               "· 1 failed"
            << std::optional<QString>(kNothing)
            << "waiting unknown, 2 uploading, 1 failed, paused, CAN'T "
               "READ the upload folder: Permission denied";
        // The texts are the same as with a known folder. What differs is the panel: rules()
        // expects it to name "/" for this row.
        QTest::newRow("folder problem without queueFolder") << with([&](auto &in) {
            in.status.sourceFolderProblem = denied;
            in.queueFolder.reset();
        }) << none << S::problem << "X uploads can't read the upload folder"
                                                            << "X uploads — can't read the upload folder"
                                                            << "Waiting: unknown — can't read the folder" << kNone
                                                            << "waiting unknown, 0 uploading, 0 failed, CAN'T READ the "
                                                               "upload folder: Permission denied";
        // The one row with a probe result, for the same folder as the snapshot. Each problem gets
        // its share: the unreadable folder takes the light, headline and title, the held account
        // takes the explanation, and the log line lists both, folder first.
        QTest::newRow("held and unreadable at once")
            << with([&](auto &in) {
                   in.status.sourceFolderProblem = denied;
                   in.status.accountProblem = QStringLiteral("no such photographer");
               })
            << USL::Probed(FolderAccessProblem(base().queueFolder.value(), EACCES)) << S::problem
            << "X uploads can't read the upload folder"
            << "X uploads — can't read the upload folder"
            << "Waiting: unknown — can't read the folder"
            << std::optional<QString>(QStringLiteral("Uploads are held — files wait in the upload folder until "
                                                     "the account / location is fixed. (no such photographer)"))
            << "waiting unknown, 0 uploading, 0 failed, CAN'T READ the upload "
               "folder: Permission denied, HELD: no such photographer";
        // The account problem makes the light a problem although the queue is otherwise idle, and
        // its reason is put in brackets after the fixed explanation. The waiting count stays
        // known, since the folder itself can be read.
        QTest::newRow("held") << with([&](auto &in) {
            in.status.accountProblem = QStringLiteral("refused");
            in.status.pendingCount = 2;
        }) << none << S::problem
                              << "X uploads held — account / location not recognised"
                              << "X uploads — account / location not recognised"
                              << "2 waiting · 0 uploading · 0 failed"
                              << std::optional<QString>(QStringLiteral(
                                     "Uploads are held — files wait in the upload folder until the account / location "
                                     "is fixed. (refused)"))
                              << "2 waiting, 0 uploading, 0 failed, HELD: refused";
    }

    void rules()
    {
        QFETCH(USL::Inputs, in);
        QFETCH(USL::Probed, probed);
        QFETCH(StatusLightState, state);
        QFETCH(QString, headline);
        QFETCH(QString, title);
        QFETCH(QString, counts);
        QFETCH(std::optional<QString>, explanation);
        QFETCH(QString, summary);
        // Compared as text, so that a failed row can print both states.
        QCOMPARE(toString(USL::lightState(in)), toString(state));
        QCOMPARE(USL::headline(in), headline);
        QCOMPARE(USL::detailTitle(in), title);
        QCOMPARE(USL::countsLine(in), counts);
        // The probe is passed only to the explanation, the start hint and the folder panel. Light,
        // headline, title, counts and log line rest on the snapshot alone.
        QCOMPARE(USL::explanation(in, probed), explanation);
        QCOMPARE(USL::logSummary(in), summary);
        // No privacy protection here: never a start hint.
        QVERIFY(!USL::showsStartHint(in, probed));
        // The folder panel: none without a reported problem; the probe's finding when it came
        // back; else the reported text, for "/" when no folder is known.
        const auto problem = USL::folderAccessProblem(in, probed);
        // This has to pass before the block below: a failed QCOMPARE leaves the function, so
        // inside the block the reported text is known to be present and can be dereferenced.
        QCOMPARE(problem.has_value(), in.status.sourceFolderProblem.has_value());
        if (problem) {
            QVERIFY(!problem->isPrivacyBlock);
            // The order of the cases follows what is known. The row without queueFolder takes the
            // first branch, "held and unreadable at once" the second, and the other two folder
            // rows the third, where only the message is compared.
            if (!in.queueFolder)
                QCOMPARE(*problem,
                         FolderAccessProblem(QUrl::fromLocalFile("/"), *in.status.sourceFolderProblem, false));
            else if (probed)
                QCOMPARE(*problem, *probed);
            else
                QCOMPARE(problem->message, *in.status.sourceFolderProblem);
        }
    }

    // The two numbers share the failures out according to failuresApart. The steps build on one
    // snapshot, so their order matters until base() starts it afresh.
    void badgesAndHiding()
    {
        USL::Inputs in = base();
        in.status.failedCount = 2;
        in.status.pendingCount = 3;
        // Kept apart, the badge shows the 3 waiting and the alert the 2 failures.
        QCOMPARE(USL::badge(in), 3);
        QCOMPARE(USL::alert(in), 2);
        in.failuresApart = false;
        // Together, the failures replace the waiting count in the badge and are not added to it:
        // 2, not 5. The alert then has nothing left to show.
        QCOMPARE(USL::badge(in), 2);
        QCOMPARE(USL::alert(in), 0);
        in.status.failedCount = 0;
        // With no failures the badge goes back to the 3 waiting, even though failuresApart is
        // still off.
        QCOMPARE(USL::badge(in), 3);
        in = base();
        in.status.isEnabled = false;
        // A destination that is switched off hides its light only while nothing has failed. One
        // failure brings it back, and it then shows as a problem.
        QVERIFY(USL::isHidden(in));
        in.status.failedCount = 1;
        QVERIFY(!USL::isHidden(in));
        QVERIFY(USL::lightState(in) == StatusLightState::problem);
    }

    void folderDiagnosis()
    {
        QTemporaryDir dir;
        const QUrl missing = QUrl::fromLocalFile(dir.filePath("gone"));
        // The probe reports nothing for a folder that does not exist, so diagnose() falls back on
        // the text it was given and sets no privacy flag.
        QCOMPARE(FolderAccessProblem::probe(missing), std::nullopt);
        QCOMPARE(FolderAccessProblem::diagnose(missing, QStringLiteral("vanished")),
                 FolderAccessProblem(missing, QStringLiteral("vanished"), false));

        // An ordinary file stands where the folder should be. That makes listing fail with ENOTDIR
        // for whichever user runs the test, while taking away permissions would not stop an
        // administrator.
        const QString filePath = dir.filePath("forUpload");
        QFile file(filePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QUrl fileInPlace = QUrl::fromLocalFile(filePath);
        const auto problem = FolderAccessProblem::probe(fileInPlace);
        // Checked before the first dereference, as QVERIFY leaves the function when it fails.
        QVERIFY(problem);
        // The message names only the last part of the path, followed by the system's own text for
        // the error.
        QCOMPARE(problem->message, QStringLiteral("Can't read forUpload — ") + systemText(ENOTDIR));
        QVERIFY(!problem->isPrivacyBlock);
        QCOMPARE(FolderAccessProblem::privacyHint(*problem), std::nullopt);
        // When the probe finds something, its finding wins and the reported text is dropped.
        QCOMPARE(FolderAccessProblem::diagnose(fileInPlace, QStringLiteral("reported")), problem);

        const QUrl readable = QUrl::fromLocalFile(dir.path());
        QCOMPARE(FolderAccessProblem::probe(readable), std::nullopt);
        // For a readable folder the result depends on the report alone: none gives no problem, and
        // a reported failure is kept word for word, even though the probe finds nothing wrong now.
        QCOMPARE(FolderAccessProblem::diagnose(readable, std::nullopt), std::nullopt);
        QCOMPARE(FolderAccessProblem::diagnose(readable, QStringLiteral("listing failed")),
                 FolderAccessProblem(readable, QStringLiteral("listing failed"), false));
    }
};

QTEST_MAIN(tst_UploadStatusLight)
#include "tst_UploadStatusLight.moc"
