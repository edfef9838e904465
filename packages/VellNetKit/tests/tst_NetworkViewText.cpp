// The text rules of the network views, without any widget.
#include "InternetCheckView.h"
#include "NetworkDetailsView.h"
#include "NetworkViewParts.h"

#include <QtTest>

using Result = InternetCheckResult;
using Verdict = Result::Verdict;
using IKind = Result::InterfaceKind;
using Kind = PrimaryNetworkKind;
using Light = NetworkStatus::Light;
using OptString = std::optional<QString>;
using Row = InternetCheckView::Row;
using CheckRow = InternetCheckView::CheckRow;
using DRow = NetworkDetailsView::Row;
using StepRow = NetworkDetailsView::StepRow;
using Report = NetworkDetailsView::Report;

// Makes the column types known to Qt's meta-type system, through which the data tables store their
// cells and QFETCH reads them back. The macro specialises a Qt template, so it has to stand at
// global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(std::optional<Result>)
Q_DECLARE_METATYPE(OptString)
Q_DECLARE_METATYPE(Row)
Q_DECLARE_METATYPE(QList<Row>)
Q_DECLARE_METATYPE(QList<CheckRow>)
Q_DECLARE_METATYPE(InternetCheckView::VerdictLine)
Q_DECLARE_METATYPE(NetworkTint)
Q_DECLARE_METATYPE(Light)
Q_DECLARE_METATYPE(Report)
Q_DECLARE_METATYPE(QList<DRow>)
Q_DECLARE_METATYPE(QList<StepRow>)

namespace {

// The kind decides the word in a label and the name only fills the parentheses, so wlan0 reads
// "Wi-Fi (wlan0)" and wwan0 reads "Cellular (wwan0)". These objects stand before result(), which
// takes eth0 as its default argument.
const Result::Interface wlan0{QStringLiteral("wlan0"), IKind::wifi};
const Result::Interface eth0{QStringLiteral("eth0"), IKind::wiredEthernet};
const Result::Interface wwan0{QStringLiteral("wwan0"), IKind::cellular};

// An afternoon hour with a one-digit minute and second, so one value shows both the 12-hour form
// and the zero padding: "3:04:05 PM" against "15:04:05". It is taken as local time, so the
// expected texts are the same in whatever zone the tests run.
const QDateTime checkedAt(QDate(2026, 12, 16), QTime(15, 4, 5));

// Leaving out ms gives a step without a duration, which is not the same as 0 ms: such a step gets
// no duration text at all.
Result::Step step(const QString &name, std::optional<bool> ok, const QString &detail, std::optional<qint64> ms = {})
{
    return {name, ok, detail, ms};
}

// Four steps, the first three passing, with and without durations.
Result result(Verdict verdict, std::optional<Result::Interface> primary = eth0,
              QList<Result::Interface> interfaces = {eth0})
{
    // Values not set below, such as the public IP, the latency and the checks per interface, stay
    // absent. Many expected row lists rely on that, because a missing value produces no row.
    Result r;
    r.verdict = verdict;
    r.checkedAt = checkedAt;
    r.primary = primary;
    r.interfaces = interfaces;
    // The steps do not follow the arguments: HTTPS fails even for Verdict::online, and Link names
    // Ethernet even when wlan0 is the primary. A test that needs every step to pass has to set
    // steps[3].ok itself. The 1234 ms is there to show that no thousands separator is added.
    r.steps = {step(QStringLiteral("Link"), true, QStringLiteral("Ethernet (eth0)")),
               step(QStringLiteral("DNS"), true, QStringLiteral("localhost → 127.0.0.1"), 3),
               step(QStringLiteral("Captive portal"), true, QStringLiteral("Got the expected page"), 1234),
               step(QStringLiteral("HTTPS"), false, QStringLiteral("localhost → HTTP 200"), 12)};
    return r;
}

// Works on its own copy, so the caller's result is unchanged. All four optional facts are set
// together; what a view leaves out of them is then visible in its expected rows, as with
// isConstrained, which gets no row in either view.
Result withExtras(Result r)
{
    r.publicIP = QStringLiteral("203.0.113.7");
    // Above one second on purpose: the views are expected to write "1500 ms", neither "1.5 s" nor
    // "1,500 ms".
    r.latencyMs = 1500;
    r.isExpensive = true;
    r.isConstrained = true;
    return r;
}

// Fills a Report by hand instead of reading it from a running status, which lets the tables
// combine a light, a kind and a result freely.
Report report(Kind kind, Light light, const QString &status, OptString ssid = {}, std::optional<Result> internet = {})
{
    Report r;
    r.kind = kind;
    r.light = light;
    r.statusText = status;
    r.ssid = ssid;
    r.internet = internet;
    // An unavailable network has neither an interface name nor an address, which is what leads to
    // "None" and the dash in the offline case. Kinds other than Wi-Fi all get eth0.
    if (kind != Kind::unavailable) {
        r.interfaceName = kind == Kind::wifi ? QStringLiteral("wlan0") : QStringLiteral("eth0");
        r.localIP = QStringLiteral("192.168.1.4");
    }
    // Written with the non-breaking hyphen U+2011, while the fixed labels such as "Wi-Fi network"
    // have a plain one. An exact comparison thus tells whether a text came from this field. It is
    // set for every kind but shows up only in the row of a Wi-Fi network without a name.
    r.networkLabel = QStringLiteral("Wi\u2011Fi");
    return r;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot without that ending, which then runs once for each row, so a new case is usually just a new
// row. The functions under test are called as statics, with no view object made.
class TestNetworkViewText : public QObject {
    Q_OBJECT

    const QLocale us{QLocale::English, QLocale::UnitedStates};

private Q_SLOTS:
    // One moment in three locales, because order, month names, punctuation and the 12 or 24 hour
    // clock all come from the locale: the same day is "Dec 16, 2026" in en_US and "16. Dez. 2026"
    // in de_DE.
    void timeAndDate_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("date");
        QTest::newRow("en_US") << us << QStringLiteral("3:04:05 PM") << QStringLiteral("Dec 16, 2026");
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("15:04:05")
                               << QStringLiteral("16. Dez. 2026");
        QTest::newRow("C") << QLocale::c() << QStringLiteral("15:04:05") << QStringLiteral("16 Dec 2026");
    }

    // Seconds kept, no zone, no weekday.
    void timeAndDate()
    {
        // QFETCH declares a local variable named after a column. Name and type have to match the
        // addColumn call exactly; a mismatch shows up only when the test runs, not when it is
        // compiled.
        QFETCH(QLocale, locale);
        QFETCH(QString, time);
        QFETCH(QString, date);
        QCOMPARE(NetworkViewParts::timeText(checkedAt.time(), locale), time);
        QCOMPARE(NetworkViewParts::dateText(checkedAt.date(), locale), date);
    }

    // The second case has markup as the interface name and expects it back unescaped. Escaping is
    // not this function's task: the labels that show the text are plain text, which the widget
    // tests check.
    void interfaceLabel()
    {
        QCOMPARE(InternetCheckView::interfaceLabel({QStringLiteral("en0"), IKind::wifi}),
                 QStringLiteral("Wi-Fi (en0)"));
        QCOMPARE(InternetCheckView::interfaceLabel({QStringLiteral("<b>x</b>"), IKind::other}),
                 QStringLiteral("Other (<b>x</b>)"));
    }

    // A VerdictLine is compared as a whole: symbol, text and tint. The cases differ in what
    // follows the verdict, which is the interface kind without its device name, the latency, or
    // nothing.
    void verdictLine_data()
    {
        QTest::addColumn<std::optional<Result>>("result");
        QTest::addColumn<InternetCheckView::VerdictLine>("line");
        // No result yet is a state of its own: no symbol, and a neutral tint instead of one that
        // would suggest success or failure.
        QTest::newRow("no result") << std::optional<Result>()
                                   << InternetCheckView::VerdictLine{
                                          {}, QStringLiteral("Checking…"), NetworkTint::secondary};
        // result() leaves the latency unset, so it is added here to get the " · 23 ms" ending.
        // Online joins the interface with "via", where the captive portal and no internet cases
        // use a dash.
        Result online = result(Verdict::online, wlan0);
        online.latencyMs = 23;
        QTest::newRow("online") << std::optional(online)
                                << InternetCheckView::VerdictLine{QStringLiteral("checkmark.circle.fill"),
                                                                  QStringLiteral("Online via Wi-Fi · 23 ms"),
                                                                  NetworkTint::green};
        QTest::newRow("captive") << std::optional(result(Verdict::captivePortal))
                                 << InternetCheckView::VerdictLine{
                                        QStringLiteral("hand.raised.circle.fill"),
                                        QStringLiteral("Sign-in required (captive portal) — Ethernet"),
                                        NetworkTint::orange};
        // Without a primary interface the dash and the interface word both go, leaving just "DNS
        // not working".
        QTest::newRow("dns") << std::optional(result(Verdict::dnsFailure, std::nullopt))
                             << InternetCheckView::VerdictLine{QStringLiteral("questionmark.circle.fill"),
                                                               QStringLiteral("DNS not working"), NetworkTint::orange};
        QTest::newRow("no internet") << std::optional(result(Verdict::noInternet))
                                     << InternetCheckView::VerdictLine{
                                            QStringLiteral("exclamationmark.triangle.fill"),
                                            QStringLiteral("Connected, but no internet — Ethernet"), NetworkTint::red};
        // This result does have eth0 as its primary, yet the line says only "Offline": for this
        // verdict the interface is left out even when it is known.
        QTest::newRow("offline") << std::optional(result(Verdict::offline))
                                 << InternetCheckView::VerdictLine{QStringLiteral("wifi.slash"),
                                                                   QStringLiteral("Offline"), NetworkTint::red};
    }

    void verdictLine()
    {
        QFETCH(std::optional<Result>, result);
        QFETCH(InternetCheckView::VerdictLine, line);
        QCOMPARE(InternetCheckView::verdictLine(result), line);
    }

    void checkedLine()
    {
        QCOMPARE(InternetCheckView::checkedLine(result(Verdict::online), us), QStringLiteral("Checked 3:04:05 PM"));
    }

    // Each row is a variant of one result, copied before it is changed. The label and the tint are
    // checked together because they have to agree: red as soon as one step has not passed.
    void counts_data()
    {
        QTest::addColumn<Result>("result");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<NetworkTint>("tint");
        Result all = result(Verdict::online);
        // result() always fails the fourth step, so it has to be turned round to get "4 of 4
        // passed".
        all.steps[3].ok = true;
        QTest::newRow("all passed") << all << QStringLiteral("4 of 4 passed") << NetworkTint::secondary;
        QTest::newRow("one failed") << result(Verdict::noInternet) << QStringLiteral("3 of 4 passed")
                                    << NetworkTint::red;
        Result unknown = all;
        // A step without an outcome counts as not passed, so the four passing steps of the copy
        // become 3 of 4 and the tint turns red.
        unknown.steps[0].ok.reset();
        QTest::newRow("a step without ok fails") << unknown << QStringLiteral("3 of 4 passed") << NetworkTint::red;
        Result none = all;
        // With no steps nothing has failed, so 0 of 0 stays in the neutral tint. A rule such as
        // "red unless something passed" would break here.
        none.steps.clear();
        QTest::newRow("no steps") << none << QStringLiteral("0 of 0 passed") << NetworkTint::secondary;
    }

    void counts()
    {
        QFETCH(Result, result);
        QFETCH(QString, steps);
        QFETCH(NetworkTint, tint);
        // The counts are taken from the converted rows, not from the result, so this also covers
        // how stepRows carries over a missing ok.
        const QList<CheckRow> rows = InternetCheckView::stepRows(result);
        QCOMPARE(InternetCheckView::countLine(rows), steps);
        QCOMPARE(InternetCheckView::countTint(rows), tint);
    }

    // Titles, marks, and a duration only where the step has one, in plain digits.
    void checkRows()
    {
        Result r = result(Verdict::noInternet);
        // wlan0 comes first although eth0 is the primary, and only eth0 has a duration. The rows
        // below are expected in this same order, so neither the primary nor a passing check is
        // moved to the top.
        r.perInterface = {{wlan0, false, false, QStringLiteral("timed out"), std::nullopt},
                          {eth0, true, false, QStringLiteral("HTTPS 204"), 4321}};
        const QList<CheckRow> steps = InternetCheckView::stepRows(r);
        // A CheckRow has its duration before its detail, while step() fills a Result::Step with
        // the detail first. Keep that in mind when copying values from one to the other.
        QCOMPARE(steps.at(0),
                 (CheckRow{QStringLiteral("Link"), true, std::nullopt, QStringLiteral("Ethernet (eth0)")}));
        // A missing duration gives an empty text rather than "0 ms".
        QCOMPARE(InternetCheckView::durationText(steps.at(0).milliseconds), QString());
        QCOMPARE(InternetCheckView::durationText(steps.at(2).milliseconds), QStringLiteral("1234 ms"));
        QCOMPARE(InternetCheckView::interfaceRows(r),
                 (QList<CheckRow>{{QStringLiteral("Wi-Fi (wlan0)"), false, std::nullopt, QStringLiteral("timed out")},
                                  {QStringLiteral("Ethernet (eth0)"), true, 4321, QStringLiteral("HTTPS 204")}}));
        // countLine works on either kind of row list. Here wlan0 failed and eth0 passed, hence 1
        // of 2.
        QCOMPARE(InternetCheckView::countLine(InternetCheckView::interfaceRows(r)), QStringLiteral("1 of 2 passed"));
    }

    // The lists are compared element by element, so the order of the rows is part of what is
    // tested: Using, the Wi-Fi network, then the other interfaces, the addresses and times, and
    // Metered last where present.
    void networkRows_data()
    {
        QTest::addColumn<Result>("result");
        QTest::addColumn<OptString>("ssid");
        QTest::addColumn<OptString>("note");
        QTest::addColumn<QList<Row>>("rows");
        const QString dash = QStringLiteral("—");
        // The trailing underscore is needed because using is a C++ keyword.
        const Row using_{QStringLiteral("Using"), QStringLiteral("Ethernet (eth0)")};
        // The Using row stays even without a primary interface and then shows a dash, so the list
        // is never empty.
        QTest::newRow("no primary") << result(Verdict::offline, std::nullopt, {}) << OptString() << OptString()
                                    << QList<Row>{{QStringLiteral("Using"), dash}};
        // A network name is passed in, but no interface is Wi-Fi, so it produces no row. The
        // interfaces decide whether the row exists, the name only what it says.
        QTest::newRow("one interface") << result(Verdict::online) << OptString(QStringLiteral("Cafe")) << OptString()
                                       << QList<Row>{using_};
        // "Also available" lists the interfaces without the primary, in their given order and
        // joined by a comma: from eth0, wwan0 and br0 it keeps the last two.
        QTest::newRow("three interfaces")
            << result(Verdict::online, eth0, {eth0, wwan0, {QStringLiteral("br0"), IKind::other}}) << OptString()
            << OptString()
            << QList<Row>{using_, {QStringLiteral("Also available"), QStringLiteral("Cellular (wwan0), Other (br0)")}};
        // Wi-Fi needs only to be among the interfaces, not to be the primary, for its network row
        // to appear. With neither a name nor a note the value is a dash in the secondary tint.
        QTest::newRow("Wi-Fi second, nothing known")
            << result(Verdict::online, eth0, {eth0, wlan0}) << OptString() << OptString()
            << QList<Row>{using_,
                          {QStringLiteral("Wi-Fi network"), dash, NetworkTint::secondary},
                          {QStringLiteral("Also available"), QStringLiteral("Wi-Fi (wlan0)")}};
        // A known name wins over the note and takes the primary tint. The markup in the name has
        // to come through unchanged.
        QTest::newRow("Wi-Fi primary with a name")
            << result(Verdict::online, wlan0, {wlan0}) << OptString(QStringLiteral("<b>x</b>"))
            << OptString(QStringLiteral("ignored"))
            << QList<Row>{{QStringLiteral("Using"), QStringLiteral("Wi-Fi (wlan0)")},
                          {QStringLiteral("Wi-Fi network"), QStringLiteral("<b>x</b>"), NetworkTint::primary}};
        // Without a name the note takes its place, in the secondary tint to set it apart from a
        // real network name. The only interface is the primary, so there is no "Also available"
        // row.
        QTest::newRow("Wi-Fi primary with a note")
            << result(Verdict::online, wlan0, {wlan0}) << OptString() << OptString(QStringLiteral("Wi\u2011Fi"))
            << QList<Row>{{QStringLiteral("Using"), QStringLiteral("Wi-Fi (wlan0)")},
                          {QStringLiteral("Wi-Fi network"), QStringLiteral("Wi\u2011Fi"), NetworkTint::secondary}};
        // Only the public IP row has its fourth field set. All four extras are present in the
        // result, but isConstrained adds no row.
        QTest::newRow("address, round trip, metered; never low data mode")
            << withExtras(result(Verdict::online)) << OptString() << OptString()
            << QList<Row>{using_,
                          {QStringLiteral("Public IP"), QStringLiteral("203.0.113.7"), NetworkTint::primary, true},
                          {QStringLiteral("Round trip"), QStringLiteral("1500 ms")},
                          {QStringLiteral("Metered"), QStringLiteral("Yes (cellular / hotspot)")}};
    }

    void networkRows()
    {
        QFETCH(Result, result);
        QFETCH(OptString, ssid);
        QFETCH(OptString, note);
        QFETCH(QList<Row>, rows);
        QCOMPARE(InternetCheckView::networkRows(result, ssid, note), rows);
    }

    // The kind comes first: for an unavailable network the name eth0 is dropped and the text is
    // "None". A missing name drops the parentheses too. The wording is not that of interfaceLabel,
    // which says "Other" where this says "Other network".
    void interfaceText_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<OptString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("offline") << Kind::unavailable << OptString(QStringLiteral("eth0")) << QStringLiteral("None");
        QTest::newRow("wifi named") << Kind::wifi << OptString(QStringLiteral("wlan0"))
                                    << QStringLiteral("Wi-Fi (wlan0)");
        QTest::newRow("cellular") << Kind::cellular << OptString() << QStringLiteral("Cellular");
        QTest::newRow("other") << Kind::other << OptString(QStringLiteral("br0"))
                               << QStringLiteral("Other network (br0)");
    }

    void interfaceText()
    {
        QFETCH(Kind, kind);
        QFETCH(OptString, name);
        QFETCH(QString, text);
        QCOMPARE(NetworkDetailsView::interfaceText(kind, name), text);
    }

    // Advice depends on three inputs together. An unavailable kind is enough by itself in the
    // first row; the other texts need the problem light and one of three verdicts. An empty string
    // means there is no advice to show.
    void advice_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Light>("light");
        QTest::addColumn<std::optional<Result>>("internet");
        QTest::addColumn<QString>("advice");
        const std::optional<Result> none;
        QTest::newRow("offline") << Kind::unavailable << Light::problem << none
                                 << QStringLiteral("No Wi-Fi, Ethernet or cellular connection.");
        QTest::newRow("captive") << Kind::wifi << Light::problem << std::optional(result(Verdict::captivePortal))
                                 << QStringLiteral("This network needs a sign-in page — open a browser to log in.");
        QTest::newRow("dns") << Kind::wiredEthernet << Light::problem << std::optional(result(Verdict::dnsFailure))
                             << QStringLiteral(
                                    "The internet answers, but names don't resolve — check the router's DNS.");
        QTest::newRow("no internet") << Kind::wiredEthernet << Light::problem
                                     << std::optional(result(Verdict::noInternet))
                                     << QStringLiteral("Connected to the network, but nothing beyond it answers.");
        // The verdict is still the old captive portal one, but the light is busy, so the advice is
        // withheld until the new check has ended.
        QTest::newRow("captive during a visible re-check")
            << Kind::wifi << Light::busy << std::optional(result(Verdict::captivePortal)) << QString();
        QTest::newRow("online") << Kind::wifi << Light::ready << std::optional(result(Verdict::online)) << QString();
        // The network kind is Wi-Fi while the check says offline. The text about having no
        // connection belongs to an unavailable kind, so this verdict gets none.
        QTest::newRow("offline verdict") << Kind::wifi << Light::problem << std::optional(result(Verdict::offline))
                                         << QString();
        QTest::newRow("problem without result") << Kind::wifi << Light::problem << none << QString();
    }

    void advice()
    {
        QFETCH(Kind, kind);
        QFETCH(Light, light);
        QFETCH(std::optional<Result>, internet);
        QFETCH(QString, advice);
        QCOMPARE(NetworkDetailsView::advice(kind, light, internet), advice);
    }

    // The symbol follows the light alone, so every problem has the same triangle here, whereas
    // verdictLine gives each verdict its own symbol.
    void headerSymbol()
    {
        QCOMPARE(NetworkDetailsView::headerSymbol(Light::ready), QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(NetworkDetailsView::headerSymbol(Light::busy), QStringLiteral("clock.fill"));
        QCOMPARE(NetworkDetailsView::headerSymbol(Light::problem), QStringLiteral("exclamationmark.triangle.fill"));
    }

    // One report goes through three functions: the rows on screen, the steps on screen and the
    // text to copy. They differ on purpose in wording and in what they leave out, so a change to
    // one expected column need not apply to the others.
    void details_data()
    {
        QTest::addColumn<Report>("report");
        QTest::addColumn<QList<DRow>>("rows");
        QTest::addColumn<QList<StepRow>>("steps");
        QTest::addColumn<QString>("text");
        const QString dash = QStringLiteral("—");
        const QString checked = QStringLiteral("3:04:05 PM");
        // The copied text carries the date as well, since it may be read on another day; the row
        // on screen has only the time.
        const QString copiedChecked = QStringLiteral("Checked: Dec 16, 2026, 3:04:05 PM");
        // OK is padded to the width of FAIL so that the names line up. A duration is added in
        // parentheses where there is one: Link has none, DNS ends in "(3 ms)".
        const QString stepLines = QStringLiteral("OK   Link: Ethernet (eth0)\n"
                                                 "OK   DNS: localhost → 127.0.0.1 (3 ms)\n"
                                                 "OK   Captive portal: Got the expected page (1234 ms)\n"
                                                 "FAIL HTTPS: localhost → HTTP 200 (12 ms)");

        // The same state reads "None" on screen and "No network" in the copied text. Without a
        // result there is no Checked line in either.
        QTest::newRow("offline") << report(Kind::unavailable, Light::problem, QStringLiteral("Offline"))
                                 << QList<DRow>{{QStringLiteral("Interface"), QStringLiteral("None")},
                                                {QStringLiteral("Device IP"), dash, true}}
                                 << QList<StepRow>{} << QStringLiteral("Offline\nInterface: No network\nDevice IP: —");

        // Online hides the steps on screen, although HTTPS has failed in this sample; the copied
        // text still lists them all. It also writes "(name hidden)" where the row shows the
        // network label, and the metered flag gives no row.
        Result online = withExtras(result(Verdict::online, wlan0, {wlan0}));
        // The single check belongs to the primary, so no "Also" row appears. It does get a line in
        // the copied text, without its 9 ms.
        online.perInterface = {{wlan0, true, false, QStringLiteral("HTTPS 204"), 9}};
        QTest::newRow("online, Wi-Fi without a name; only the primary checked on its own")
            << report(Kind::wifi, Light::ready, QStringLiteral("Online via Wi-Fi"), {}, online)
            << QList<DRow>{{QStringLiteral("Wi-Fi network"), QStringLiteral("Wi\u2011Fi")},
                           {QStringLiteral("Interface"), QStringLiteral("Wi-Fi (wlan0)")},
                           {QStringLiteral("Device IP"), QStringLiteral("192.168.1.4"), true},
                           {QStringLiteral("Public IP"), QStringLiteral("203.0.113.7"), true},
                           {QStringLiteral("Round trip"), QStringLiteral("1500 ms")},
                           {QStringLiteral("Checked"), checked}}
            << QList<StepRow>{}
            << QStringLiteral(
                   "Online via Wi-Fi\nWi-Fi: (name hidden)\nInterface: Wi-Fi (wlan0)\nDevice IP: 192.168.1.4\n"
                   "Public IP: 203.0.113.7\nRound trip: 1500 ms\n") +
                   copiedChecked + u'\n' + stepLines + QStringLiteral("\nOK   Wi-Fi (wlan0): HTTPS 204");

        Result captive = result(Verdict::captivePortal, wlan0, {wlan0, eth0});
        // Only eth0 becomes an "Also" row because wlan0 is the primary. A passing check reads
        // "internet OK" there instead of its detail, while the copied text keeps "HTTPS 204".
        captive.perInterface = {{wlan0, false, true, QStringLiteral("Captive portal (HTTP 200)"), 5},
                                {eth0, true, false, QStringLiteral("HTTPS 204"), 7}};
        // A step without an outcome turns into false in the step rows and FAIL in the copied text,
        // the same rule as in the counts.
        captive.steps[1].ok.reset();
        const QString caught = QStringLiteral("Sign-in required (captive portal) — Wi-Fi \u201cCafe\u201d");
        QTest::newRow("captive portal, named, another interface reaches out")
            << report(Kind::wifi, Light::problem, caught, QStringLiteral("Cafe"), captive)
            << QList<DRow>{{QStringLiteral("Wi-Fi network"), QStringLiteral("Cafe")},
                           {QStringLiteral("Interface"), QStringLiteral("Wi-Fi (wlan0)")},
                           {QStringLiteral("Device IP"), QStringLiteral("192.168.1.4"), true},
                           {QStringLiteral("Also Ethernet (eth0)"), QStringLiteral("internet OK")},
                           {QStringLiteral("Checked"), checked}}
            << QList<StepRow>{{QStringLiteral("Link"), true, QStringLiteral("Ethernet (eth0)")},
                              {QStringLiteral("DNS"), false, QStringLiteral("localhost → 127.0.0.1")},
                              {QStringLiteral("Captive portal"), true, QStringLiteral("Got the expected page")},
                              {QStringLiteral("HTTPS"), false, QStringLiteral("localhost → HTTP 200")}}
            << caught + QStringLiteral("\nWi-Fi: Cafe\nInterface: Wi-Fi (wlan0)\nDevice IP: 192.168.1.4\n") +
                   copiedChecked +
                   QStringLiteral("\nOK   Link: Ethernet (eth0)\n"
                                  "FAIL DNS: localhost → 127.0.0.1 (3 ms)\n"
                                  "OK   Captive portal: Got the expected page (1234 ms)\n"
                                  "FAIL HTTPS: localhost → HTTP 200 (12 ms)\n"
                                  "FAIL Wi-Fi (wlan0): Captive portal (HTTP 200)\n"
                                  "OK   Ethernet (eth0): HTTPS 204");

        // The result has no primary although the report names eth0 as its interface. The "Also"
        // rows leave out the primary of the result, not the interface of the report, so eth0
        // appears in both rows. A failed check shows its detail, here "timed out".
        Result lost = result(Verdict::noInternet, std::nullopt, {});
        lost.perInterface = {{eth0, false, false, QStringLiteral("timed out"), std::nullopt}};
        QTest::newRow("no primary: every interface is an Also row")
            << report(Kind::wiredEthernet, Light::problem, QStringLiteral("Connected, but no internet"), {}, lost)
            << QList<DRow>{{QStringLiteral("Interface"), QStringLiteral("Ethernet (eth0)")},
                           {QStringLiteral("Device IP"), QStringLiteral("192.168.1.4"), true},
                           {QStringLiteral("Also Ethernet (eth0)"), QStringLiteral("timed out")},
                           {QStringLiteral("Checked"), checked}}
            << QList<StepRow>{{QStringLiteral("Link"), true, QStringLiteral("Ethernet (eth0)")},
                              {QStringLiteral("DNS"), true, QStringLiteral("localhost → 127.0.0.1")},
                              {QStringLiteral("Captive portal"), true, QStringLiteral("Got the expected page")},
                              {QStringLiteral("HTTPS"), false, QStringLiteral("localhost → HTTP 200")}}
            << QStringLiteral("Connected, but no internet\nInterface: Ethernet (eth0)\nDevice IP: 192.168.1.4\n") +
                   copiedChecked + u'\n' + stepLines + QStringLiteral("\nFAIL Ethernet (eth0): timed out");
    }

    void details()
    {
        QFETCH(Report, report);
        QFETCH(QList<DRow>, rows);
        QFETCH(QList<StepRow>, steps);
        QFETCH(QString, text);
        // The locale is passed in because the rows and the text hold a time. The step rows hold
        // none and take no locale.
        QCOMPARE(NetworkDetailsView::rows(report, us), rows);
        QCOMPARE(NetworkDetailsView::stepRows(report), steps);
        QCOMPARE(NetworkDetailsView::detailsText(report, us), text);
    }
};

// Runs with a QCoreApplication, so no display is needed; making a widget in these tests would
// abort. The moc file is included because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestNetworkViewText)
#include "tst_NetworkViewText.moc"
