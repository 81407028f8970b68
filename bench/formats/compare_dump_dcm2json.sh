#!/usr/bin/env bash
# vlview --dump of the 463 files of a CT series in one call, beside DCMTK's
# dcm2json run once per file (what a script does today), side by side on the
# same series in /dev/shm. Reports the medians of RUNS alternating runs and
# their ratio (goal: at most 0.2).
#
# usage: bench/formats/compare_dump_dcm2json.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
vlview="$build/app/vlview"
bench="$build/bench/volumes/bench_series_loading"
series=/dev/shm/vlbench-ct-463

command -v dcm2json >/dev/null || { echo "dcm2json (Debian dcmtk) is needed" >&2; exit 1; }
[[ -f "$series/IM0463.dcm" ]] || "$bench" --make-series "$series" 2>/dev/null

source "$(dirname "$0")/../timing.sh"

ours=(); theirs=()
for ((i = 0; i < runs; i++)); do
  start=$(now)
  for f in "$series"/*.dcm; do dcm2json -fc "$f" >/dev/null; done
  theirs+=("$(elapsed "$start")")
  start=$(now)
  "$vlview" --dump "$series"/*.dcm >/dev/null
  ours+=("$(elapsed "$start")")
done
a=$(printf "%s\n" "${ours[@]}" | median)
b=$(printf "%s\n" "${theirs[@]}" | median)
echo "--dump of $(ls "$series" | wc -l) files: vlview $a s, dcm2json per file $b s, ratio $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')"
