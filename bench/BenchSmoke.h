#pragma once

// --smoke: the program runs each of its measures once, at small sizes, in seconds, so CI sees that
// it still builds and runs; its figures then mean nothing. The flag is read from the process's own
// command line, so it can already shape the sizes and iteration counts of benchmarks registered
// before main runs.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace BenchSmoke {

inline bool enabled()
{
    static const bool on = [] {
        std::FILE *f = std::fopen("/proc/self/cmdline", "rb");
        if (!f)
            return false;
        std::string all;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            all.append(buffer, n);
        std::fclose(f);
        for (size_t at = 0; at < all.size(); at = all.find('\0', at) + 1) {
            if (std::strcmp(all.c_str() + at, "--smoke") == 0)
                return true;
            if (all.find('\0', at) == std::string::npos)
                break;
        }
        return false;
    }();
    return on;
}

// `full` normally; `small` under --smoke (never more than full).
template <typename T> T size(T full, T small)
{
    return enabled() ? std::min(full, small) : full;
}

// Takes --smoke out of the arguments, so argument parsers that reject unknown flags never see it.
inline void take(int &argc, char **argv)
{
    int out = 1;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--smoke") != 0)
            argv[out++] = argv[i];
    argc = out;
    argv[argc] = nullptr;
}

} // namespace BenchSmoke

// Google Benchmark's run, knowing --smoke: benchmarks without a fixed iteration count then run for
// a moment instead of half a second each. Include this header after <benchmark/benchmark.h>.
#ifdef BENCHMARK_BENCHMARK_H_
namespace BenchSmoke {
inline int runBenchmarks(int argc, char **argv)
{
    take(argc, argv);
    std::vector<char *> args(argv, argv + argc);
    static char minTime[] = "--benchmark_min_time=0.001";
    if (enabled())
        args.push_back(minTime);
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace BenchSmoke

#define BENCH_SMOKE_MAIN()                                                                                             \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return BenchSmoke::runBenchmarks(argc, argv);                                                                  \
    }
#endif
