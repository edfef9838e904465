// Canvas files are outside input: any bytes either read as a canvas or fail with VellParseError.
#include "VellCanvasParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const VellCanvas canvas = VellCanvasParser().parseData(bytes, QStringLiteral("/fuzz/Input.canvas.xml"));
        (void)canvas;
    } catch (const VellParseError &error) {
        (void)error.description();
    }
    return 0;
}
