#!/usr/bin/env bash
# NRRD files as dcm2niix writes them (a .nhdr with a gzip data file, and a
# .nrrd with raw samples attached), read by vlview --export-raw, beside
# gzip -dc decompressing the same data file. Both NRRD files must give the
# same samples. Reports medians of RUNS runs of:
#   gzip -dc        wall time of decompressing the .raw.gz to /dev/null
#   vlview gzip     the "seconds" of --export-raw on the .nhdr (header, decompression, the volume)
#   vlview raw      the "seconds" of --export-raw on the attached .nrrd
#
# usage: bench/formats/compare_nrrd_dcm2niix.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
vlview="$build/app/vlview"
bench="$build/bench/volumes/bench_series_loading"
series=/dev/shm/vlbench-ct-463
out=/dev/shm/vlbench-nrrd
raw=/dev/shm/vlbench-nrrd-volume.raw

[[ -f "$series/IM0463.dcm" ]] || "$bench" --make-series "$series" 2>/dev/null
mkdir -p "$out"
rm -f "$out"/*
dcm2niix -e y -z y -b n -f ctgz -o "$out" "$series" >/dev/null
dcm2niix -e y -z n -b n -f ctraw -o "$out" "$series" >/dev/null

source "$(dirname "$0")/../timing.sh"
seconds() { "$vlview" --export-raw "$raw" "$1" 2>/dev/null | sed 's/.*"seconds":\([0-9.]*\).*/\1/'; }
hash() { "$vlview" --export-raw "$raw" "$1" 2>/dev/null | sed 's/.*"sha256":"\([0-9a-f]*\)".*/\1/'; }

[[ "$(hash "$out/ctgz.nhdr")" == "$(hash "$out/ctraw.nrrd")" ]] || { echo "the two NRRD files give different samples"; exit 1; }

: >/dev/shm/vlbench-gz.txt; : >/dev/shm/vlbench-vgz.txt; : >/dev/shm/vlbench-vraw.txt
for ((i = 0; i < runs; i++)); do
  start=$(now)
  gzip -dc "$out/ctgz.raw.gz" >/dev/null
  elapsed "$start" >>/dev/shm/vlbench-gz.txt
  seconds "$out/ctgz.nhdr" >>/dev/shm/vlbench-vgz.txt
  seconds "$out/ctraw.nrrd" >>/dev/shm/vlbench-vraw.txt
done
echo "gzip -dc      $(median </dev/shm/vlbench-gz.txt) s"
echo "vlview gzip   $(median </dev/shm/vlbench-vgz.txt) s"
echo "vlview raw    $(median </dev/shm/vlbench-vraw.txt) s"
rm -rf "$out" "$raw" /dev/shm/vlbench-gz.txt /dev/shm/vlbench-vgz.txt /dev/shm/vlbench-vraw.txt
