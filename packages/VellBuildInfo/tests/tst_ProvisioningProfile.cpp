// Provisioning profiles: cutting the property list out of signed bytes, the record's kinds and
// channels, device classification, calendar-day expiry across a daylight-saving change, and the
// reader's limits against hostile bytes (deep nesting, size, entities, random damage).
#include "DistributionChannel.h"
#include "PropertyList.h"
#include "ProvisioningProfile.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <ctime>

// Feeds the profile reader and the property list reader with XML built in memory and compares what
// comes back. Most tests build a body with profileBody or by hand, wrap it with plist, where
// needed surround it with binary bytes through signedAround, then parse it and check the record or
// its absence. Slots ending in _data fill the rows for the slot of the same name. The test object
// has no fields of its own; what the tests share is the constant text here and the process time
// zone, which initTestCase sets before the first row is built.
Q_DECLARE_METATYPE(ProvisioningProfile::Kind)
Q_DECLARE_METATYPE(ProvisionedDevice::DeviceClass)

namespace {

const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// Puts the body inside the plist element without checking it, so a test can pass no value, several
// values or broken markup and still get a valid frame around it.
QByteArray plist(const QByteArray &body)
{
    return header + "<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Builds a profile dictionary whose name contains an escaped ampersand, so each comparison with
// "Station & Co" also shows that references are decoded. Device ids are inserted without escaping
// and must hold no markup characters.
QByteArray profileBody(bool allDevices, const QStringList &devices, bool taskAllow, bool beta,
                       const QByteArray &expiry = "2027-03-09T12:00:00Z")
{
    QByteArray body = "<dict>\n<key>Name</key><string>Station &amp; Co</string>\n"
                      "<key>TeamName</key><string>Vell Team</string>\n"
                      "<key>CreationDate</key><date>2026-03-09T12:00:00Z</date>\n"
                      "<key>ExpirationDate</key><date>" +
                      expiry + "</date>\n";
    // False is expressed by leaving the key out, so the false cases test an absent entry, not a
    // <false/> element.
    if (allDevices)
        body += "<key>ProvisionsAllDevices</key><true/>\n";
    if (!devices.isEmpty()) {
        body += "<key>ProvisionedDevices</key><array>";
        for (const QString &d : devices)
            body += "<string>" + d.toUtf8() + "</string>";
        body += "</array>\n";
    }
    body += "<key>Entitlements</key><dict>";
    // Unlike the other two flags this one is written in both states, which covers an explicit
    // <false/>.
    body += "<key>get-task-allow</key>" + QByteArray(taskAllow ? "<true/>" : "<false/>");
    // Written as the integer 1 instead of <true/>; the TestFlight row and the record test expect
    // it to count as true.
    if (beta)
        body += "<key>beta-reports-active</key><integer>1</integer>";
    body += "</dict>\n</dict>";
    return body;
}

// What a signed container looks like from outside: binary before and after the text.
QByteArray signedAround(const QByteArray &xml)
{
    // Sized by the literals themselves: they hold NUL bytes, so strlen would cut them short.
    static constexpr char before[] = "\x30\x82\x1f\x00\x06\x09\x2a\x86<plist>\x00\x01";
    // Both literals contain a decoy tag. The text has to start at <?xml, not at the first <plist>,
    // and end at the first </plist> after it; running on to the last one would take binary bytes
    // along.
    static constexpr char after[] = "\xa0\x82\x0b\x00</plist>\x00\xff";
    // Subtracting one drops the terminator the language adds: sizeof before is 18 for 17 written
    // bytes.
    return QByteArray(before, sizeof before - 1) + xml + QByteArray(after, sizeof after - 1);
}

// Modern form of 25 characters: an eight-character prefix, a hyphen and 16 more. The prefix
// 00008101 is what the chip lookup uses.
const QString a14 = QStringLiteral("00008101-001A2B3C4D5E6F70");

} // namespace

// Qt Test calls initTestCase first and then the test slots, running a slot once for each row of
// its _data partner. Each test builds its own input, so none depends on the result of another.
class TestProvisioningProfile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void parse_data();
    void parse();
    void record();
    void kindsAndChannels_data();
    void kindsAndChannels();
    void devices_data();
    void devices();
    void counts();
    void daysUntilExpiry_data();
    void daysUntilExpiry();
    void propertyListValues_data();
    void propertyListValues();
    void hostileInput_data();
    void hostileInput();
    void damagedBytesNeverCrash();
    void loadEmbedded();
};

void TestProvisioningProfile::initTestCase()
{
    // Calendar days are counted in local time; this zone changes to summer time on 2026-03-29
    // and back on 2026-10-25.
    qputenv("TZ", "Europe/Berlin");
    // Changing the environment alone does not refresh the zone the C library has already read;
    // this call makes it read TZ again before local dates are built.
    tzset();
}

void TestProvisioningProfile::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");

    const QByteArray good = plist(profileBody(false, {}, false, false));
    QTest::newRow("plain") << good << true;
    QTest::newRow("signature bytes around the plist are ignored") << signedAround(good) << true;
    // The closing tag at the end is cut off and one is put in front. A search for the end that
    // began at the first byte would find it, so the search has to begin at <?xml.
    QTest::newRow("</plist> only before <?xml")
        << QByteArray("</plist>\x00\x01" + good.left(good.lastIndexOf("</plist>"))) << false;
    // Five characters are exactly "<?xml", so the rest of the text, with its closing tag, stays
    // intact and only the start marker is gone.
    QTest::newRow("no <?xml") << good.mid(5) << false;
    QTest::newRow("empty") << QByteArray() << false;
    // The other entries are well formed, so the refusal can only come from the missing Name, the
    // one entry a profile cannot do without.
    QTest::newRow("no Name") << plist("<dict><key>TeamName</key><string>T</string>"
                                      "<key>ProvisionedDevices</key><array><string>x</string></array>"
                                      "<key>ExpirationDate</key><date>2027-01-01T00:00:00Z</date></dict>")
                             << false;
    QTest::newRow("Name is no text") << plist("<dict><key>Name</key><integer>3</integer></dict>") << false;
    QTest::newRow("top level is an array") << plist("<array><string>Name</string></array>") << false;
    // Both markers are present and in order, which shows that finding them is not enough: what
    // lies between them must also read as a property list.
    QTest::newRow("binary property list") << QByteArray("bplist00\xd1\x01\x02<?xml </plist>") << false;
}

void TestProvisioningProfile::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    const std::optional<ProvisioningProfile> profile = ProvisioningProfile::parse(bytes);
    // A failed QCOMPARE returns from the slot, so the dereference below is reached only when a
    // profile exists.
    QCOMPARE(profile.has_value(), readable);
    if (readable)
        QCOMPARE(profile->name, QStringLiteral("Station & Co"));
}

void TestProvisioningProfile::record()
{
    const std::optional<ProvisioningProfile> profile =
        ProvisioningProfile::parse(signedAround(plist(profileBody(false, {a14, QStringLiteral("abc")}, true, true))));
    QVERIFY(profile);
    // Filled by position, so the order of the fields in the struct matters. The last three flags
    // are task allowed, all devices and beta; the call above passed all devices as false, hence
    // the false in the middle. The id "abc" shows that the list keeps ids of any shape.
    ProvisioningProfile expected{QStringLiteral("Station & Co"),
                                 QStringLiteral("Vell Team"),
                                 QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC),
                                 QDateTime(QDate(2027, 3, 9), QTime(12, 0), Qt::UTC),
                                 {ProvisionedDevice{a14}, ProvisionedDevice{QStringLiteral("abc")}},
                                 true,
                                 false,
                                 true};
    QCOMPARE(*profile, expected);

    // Wrongly typed optional entries count as absent.
    const std::optional<ProvisioningProfile> loose = ProvisioningProfile::parse(
        plist("<dict><key>Name</key><string>N</string><key>TeamName</key><integer>4</integer>"
              "<key>CreationDate</key><string>2026-01-01</string>"
              "<key>ProvisionedDevices</key><array><string>a</string><integer>2</integer></array>"
              "<key>ProvisionsAllDevices</key><string>yes</string>"
              "<key>Entitlements</key><array/></dict>"));
    QVERIFY(loose);
    // One integer among the device ids discards the whole list, including the valid "a". The extra
    // parentheses are needed because the preprocessor would otherwise split the braces at their
    // commas into more macro arguments.
    QCOMPARE(*loose, (ProvisioningProfile{QStringLiteral("N"), {}, {}, {}, {}, false, false, false}));
}

void TestProvisioningProfile::kindsAndChannels_data()
{
    QTest::addColumn<bool>("allDevices");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<bool>("taskAllow");
    QTest::addColumn<bool>("beta");
    QTest::addColumn<ProvisioningProfile::Kind>("kind");
    QTest::addColumn<QString>("kindRaw");
    // Qt Test checks the type of each streamed value against its column, so the rows wrap the
    // enumerator in C(...) to pass a DistributionChannel.
    QTest::addColumn<DistributionChannel>("channel");

    using K = ProvisioningProfile::Kind;
    using C = DistributionChannel;
    const QStringList some{a14};
    // The flag for all devices is decided first: the device list, the task flag and the beta flag
    // are all set here and change nothing.
    QTest::newRow("all devices with a list: enterprise")
        << true << some << true << true << K::enterprise << "enterprise" << C(C::Enterprise);
    // The beta flag is set in this row and the next but has no effect while there is a device
    // list; the task flag alone separates development from ad hoc.
    QTest::newRow("devices, task allowed: development")
        << false << some << true << true << K::development << "development" << C(C::Xcode);
    QTest::newRow("devices, no task: ad hoc") << false << some << false << true << K::adHoc << "adHoc" << C(C::AdHoc);
    // Without devices the task flag no longer counts, and beta changes only the channel: the kind
    // stays appStore in both remaining rows.
    QTest::newRow("no devices, beta: store kind, TestFlight")
        << false << QStringList() << true << true << K::appStore << "appStore" << C(C::TestFlight);
    QTest::newRow("no devices: App Store")
        << false << QStringList() << false << false << K::appStore << "appStore" << C(C::AppStore);
}

void TestProvisioningProfile::kindsAndChannels()
{
    QFETCH(bool, allDevices);
    QFETCH(QStringList, devices);
    QFETCH(bool, taskAllow);
    QFETCH(bool, beta);
    QFETCH(ProvisioningProfile::Kind, kind);
    QFETCH(QString, kindRaw);
    QFETCH(DistributionChannel, channel);

    const auto profile = ProvisioningProfile::parse(plist(profileBody(allDevices, devices, taskAllow, beta)));
    QVERIFY(profile);
    QCOMPARE(profile->kind(), kind);
    QCOMPARE(ProvisioningProfile::rawValue(profile->kind()), kindRaw);
    QCOMPARE(profile->isAdHoc(), kind == ProvisioningProfile::Kind::adHoc);
    QCOMPARE(DistributionChannel::detectIOS(profile), channel);
    // Having no profile at all is reported as the App Store channel, not as an unknown one.
    QCOMPARE(DistributionChannel::detectIOS(std::nullopt), DistributionChannel(DistributionChannel::AppStore));
}

void TestProvisioningProfile::devices_data()
{
    QTest::addColumn<QString>("udid");
    QTest::addColumn<bool>("modern");
    QTest::addColumn<QString>("chipName");
    QTest::addColumn<ProvisionedDevice::DeviceClass>("deviceClass");
    QTest::addColumn<QString>("label");

    using D = ProvisionedDevice::DeviceClass;
    QTest::newRow("A14") << a14 << true << "A14" << D::either << "iPhone/iPad";
    QTest::newRow("lower-case prefix is looked up upper-cased")
        << "00006034-0000aaaa0000bbbb" << true << "M4" << D::iPadOrMac << "iPad/Mac";
    QTest::newRow("A12X") << "00008027-0000AAAA0000BBBB" << true << "A12X/A12Z" << D::iPad << "iPad";
    QTest::newRow("A19 Pro") << "00008150-0000AAAA0000BBBB" << true << "A19 Pro" << D::iPhone << "iPhone";
    // Format and classification are separate questions: the id is modern and has a prefix, yet no
    // chip entry, so its class is unknown.
    QTest::newRow("unlisted chip keeps its prefix as written")
        << "00008999-0000AAAA0000BBBB" << true << "Unknown (00008999)" << D::unknown << "Unclassified";
    // The length matches a modern id, so this row fails on the hyphen alone; checking only for 25
    // characters would let it through.
    QTest::newRow("25 characters, no hyphen at 8")
        << "000081010001A2B3C4D5E6F70" << false << "Legacy UDID" << D::unknown << "Unclassified";
    QTest::newRow("legacy 40 characters")
        << QString(40, u'a') << false << "Legacy UDID" << D::unknown << "Unclassified";
    QTest::newRow("empty") << QString() << false << "Legacy UDID" << D::unknown << "Unclassified";
}

void TestProvisioningProfile::devices()
{
    QFETCH(QString, udid);
    QFETCH(bool, modern);
    QFETCH(QString, chipName);
    QFETCH(ProvisionedDevice::DeviceClass, deviceClass);
    QFETCH(QString, label);

    const ProvisionedDevice device{udid};
    QCOMPARE(device.isModernFormat(), modern);
    // The prefix exists exactly for modern ids, so callers have to test it before they dereference
    // it.
    QCOMPARE(device.chipPrefix().has_value(), modern);
    if (modern)
        QCOMPARE(*device.chipPrefix(), udid.left(8));
    QCOMPARE(device.chipName(), chipName);
    QCOMPARE(device.deviceClass(), deviceClass);
    QCOMPARE(ProvisionedDevice::label(device.deviceClass()), label);
    // In these rows a chip entry is present exactly when the class is known; a table entry classed
    // as unknown would break this pairing.
    QCOMPARE(device.chip().has_value(), deviceClass != ProvisionedDevice::DeviceClass::unknown);
}

void TestProvisioningProfile::counts()
{
    // Pins the size of the chip table, so adding or removing an entry means changing this number
    // as well.
    QCOMPARE(ProvisionedDevice::chipTable().size(), 14);
    QCOMPARE(ProvisionedDevice{a14}.maskedTail(4), QStringLiteral("6F70"));
    // The tail is upper-cased, an id shorter than the requested length comes back whole, and a
    // negative length gives an empty text.
    QCOMPARE(ProvisionedDevice{QStringLiteral("ab")}.maskedTail(4), QStringLiteral("AB"));
    QCOMPARE(ProvisionedDevice{QStringLiteral("ab")}.maskedTail(-1), QString());

    const auto profile = ProvisioningProfile::parse(plist(
        profileBody(false,
                    {a14, QStringLiteral("00008027-0000AAAA0000BBBB"), QStringLiteral("00008015-0000AAAA0000BBBB"),
                     QStringLiteral("00008140-0000AAAA0000BBBB"), QStringLiteral("00008999-0000AAAA0000BBBB"),
                     QString(40, u'f'), QStringLiteral("00008112-0000AAAA0000BBBB")},
                    false, false)));
    QVERIFY(profile);
    // The three counts add up to the seven devices. Although a14 has the class either, it does not
    // raise the iPad count; the 1 comes from 00008027 alone.
    QCOMPARE(profile->iPadCount(), 1);
    QCOMPARE(profile->iPhoneCount(), 2);
    QCOMPARE(profile->unclassifiedCount(), 4);
}

void TestProvisioningProfile::daysUntilExpiry_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("expiry");
    QTest::addColumn<int>("days");

    const auto local = [](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min)); };
    // Only two minutes pass, yet the date changes once, so the answer is 1. Days are differences
    // between dates, not elapsed hours divided by 24.
    QTest::newRow("23:59 on the eve, expiry early") << local(2027, 1, 14, 23, 59) << local(2027, 1, 15, 0, 1) << 1;
    QTest::newRow("23:59 on the eve, expiry late") << local(2027, 1, 14, 23, 59) << local(2027, 1, 15, 23, 59) << 1;
    // Just 22 hours and 31 minutes pass here, and even from midnight to midnight this day has 23
    // hours, so dividing by 86,400 seconds would give 0.
    QTest::newRow("eve of the spring change (23 hour day)")
        << local(2026, 3, 28, 23, 59) << local(2026, 3, 29, 23, 30) << 1;
    // The clock runs for 46 hours and 40 minutes, which whole 24-hour periods would count as 1 day
    // instead of 2.
    QTest::newRow("across the spring change, two days") << local(2026, 3, 28, 0, 30) << local(2026, 3, 30, 0, 10) << 2;
    QTest::newRow("eve of the autumn change (25 hour day)")
        << local(2026, 10, 24, 23, 59) << local(2026, 10, 25, 23, 59) << 1;
    QTest::newRow("expiry day") << local(2027, 1, 15, 0, 0) << local(2027, 1, 15, 23, 0) << 0;
    // The expiry lies 34 hours back. Truncated division would give -1; the dates, the 17th and the
    // 15th, give -2.
    QTest::newRow("after expiry") << local(2027, 1, 17, 9, 0) << local(2027, 1, 15, 23, 0) << -2;
}

void TestProvisioningProfile::daysUntilExpiry()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, expiry);
    QFETCH(int, days);

    // The expiry travels as a UTC date in the file, as real profiles carry it.
    const QByteArray stamp = expiry.toUTC().toString(Qt::ISODate).toLatin1();
    const auto profile = ProvisioningProfile::parse(plist(profileBody(false, {}, false, false, stamp)));
    QVERIFY(profile);
    // The expiry must be turned back to local time before its date is taken. In the first row
    // 00:01 on 15 January in Berlin is stored as 23:01 UTC on the 14th, and counting UTC dates
    // would give 0 instead of 1.
    QCOMPARE(profile->daysUntilExpiry(from), std::optional<int>(days));
    // The same instant given in UTC must give the same count, so the method cannot rely on the
    // caller passing local time.
    QCOMPARE(profile->daysUntilExpiry(from.toUTC()), std::optional<int>(days));

    ProvisioningProfile noExpiry = *profile;
    noExpiry.expirationDate.reset();
    QCOMPARE(noExpiry.daysUntilExpiry(from), std::nullopt);
}

void TestProvisioningProfile::propertyListValues_data()
{
    QTest::addColumn<QByteArray>("value");
    // An invalid QVariant in this column means that parsing must give no result at all.
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("integer") << QByteArray("<integer> -42 </integer>") << QVariant(qint64(-42));
    // Read with C's base detection, 010 would be octal and give 8.
    QTest::newRow("integer, leading zero is decimal") << QByteArray("<integer>010</integer>") << QVariant(qint64(10));
    QTest::newRow("integer, hex") << QByteArray("<integer>0x1F</integer>") << QVariant(qint64(31));
    // The largest unsigned 64-bit value does not fit qint64, so the reader has to go over to
    // quint64 instead of failing or wrapping.
    QTest::newRow("integer, unsigned 64 bit")
        << QByteArray("<integer>18446744073709551615</integer>") << QVariant(quint64(18446744073709551615ull));
    QTest::newRow("real") << QByteArray("<real>2.5</real>") << QVariant(2.5);
    QTest::newRow("real, infinity") << QByteArray("<real>-infinity</real>") << QVariant(-qInf());
    QTest::newRow("true") << QByteArray("<true/>") << QVariant(true);
    QTest::newRow("false") << QByteArray("<false></false>") << QVariant(false);
    QTest::newRow("date") << QByteArray("<date>2026-12-16T10:20:30Z</date>")
                          << QVariant(QDateTime(QDate(2026, 12, 16), QTime(10, 20, 30), Qt::UTC));
    // The base64 text aGVsbG8= is split by a line break and indented, so white space has to be
    // dropped before decoding.
    QTest::newRow("data") << QByteArray("<data>\n  aGVs\n  bG8=\n</data>") << QVariant(QByteArray("hello"));
    QTest::newRow("string with references")
        << QByteArray("<string>a &lt;b&gt; &#x263A;</string>") << QVariant(QStringLiteral("a <b> \u263A"));
    QTest::newRow("nested") << QByteArray("<array><dict><key>k</key><array/></dict><string/></array>")
                            << QVariant(QVariantList{QVariantMap{{QStringLiteral("k"), QVariantList()}}, QString()});
    // From here on the input is refused as a whole: one bad value makes the entire parse return
    // nothing, not a list or dictionary with a gap in it.
    QTest::newRow("bad integer") << QByteArray("<integer>12x</integer>") << QVariant();
    QTest::newRow("bad date") << QByteArray("<date>yesterday</date>") << QVariant();
    QTest::newRow("bad data") << QByteArray("<data>a*b</data>") << QVariant();
    QTest::newRow("unknown element") << QByteArray("<set/>") << QVariant();
    QTest::newRow("key without value") << QByteArray("<dict><key>k</key></dict>") << QVariant();
    QTest::newRow("two top-level values") << QByteArray("<true/><false/>") << QVariant();
    QTest::newRow("text between values") << QByteArray("<array>x<true/></array>") << QVariant();
}

void TestProvisioningProfile::propertyListValues()
{
    QFETCH(QByteArray, value);
    QFETCH(QVariant, expected);
    const std::optional<QVariant> read = PropertyList::parse(plist(value));
    QCOMPARE(read.has_value(), expected.isValid());
    if (read)
        QCOMPARE(*read, expected);
}

void TestProvisioningProfile::hostileInput_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // Every tag is closed, so the text is well formed and only a depth limit can refuse it. A
    // reader that recursed without one could run out of stack.
    QByteArray deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<array>";
    for (int i = 0; i < 10000; ++i)
        deep += "</array>";
    QTest::newRow("nesting 10,000 deep") << plist("<dict><key>Name</key><string>N</string><key>x</key>" + deep +
                                                  "</dict>");
    // The 64 arrays and the value inside them make 65 levels, and the dictionary around them makes
    // the 66 in the row's name.
    QByteArray depth65;
    for (int i = 0; i < 64; ++i)
        depth65 += "<array>";
    depth65 += "<true/>";
    for (int i = 0; i < 64; ++i)
        depth65 += "</array>";
    QTest::newRow("nesting 66 deep") << plist("<dict><key>Name</key><string>N</string><key>x</key>" + depth65 +
                                              "</dict>");
    // The padding is an ordinary string and Name is present, so nothing but the size stands in the
    // way of reading this one.
    const QByteArray filler(5 * 1024 * 1024, 'a');
    QTest::newRow("5 MiB") << plist("<dict><key>Name</key><string>N</string><key>pad</key><string>" + filler +
                                    "</string></dict>");

    // Each entity from b to j refers ten times to the one before it. Over nine steps &j; would
    // grow to a billion copies of the text of a, from an input of well under a thousand bytes.
    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">\n";
    QByteArray previous = "a";
    for (char c = 'b'; c <= 'j'; ++c) {
        bomb += "<!ENTITY " + QByteArray(1, c) + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += "&" + previous + ";";
        bomb += "\">\n";
        // Moves the reference on by one letter, so that c is built from b and not from a again.
        previous = QByteArray(1, c);
    }
    bomb += "]>\n<plist><dict><key>Name</key><string>&j;</string></dict></plist>";
    QTest::newRow("entity bomb") << bomb;
    QTest::newRow("external entity") << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM "
                                                   "\"file:///etc/passwd\">]>\n<plist><dict><key>Name</key>"
                                                   "<string>&x;</string></dict></plist>");
    // The document type in the shared header declares no entity x, so the reference must make the
    // text unreadable rather than turn into an empty name.
    QTest::newRow("undeclared entity") << plist("<dict><key>Name</key><string>&x;</string></dict>");
}

void TestProvisioningProfile::hostileInput()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(ProvisioningProfile::parse(bytes), std::nullopt);
    // The lower reader is called directly as well, so it has to keep the limits itself and not
    // leave them to the profile reader.
    QCOMPARE(PropertyList::parse(bytes), std::nullopt);
}

void TestProvisioningProfile::damagedBytesNeverCrash()
{
    const QByteArray good =
        signedAround(plist(profileBody(true, {a14, QStringLiteral("00008027-0000AAAA0000BBBB")}, true, true)));
    const quint32 seed = QRandomGenerator::global()->generate();
    // The seed differs from run to run; printing it lets a failing run be repeated by putting the
    // number in place of the generated one.
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    // The length is given because the characters include a NUL, at which a plain literal would end
    // and lose the last two of the 16.
    const QByteArray alphabet("<>/&;\"'=![]?x \x00\xff", 16);
    for (int round = 0; round < 3000; ++round) {
        // The upper bound is exclusive, so adding one lets the cut range from no bytes at all to
        // the complete input.
        QByteArray bytes = good.left(random.bounded(good.size() + 1));
        const int mutations = random.bounded(6);
        // Between zero and five changes are made. The emptiness check is needed on every pass,
        // since a removal can take the last bytes and leave no position to choose.
        for (int m = 0; m < mutations && !bytes.isEmpty(); ++m) {
            const int at = random.bounded(int(bytes.size()));
            switch (random.bounded(3)) {
            case 0:
                bytes[at] = alphabet.at(random.bounded(int(alphabet.size())));
                break;
            case 1:
                bytes.remove(at, random.bounded(1, 8));
                break;
            default:
                // Copies 1 to 31 bytes from elsewhere in the same input, fewer near its end, which
                // can repeat or misplace whole tags. The piece is a separate copy, so inserting it
                // into its own source is well defined.
                bytes.insert(at, bytes.mid(random.bounded(int(bytes.size())), random.bounded(1, 32)));
                break;
            }
        }
        // Any result will do; reading must simply come back.
        (void)ProvisioningProfile::parse(bytes);
        (void)PropertyList::parse(bytes);
    }
    // Shows that the undamaged bytes do read, so the rounds started from a real profile and not
    // from something refused at once.
    QVERIFY(ProvisioningProfile::parse(good));
}

void TestProvisioningProfile::loadEmbedded()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // An empty folder gives no profile rather than an error.
    QCOMPARE(ProvisioningProfile::loadEmbedded(folder.path()), std::nullopt);

    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("Contents")));
    QFile second(folder.filePath(QStringLiteral("Contents/embedded.provisionprofile")));
    QVERIFY(second.open(QIODevice::WriteOnly));
    second.write(signedAround(plist(profileBody(false, {}, false, false))));
    // Closing flushes the buffered bytes to disk, so the reader, which opens the file by itself,
    // finds the complete content.
    second.close();
    // A first candidate that does not read hands over to the second.
    QFile first(folder.filePath(QStringLiteral("embedded.mobileprovision")));
    QVERIFY(first.open(QIODevice::WriteOnly));
    first.write("not a profile");
    first.close();

    const auto profile = ProvisioningProfile::loadEmbedded(folder.path());
    QVERIFY(profile);
    QCOMPARE(profile->name, QStringLiteral("Station & Co"));
    // The test program's own folder carries none.
    QCOMPARE(ProvisioningProfile::embedded(), std::nullopt);
}

// Supplies a main without a graphical application, so the tests need no display. The moc output is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestProvisioningProfile)
#include "tst_ProvisioningProfile.moc"
