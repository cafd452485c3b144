#!/usr/bin/env bash
# Builds the Debian packages from the checkout with debhelper, offline, and checks them
# with lintian (no errors allowed). The packages land in OUT (default build-deb/); the
# build runs on a copy of the tracked files in OUT/src, since dpkg-buildpackage writes
# its results beside the source folder.
#
#   bash scripts/install-deps.sh build python desktop
#   bash scripts/build-debs.sh [OUT]
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-build-deb}")
jobs=${QRB_DEB_JOBS:-$(nproc)}
rm -rf "$out"
mkdir -p "$out/src/qrb"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$out/src/qrb"

(cd "$out/src/qrb" && dpkg-buildpackage -b -us -uc -j"$jobs" >"$out/build.log" 2>&1) || {
  tail -n 40 "$out/build.log" >&2
  echo "build-debs.sh: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
mv "$out"/src/*.deb "$out"/src/*.changes "$out"/src/*.buildinfo "$out/"
rm -rf "$out/src"

lintian --fail-on error --info "$out"/*.changes | tee "$out/lintian.log"
ls "$out"/*.deb
