#!/usr/bin/env bash
# Installs what is missing, builds, and converts a bundled sample QRB file to PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
# The tests and benchmarks need more packages (scripts/test.sh installs and builds them).
cmake --preset default -DQRB_BUILD_TESTS=OFF -DQRB_BUILD_BENCH=OFF >/dev/null
cmake --build --preset default -j "$(nproc)" --target qrbtool

qrbtool=build/tools/qrbtool/qrbtool
sample=samples/tasn1-01-mw0.qrb
png=build/demo/tasn1-01-mw0.png
mkdir -p build/demo
echo "== $sample"
"$qrbtool" info "$sample"
"$qrbtool" convert "$sample" -o "$png"
echo "== the decoded page is in $png"
