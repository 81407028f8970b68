#!/usr/bin/env bash
# End-to-end `vlview --export-raw` beside dcm2niix on the same 463-slice CT
# series, both reading from and writing to /dev/shm, runs interleaved so that
# both see the same machine load. The goal: vlview's median wall time at most
# half of dcm2niix's. Reports medians of RUNS runs (after one warm-up run of
# each, not counted):
#   dcm2niix          wall time of the conversion to uncompressed NIfTI
#   vlview export     wall time of the whole --export-raw process
#   of which load     its "seconds": collecting, reading and joining the series
#   of which rest     start-up, writing 243 MB, hashing them, exit
#
# usage: bench/volumes/compare_export_dcm2niix.sh [BUILD_DIR] [RUNS]
# dcm2niix is a benchmark-only peer; it is installed here when missing.
set -euo pipefail
build=${1:-build}
runs=${2:-9}
vlview="$build/app/vlview"
bench="$build/bench/volumes/bench_series_loading"

if ! command -v dcm2niix >/dev/null; then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends dcm2niix >/dev/null
fi

# A folder of its own, so that runs of other benchmarks do not meet this one.
work=$(mktemp -d /dev/shm/vlbench-export-XXXXXX)
trap 'rm -rf "$work"' EXIT
series="$work/series"
"$bench" --make-series "$series" 2>/dev/null
mkdir -p "$work/nifti"

source "$(dirname "$0")/../timing.sh"

runDcm2niix() {
  rm -f "$work"/nifti/*
  dcm2niix -z n -b n -f volume -o "$work/nifti" "$series" >/dev/null
}
runVlview() { "$vlview" --export-raw "$work/volume.raw" "$series" 2>/dev/null; }

runDcm2niix
runVlview >/dev/null
for ((i = 0; i < runs; i++)); do
  start=$(now)
  runDcm2niix
  elapsed "$start" >>"$work/d2n.txt"

  start=$(now)
  line=$(runVlview)
  wall=$(elapsed "$start")
  load=$(sed -E 's/.*"seconds":([0-9.eE+-]+).*/\1/' <<<"$line")
  echo "$wall" >>"$work/export.txt"
  echo "$load" >>"$work/load.txt"
  awk -v a="$wall" -v b="$load" 'BEGIN { print a - b }' >>"$work/rest.txt"
done

d2n=$(median <"$work/d2n.txt")
export=$(median <"$work/export.txt")
load=$(median <"$work/load.txt")
rest=$(median <"$work/rest.txt")
printf 'runs                 %d (load average %s)\n' "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'dcm2niix             %.3f s\n' "$d2n"
printf 'vlview export        %.3f s  (%s x dcm2niix; goal at most 0.50)\n' "$export" "$(ratio "$export" "$d2n")"
printf '  of which load      %.3f s\n' "$load"
printf '  of which rest      %.3f s  (start-up, write, hash, exit)\n' "$rest"
if awk -v a="$export" -v b="$d2n" 'BEGIN { exit !(a <= 0.5 * b) }'; then
  echo "goal met"
else
  echo "goal missed"
fi
