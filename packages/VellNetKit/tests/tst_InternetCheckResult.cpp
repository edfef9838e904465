/*
 * Pins down the texts, raw values, summary line, equality and settings of the internet check,
 * without network access. The table tests feed the listed verdicts and interface kinds through the
 * static converters and build results by hand for summary(). The last two tests read the probe
 * configuration, first as constructed and then through a SettingsStore on a temporary file. The
 * expected strings are exact, so a change of wording in the checked class has to be made here too.
 */
#include "InternetCheckResult.h"
#include "InternetProbe.h"
#include "SettingsStore.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QtTest>

using Verdict = InternetCheckResult::Verdict;
using Kind = InternetCheckResult::InterfaceKind;

class TestInternetCheckResult : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void verdictTexts_data()
    {
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("online") << Verdict::online << "online"
                                << "Online"
                                << "checkmark.circle.fill";
        QTest::newRow("captivePortal") << Verdict::captivePortal << "captivePortal"
                                       << "Sign-in required (captive portal)"
                                       << "hand.raised.circle.fill";
        QTest::newRow("dnsFailure") << Verdict::dnsFailure << "dnsFailure"
                                    << "DNS not working"
                                    << "questionmark.circle.fill";
        QTest::newRow("noInternet") << Verdict::noInternet << "noInternet"
                                    << "Connected, but no internet"
                                    << "exclamationmark.triangle.fill";
        QTest::newRow("offline") << Verdict::offline << "offline"
                                 << "Offline"
                                 << "wifi.slash";
    }

    // The raw value is checked in both directions, so text written out can be read back as the
    // same verdict. Title and symbol go one way only.
    void verdictTexts()
    {
        QFETCH(Verdict, verdict);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QCOMPARE(InternetCheckResult::rawValue(verdict), raw);
        QCOMPARE(InternetCheckResult::verdictFromRawValue(raw), verdict);
        QCOMPARE(InternetCheckResult::title(verdict), title);
        QCOMPARE(InternetCheckResult::symbolName(verdict), symbol);
    }

    // Raw and display texts are separate: wiredEthernet is the raw value and Ethernet the shown
    // name, and only the raw one is converted back.
    void kindTexts_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("display");
        QTest::newRow("wifi") << Kind::wifi << "wifi"
                              << "Wi-Fi";
        QTest::newRow("wiredEthernet") << Kind::wiredEthernet << "wiredEthernet"
                                       << "Ethernet";
        QTest::newRow("cellular") << Kind::cellular << "cellular"
                                  << "Cellular";
        QTest::newRow("loopback") << Kind::loopback << "loopback"
                                  << "Loopback";
        QTest::newRow("other") << Kind::other << "other"
                               << "Other";
    }

    void kindTexts()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, raw);
        QFETCH(QString, display);
        QCOMPARE(InternetCheckResult::rawValue(kind), raw);
        QCOMPARE(InternetCheckResult::interfaceKindFromRawValue(raw), kind);
        QCOMPARE(InternetCheckResult::displayName(kind), display);
    }

    // Parsing is exact. CaptivePortal differs from the raw value only in its first capital,
    // Ethernet is a display name and not a raw value, and an empty string matches nothing; each
    // gives an empty optional, not a default.
    void unknownRawValuesYieldNone()
    {
        QCOMPARE(InternetCheckResult::verdictFromRawValue(QStringLiteral("CaptivePortal")), std::nullopt);
        QCOMPARE(InternetCheckResult::verdictFromRawValue(QString()), std::nullopt);
        QCOMPARE(InternetCheckResult::interfaceKindFromRawValue(QStringLiteral("Ethernet")), std::nullopt);
        QCOMPARE(InternetCheckResult::interfaceKindFromRawValue(QString()), std::nullopt);
    }

    // The wording depends on the verdict. Online joins the kind with "via" and adds the latency
    // after a dot, offline ignores both fields, and the remaining verdicts put the kind after a
    // dash. The 40 ms set on the captive portal row must not appear in its text.
    void summary_data()
    {
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<std::optional<Kind>>("primary");
        QTest::addColumn<std::optional<qint64>>("latency");
        QTest::addColumn<QString>("expected");
        const std::optional<Kind> none;
        const std::optional<qint64> noLatency;
        QTest::newRow("online bare") << Verdict::online << none << noLatency << "Online";
        QTest::newRow("online wifi 23") << Verdict::online << std::optional(Kind::wifi) << std::optional<qint64>(23)
                                        << "Online via Wi-Fi · 23 ms";
        // Zero is a measured latency and must be shown; only an unset one is left out.
        QTest::newRow("online ethernet 0") << Verdict::online << std::optional(Kind::wiredEthernet)
                                           << std::optional<qint64>(0) << "Online via Ethernet · 0 ms";
        QTest::newRow("online latency only") << Verdict::online << none << std::optional<qint64>(7) << "Online · 7 ms";
        QTest::newRow("offline with fields")
            << Verdict::offline << std::optional(Kind::wifi) << std::optional<qint64>(12) << "Offline";
        QTest::newRow("dns over ethernet")
            << Verdict::dnsFailure << std::optional(Kind::wiredEthernet) << noLatency << "DNS not working — Ethernet";
        QTest::newRow("no internet bare") << Verdict::noInternet << none << noLatency << "Connected, but no internet";
        QTest::newRow("no internet cellular") << Verdict::noInternet << std::optional(Kind::cellular) << noLatency
                                              << "Connected, but no internet — Cellular";
        QTest::newRow("captive hides latency")
            << Verdict::captivePortal << std::optional(Kind::wifi) << std::optional<qint64>(40)
            << "Sign-in required (captive portal) — Wi-Fi";
    }

    void summary()
    {
        QFETCH(Verdict, verdict);
        QFETCH(std::optional<Kind>, primary);
        QFETCH(std::optional<qint64>, latency);
        QFETCH(QString, expected);
        InternetCheckResult result;
        result.verdict = verdict;
        // The name if0 occurs in no expected text: the summary shows the display name of the kind,
        // not the interface name.
        if (primary)
            result.primary = InternetCheckResult::Interface{QStringLiteral("if0"), *primary};
        result.latencyMs = latency;
        QCOMPARE(result.summary(), expected);
    }

    void equalityComparesEveryField()
    {
        InternetCheckResult a;
        a.steps = {{QStringLiteral("Link"), true, QStringLiteral("x"), std::nullopt}};
        InternetCheckResult b = a;
        QVERIFY(a == b);
        // ok has three states, and unset must not compare equal to true.
        b.steps[0].ok = std::nullopt;
        QVERIFY(!(a == b));
        // Reset from a, so that the next comparison hangs on perInterface alone and not on the
        // step changed above.
        b = a;
        b.perInterface = {{{QStringLiteral("lo"), Kind::loopback}, false, false, QStringLiteral("No reply"), {}}};
        QVERIFY(!(a == b));
    }

    // Guards the values in force when nothing is configured. The hosts are only required to be
    // non-empty, so they can change without breaking this test.
    void configurationDefaults()
    {
        const InternetProbe::Configuration c;
        QCOMPARE(c.timeout, 5.0);
        QCOMPARE(c.httpsStatus, qint64(204));
        QCOMPARE(c.captiveExpected, QStringLiteral("Success"));
        QCOMPARE(c.captivePath, QStringLiteral("/hotspot-detect.html"));
        QCOMPARE(c.httpsPath, QStringLiteral("/generate_204"));
        QCOMPARE(c.directPath, QStringLiteral("/cdn-cgi/trace"));
        QVERIFY(c.testEachInterface);
        QCOMPARE(c.captivePort, quint16(80));
        QCOMPARE(c.httpsPort, quint16(443));
        QCOMPARE(c.directPort, quint16(443));
        QVERIFY(!c.captiveHost.isEmpty() && !c.httpsHost.isEmpty() && !c.dnsHost.isEmpty());
        // The direct endpoint must be an IPv4 literal: a host name would parse to a null address,
        // whose protocol is unknown.
        QVERIFY(QHostAddress(c.directIP).protocol() == QAbstractSocket::IPv4Protocol);
    }

    void configurationFromSettings()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
        // The file does not exist in the new directory, so the store holds no values and
        // fromSettings() must equal the plain defaults.
        QCOMPARE(InternetProbe::Configuration::fromSettings(store), InternetProbe::Configuration());

        store.setValue(QString::fromLatin1(InternetProbe::captiveHostKey), QStringLiteral("127.0.0.1"));
        store.setValue(QString::fromLatin1(InternetProbe::httpsHostKey), QStringLiteral("localhost"));
        store.setValue(QString::fromLatin1(InternetProbe::directIPKey), QStringLiteral("127.0.0.1"));
        store.setValue(QString::fromLatin1(InternetProbe::dnsHostKey), QStringLiteral("localhost"));
        store.setValue(QString::fromLatin1(InternetProbe::captivePortKey), 8080);
        store.setValue(QString::fromLatin1(InternetProbe::httpsPortKey), 8443);
        // 70000 is above the 16-bit limit of 65535; simply narrowed it would become 4464, so the
        // range has to be checked before the conversion.
        store.setValue(QString::fromLatin1(InternetProbe::directPortKey), 70000);
        const auto c = InternetProbe::Configuration::fromSettings(store);
        QCOMPARE(c.captiveHost, QStringLiteral("127.0.0.1"));
        QCOMPARE(c.httpsHost, QStringLiteral("localhost"));
        QCOMPARE(c.directIP, QStringLiteral("127.0.0.1"));
        QCOMPARE(c.dnsHost, QStringLiteral("localhost"));
        QCOMPARE(c.captivePort, quint16(8080));
        QCOMPARE(c.httpsPort, quint16(8443));
        QCOMPARE(c.directPort, quint16(443)); // out of range: the default stays
        // No timeout was stored, so it keeps its default while the stored fields change.
        QCOMPARE(c.timeout, 5.0);
    }
};

// This main runs the tests on a QCoreApplication, without a GUI. The moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestInternetCheckResult)
#include "tst_InternetCheckResult.moc"
