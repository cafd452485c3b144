#!/usr/bin/env bash
# Registers one bitness of the WIC codec in a fresh 64-bit Wine prefix, runs the WIC client
# over the cases of cases.tsv, and unregisters it again. The registry's HKLM\Software and
# HKCU\Software are written down before, while registered and after.
#
#   run_wine_wic.sh x86-64|i686 WIC_BUILD_DIR SOURCE_DIR OUT_DIR
#
# Writes into OUT_DIR (emptied first): report.txt (the client's output, complete or
# absent), pixels/NAME.pbm, registry-before.txt, registry-registered.txt,
# registry-after.txt. Made for CI: no display, no prompts, bounded waits. A missing build
# or Wine, or a failing step, fails the run.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: run_wine_wic.sh x86-64|i686 WIC_BUILD_DIR SOURCE_DIR OUT_DIR" >&2
  exit 2
fi
bitness=$1
bin=$(realpath -m "$2/bin")
source=$(realpath -m "$3")
out=$(realpath -m "$4")

fail() {
  echo "run_wine_wic ($bitness): $*" >&2
  exit 1
}
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
# Wine maps the Unix root to drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

case $bitness in
  x86-64) regsvr32='C:\windows\system32\regsvr32.exe' ;;
  i686) regsvr32='C:\windows\syswow64\regsvr32.exe' ;;
  *) fail "unknown bitness '$bitness' (x86-64 or i686)" ;;
esac
for f in qrbwic.dll qrbwicclient.exe; do
  [ -f "$bin/$f" ] ||
    fail "no $bin/$f: build the codec first (cmake --preset wic-$bitness && cmake --build --preset wic-$bitness)"
done
command -v wine >/dev/null || fail "wine is not installed (scripts/install-deps.sh test installs it)"

rm -rf "$out"
mkdir -p "$out/pixels"
export WINEPREFIX="$out/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installers: they would ask to download.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

started=$(now)
timeout 300 wineboot --init </dev/null >"$out/wineboot.log" 2>&1 ||
  fail "wineboot --init failed or timed out, see $out/wineboot.log"
timeout 120 wineserver -w || fail "wineserver did not finish setting up the prefix"
echo "fresh wine prefix in $(since "$started") s"

# The Software keys of the prefix's registry files, which the server writes when it exits
# (much faster than reg export of HKLM\Software), in the layout of reg export: the hive
# named, single backslashes in key names, no time stamps. Both views are there: Wine keeps
# the 32-bit one under Software\Classes\Wow6432Node. Keys that hold only other keys are not
# in the files; an empty key left behind is. Left out: the network cards' key, which Wine
# writes at start-up and takes away again.
software_keys() {
  awk -v root="$2" '
    /^#/ || /^;;/ { next }
    /^\[/ {
      sub(/\] [0-9]+$/, "]"); gsub(/\\\\/, "\\")
      key = substr($0, 2); keep = key ~ /^Software[\\\]]/ && key !~ /CurrentVersion\\NetworkCards\]/
      if (keep) print "[" root "\\" key
      next
    }
    keep { print }' "$1"
}
export_registry() {
  timeout 120 wineserver -w || fail "wineserver did not exit to write the registry"
  { software_keys "$WINEPREFIX/system.reg" HKEY_LOCAL_MACHINE; software_keys "$WINEPREFIX/user.reg" HKEY_CURRENT_USER; } \
    >"$out/$1.txt"
}

dll=$(windows_path "$bin/qrbwic.dll")
export_registry registry-before
timeout 120 wine "$regsvr32" /s "$dll" </dev/null || fail "regsvr32 qrbwic.dll failed"
export_registry registry-registered

cases="$out/cases.tsv"
grep -v '^#' "$source/tests/wic/cases.tsv" | while IFS=$'\t' read -r name file _; do
  printf '%s\t%s\n' "$name" "$(windows_path "$source/$file")"
done >"$cases"
ran=$(now)
status=0
timeout 300 wine "$bin/qrbwicclient.exe" "$dll" "$(windows_path "$out/pixels")" "$(windows_path "$cases")" \
  </dev/null >"$out/report.part" 2>"$out/client.log" || status=$?
if [ "$status" -ne 0 ]; then
  cat "$out/client.log" >&2
  fail "qrbwicclient.exe failed under wine (exit $status)"
fi
# Windows programs end their lines with CRLF.
tr -d '\r' <"$out/report.part" >"$out/report.txt"
rm -f "$out/report.part"
if [ "$(tail -n 1 "$out/report.txt")" != done ]; then
  rm -f "$out/report.txt"
  fail "qrbwicclient.exe output is incomplete"
fi
echo "qrbwicclient.exe checked $(grep -c '^case ' "$out/report.txt") files under wine in $(since "$ran") s"

timeout 120 wine "$regsvr32" /s /u "$dll" </dev/null || fail "regsvr32 /u qrbwic.dll failed"
export_registry registry-after
rm -rf "$WINEPREFIX"
