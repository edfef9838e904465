// The service's answer is outside input: any bytes are read without a crash, and the decision on
// them is made for every kind of HTTP status.
#include "QN7Wire.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QN7Wire::Response response = QN7Wire::parseResponse(bytes);
    // Reading is a function of the bytes alone.
    if (!(QN7Wire::parseResponse(bytes) == response))
        std::abort();
    (void)QN7Wire::isOK(response.status);
    for (const std::optional<int> status :
         {std::optional<int>(), std::optional<int>(200), std::optional<int>(302), std::optional<int>(500)})
        (void)QN7Wire::decide(status, response);
    return 0;
}
