// Template files are outside input, and the editor changes them in place. Round trip: read the
// bytes; edit one layer (or delete one, or append one) as the trailing control bytes say; read
// the result again. Every layer the edit did not name must read back exactly as before, a frame
// or z-index edit must read back as written, and a refused edit must leave the destination as it
// was.
#include "FuzzTempDir.h"
#include "VellTemplateParser.h"
#include "VellTemplateSerializer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace VellTemplateSerializer;

namespace {

// The last bytes of an input steer the edit; seeds are fixtures with these bytes appended.
constexpr size_t controlBytes = 24;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// With VELL_FUZZ_STATS set, how the inputs ended is printed at exit: a harness that only ever
// sees refusals would prove nothing.
struct Outcomes {
    long unreadable = 0, edited = 0, refused[8] = {};
    ~Outcomes()
    {
        if (!std::getenv("VELL_FUZZ_STATS"))
            return;
        std::fprintf(stderr, "not a template: %ld, edited: %ld, refused by kind:", unreadable, edited);
        for (long count : refused)
            std::fprintf(stderr, " %ld", count);
        std::fprintf(stderr, "\n");
    }
} outcomes;

QRectF expectedFrame(const QRectF &frame)
{
    const QRectF r = frame.normalized();
    const auto round = [](double v) { return double(std::llround(v)); };
    return QRectF(round(r.x()), round(r.y()), round(r.width()), round(r.height()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < controlBytes)
        return 0;
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size - controlBytes));
    FuzzedDataProvider fdp(data + size - controlBytes, controlBytes);

    QList<VellLayer> before;
    try {
        VellTemplateParser parser;
        before = parser.parseData(xml).layers;
    } catch (const VellParseError &) {
        ++outcomes.unreadable;
        return 0;
    }

    const QString src = fuzzTempDir() + QStringLiteral("/src.xml");
    const QString dst = fuzzTempDir() + QStringLiteral("/dst.xml");
    const QByteArray sentinel = "untouched destination";
    check(fuzzWriteFile(src, xml) && fuzzWriteFile(dst, sentinel));

    const int op = fdp.ConsumeIntegralInRange<int>(0, 6);
    // Now and then one past the end, which must be refused.
    const qint64 index = before.isEmpty() ? 0 : fdp.ConsumeIntegralInRange<qint64>(0, before.size());
    const QRectF frame(fdp.ConsumeIntegralInRange<int>(-5000, 5000) / 2.0, fdp.ConsumeIntegralInRange<int>(-5000, 5000),
                       fdp.ConsumeIntegralInRange<int>(-5000, 5000),
                       fdp.ConsumeIntegralInRange<int>(-5000, 5000) / 4.0);
    const qint64 zindex = fdp.ConsumeIntegral<int32_t>();
    const double number = fdp.ConsumeFloatingPoint<double>();
    const QString text = QString::fromUtf8(fdp.ConsumeRemainingBytesAsString());

    QList<VellLayer> expected = before;
    bool edited = true; // expected[index] may change
    try {
        switch (op) {
        case 0:
            saveFrameEdits(src, dst, {{index, frame}});
            break;
        case 1:
            saveLayerEdits(src, dst, {}, {}, {{index, zindex}}, {}, {});
            break;
        case 2:
            saveLayerEdits(src, dst, {}, {{index, text}}, {}, {}, {});
            break;
        case 3: {
            TextboxEdits e;
            e.string = text;
            e.shadow = VellShadowAttrs{true, number, VellColor::rgba(0, 0, 0, 1), QSizeF(number, 1)};
            e.rotation = number;
            saveLayerEdits(src, dst, {}, {}, {}, {{index, e}}, {});
            break;
        }
        case 4: {
            StampEdits e;
            e.key = text;
            e.fontSize = number;
            e.border = VellBorderAttrs{true, false, VellColor::rgba(1, 0, 0, 1), number};
            saveLayerEdits(src, dst, {}, {}, {}, {}, {{index, e}});
            break;
        }
        case 5:
            deleteLayer(src, dst, index);
            expected.removeAt(index);
            edited = false;
            break;
        default:
            appendImageLayer(src, dst, frame, zindex, text, text);
            edited = false;
            break;
        }
    } catch (const SerializerError &error) {
        ++outcomes.refused[int(error.kind()) & 7];
        check(fuzzReadFile(dst) == sentinel);
        check(fuzzReadFile(src) == xml);
        // The editor's own check after editing must never be what stops it: the scanner and
        // the reader have to agree before anything is changed. Deleting the root element is
        // refused before editing, under the same kind.
        check(error.kind() != SerializerError::Kind::resultUnreadable ||
              (op == 5 && error.errorDescription().endsWith(u"the document's root element")));
        return 0;
    }

    QList<VellLayer> after;
    try {
        VellTemplateParser parser;
        after = parser.parseData(fuzzReadFile(dst)).layers;
    } catch (const VellParseError &) {
        check(false);
    }
    if (op == 6) {
        // The new layer stands where the layout closed: last, unless layers follow the layout.
        check(after.size() == before.size() + 1);
        qsizetype at = 0;
        while (at < before.size() && after[at] == before[at])
            ++at;
        const VellLayer &added = after[at];
        check(added.kind() == VellLayer::Kind::image);
        check(added.image()->key == text.trimmed() && added.image()->filepath == text.trimmed());
        check(added.frame() == expectedFrame(frame) && added.zindex() == zindex);
        after.removeAt(at);
    }
    check(after.size() == expected.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (edited && i == index) {
            if (op == 0)
                check(after[i].frame() == expectedFrame(frame));
            if (op == 1)
                check(after[i].zindex() == zindex);
            continue;
        }
        check(after[i] == expected[i]);
    }
    ++outcomes.edited;
    return 0;
}
