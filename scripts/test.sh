#!/usr/bin/env bash
# Runs the whole test suite from a clean checkout: installs what is missing, builds the
# native tree, the Win32 filter, the WIC codec for both bitnesses, the JavaScript package
# and the viewer (WebAssembly), the Debian packages, the sanitizer tree and the fuzz
# targets, then runs the unit, conformance, tool, desktop, Wine, package and browser tests,
# the desktop tests again on the Debian packages' files, the tests again under the
# sanitizers, and each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
bash scripts/install-deps.sh build test python web desktop

echo "== native build"
cmake --preset default -DQRB_BUILD_TESTS=ON -DQRB_BUILD_BENCH=ON -DQRB_BUILD_DESKTOP=ON >/dev/null
cmake --build --preset default -j "$jobs"

if [ -f filter/win32/CMakeLists.txt ]; then
  echo "== Win32 filter build"
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 -j "$jobs"
fi

if [ -f codecs/wic/CMakeLists.txt ]; then
  echo "== WIC codec builds (x86-64, i686)"
  for preset in wic-x86-64 wic-i686; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
  done
fi

echo "== WebAssembly: the JavaScript package and the viewer"
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs"

echo "== tests"
ctest --preset default -j "$jobs"

echo "== Debian packages: built, lintian, and the tests on their installed files"
bash scripts/build-debs.sh build-deb
bash scripts/test-debs.sh build-deb build

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize -DQRB_BUILD_DESKTOP=ON >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs" -LE wine

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz targets"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  bash fuzz/run.sh build-fuzz "${QRB_FUZZ_SECONDS:-60}"
fi
echo "all test stages passed"
