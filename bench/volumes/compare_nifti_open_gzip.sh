#!/usr/bin/env bash
# Opening a 512 x 512 x 463 .nii.gz (the CT series exported by vlview, and the
# same series as dcm2niix compresses it) against `gzip -dc` of the same file
# to /dev/null: inflating dominates, so the goal is vlview's open at most 1.2x
# gzip's time. vlview's time is the "seconds" of `--export-raw` (reading,
# inflating and narrowing the file, without start-up and the raw write).
# Medians of RUNS paired runs, alternating.
#
# usage: bench/volumes/compare_nifti_open_gzip.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-9}
vlview="$build/app/vlview"
bench="$build/bench/volumes/bench_series_loading"

work=$(mktemp -d /dev/shm/vlbench-niftiopen-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bench" --make-series "$work/series" 2>/dev/null
"$vlview" --export-nifti "$work/vlview.nii.gz" "$work/series" >/dev/null 2>&1
files=("$work/vlview.nii.gz")
if command -v dcm2niix >/dev/null; then
  mkdir -p "$work/d2n"
  dcm2niix -z y -b n -f peer -o "$work/d2n" "$work/series" >/dev/null
  files+=("$work/d2n/peer.nii.gz")
fi

# The synthetic series compresses about 80 : 1, far better than a scan does;
# the same volume with scanner-like noise (a few HU) compresses about as a
# real CT does, so inflating has real work to do.
if /usr/bin/python3 -c 'import nibabel, numpy' 2>/dev/null; then
  /usr/bin/python3 - "$work/vlview.nii.gz" "$work/noisy.nii.gz" <<'PY'
import sys, numpy as np, nibabel as nib
image = nib.load(sys.argv[1])
data = np.asarray(image.dataobj).astype(np.int16)
noise = np.random.default_rng(1).normal(0, 12, data.shape).astype(np.int16)
noisy = nib.Nifti1Image((data + noise).astype(np.int16), image.affine, image.header)
nib.save(noisy, sys.argv[2])
PY
  files+=("$work/noisy.nii.gz")
fi

source "$(dirname "$0")/../timing.sh"

printf 'runs %d (load average %s)\n' "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
for file in "${files[@]}"; do
  rm -f "$work/gzip.txt" "$work/open.txt" "$work/whole.txt"
  for ((i = 0; i < runs; i++)); do
    start=$(now); gzip -dc "$file" >/dev/null; elapsed "$start" >>"$work/gzip.txt"
    start=$(now)
    line=$("$vlview" --export-raw "$work/out.raw" "$file" 2>/dev/null)
    elapsed "$start" >>"$work/whole.txt"
    sed -E 's/.*"seconds":([0-9.eE+-]+).*/\1/' <<<"$line" >>"$work/open.txt"
  done
  gz=$(median <"$work/gzip.txt"); open=$(median <"$work/open.txt"); whole=$(median <"$work/whole.txt")
  printf '%s (%s bytes)\n' "$(basename "$file")" "$(stat -c %s "$file")"
  printf '  gzip -dc        %.3f s\n' "$gz"
  printf '  vlview open     %.3f s  (%s x gzip; goal at most 1.20)\n' "$open" "$(awk -v a="$open" -v b="$gz" 'BEGIN { printf "%.2f", a / b }')"
  printf '  whole process   %.3f s  (start-up, open, raw write, hash)\n' "$whole"
done
