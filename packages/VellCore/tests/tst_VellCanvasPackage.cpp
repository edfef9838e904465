// Reading canvas and package XML: names and their fallbacks, templates, destinations, prices,
// extras, and the readers' errors.
#include "VellCanvasParser.h"
#include "VellPackageParser.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Feeds short XML texts to the canvas and package parsers and compares the structs they return,
// field by field. The two helpers here pass the bytes through parseData together with an invented
// path, which is never opened but supplies the id and the last-resort name. Rows from each _data
// method are handed by Qt Test to the method of the same name, while the longer methods carry
// their own documents. Expected extras are built as ordered name and value lists, so both the
// order and the repeats of recorded elements are checked. Parser failures surface as exceptions,
// which the last test catches by kind or description.
VellCanvas canvas(const QByteArray &xml, const QString &path = QStringLiteral("/t/Summer.canvas.xml"))
{
    VellCanvasParser parser;
    return parser.parseData(xml, path);
}

// The package counterpart of canvas(). Its default path is what yields the id and the fallback
// name "Deluxe.pkg" in the tests below, so changing it breaks those expectations.
VellPackage package(const QByteArray &xml, const QString &path = QStringLiteral("/t/Deluxe.pkg.xml"))
{
    VellPackageParser parser;
    return parser.parseData(xml, path);
}

// Appends in the order given and keeps repeated names, because extras may hold the same name
// twice, as "stock" does in canvasExtras.
VellNamedValues pairs(std::initializer_list<std::pair<const char *, const char *>> list)
{
    VellNamedValues out;
    for (const auto &[name, value] : list)
        out.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    return out;
}

} // namespace

class TestCanvasPackage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void canvasNames_data();
    void canvasNames();
    void canvasTemplatesAndDestinations();
    void destinationCopies_data();
    void destinationCopies();
    void canvasExtras();
    void packageNames_data();
    void packageNames();
    void packagePrices();
    void packageCanvasesAndExtras();
    void errors();
};

// Checks the order of preference for a canvas name: the data element, then the output element,
// then the file name. The two middle rows swap the elements to show that the data name wins
// wherever it stands. The file name loses just its last suffix, so Summer.canvas.xml gives
// "Summer.canvas".
void TestCanvasPackage::canvasNames_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("name");
    QTest::newRow("file name") << QByteArray("<canvas><output/></canvas>") << "Summer.canvas";
    QTest::newRow("data after output") << QByteArray(R"(<c><output name="Out"/><data name="Data"/></c>)") << "Data";
    QTest::newRow("output after data") << QByteArray(R"(<c><data name="Data"/><output name="Out"/></c>)") << "Data";
    QTest::newRow("output only") << QByteArray(R"(<c><output name="Out"/></c>)") << "Out";
}

void TestCanvasPackage::canvasNames()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, name);
    const VellCanvas c = canvas(xml);
    QCOMPARE(c.name, name);
    // The id is the file URL of the path handed in, whichever source supplied the name.
    QCOMPARE(c.id, QUrl::fromLocalFile(QStringLiteral("/t/Summer.canvas.xml")));
}

void TestCanvasPackage::canvasTemplatesAndDestinations()
{
    // The blanks around the first filepath, the bare template, the repeated whattoprint and the
    // capital in type="Printer" are each deliberate and have an expectation below.
    const QByteArray xml = R"(<canvas>
  <output name="Print" url="http://a/1"/>
  <output url="http://b/2">
    <template id="main"><filepath> t/main.xml </filepath></template>
    <template id="back"/>
    <template><filepath>t/anon.xml</filepath></template>
    <template/>
    <whattoprint>all</whattoprint>
    <photoEffect>sepia</photoEffect>
    <destination type="printer">
      <queue>Q1</queue><model>DS620</model><papersize>4x6</papersize><gravity>fill</gravity>
      <copies>2</copies><tray>2</tray><whattoprint>inner</whattoprint><empty></empty>
    </destination>
    <destination><filepath>/out/x.jpg</filepath></destination>
    <destination type="Printer"/>
  </output>
</canvas>)";
    const VellCanvas c = canvas(xml);
    // A second read of the same bytes, needed for the identity checks at the end.
    const VellCanvas again = canvas(xml);
    QCOMPARE(c.name, QStringLiteral("Print"));
    // Both outputs carry a url, and the first one is kept.
    QCOMPARE(c.canvasURL, std::optional<QString>(QStringLiteral("http://a/1")));
    // Four template elements give three entries. An id or a filepath alone is enough to keep one,
    // but the bare element with neither is dropped.
    QCOMPARE(c.templates.size(), 3);
    QCOMPARE(c.templates[0].role, QStringLiteral("main"));
    // The text was " t/main.xml " in the document, so surrounding blanks are trimmed.
    QCOMPARE(c.templates[0].filepath, QStringLiteral("t/main.xml"));
    QCOMPARE(c.templates[1].role, QStringLiteral("back"));
    QCOMPARE(c.templates[1].filepath, QString());
    // A template that has a path but no id gets this placeholder role.
    QCOMPARE(c.templates[2].role, QStringLiteral("(unnamed)"));
    // The whattoprint directly under the output fills this field. The one inside the destination
    // does not overwrite it and turns up among that destination's extras instead.
    QCOMPARE(c.whatToPrint, QStringLiteral("all"));
    QCOMPARE(c.photoEffect, QStringLiteral("sepia"));

    QCOMPARE(c.destinations.size(), 3);
    const VellCanvasDestination &p = c.destinations[0];
    QCOMPARE(p.kind, VellCanvasDestination::Kind::printer);
    QCOMPARE(p.queue, std::optional<QString>(QStringLiteral("Q1")));
    QCOMPARE(p.model, std::optional<QString>(QStringLiteral("DS620")));
    QCOMPARE(p.papersize, std::optional<QString>(QStringLiteral("4x6")));
    QCOMPARE(p.gravity, std::optional<QString>(QStringLiteral("fill")));
    QCOMPARE(p.copies, std::optional<qint64>(2));
    QVERIFY(!p.filepath);
    // Children without a field of their own are kept as extras in document order, and the element
    // without text leaves no entry.
    QCOMPARE(p.extras, pairs({{"tray", "2"}, {"whattoprint", "inner"}}));
    QCOMPARE(c.destinations[1].kind, VellCanvasDestination::Kind::filepath);
    QCOMPARE(c.destinations[1].filepath, std::optional<QString>(QStringLiteral("/out/x.jpg")));
    // The type is matched with its letter case, so "Printer" is not a printer. It ends up as the
    // filepath kind, just like the destination with no type at all.
    QCOMPARE(c.destinations[2].kind, VellCanvasDestination::Kind::filepath);

    // Every read makes new identities.
    QVERIFY(c.templates[0].id != again.templates[0].id);
    QVERIFY(c.destinations[0].id != again.destinations[0].id);
    QVERIFY(!c.templates[0].id.isNull());
}

// A copy count must be a whole number once blanks are trimmed, and a leading plus sign is
// accepted: " +3 " gives 3. Anything else leaves the value unset, so 2.5 is not cut down to 2, and
// a bad count looks the same as a missing one.
void TestCanvasPackage::destinationCopies_data()
{
    QTest::addColumn<QByteArray>("copies");
    QTest::addColumn<std::optional<qint64>>("expected");
    QTest::newRow("two") << QByteArray("<copies>2</copies>") << std::optional<qint64>(2);
    QTest::newRow("padded") << QByteArray("<copies> +3 </copies>") << std::optional<qint64>(3);
    QTest::newRow("empty") << QByteArray("<copies></copies>") << std::optional<qint64>();
    QTest::newRow("fraction") << QByteArray("<copies>2.5</copies>") << std::optional<qint64>();
    QTest::newRow("word") << QByteArray("<copies>two</copies>") << std::optional<qint64>();
    QTest::newRow("missing") << QByteArray() << std::optional<qint64>();
}

void TestCanvasPackage::destinationCopies()
{
    QFETCH(QByteArray, copies);
    QFETCH(std::optional<qint64>, expected);
    // The fragment is spliced into a printer destination, so the "missing" row yields a
    // destination with no copies element.
    const VellCanvas c = canvas("<c><output><destination type=\"printer\">" + copies + "</destination></output></c>");
    QCOMPARE(c.destinations.size(), 1);
    QCOMPARE(c.destinations[0].copies, expected);
}

void TestCanvasPackage::canvasExtras()
{
    const VellCanvas c = canvas(R"(<canvas>
  <stock>outside</stock>
  <output>
    <stock>gloss</stock>
    <empty></empty>
    <layout>ignored</layout>
    <whattoprint>w</whattoprint>
    <wrapper><child>value</child></wrapper>
    <stock>matte</stock>
  </output>
</canvas>)");
    // Entries are recorded at end tags, so the child comes before its wrapper, and the wrapper
    // repeats "value" because the child's text is still held when it closes. The stock outside the
    // output, the empty element, layout and whattoprint add nothing here. Both stock entries
    // inside the output survive in order.
    QCOMPARE(c.extras, pairs({{"stock", "gloss"}, {"child", "value"}, {"wrapper", "value"}, {"stock", "matte"}}));

    // Inside a destination the wrapper records nothing: the text is emptied at the child's end.
    const VellCanvas d =
        canvas("<c><output><destination><wrapper><child>v</child></wrapper></destination></output></c>");
    QCOMPARE(d.destinations[0].extras, pairs({{"child", "v"}}));
}

// A package takes its name from the data element, then the package id, then the file name without
// its last suffix. For plucode the data element wins in either order: 200 is expected both times
// although the package says 100.
void TestCanvasPackage::packageNames_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("plucode");
    QTest::newRow("data name wins") << QByteArray(R"(<p><data name="Spring"/><package id="P-12"/></p>)") << "Spring"
                                    << std::optional<QString>();
    QTest::newRow("package id") << QByteArray(R"(<p><package id="P-12"/></p>)") << "P-12" << std::optional<QString>();
    QTest::newRow("file name") << QByteArray("<p><package/></p>") << "Deluxe.pkg" << std::optional<QString>();
    QTest::newRow("data plucode after package") << QByteArray(R"(<p><package plucode="100"/><data plucode="200"/></p>)")
                                                << "Deluxe.pkg" << std::optional<QString>(QStringLiteral("200"));
    QTest::newRow("package plucode after data") << QByteArray(R"(<p><data plucode="200"/><package plucode="100"/></p>)")
                                                << "Deluxe.pkg" << std::optional<QString>(QStringLiteral("200"));
}

void TestCanvasPackage::packageNames()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, plucode);
    const VellPackage p = package(xml);
    QCOMPARE(p.name, name);
    QCOMPARE(p.plucode, plucode);
    QCOMPARE(p.id, QUrl::fromLocalFile(QStringLiteral("/t/Deluxe.pkg.xml")));
}

void TestCanvasPackage::packagePrices()
{
    const VellPackage flat = package("<p><package><price>19.90</price></package></p>");
    // A price element with plain text and no quantity inside becomes the flat price. It stays
    // text, so "19.90" keeps its final zero.
    QCOMPARE(flat.flatPrice, std::optional<QString>(QStringLiteral("19.90")));
    QVERIFY(flat.prices.isEmpty());

    const VellPackage tiers = package(R"(<p><package>
  <price>from
    <quantity start="1">19.90</quantity> between
    <quantity start="10">17.50</quantity> after
    <quantity>9</quantity>
    <quantity start="ten"></quantity>
  </price>
  <quantity start="5">3.00</quantity>
  <output><quantity>7</quantity></output>
</package></p>)");
    // Once a price holds quantities it is a tier list, and the loose words "from", "between" and
    // "after" do not become a flat price.
    QVERIFY(!tiers.flatPrice);
    // Tiers keep document order and are neither sorted nor merged by start. A missing start and
    // the unreadable "ten" both count as 1, so three of the four tiers start at 1, and the
    // quantity without text still makes a tier.
    QCOMPARE(
        tiers.prices,
        (QList<VellPackagePrice>{
            {1, QStringLiteral("19.90")}, {10, QStringLiteral("17.50")}, {1, QStringLiteral("9")}, {1, QString()}}));
    // The quantity with start 5 stands outside the price element, so it adds neither a tier nor a
    // package extra.
    QVERIFY(tiers.extras.isEmpty());
    QCOMPARE(tiers.canvases.size(), 1);
    // Within an output, quantity has no special meaning and is stored as an ordinary canvas extra.
    QCOMPARE(tiers.canvases[0].extras, pairs({{"quantity", "7"}}));
}

void TestCanvasPackage::packageCanvasesAndExtras()
{
    const VellPackage p = package(R"(<p>
  <package id="P-1">
    <season>summer</season>
    <data name="Deluxe"/>
    <whattoprint>early</whattoprint>
    <output name="Front" url="u1">
      <season>inside</season>
      <template id="main"><filepath>front.xml</filepath></template>
      <destination><copies>2</copies><tray>1</tray></destination>
    </output>
    <output>
      <template id="back"><filepath>back.xml</filepath></template>
    </output>
    <template id="late"><filepath>late.xml</filepath></template>
  </package>
</p>)");
    // The data element wins over the id "P-1" even when it is nested inside the package.
    QCOMPARE(p.name, QStringLiteral("Deluxe"));
    // Extras belong to the element that encloses them: "summer" goes to the package, and "inside"
    // goes to the first canvas alone.
    QCOMPARE(p.extras, pairs({{"season", "summer"}}));
    QCOMPARE(p.canvases.size(), 2);
    const VellCanvas &front = p.canvases[0];
    const VellCanvas &back = p.canvases[1];
    QCOMPARE(front.name, QStringLiteral("Front"));
    QCOMPARE(front.canvasURL, std::optional<QString>(QStringLiteral("u1")));
    // This value stood before the first output. It is carried into that canvas, but not into the
    // second one, whose whatToPrint is empty below.
    QCOMPARE(front.whatToPrint, QStringLiteral("early"));
    QCOMPARE(front.extras, pairs({{"season", "inside"}}));
    QCOMPARE(front.templates.size(), 1);
    QCOMPARE(front.destinations.size(), 1);
    QCOMPARE(front.destinations[0].kind, VellCanvasDestination::Kind::filepath);
    QCOMPARE(front.destinations[0].copies, std::optional<qint64>(2));
    QCOMPARE(front.destinations[0].extras, pairs({{"tray", "1"}}));
    // An output without a name inside a package gets a placeholder, not the file name that a
    // canvas document falls back to.
    QCOMPARE(back.name, QStringLiteral("(unnamed canvas)"));
    QVERIFY(!back.canvasURL);
    QCOMPARE(back.whatToPrint, QString());
    QVERIFY(back.destinations.isEmpty() && back.extras.isEmpty());
    // The template named "late" follows the last output and joins neither canvas, so each keeps
    // the single template it enclosed.
    QCOMPARE(back.templates.size(), 1);
    QCOMPARE(back.templates[0].role, QStringLiteral("back"));
    // Canvases read from a package share the package's id, so the id cannot tell them apart.
    QCOMPARE(front.id, p.id);
    QCOMPARE(back.id, p.id);
}

void TestCanvasPackage::errors()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.xml"));
    // QFAIL reports and leaves the test when the call returns normally, so a reader that stops
    // throwing cannot pass unnoticed. The same pattern guards each block below.
    try {
        VellCanvasParser().parse(missing);
        QFAIL("must not read");
    } catch (const VellParseError &e) {
        QCOMPARE(e.description(), QStringLiteral("Could not open canvas XML"));
    }
    try {
        VellPackageParser().parse(missing);
        QFAIL("must not read");
    } catch (const VellParseError &e) {
        QCOMPARE(e.description(), QStringLiteral("Could not open package XML"));
    }
    // Empty input counts as a parse failure and does not give an empty canvas.
    try {
        canvas(QByteArray());
        QFAIL("must not read");
    } catch (const VellParseError &e) {
        QCOMPARE(e.kind(), VellParseError::Kind::parserFailed);
        QVERIFY(e.description().startsWith(u"XML parse failed: "));
    }
    // Here the inner element is never closed, so the end tag does not match.
    try {
        package("<p><package></p>");
        QFAIL("must not read");
    } catch (const VellParseError &e) {
        QCOMPARE(e.kind(), VellParseError::Kind::parserFailed);
    }

    // A real file reads like its bytes, named after the file.
    const QString path = dir.filePath(QStringLiteral("Autumn.canvas.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<canvas><output/></canvas>");
    // Closing flushes the buffered bytes, so that the parser finds the whole document on disk.
    file.close();
    QCOMPARE(VellCanvasParser().parse(path).name, QStringLiteral("Autumn.canvas"));
}

QTEST_GUILESS_MAIN(TestCanvasPackage)
#include "tst_VellCanvasPackage.moc"
