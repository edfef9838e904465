#!/usr/bin/env bash
# Runs one test binary with a private home: HOME and every XDG folder point at a fresh
# temporary folder, so nothing a test does can touch the real home.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/vell-test.XXXXXX")
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/state" "$root/runtime"
chmod 0700 "$root/runtime"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache"
export XDG_STATE_HOME="$root/state"
export XDG_RUNTIME_DIR="$root/runtime"
export QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS
# Every test gets a private session bus of its own (services a test registers, file-manager
# and notification stand-ins), so no test ever reaches the desktop's bus.
if command -v dbus-run-session >/dev/null 2>&1; then
  dbus-run-session -- "$@"
else
  "$@"
fi
rc=$?
chmod -R u+rwX "$root" 2>/dev/null
rm -rf "$root"
exit $rc
