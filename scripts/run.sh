#!/usr/bin/env bash
# Installs what is missing, builds and runs the application.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No display: run headless so the work goes on and the log shows on the console.
  export QT_QPA_PLATFORM=offscreen
fi
exec "${BUILD_DIR:-$here/build}/app/VellHttpUploader" "$@"
