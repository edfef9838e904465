// Package files are outside input: any bytes either read as a package or fail with
// VellParseError.
#include "VellPackageParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const VellPackage package = VellPackageParser().parseData(bytes, QStringLiteral("/fuzz/Input.package.xml"));
        (void)package;
    } catch (const VellParseError &error) {
        (void)error.description();
    }
    return 0;
}
