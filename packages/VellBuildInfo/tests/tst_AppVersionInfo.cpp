// Build information: every text form by table, the channel's names and detection, and the builder's
// fallbacks (commit "unknown", missing names, unreadable hardware model, compiler versions).
#include "AppVersionInfo.h"

#include <QTemporaryDir>
#include <QtTest>

using Optional = std::optional<QString>;
// Makes the optional types known to Qt's meta-type system, through which test tables store their
// cells and QFETCH reads them back. The macro has to stand at file scope, outside the class.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QDateTime>)
Q_DECLARE_METATYPE(Optional)

class TestAppVersionInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest pairs slots by name: the one ending in _data fills a table, then its partner runs
    // once per row. Renaming one without the other breaks the pair. The last two slots have no
    // table and run once.
    void textForms_data();
    void textForms();
    void channelNames_data();
    void channelNames();
    void detect_data();
    void detect();
    void compilerVersion_data();
    void compilerVersion();
    void makeFallbacksAndCommit_data();
    void makeFallbacksAndCommit();
    void hardwareModelAndSystem();
    void buildCommitIsStamped();
};

// Each row streams its cells in the order of these columns, and the cell types must match the
// column types. The first four columns are input and the last four are the expected texts. In
// these rows aboutCredits is aboutLines without the version line, joined by line breaks.
void TestAppVersionInfo::textForms_data()
{
    QTest::addColumn<DistributionChannel>("channel");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<std::optional<int>>("devices");
    QTest::addColumn<std::optional<QDateTime>>("expiry");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QStringList>("aboutLines");
    QTest::addColumn<QString>("aboutCredits");
    QTest::addColumn<QString>("logBanner");

    // The end shared by the expected banners. Here compiler and Qt are separated by a space, while
    // the toolchain text below puts a dot between them.
    const QString tail =
        QStringLiteral(" · Debian GNU/Linux 12 (bookworm), Linux 6.1.0 · ThinkPad X1 · GCC 12.2 Qt 6.4.2");
    const QString tools = QStringLiteral("GCC 12.2 · Qt 6.4.2");
    const QString ver = QStringLiteral("Ver 1.4 · Build 812");
    const std::optional<int> none;
    const std::optional<QDateTime> noDate;
    // A local time at noon, so a shift of less than twelve hours between time zones would leave
    // the date at 2027-03-09.
    const QDateTime expiry(QDate(2027, 3, 9), QTime(12, 0));

    // The hash appears in square brackets in the banner and on its own line in the about texts,
    // but not in the footer.
    QTest::newRow("debian package, public: no word")
        << DistributionChannel(DistributionChannel::DebianPackage) << QStringLiteral("ab12cd3") << none << noDate
        << QStringLiteral("Vell v1.4 (812)") << QStringList{ver, QStringLiteral("Hash ab12cd3"), tools}
        << QStringLiteral("Hash ab12cd3\n") + tools
        << QStringLiteral("Vell v1.4 (812) [ab12cd3] Debian package") + tail;
    // With an empty commit, both the brackets and the hash line are expected to vanish, leaving no
    // gap or blank line.
    QTest::newRow("app store names itself only in the banner")
        << DistributionChannel(DistributionChannel::AppStore) << QString() << none << noDate
        << QStringLiteral("Vell v1.4 (812)") << QStringList{ver, tools} << tools
        << QStringLiteral("Vell v1.4 (812) App Store") + tail;
    QTest::newRow("notarized") << DistributionChannel(DistributionChannel::Notarized) << QString() << none << noDate
                               << QStringLiteral("Vell v1.4 (812)") << QStringList{ver, tools} << tools
                               << QStringLiteral("Vell v1.4 (812) Notarized") + tail;
    // Three devices and an expiry are passed in, yet the expected banner has no parentheses: those
    // details belong to the ad hoc channel.
    QTest::newRow("developer build with hash, count ignored")
        << DistributionChannel(DistributionChannel::Xcode) << QStringLiteral("ab12cd3") << std::optional<int>(3)
        << std::optional<QDateTime>(expiry) << QStringLiteral("Vell v1.4 (812) Developer build")
        << QStringList{ver, QStringLiteral("Hash ab12cd3"), tools, QStringLiteral("Developer build")}
        << QStringLiteral("Hash ab12cd3\n") + tools + QStringLiteral("\nDeveloper build")
        << QStringLiteral("Vell v1.4 (812) [ab12cd3] Developer build") + tail;
    // Covers the singular "1 device", and parentheses that hold a count without an expiry part.
    QTest::newRow("ad hoc, one device, no expiry")
        << DistributionChannel(DistributionChannel::AdHoc) << QString() << std::optional<int>(1) << noDate
        << QStringLiteral("Vell v1.4 (812) AdHoc") << QStringList{ver, tools, QStringLiteral("AdHoc")}
        << tools + QStringLiteral("\nAdHoc") << QStringLiteral("Vell v1.4 (812) AdHoc (1 device)") + tail;
    QTest::newRow("ad hoc, three devices with expiry")
        << DistributionChannel(DistributionChannel::AdHoc) << QString() << std::optional<int>(3)
        << std::optional<QDateTime>(expiry) << QStringLiteral("Vell v1.4 (812) AdHoc")
        << QStringList{ver, tools, QStringLiteral("AdHoc")} << tools + QStringLiteral("\nAdHoc")
        << QStringLiteral("Vell v1.4 (812) AdHoc (3 devices, expires 2027-03-09)") + tail;
    // The expiry is given but must not show, since without a count the whole parenthesis is left
    // out.
    QTest::newRow("ad hoc without a count")
        << DistributionChannel(DistributionChannel::AdHoc) << QString() << none << std::optional<QDateTime>(expiry)
        << QStringLiteral("Vell v1.4 (812) AdHoc") << QStringList{ver, tools, QStringLiteral("AdHoc")}
        << tools + QStringLiteral("\nAdHoc") << QStringLiteral("Vell v1.4 (812) AdHoc") + tail;
}

void TestAppVersionInfo::textForms()
{
    QFETCH(DistributionChannel, channel);
    QFETCH(QString, commit);
    QFETCH(std::optional<int>, devices);
    QFETCH(std::optional<QDateTime>, expiry);
    // Several neighbouring arguments have the same type, so swapping two of them would still
    // compile; the distinct sample values make such a mix-up show in the texts.
    const AppVersionInfo info(QStringLiteral("Vell"), QStringLiteral("1.4"), QStringLiteral("812"), commit, channel,
                              devices, expiry, QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0"),
                              QStringLiteral("ThinkPad X1"), QStringLiteral("GCC 12.2"), QStringLiteral("6.4.2"));
    // These two texts do not depend on the row, so they are compared with fixed values.
    QCOMPARE(info.shortVersion(), QStringLiteral("1.4 (812)"));
    QCOMPARE(info.toolchain(), QStringLiteral("GCC 12.2 · Qt 6.4.2"));
    // QTEST compares with the cell of the named column in the current row.
    QTEST(info.footer(), "footer");
    QTEST(info.aboutLines(), "aboutLines");
    QTEST(info.aboutCredits(), "aboutCredits");
    QTEST(info.logBanner(), "logBanner");
}

// The names are written out again and not taken from the code under test, so a changed spelling or
// public flag fails here until this table is changed too.
void TestAppVersionInfo::channelNames_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("logName");
    QTest::addColumn<bool>("isPublic");
    const QList<std::tuple<const char *, const char *, bool>> rows = {
        {"appStore", "App Store", true},
        {"notarized", "Notarized", true},
        {"adHoc", "AdHoc", false},
        {"testFlight", "TestFlight", false},
        {"xcode", "Developer build", false},
        {"simulator", "Simulator", false},
        {"unnotarized", "Unnotarized", false},
        {"unsigned", "Unsigned", false},
        {"enterprise", "Enterprise", false},
        {"debianPackage", "Debian package", true},
        {"appImage", "AppImage", true},
        {"flatpak", "Flatpak", true},
    };
    // The raw value also serves as the row's name in the test output.
    for (const auto &[raw, name, isPublic] : rows)
        QTest::newRow(raw) << QString::fromLatin1(raw) << QString::fromLatin1(name) << isPublic;
}

void TestAppVersionInfo::channelNames()
{
    QFETCH(QString, raw);
    QFETCH(QString, logName);
    QFETCH(bool, isPublic);
    // Fails when a channel is added or removed, a reminder that the rows above need the same
    // change.
    QCOMPARE(DistributionChannel::allCases().size(), 12);
    const std::optional<DistributionChannel> channel = DistributionChannel::fromRawValue(raw);
    // Has to hold before the pointer-style accesses below, since reading an empty optional is
    // undefined; QVERIFY leaves the function on failure.
    QVERIFY(channel);
    QCOMPARE(channel->rawValue(), raw);
    QCOMPARE(channel->logName(), logName);
    QCOMPARE(channel->isPublicRelease(), isPublic);
    // Public channels must give no word at all, not an empty one; the others give the log name.
    QCOMPARE(channel->word(), isPublic ? Optional() : Optional(logName));
    // The list keeps declaration order, so the raw values come back in the table's order.
    QCOMPARE(DistributionChannel::allCases().indexOf(*channel), int(channel->value()));
    // The match must be exact. The raw values all contain lower-case letters, so upper-casing
    // changes each of them, "flatpak" to "FLATPAK" for instance.
    QVERIFY(!DistributionChannel::fromRawValue(raw.toUpper()));
    QVERIFY(!DistributionChannel::fromRawValue(raw + u' '));
}

// Each row is one made-up environment, so the outcome does not depend on how the test itself was
// started.
void TestAppVersionInfo::detect_data()
{
    QTest::addColumn<Optional>("appImage");
    QTest::addColumn<Optional>("flatpakId");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<DistributionChannel>("expected");
    const QString fromUsr = QStringLiteral("/usr/bin/VellHttpUploader");
    const QString fromBuild = QStringLiteral("/home/dev/vell/build/app/VellHttpUploader");
    // All three signs are present at once, which fixes the order: Flatpak before AppImage before
    // the path.
    QTest::newRow("flatpak wins") << Optional(QStringLiteral("/x.AppImage"))
                                  << Optional(QStringLiteral("org.vell.Uploader")) << fromUsr
                                  << DistributionChannel(DistributionChannel::Flatpak);
    QTest::newRow("appimage") << Optional(QStringLiteral("/home/a/Vell.AppImage")) << Optional() << fromUsr
                              << DistributionChannel(DistributionChannel::AppImage);
    // Optional(QString()) is a set but empty variable, unlike Optional(), which is an unset one.
    // Both must lead on to the path test.
    QTest::newRow("empty variables count as unset")
        << Optional(QString()) << Optional(QString()) << fromBuild << DistributionChannel(DistributionChannel::Xcode);
    QTest::newRow("installed under /usr")
        << Optional() << Optional() << fromUsr << DistributionChannel(DistributionChannel::DebianPackage);
    // Guards the match at the start of the path: a search for "/usr/" anywhere in it would call
    // this one a Debian package.
    QTest::newRow("a folder named usr elsewhere") << Optional() << Optional() << QStringLiteral("/opt/usr/bin/Vell")
                                                  << DistributionChannel(DistributionChannel::Xcode);
    QTest::newRow("developer build") << Optional() << Optional() << fromBuild
                                     << DistributionChannel(DistributionChannel::Xcode);
}

void TestAppVersionInfo::detect()
{
    QFETCH(Optional, appImage);
    QFETCH(Optional, flatpakId);
    QFETCH(QString, executable);
    // The braces fill the Environment by position. The first two members have the same type, so a
    // swap would compile; the "appimage" row would then come out as Flatpak.
    QTEST(DistributionChannel::detect({appImage, flatpakId, executable}), "expected");
}

// The expected form is the name with major and minor number. If the name or either number is
// missing or unreadable, the whole text is "?", with no partial result.
void TestAppVersionInfo::compilerVersion_data()
{
    QTest::addColumn<Optional>("name");
    QTest::addColumn<Optional>("version");
    QTest::addColumn<QString>("expected");
    const Optional gcc(QStringLiteral("GCC"));
    QTest::newRow("patch dropped") << gcc << Optional(QStringLiteral("12.2.1")) << QStringLiteral("GCC 12.2");
    QTest::newRow("zero minor") << gcc << Optional(QStringLiteral("16.0.0")) << QStringLiteral("GCC 16.0");
    // The parts are expected as numbers, not copied as text, so "09.04" becomes 9.4.
    QTest::newRow("leading zeros") << Optional(QStringLiteral("Clang")) << Optional(QStringLiteral("09.04"))
                                   << QStringLiteral("Clang 9.4");
    QTest::newRow("no minor") << gcc << Optional(QStringLiteral("12")) << QStringLiteral("?");
    QTest::newRow("letters in major") << gcc << Optional(QStringLiteral("x12.2")) << QStringLiteral("?");
    QTest::newRow("letters in minor") << gcc << Optional(QStringLiteral("12.b")) << QStringLiteral("?");
    QTest::newRow("no version") << gcc << Optional() << QStringLiteral("?");
    // A readable version alone is not enough, since a number without a compiler name would say
    // little.
    QTest::newRow("no compiler") << Optional() << Optional(QStringLiteral("12.2")) << QStringLiteral("?");
}

void TestAppVersionInfo::compilerVersion()
{
    QFETCH(Optional, name);
    QFETCH(Optional, version);
    QTEST(AppVersionInfo::compilerVersion(name, version), "expected");
}

// Covers the three sources of a commit: no provider set, a provider that answers "unknown", and
// one whose answer is used. The first two are expected to end in an empty hash.
void TestAppVersionInfo::makeFallbacksAndCommit_data()
{
    QTest::addColumn<bool>("withProvider");
    QTest::addColumn<QString>("provided");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no provider") << false << QString() << QString();
    QTest::newRow("unknown is no commit") << true << QStringLiteral("unknown") << QString();
    // The surrounding spaces must survive: the provider's answer is neither trimmed nor checked.
    QTest::newRow("used unchanged") << true << QStringLiteral(" ab12cd3 ") << QStringLiteral(" ab12cd3 ");
}

void TestAppVersionInfo::makeFallbacksAndCommit()
{
    QFETCH(bool, withProvider);
    QFETCH(QString, provided);
    // The provider is set on the class and not on an object, so it stays in force for later calls
    // and tests. The lambda holds its own copy of the text.
    AppVersionInfo::setCommitHashProvider(withProvider
                                              ? AppVersionInfo::CommitHashProvider([provided] { return provided; })
                                              : AppVersionInfo::CommitHashProvider());
    AppVersionInfo::Sources sources;
    // The path alone leads detection to the Debian package channel, which the channel check below
    // expects.
    sources.environment.executablePath = QStringLiteral("/usr/bin/Vell");
    // A path that does not exist, which gives the "?" expected for the hardware model on whatever
    // machine the test runs.
    sources.dmiProductNamePath = QStringLiteral("/nonexistent/product_name");
    const AppVersionInfo info = AppVersionInfo::make(sources);
    // Cleared before the first check, because a failing check returns at once and would leave the
    // provider set for the following tests. It also shows that the record keeps its hash once
    // built.
    AppVersionInfo::setCommitHashProvider({});
    QTEST(info.commitHash(), "expected");
    // From here on the sources held no names, versions or compiler, so these are the substitutes a
    // user would see.
    QCOMPARE(info.appName(), QStringLiteral("App"));
    QCOMPARE(info.version(), QStringLiteral("0.0"));
    QCOMPARE(info.build(), QStringLiteral("0"));
    QCOMPARE(info.channel(), DistributionChannel(DistributionChannel::DebianPackage));
    QCOMPARE(info.hardwareModel(), QStringLiteral("?"));
    QCOMPARE(info.compilerVersion(), QStringLiteral("?"));
    QCOMPARE(info.qtVersion(), QStringLiteral("?"));
    QCOMPARE(info.osDescription(), QStringLiteral("Linux"));
    QVERIFY(!info.adHocDeviceCount());
    QVERIFY(!info.profileExpiry());
    // True for two of the three rows. The version and toolchain lines remain, as a Debian package
    // adds no channel word, and the banner must not show empty brackets.
    if (info.commitHash().isEmpty()) {
        QCOMPARE(info.aboutLines().size(), 2);
        QVERIFY(!info.logBanner().contains(u'['));
    }
}

// Works on a file of its own in a temporary folder, which is deleted when dir goes out of scope,
// also after a failed check.
void TestAppVersionInfo::hardwareModelAndSystem()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("product_name"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("  20XW0055GE \n");
    // Closing writes out the buffered bytes; without it the next line could read an empty file.
    file.close();
    QCOMPARE(AppVersionInfo::hardwareModel(path), QStringLiteral("20XW0055GE"));
    // The same file is used again, emptied first, for the case where it exists but holds only
    // white space. That must count as no model, just like an absent file.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(" \n");
    file.close();
    QCOMPARE(AppVersionInfo::hardwareModel(path), QStringLiteral("?"));
    QCOMPARE(AppVersionInfo::osDescription(QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                                           QStringLiteral("6.1.0-13-amd64")),
             QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0-13-amd64"));

    // The name prefers the display name; the running program's record is built once.
    AppVersionInfo::Sources sources;
    // Both names are given, so the result shows which one takes precedence.
    sources.displayName = QStringLiteral("Vell Uploader");
    sources.name = QStringLiteral("VellHttpUploader");
    QCOMPARE(AppVersionInfo::make(sources).appName(), QStringLiteral("Vell Uploader"));
    // Compares addresses, not contents: both calls must return the same object.
    QCOMPARE(&AppVersionInfo::current(), &AppVersionInfo::current());
    // The real record carries the compiler of this build, so the accepted names are listed here;
    // building with another compiler needs a further one.
    QVERIFY(AppVersionInfo::current().compilerVersion().startsWith(QLatin1StringView("GCC ")) ||
            AppVersionInfo::current().compilerVersion().startsWith(QLatin1StringView("Clang ")));
    // QT_VERSION_STR is the version of the headers this test was compiled with, so the record must
    // report the same one.
    QCOMPARE(AppVersionInfo::current().qtVersion(), QStringLiteral(QT_VERSION_STR));
}

void TestAppVersionInfo::buildCommitIsStamped()
{
    // Built from a checkout: a short hexadecimal commit; elsewhere the word that means none.
    const QString commit = AppVersionInfo::buildCommit();
    // Accepts 4 to 40 lower-case hexadecimal digits, where 40 is the length of a full SHA-1 hash.
    // The anchors refuse additions such as a "-dirty" suffix, and the message shows the value that
    // failed.
    QVERIFY2(commit == QLatin1StringView("unknown") ||
                 QRegularExpression(QStringLiteral("^[0-9a-f]{4,40}$")).match(commit).hasMatch(),
             qPrintable(commit));
}

// Creates a QCoreApplication without a GUI, so the tests run without a display and code that asks
// for the application object finds one. The moc include after it is needed because the Q_OBJECT
// class is declared in a source file.
QTEST_GUILESS_MAIN(TestAppVersionInfo)
#include "tst_AppVersionInfo.moc"
