#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Does nothing, and says nothing, when every package is already there: the list names real
# packages only (a virtual one, which dpkg never reports installed, would make every run update
# and install). With VELL_FUZZ=1 (or --fuzz) it adds what the
# fuzz targets need; with VELL_CI=1 it also makes the German locale (de_DE.UTF-8) in which CI
# runs the suite a second time (scripts/test-other-machine.sh).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git curl
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libgl-dev libxkbcommon-dev libxcb1-dev libxcb-xfixes0-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libsystemd-dev
  libcurl4-openssl-dev
  libbenchmark-dev
  xdg-user-dirs locales tzdata
  iproute2 util-linux
  dbus dbus-daemon libglib2.0-bin
  xvfb xauth x11-utils fonts-dejavu-core
  # A window manager for the test of where the keyboard goes when the program's window shows.
  openbox
  # The crash tests read the order of the program's disk syncs from its system calls.
  strace
  # The Debian package: cpack finds the programs' libraries with file and dpkg-shlibdeps (dpkg-dev),
  # the package check runs Debian's lintian on it; the package check and the README's session use
  # the Python test service.
  file dpkg-dev lintian python3
)
# The fuzz targets (scripts/fuzz.sh) need clang and its libFuzzer and sanitizer runtimes; the
# format check (scripts/check-format.sh) needs clang-format.
if [ "${VELL_FUZZ:-0}" = 1 ] || [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-14 libclang-rt-14-dev clang-format-14)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

# Made once, after the packages (locales brings locale-gen); quiet when it is there.
make_ci_locale() {
  [ "${VELL_CI:-0}" = 1 ] || return 0
  if locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    return 0
  fi
  echo "Making the locale de_DE.UTF-8"
  if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo "de_DE.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
}

if [ "${#missing[@]}" -eq 0 ]; then
  make_ci_locale
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
make_ci_locale
