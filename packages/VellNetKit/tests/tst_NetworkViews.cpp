// The network views over real monitors and checkers: sources the test drives, probes against
// servers on 127.0.0.1. No view here reaches the process-wide monitor.
#include "Appearance.h"
#include "BusySpinner.h"
#include "DisclosureGroup.h"
#include "InternetCheckView.h"
#include "InternetChecker.h"
#include "MonitorRig.h"
#include "NetworkDetailsView.h"
#include "NetworkStatusLabel.h"
#include "SceneServers.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using Kind = PrimaryNetworkKind;
using Scene = SceneServers::Scene;
using Verdict = InternetCheckResult::Verdict;
using OptString = std::optional<QString>;

namespace {

// Texts of the labels with the given object name under root, in the order they were made.
QStringList texts(const QWidget *root, const QString &name)
{
    // With an empty name, as in texts(&view, {}), findChildren does not filter and the labels of
    // every name are returned.
    QStringList list;
    for (const QLabel *label : root->findChildren<QLabel *>(name))
        list << label->text();
    return list;
}

// Matches the whole caption as it is now. A button that changes its caption, as "Copy Details"
// does, is not found by the old one meanwhile, so tests keep the pointer. Without a match the
// result is null.
QPushButton *button(const QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// No label of the view that shows a text reads it as markup.
bool allPlain(const QWidget *root)
{
    // Kept in a variable so that begin() and end() belong to the same list.
    const auto labels = root->findChildren<QLabel *>();
    // Labels without text are let through, since there is nothing to misread. The default format
    // of a QLabel would guess, and show "<b>x</b>" as a bold x.
    return std::all_of(labels.begin(), labels.end(),
                       [](const QLabel *l) { return l->text().isEmpty() || l->textFormat() == Qt::PlainText; });
}

QWidget *section(const QWidget *view, const QString &header)
{
    return view->findChild<QWidget *>(QStringLiteral("section.") + header);
}

} // namespace

// The servers are shared by all the tests, while each test builds its own rig. Counts of requests
// are therefore compared with a number taken in the same test, not with zero.
class TestNetworkViews : public QObject {
    Q_OBJECT

    SceneServers m_servers;

    // The caller owns the checker, but it is given pointers into the rig, so the rig has to
    // outlive it. The tests declare the rig first, the checker next and the view last, and they
    // are destroyed in the reverse order.
    std::unique_ptr<InternetChecker> ownProbe(MonitorRig &rig, Scene scene, bool eachInterface = false)
    {
        return std::make_unique<InternetChecker>(m_servers.configuration(scene, eachInterface), true, false,
                                                 &rig.status, &rig.info, &rig.probePath);
    }

private Q_SLOTS:
    // Runs once before the tests. From here on a default QLocale is en_US instead of that of the
    // machine. If the servers fail to start, Qt Test runs none of the tests.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(m_servers.start(QStringLiteral(VELL_TEST_DATA_DIR)));
    }

    // Runs before each test and each table row. It undoes the delay set in checkViewRunsOnce even
    // when that test stops early on a failed check.
    void init() { m_servers.https.replyDelayMs = 0; }

    // The expected texts have the non-breaking hyphen U+2011 in "Wi‑Fi". The case in markup
    // expects the tags to appear as typed.
    void label_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<OptString>("ssid");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("Wi-Fi with a name") << Kind::wifi << OptString(QStringLiteral("Home"))
                                           << QStringLiteral("Wi\u2011Fi: Home") << QStringLiteral("wifi");
        QTest::newRow("Wi-Fi named in markup") << Kind::wifi << OptString(QStringLiteral("<b>x</b>"))
                                               << QStringLiteral("Wi\u2011Fi: <b>x</b>") << QStringLiteral("wifi");
        QTest::newRow("Wi-Fi without a name")
            << Kind::wifi << OptString() << QStringLiteral("Wi\u2011Fi") << QStringLiteral("wifi");
        QTest::newRow("Ethernet") << Kind::wiredEthernet << OptString() << QStringLiteral("Ethernet")
                                  << QStringLiteral("point.3.connected.trianglepath.dotted");
        QTest::newRow("offline") << Kind::unavailable << OptString() << QStringLiteral("Offline")
                                 << QStringLiteral("wifi.slash");
    }

    // The text and symbol of the network; one refresh per showing and per click, the gap between
    // symbol and text included.
    void label()
    {
        QFETCH(Kind, kind);
        QFETCH(OptString, ssid);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        MonitorRig rig(m_servers.configuration(Scene::online));
        rig.start();
        // The offline row sets no network at all and relies on the state the rig starts in.
        if (kind != Kind::unavailable)
            rig.setNetwork(kind, ssid);
        // The rig has to be at rest before the label exists. Otherwise a read left over from the
        // start could be counted as one of the label's own.
        QVERIFY(rig.waitIdle());
        NetworkStatusLabel label(&rig.info);
        QCOMPARE(label.text(), text);
        QCOMPARE(label.symbolName(), symbol);
        QVERIFY(allPlain(&label));

        // Each refresh reads the Wi-Fi name once, so the number of reads tells how often the label
        // has asked: one more after showing, two more after the click.
        const int reads = rig.wifi.reads;
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QTRY_COMPARE(rig.wifi.reads, reads + 1);
        const QLabel *symbolLabel = label.findChildren<QLabel *>().first();
        // A point between symbol and text, where no child label is expected. QRect::right() is the
        // last column inside the rectangle: a symbol 16 wide at x = 0 ends at 15, so the click
        // lands at 18, the third pixel of the gap.
        const QPoint gap(symbolLabel->geometry().right() + 3, label.height() / 2);
        QTest::mouseClick(&label, Qt::LeftButton, {}, gap);
        QTRY_COMPARE(rig.wifi.reads, reads + 2);
        // The check above passes as soon as the number is reached. Waiting a little longer shows
        // whether a second read follows from the same click.
        QTest::qWait(50);
        QCOMPARE(rig.wifi.reads, reads + 2);
        QCOMPARE(label.text(), text);
    }

    // A checker without a result runs once when shown, with a spinner and a disabled button
    // while it runs; showing it again, or a checker with a result, runs nothing.
    void checkViewRunsOnce()
    {
        MonitorRig rig(m_servers.configuration(Scene::online));
        rig.start();
        rig.setNetwork(Kind::wiredEthernet);
        QVERIFY(rig.waitIdle());
        // Slows the HTTPS reply so that the check is surely still running while the state right
        // after show() is examined.
        m_servers.https.replyDelayMs = 600;
        auto checker = ownProbe(rig, Scene::online);
        InternetCheckView view(checker.get());
        auto *spinner = view.findChild<BusySpinner *>();
        QPushButton *again = button(&view, QStringLiteral("Check Again"));
        QVERIFY(spinner && again);
        // Taken after the rig has come to rest, so its own requests are already included and each
        // later difference belongs to this checker.
        const qsizetype requests = m_servers.https.requests.size();

        view.show();
        // Checked with no wait in between: show() itself has to start the run, not a later turn of
        // the event loop.
        QVERIFY(checker->isRunning());
        QVERIFY(spinner->isVisible());
        QVERIFY(!again->isEnabled());
        QCOMPARE(texts(&view, {}).contains(QStringLiteral("Checking…")), true);
        QVERIFY(!section(&view, QStringLiteral("Network"))->isVisible());
        QVERIFY(!section(&view, QStringLiteral("Details"))->isVisible());
        QVERIFY(!view.findChild<QLabel *>(QStringLiteral("footer"))->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(!checker->isRunning(), 15000);
        QVERIFY(!spinner->isVisible());
        QVERIFY(again->isEnabled());
        QVERIFY(section(&view, QStringLiteral("Network"))->isVisible());
        QVERIFY(section(&view, QStringLiteral("Details"))->isVisible());
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("footer"))->text(),
                 InternetCheckView::checkedLine(*checker->result()));
        // One run makes one HTTPS request, which is what lets the request count stand for the
        // number of runs below.
        QCOMPARE(m_servers.https.requests.size(), requests + 1);

        view.hide();
        view.show();
        // Half the reply delay, so a run started by mistake would still be running at the check
        // below and could not have ended unseen.
        QTest::qWait(300);
        QVERIFY(!checker->isRunning());
        QCOMPARE(m_servers.https.requests.size(), requests + 1);

        // A new view on the same checker: what counts is whether the checker has a result, not
        // whether this view has been shown before.
        InternetCheckView second(checker.get());
        second.show();
        QTest::qWait(300);
        QVERIFY(!checker->isRunning());
        QCOMPARE(m_servers.https.requests.size(), requests + 1);

        QTest::mouseClick(again, Qt::LeftButton);
        QVERIFY(checker->isRunning());
        QVERIFY(spinner->isVisible());
        QVERIFY(!again->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!checker->isRunning(), 15000);
        QVERIFY(!spinner->isVisible());
        QVERIFY(again->isEnabled());
        // Two views now share the checker, and one click still makes just one more request.
        QCOMPARE(m_servers.https.requests.size(), requests + 2);
    }

    // A failing verdict: the rows of the result, both groups collapsed with their counts, and
    // their rows once opened; an opened group stays open across a new result.
    void checkViewRowsAndGroups()
    {
        MonitorRig rig(m_servers.configuration(Scene::online));
        rig.start();
        rig.setNetwork(Kind::wifi, QStringLiteral("<b>Cafe</b>"));
        QVERIFY(rig.waitIdle());
        // Gives the checker the interfaces that appear below as lo and vellnone0. The latter is
        // missing on the machine, so its own check cannot pass.
        rig.probePath.setPath(SceneServers::loopbackAndMissingWiFi());
        auto checker = ownProbe(rig, Scene::captivePortal, true);
        // Run before the view is made, so that the view finds a result and has no reason to start
        // a check, as verified after it is shown.
        checker->run();
        QTRY_VERIFY_WITH_TIMEOUT(checker->result().has_value() && !checker->isRunning(), 15000);
        // A copy, because the second run further down replaces the result inside the checker.
        const InternetCheckResult result = *checker->result();
        QCOMPARE(result.verdict, Verdict::captivePortal);
        QCOMPARE(result.perInterface.size(), 2);

        InternetCheckView view(checker.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!checker->isRunning());
        QVERIFY(allPlain(&view));
        // The expected rows come from the same static function that the text tests cover. This
        // test therefore checks only that the labels show those rows, all of them and in order.
        const auto rows = InternetCheckView::networkRows(result, checker->ssid(), checker->ssidNote());
        QStringList labels, values;
        for (const auto &row : rows) {
            labels << row.label;
            values << row.value;
        }
        QCOMPARE(texts(&view, QStringLiteral("rowLabel")), labels);
        QCOMPARE(texts(&view, QStringLiteral("rowValue")), values);
        // Makes sure the name in markup is really among the rows, so that the plain text check
        // above has something to catch.
        QVERIFY(values.contains(QStringLiteral("<b>Cafe</b>")));

        auto *checks = view.findChild<DisclosureGroup *>(QStringLiteral("Checks"));
        auto *each = view.findChild<DisclosureGroup *>(QStringLiteral("Each interface on its own"));
        QVERIFY(checks && each);
        QVERIFY(!checks->content()->isVisible());
        QVERIFY(!each->content()->isVisible());
        QCOMPARE(checks->trailing()->text(), InternetCheckView::countLine(InternetCheckView::stepRows(result)));
        QCOMPARE(each->trailing()->text(), InternetCheckView::countLine(InternetCheckView::interfaceRows(result)));

        // The layout settles on the next turns of the event loop.
        QTRY_VERIFY(checks->toggle()->height() > 0 && each->toggle()->height() > 0);
        QTest::mouseClick(checks->toggle(), Qt::LeftButton);
        QTest::mouseClick(each->toggle(), Qt::LeftButton);
        QVERIFY(checks->content()->isVisible());
        QStringList stepNames;
        for (const auto &s : result.steps)
            stepNames << s.name;
        // Searched within one group only, as both groups give their titles the same object name.
        QCOMPARE(texts(checks, QStringLiteral("checkTitle")), stepNames);
        QCOMPARE(texts(each, QStringLiteral("checkTitle")),
                 (QStringList{QStringLiteral("Ethernet (lo)"), QStringLiteral("Wi-Fi (vellnone0)")}));
        // Durations only where a check has one.
        const auto withMs = std::count_if(result.steps.begin(), result.steps.end(),
                                          [](const auto &s) { return s.milliseconds.has_value(); });
        QCOMPARE(checks->findChildren<QLabel *>(QStringLiteral("checkMs")).size(), withMs);

        // A new result without per-interface checks: the second group goes, the first stays open.
        checker->setConfiguration(m_servers.configuration(Scene::online));
        // The new configuration does not ask for checks per interface. The run is started through
        // the button, so the view has to take in a result that replaces an older one.
        QTest::mouseClick(button(&view, QStringLiteral("Check Again")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!checker->isRunning(), 15000);
        QCOMPARE(checker->result()->verdict, Verdict::online);
        QTRY_VERIFY(!view.findChild<DisclosureGroup *>(QStringLiteral("Each interface on its own")));
        // Looked up again because the group is rebuilt for the new result and the earlier pointer
        // may no longer be valid.
        checks = view.findChild<DisclosureGroup *>(QStringLiteral("Checks"));
        // The rebuilt group is shown by its layout on a later turn of the event loop.
        QTRY_VERIFY(checks->content()->isVisible());
        QCOMPARE(checks->trailing()->text(), QStringLiteral("5 of 5 passed"));
    }

    // Offline: the header, the advice, "None", no result rows and a disabled "Check Again";
    // showing the view starts its monitor.
    void detailsOffline()
    {
        // The rig is left unstarted here, unlike in the other tests, so that the view is what
        // starts the monitor: not when it is made, only when it is shown.
        MonitorRig rig(m_servers.configuration(Scene::online));
        NetworkDetailsView view(&rig.status);
        QVERIFY(!rig.status.isStarted());
        view.show();
        QVERIFY(rig.status.isStarted());
        QTest::qWait(50);
        QCOMPARE(view.width() >= 300, true);
        QCOMPARE(texts(&view, {}).first(), QString());
        QVERIFY(texts(&view, {}).contains(QStringLiteral("Offline")));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("advice"))->text(),
                 QStringLiteral("No Wi-Fi, Ethernet or cellular connection."));
        QCOMPARE(texts(&view, QStringLiteral("rowLabel")),
                 (QStringList{QStringLiteral("Interface"), QStringLiteral("Device IP")}));
        QCOMPARE(texts(&view, QStringLiteral("rowValue")), (QStringList{QStringLiteral("None"), QStringLiteral("—")}));
        QVERIFY(view.findChildren<QLabel *>(QStringLiteral("stepName")).isEmpty());
        QVERIFY(!button(&view, QStringLiteral("Check Again"))->isEnabled());
        QVERIFY(!view.findChild<BusySpinner *>()->isVisible());

        // A switch to the dark look tints the texts again.
        QLabel *header = nullptr;
        // The header text is found by its wording, so "Offline" has to be the full text of that
        // label.
        for (QLabel *l : view.findChildren<QLabel *>()) {
            if (l->text() == QStringLiteral("Offline"))
                header = l;
        }
        QVERIFY(header);
        // The light palette is set first, so the test does not depend on the look the platform
        // starts with. Both colours are waited for, as the labels may be tinted on a later turn of
        // the event loop.
        view.setPalette(Appearance::lightPalette());
        QTRY_COMPARE(header->palette().color(QPalette::WindowText),
                     networkTintColor(NetworkTint::red, Appearance::lightPalette()));
        view.setPalette(Appearance::darkPalette());
        QTRY_COMPARE(header->palette().color(QPalette::WindowText),
                     networkTintColor(NetworkTint::red, Appearance::darkPalette()));
        // If both palettes gave the same red, the comparisons above would pass even without a new
        // tint.
        QVERIFY(networkTintColor(NetworkTint::red, Appearance::lightPalette()) !=
                networkTintColor(NetworkTint::red, Appearance::darkPalette()));
    }

    // Behind a captive portal: the rows and steps of the report, the advice, and the spinner and
    // a disabled button during a re-check, which also hides the advice.
    void detailsCaptivePortal()
    {
        MonitorRig rig(m_servers.configuration(Scene::captivePortal, true));
        // Set before the start, so that the first check already uses these interfaces.
        rig.probePath.setPath(SceneServers::loopbackAndMissingWiFi());
        rig.start();
        NetworkDetailsView view(&rig.status);
        view.show();
        // The network arrives while the view is on screen, so the view has to follow the changes
        // of the status and not just read it once.
        rig.setNetwork(Kind::wifi, QStringLiteral("<b>Cafe</b>"));
        QVERIFY(rig.waitIdle());
        QCOMPARE(rig.status.internet()->verdict, Verdict::captivePortal);
        QVERIFY(allPlain(&view));

        // Read once the rig is idle, because the report is a picture of the status at this moment
        // and would not match a view that was updated later.
        const auto report = NetworkDetailsView::Report::of(rig.status);
        QStringList labels, values;
        for (const auto &row : NetworkDetailsView::rows(report)) {
            labels << row.label;
            values << row.value;
        }
        // The first comparison waits for the view to catch up; once the labels match, the values
        // have to be in place too.
        QTRY_COMPARE(texts(&view, QStringLiteral("rowLabel")), labels);
        QCOMPARE(texts(&view, QStringLiteral("rowValue")), values);
        QVERIFY(labels.contains(QStringLiteral("Also Wi-Fi (vellnone0)")));
        QVERIFY(values.contains(QStringLiteral("<b>Cafe</b>")));
        QStringList stepNames;
        for (const auto &s : rig.status.internet()->steps)
            stepNames << s.name;
        QCOMPARE(texts(&view, QStringLiteral("stepName")), stepNames);
        QLabel *advice = view.findChild<QLabel *>(QStringLiteral("advice"));
        QCOMPARE(advice->text(), QStringLiteral("This network needs a sign-in page — open a browser to log in."));

        // The button, the spinner and the advice label are held across the re-check, so the view
        // has to keep these widgets and only change their state.
        QPushButton *again = button(&view, QStringLiteral("Check Again"));
        auto *spinner = view.findChild<BusySpinner *>();
        QVERIFY(again->isEnabled());
        QVERIFY(!spinner->isVisible());
        QTest::mouseClick(again, Qt::LeftButton);
        QVERIFY(rig.status.isChecking());
        QVERIFY(spinner->isVisible());
        QVERIFY(!again->isEnabled());
        // The old verdict is still captive portal, but the light is busy during the check, for
        // which advice() returns an empty text. It comes back when the check ends with the same
        // verdict.
        QVERIFY(!advice->isVisible());
        QVERIFY(rig.waitIdle());
        QVERIFY(!spinner->isVisible());
        QVERIFY(again->isEnabled());
        QVERIFY(advice->isVisible());
    }

    // Online: no advice and no steps on screen; "Copy Details" puts exactly the report on the
    // clipboard and reads "Copied" for 1.5 s.
    void detailsOnlineAndCopy()
    {
        MonitorRig rig(m_servers.configuration(Scene::online));
        rig.start();
        NetworkDetailsView view(&rig.status);
        view.show();
        rig.setNetwork(Kind::wiredEthernet);
        QVERIFY(rig.waitIdle());
        QCOMPARE(rig.status.internet()->verdict, Verdict::online);
        // Waiting for this row makes sure that the view has taken in the result before the absence
        // of advice and steps is checked; before that it would prove nothing.
        QTRY_VERIFY(texts(&view, QStringLiteral("rowLabel")).contains(QStringLiteral("Public IP")));
        QVERIFY(!view.findChild<QLabel *>(QStringLiteral("advice"))->isVisible());
        QVERIFY(view.findChildren<QLabel *>(QStringLiteral("stepName")).isEmpty());

        QPushButton *copy = button(&view, QStringLiteral("Copy Details"));
        // A known text, so that the comparison below cannot pass on something left on the
        // clipboard earlier.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QElapsedTimer clock;
        // Started before the click, so the measured time includes the whole life of the caption.
        // The lower limit below is 1500 ms less 5 %, that is 1500 − 75 = 1425.
        clock.start();
        QTest::mouseClick(copy, Qt::LeftButton);
        const QString text = NetworkDetailsView::detailsText(NetworkDetailsView::Report::of(rig.status));
        QCOMPARE(QApplication::clipboard()->text(), text);
        // The steps are not on screen when online, but the copied text has to contain them.
        QVERIFY(text.contains(QStringLiteral("\nOK   HTTPS: ")));
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        QVERIFY(view.isCopied());
        // Uses the pointer held since before the click, as the caption has changed. The 10 s is
        // only an upper limit for slow machines.
        QTRY_COMPARE_WITH_TIMEOUT(copy->text(), QStringLiteral("Copy Details"), 10000);
        // A timer never ends before its time (coarse timers may end 5 % early).
        QVERIFY2(clock.elapsed() >= 1425, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!view.isCopied());
    }
};

// Makes a QApplication, which the widgets and the clipboard need, so unlike the text tests this
// program needs a platform plugin to run.
QTEST_MAIN(TestNetworkViews)
#include "tst_NetworkViews.moc"
