#!/usr/bin/env bash
# One enhanced multi-frame CT object beside the same 463 slices as single
# files, both in /dev/shm (read from memory). Runs vlview --export-raw on the
# two in turn, RUNS pairs, alternating which goes first, and reports the
# medians of:
#   load     the "seconds" of the JSON line: scanning, reading and joining
#   export   wall time of the whole process (also writes and hashes 243 MB)
# and the multi-frame figure over the single-file one. Both loads must give
# the same volume (same SHA-256), or the script stops.
#
# usage: bench/volumes/compare_multiframe.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-9}
vlview="$build/app/vlview"
bench="$build/bench/volumes/bench_series_loading"
series=/dev/shm/vlbench-ct-463
enhanced=/dev/shm/vlbench-ct-463-enhanced.dcm
raw=/dev/shm/vlbench-multiframe.raw
results=$(mktemp -d /dev/shm/vlbench-multiframe.XXXXXX)
trap 'rm -rf "$results" "$raw"' EXIT

[[ -f "$series/IM0463.dcm" ]] || "$bench" --make-series "$series" 2>/dev/null
[[ -f "$enhanced" ]] || "$bench" --make-enhanced "$enhanced" 2>/dev/null

source "$(dirname "$0")/../timing.sh"
field() { sed -E "s/.*\"$1\":\"?([^,\"}]+).*/\\1/" <<<"$2"; }

# One export of $2 recorded under the name $1.
run() {
  local start line
  start=$(now)
  line=$("$vlview" --export-raw "$raw" "$2" 2>/dev/null)
  elapsed "$start" >>"$results/$1-export"
  field seconds "$line" >>"$results/$1-load"
  field sha256 "$line" >>"$results/$1-sha"
}

for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then run files "$series"; run enhanced "$enhanced"; else run enhanced "$enhanced"; run files "$series"; fi
done

if [[ $(sort -u "$results/files-sha" "$results/enhanced-sha" | wc -l) -ne 1 ]]; then
  echo "the two loads gave different volumes" >&2
  exit 1
fi
files_load=$(median <"$results/files-load"); enhanced_load=$(median <"$results/enhanced-load")
files_export=$(median <"$results/files-export"); enhanced_export=$(median <"$results/enhanced-export")
printf 'runs (pairs)            %d\n' "$runs"
printf 'load, 463 files         %.3f s\n' "$files_load"
printf 'load, one enhanced CT   %.3f s  (%s x the files)\n' "$enhanced_load" "$(ratio "$enhanced_load" "$files_load")"
printf 'export, 463 files       %.3f s\n' "$files_export"
printf 'export, one enhanced CT %.3f s  (%s x the files)\n' "$enhanced_export" "$(ratio "$enhanced_export" "$files_export")"
