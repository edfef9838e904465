#!/usr/bin/env bash
# Renders every view with fixture data, offscreen, into docs/screenshots/ (or the folder given).
# Each screenshots/shot_*.cpp is one program; each runs with a private home and session bus.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/docs/screenshots}
"$here/scripts/install-deps.sh"
build=${BUILD_DIR:-$here/build}
"$here/scripts/build.sh" -DVELL_BUILD_TESTS=ON -DVELL_BUILD_SCREENSHOTS=ON
mkdir -p "$out"
rc=0
for shot in "$build"/screenshots/shot_*; do
  [ -f "$shot" ] && [ -x "$shot" ] || continue
  echo "== $(basename "$shot")"
  "$here/cmake/run-test.sh" "$shot" "$out" || { echo "FAILED: $shot" >&2; rc=1; }
done
exit $rc
