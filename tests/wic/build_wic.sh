#!/usr/bin/env bash
# Brings both cross builds of the WIC codec (x86-64 and i686) up to date for the Wine
# tests, configuring each first when it was never configured. Without the cross compilers
# or a 64-bit Wine it fails at once, with one message saying what to install.
#
#   build_wic.sh CMAKE SOURCE_DIR X86_64_BUILD_DIR I686_BUILD_DIR
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: build_wic.sh CMAKE SOURCE_DIR X86_64_BUILD_DIR I686_BUILD_DIR" >&2
  exit 2
fi
cmake=$1
source=$2

missing=()
command -v x86_64-w64-mingw32-g++ >/dev/null || missing+=("x86_64-w64-mingw32-g++")
command -v i686-w64-mingw32-g++ >/dev/null || missing+=("i686-w64-mingw32-g++")
command -v wine >/dev/null || missing+=("wine")
[ -x /usr/lib/wine/wine64 ] || missing+=("wine64")
if [ "${#missing[@]}" -gt 0 ]; then
  echo "wic_build: the WIC Wine tests need the mingw-w64 cross compilers for x86-64 and i686 and a 64-bit" \
    "Wine; missing: ${missing[*]}; bash scripts/install-deps.sh test installs them," \
    "or ctest -LE wine leaves these tests out" >&2
  exit 1
fi

build() {
  local preset=$1 dir=$2
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    echo "wic_build: configuring the $preset cross build in $dir"
    (cd "$source" && "$cmake" --preset "$preset" -B "$dir" >/dev/null)
  fi
  "$cmake" --build "$dir"
}
build wic-x86-64 "$3"
build wic-i686 "$4"
