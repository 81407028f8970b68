#!/usr/bin/env bash
# `vlview --export-nifti` beside dcm2niix on the same 463-slice 512 x 512 CT
# series, both reading from and writing to /dev/shm, runs interleaved so that
# both see the same machine load. Reports medians of RUNS runs (after one
# warm-up run of each, not counted):
#   .nii      dcm2niix -z n   against  vlview --export-nifti OUT.nii
#             (goal: vlview at most half of dcm2niix's wall time)
#   .nii.gz   dcm2niix -z y   against  vlview --export-nifti OUT.nii.gz
#             (reported, with the two files' sizes)
# Both write a JSON sidecar. The voxels and affines of both outputs are
# compared once with nibabel (after turning both to the closest canonical
# orientation) when it is installed.
#
# usage: bench/volumes/compare_nifti_dcm2niix.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
vlview="$build/app/vlview"
bench="$build/bench/volumes/bench_series_loading"
command -v dcm2niix >/dev/null || { echo "dcm2niix is not installed" >&2; exit 1; }

work=$(mktemp -d /dev/shm/vlbench-nifti-XXXXXX)
trap 'rm -rf "$work"' EXIT
series="$work/series"
"$bench" --make-series "$series" 2>/dev/null
mkdir -p "$work/d2n" "$work/vl"

source "$(dirname "$0")/../timing.sh"

runDcm2niix() { # -z n or -z y
  rm -f "$work"/d2n/*
  dcm2niix -z "$1" -b y -f volume -o "$work/d2n" "$series" >/dev/null
}
runVlview() { "$vlview" --export-nifti "$work/vl/$1" "$series" >/dev/null 2>&1; }

timed() { local start; start=$(now); "$@"; elapsed "$start"; }

for compressed in n y; do
  name=volume.nii; [[ $compressed == y ]] && name=volume.nii.gz
  runDcm2niix "$compressed"; runVlview "$name"
  for ((i = 0; i < runs; i++)); do
    timed runDcm2niix "$compressed" >>"$work/d2n-$compressed.txt"
    timed runVlview "$name" >>"$work/vl-$compressed.txt"
  done
done

printf 'runs                 %d (load average %s)\n' "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
for compressed in n y; do
  d2n=$(median <"$work/d2n-$compressed.txt")
  vl=$(median <"$work/vl-$compressed.txt")
  if [[ $compressed == n ]]; then
    printf '.nii     dcm2niix %.3f s   vlview %.3f s   (%s x; goal at most 0.50)\n' "$d2n" "$vl" "$(ratio "$vl" "$d2n")"
  else
    printf '.nii.gz  dcm2niix %.3f s   vlview %.3f s   (%s x)   sizes %s / %s bytes\n' "$d2n" "$vl" \
      "$(ratio "$vl" "$d2n")" "$(stat -c %s "$work"/d2n/volume.nii.gz)" "$(stat -c %s "$work"/vl/volume.nii.gz)"
  fi
done

if /usr/bin/python3 -c 'import nibabel' 2>/dev/null; then
  /usr/bin/python3 - "$work/vl/volume.nii.gz" "$work/d2n/volume.nii.gz" <<'PY'
import sys, numpy as np, nibabel as nib
a = nib.as_closest_canonical(nib.load(sys.argv[1]))
b = nib.as_closest_canonical(nib.load(sys.argv[2]))
same = a.shape == b.shape and np.array_equal(np.asarray(a.dataobj), np.asarray(b.dataobj))
print('voxels  ', 'same' if same else 'DIFFER')
print('affines ', 'within 1e-3 mm' if np.allclose(a.affine, b.affine, atol=1e-3, rtol=0) else 'DIFFER')
PY
fi
