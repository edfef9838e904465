#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for SECONDS (default 60),
# at most VELL_FUZZ_JOBS (default VELL_JOBS, else all cores) at a time and niced. Every fuzz/fuzz_*.cpp
# is a target; without TARGET arguments all of them run. Each target's corpus grows in
# build-fuzz/corpus/<target>, seeded from fuzz/corpus/<target>; a finding is written to
# build-fuzz/findings/<target>/ and makes the script fail. Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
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
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELL_BUILD_TESTS=OFF -DVELL_BUILD_FUZZ=ON >/dev/null
ninja -C build-fuzz -j "$jobs" fuzz
for t in "${all[@]}"; do
    # A target the build does not know would otherwise be skipped without a word.
    [ -x "build-fuzz/fuzz/$t" ] || { echo "fuzz/$t.cpp has no target in fuzz/CMakeLists.txt" >&2; exit 1; }
    [ -d "fuzz/corpus/$t" ] || echo "note: $t has no seed corpus in fuzz/corpus/$t" >&2
done

run_one() {
    local t=$1 seconds=$2
    mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t" build-fuzz/logs
    # The settings and template targets write a file per input: memory keeps fsync cheap.
    local base=/tmp tmp
    [ -w /dev/shm ] && base=/dev/shm
    tmp=$(mktemp -d "$base/vell-fuzz-$t.XXXXXX")
    TMPDIR=$tmp nice -n 10 "build-fuzz/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$t/" "build-fuzz/corpus/$t" "fuzz/corpus/$t" \
        >"build-fuzz/logs/$t.log" 2>&1 || true
    rm -rf "$tmp"
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "${VELL_FUZZ_JOBS:-$jobs}" -I{} bash -c "run_one {} $seconds"

status=0
printf '%-22s %12s %8s %8s\n' target executions corpus findings
for t in "${targets[@]}"; do
    log="build-fuzz/logs/$t.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    corpus=$(find "build-fuzz/corpus/$t" -type f | wc -l)
    findings=$(find "build-fuzz/findings/$t" -type f | wc -l)
    printf '%-22s %12s %8s %8s\n' "$t" "${runs:-?}" "$corpus" "$findings"
    [ "$findings" -eq 0 ] && [ -n "$runs" ] || status=1
done
exit $status
