#!/usr/bin/env bash
# Brings the cross build of the filter up to date for the Wine tests, configuring it first
# when it was never configured. Without the cross compiler or Wine it fails at once, with
# one message saying what to install.
#
#   build_win32.sh CMAKE SOURCE_DIR WIN32_BUILD_DIR
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: build_win32.sh CMAKE SOURCE_DIR WIN32_BUILD_DIR" >&2
  exit 2
fi
cmake=$1
source=$2
build=$3

missing=()
command -v i686-w64-mingw32-g++ >/dev/null || missing+=("the mingw-w64 cross compiler (i686-w64-mingw32-g++)")
command -v wine >/dev/null || missing+=("Wine")
if [ "${#missing[@]}" -gt 0 ]; then
  what=$(printf '%s and ' "${missing[@]}")
  echo "win32_build: the Wine tests need ${what% and }; bash scripts/install-deps.sh test installs them," \
    "or ctest -LE wine leaves these tests out" >&2
  exit 1
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "win32_build: configuring the cross build in $build"
  (cd "$source" && "$cmake" --preset win32 -B "$build" >/dev/null)
fi
"$cmake" --build "$build"
