#!/usr/bin/env bash
# De-identified copies beside a plain copy: vlview --deidentify of the
# 463-slice CT series in /dev/shm against cp -r of the same files, run in
# alternating pairs so both see the same machine load. Reports the medians of
# RUNS pairs and their ratio (goal: 2 or less).
#
# usage: bench/volumes/compare_deidentify_cp.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-9}
vlview="$build/app/vlview"
bench="$build/bench/volumes/bench_series_loading"
series=/dev/shm/vlbench-ct-463
deid=/dev/shm/vlbench-deid
copy=/dev/shm/vlbench-cp

[[ -f "$series/IM0463.dcm" ]] || "$bench" --make-series "$series" 2>/dev/null

source "$(dirname "$0")/../timing.sh"

: >/dev/shm/vlbench-deid.txt; : >/dev/shm/vlbench-cp.txt
for ((i = 0; i < runs; i++)); do
  rm -rf "$deid" "$copy"
  start=$(now)
  "$vlview" --deidentify "$deid" "$series" >/dev/null 2>&1
  elapsed "$start" >>/dev/shm/vlbench-deid.txt

  start=$(now)
  cp -r "$series" "$copy"
  elapsed "$start" >>/dev/shm/vlbench-cp.txt
done

d=$(median </dev/shm/vlbench-deid.txt)
c=$(median </dev/shm/vlbench-cp.txt)
printf 'runs                 %d\n' "$runs"
printf 'cp -r                %.3f s\n' "$c"
printf 'vlview --deidentify  %.3f s  (%s x cp -r)\n' "$d" "$(ratio "$d" "$c")"
rm -rf "$deid" "$copy" /dev/shm/vlbench-deid.txt /dev/shm/vlbench-cp.txt
