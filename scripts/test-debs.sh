#!/usr/bin/env bash
# Unpacks the packages scripts/build-debs.sh made (OUT, default build-deb/) into a scratch
# root with dpkg-deb -x and runs the tests on the installed files: the desktop tests of
# tests/desktop (with the helper programs of the native build BUILD, default build/, and
# the JavaScript package of build-wasm/) and those of the packages themselves in tests/debian.
#
#   bash scripts/test-debs.sh [OUT [BUILD]]
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath "${1:-build-deb}")
build=$(realpath "${2:-build}")
root=$out/root
rm -rf "$root"
mkdir -p "$root"
for deb in "$out"/*.deb; do
  case $deb in *-dbgsym_*) continue ;; esac
  dpkg-deb -x "$deb" "$root"
done

QRB_DEB_ROOT=$root \
QRB_DESKTOP_ROOT=$root \
QRB_PIXBUF_READ=$build/tests/desktop/pixbuf_read \
QRB_QT6_READ=$build/tests/desktop/qt6_read \
QRB_QT5_READ=$build/tests/desktop/qt5_read \
QRB_GDK_PIXBUF_QUERY_LOADERS=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0) \
QRB_TESTDATA=$PWD/testdata \
QRB_SAMPLES=$PWD/samples \
QRB_PYTHON_PACKAGE_PATH=$root/usr/lib/python3/dist-packages \
QRB_JS_PACKAGE=$PWD/build-wasm/js/package \
QRB_NODE=$(command -v node || echo node-not-found) \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/desktop tests/debian
