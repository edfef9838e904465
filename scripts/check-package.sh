#!/usr/bin/env bash
# Builds the Debian package from a configured and built folder (default ./build, or $BUILD_DIR),
# checks it with Debian's own lintian (any error or warning fails; its notes are printed) and
# every packaged program for Debian's hardening (readelf: stack protector, relro, bind now),
# unpacks it into a fresh root folder and runs the unpacked program headless against the test
# service on 127.0.0.1: a photo and a movie without its thumbnail must both be sent, the movie
# with a thumbnail made by the packaged helper. Prints the package's size and dependencies.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "--inside" ]; then
    # Runs under cmake/run-test.sh: a private home, XDG folders and session bus.
    root=$2
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    closed=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    python3 "$here/scripts/test-service.py" "$port" >"$HOME/service.log" 2>&1 &
    service=$!
    mkdir -p "$XDG_CONFIG_HOME/VellHttpUploader"
    cat >"$XDG_CONFIG_HOME/VellHttpUploader/settings.json" <<JSON
{
  "prefUploadSet_qn7_BaseURL": "http://127.0.0.1:$port",
  "prefUploadSet_qn7_IsRunning": true,
  "network.captiveHost": "127.0.0.1", "network.captivePort": $closed,
  "network.httpsHost": "127.0.0.1", "network.httpsPort": $closed,
  "network.directIP": "127.0.0.1", "network.directPort": $closed,
  "network.dnsHost": "127.0.0.1"
}
JSON
    up="$HOME/Public/VellHttpUploader/forUpload"
    done="$HOME/Public/VellHttpUploader/doneUpload"
    mkdir -p "$up"
    cp "$here/app/tests/data/clip.mp4" "$up/AB12_0001.mp4"
    printf '\xff\xd8\xff\xe0 a photo from the package check' >"$up/AB12_0002.jpg"
    for _ in $(seq 50); do grep -q "test service on" "$HOME/service.log" && break; sleep 0.1; done
    env -u DISPLAY -u WAYLAND_DISPLAY -u VELL_THUMBNAIL_HELPER QT_QPA_PLATFORM=offscreen \
        "$root/usr/bin/VellHttpUploader" >"$HOME/program.log" 2>&1 &
    program=$!
    ok=0
    for _ in $(seq 180); do
        if [ -f "$done/AB12_0001.mp4" ] && [ -f "$done/AB12_0001.mp4.jpg" ] && [ -f "$done/AB12_0002.jpg" ]; then
            ok=1
            break
        fi
        kill -0 "$program" 2>/dev/null || break
        sleep 0.5
    done
    kill -TERM "$program" 2>/dev/null || true
    wait "$program" || true
    kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
    posts=$(grep -c '^POST ' "$HOME/service.log" || true)
    if [ "$ok" != 1 ] || [ "$posts" != 2 ] || ! head -c 3 "$done/AB12_0001.mp4.jpg" | grep -q $'\xff\xd8\xff'; then
        echo "FAILED: the unpacked program did not send the photo and the movie with a made thumbnail" >&2
        echo "-- service:" >&2; cat "$HOME/service.log" >&2
        echo "-- program:" >&2; tail -n 40 "$HOME/program.log" >&2
        echo "-- done folder:" >&2; ls -la "$done" >&2 || true
        exit 1
    fi
    echo "unpacked program sent $posts uploads: AB12_0002.jpg, and AB12_0001.mp4 with its made thumbnail" \
         "($(stat -c %s "$done/AB12_0001.mp4.jpg") bytes)"
    exit 0
fi

build=${BUILD_DIR:-$here/build}
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/package/*.deb)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -c "$deb" | awk '{print "  " $6}'
if ! command -v lintian >/dev/null 2>&1; then
    echo "FAILED: lintian is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
lintian_rc=0
lintian_out=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || lintian_rc=$?
# As root lintian first says that it would rather not run so; that is no finding.
lintian_out=$(printf '%s\n' "$lintian_out" | grep -v 'running with root privileges is not recommended' || true)
echo "lintian $(lintian --version | awk '{print $2}'): ${lintian_out:-no error, warning or note}" | sed '2,$s/^/  /'
if [ "$lintian_rc" != 0 ]; then
    echo "FAILED: lintian reports errors or warnings on $(basename "$deb")" >&2
    exit 1
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/vell-package-root.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
# The crash tests' stop points kill the program in the middle of a move: only their own test copy
# of the program may carry them, never what is packaged.
for f in $(find "$root" -type f -perm -u+x); do
    if grep -q -a -e VELL_TEST_STOP_AT -e VELL_TEST_MOVE_ACROSS "$f"; then
        echo "FAILED: $(basename "$f") in the package carries the crash tests' stop points" >&2
        exit 1
    fi
done
echo "no packaged program carries the crash tests' stop points"
# Every packaged program is built with the hardening Debian's packages get (dpkg-buildflags):
# the stack protector, whose check (__stack_chk_fail) it takes from the C library, and a
# relocation table made read-only once every symbol is bound at start (GNU_RELRO, BIND_NOW).
elves=0
for f in $(find "$root" -type f); do
    readelf -h "$f" >/dev/null 2>&1 || continue
    elves=$(( elves + 1 ))
    name=${f#"$root"}
    # Read whole before matching: grep -q leaving early would fail readelf under pipefail.
    symbols=$(readelf --dyn-syms -W "$f")
    headers=$(readelf -l -d -W "$f")
    if ! grep -q ' __stack_chk_fail\b' <<<"$symbols"; then
        echo "FAILED: $name in the package is built without the stack protector (no __stack_chk_fail)" >&2
        exit 1
    fi
    if ! grep -q GNU_RELRO <<<"$headers" || ! grep -q -E 'BIND_NOW|FLAGS.*\bNOW\b' <<<"$headers"; then
        echo "FAILED: $name in the package is built without -z relro -z now" >&2
        exit 1
    fi
done
if [ "$elves" -lt 2 ]; then
    echo "FAILED: the package holds $elves programs, not the program and its thumbnail helper" >&2
    exit 1
fi
echo "all $elves packaged programs carry the stack protector (__stack_chk_fail) and relro with bind now"
"$here/cmake/run-test.sh" "$here/scripts/check-package.sh" --inside "$root"
