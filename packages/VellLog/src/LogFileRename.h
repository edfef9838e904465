#pragma once

#include <atomic>

// The rename that log rotation moves files with. Tests swap it to make one particular move fail
// on demand (as root no permission makes a rename fail reliably); nothing else changes it.
namespace LogFileRename {

using Function = int (*)(const char *from, const char *to);

std::atomic<Function> &hook();

inline int rename(const char *from, const char *to)
{
    return hook().load(std::memory_order_relaxed)(from, to);
}

} // namespace LogFileRename
