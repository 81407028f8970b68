#!/usr/bin/env bash
# Opening a study folder beside dcm2niix converting it, side by side: the
# 463-slice CT series (512 x 512, uncompressed) plus three series of 179
# small slices, 1,000 files in all, in /dev/shm. dcm2niix sorts the folder
# into series and converts all four; vlview scans the folder, chooses the CT
# stack and decodes only its slices, each into its place in the volume.
# Reports medians of RUNS runs of each:
#   dcm2niix          wall time of the conversion
#   vlview open       the "seconds" of vlview --export-raw on the folder
#   vlview export     wall time of the whole --export-raw process
#   peak memory       of one open in a fresh process, above its baseline,
#                     over the chosen volume's bytes
#
# usage: bench/volumes/compare_study_dcm2niix.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
vlview="$build/app/vlview"
bench="$build/bench/volumes/bench_series_loading"
study=/dev/shm/vlbench-study
nifti=/dev/shm/vlbench-study-nifti
raw=/dev/shm/vlbench-study.raw

if ! command -v dcm2niix >/dev/null; then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends dcm2niix >/dev/null
fi
[[ -f "$study/s3/IM0179" ]] || "$bench" --make-study "$study" 2>/dev/null
mkdir -p "$nifti"

source "$(dirname "$0")/../timing.sh"

d2n_times=$(mktemp); open_times=$(mktemp); export_times=$(mktemp); peaks=$(mktemp)
for ((i = 0; i < runs; i++)); do
  rm -f "$nifti"/*
  start=$(now)
  dcm2niix -z n -b n -f '%s' -o "$nifti" "$study" >/dev/null
  elapsed "$start" >>"$d2n_times"

  start=$(now)
  line=$("$vlview" --export-raw "$raw" "$study" 2>/dev/null)
  elapsed "$start" >>"$export_times"
  sed -E 's/.*"seconds":([0-9.eE+-]+).*/\1/' <<<"$line" >>"$open_times"

  "$bench" --open-study "$study" 2>/dev/null | awk '{ print $2 }' >>"$peaks"
done

d2n=$(median <"$d2n_times")
open=$(median <"$open_times")
export=$(median <"$export_times")
printf 'files                %d\n' "$(find "$study" -type f | wc -l)"
printf 'runs                 %d\n' "$runs"
printf 'dcm2niix             %.3f s\n' "$d2n"
printf 'vlview open          %.3f s  (%s x dcm2niix)\n' "$open" "$(ratio "$open" "$d2n")"
printf 'vlview export        %.3f s  (%s x dcm2niix)\n' "$export" "$(ratio "$export" "$d2n")"
printf 'peak memory          %s x the volume above baseline\n' "$(median <"$peaks")"
rm -f "$raw" "$d2n_times" "$open_times" "$export_times" "$peaks"
rm -rf "$nifti"
