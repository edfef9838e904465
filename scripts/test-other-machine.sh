#!/usr/bin/env bash
# Runs the built suite (./build, or $BUILD_DIR) again as on another machine: another monospace
# font, another time zone and another language. A test that passes in one setting and fails in
# this one depends on the machine, which no test may.
#   font       Noto Sans Mono, which fontconfig prefers to DejaVu Sans Mono for "monospace" and
#              which many machines have (ImageMagick brings it). It is unpacked from Debian's
#              package into the build folder and shown to these tests alone through a fontconfig
#              file of their own: the machine's fonts, and every other run on it, stay as they are.
#   time zone  Pacific/Chatham: UTC+12:45, +13:45 in summer (a quarter-hour offset, a date ahead
#              of UTC for half of each day).
#   language   de_DE.UTF-8: a decimal comma, "." grouping thousands, other day and month names
#              (made by VELL_CI=1 scripts/install-deps.sh).
# VELL_TEST_JOBS or VELL_JOBS: tests at once (default: all cores). Extra arguments go to ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
[ -f "$build/CTestTestfile.cmake" ] || { echo "no test build in $build (scripts/test.sh makes one)" >&2; exit 1; }

other=$build/other-machine
font=$other/fonts/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf
if [ ! -f "$font" ]; then
    rm -rf "$other"
    mkdir -p "$other/deb"
    if ! (cd "$other/deb" && apt-get download fonts-noto-mono >/dev/null 2>&1); then
        # A machine that has never read the archive's lists knows no package to download.
        [ "$(id -u)" -eq 0 ] && SUDO= || SUDO=sudo
        $SUDO apt-get update >/dev/null
        (cd "$other/deb" && apt-get download fonts-noto-mono >/dev/null)
    fi
    dpkg -x "$other"/deb/fonts-noto-mono_*.deb "$other/fonts"
fi
cat >"$other/fonts.conf" <<XML
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>$other/fonts/usr/share/fonts</dir>
  <cachedir>$other/fontconfig-cache</cachedir>
</fontconfig>
XML
export FONTCONFIG_FILE=$other/fonts.conf
fc-cache "$other/fonts/usr/share/fonts" >/dev/null 2>&1 || true

if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "the locale de_DE.UTF-8 is missing: VELL_CI=1 scripts/install-deps.sh makes it" >&2
    exit 1
fi
[ -f /usr/share/zoneinfo/Pacific/Chatham ] || { echo "the time zone Pacific/Chatham is missing (tzdata)" >&2; exit 1; }
unset LC_ALL LC_CTYPE LC_NUMERIC LC_TIME LC_COLLATE LC_MONETARY LC_MESSAGES LANGUAGE
export TZ=Pacific/Chatham LANG=de_DE.UTF-8

monospace=$(fc-match -f '%{family[0]}' monospace)
echo "monospace: $monospace; TZ=$TZ (UTC$(date +%z)); LANG=$LANG (decimal point and thousands:" \
     "$(locale decimal_point thousands_sep | tr '\n' ' '))"
if [ "$monospace" != "Noto Sans Mono" ]; then
    echo "FAILED: fontconfig still gives $monospace for monospace" >&2
    exit 1
fi
cd "$build"
ctest --output-on-failure --parallel "${VELL_TEST_JOBS:-${VELL_JOBS:-$(nproc)}}" "$@"
