#!/usr/bin/env bash
# Installs what is missing, builds and runs the application. Only what runs is built (the program
# and its movie-thumbnail helper, no tests) in a build folder of its own, ./build-run (or
# $BUILD_DIR), so the first start takes a few minutes, not the whole suite's build.
# VELL_JOBS sets the parallelism (default: all cores). Arguments go to the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build=${BUILD_DIR:-$here/build-run}
BUILD_DIR="$build" VELL_TARGETS="VellHttpUploader vell-thumbnail" \
  "$here/scripts/build.sh" -DVELL_BUILD_TESTS=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No display: run headless so the work goes on and the log shows on the console.
  export QT_QPA_PLATFORM=offscreen
fi
exec "$build/app/VellHttpUploader" "$@"
