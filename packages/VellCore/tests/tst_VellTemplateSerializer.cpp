// The in-place template editor on byte-exact fixtures: untouched bytes stay exactly as they
// were (byte order mark, CR LF, comments, tabs, quotes, entity forms), each kind of edit
// changes only its span, layers are deleted and appended, the results read back, and every
// refused operation leaves the destination as it was.
#include "VellTemplateParser.h"
#include "VellTemplateSerializer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace VellTemplateSerializer;

// The edit tables name only the fields each row sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// NaN and infinity have no place in the numbers the format holds; the refusal rows below feed them
// to the font size, a colour and a frame.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

// Eight-space layers, LF line ends.
const QByteArray plain = R"(<?xml version="1.0" encoding="UTF-8"?>
<layout size="{1800, 1200}">
        <layer type="graphic" frame="{{0, 0}, {1800, 1200}}" zindex="0">
            <filepath>frames/gold.png</filepath>
        </layer>
        <layer type="textbox" frame="{{10, 20}, {300, 40}}" zindex="1">
            <string>Hello</string>
            <font size="12">Helvetica</font>
        </layer>
        <layer type="stamp" frame="{{10, 80}, {300, 40}}" zindex="2">
            <key>date</key>
            <font>Futura</font>
            <hideExtension>true</hideExtension>
        </layer>
</layout>
)";

// A byte order mark, CR LF, tabs, comments holding a layer and a closing layout tag, single
// quotes, character references, a self-closing layer and font, and a layer of unknown kind.
const QByteArray messy =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!-- sample template -->\r\n"
    "<layout size=\"{100, 100}\">\r\n"
    "\t<!-- <layer type=\"image\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"9\"><key>old</key></layer> -->\r\n"
    "\t<layer zindex='1' type='image' frame='{{0, 0}, {50, 50}}'/>\r\n"
    "\t<layer frame=\"{{1, 2}, {3, 4}}\" type=\"textbox\" zindex=\"2\">\r\n"
    "\t\t<string>Salt &#38; Pepper &amp; more</string>\r\n"
    "\t\t<font size='9'/>\r\n"
    "\t</layer>\r\n"
    "\t<layer type=\"unknown\" zindex=\"3\"><key>x</key></layer>\r\n"
    "\t<layer type=\"stamp\" frame=\"{{5, 5}, {10, 10}}\" zindex=\"4\">\r\n"
    "\t\t<key>filename</key>\r\n"
    "\t</layer>\r\n"
    "\t<!-- </layout> -->\r\n"
    "</layout>\r\n"
    "<!-- trailing -->\r\n";

// One table cell holding the five maps that saveLayerEdits() takes, in the same order. The keys
// are layer indexes as the reader counts them, not z-indexes. The rows use designated
// initialisers, which must follow the order of declaration, so moving a field breaks them.
struct EditSet {
    QMap<qint64, QRectF> frames;
    QMap<qint64, QString> filepaths;
    QMap<qint64, qint64> zindexes;
    QMap<qint64, TextboxEdits> textboxes;
    QMap<qint64, StampEdits> stamps;
};

// The fixture with each (from, to) pair replaced; every "from" must occur exactly once, so a
// fixture typo cannot pass silently.
QByteArray with(QByteArray source, const QList<std::pair<QByteArray, QByteArray>> &changes)
{
    // The pairs are applied one after another, so each "from" is counted in the text as the
    // earlier pairs left it.
    for (const auto &[from, to] : changes) {
        // The message is returned in place of the fixture, so the row fails and the comparison
        // prints the text that was not unique.
        if (source.count(from) != 1)
            return "fixture text not unique: " + from;
        source.replace(from, to);
    }
    return source;
}

// Starts from an empty set of edits and lets the callback fill in fields, so a row can build its
// value inside one expression and leave the other fields unset.
TextboxEdits textboxEdits(std::function<void(TextboxEdits &)> f)
{
    TextboxEdits e;
    f(e);
    return e;
}

// The counterpart for stamps. The rows pass lambdas with an auto parameter, and the type named
// here decides what that parameter is.
StampEdits stampEdits(std::function<void(StampEdits &)> f)
{
    StampEdits e;
    f(e);
    return e;
}

} // namespace

// Most tests follow one pattern: write a source file, run one operation, then compare the
// destination byte for byte with an expected text derived from the fixture.
class TestTemplateSerializer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void noEditsKeepEveryByte_data();
    void noEditsKeepEveryByte();
    void edits_data();
    void edits();
    void deleteLayer_data();
    void deleteLayer();
    void append_data();
    void append();
    void roundTrip();
    void sameFileIsReplaced();
    void refusalsLeaveDestinationUntouched_data();
    void refusalsLeaveDestinationUntouched();
    void damagedSourcesAreRefusedOrReadBack();
    void extremeNumbersReadBack_data();
    void extremeNumbersReadBack();

private:
    QString file(const QString &name, const QByteArray &bytes);
    static QByteArray contents(const QString &path);

    // Holds the directory of the current test or row. Paths made from it are invalid once init()
    // has run again.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTemplateSerializer::init()
{
    // Qt Test calls init() before each test function and before each data row. Assigning a new
    // directory removes the old one with its files, so no dst.xml from an earlier row can make a
    // later one pass.
    m_dir = std::make_unique<QTemporaryDir>();
}

// Overwrites an existing file. The file is not opened in text mode, so CR LF and the byte order
// mark reach the disk unchanged, and it is closed on return, before the caller hands the path on.
QString TestTemplateSerializer::file(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    // Stops the whole run, because a result based on a missing or half-written fixture would mean
    // nothing.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write test file");
    return path;
}

// An unreadable file gives a marker text, so a destination that was never written cannot be
// mistaken for an empty one.
QByteArray TestTemplateSerializer::contents(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

void TestTemplateSerializer::noEditsKeepEveryByte_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::newRow("plain") << plain;
    QTest::newRow("bom, crlf, comments, tabs") << messy;
}

void TestTemplateSerializer::noEditsKeepEveryByte()
{
    QFETCH(QByteArray, source);
    const QString src = file(QStringLiteral("src.xml"), source);
    const QString dst = m_dir->filePath(QStringLiteral("dst.xml"));
    // The destination does not exist yet, so a save without edits still has to write the file. The
    // copy must equal the source, including the byte order mark.
    saveLayerEdits(src, dst, {}, {}, {}, {}, {});
    QCOMPARE(contents(dst), source);
    // The frame-only entry point must behave the same, this time over a destination that already
    // exists.
    saveFrameEdits(src, dst, {});
    QCOMPARE(contents(dst), source);
}

void TestTemplateSerializer::edits_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<EditSet>("edits");
    QTest::addColumn<QByteArray>("expected");
    const auto row = [](const char *tag, const QByteArray &source, const EditSet &e, const QByteArray &expected) {
        QTest::newRow(tag) << source << e << expected;
    };
    // The closing tag alone occurs three times in the fixture. Together with the textbox's font
    // line it is unique, as with() demands.
    const QByteArray textboxClose = "            <font size=\"12\">Helvetica</font>\n        </layer>";
    // A new child becomes the last line of the layer, four spaces deeper than the closing tag:
    // eight spaces for the tag, twelve for the child.
    const auto insertedInTextbox = [&](const QByteArray &line) {
        return with(plain, {{textboxClose, "            <font size=\"12\">Helvetica</font>\n            " + line +
                                               "\n        </layer>"}});
    };

    // The ampersand and both angle brackets are escaped, so a&b<c>.png becomes
    // a&amp;b&lt;c&gt;.png.
    row("file path escaped", plain, {.filepaths = {{0, QStringLiteral("a&b<c>.png")}}},
        with(plain, {{"<filepath>frames/gold.png</filepath>", "<filepath>a&amp;b&lt;c&gt;.png</filepath>"}}));
    // Layer 1 is a textbox with no filepath element. The path is not inserted and the save is not
    // refused; the edit simply has no effect.
    row("file path on a layer without one", plain, {.filepaths = {{1, QStringLiteral("x.png")}}}, plain);
    // Negative keys in the maps are passed over in silence, whereas deleteLayer() refuses -1.
    row("negative keys are ignored", plain, {.filepaths = {{-1, QStringLiteral("x.png")}}}, plain);
    row("z-index", plain, {.zindexes = {{2, 7}}}, with(plain, {{"zindex=\"2\"", "zindex=\"7\""}}));
    // A negative width is turned round: the left edge 100 and width -50 become left edge 50 and
    // width 50.
    row("frame normalised", plain, {.frames = {{1, QRectF(100, 0, -50, 10)}}},
        with(plain, {{"{{10, 20}, {300, 40}}", "{{50, 0}, {50, 10}}"}}));
    // Frames are written as whole numbers, with halves going up here: 10.4 gives 10, 20.5 gives 21
    // and 50.5 gives 51.
    row("frame rounded", plain, {.frames = {{0, QRectF(10.4, 20.5, 100, 50.5)}}},
        with(plain, {{"{{0, 0}, {1800, 1200}}", "{{10, 21}, {100, 51}}"}}));
    // Quotes need no escape in element text and are written as they are.
    row("textbox string", plain,
        {.textboxes = {{1, textboxEdits([](auto &e) { e.string = QStringLiteral("x<y & \"z\""); })}}},
        with(plain, {{"<string>Hello</string>", "<string>x&lt;y &amp; \"z\"</string>"}}));
    // Layer 2 is a stamp without a string element, and a textbox edit does not add one. The stamp
    // edit further down does insert its format as a string element.
    row("textbox string without element", plain,
        {.textboxes = {{2, textboxEdits([](auto &e) { e.string = QStringLiteral("x"); })}}}, plain);
    // The name is the element's text, so the size attribute in front of it keeps its bytes.
    row("font name", plain,
        {.textboxes = {{1, textboxEdits([](auto &e) { e.fontName = QStringLiteral("Gill Sans"); })}}},
        with(plain, {{">Helvetica<", ">Gill Sans<"}}));
    row("font size", plain, {.textboxes = {{1, textboxEdits([](auto &e) { e.fontSize = 14; })}}},
        with(plain, {{"<font size=\"12\">", "<font size=\"14\">"}}));
    // The stamp's font has no size attribute, so one is added to the opening tag and the name
    // stays.
    row("font size added", plain, {.stamps = {{2, stampEdits([](auto &e) { e.fontSize = 14; })}}},
        with(plain, {{"<font>Futura</font>", "<font size=\"14\">Futura</font>"}}));
    // Half of 255 is 127.5, which is rounded to 128, or 80 in hex. The alpha is written even when
    // it is FF.
    row("colour inserted", plain,
        {.textboxes = {{1, textboxEdits([](auto &e) { e.color = VellColor::grey(0.5, 1); })}}},
        insertedInTextbox("<color>#808080FF</color>"));
    // A default-constructed colour is written as opaque black, the same colour the reader uses
    // when none is given.
    row("colour without components", plain, {.textboxes = {{1, textboxEdits([](auto &e) { e.color = VellColor(); })}}},
        insertedInTextbox("<color>#000000FF</color>"));
    // The alignment is written as free text, not checked against a list of names, so it needs
    // escaping too.
    row("alignment escaped", plain,
        {.textboxes = {{1, textboxEdits([](auto &e) { e.textAlignment = QStringLiteral("a<b"); })}}},
        insertedInTextbox("<textAlignment>a&lt;b</textAlignment>"));
    row("rotation", plain, {.textboxes = {{1, textboxEdits([](auto &e) { e.rotation = 12.25; })}}},
        insertedInTextbox("<rotation>12.25</rotation>"));
    row("shadow", plain,
        {.textboxes = {{1, textboxEdits([](auto &e) {
                            // The enabled flag becomes the element's text and the other fields
                            // become attributes. The sign of the offset must survive: 3, -3.
                            e.shadow = VellShadowAttrs{true, 2, VellColor::rgba(0, 0, 0, 1), QSizeF(3, -3)};
                        })}}},
        insertedInTextbox(R"(<shadow blur="2" color="#000000FF" offset="{3, -3}">yes</shadow>)"));
    row("border", plain, {.textboxes = {{1, textboxEdits([](auto &e) {
                                             // A border that is switched off still writes its
                                             // clipping, colour and width, so the settings are
                                             // kept while the text says no.
                                             e.border = VellBorderAttrs{false, true, VellColor::rgba(1, 0, 0, 1), 1.5};
                                         })}}},
        insertedInTextbox(R"(<border clipsContent="yes" color="#FF0000FF" width="1.5">no</border>)"));
    row("background", plain,
        {.textboxes = {{1, textboxEdits([](auto &e) {
                            e.background = VellBackgroundAttrs{true, VellColor::rgba(1, 1, 1, 0.5)};
                        })}}},
        insertedInTextbox(R"(<background color="#FFFFFF80">yes</background>)"));
    // The flag was true already, yet the element is rewritten in the writer's own spelling. A
    // field that is set changes its span even when the meaning stays the same.
    row("stamp flag rewritten", plain, {.stamps = {{2, stampEdits([](auto &e) { e.hideExtension = true; })}}},
        with(plain, {{"<hideExtension>true</hideExtension>", "<hideExtension>yes</hideExtension>"}}));
    row("stamp key escaped and format inserted", plain, {.stamps = {{2, stampEdits([](auto &e) {
                                                                         // The key element exists and is replaced where it
                                                                         // stands.
                                                                         e.key = QStringLiteral("a<b");
                                                                         // The stamp has no string element, so the format
                                                                         // goes in as a new last line before the closing tag.
                                                                         e.stringFormat = QStringLiteral("shortDate");
                                                                     })}}},
        with(plain,
             {{"<key>date</key>", "<key>a&lt;b</key>"},
              {"<hideExtension>true</hideExtension>\n        </layer>",
               "<hideExtension>true</hideExtension>\n            <string>shortDate</string>\n        </layer>"}}));
    // Several edits in one save, some shorter and some longer than what they replace. Each must
    // land on its own span although the text before it has changed length; on layer 1 the z-index
    // and the string change together.
    row("every kind at once", plain,
        {.frames = {{2, QRectF(1, 2, 3, 4)}},
         .filepaths = {{0, QStringLiteral("b.png")}},
         .zindexes = {{0, 5}, {1, 6}},
         .textboxes = {{1, textboxEdits([](auto &e) { e.string = QStringLiteral("Bye"); })}},
         .stamps = {{2, stampEdits([](auto &e) { e.prefixString = QStringLiteral("P"); })}}},
        with(plain,
             {{"<filepath>frames/gold.png</filepath>", "<filepath>b.png</filepath>"},
              {"zindex=\"0\"", "zindex=\"5\""},
              {"zindex=\"1\"", "zindex=\"6\""},
              {"{{10, 80}, {300, 40}}", "{{1, 2}, {3, 4}}"},
              {"<string>Hello</string>", "<string>Bye</string>"},
              {"<hideExtension>true</hideExtension>\n        </layer>",
               "<hideExtension>true</hideExtension>\n            <prefixString>P</prefixString>\n        </layer>"}}));

    // On the messy fixture, reader index 0 is the self-closing image (the commented layer does
    // not count), 1 the textbox and 2 the stamp (the unknown kind does not count either).
    row("frame skips the commented layer", messy, {.frames = {{1, QRectF(7, 7, 7, 7)}}},
        with(messy, {{"{{1, 2}, {3, 4}}", "{{7, 7}, {7, 7}}"}}));
    // Two edits in one tag, where the z-index comes before the frame. The single quotes stay.
    row("single-quoted attributes", messy, {.frames = {{0, QRectF(0, 0, 9, 9)}}, .zindexes = {{0, 5}}},
        with(messy, {{"zindex='1'", "zindex='5'"}, {"{{0, 0}, {50, 50}}", "{{0, 0}, {9, 9}}"}}));
    // A new size leaves the element self-closing.
    row("self-closing font size", messy, {.textboxes = {{1, textboxEdits([](auto &e) { e.fontSize = 14; })}}},
        with(messy, {{"<font size='9'/>", "<font size='14'/>"}}));
    // A name needs somewhere to stand, so the self-closing font is opened into a pair of tags and
    // its size attribute is kept.
    row("self-closing font name", messy,
        {.textboxes = {{1, textboxEdits([](auto &e) { e.fontName = QStringLiteral("Arial"); })}}},
        with(messy, {{"<font size='9'/>", "<font size='9'>Arial</font>"}}));
    // The new line takes over the closing tag's tab, adds four spaces, and ends in CR LF like its
    // neighbours.
    row("insertion keeps CR LF", messy,
        {.textboxes = {{1, textboxEdits([](auto &e) { e.color = VellColor::rgba(1, 0, 0, 1); })}}},
        with(messy,
             {{"<font size='9'/>\r\n\t</layer>", "<font size='9'/>\r\n\t    <color>#FF0000FF</color>\r\n\t</layer>"}}));
    // The stamp is the fourth live layer element but has index 2, because the reader skips the
    // unknown kind before it.
    row("stamp after an unknown layer", messy,
        {.stamps = {{2, stampEdits([](auto &e) { e.key = QStringLiteral("date"); })}}},
        with(messy, {{"<key>filename</key>", "<key>date</key>"}}));
    // Layer 0 has no closing tag of its own. A search for the next one would run into the textbox
    // behind it, so neither the path nor the colour may be written.
    row("self-closing layer never swallows the next", messy,
        {.filepaths = {{0, QStringLiteral("x.png")}},
         .textboxes = {{0, textboxEdits([](auto &e) { e.color = VellColor::rgba(1, 0, 0, 1); })}}},
        messy);

    // The closing tag stands on the same line as the content, so there is no line of its own to
    // insert in front of.
    const QByteArray oneLine =
        "<layout>\n    <layer type=\"textbox\" zindex=\"1\"><string>a</string></layer>\n</layout>\n";
    // The colour is dropped without an error, and the bytes stay as they were.
    row("one-line layer gets no insertion", oneLine,
        {.textboxes = {{0, textboxEdits([](auto &e) { e.color = VellColor::rgba(1, 0, 0, 1); })}}}, oneLine);
    // Replacing an existing element needs no separate line, so it works in this layout as well.
    row("one-line layer replaces", oneLine,
        {.textboxes = {{0, textboxEdits([](auto &e) { e.string = QStringLiteral("b"); })}}},
        with(oneLine, {{"<string>a</string>", "<string>b</string>"}}));

    // A processing instruction holding a lone quote inside the internal subset must not make a
    // commented-out layer look like layer 0.
    const QByteArray piInDoctype = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<!DOCTYPE layout [ <?pi ' ?> ]>\n"
                                   "<layout>\n"
                                   "<!-- '<layer type=\"image\" frame=\"{{9, 9}, {9, 9}}\"/> -->\n"
                                   "<layer type=\"image\" frame=\"{{0, 0}, {1, 1}}\"/>\n"
                                   "</layout>\n";
    // The edit must land on the live layer; the commented one with frame 9, 9, 9, 9 keeps its
    // bytes.
    row("processing instruction in the DOCTYPE", piInDoctype, {.frames = {{0, QRectF(1, 2, 3, 4)}}},
        with(piInDoctype, {{"frame=\"{{0, 0}, {1, 1}}\"", "frame=\"{{1, 2}, {3, 4}}\""}}));
    // The instruction holds text that looks like a string element and comes after the real one.
    // Taking the last match in the raw text would change the wrong span.
    const QByteArray piInLayer = "<layout>\n<layer type=\"textbox\">\n<string>a</string>\n"
                                 "<?pi <string>not this</string> ?>\n</layer>\n</layout>\n";
    row("processing instruction inside a layer", piInLayer,
        {.textboxes = {{0, textboxEdits([](auto &e) { e.string = QStringLiteral("b"); })}}},
        with(piInLayer, {{"<string>a</string>", "<string>b</string>"}}));

    // The &x; is declared nowhere, and a real entity reference in an edited layer can cause a
    // refusal, as a later row shows. Inside a comment it must not stand in the way.
    const QByteArray ampersandInComment = "<layout>\n<layer type=\"textbox\">\n<!-- Tom & Jerry &x; -->\n"
                                          "<string>a</string>\n</layer>\n</layout>\n";
    row("ampersand in a comment is no entity reference", ampersandInComment,
        {.textboxes = {{0, textboxEdits([](auto &e) { e.string = QStringLiteral("b"); })}}},
        with(ampersandInComment, {{"<string>a</string>", "<string>b</string>"}}));

    // With two keys the reader uses the last, so that is the one to change. Editing the first
    // would leave the layer reading as b.
    const QByteArray twice = "<layout>\n<layer type=\"stamp\">\n<key>a</key>\n<key>b</key>\n</layer>\n</layout>\n";
    row("the element the reader takes", twice,
        {.stamps = {{0, stampEdits([](auto &e) { e.key = QStringLiteral("c"); })}}},
        with(twice, {{"<key>b</key>", "<key>c</key>"}}));
    // Layer 0 has no z-index but layer 1 does, so a search not limited to the first tag would
    // change the 4. The new attribute goes behind the existing ones, before the slash.
    const QByteArray noZindex = "<layout>\n<layer type=\"image\" frame=\"{{0, 0}, {1, 1}}\"/>\n"
                                "<layer type=\"image\" zindex=\"4\"/>\n</layout>\n";
    row("z-index added to the named layer", noZindex, {.zindexes = {{0, 3}}},
        with(noZindex, {{"frame=\"{{0, 0}, {1, 1}}\"/>", "frame=\"{{0, 0}, {1, 1}}\" zindex=\"3\"/>"}}));
}

void TestTemplateSerializer::edits()
{
    QFETCH(QByteArray, source);
    QFETCH(EditSet, edits);
    QFETCH(QByteArray, expected);
    const QString src = file(QStringLiteral("src.xml"), source);
    const QString dst = m_dir->filePath(QStringLiteral("dst.xml"));
    saveLayerEdits(src, dst, edits.frames, edits.filepaths, edits.zindexes, edits.textboxes, edits.stamps);
    QCOMPARE(contents(dst), expected);
    // The source must come out unchanged as well, since source and destination are separate files
    // here.
    QCOMPARE(contents(src), source);
}

void TestTemplateSerializer::deleteLayer_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QByteArray>("expected");
    // The layer goes together with its indentation and its line feed, so no blank line is left
    // behind.
    QTest::newRow("own lines")
        << plain << qint64(1)
        << with(plain, {{"        <layer type=\"textbox\" frame=\"{{10, 20}, {300, 40}}\" zindex=\"1\">\n"
                         "            <string>Hello</string>\n"
                         "            <font size=\"12\">Helvetica</font>\n"
                         "        </layer>\n",
                         ""}});
    // With CR LF the indentation and the layer go, but the line end stays, which leaves an empty
    // line.
    QTest::newRow("self-closing, CR LF stays")
        << messy << qint64(0) << with(messy, {{"\t<layer zindex='1' type='image' frame='{{0, 0}, {50, 50}}'/>", ""}});
    // Index 2 is the stamp by the reader's count; the unknown layer before it is neither counted
    // nor removed.
    QTest::newRow("reader's index") << messy << qint64(2)
                                    << with(messy,
                                            {{"\t<layer type=\"stamp\" frame=\"{{5, 5}, {10, 10}}\" zindex=\"4\">\r\n"
                                              "\t\t<key>filename</key>\r\n"
                                              "\t</layer>",
                                              ""}});
    // Two layers on one line. Deleting one takes the blanks in front of it and must leave the
    // other whole.
    const QByteArray shared = "<layout>\n  <layer type=\"image\"/> <layer type=\"node\"/>\n</layout>\n";
    QTest::newRow("shared line, first") << shared << qint64(0) << with(shared, {{"  <layer type=\"image\"/>", ""}});
    // The last layer on the line takes the line feed with it, so the closing layout tag moves up
    // behind the first layer.
    QTest::newRow("shared line, last") << shared << qint64(1) << with(shared, {{" <layer type=\"node\"/>\n", ""}});
}

void TestTemplateSerializer::deleteLayer()
{
    QFETCH(QByteArray, source);
    QFETCH(qint64, index);
    QFETCH(QByteArray, expected);
    const QString src = file(QStringLiteral("src.xml"), source);
    const QString dst = m_dir->filePath(QStringLiteral("dst.xml"));
    // The namespace has to be spelled out, because inside this class the plain name finds the test
    // slot.
    VellTemplateSerializer::deleteLayer(src, dst, index);
    QCOMPARE(contents(dst), expected);
}

void TestTemplateSerializer::append_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("expected");
    // The closing tag is indented by two spaces and the existing layer by four, so the expected
    // text shows which of them the new layer is measured from.
    const QByteArray twoSpaces = "<layout>\n    <layer type=\"image\"/>\n  </layout>\n";
    // A graphic is placed four spaces deeper than the closing tag: 2 + 4 = 6 for the layer and 10
    // for its child. Both flags are false in this row, and no flag elements are written.
    QTest::newRow("graphic follows indentation")
        << twoSpaces << "graphic"
        << with(twoSpaces, {{"  </layout>", "      <layer type=\"graphic\" frame=\"{{1, 2}, {3, 4}}\" zindex=\"5\">\n"
                                            "          <filepath>a&amp;b.png</filepath>\n"
                                            "      </layer>\n"
                                            "  </layout>"}});
    // The two flag elements appear only when they are true, after the path.
    QTest::newRow("graphic flags") << twoSpaces << "graphic flags"
                                   << with(twoSpaces,
                                           {{"  </layout>",
                                             "      <layer type=\"graphic\" frame=\"{{1, 2}, {3, 4}}\" zindex=\"5\">\n"
                                             "          <filepath>a&amp;b.png</filepath>\n"
                                             "          <hasMovableFrame>yes</hasMovableFrame>\n"
                                             "          <hasReplaceableContent>yes</hasReplaceableContent>\n"
                                             "      </layer>\n"
                                             "  </layout>"}});
    const QByteArray tabs = "<layout>\n\t<layer type=\"image\"/>\n</layout>\n";
    // Images always get eight and twelve spaces here, whatever the closing tag's indentation,
    // unlike the graphics above. The key stands before the path, and both are escaped.
    const QByteArray imageBeforeClose = "        <layer type=\"image\" frame=\"{{1, 2}, {3, 4}}\" zindex=\"5\">\n"
                                        "            <key>k&lt;1&gt;</key>\n"
                                        "            <filepath>a&amp;b.png</filepath>\n"
                                        "        </layer>\n"
                                        "</layout>";
    QTest::newRow("image fixed indentation") << tabs << "image" << with(tabs, {{"</layout>", imageBeforeClose}});
    // A fractional size is written as 12.5. The colour arrives as text and is written as given.
    QTest::newRow("textbox fractional size")
        << tabs << "textbox"
        << with(tabs, {{"</layout>", "        <layer type=\"textbox\" frame=\"{{1, 2}, {3, 4}}\" zindex=\"5\">\n"
                                     "            <string>Hi &amp; bye</string>\n"
                                     "            <font size=\"12.5\">Gill Sans</font>\n"
                                     "            <color>#FF0000FF</color>\n"
                                     "            <textAlignment>center</textAlignment>\n"
                                     "        </layer>\n"
                                     "</layout>"}});
    // The new layer belongs inside the layout, so the place is found from the layout's closing tag
    // and not from the last layer in the document.
    const QByteArray layerAfterLayout =
        "<doc>\n<layout>\n<layer type=\"image\"/>\n</layout>\n<layer type=\"node\"/>\n</doc>\n";
    QTest::newRow("layers after the layout keep their place")
        << layerAfterLayout << "image" << with(layerAfterLayout, {{"</layout>", imageBeforeClose}});
    // The commented closing tag comes first in the text and must be passed over. The indentation
    // is the fixed one, but the line ends follow the file's CR LF.
    QTest::newRow("stamp before the real closing tag, CR LF")
        << messy << "stamp"
        << with(messy, {{"\t<!-- </layout> -->\r\n</layout>",
                         "\t<!-- </layout> -->\r\n"
                         "        <layer type=\"stamp\" frame=\"{{1, 2}, {3, 4}}\" zindex=\"5\">\r\n"
                         "            <key>date</key>\r\n"
                         "            <string>shortDate</string>\r\n"
                         "            <font size=\"14\">Futura</font>\r\n"
                         "            <color>#000000FF</color>\r\n"
                         "            <textAlignment>left</textAlignment>\r\n"
                         "        </layer>\r\n"
                         "</layout>"}});
}

void TestTemplateSerializer::append()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, kind);
    QFETCH(QByteArray, expected);
    const QString src = file(QStringLiteral("src.xml"), source);
    const QString dst = m_dir->filePath(QStringLiteral("dst.xml"));
    // Four different numbers, so a swapped coordinate or size would show in the expected text.
    const QRectF frame(1, 2, 3, 4);
    // The ampersand makes the graphic and image rows check the escaping of the path as well.
    const QString path = QStringLiteral("a&b.png");
    if (kind == u"graphic")
        appendGraphicLayer(src, dst, frame, 5, path, false, false);
    else if (kind == u"graphic flags")
        appendGraphicLayer(src, dst, frame, 5, path, true, true);
    else if (kind == u"image")
        appendImageLayer(src, dst, frame, 5, QStringLiteral("k<1>"), path);
    else if (kind == u"textbox")
        appendTextboxLayer(src, dst, frame, 5, QStringLiteral("Hi & bye"), QStringLiteral("Gill Sans"), 12.5,
                           QStringLiteral("#FF0000FF"), QStringLiteral("center"));
    else
        appendStampLayer(src, dst, frame, 5, QStringLiteral("date"), QStringLiteral("shortDate"),
                         QStringLiteral("Futura"), 14, QStringLiteral("#000000FF"), QStringLiteral("left"));
    QCOMPARE(contents(dst), expected);
}

void TestTemplateSerializer::roundTrip()
{
    // Source and destination are the same path throughout this test, so each step works on the
    // result of the one before.
    const QString path = file(QStringLiteral("t.xml"), plain);
    // The fixture holds layers 0 to 2, so this textbox becomes layer 3 and the stamp appended next
    // becomes layer 4. The edits and deletions below rely on these numbers.
    appendTextboxLayer(path, path, QRectF(0, 0, 10, 10), 3, QStringLiteral("x"), QStringLiteral("Arial"), 10,
                       QStringLiteral("#000000FF"), QStringLiteral("left"));
    appendStampLayer(path, path, QRectF(0, 0, 10, 10), 4, QStringLiteral("time"), QString(), QStringLiteral("Arial"),
                     10, QStringLiteral("#000000FF"), QStringLiteral("left"));

    // Difficult text for XML: the sequence ]]> may not stand unescaped in content, a plain CR LF
    // would be read back as a lone LF, and the last character takes a surrogate pair in a QString.
    const QString text = QStringLiteral("Tom & \"Jerry\" <3> it's ]]> a\r\nline \u263A \U0001F600");
    TextboxEdits t;
    t.string = text;
    t.fontName = QStringLiteral("Gill <Sans>");
    t.fontSize = 12.25;
    t.color = VellColor::rgba(1, 0, 0, 0.5);
    t.textAlignment = QStringLiteral("a<b");
    t.rotation = -90;
    t.shadow = VellShadowAttrs{true, 2.5, VellColor::rgba(0, 0, 1, 1), QSizeF(3, -3)};
    t.border = VellBorderAttrs{true, true, VellColor::rgba(0, 1, 0, 1), 1.5};
    // Switched off but present, and it has to come back as such, not as a missing background.
    t.background = VellBackgroundAttrs{false, VellColor::rgba(1, 1, 1, 1)};
    StampEdits s;
    s.key = QStringLiteral("filename");
    s.stringFormat = QStringLiteral("longDate");
    s.prefixString = QStringLiteral("<File>");
    s.hideExtension = true;
    s.hideImageNumber = false;
    s.color = VellColor::grey(0.2, 1);
    // Five maps, keyed by layer index: a frame for layer 3, a path for layer 0, z-index 44 for
    // layer 4, then the textbox and stamp edits.
    saveLayerEdits(path, path, {{3, QRectF(5, 6, 7, 8)}}, {{0, QStringLiteral("new & old.png")}}, {{4, 44}}, {{3, t}},
                   {{4, s}});

    VellTemplateParser parser;
    const VellTemplate back = parser.parse(path);
    QCOMPARE(back.layers.size(), 5);
    QCOMPARE(back.layers[0].graphic()->filepath, QStringLiteral("new & old.png"));
    const VellTextboxLayer &tb = *back.layers[3].textbox();
    QCOMPARE(tb.frame, QRectF(5, 6, 7, 8));
    QCOMPARE(tb.string, text);
    QCOMPARE(tb.fontName, *t.fontName);
    QCOMPARE(tb.fontSize, 12.25);
    // The alpha 0.5 was stored as 80 in hex, so it comes back as 128 / 255. Colours survive in
    // steps of 1 / 255.
    QCOMPARE(tb.color, VellColor::rgba(1, 0, 0, 128 / 255.0));
    QCOMPARE(tb.textAlignment, *t.textAlignment);
    QCOMPARE(tb.rotation, -90.0);
    // The colours in these records use only 0 and 1, which the two hex digits hold exactly, so
    // whole records can be compared.
    QCOMPARE(tb.shadow, t.shadow);
    QCOMPARE(tb.border, t.border);
    QCOMPARE(tb.background, t.background);
    const VellStampLayer &st = *back.layers[4].stamp();
    QCOMPARE(st.zindex, 44);
    QCOMPARE(st.key, QStringLiteral("filename"));
    QCOMPARE(st.stringFormat, QStringLiteral("longDate"));
    QCOMPARE(st.prefixString, QStringLiteral("<File>"));
    QVERIFY(st.hideExtension);
    QVERIFY(!st.hideImageNumber);
    // Grey 0.2 is 51 of 255 and is written as three equal channels, so it reads back as an RGB
    // colour.
    QCOMPARE(st.color, VellColor::rgba(51 / 255.0, 51 / 255.0, 51 / 255.0, 1));

    // Deleting the appended layers gives back the original bytes.
    VellTemplateSerializer::deleteLayer(path, path, 4);
    VellTemplateSerializer::deleteLayer(path, path, 3);
    // The path is the only edit above that touched one of the original layers, so putting it back
    // is enough to restore the fixture.
    saveLayerEdits(path, path, {}, {{0, QStringLiteral("frames/gold.png")}}, {}, {}, {});
    QCOMPARE(contents(path), plain);
}

void TestTemplateSerializer::sameFileIsReplaced()
{
    const QString path = file(QStringLiteral("t.xml"), plain);
    saveLayerEdits(path, path, {}, {}, {{1, 9}}, {}, {});
    QCOMPARE(contents(path), with(plain, {{"zindex=\"1\"", "zindex=\"9\""}}));
    // Replacing a file in place must not leave a second file next to it in the directory.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("t.xml")});
}

using Operation = std::function<void(const QString &src, const QString &dst)>;

void TestTemplateSerializer::refusalsLeaveDestinationUntouched_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<SerializerError::Kind>("kind");
    QTest::addColumn<QString>("description"); // the description, or its start when it ends in "…"
    using K = SerializerError::Kind;
    // Makes an operation that applies the edit to layer 1, so the fixtures used with it need at
    // least two layers. The callback is captured by value, because the operation runs long after
    // this function has returned.
    const auto textbox = [](std::function<void(TextboxEdits &)> f) -> Operation {
        return [f](const QString &s, const QString &d) {
            saveLayerEdits(s, d, {}, {}, {}, {{1, textboxEdits(f)}}, {});
        };
    };

    // Three layers have the indexes 0 to 2, so 3 is the first one out of range.
    QTest::newRow("index past the end") << plain << Operation([](const QString &s, const QString &d) {
        saveLayerEdits(s, d, {}, {{3, QStringLiteral("x")}}, {}, {}, {});
    }) << K::layerCountMismatch << "XML has 3 <layer> elements but edit references index 3";
    // The path edit for layer 0 is valid on its own, but the bad index in the last map must stop
    // the whole save before anything is written.
    QTest::newRow("late kind past the end") << plain << Operation([](const QString &s, const QString &d) {
        saveLayerEdits(s, d, {}, {{0, QStringLiteral("x")}}, {}, {}, {{5, StampEdits{}}});
    }) << K::layerCountMismatch << "XML has 3 <layer> elements but edit references index 5";
    QTest::newRow("delete past the end") << plain << Operation([](const QString &s, const QString &d) {
        VellTemplateSerializer::deleteLayer(s, d, 3);
    }) << K::layerCountMismatch << "XML has 3 <layer> elements but edit references index 3";
    QTest::newRow("delete negative") << plain << Operation([](const QString &s, const QString &d) {
        VellTemplateSerializer::deleteLayer(s, d, -1);
    }) << K::layerCountMismatch << "XML has 3 <layer> elements but edit references index -1";
    // A document needs a root element, so removing this layer would leave nothing that reads back.
    QTest::newRow("delete the root element")
        << QByteArray("<layer type=\"image\"/>\n")
        << Operation([](const QString &s, const QString &d) { VellTemplateSerializer::deleteLayer(s, d, 0); })
        << K::resultUnreadable << "Edited XML does not read back: the layer is the document's root element";
    // Index 0 is below the count of 2 and is still refused with the same kind, so this error also
    // covers layers that cannot be matched to their tags, not only indexes past the end.
    QTest::newRow("layer inside a layer")
        << QByteArray("<layout>\n<layer type=\"image\">\n<layer type=\"image\"/>\n</layer>\n</layout>\n")
        << Operation([](const QString &s, const QString &d) {
               saveLayerEdits(s, d, {}, {}, {{0, 1}}, {}, {});
           })
        << K::layerCountMismatch << "XML has 2 <layer> elements but edit references index 0";
    // The reference expands to a layer ahead of the literal one, so the reader's index 0 is not
    // the tag a plain count of the body would find. The save refuses instead of editing the wrong
    // layer.
    QTest::newRow("layer made by an entity")
        << QByteArray("<!DOCTYPE layout [<!ENTITY l \"<layer type='image'/>\">]>\n<layout>\n&l;\n<layer "
                      "type=\"image\"/>\n</layout>\n")
        << Operation([](const QString &s, const QString &d) {
               saveLayerEdits(s, d, {}, {}, {{0, 1}}, {}, {});
           })
        << K::layerCountMismatch << "XML has 2 <layer> elements but edit references index 0";
    // The result would hold a character outside ASCII under a declaration that names another
    // encoding, and a reader would then decode it wrongly.
    QTest::newRow("ISO-8859-1 declared, non-ASCII text")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<layout>\n"
                      "<layer type=\"textbox\"/>\n<layer type=\"textbox\">\n<string>a</string>\n</layer>\n</layout>\n")
        << textbox([](auto &e) { e.string = QStringLiteral("caf\u00E9"); }) << K::cannotReadSource
        << "Could not read source XML at …: the file declares the encoding \"ISO-8859-1\"; only UTF-8 files can be "
           "edited";
    // The declaration alone is enough for a refusal, even when the edit writes nothing but ASCII.
    // Single quotes and blanks around the equals sign must not hide it.
    QTest::newRow("UTF-7 declared, plain frame edit")
        << QByteArray("<?xml version='1.0' encoding = 'UTF-7' ?>\n<layout>\n<layer type=\"image\"/>\n</layout>\n")
        << Operation([](const QString &s, const QString &d) {
               saveFrameEdits(s, d, QMap<qint64, QRectF>{{0, QRectF(0, 0, 1, 1)}});
           })
        << K::cannotReadSource
        << "Could not read source XML at …: the file declares the encoding \"UTF-7\"; only UTF-8 files can be edited";
    // The expanded string is the last one in the layer, so the reader would take it over the
    // literal one. Changing the literal a would not change what is read, and the edit is refused.
    QTest::newRow("entity expanding to an element inside the edited layer")
        << QByteArray(
               "<!DOCTYPE layout [<!ENTITY s \"<string>e</string>\">]>\n<layout>\n"
               "<layer type=\"image\"/>\n<layer type=\"textbox\">\n<string>a</string>\n&s;\n</layer>\n</layout>\n")
        << textbox([](auto &e) { e.string = QStringLiteral("b"); }) << K::layerCountMismatch
        << "XML has 2 <layer> elements but edit references index 1";
    // XML 1.0 does not allow U+0001 even as a character reference, so escaping cannot help. The
    // message names the field.
    QTest::newRow("forbidden character") << plain << textbox([](auto &e) { e.string = QStringLiteral("a\x01"); })
                                         << K::invalidValue
                                         << "Cannot write string: the text holds a character XML does not allow";
    // One half of a surrogate pair is no character and cannot be encoded as UTF-8.
    QTest::newRow("lone surrogate") << plain << textbox([](auto &e) { e.textAlignment = QString(QChar(0xD800)); })
                                    << K::invalidValue
                                    << "Cannot write text alignment: the text holds a character XML does not allow";
    QTest::newRow("font size not finite") << plain << textbox([](auto &e) { e.fontSize = notANumber; })
                                          << K::invalidValue << "Cannot write font size: not a finite number";
    // An infinite component is refused and not limited to FF.
    QTest::newRow("colour not finite") << plain << textbox([](auto &e) {
        e.color = VellColor::rgba(infinite, 0, 0, 1);
    }) << K::invalidValue << "Cannot write colour: a colour component is not a finite number";
    QTest::newRow("frame not finite") << plain << Operation([](const QString &s, const QString &d) {
        saveFrameEdits(s, d, QMap<qint64, QRectF>{{0, QRectF(0, 0, infinite, 1)}});
    }) << K::invalidValue << "Cannot write frame: a value is not finite or too large";
    // There is nothing to edit here, yet the source must still be well-formed: the layer is open
    // when the layout closes.
    QTest::newRow("source not well-formed")
        << QByteArray("<layout><layer type=\"image\"></layout>")
        << Operation([](const QString &s, const QString &d) { saveLayerEdits(s, d, {}, {}, {}, {}, {}); })
        << K::cannotReadSource << "Could not read source XML at …";
    // The byte FF never occurs in UTF-8, and no other encoding is declared.
    QTest::newRow("source not UTF-8") << QByteArray("<layout>\xFF</layout>")
                                      << Operation([](const QString &s, const QString &d) {
                                             saveLayerEdits(s, d, {}, {}, {}, {}, {});
                                         })
                                      << K::cannotReadSource << "Could not read source XML at …";
    // The letter added to the path names a file that does not exist; the empty source column only
    // fills the table.
    QTest::newRow("source missing") << QByteArray() << Operation([](const QString &s, const QString &d) {
        saveLayerEdits(s + u'x', d, {}, {}, {}, {}, {});
    }) << K::cannotReadSource << "Could not read source XML at …";
    // The layout is valid but self-closing, so there is no closing tag to insert a layer in front
    // of.
    QTest::newRow("append without closing tag")
        << QByteArray("<layout/>\n") << Operation([](const QString &s, const QString &d) {
               appendImageLayer(s, d, QRectF(), 0, QStringLiteral("k"), QString());
           })
        << K::missingLayoutClose << "XML has no closing </layout> tag at the start of a line";
    // The closing tag shares its line with a layer. Appending works on whole lines, so this is
    // refused and not split.
    QTest::newRow("append, closing tag mid-line")
        << QByteArray("<layout>\n  <layer type=\"image\"/></layout>\n")
        << Operation([](const QString &s, const QString &d) {
               appendImageLayer(s, d, QRectF(), 0, QStringLiteral("k"), QString());
           })
        << K::missingLayoutClose << "XML has no closing </layout> tag at the start of a line";
    // The only closing tag at the start of a line is inside the comment, and the real one follows
    // the comment's end on the same line. Matching lines alone would write the layer into the
    // comment.
    QTest::newRow("append, only a commented closing tag on its own line")
        << QByteArray("<layout><layer type=\"image\"/>\n<!--\n</layout>\n--></layout>\n")
        << Operation([](const QString &s, const QString &d) {
               appendImageLayer(s, d, QRectF(), 0, QStringLiteral("k"), QString());
           })
        << K::missingLayoutClose << "XML has no closing </layout> tag at the start of a line";
    // U+000B is also outside what XML allows. The append functions check their text just as the
    // edits do.
    QTest::newRow("append, bad text") << plain << Operation([](const QString &s, const QString &d) {
        appendImageLayer(s, d, QRectF(), 0, QStringLiteral("\x0B"), QString());
    }) << K::invalidValue << "Cannot write key: the text holds a character XML does not allow";
    // The directory in this path does not exist, so the file cannot be created. The usual
    // destination beside it must stay as it was.
    QTest::newRow("unwritable destination") << plain << Operation([](const QString &s, const QString &d) {
        saveLayerEdits(s, d + QStringLiteral(".missing/x.xml"), {}, {}, {{0, 1}}, {}, {});
    }) << K::writeFailed << "Failed to write …";
}

void TestTemplateSerializer::refusalsLeaveDestinationUntouched()
{
    QFETCH(QByteArray, source);
    QFETCH(Operation, operation);
    QFETCH(SerializerError::Kind, kind);
    QFETCH(QString, description);
    const QString src = file(QStringLiteral("src.xml"), source);
    const QByteArray original = "previous destination content";
    // The destination has content beforehand, so a refusal that empties, replaces or removes the
    // file shows up in the comparison at the end.
    const QString dst = file(QStringLiteral("dst.xml"), original);
    try {
        operation(src, dst);
        // Reached only when the operation returned normally; each row expects a SerializerError.
        QFAIL("the operation must be refused");
    } catch (const SerializerError &e) {
        QCOMPARE(e.kind(), kind);
        // The part behind the ellipsis holds the temporary path, which changes from run to run.
        // The text is therefore split there, and the message must start with the first piece and
        // end with the second.
        if (description.contains(u"…"))
            QVERIFY2(e.errorDescription().startsWith(description.section(u'…', 0, 0)) &&
                         e.errorDescription().endsWith(description.section(u'…', 1)),
                     qPrintable(e.errorDescription()));
        else
            QCOMPARE(e.errorDescription(), description);
        // what() must carry the same message in UTF-8, for callers that catch the error as a plain
        // exception.
        QCOMPARE(QString::fromUtf8(e.what()), e.errorDescription());
    }
    QCOMPARE(contents(dst), original);
    QCOMPARE(contents(src), source.isEmpty() ? contents(src) : source);
}

// Every cut of the messy fixture (a byte dropped, or the text ending early) is either refused
// without touching the destination, or edited into a text that reads back.
void TestTemplateSerializer::damagedSourcesAreRefusedOrReadBack()
{
    const QByteArray original = "previous destination content";
    const QString dst = file(QStringLiteral("dst.xml"), original);
    // The edit inserts a colour into layer 1, the textbox, so a save that succeeds has really
    // changed the text.
    TextboxEdits colour;
    colour.color = VellColor::rgba(1, 0, 0, 1);
    int edited = 0;
    // Goes through the fixture in steps of five bytes. At position 0 the first text loses a byte
    // of the byte order mark and the second is empty.
    for (qsizetype at = 0; at < messy.size(); at += 5) {
        for (const QByteArray &damaged : {QByteArray(messy).remove(at, 1), messy.left(at)}) {
            const QString src = file(QStringLiteral("src.xml"), damaged);
            try {
                saveLayerEdits(src, dst, {}, {}, {}, {{1, colour}}, {});
                VellTemplateParser parser;
                // An accepted edit of index 1 implies at least two layers in the result. A
                // VellParseError from this line is not caught below, so an accepted but unreadable
                // result fails the test.
                QVERIFY(parser.parse(dst).layers.size() >= 2);
                ++edited;
                // Puts the old content back; otherwise the next refusal would be compared with
                // this edited text and fail.
                file(QStringLiteral("dst.xml"), original);
            } catch (const SerializerError &) {
                QCOMPARE(contents(dst), original);
            }
        }
    }
    // Without this the loop would also pass if each damaged text were refused and the second
    // outcome never happened.
    QVERIFY(edited > 0);
}

void TestTemplateSerializer::extremeNumbersReadBack_data()
{
    QTest::addColumn<double>("value");
    // The lowest double is the negative of the largest, and the smallest subnormal lies just above
    // zero. Rounding the first two outwards while writing would overflow, and rounding the last
    // one down would give 0.
    QTest::newRow("largest double") << std::numeric_limits<double>::max();
    QTest::newRow("lowest double") << std::numeric_limits<double>::lowest();
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("ordinary") << 2.5;
}

// Values at the edge of double are written with enough digits to read back as themselves, not
// as infinity (which the reader drops).
void TestTemplateSerializer::extremeNumbersReadBack()
{
    QFETCH(double, value);
    const QString path = file(QStringLiteral("t.xml"), plain);
    TextboxEdits t;
    // The offset takes the value with both signs, so each row also tries its negative.
    t.shadow = VellShadowAttrs{true, value, VellColor::rgba(0, 0, 0, 1), QSizeF(value, -value)};
    t.border = VellBorderAttrs{true, false, VellColor::rgba(0, 0, 0, 1), value};
    t.rotation = value;
    // The font size goes to the stamp, so one save covers both kinds of text layer.
    StampEdits st;
    st.fontSize = value;
    saveLayerEdits(path, path, {}, {}, {}, {{1, t}}, {{2, st}});
    VellTemplateParser parser;
    const VellTemplate back = parser.parse(path);
    const VellTextboxLayer &tb = *back.layers[1].textbox();
    QCOMPARE(tb.shadow, t.shadow);
    QCOMPARE(tb.border, t.border);
    QCOMPARE(tb.rotation, value);
    // The writer accepts a negative size, but the reader takes only sizes above zero. The row with
    // the lowest double therefore comes back as the default 16, and the other three keep their
    // value.
    QCOMPARE(back.layers[2].stamp()->fontSize, value > 0 ? value : 16.0);
}

// As with each test class defined in a source file, the generated moc code can be included only
// after the class.
QTEST_GUILESS_MAIN(TestTemplateSerializer)
#include "tst_VellTemplateSerializer.moc"
