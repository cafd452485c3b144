#!/usr/bin/env bash
# Runs the Win32 test host under Wine, in one process, over every conformance case and
# over the page files and samples in the scenarios that are compared against qrbtrace.
#
#   run_wine.sh WIN32_BUILD_DIR SOURCE_DIR OUT_DIR
#
# Writes OUT_DIR/qrbtrace-cases.tsv (the cases compared against qrbtrace) and
# OUT_DIR/traces.txt (the host's output, complete or absent). The Wine prefix lives in
# OUT_DIR/prefix. Made for CI: no display, no prompts, bounded waits. A missing cross
# build or Wine, or a failing Wine, fails the run.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: run_wine.sh WIN32_BUILD_DIR SOURCE_DIR OUT_DIR" >&2
  exit 2
fi
win32=$1
source=$2
out=$3
bin="$win32/bin"

fail() {
  echo "run_wine: $*" >&2
  exit 1
}
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

for f in qrbhost.exe qrbfilter.dll Vskrnu.dll; do
  [ -f "$bin/$f" ] || fail "no $bin/$f: build the filter first (cmake --preset win32 && cmake --build --preset win32)"
done
command -v wine >/dev/null || fail "wine is not installed (scripts/install-deps.sh installs it)"

mkdir -p "$out"
rm -f "$out/traces.txt"

export WINEPREFIX="$out/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installers: they would ask to download.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

started=$(now)
# A prefix whose set-up was cut short is made again.
if [ ! -f "$out/prefix.ready" ]; then
  rm -rf "$WINEPREFIX"
  timeout 300 wineboot --init </dev/null >"$out/wineboot.log" 2>&1 ||
    fail "wineboot --init failed or timed out, see $out/wineboot.log"
  timeout 120 wineserver -w || fail "wineserver did not finish setting up the prefix"
  touch "$out/prefix.ready"
  echo "wine prefix created in $(since "$started") s"
fi

cases="$out/qrbtrace-cases.tsv"
: >"$cases"
shopt -s nullglob
for file in "$source"/testdata/conformance/files/page-*.qrb "$source"/samples/*.qrb; do
  name=${file#"$source"/}
  for options in "" "--read-chunk 1000 --word40 0 --user 1"; do
    printf '%s\t%s\t%s\n' "$name${options:+ $options}" "$file" "$options" >>"$cases"
  done
done

ran=$(now)
status=0
timeout 600 wine "$bin/qrbhost.exe" "$source/testdata/conformance/manifest.tsv" "$cases" \
  </dev/null >"$out/traces.part" 2>"$out/qrbhost.log" || status=$?
if [ "$status" -ne 0 ]; then
  cat "$out/qrbhost.log" >&2
  fail "qrbhost.exe failed under wine (exit $status)"
fi
[ "$(tail -n 1 "$out/traces.part")" = end ] || fail "qrbhost.exe output is incomplete"
mv "$out/traces.part" "$out/traces.txt"
echo "qrbhost.exe traced $(grep -c '^case ' "$out/traces.txt") cases under wine in $(since "$ran") s"
