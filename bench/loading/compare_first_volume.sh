#!/usr/bin/env bash
# The first volume of a 20-phase cardiac cine (512 x 512 x 300 positions,
# 6,000 single-frame files) against a lone stack of the same 300 slices:
# vlview --export-raw on each in turn, RUNS pairs, and the medians of the
# load ("seconds" of the JSON line: scan, read, join) and of the whole
# process, with the cine's figure over the lone stack's. Both must give the
# same volume (same SHA-256). Then plays the cine's phases in the 2D view
# under Xvfb at 20 a second with a budget of BUDGET MiB and prints the peak
# resident memory. The series (about 3 GB) are written to /tmp and removed.
#
# usage: bench/loading/compare_first_volume.sh [BUILD_DIR] [RUNS] [BUDGET_MIB]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
budget=${3:-1024}
vlview="$build/app/vlview"
cine=/tmp/vlbench-cardiac-20x300
lone=/tmp/vlbench-cardiac-lone-300
results=$(mktemp -d /tmp/vlbench-first-volume.XXXXXX)
trap 'rm -rf "$results" "$cine" "$lone"' EXIT

"$build/bench/loading/bench_make_cardiac" "$cine" 20 300
"$build/bench/loading/bench_make_cardiac" "$lone" 1 300

source "$(dirname "$0")/../timing.sh"
field() { sed -E "s/.*\"$1\":\"?([^,\"}]+).*/\\1/" <<<"$2"; }

run() {
  local start line
  start=$(now)
  line=$("$vlview" --export-raw "$results/raw" "$2" 2>/dev/null)
  elapsed "$start" >>"$results/$1-wall"
  field seconds "$line" >>"$results/$1-load"
  field sha256 "$line" >>"$results/$1-sha"
}

run cine "$cine" && run lone "$lone" # warm the page cache
: >"$results/cine-wall"; : >"$results/cine-load"; : >"$results/lone-wall"; : >"$results/lone-load"
for ((i = 0; i < runs; ++i)); do
  if ((i % 2)); then run lone "$lone"; run cine "$cine"; else run cine "$cine"; run lone "$lone"; fi
done
[[ $(sort -u "$results"/*-sha | wc -l) == 1 ]] || { echo "the two loads differ" >&2; exit 1; }
for figure in load wall; do
  c=$(median <"$results/cine-$figure")
  l=$(median <"$results/lone-$figure")
  echo "$figure: cine first volume ${c}s, lone stack ${l}s, ratio $(ratio "$c" "$l")"
done

LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb xvfb-run -a "$build/bench/ui/bench_play_volumes" "$cine" "$budget" 15 20 2>/dev/null | tail -1
