#!/usr/bin/env bash
# Configures and builds into ./build (or $BUILD_DIR). Extra arguments go to cmake.
# VELL_JOBS: how many compilers at once (default: all cores); VELL_TARGETS, when set, builds only those
# targets.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
jobs=${VELL_JOBS:-$(nproc)}
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
targets=()
for t in ${VELL_TARGETS:-}; do
  targets+=(--target "$t")
done
cmake --build "$build" --parallel "$jobs" "${targets[@]}"
