// Sidecar property lists: which extra, composite and colour rows a sidecar gives, as one table of
// small plists, and files that are no plist at all.
#include "UnifiedPhotoInfo.h"
#include "TestFile.h"

#include <QTemporaryDir>
#include <QtTest>

using Rows = QList<UnifiedPhotoInfo::Row>;
// QTest stores each table cell by its meta-type, and the list type Rows, used for three columns
// below, is registered through its element. The macro has to stand at global scope, ahead of the
// first addColumn<Rows>.
Q_DECLARE_METATYPE(UnifiedPhotoInfo::Row)

namespace {

UnifiedPhotoInfo::Row row(const char *label, const char *value)
{
    return {QString::fromUtf8(label), QString::fromUtf8(value)};
}

// The dictionary body goes in as it is, without escaping, so callers write markup characters as
// entities and may nest further dictionaries by hand.
QByteArray plist(const QByteArray &dict)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dict + "</dict></plist>\n";
}

// Makes text entries only. Rows that need an integer, a real or a dictionary write that element
// out, since the type of a value decides whether it is shown.
QByteArray s(const char *key, const char *value)
{
    return "<key>" + QByteArray(key) + "</key><string>" + QByteArray(value) + "</string>";
}

} // namespace

class TestUnifiedPhotoInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sidecar_data();
    void sidecar();
    void notAPlist_data();
    void notAPlist();
    void textEntries();

private:
    // Shared by the tests and removed with the object. Rows of one table write to the same name in
    // turn, while missing.plist is never created.
    QTemporaryDir m_dir;
};

void TestUnifiedPhotoInfo::sidecar_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Rows>("extra");
    QTest::addColumn<Rows>("composite");
    QTest::addColumn<Rows>("colors");

    // Rows come in a fixed order, not the file's: the location is written first and expected last.
    // A comma makes the label plural, so two addresses give "Emails" and X1 gives "Code". The
    // blanks around the account stay, and an unknown key adds nothing.
    QTest::newRow("two e-mails, one code, account, location")
        << plist(s("locationid", "L7") + s("email", "a@x.org, b@y.org") + s("code", "X1") + s("account", " acct ") +
                 "<key>extra</key><integer>3</integer>")
        << Rows{row("Emails", "a@x.org, b@y.org"), row("Code", "X1"), row("Account", " acct "), row("Location", "L7")}
        << Rows() << Rows();
    // An empty e-mail and an account that is not text each lose their row. "1,2" shows that the
    // comma alone makes the plural, without a space after it.
    QTest::newRow("empty e-mail, codes, numeric account")
        << plist(s("email", "") + s("code", "1,2") + "<key>account</key><integer>5</integer>")
        << Rows{row("Codes", "1,2")} << Rows() << Rows();
    QTest::newRow("composite at the top level: title and scale, no colours")
        << plist(s("template_subfolder", "Wedding") + s("template_title", "Wedding Gold") +
                 s("adjustment_scale", "1.25") + s("brightness", "0.1"))
        << Rows() << Rows{row("Template", "Wedding Gold"), row("Scale", "1.25")} << Rows();
    // Composite values differ from the e-mail here: an empty one keeps its row. The presence of a
    // title decides, not its content, and X comes before Y although the file has Y first.
    QTest::newRow("empty title still wins over the subfolder")
        << plist(s("template_subfolder", "Wedding") + s("template_title", "") + s("adjustment_offsetY", "") +
                 s("adjustment_offsetX", "-3"))
        << Rows() << Rows{row("Template", ""), row("Offset X", "-3"), row("Offset Y", "")} << Rows();
    QTest::newRow("metadata without a subfolder: no composite rows")
        << plist("<key>compositeMetaData</key><dict>" + s("adjustment_scale", "2") + "</dict>") << Rows() << Rows()
        << Rows();
    // Five settings go in and four come out, in table order, with unknownKnob dropped. The
    // top-level subfolder "Ignored" loses to the one inside the metadata.
    QTest::newRow("metadata with colours in table order")
        << plist("<key>compositeMetaData</key><dict>" + s("template_subfolder", "Party") +
                 "<key>colorSettings</key><dict>" + s("highlights", "-0.2") + s("warmth", "0.3") +
                 s("autoEnhance", "true") + s("unknownKnob", "9") + s("subjectOnly", "false") + "</dict></dict>" +
                 s("template_subfolder", "Ignored"))
        << Rows() << Rows{row("Template", "Party")}
        << Rows{row("Auto Enhance", "true"), row("Subject Only", "false"), row("Warmth", "0.3"),
                row("Highlights", "-0.2")};
    // A single value that is not text empties the whole colour list, including the text entry for
    // contrast, but leaves the template row alone.
    QTest::newRow("one number among the colours: no colour rows")
        << plist("<key>compositeMetaData</key><dict>" + s("template_subfolder", "Party") +
                 "<key>colorSettings</key><dict>" + s("contrast", "1") + "<key>saturation</key><real>0.5</real>" +
                 "</dict></dict>")
        << Rows() << Rows{row("Template", "Party")} << Rows();
    QTest::newRow("empty colour dictionary")
        << plist("<key>compositeMetaData</key><dict>" + s("template_subfolder", "P") +
                 "<key>colorSettings</key><dict/></dict>")
        << Rows() << Rows{row("Template", "P")} << Rows();
    QTest::newRow("metadata that is no dictionary falls back to the top level")
        << plist("<key>compositeMetaData</key><string>x</string>" + s("template_subfolder", "Top")) << Rows()
        << Rows{row("Template", "Top")} << Rows();
    // Reading the XML turns the entities into real angle brackets. The row must hold those
    // characters, neither stripped nor escaped again.
    QTest::newRow("values are shown as stored, markup and all")
        << plist(s("account", "&lt;b&gt;Ann&lt;/b&gt;")) << Rows{row("Account", "<b>Ann</b>")} << Rows() << Rows();
}

void TestUnifiedPhotoInfo::sidecar()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Rows, extra);
    QFETCH(Rows, composite);
    QFETCH(Rows, colors);

    const QString path = m_dir.filePath(QStringLiteral("photo.plist"));
    QVERIFY(writeTestFile(path, bytes));

    const UnifiedPhotoInfo::SidecarRows rows = UnifiedPhotoInfo::plistInfo(path);
    QCOMPARE(rows.extraRows, extra);
    QCOMPARE(rows.compositeRows, composite);
    QCOMPARE(rows.colorRows, colors);
}

void TestUnifiedPhotoInfo::notAPlist_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text") << QByteArray("email = a@b.c\n");
    QTest::newRow("array plist") << QByteArray("<plist><array><string>email</string></array></plist>");
    QTest::newRow("binary plist") << QByteArray("bplist00\xd1\x01\x02", 11);
    // 60 bytes are the XML line with its line break (39) and the opening plist tag (21), so the
    // file ends just before the dictionary starts.
    QTest::newRow("truncated") << plist(s("email", "a@b.c")).left(60);
    // Well-formed, with an e-mail that would otherwise give a row. The padding alone is 4 MiB and
    // the tags push the file past it, so only the size can explain an empty result.
    QTest::newRow("over 4 MiB") << plist(s("email", "a@b.c") + s("pad", QByteArray(4 * 1024 * 1024, 'x')));
}

void TestUnifiedPhotoInfo::notAPlist()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("other.plist"));
    QVERIFY(writeTestFile(path, bytes));
    QCOMPARE(UnifiedPhotoInfo::plistInfo(path), UnifiedPhotoInfo::SidecarRows());
    QCOMPARE(UnifiedPhotoInfo::plistInfo(m_dir.filePath(QStringLiteral("missing.plist"))),
             UnifiedPhotoInfo::SidecarRows());
}

void TestUnifiedPhotoInfo::textEntries()
{
    // Only values that are stored as text survive: 2 is dropped although a QVariant could convert
    // it to "2", and so is the nested map. The null string under "d" is text and stays.
    const QVariantMap dictionary{{QStringLiteral("a"), QStringLiteral("1")},
                                 {QStringLiteral("b"), 2},
                                 {QStringLiteral("c"), QVariantMap()},
                                 {QStringLiteral("d"), QString()}};
    const QMap<QString, QString> expected{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("d"), QString()}};
    QCOMPARE(UnifiedPhotoInfo::textEntries(dictionary), expected);
}

QTEST_GUILESS_MAIN(TestUnifiedPhotoInfo)
#include "tst_UnifiedPhotoInfo.moc"
