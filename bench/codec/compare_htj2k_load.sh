#!/usr/bin/env bash
# One 463-slice 512 x 512 CT series stored three times in /dev/shm (read from
# memory): uncompressed, lossless JPEG 2000 and lossless HTJ2K (the latter
# made by ojph_compress -reversible true). Runs vlview --export-raw on the
# two compressed ones in turn, RUNS pairs, alternating which goes first, and
# reports the medians of:
#   load     the "seconds" of the JSON line: scanning, decoding and joining
#   export   wall time of the whole process (also writes and hashes 243 MB)
# and the HTJ2K figure over the JPEG 2000 one (goal: load at most 0.35).
# All three must give the same volume (same SHA-256), or the script stops.
#
# usage: bench/codec/compare_htj2k_load.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-9}
vlview="$build/app/vlview"
maker="$build/bench/codec/bench_make_htj2k_series"
series=/dev/shm/vlbench-htj2k-463
raw=/dev/shm/vlbench-htj2k.raw
results=$(mktemp -d /dev/shm/vlbench-htj2k.XXXXXX)
trap 'rm -rf "$results" "$raw"' EXIT

[[ -f "$series/htj2k/IM0463.dcm" ]] || "$maker" "$series" 2>/dev/null

source "$(dirname "$0")/../timing.sh"
field() { sed -E "s/.*\"$1\":\"?([^,\"}]+).*/\\1/" <<<"$2"; }

# One export of $series/$1.
run() {
  local start line
  start=$(now)
  line=$("$vlview" --export-raw "$raw" "$series/$1" 2>/dev/null)
  elapsed "$start" >>"$results/$1-export"
  field seconds "$line" >>"$results/$1-load"
  field sha256 "$line" >>"$results/$1-sha"
}

run plain
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then run j2k; run htj2k; else run htj2k; run j2k; fi
done

if [[ $(sort -u "$results/plain-sha" "$results/j2k-sha" "$results/htj2k-sha" | wc -l) -ne 1 ]]; then
  echo "the three series gave different volumes" >&2
  exit 1
fi
j2k_load=$(median <"$results/j2k-load"); htj2k_load=$(median <"$results/htj2k-load")
j2k_export=$(median <"$results/j2k-export"); htj2k_export=$(median <"$results/htj2k-export")
printf 'runs (pairs)              %d\n' "$runs"
printf 'load, JPEG 2000           %.3f s\n' "$j2k_load"
printf 'load, HTJ2K               %.3f s\n' "$htj2k_load"
printf 'load, HTJ2K / JPEG 2000   %s\n' "$(ratio "$htj2k_load" "$j2k_load")"
printf 'export, JPEG 2000         %.3f s\n' "$j2k_export"
printf 'export, HTJ2K             %.3f s\n' "$htj2k_export"
printf 'export, HTJ2K / JPEG 2000 %s\n' "$(ratio "$htj2k_export" "$j2k_export")"
printf 'samples                   identical to the uncompressed series\n'
