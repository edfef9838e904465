#!/usr/bin/env bash
# Configures and builds into ./build (or $BUILD_DIR). Extra arguments go to cmake.
# VELL_JOBS: how many compilers at once (default: all cores); VELL_TARGETS, when set, builds only those
# targets. ccache, when installed, keeps every compile for the next build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
jobs=${VELL_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$build" -G Ninja "${launcher[@]}" "$@" >/dev/null
targets=()
for t in ${VELL_TARGETS:-}; do
  targets+=(--target "$t")
done
cmake --build "$build" --parallel "$jobs" "${targets[@]}"
