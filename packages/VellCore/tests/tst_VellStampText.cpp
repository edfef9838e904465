// The text a stamp layer shows: file names with or without extension and image number, named
// date formats, time, context names and file-name parts, always behind the prefix.
#include "VellStampText.h"

#include <QLocale>
#include <QtTest>

// Runs a table of stamp settings through resolveStampValue and compares the optional text it
// returns. Each row is turned into a layer, holding key, format, prefix and hide flags, and a
// context, holding the file name, a fixed moment and fixed package and template names. The prefix
// goes in front of a value that was found; when there is none the result is unset and the prefix
// is not shown alone. The default locale is pinned before the rows run.
class TestStampText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void stamp_data();
    void stamp();
};

void TestStampText::initTestCase()
{
    // Weekday and month names and the PM marker are expected in English, so text formatted through
    // the default locale must not depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestStampText::stamp_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stringFormat");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("hideExtension");
    QTest::addColumn<bool>("hideImageNumber");
    QTest::addColumn<std::optional<QString>>("filename");
    QTest::addColumn<std::optional<QString>>("expected");
    using O = std::optional<QString>;
    const O none;
    // The values are streamed in the order the columns were added above, and the two orders have
    // to stay the same.
    const auto row = [&](const char *tag, const char *key, const char *format, const char *prefix, bool hideExt,
                         bool hideNum, O filename, O expected) {
        QTest::newRow(tag) << QString::fromUtf8(key) << QString::fromUtf8(format) << QString::fromUtf8(prefix)
                           << hideExt << hideNum << filename << expected;
    };
    const O img = QStringLiteral("IMG_0042.JPG");
    row("file name", "FileName", "", "File: ", false, false, img, O("File: IMG_0042.JPG"));
    // The number goes together with its underscore, while the extension stays: IMG_0042.JPG
    // becomes IMG.JPG. Keys match in any letter case, as "FileName" above and "filename" here
    // show.
    row("hide number", "filename", "", "", false, true, img, O("IMG.JPG"));
    row("hide both", "filename", "", "", true, true, img, O("IMG"));
    row("hide extension", "filename", "", "", true, false, img, O("IMG_0042"));
    // Just the final group of digits is cut, so 07 goes and 2024 stays.
    row("last number only", "filename", "", "", false, true, O("Portrait_2024_07.jpg"), O("Portrait_2024.jpg"));
    row("no number", "filename", "", "", false, true, O("Summer.jpg"), O("Summer.jpg"));
    row("no extension", "filename", "", "", false, true, O("IMG_0042"), O("IMG"));
    row("no file name", "filename", "", "P", false, false, none, none);
    row("short date", "date", "shortDate", "", false, false, none, O("03-05-2025"));
    row("abbreviated date", "date", "abrevDate", "", false, false, none, O("Wed, Mar 5, 2025"));
    row("long date", "Date", "longDate", "On ", false, false, none, O("On Wednesday, March 5, 2025"));
    // Format names, unlike keys, depend on letter case. This one is not recognised and comes out
    // as written.
    row("unknown format", "date", "ShortDate", "", false, false, none, O("ShortDate"));
    row("time", "time", "", "", false, false, none, O("2:05:09 PM"));
    row("package", "Package_Title", "", "Pkg: ", false, false, none, O("Pkg: Deluxe"));
    row("template", "templateName", "", "", false, false, none, O("Card"));
    // The context built in stamp() sets no group code, so there is nothing to put behind the
    // prefix.
    row("no group code", "groupcode", "", "G: ", false, false, none, none);
    const O client = QStringLiteral("1234_Smith_John.jpg");
    // The name is split at underscores without its extension, giving 1234, Smith and John, and the
    // letter picks the piece: b is the second. Part e would be the fifth, so it has no value.
    row("part b", "customFileNamePart_B", "", "", false, false, client, O("Smith"));
    row("part a", "customfilenamepart_a", "", "#", false, false, client, O("#1234"));
    row("part e missing", "customfilenamepart_e", "", "", false, false, client, none);
    row("part f", "customfilenamepart_f", "", "", false, false, client, none);
    row("part alone", "customfilenamepart", "", "", false, false, client, none);
    // The gap between the two underscores counts as a piece of its own, so part b exists here and
    // is not unset.
    row("part empty piece", "customfilenamepart_b", "", "", false, false, O("a__c.jpg"), O(""));
    row("empty key", "", "", "x", false, false, client, none);
    row("unknown key", "photographer", "", "", false, false, client, none);
}

void TestStampText::stamp()
{
    QFETCH(QString, key);
    QFETCH(QString, stringFormat);
    QFETCH(QString, prefix);
    QFETCH(bool, hideExtension);
    QFETCH(bool, hideImageNumber);
    QFETCH(std::optional<QString>, filename);
    QFETCH(std::optional<QString>, expected);

    VellStampLayer layer;
    layer.key = key;
    layer.stringFormat = stringFormat;
    layer.prefixString = prefix;
    layer.hideExtension = hideExtension;
    layer.hideImageNumber = hideImageNumber;
    VellStampContext context;
    context.filename = filename;
    // Wednesday, March 5, 2025 at 14:05:09, the moment that the date and time rows spell out.
    context.now = QDateTime(QDate(2025, 3, 5), QTime(14, 5, 9));
    context.packageName = QStringLiteral("Deluxe");
    context.templateName = QStringLiteral("Card");
    QCOMPARE(resolveStampValue(layer, context), expected);
}

QTEST_GUILESS_MAIN(TestStampText)
#include "tst_VellStampText.moc"
