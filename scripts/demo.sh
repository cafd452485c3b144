#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on a bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
sample=testdata/conformance/files/syn-diag-w33-h7-mw0-base.qrb
echo "== the host-contract trace of $sample"
build/tools/qrbtrace "$sample"
