#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says; prints the files that
# are not and fails. With --fix it formats them in place instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check-format.sh: clang-format is missing (Debian package clang-format-14)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "${VELL_JOBS:-$(nproc)}" "$format" -i
  exit 0
fi
bad=$(printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "${VELL_JOBS:-$(nproc)}" "$format" --dry-run 2>&1 \
      | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  echo "These files are not formatted as .clang-format says (scripts/check-format.sh --fix formats them):"
  echo "$bad"
  exit 1
fi
echo "Formatting: every C++ file as .clang-format says (${#files[@]} files)"
