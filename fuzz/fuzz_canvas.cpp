/*
 * Hands the fuzzer's raw bytes to the canvas parser through fuzzReader.
 */
#include "FuzzReader.h"
#include "VellCanvasParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzReader<VellCanvasParser>(data, size, QStringLiteral("/fuzz/Input.canvas.xml"));
}
