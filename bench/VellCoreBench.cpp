// Reading and editing template XML of growing size.
#include "VellTemplateParser.h"
#include "VellTemplateSerializer.h"
#include "VellValueSyntax.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "BenchSmoke.h"

namespace {

// Builds the test input in memory, one comment and one text box per layer. Only the layer number
// varies: layer 7 gets the frame {{7, 20}, {300, 40}} and zindex 7, so the size grows almost in
// step with the count.
QByteArray makeTemplate(int layers)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layout size=\"{1800, 1200}\">\n";
    for (int i = 0; i < layers; ++i) {
        xml += "    <!-- layer " + QByteArray::number(i) + " -->\n";
        xml += "    <layer type=\"textbox\" frame=\"{{" + QByteArray::number(i) + ", 20}, {300, 40}}\" zindex=\"" +
               QByteArray::number(i) +
               "\">\n"
               "        <string>Caption &amp; more</string>\n"
               "        <font size=\"12\">Helvetica</font>\n"
               "        <color>#336699FF</color>\n"
               "        <shadow blur=\"2\" color=\"#000000FF\" offset=\"{3, -3}\">yes</shadow>\n"
               "    </layer>\n";
    }
    return xml + "</layout>\n";
}

void BM_ParseTemplate(benchmark::State &state)
{
    // Made before the loop, so the timing covers creating a parser and parsing, not building the
    // text.
    const QByteArray xml = makeTemplate(int(state.range(0)));
    for (auto _ : state) {
        VellTemplateParser parser;
        benchmark::DoNotOptimize(parser.parseData(xml));
    }
    // Total bytes over all iterations, which gives a throughput that can be compared between
    // template sizes.
    state.SetBytesProcessed(state.iterations() * xml.size());
}
// Registration happens before main, so size() is evaluated then: the last count is 1000, or 100
// under --smoke.
BENCHMARK(BM_ParseTemplate)->Arg(10)->Arg(100)->Arg(BenchSmoke::size(1000, 100));

// One frame and one text-box edit on every layer, file to file (reading, editing, checking the
// result with the reader and the atomic replace included).
void BM_EditEveryLayer(benchmark::State &state)
{
    const int layers = int(state.range(0));
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src.xml"));
    const QString dst = dir.filePath(QStringLiteral("dst.xml"));
    QFile file(src);
    file.open(QIODevice::WriteOnly);
    file.write(makeTemplate(layers));
    // Closing flushes the buffered bytes, so the template is complete on disk before it is read by
    // path.
    file.close();
    QMap<qint64, QRectF> frames;
    QMap<qint64, VellTemplateSerializer::TextboxEdits> texts;
    // Each key from 0 to layers - 1 gets both edits; key 3, for example, gets a 100 x 50 frame at
    // (3, 3).
    for (int i = 0; i < layers; ++i) {
        frames.insert(i, QRectF(i, i, 100, 50));
        VellTemplateSerializer::TextboxEdits e;
        e.string = QStringLiteral("New caption");
        e.fontSize = 14;
        e.rotation = 90;
        texts.insert(i, e);
    }
    for (auto _ : state)
        VellTemplateSerializer::saveLayerEdits(src, dst, frames, {}, {}, texts, {});
}
BENCHMARK(BM_EditEveryLayer)->Arg(10)->Arg(100)->Arg(BenchSmoke::size(1000, 100))->Unit(benchmark::kMillisecond);

void BM_AppendLayer(benchmark::State &state)
{
    // The folder lives until the function returns, so its removal falls outside the timed loop.
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src.xml"));
    const QString dst = dir.filePath(QStringLiteral("dst.xml"));
    QFile file(src);
    file.open(QIODevice::WriteOnly);
    file.write(makeTemplate(int(state.range(0))));
    file.close();
    // Separate source and target paths matter here: with one path for both, the file would gain a
    // layer per pass and later passes would measure a larger template.
    for (auto _ : state)
        VellTemplateSerializer::appendImageLayer(src, dst, QRectF(0, 0, 10, 10), 1, QStringLiteral("photo"),
                                                 QStringLiteral("p.jpg"));
}
BENCHMARK(BM_AppendLayer)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_ReadRect(benchmark::State &state)
{
    const QString text = QStringLiteral("{{10.5, 20}, {300, 400.25}}");
    // DoNotOptimize keeps the compiler from dropping a result that nothing else uses.
    for (auto _ : state)
        benchmark::DoNotOptimize(VellValueSyntax::rect(text));
}
BENCHMARK(BM_ReadRect);

} // namespace

// The macro exists only when the benchmark header is included before BenchSmoke.h, so that include
// order must stay.
BENCH_SMOKE_MAIN()
