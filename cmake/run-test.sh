#!/usr/bin/env bash
# Runs one test binary with a private home: HOME and every XDG folder point at a fresh
# temporary folder, so nothing a test does can touch the real home.
#
# The test also runs in a network namespace of its own in which only loopback is up, so neither it
# nor any program it starts can send a byte beyond this machine, whatever a setting or a default
# says. VELL_TEST_NETNS tells the test which it got: "private", or "none" where the machine could
# not make one (then it is said once, on standard error, and the test runs in the machine's own).
set -u

if [ "${VELL_TEST_IN_NETNS:-}" != 1 ]; then
  export VELL_TEST_IN_NETNS=1
  if [ "$(id -u)" -eq 0 ]; then
    unshare_args=(-n)
  else
    unshare_args=(-r -n)
  fi
  if command -v unshare >/dev/null 2>&1 && unshare "${unshare_args[@]}" true 2>/dev/null; then
    export VELL_TEST_NETNS=private
    exec unshare "${unshare_args[@]}" -- "$0" "$@"
  fi
  export VELL_TEST_NETNS=none
  marker="${TMPDIR:-/tmp}/vell-test-no-netns.$(id -u)"
  if [ ! -e "$marker" ]; then
    : >"$marker" 2>/dev/null
    echo "run-test.sh: no network namespace can be made here (unshare ${unshare_args[*]} failed);" \
         "tests run in the machine's own network, kept local by their settings alone" >&2
  fi
fi

if [ "${VELL_TEST_NETNS:-}" = private ]; then
  # A new namespace starts with loopback down; 127.0.0.1 must work for the tests' own servers.
  if command -v ip >/dev/null 2>&1; then
    ip link set lo up
  else
    echo "run-test.sh: 'ip' (iproute2) is missing: loopback stays down" >&2
  fi
fi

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
