// Reading template XML into the model: each layer kind with its defaults, the attribute
// records, tolerance of unknown and unreadable values, and the reader's errors.
#include "VellStampContext.h"
#include "VellTemplateParser.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a new parser for each call, so nothing from one parse can reach the next. A
// VellParseError passes straight through to the caller, which errors() depends on.
VellTemplate read(const QByteArray &xml)
{
    VellTemplateParser parser;
    return parser.parseData(xml);
}

// Pastes both arguments in unescaped, so callers must supply well-formed XML, and the layer's kind
// has to come from the attributes argument.
QByteArray oneLayer(const QByteArray &attributes, const QByteArray &children)
{
    return "<layout size=\"{1800, 1200}\">\n  <layer " + attributes + ">\n" + children + "\n  </layer>\n</layout>\n";
}

// Dereferences without a check, so the layer at this index must be a textbox. The result is used
// as a reference into the template, so the template has to live at least as long.
const VellTextboxLayer &textbox(const VellTemplate &t, int index = 0)
{
    return *t.layers.at(index).textbox();
}

} // namespace

// Qt Test pairs slots by name: a slot ending in _data fills a table, and the slot without that
// ending runs once for each row. Renaming one of a pair without the other breaks the link.
class TestTemplateParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textboxDefaults();
    void eachLayerKind();
    void layerAttributes_data();
    void layerAttributes();
    void fontSize_data();
    void fontSize();
    void colors_data();
    void colors();
    void attributeRecords();
    void skippedLayers();
    void laterElementWinsAndEntitiesDecode();
    void documentOrderAndSize();
    void errors();
    void modelEquality();
};

void TestTemplateParser::textboxDefaults()
{
    // The layout has no size and the layer is self-closing, so apart from frame and zindex each
    // value checked below has to be a default.
    const VellTemplate t = read("<layout><layer type=\"textbox\" frame=\"{{1, 2}, {3, 4}}\" zindex=\"5\"/></layout>");
    QCOMPARE(t.size, QSizeF(0, 0));
    QCOMPARE(t.layers.size(), 1);
    const VellTextboxLayer &l = textbox(t);
    QCOMPARE(l.frame, QRectF(1, 2, 3, 4));
    QCOMPARE(l.zindex, 5);
    QCOMPARE(l.string, QString());
    QCOMPARE(l.fontName, QStringLiteral("Helvetica"));
    QCOMPARE(l.fontSize, 16.0);
    QCOMPARE(l.color, VellColor::rgba(0, 0, 0, 1));
    QCOMPARE(l.textAlignment, QStringLiteral("left"));
    QCOMPARE(l.textOpacity, 1.0);
    QCOMPARE(l.rotation, 0.0);
    QVERIFY(!l.autorotate && !l.excludeFromPrintToFile && !l.excludeFromPrintToPrinter);
    QVERIFY(!l.hasMovableFrame && !l.hasReplaceableContent);
    // These three can be absent altogether, which is a different state from present but switched
    // off; attributeRecords() covers the second.
    QVERIFY(!l.shadow && !l.border && !l.background);
}

void TestTemplateParser::eachLayerKind()
{
    // The z-indexes run from 1 to 6 in document order, so a layer's list index is its z-index
    // minus one. The flags are spelled yes, TRUE, true and 1 on purpose: each spelling must count
    // as set.
    const VellTemplate t = read(R"(<layout size="{1800, 1200}">
  <layer type="graphic" frame="{{0, 0}, {1800, 1200}}" zindex="1">
    <filepath> frames/gold.png </filepath>
    <gravity>ResizeAspect</gravity>
    <hasMovableFrame>yes</hasMovableFrame>
    <hasReplaceableContent>TRUE</hasReplaceableContent>
    <key>ignored for graphics</key>
  </layer>
  <layer type="graphic" frame="{{0, 0}, {1, 1}}" zindex="2"></layer>
  <layer type="image" frame="{{10, 10}, {800, 600}}" zindex="3">
    <key>photo1</key>
    <filepath>placeholder.jpg</filepath>
  </layer>
  <layer type="node" frame="{{0, 0}, {5, 5}}" zindex="4">
    <key>n1</key>
    <filepath>node.xml</filepath>
  </layer>
  <layer type="stamp" frame="{{0, 0}, {300, 40}}" zindex="5">
    <key>date</key>
    <string>shortDate</string>
    <prefixString>Taken: </prefixString>
    <hideExtension>1</hideExtension>
    <hideImageNumber>yes</hideImageNumber>
    <font size="12.5">Futura</font>
    <color>#336699</color>
    <textAlignment>right</textAlignment>
    <textOpacity>0.5</textOpacity>
    <rotation>-90</rotation>
    <autorotate>yes</autorotate>
    <excludeFromPrintToFile>yes</excludeFromPrintToFile>
    <excludeFromPrintToPrinter>true</excludeFromPrintToPrinter>
    <shadow blur="3" color="#00000080" offset="{2, -2}">yes</shadow>
  </layer>
  <layer type="stamp" frame="{{0, 0}, {1, 1}}" zindex="6"/>
</layout>
)");
    QCOMPARE(t.size, QSizeF(1800, 1200));
    QCOMPARE(t.layers.size(), 6);

    // Whole records are compared, so a field read wrongly shows up even without a check of its
    // own. The blanks around the path in the XML must be gone, and the key element has no effect
    // on a graphic.
    QCOMPARE(*t.layers[0].graphic(), (VellGraphicLayer{QRectF(0, 0, 1800, 1200), 1, QStringLiteral("frames/gold.png"),
                                                       VellGravity::resizeAspect, true, true}));
    // A graphic without children has an empty path, gravity fill and both flags off.
    QCOMPARE(*t.layers[1].graphic(),
             (VellGraphicLayer{QRectF(0, 0, 1, 1), 2, QString(), VellGravity::fill, false, false}));
    QCOMPARE(*t.layers[2].image(), (VellImageLayer{QRectF(10, 10, 800, 600), 3, QStringLiteral("photo1"),
                                                   QStringLiteral("placeholder.jpg")}));
    // The path comes before the key here, while the image record above takes the key first. Both
    // are strings, so swapping them would still compile.
    QCOMPARE(*t.layers[3].node(),
             (VellNodeLayer{QRectF(0, 0, 5, 5), 4, QStringLiteral("node.xml"), QStringLiteral("n1")}));

    const VellStampLayer &s = *t.layers[4].stamp();
    QCOMPARE(s.key, QStringLiteral("date"));
    QCOMPARE(s.stringFormat, QStringLiteral("shortDate"));
    // Trimming applies to the prefix as well: the blank after the colon in the XML does not
    // survive reading.
    QCOMPARE(s.prefixString, QStringLiteral("Taken:"));
    QVERIFY(s.hideExtension && s.hideImageNumber);
    QCOMPARE(s.fontName, QStringLiteral("Futura"));
    QCOMPARE(s.fontSize, 12.5);
    // Each pair of hex digits is divided by 255, so 0x33 is 51 / 255 = 0.2. With six digits there
    // is no alpha pair and alpha is 1.
    QCOMPARE(s.color, VellColor::rgba(0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1));
    QCOMPARE(s.textAlignment, QStringLiteral("right"));
    QCOMPARE(s.textOpacity, 0.5);
    QCOMPARE(s.rotation, -90.0);
    QVERIFY(s.autorotate && s.excludeFromPrintToFile && s.excludeFromPrintToPrinter);
    // The last pair is the alpha: 0x80 is 128, and 128 / 255 is about 0.502, so comparing with 0.5
    // would be wrong here.
    QCOMPARE(s.shadow, (VellShadowAttrs{true, 3, VellColor::rgba(0, 0, 0, 128 / 255.0), QSizeF(2, -2)}));
    QVERIFY(!s.border && !s.background);

    // A stamp without children falls back to the same font, size, alignment and opacity as a
    // textbox.
    const VellStampLayer &empty = *t.layers[5].stamp();
    QCOMPARE(empty.key, QString());
    QCOMPARE(empty.stringFormat, QString());
    QCOMPARE(empty.prefixString, QString());
    QCOMPARE(empty.fontName, QStringLiteral("Helvetica"));
    QCOMPARE(empty.fontSize, 16.0);
    QCOMPARE(empty.textAlignment, QStringLiteral("left"));
    QCOMPARE(empty.textOpacity, 1.0);
    QCOMPARE(t.layers[5].zindex(), 6);
}

void TestTemplateParser::layerAttributes_data()
{
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<qint64>("zindex");
    // A leading plus is accepted, but the next rows show that the text must otherwise be a plain
    // integer: "7.0" and " 7" give 0, not a partly read 7.
    QTest::newRow("plus sign") << QByteArray(R"(type="image" frame="{{10, 20}, {300, 400}}" zindex="+7")")
                               << QRectF(10, 20, 300, 400) << qint64(7);
    QTest::newRow("fraction") << QByteArray(R"(type="image" zindex="7.0")") << QRectF() << qint64(0);
    QTest::newRow("leading blank") << QByteArray(R"(type="image" zindex=" 7")") << QRectF() << qint64(0);
    QTest::newRow("absent") << QByteArray(R"(type="image")") << QRectF() << qint64(0);
    // The second pair has one number, so the whole frame becomes an empty rectangle and the
    // readable origin 10, 20 is dropped too. The z-index is read independently and still gives -2.
    QTest::newRow("short frame") << QByteArray(R"(type="image" frame="{{10, 20}, {300}}" zindex="-2")") << QRectF()
                                 << qint64(-2);
    // Neither the order of the attributes nor the kind of quote matters to the reader.
    QTest::newRow("single quotes") << QByteArray(R"(zindex='9' type='image' frame='{{1, 2}, {3, 4}}')")
                                   << QRectF(1, 2, 3, 4) << qint64(9);
}

void TestTemplateParser::layerAttributes()
{
    QFETCH(QByteArray, attributes);
    QFETCH(QRectF, frame);
    QFETCH(qint64, zindex);
    const VellTemplate t = read(oneLayer(attributes, ""));
    // Checked before indexing: a failed QCOMPARE leaves the function, so layers[0] is not reached
    // on an empty list.
    QCOMPARE(t.layers.size(), 1);
    QCOMPARE(t.layers[0].frame(), frame);
    QCOMPARE(t.layers[0].zindex(), zindex);
}

void TestTemplateParser::fontSize_data()
{
    QTest::addColumn<QByteArray>("children");
    QTest::addColumn<double>("size");
    QTest::newRow("given") << QByteArray(R"(<font size="12">Arial</font>)") << 12.0;
    // A size has to be above zero; 0 and -4 both give way to the default of 16.
    QTest::newRow("zero") << QByteArray(R"(<font size="0">Arial</font>)") << 16.0;
    QTest::newRow("negative") << QByteArray(R"(<font size="-4">Arial</font>)") << 16.0;
    QTest::newRow("leading blank") << QByteArray(R"(<font size=" 12">Arial</font>)") << 16.0;
    QTest::newRow("no size") << QByteArray(R"(<font>Arial</font>)") << 16.0;
    // The first font sets 20. The second has the unreadable size "x", which leaves 20 in place,
    // while its text still replaces the name A with Arial.
    QTest::newRow("unreadable keeps earlier")
        << QByteArray(R"(<font size="20">A</font><font size="x">Arial</font>)") << 20.0;
}

void TestTemplateParser::fontSize()
{
    QFETCH(QByteArray, children);
    QFETCH(double, size);
    const VellTemplate t = read(oneLayer(R"(type="textbox")", children));
    QCOMPARE(textbox(t).fontSize, size);
    // The last font element in each row names Arial, so this shows that a rejected size does not
    // cost the element its name.
    QCOMPARE(textbox(t).fontName, QStringLiteral("Arial"));
}

void TestTemplateParser::colors_data()
{
    QTest::addColumn<QByteArray>("children");
    QTest::addColumn<VellColor>("color");
    QTest::newRow("with alpha") << QByteArray("<color>#FF000080</color>") << VellColor::rgba(1, 0, 0, 128 / 255.0);
    QTest::newRow("without hash") << QByteArray("<color>FF0000</color>") << VellColor::rgba(1, 0, 0, 1);
    // Three digits are not expanded to six. The value counts as unreadable and the result is the
    // default opaque black.
    QTest::newRow("three digits") << QByteArray("<color>#F00</color>") << VellColor::rgba(0, 0, 0, 1);
    // Colours differ from font sizes here: the unreadable second element discards the green set by
    // the first, and the default black returns.
    QTest::newRow("unreadable clears") << QByteArray("<color>#00FF00</color><color>green</color>")
                                       << VellColor::rgba(0, 0, 0, 1);
}

void TestTemplateParser::colors()
{
    QFETCH(QByteArray, children);
    QFETCH(VellColor, color);
    // The template is a temporary, but it lives until the comparison is finished, so the reference
    // from textbox() stays valid.
    QCOMPARE(textbox(read(oneLayer(R"(type="textbox")", children))).color, color);
}

void TestTemplateParser::attributeRecords()
{
    // Each element leaves out some attributes to show the defaults inside a present record: opaque
    // black and no offset for the shadow, opaque white for the background.
    const VellTemplate t = read(oneLayer(R"(type="textbox")", R"(
    <shadow blur="4">yes</shadow>
    <border clipsContent="TRUE" color="#0000FF" width="2.5">1</border>
    <background>1</background>)"));
    const VellTextboxLayer &l = textbox(t);
    QCOMPARE(l.shadow, (VellShadowAttrs{true, 4, VellColor::rgba(0, 0, 0, 1), QSizeF(0, 0)}));
    QCOMPARE(l.border, (VellBorderAttrs{true, true, VellColor::rgba(0, 0, 1, 1), 2.5}));
    QCOMPARE(l.background, (VellBackgroundAttrs{true, VellColor::rgba(1, 1, 1, 1)}));

    // Present but not enabled stays present; a border without clipsContent does not clip.
    const VellTemplate off = read(oneLayer(R"(type="textbox")", R"(
    <shadow/><border color="#FFFFFF">no</border><background color="#000000"></background>)"));
    // The template needs its own variable, because the reference taken here is used over the next
    // lines.
    const VellTextboxLayer &o = textbox(off);
    QCOMPARE(o.shadow, (VellShadowAttrs{false, 0, VellColor::rgba(0, 0, 0, 1), QSizeF(0, 0)}));
    QCOMPARE(o.border, (VellBorderAttrs{false, false, VellColor::rgba(1, 1, 1, 1), 0}));
    // The given black replaces the white default even though the record is switched off.
    QCOMPARE(o.background, (VellBackgroundAttrs{false, VellColor::rgba(0, 0, 0, 1)}));
}

void TestTemplateParser::skippedLayers()
{
    // The type is compared with its case, so "Textbox" is as unknown as "video". Layers that are
    // not recognised vanish without an error, and reading goes on behind them.
    const VellTemplate t = read(R"(<layout>
  <layer type="Textbox" zindex="1"><string>capital</string></layer>
  <layer zindex="2"><string>no type</string></layer>
  <layer type="video" zindex="3"/>
  <layers type="textbox"/>
  <layer type="textbox" zindex="4"><string>kept</string></layer>
</layout>)");
    QCOMPARE(t.layers.size(), 1);
    QCOMPARE(textbox(t).string, QStringLiteral("kept"));
    // The kept layer is fourth among the layer elements but sits at index 0. Skipped layers leave
    // no gaps, and the serializer's edit indexes count the same way.
    QCOMPARE(t.layers[0].zindex(), 4);
}

void TestTemplateParser::laterElementWinsAndEntitiesDecode()
{
    // The second string wins over the first, and the commented third one does not count. An
    // unreadable rotation and an empty opacity leave the defaults 0 and 1 standing.
    const VellTemplate t = read(oneLayer(R"(type="textbox")", R"(
    <string>first</string>
    <string>Salt &amp; Pepper &#x263A;</string>
    <unknown><nested>ignored</nested></unknown>
    <rotation>twelve</rotation>
    <textOpacity></textOpacity>
    <!-- <string>commented</string> -->)"));
    QCOMPARE(textbox(t).string, QStringLiteral("Salt & Pepper \u263A"));
    QCOMPARE(textbox(t).rotation, 0.0);
    QCOMPARE(textbox(t).textOpacity, 1.0);
}

void TestTemplateParser::documentOrderAndSize()
{
    // Three numbers are not a size, so it stays 0 by 0 instead of taking the first two. The
    // falling z-indexes would expose a reader that sorts.
    const VellTemplate t = read(R"(<layout size="{3, 4, 5}">
  <layer type="image" zindex="9"/><layer type="image" zindex="5"/><layer type="image" zindex="1"/>
</layout>)");
    QCOMPARE(t.size, QSizeF(0, 0));
    QCOMPARE(t.layers.size(), 3);
    QCOMPARE(t.layers[0].zindex(), 9);
    QCOMPARE(t.layers[2].zindex(), 1);
}

void TestTemplateParser::errors()
{
    // Returns the caught error, or nothing when the text reads without one. Other exception types
    // are not caught and would end the test.
    const auto failure = [](const QByteArray &xml) -> std::optional<VellParseError> {
        try {
            read(xml);
        } catch (const VellParseError &e) {
            return e;
        }
        return std::nullopt;
    };
    // An empty input, text without a root element, and a layer closed by the wrong tag.
    for (const QByteArray &bad : {QByteArray(), QByteArray("not xml at all"), QByteArray("<layout><layer></layout>")}) {
        const auto e = failure(bad);
        // Has to come before the uses of e->, since e is empty when the bad text was accepted.
        QVERIFY2(e, bad.constData());
        QCOMPARE(e->kind(), VellParseError::Kind::parserFailed);
        QVERIFY(e->description().startsWith(u"XML parse failed: "));
    }
    // Without a message from the XML reader the description ends in "unknown".
    QCOMPARE(VellParseError::parserFailed(std::nullopt).description(), QStringLiteral("XML parse failed: unknown"));

    QTemporaryDir dir;
    VellTemplateParser parser;
    try {
        // The directory was just created and is empty, so the path cannot exist. The kind must be
        // cannotOpen, apart from the parse failures above.
        parser.parse(dir.filePath(QStringLiteral("missing.xml")));
        QFAIL("a missing file must not read");
    } catch (const VellParseError &e) {
        QCOMPARE(e.kind(), VellParseError::Kind::cannotOpen);
        QCOMPARE(e.description(), QStringLiteral("Could not open XML file"));
    }
}

void TestTemplateParser::modelEquality()
{
    const VellShadowAttrs a{true, 2, VellColor::rgba(0, 0, 0, 1), QSizeF(1, 1)};
    VellShadowAttrs b = a;
    // The two shadows now differ in nothing but the alpha inside the colour, so the comparison has
    // to look into that nested value.
    b.color = VellColor::rgba(0, 0, 0, 0.5);
    QVERIFY(a != b);
    // Two separate calls must agree on the time, which reading the clock in each call could not
    // promise.
    QCOMPARE(VellStampContext::empty().now, VellStampContext::empty().now);
    QVERIFY(!VellStampContext::empty().filename);
}

// The Q_OBJECT class is defined in this source file, so the generated moc code has to be included
// after it.
QTEST_GUILESS_MAIN(TestTemplateParser)
#include "tst_VellTemplateParser.moc"
