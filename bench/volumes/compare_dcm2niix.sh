#!/usr/bin/env bash
# vlview's folder load beside dcm2niix, side by side on the same 463-slice CT
# series in /dev/shm (both read from memory, dcm2niix writes an uncompressed
# NIfTI file there too). Reports medians of RUNS runs of each:
#   dcm2niix          wall time of the conversion
#   vlview load       the "seconds" of vlview --export-raw: collecting, reading
#                     and joining the series (the viewer's open command)
#   vlview export     wall time of the whole --export-raw process, which also
#                     writes 243 MB and hashes them
#
# usage: bench/volumes/compare_dcm2niix.sh [BUILD_DIR] [RUNS]
# dcm2niix is a Debian package; it is installed here when missing.
set -euo pipefail
build=${1:-build}
runs=${2:-7}
vlview="$build/app/vlview"
bench="$build/bench/volumes/bench_series_loading"
series=/dev/shm/vlbench-ct-463
nifti=/dev/shm/vlbench-nifti
raw=/dev/shm/vlbench-volume.raw

if ! command -v dcm2niix >/dev/null; then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends dcm2niix >/dev/null
fi
[[ -f "$series/IM0463.dcm" ]] || "$bench" --make-series "$series" 2>/dev/null
mkdir -p "$nifti"

source "$(dirname "$0")/../timing.sh"

: >/dev/shm/vlbench-d2n.txt; : >/dev/shm/vlbench-load.txt; : >/dev/shm/vlbench-export.txt
for ((i = 0; i < runs; i++)); do
  rm -f "$nifti"/*
  start=$(now)
  dcm2niix -z n -b n -f volume -o "$nifti" "$series" >/dev/null
  elapsed "$start" >>/dev/shm/vlbench-d2n.txt

  start=$(now)
  line=$("$vlview" --export-raw "$raw" "$series" 2>/dev/null)
  elapsed "$start" >>/dev/shm/vlbench-export.txt
  sed -E 's/.*"seconds":([0-9.eE+-]+).*/\1/' <<<"$line" >>/dev/shm/vlbench-load.txt
done

d2n=$(median </dev/shm/vlbench-d2n.txt)
load=$(median </dev/shm/vlbench-load.txt)
export=$(median </dev/shm/vlbench-export.txt)
printf 'runs                 %d\n' "$runs"
printf 'dcm2niix             %.3f s\n' "$d2n"
printf 'vlview load          %.3f s  (%s x dcm2niix)\n' "$load" "$(ratio "$load" "$d2n")"
printf 'vlview export        %.3f s  (%s x dcm2niix)\n' "$export" "$(ratio "$export" "$d2n")"
rm -f "$raw" /dev/shm/vlbench-d2n.txt /dev/shm/vlbench-load.txt /dev/shm/vlbench-export.txt
rm -rf "$nifti"
