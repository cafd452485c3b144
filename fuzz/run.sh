#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time over its seed corpus and prints
# what each did. New inputs go to a temporary folder, never into the repository; a
# crash, a broken invariant, a leak, a timeout or running out of memory fails the run,
# and the input that caused it is kept and named.
#
#   bash fuzz/run.sh BUILD_DIR SECONDS
#
# QRB_FUZZ_FORK=N runs N worker processes per target (libFuzzer's -fork); the default is
# one in-process run. QRB_FUZZ_KEEP=DIR keeps the new inputs and findings in DIR. The
# targets run side by side, one a core (QRB_FUZZ_PARALLEL=N: N at once).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
fork=${QRB_FUZZ_FORK:-1}

if [ -n "${QRB_FUZZ_KEEP:-}" ]; then
  work=$QRB_FUZZ_KEEP
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

targets=()
for exe in "$build"/fuzz/*fuzz*; do
  if [ -f "$exe" ] && [ -x "$exe" ]; then
    targets+=("$exe")
  fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi

# One target's run; its report lines go to $work/NAME/report, its status to .../status.
run_target() {
  local exe=$1 name out corpus status=0
  name=$(basename "$exe")
  corpus=$here/corpus/$name
  out=$work/$name
  mkdir -p "$out/new" "$out/findings"
  if [ ! -d "$corpus" ]; then
    echo "$name: no seed corpus at $corpus" >"$out/report"
    echo 1 >"$out/status"
    return
  fi
  local args=(-max_total_time="$seconds" -timeout=30 -print_final_stats=1 -artifact_prefix="$out/findings/")
  local sanitizer_options=${ASAN_OPTIONS:-}
  case $name in
    recognise_fuzz) args+=(-max_len=256 -rss_limit_mb=2048) ;;
    # A few hundred bytes of TIFF may claim 268 Mpx, for which the reader takes up to
    # 3.6 GB before it finds the data missing (fuzz/regressions/README.md). And libtiff
    # asks for hundreds of gigabytes for some headers, expecting a null pointer as any
    # malloc gives; AddressSanitizer would stop the run instead, so it is told to
    # return null beyond 8 GB too.
    image_readers_fuzz)
      args+=(-rss_limit_mb=6144 -malloc_limit_mb=8192)
      sanitizer_options=${sanitizer_options:+$sanitizer_options:}allocator_may_return_null=1:max_allocation_size_mb=8192
      ;;
    *) args+=(-rss_limit_mb=2048) ;;
  esac
  if [ -f "$here/$name.dict" ]; then
    args+=(-dict="$here/$name.dict")
  fi
  if [ "$fork" -gt 1 ]; then
    args+=(-fork="$fork")
  fi

  ASAN_OPTIONS=$sanitizer_options "$exe" "${args[@]}" "$out/new" "$corpus" >"$out/log" 2>&1 || status=$?

  # In-process runs print the executions in their final statistics; forked runs report
  # a running total on their progress lines (their log also holds a worker's statistics).
  local execs coverage findings slow new
  if [ "$fork" -gt 1 ]; then
    execs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' "$out/log" | tail -n 1)
  else
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -n 1)
  fi
  coverage=$(grep -o 'cov: [0-9]*' "$out/log" | tail -n 1 | cut -d' ' -f2 || true)
  # Inputs slower than ten seconds are written down but are not failures; a timeout is.
  findings=$(find "$out/findings" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$out/findings" -type f -name 'slow-unit-*' | wc -l)
  new=$(find "$out/new" -type f | wc -l)
  {
    echo "$name: ${execs:-0} executions in $seconds s, coverage ${coverage:-?} edges, $new new inputs," \
         "$findings findings, $slow slow inputs"
    if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
      echo "$name: FAILED (exit status $status); the end of its log:"
      grep -v '^#[0-9]' "$out/log" | tail -n 40
      for finding in "$out/findings"/*; do
        [ -f "$finding" ] || continue
        case $(basename "$finding") in slow-unit-*) continue ;; esac
        echo "$name: finding $(basename "$finding"), base64: $(base64 -w0 "$finding" | head -c 2000)"
      done
    fi
  } >"$out/report"
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo 1 >"$out/status"
  else
    echo 0 >"$out/status"
  fi
}

# As many targets at once as there are cores for them, each reported in turn when all
# are done.
parallel=${QRB_FUZZ_PARALLEL:-$(( $(nproc) / fork > 0 ? $(nproc) / fork : 1 ))}
running=0
for exe in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$exe" &
  running=$((running + 1))
done
wait

failed=0
for exe in "${targets[@]}"; do
  name=$(basename "$exe")
  if [ "$(cat "$work/$name/status" 2>/dev/null)" != 0 ]; then
    failed=1
    cat "$work/$name/report" >&2
  else
    cat "$work/$name/report"
  fi
done
exit $failed
