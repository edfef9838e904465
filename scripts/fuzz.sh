#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for SECONDS (default 60),
# at most VELL_FUZZ_JOBS (default VELL_JOBS, else all cores) at a time and niced. Every fuzz/fuzz_*.cpp
# is a target; without TARGET arguments all of them run. Each target's corpus grows in
# build-fuzz/corpus/<target>, seeded from fuzz/corpus/<target>; a finding is written to
# build-fuzz/findings/<target>/ and makes the script fail. Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
# VELL_FUZZ_BUILD names another folder to build and run them from, one configured with
# -DVELL_BUILD_FUZZ=ON already (CI's sanitizer build, made by VELL_SANITIZE_FUZZ=1
# scripts/test-sanitize.sh); the corpora, findings and logs then go there.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
jobs=${VELL_JOBS:-$(nproc)}
all=()
for src in fuzz/fuzz_*.cpp; do
    all+=("$(basename "$src" .cpp)")
done
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=("${all[@]}")

VELL_FUZZ=1 scripts/install-deps.sh
build=${VELL_FUZZ_BUILD:-}
if [ -n "$build" ]; then
    grep -qx 'VELL_BUILD_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null ||
        { echo "$build is not configured with -DVELL_BUILD_FUZZ=ON" >&2; exit 1; }
else
    build=build-fuzz
    launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELL_BUILD_TESTS=OFF -DVELL_BUILD_FUZZ=ON "${launcher[@]}" >/dev/null
fi
ninja -C "$build" -j "$jobs" fuzz
for t in "${all[@]}"; do
    # A target the build does not know would otherwise be skipped without a word.
    [ -x "$build/fuzz/$t" ] || { echo "fuzz/$t.cpp has no target in fuzz/CMakeLists.txt" >&2; exit 1; }
    [ -d "fuzz/corpus/$t" ] || echo "note: $t has no seed corpus in fuzz/corpus/$t" >&2
done

run_one() {
    local t=$1 seconds=$2 build=$3
    mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
    # The settings and template targets write a file per input: memory keeps fsync cheap.
    local base=/tmp tmp
    [ -w /dev/shm ] && base=/dev/shm
    tmp=$(mktemp -d "$base/vell-fuzz-$t.XXXXXX")
    TMPDIR=$tmp nice -n 10 "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "fuzz/corpus/$t" \
        >"$build/logs/$t.log" 2>&1 || true
    rm -rf "$tmp"
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "${VELL_FUZZ_JOBS:-$jobs}" -I{} bash -c "run_one {} $seconds '$build'"

status=0
printf '%-22s %12s %8s %8s\n' target executions corpus findings
for t in "${targets[@]}"; do
    log="$build/logs/$t.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    corpus=$(find "$build/corpus/$t" -type f | wc -l)
    findings=$(find "$build/findings/$t" -type f | wc -l)
    printf '%-22s %12s %8s %8s\n' "$t" "${runs:-?}" "$corpus" "$findings"
    [ "$findings" -eq 0 ] && [ -n "$runs" ] || status=1
done
exit $status
