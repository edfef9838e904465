#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. VELL_JOBS: parallelism (default: all cores);
# VELL_TEST_JOBS, when set, how many tests run at once.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" -DVELL_BUILD_TESTS=ON
cd "${BUILD_DIR:-$here/build}"
ctest --output-on-failure --parallel "${VELL_TEST_JOBS:-${VELL_JOBS:-$(nproc)}}" "$@"
