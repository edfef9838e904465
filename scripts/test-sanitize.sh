#!/usr/bin/env bash
# Builds the program, its helper and every test with clang, AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer into ${BUILD_DIR:-build-sanitize} and runs the whole suite under them.
# A finding stops the process that made it and fails its test; the programs the tests start are
# built the same way and report the same. Extra arguments go to ctest (-R NAME, say).
# VELL_JOBS sets the parallelism of the build and of the tests (default: all cores); VELL_TEST_JOBS,
# when set, that of the tests. VELL_TARGETS, when set, builds only those targets (with -R, say).
# VELL_SANITIZE_FUZZ=1 builds the libFuzzer targets in the same folder (coverage in every library),
# so scripts/fuzz.sh can run them from it without a build of its own (CI does so).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-sanitize}
jobs=${VELL_JOBS:-$(nproc)}

# clang-14 and its sanitizer runtimes come with the fuzz set.
VELL_FUZZ=1 "$here/scripts/install-deps.sh"

fuzz=OFF
[ "${VELL_SANITIZE_FUZZ:-0}" = 1 ] && fuzz=ON
# VELL_UNITY_BUILD=1 compiles the sources in batches (CI does, for time).
unity=OFF
[ "${VELL_UNITY_BUILD:-0}" = 1 ] && unity=ON
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

started=$SECONDS
# -O1 and line tables only: about half the compile time of -O2 -g, with whole stacks (no frame
# is lost to inlining that matters here) and file:line in every report.
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DVELL_BUILD_TESTS=ON -DVELL_BUILD_BENCH=OFF -DVELL_BUILD_SCREENSHOTS=OFF -DVELL_BUILD_FUZZ=$fuzz \
    -DVELL_SANITIZE=address,undefined -DVELL_WERROR=ON -DCMAKE_UNITY_BUILD=$unity "${launcher[@]}" >/dev/null
targets=()
for t in ${VELL_TARGETS:-}; do
    targets+=(--target "$t")
done
cmake --build "$build" --parallel "$jobs" "${targets[@]}"
built=$SECONDS
echo "sanitizer build: $((built - started)) s"

# Leaks are reported when each process ends; only those inside other libraries' one-time
# allocations are suppressed, each with its reason in the file.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:print_summary=1"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:print_summary=1"
status=0
(cd "$build" && ctest --output-on-failure --parallel "${VELL_TEST_JOBS:-$jobs}" "$@") || status=$?
echo "sanitizer tests: $((SECONDS - built)) s"
exit $status
