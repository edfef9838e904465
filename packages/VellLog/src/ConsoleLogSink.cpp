#include "ConsoleLogSink.h"

#include <cstdio>

void ConsoleLogSink::write(const LogEntry &entry)
{
    QByteArray line = entry.formattedLine().toUtf8();
    line.append('\n');
    // One fwrite per line keeps lines from several threads whole (stdio locks the stream).
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}
