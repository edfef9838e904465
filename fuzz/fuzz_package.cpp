/*
 * Hands the fuzzer's raw bytes to the package parser through fuzzReader.
 */
#include "FuzzReader.h"
#include "VellPackageParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzReader<VellPackageParser>(data, size, QStringLiteral("/fuzz/Input.package.xml"));
}
