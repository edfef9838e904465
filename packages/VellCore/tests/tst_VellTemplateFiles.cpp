// Finding templates on disk: orientation words, landscape and portrait partners, resolving
// relative paths through the shared root without leaving it, loading, and the sample lookup.
#include "Log.h"
#include "RecordingLogSink.h"
#include "VellTemplate.h"
#include "VellTemplatePair.h"
#include "VellTemplatePlaces.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds small folder trees in temporary directories and checks which template file the library
// picks, or that it picks none. File names are split into stem and orientation, partners are
// searched for beside the current file, and relative paths are tried against the shared, resource
// and document folders. Most files get this minimal valid layout, so that tests which load it can
// recognise its size of 10 by 20 and its single layer. The sample search is also followed through
// its log messages, and the last test covers the remembered result, which lives as long as the
// process.
const QByteArray goodTemplate = R"(<layout size="{10, 20}"><layer type="image" zindex="1"/></layout>)";

// Creates the parent folders first and replaces a file that already exists. The file is closed on
// return, so callers can read it at once. A failed open is reported as a test failure but leaves
// just this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestTemplateFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void orientation_data();
    void orientation();
    void siblings_data();
    void siblings();
    void resolve_data();
    void resolve();
    void load();
    void sampleLookup();
    void sampleIsLookedUpOnce();
};

// An orientation word counts when it ends the name after an underscore or a blank, in any letter
// case, and it is then removed from the stem. Unknown words stay, so Card_big keeps its full stem
// and is neutral, as does Card_ with nothing after the underscore. A blank at the very end is
// ignored: "Card_ls " is still landscape.
void TestTemplateFiles::orientation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<VellTemplateOrientation>("orientation");
    const auto L = VellTemplateOrientation::landscape;
    const auto P = VellTemplateOrientation::portrait;
    const auto N = VellTemplateOrientation::neutral;
    QTest::newRow("LS") << "/t/Card_LS.xml"
                        << "Card" << L;
    QTest::newRow("l") << "/t/Card_l.xml"
                       << "Card" << L;
    QTest::newRow("landscape") << "/t/Card_Landscape.xml"
                               << "Card" << L;
    QTest::newRow("lns") << "/t/Card_lns.xml"
                         << "Card" << L;
    QTest::newRow("prt") << "/t/Card_prt.xml"
                         << "Card" << P;
    QTest::newRow("blank P") << "/t/Card P.xml"
                             << "Card" << P;
    QTest::newRow("portrait") << "/t/Big Card_PORTRAIT.xml"
                              << "Big Card" << P;
    QTest::newRow("no word") << "/t/Card.xml"
                             << "Card" << N;
    QTest::newRow("other word") << "/t/Card_big.xml"
                                << "Card_big" << N;
    QTest::newRow("trailing underscore") << "/t/Card_.xml"
                                         << "Card_" << N;
    QTest::newRow("trailing blank") << "/t/Card_ls .xml"
                                    << "Card" << L;
}

void TestTemplateFiles::orientation()
{
    QFETCH(QString, path);
    QFETCH(QString, stem);
    QFETCH(VellTemplateOrientation, orientation);
    const VellTemplatePair::Parsed parsed = VellTemplatePair::parse(path);
    QCOMPARE(parsed.stem, stem);
    QCOMPARE(parsed.orientation, orientation);
}

void TestTemplateFiles::siblings_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("current");
    QTest::addColumn<VellTemplateOrientation>("desired");
    QTest::addColumn<QString>("expected");
    const auto L = VellTemplateOrientation::landscape;
    const auto P = VellTemplateOrientation::portrait;
    const QStringList three{"Card_ls.xml", "Card_prt.xml", "Card.xml"};
    QTest::newRow("landscape of portrait") << three << "Card_prt.xml" << L << "Card_ls.xml";
    // An empty expectation means that no partner is returned, here because the current file
    // already has the wanted orientation.
    QTest::newRow("already portrait") << three << "Card_prt.xml" << P << "";
    // Without a landscape file, the neutral one of the same stem is used.
    QTest::newRow("neutral stands in") << QStringList{"Card_prt.xml", "Card.xml"} << "Card_prt.xml" << L << "Card.xml";
    QTest::newRow("neutral is itself") << QStringList{"Card_prt.xml", "Card.xml"} << "Card.xml" << L << "";
    // Stem, word and extension match in any letter case, and the path returned keeps the spelling
    // found on disk.
    QTest::newRow("letter case") << QStringList{"card_LS.XML", "Card_prt.xml"} << "Card_prt.xml" << L << "card_LS.XML";
    // "Cards" is a different stem and .txt is not a template, so neither qualifies.
    QTest::newRow("other stems and types")
        << QStringList{"Cards_ls.xml", "Card_ls.txt", "Card_prt.xml"} << "Card_prt.xml" << L << "";
}

void TestTemplateFiles::siblings()
{
    QFETCH(QStringList, files);
    QFETCH(QString, current);
    QFETCH(VellTemplateOrientation, desired);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString &name : files)
        writeFile(dir.filePath(name), goodTemplate);
    const auto found = VellTemplatePair::findSibling(dir.filePath(current), desired);
    // An unset result and an empty expectation both become an empty string, so one comparison
    // serves both outcomes.
    QCOMPARE(found.value_or(QString()), expected.isEmpty() ? QString() : dir.filePath(expected));
}

void TestTemplateFiles::resolve_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected"); // folder key and the path inside it, or "" for refused
    QTest::newRow("shared wins") << "both.xml"
                                 << "shared/both.xml";
    QTest::newRow("bundled") << "bundled.xml"
                             << "resources/bundled.xml";
    // A file found in neither folder still resolves, to its place under documents, so a returned
    // path does not prove that the file exists.
    QTest::newRow("nowhere") << "sub/none.xml"
                             << "documents/sub/none.xml";
    // The dots are folded before the lookup, so it works although no folder named sub exists.
    QTest::newRow("inner dots") << "sub/../both.xml"
                                << "shared/both.xml";
    QTest::newRow("climbs out") << "../outside.xml"
                                << "";
    // The first pair of dots cancels sub and the second leaves the root, so the path is judged as
    // a whole and not by how it begins.
    QTest::newRow("climbs out later") << "sub/../../outside.xml"
                                      << "";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "";
}

void TestTemplateFiles::resolve()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    VellTemplatePlaces places{dir.filePath(QStringLiteral("shared")), dir.filePath(QStringLiteral("resources")),
                              dir.filePath(QStringLiteral("documents"))};
    writeFile(dir.filePath(QStringLiteral("shared/both.xml")), goodTemplate);
    writeFile(dir.filePath(QStringLiteral("resources/both.xml")), goodTemplate);
    writeFile(dir.filePath(QStringLiteral("resources/bundled.xml")), goodTemplate);
    // This file really exists beside the roots, so the climbing rows are refused for leaving the
    // root and not because nothing is there.
    writeFile(dir.filePath(QStringLiteral("outside.xml")), goodTemplate);
    QCOMPARE(resolveTemplatePath(relative, places), expected.isEmpty() ? QString() : dir.filePath(expected));
}

// An empty path, a missing file and broken XML each give an unset result and no exception. The
// size text "{10, 20}" is read as width, then height.
void TestTemplateFiles::load()
{
    QVERIFY(!VellTemplate::load(QString()));
    QTemporaryDir dir;
    QVERIFY(!VellTemplate::load(dir.filePath(QStringLiteral("missing.xml"))));
    writeFile(dir.filePath(QStringLiteral("bad.xml")), "<layout>");
    QVERIFY(!VellTemplate::load(dir.filePath(QStringLiteral("bad.xml"))));
    writeFile(dir.filePath(QStringLiteral("good.xml")), goodTemplate);
    const auto t = VellTemplate::load(dir.filePath(QStringLiteral("good.xml")));
    QVERIFY(t);
    QCOMPARE(t->size, QSizeF(10, 20));
    QCOMPARE(t->layers.size(), 1);
}

// Walks the search order of shared, bundled, then flat, by adding files one at a time. Nothing is
// deleted between steps, so each step relies on what the earlier ones left and they cannot be
// reordered.
void TestTemplateFiles::sampleLookup()
{
    auto sink = RecordingLogSink::install();
    // The lookup reports at Debug level, and a higher minimum would keep its messages from the
    // recorder.
    Log::shared().setMinimumLevel(LogLevel::Debug);

    QTemporaryDir dir;
    const QString rel = QLatin1StringView(vellSampleTemplateRelativePath);
    VellTemplatePlaces places{dir.filePath(QStringLiteral("shared")), dir.filePath(QStringLiteral("resources")),
                              dir.filePath(QStringLiteral("documents"))};
    const QString shared = places.sharedRoot + u'/' + rel;
    const QString bundled = *places.resourceFolder + u'/' + rel;
    const QString flat = *places.resourceFolder + QStringLiteral("/sampleVellTemplate.xml");

    // No resource folder at all.
    VellTemplatePlaces bare = places;
    // Only the copy loses its resource folder; the later steps still need the original.
    bare.resourceFolder.reset();
    QVERIFY(!VellTemplate::lookUpSample(bare));
    QCOMPARE(sink->messages(QStringLiteral("vell")),
             (QStringList{QStringLiteral("sample: shared path missing (") + shared + u')',
                          QStringLiteral("sample: Bundle.main.resourceURL is nil")}));

    // An empty resource folder: every place is tried and the folder's names are listed.
    sink->clear();
    // Writing this file also creates the resource folder, and it is the single entry that the
    // listing must name.
    writeFile(*places.resourceFolder + QStringLiteral("/other.txt"), "x");
    QVERIFY(!VellTemplate::lookUpSample(places));
    QCOMPARE(sink->messages(QStringLiteral("vell")),
             (QStringList{QStringLiteral("sample: shared path missing (") + shared + u')',
                          QStringLiteral("sample: checking bundled ") + bundled + QStringLiteral(" exists=false"),
                          QStringLiteral("sample: trying flat fallback ") + flat + QStringLiteral(" exists=false"),
                          QStringLiteral("sample: bundle root has 1 entries: other.txt")}));

    // The flat fallback.
    sink->clear();
    writeFile(flat, goodTemplate);
    QVERIFY(VellTemplate::lookUpSample(places));
    QCOMPARE(sink->messages(QStringLiteral("vell")).last(),
             QStringLiteral("sample: trying flat fallback ") + flat + QStringLiteral(" exists=true"));

    // The bundled sample comes before the flat one.
    writeFile(bundled, R"(<layout size="{1, 1}"/>)");
    QCOMPARE(VellTemplate::lookUpSample(places)->size, QSizeF(1, 1));

    // A shared sample that does not read is final: the bundled one is not tried.
    sink->clear();
    writeFile(shared, "not xml");
    QVERIFY(!VellTemplate::lookUpSample(places));
    QCOMPARE(sink->messages(QStringLiteral("vell")),
             QStringList{QStringLiteral("sample: using shared path ") + shared});
    // The sink was cleared just before the last lookup, so this covers the entries of that lookup.
    for (const LogEntry &e : sink->entries())
        QCOMPARE(e.level, LogLevel::Debug);

    // Detaches the recorder from the shared log, which outlives this test.
    Log::shared().setSinks({});
}

void TestTemplateFiles::sampleIsLookedUpOnce()
{
    // The test's private home has no shared template root: nothing is found, and that result
    // stays even after the file appears.
    const std::optional<VellTemplate> &first = VellTemplate::sample();
    QVERIFY(!first);
    writeFile(VellTemplatePlaces::current().sharedRoot + u'/' + QLatin1StringView(vellSampleTemplateRelativePath),
              goodTemplate);
    // The same address shows that the stored object is handed out again, not an equal copy.
    QCOMPARE(&VellTemplate::sample(), &first);
    QVERIFY(!VellTemplate::sample());
}

QTEST_GUILESS_MAIN(TestTemplateFiles)
#include "tst_VellTemplateFiles.moc"
