/*
 * Tests InternetProbe on two levels: its static functions with hand-built outcomes, and whole runs
 * against three local servers for the captive, HTTPS and direct probes. Before each test function
 * and data row, init() restores replies that add up to an online result, along with zero delays
 * and a one-interface path, so a test states only what differs. Whole runs go through run(), which
 * turns the event loop until the callback arrives and aborts if it comes too early, twice or not
 * at all. The servers keep their request lists between tests, which makes the order of the tests
 * matter.
 */
#include "FakePathSource.h"
#include "InternetProbe.h"
#include "ProbeTestServer.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <thread>

using Result = HTTPProbe::Result;
using DNS = InternetProbe::DNSResult;
using Verdict = InternetCheckResult::Verdict;
using Kind = InternetCheckResult::InterfaceKind;
using Check = InternetCheckResult::InterfaceCheck;
using OptString = std::optional<QString>;
using OptInt = std::optional<qint64>;
using Oks = QList<bool>;

namespace {

// The "/" is joined to the macro at compile time, so VELL_TEST_DATA_DIR has to be defined as a
// string literal.
QString dataFile(const char *name)
{
    return QStringLiteral(VELL_TEST_DATA_DIR "/") + QLatin1String(name);
}

// Leaving out the body gives an empty one that is present, while passing {} gives none. The tables
// rely on the difference: a status without a body is a separate case.
Result reply(qint64 status, OptString body = QString(), OptString location = {}, qint64 ms = 10)
{
    Result r;
    r.status = status;
    r.body = body;
    r.location = location;
    r.ms = ms;
    return r;
}

// A failure has no status, but it can carry a body, for a reply whose first line could not be
// read.
Result failure(const QString &error, OptString body = {}, qint64 ms = 10)
{
    Result r;
    r.error = error;
    r.body = body;
    r.ms = ms;
    return r;
}

// Neither status nor error is set, which leads the code under test to its fallback text "no
// reply".
Result silent()
{
    Result r;
    r.ms = 10;
    return r;
}

// The time is fixed at 5 ms, unlike the 10 ms default of the HTTP outcomes, so a mix-up of the two
// in the steps would show.
DNS dns(bool ok, OptString address, OptString error)
{
    return DNS{ok, address, error, 5};
}

// Every port starts out closed, so a probe that a test has not pointed at a server is refused. The
// HTTPS host is a name and the direct host an address, and the expected step texts quote both.
InternetProbe::Configuration loopbackConfiguration()
{
    InternetProbe::Configuration c;
    c.captiveHost = QStringLiteral("127.0.0.1");
    c.httpsHost = QStringLiteral("localhost");
    c.directIP = QStringLiteral("127.0.0.1");
    c.dnsHost = QStringLiteral("localhost");
    c.captivePort = ProbeTestServer::closedPort();
    c.httpsPort = ProbeTestServer::closedPort();
    c.directPort = ProbeTestServer::closedPort();
    return c;
}

const QString nbsp = QStringLiteral("\u00a0");

} // namespace

class TestInternetProbe : public QObject {
    Q_OBJECT

    // The three servers of a run, on 127.0.0.1.
    ProbeTestServer m_captive;
    ProbeTestServer m_https;
    ProbeTestServer m_direct;
    FakePathSource m_path;

    // Only useful after initTestCase has started the servers, because it reads their current
    // ports.
    InternetProbe::Configuration liveConfiguration()
    {
        auto c = loopbackConfiguration();
        c.captivePort = m_captive.serverPort();
        c.httpsPort = m_https.serverPort();
        c.directPort = m_direct.serverPort();
        return c;
    }

    // Callers pass a temporary probe. It lives until the full expression ends, so it still exists
    // while the loop below waits for its result.
    InternetCheckResult run(const InternetProbe &probe)
    {
        std::optional<InternetCheckResult> result;
        int calls = 0;
        probe.run(this, [&](const InternetCheckResult &r) {
            ++calls;
            result = r;
        });
        // Delivery must be asynchronous: a caller may not get its callback before run() has
        // returned.
        if (result)
            qFatal("result inside run()");
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 30000))
            qFatal("no result");
        // Gives a wrongly repeated callback 20 ms to show up before the count is checked.
        QTest::qWait(20);
        if (calls != 1)
            qFatal("%d results", calls);
        return *result;
    }

private Q_SLOTS:
    // The captive server gets no certificate, as its probe is plain HTTP; the other two speak TLS
    // with certificates from the test authority registered first.
    void initTestCase()
    {
        ProbeTestServer::trustCertificateAuthority(dataFile("ca.pem"));
        m_https.useCertificate(dataFile("localhost.pem"), dataFile("localhost.key"));
        m_direct.useCertificate(dataFile("address.pem"), dataFile("address.key"));
        QVERIFY(m_captive.start());
        QVERIFY(m_https.start());
        QVERIFY(m_direct.start());
    }

    // Needed because the servers and the path source are members that tests change and leave
    // changed, such as the 300 ms HTTPS delay in perInterfaceInPathOrder.
    void init()
    {
        m_captive.reply = "HTTP/1.1 200 OK\r\n\r\n<HTML><BODY>Success</BODY></HTML>";
        m_https.reply = "HTTP/1.1 204 No Content\r\n\r\n";
        m_direct.reply = "HTTP/1.1 200 OK\r\n\r\nfl=1\nip=203.0.113.7\nts=1\n";
        m_captive.replyDelayMs = m_https.replyDelayMs = m_direct.replyDelayMs = 0;
        NetworkPath path;
        path.satisfied = true;
        // Declared as Ethernet so the per-interface probes really bind to lo.
        path.interfaces = {{QStringLiteral("lo"), NetworkPath::InterfaceType::wiredEthernet}};
        m_path.setPath(path);
    }

    void publicIPFromTrace_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<OptString>("expected");
        QTest::newRow("lf") << "fl=1\nip=203.0.113.7\nts=2" << OptString(QStringLiteral("203.0.113.7"));
        QTest::newRow("crlf") << "h=x\r\nip=2001:db8::1\r\n" << OptString(QStringLiteral("2001:db8::1"));
        // The Unicode separators U+2028 and U+2029 end a line just as LF and CRLF do, so the value
        // stops before "c=d".
        QTest::newRow("line separator") << QStringLiteral("a=b\u2028ip=1.2.3.4\u2029c=d")
                                        << OptString(QStringLiteral("1.2.3.4"));
        // Spaces on both sides of the address are part of the value; nothing is stripped.
        QTest::newRow("not trimmed") << "ip= 1.2.3.4 " << OptString(QStringLiteral(" 1.2.3.4 "));
        QTest::newRow("first line wins") << "ip=1\nip=2" << OptString(QStringLiteral("1"));
        // The key must match exactly from the start of the line: "ipx" is longer than "ip", and "
        // ip" begins with a space.
        QTest::newRow("no ip line") << "ipx=1\nvisit_scheme=https\n ip=2" << OptString();
        QTest::newRow("empty") << "" << OptString();
    }

    void publicIPFromTrace()
    {
        QFETCH(QString, body);
        QFETCH(OptString, expected);
        QCOMPARE(InternetProbe::publicIPFromTrace(QStringLiteral("ip"), body), expected);
    }

    // The rows fix the order of precedence. HTTPS with 204 means online whatever else happened;
    // next, an intercepted captive reply means captivePortal, even beside a failed lookup or a
    // working direct probe. The latency is the smaller time of the HTTPS and direct probes that
    // succeeded, and the captive probe's time is not used. Details and oks list the four steps
    // after the link step: DNS, captive, HTTPS, direct.
    void makeResult_data()
    {
        QTest::addColumn<DNS>("dnsOutcome");
        QTest::addColumn<Result>("captive");
        QTest::addColumn<Result>("https");
        QTest::addColumn<Result>("direct");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<OptInt>("latency");
        QTest::addColumn<OptString>("publicIP");
        QTest::addColumn<QStringList>("details");
        QTest::addColumn<Oks>("oks");
        const DNS dnsOk = dns(true, QStringLiteral("127.0.0.1"), {});
        const Result unchanged = reply(200, QStringLiteral("<b>Success</b>"));
        const Result trace = reply(200, QStringLiteral("ip=203.0.113.9\n"), {}, 25);
        const QString gotPrefix = QStringLiteral("Got HTTP ");
        const QString notPage = QStringLiteral(" that is NOT the expected page — something intercepts");

        // The latency is the HTTPS probe's 40 ms, although the intercepted captive reply took only
        // 10 ms.
        QTest::newRow("https wins over interception")
            << dnsOk << reply(302, QString(), QStringLiteral("http://portal.test/")) << reply(204, QString(), {}, 40)
            << failure(QStringLiteral("Connection refused")) << Verdict::online << OptInt(40) << OptString()
            << QStringList{QStringLiteral("localhost → 127.0.0.1"),
                           gotPrefix + "302" + notPage + QStringLiteral(" (→ http://portal.test/)"),
                           QStringLiteral("localhost → HTTP 204"), QStringLiteral("127.0.0.1: Connection refused")}
            << Oks{true, false, true, false};
        // A working direct probe together with the expected page outweighs the failed lookup, so
        // the verdict is online with the direct probe's 25 ms.
        QTest::newRow("direct and unchanged page before dns failure")
            << dns(false, {}, QStringLiteral("Name or service not known")) << unchanged
            << failure(QStringLiteral("timed out after 5 s")) << trace << Verdict::online << OptInt(25)
            << OptString(QStringLiteral("203.0.113.9"))
            << QStringList{QStringLiteral("localhost: Name or service not known"),
                           QStringLiteral("the expected page came back unchanged"),
                           QStringLiteral("localhost: timed out after 5 s"),
                           QStringLiteral("127.0.0.1 answered · public IP 203.0.113.9")}
            << Oks{false, true, false, true};
        // Without an error text the DNS step reads "failed". The direct probe still supplies its
        // 31 ms although the verdict is not online, and with no body there is no public IP.
        QTest::newRow("dns failure") << dns(false, {}, {}) << silent() << silent() << reply(200, {}, {}, 31)
                                     << Verdict::dnsFailure << OptInt(31) << OptString()
                                     << QStringList{QStringLiteral("localhost: failed"), QStringLiteral("no reply"),
                                                    QStringLiteral("localhost: no reply"),
                                                    QStringLiteral("127.0.0.1 answered")}
                                     << Oks{false, false, false, true};
        // A lookup that succeeds without an address shows "?" in its place and still counts as ok.
        QTest::newRow("nothing answers") << dns(true, {}, {}) << failure(QStringLiteral("empty reply"))
                                         << failure(QStringLiteral("Connection refused")) << silent()
                                         << Verdict::noInternet << OptInt() << OptString()
                                         << QStringList{QStringLiteral("localhost → ?"), QStringLiteral("empty reply"),
                                                        QStringLiteral("localhost: Connection refused"),
                                                        QStringLiteral("127.0.0.1: no reply")}
                                         << Oks{true, false, false, false};
        // Only 204 passes the HTTPS step. The unchanged page alone does not make the run online
        // when neither HTTPS nor the direct probe succeeds.
        QTest::newRow("https 200 where 204 expected")
            << dnsOk << unchanged << reply(200) << failure(QStringLiteral("x")) << Verdict::noInternet << OptInt()
            << OptString()
            << QStringList{QStringLiteral("localhost → 127.0.0.1"),
                           QStringLiteral("the expected page came back unchanged"),
                           QStringLiteral("localhost → HTTP 200"), QStringLiteral("127.0.0.1: x")}
            << Oks{true, true, false, false};
        // The direct probe's latency and public IP are still reported beside the captivePortal
        // verdict.
        QTest::newRow("302 beats a working direct probe")
            << dnsOk << reply(302, QString(), QStringLiteral("https://login.test/?a=B")) << failure(QStringLiteral("x"))
            << trace << Verdict::captivePortal << OptInt(25) << OptString(QStringLiteral("203.0.113.9"))
            << QStringList{QStringLiteral("localhost → 127.0.0.1"),
                           gotPrefix + "302" + notPage + QStringLiteral(" (→ https://login.test/?a=B)"),
                           QStringLiteral("localhost: x"), QStringLiteral("127.0.0.1 answered · public IP 203.0.113.9")}
            << Oks{true, false, false, true};
        // With no status the captive step is marked failed and shows its error, yet nothing counts
        // as intercepted, so the direct probe can still make the run online.
        QTest::newRow("unreadable first line, expected body")
            << dnsOk << failure(QStringLiteral("not an HTTP reply"), QStringLiteral("Success"))
            << failure(QStringLiteral("x")) << trace << Verdict::online << OptInt(25)
            << OptString(QStringLiteral("203.0.113.9"))
            << QStringList{QStringLiteral("localhost → 127.0.0.1"), QStringLiteral("not an HTTP reply"),
                           QStringLiteral("localhost: x"), QStringLiteral("127.0.0.1 answered · public IP 203.0.113.9")}
            << Oks{true, false, false, true};
        // reply() fills in an empty body by default, so the body is removed here to get a status
        // with no body at all.
        Result noBody = reply(200);
        noBody.body.reset();
        QTest::newRow("status without body is intercepted")
            << dnsOk << noBody << failure(QStringLiteral("x")) << failure(QStringLiteral("y")) << Verdict::captivePortal
            << OptInt() << OptString()
            << QStringList{QStringLiteral("localhost → 127.0.0.1"), gotPrefix + "200" + notPage,
                           QStringLiteral("localhost: x"), QStringLiteral("127.0.0.1: y")}
            << Oks{true, false, false, false};
        // The address is read from the body even though 403 fails the step; the failed reply adds
        // no latency, so that stays empty.
        QTest::newRow("direct 403 with trace")
            << dnsOk << unchanged << failure(QStringLiteral("x")) << reply(403, QStringLiteral("ip=198.51.100.2"))
            << Verdict::noInternet << OptInt() << OptString(QStringLiteral("198.51.100.2"))
            << QStringList{QStringLiteral("localhost → 127.0.0.1"),
                           QStringLiteral("the expected page came back unchanged"), QStringLiteral("localhost: x"),
                           QStringLiteral("127.0.0.1: HTTP 403")}
            << Oks{true, true, false, false};
        // Both probes succeed, with 40 ms and 25 ms, and the smaller value is reported.
        QTest::newRow("faster of two") << dnsOk << unchanged << reply(204, QString(), {}, 40) << reply(200, {}, {}, 25)
                                       << Verdict::online << OptInt(25) << OptString()
                                       << QStringList{QStringLiteral("localhost → 127.0.0.1"),
                                                      QStringLiteral("the expected page came back unchanged"),
                                                      QStringLiteral("localhost → HTTP 204"),
                                                      QStringLiteral("127.0.0.1 answered")}
                                       << Oks{true, true, true, true};
        QTest::newRow("only https") << dnsOk << unchanged << reply(204, QString(), {}, 40)
                                    << failure(QStringLiteral("z")) << Verdict::online << OptInt(40) << OptString()
                                    << QStringList{QStringLiteral("localhost → 127.0.0.1"),
                                                   QStringLiteral("the expected page came back unchanged"),
                                                   QStringLiteral("localhost → HTTP 204"),
                                                   QStringLiteral("127.0.0.1: z")}
                                    << Oks{true, true, true, false};
        const QString fffd{QChar(QChar::ReplacementCharacter)};
        // Each control character from outside becomes one U+FFFD: the newline in the DNS error,
        // the newline and tab in the redirect target, and the \x07 after the address. The CRLF
        // that ends the trace line is a separator and is not part of the value. The public IP
        // field is cleaned as well as the step texts.
        QTest::newRow("outside text stays one line")
            << dns(false, {}, QStringLiteral("bad\nname")) << reply(302, QString(), QStringLiteral("http://a/\nb\tc"))
            << failure(QStringLiteral("x")) << reply(200, QStringLiteral("ip=1.2.3.4\x07\r\n"))
            << Verdict::captivePortal << OptInt(10) << OptString(QStringLiteral("1.2.3.4") + fffd)
            << QStringList{QStringLiteral("localhost: bad") + fffd + QStringLiteral("name"),
                           gotPrefix + "302" + notPage + QStringLiteral(" (→ http://a/") + fffd + "b" + fffd + "c)",
                           QStringLiteral("localhost: x"),
                           QStringLiteral("127.0.0.1 answered · public IP 1.2.3.4") + fffd}
            << Oks{false, false, false, true};
    }

    void makeResult()
    {
        QFETCH(DNS, dnsOutcome);
        QFETCH(Result, captive);
        QFETCH(Result, https);
        QFETCH(Result, direct);
        QFETCH(Verdict, verdict);
        QFETCH(OptInt, latency);
        QFETCH(OptString, publicIP);
        QFETCH(QStringList, details);
        QFETCH(Oks, oks);
        const auto c = loopbackConfiguration();
        InternetProbe::PathInfo path;
        path.satisfied = true;
        // The order matters: the first interface is expected as the primary one, and the list must
        // come back unchanged.
        path.interfaces = {{QStringLiteral("wlan0"), Kind::wifi}, {QStringLiteral("eth0"), Kind::wiredEthernet}};
        // Only this flag is set, so the checks below would notice if it were swapped with
        // isConstrained.
        path.isExpensive = true;
        const InternetCheckResult::Step link{
            QStringLiteral("Link"), true, QStringLiteral("Wi-Fi (wlan0), Ethernet (eth0)"), {}};
        // The result stamps its own time, so only a lower bound can be checked.
        const QDateTime before = QDateTime::currentDateTime();
        const InternetCheckResult r = InternetProbe::makeResult(c, path, link, dnsOutcome, captive, https, direct, {});
        QCOMPARE(r.verdict, verdict);
        QCOMPARE(r.latencyMs, latency);
        QCOMPARE(r.publicIP, publicIP);
        QVERIFY(r.checkedAt >= before);
        QCOMPARE(r.primary, std::optional(path.interfaces.first()));
        QCOMPARE(r.interfaces, path.interfaces);
        QVERIFY(r.isExpensive);
        QVERIFY(!r.isConstrained);
        QCOMPARE(r.steps.size(), 5);
        QCOMPARE(r.steps.first(), link);
        const QStringList names{QStringLiteral("DNS"), QStringLiteral("Captive portal"), QStringLiteral("HTTPS"),
                                QStringLiteral("Direct (no DNS)")};
        const QList<OptInt> ms{dnsOutcome.ms, captive.ms, https.ms, direct.ms};
        // Step 0 is the link step passed in and compared above, hence the offset of one between
        // the steps and the four lists.
        for (int i = 0; i < 4; ++i) {
            const auto &step = r.steps.at(i + 1);
            QCOMPARE(step.name, names.at(i));
            QCOMPARE(step.detail, details.at(i));
            QCOMPARE(step.ok, std::optional(oks.at(i)));
            QCOMPARE(step.milliseconds, ms.at(i));
        }
    }

    // The rows show which outcome supplies the text: a 204 over HTTPS first, then a portal, then
    // the HTTPS error or its unexpected status, then the captive error, and "No reply" when there
    // is nothing. Only the successful HTTPS check reports a time.
    void decideInterface_data()
    {
        QTest::addColumn<Result>("captive");
        QTest::addColumn<Result>("https");
        QTest::addColumn<bool>("reaches");
        QTest::addColumn<bool>("portal");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<OptInt>("ms");
        const Result unchanged = reply(200, QStringLiteral("Success"));
        // The 302 alone would count as a portal, but the HTTPS success decides, and its 33 ms are
        // reported.
        QTest::newRow("https ok beside a portal")
            << reply(302) << reply(204, QString(), {}, 33) << true << false << "Internet OK" << OptInt(33);
        QTest::newRow("portal page") << reply(200, QStringLiteral("<login>")) << failure(QStringLiteral("refused"))
                                     << false << true << "Captive portal (HTTP 200)" << OptInt();
        // An explicit empty optional is passed, because the default argument would give an empty
        // body that is present.
        QTest::newRow("status without body") << reply(200, OptString()) << failure(QStringLiteral("refused")) << false
                                             << true << "Captive portal (HTTP 200)" << OptInt();
        QTest::newRow("https error, page unchanged")
            << unchanged << failure(QStringLiteral("No such device")) << false << false << "No such device" << OptInt();
        QTest::newRow("wrong status, page unchanged")
            << unchanged << reply(500) << false << false << "HTTP 500" << OptInt();
        QTest::newRow("captive error only")
            << failure(QStringLiteral("empty reply")) << silent() << false << false << "empty reply" << OptInt();
        QTest::newRow("nothing at all") << silent() << silent() << false << false << "No reply" << OptInt();
    }

    void decideInterface()
    {
        QFETCH(Result, captive);
        QFETCH(Result, https);
        QFETCH(bool, reaches);
        QFETCH(bool, portal);
        QFETCH(QString, detail);
        QFETCH(OptInt, ms);
        const InternetCheckResult::Interface wlan{QStringLiteral("wlan0"), Kind::wifi};
        const Check check = InternetProbe::decideInterface(wlan, loopbackConfiguration(), captive, https);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(check, (Check{wlan, reaches, portal, detail, ms}));
    }

    // A path is unusable when it is not satisfied, even with a wired interface listed, or when
    // nothing is left after loopback interfaces are dropped.
    void unusablePaths_data()
    {
        QTest::addColumn<bool>("satisfied");
        QTest::addColumn<QList<NetworkPath::Interface>>("interfaces");
        QTest::newRow("unsatisfied") << false
                                     << QList<NetworkPath::Interface>{
                                            {QStringLiteral("lo"), NetworkPath::InterfaceType::wiredEthernet}};
        QTest::newRow("only loopback") << true
                                       << QList<NetworkPath::Interface>{
                                              {QStringLiteral("lo"), NetworkPath::InterfaceType::loopback}};
        QTest::newRow("no interfaces") << true << QList<NetworkPath::Interface>{};
    }

    void unusablePaths()
    {
        QFETCH(bool, satisfied);
        QFETCH(QList<NetworkPath::Interface>, interfaces);
        // Both flags are set to true on the path, yet the offline result must report neither.
        m_path.setPath({satisfied, interfaces, true, true});
        const auto r = run(InternetProbe(liveConfiguration(), &m_path));
        QCOMPARE(r.verdict, Verdict::offline);
        QCOMPARE(r.steps, (QList<InternetCheckResult::Step>{
                              {QStringLiteral("Link"), false, QStringLiteral("No usable network interface"), {}}}));
        QVERIFY(r.interfaces.isEmpty() && !r.primary && !r.isExpensive && !r.isConstrained);
        QVERIFY(r.perInterface.isEmpty() && !r.publicIP && !r.latencyMs);
        // An offline run must send nothing. The sum is compared with zero and init() does not
        // empty the lists, so this relies on Qt Test running slots in declaration order: a test
        // that contacts the servers has to stand below this one.
        QCOMPARE(m_captive.requests.size() + m_https.requests.size() + m_direct.requests.size(), 0);
    }

    // Of the three entries one is left: lo0 goes because of its loopback type, and the second "lo"
    // because the name is taken. The first entry's type is kept, so the result says Ethernet and
    // not Wi-Fi.
    void pathDropsDuplicateNames()
    {
        m_path.setPath({true,
                        {{QStringLiteral("lo"), NetworkPath::InterfaceType::wiredEthernet},
                         {QStringLiteral("lo0"), NetworkPath::InterfaceType::loopback},
                         {QStringLiteral("lo"), NetworkPath::InterfaceType::wifi}},
                        false,
                        false});
        const auto path = InternetProbe(liveConfiguration(), &m_path).currentPath();
        QCOMPARE(path.interfaces, (QList<InternetCheckResult::Interface>{{QStringLiteral("lo"), Kind::wiredEthernet}}));
    }

    void online()
    {
        const auto r = run(InternetProbe(liveConfiguration(), &m_path));
        QCOMPARE(r.verdict, Verdict::online);
        QVERIFY(r.latencyMs.has_value());
        QCOMPARE(r.publicIP, OptString(QStringLiteral("203.0.113.7")));
        QCOMPARE(r.primary, std::optional(InternetCheckResult::Interface{QStringLiteral("lo"), Kind::wiredEthernet}));
        QCOMPARE(r.steps.at(0).detail, QStringLiteral("Ethernet (lo)"));
        // Only the start is compared, since localhost may resolve to an IPv4 or an IPv6 address.
        QVERIFY(r.steps.at(1).detail.startsWith(QStringLiteral("localhost → ")));
        QCOMPARE(r.steps.at(2).detail, QStringLiteral("the expected page came back unchanged"));
        QCOMPARE(r.steps.at(3).detail, QStringLiteral("localhost → HTTP 204"));
        QCOMPARE(r.steps.at(4).detail, QStringLiteral("127.0.0.1 answered · public IP 203.0.113.7"));
        // Covers the four steps after the link step; each must have succeeded and must carry a
        // time, the DNS step included.
        for (const auto &step : r.steps.mid(1))
            QVERIFY2(step.ok == true && step.milliseconds, qPrintable(step.name));
        QCOMPARE(r.perInterface.size(), 1);
        QCOMPARE(r.perInterface.first().detail, QStringLiteral("Internet OK"));
        QVERIFY(r.perInterface.first().reachesInternet && r.perInterface.first().milliseconds);
        // The first 20 characters end just after the interface type; the rest of the summary is
        // left unchecked.
        QCOMPARE(r.summary().left(20), QStringLiteral("Online via Ethernet "));
    }

    void captiveRedirect()
    {
        m_captive.reply = "HTTP/1.1 302 Found\r\nLocation: http://portal.test/login\r\n\r\n";
        // A 200 in place of the 204 fails the HTTPS step; otherwise its success would hide the
        // redirect.
        m_https.reply = "HTTP/1.1 200 OK\r\n\r\n";
        auto c = liveConfiguration();
        // With the per-interface checks turned off, the list at the end has to be empty.
        c.testEachInterface = false;
        const auto r = run(InternetProbe(c, &m_path));
        QCOMPARE(r.verdict, Verdict::captivePortal);
        QCOMPARE(r.steps.at(2).detail, QStringLiteral("Got HTTP 302 that is NOT the expected page — something "
                                                      "intercepts (→ http://portal.test/login)"));
        QCOMPARE(r.steps.at(3).ok, std::optional(false));
        QCOMPARE(r.steps.at(3).detail, QStringLiteral("localhost → HTTP 200"));
        QVERIFY(r.perInterface.isEmpty());
    }

    // A 200 status is not enough: the body lacks the expected text, so the page counts as
    // intercepted both for the whole run and for the interface. There is no Location header, so
    // the step text ends without an arrow and target.
    void captivePageWithoutExpectedText()
    {
        m_captive.reply = "HTTP/1.1 200 OK\r\n\r\n<html>Please sign in</html>";
        auto c = liveConfiguration();
        // The HTTPS probe has to fail here, since its success would win over the portal.
        c.httpsPort = ProbeTestServer::closedPort();
        const auto r = run(InternetProbe(c, &m_path));
        QCOMPARE(r.verdict, Verdict::captivePortal);
        QCOMPARE(r.steps.at(2).detail,
                 QStringLiteral("Got HTTP 200 that is NOT the expected page — something intercepts"));
        QCOMPARE(r.perInterface.size(), 1);
        QCOMPARE(r.perInterface.first().detail, QStringLiteral("Captive portal (HTTP 200)"));
        QVERIFY(r.perInterface.first().captivePortal);
    }

    void perInterfaceInPathOrder()
    {
        // The missing interface fails at once while lo's check waits for its servers.
        m_https.replyDelayMs = 300;
        // The interface that fails first is listed second, so results collected in order of
        // completion would come out reversed and fail the checks below.
        m_path.setPath({true,
                        {{QStringLiteral("lo"), NetworkPath::InterfaceType::wiredEthernet},
                         {QStringLiteral("vellnone0"), NetworkPath::InterfaceType::wifi}},
                        false,
                        false});
        QElapsedTimer clock;
        clock.start();
        const auto r = run(InternetProbe(liveConfiguration(), &m_path));
        QCOMPARE(r.steps.at(0).detail, QStringLiteral("Ethernet (lo), Wi-Fi (vellnone0)"));
        QCOMPARE(r.perInterface.size(), 2);
        QCOMPARE(r.perInterface.at(0).interface.name, QStringLiteral("lo"));
        QCOMPARE(r.perInterface.at(0).detail, QStringLiteral("Internet OK"));
        QCOMPARE(r.perInterface.at(1).interface,
                 (InternetCheckResult::Interface{QStringLiteral("vellnone0"), Kind::wifi}));
        // The text is the system's own message for a missing device, so it is taken from strerror
        // and not written out here.
        QCOMPARE(r.perInterface.at(1).detail, QString::fromLocal8Bit(strerror(ENODEV)));
        QVERIFY(!r.perInterface.at(1).reachesInternet && !r.perInterface.at(1).milliseconds);
        // Leaves ample room over the 300 ms delay while still showing that the missing interface
        // does not hold up the run.
        QVERIFY(clock.elapsed() < 4000);
    }

    void slowResolverEndsAtDeadline()
    {
        // Shared ownership keeps the flag alive for the resolver even if this function returns
        // early on a failed check, and it is atomic because the lookup sleeps on another thread
        // while this one goes on.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        InternetProbe::Resolver slow = [answered](const QString &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(8000));
            answered->store(true);
            return DNS{true, QStringLiteral("192.0.2.1"), {}, {}};
        };
        auto c = liveConfiguration();
        // Long enough for the TLS probes on a loaded machine, short of the lookup.
        c.timeout = 1.5;
        c.testEachInterface = false;
        QElapsedTimer clock;
        clock.start();
        const auto r = run(InternetProbe(c, &m_path, slow));
        // Well before the lookup answers, however loaded the machine.
        QVERIFY2(clock.elapsed() < 7000, qPrintable(QString::number(clock.elapsed())));
        // Proves that the run ended without the lookup, which sleeps for 8 s.
        QVERIFY(!answered->load());
        const auto &step = r.steps.at(1);
        QCOMPARE(step.ok, std::optional(false));
        // The 1.5 s limit is shown in whole seconds with the fraction cut off, hence "1 s".
        QCOMPARE(step.detail, QStringLiteral("localhost: timed out after 1 s"));
        // The step reports the time it really waited; the lower bound is 10 ms short of the 1500
        // ms limit to allow for timer inaccuracy.
        QVERIFY2(*step.milliseconds >= 1490 && *step.milliseconds < 6000,
                 qPrintable(QString::number(*step.milliseconds)));
        // The timed-out lookup does not spoil the verdict, because the HTTPS probe gets its 204 on
        // its own.
        QCOMPARE(r.verdict, Verdict::online);
        // The late answer lands on a finished step and changes nothing.
        QTRY_VERIFY_WITH_TIMEOUT(answered->load(), 15000);
        // Lets the event loop run on so that the late answer can be handled while the test object
        // still exists.
        QTest::qWait(100);
    }

    void resolveLocalhost()
    {
        const DNS r = InternetProbe::resolve(QStringLiteral("localhost"));
        QVERIFY(r.ok);
        // Which loopback address comes back depends on the system's resolver setup, so both are
        // accepted.
        QVERIFY(r.address == QStringLiteral("127.0.0.1") || r.address == QStringLiteral("::1"));
        // resolve() leaves the time empty; online() shows that a full run does report one for the
        // DNS step.
        QVERIFY(!r.ms);
    }
};

// Provides an application object without a GUI, whose event loop the servers, the probes and the
// waits above need.
QTEST_GUILESS_MAIN(TestInternetProbe)
#include "tst_InternetProbe.moc"
