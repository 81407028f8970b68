#!/usr/bin/env bash
# `vlview --export-nifti` beside dcm2niix on a synthetic fMRI-like run: 120
# volumes x 36 slices of 64 x 64 in single-frame files (4,320 files), both
# reading from and writing to /dev/shm, runs interleaved so that both see the
# same machine load. Both write one 4D .nii and a JSON sidecar. Reports the
# medians of RUNS runs (after one warm-up run of each, not counted) and their
# ratio (goal: vlview at most half of dcm2niix's wall time), then checks once
# that the two files hold the same dimensions, time step and voxels (after
# turning both to the closest canonical orientation, with nibabel when it is
# installed).
#
# usage: bench/volumes/compare_fmri_dcm2niix.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
vlview="$build/app/vlview"
bench="$build/bench/volumes/bench_series_loading"
command -v dcm2niix >/dev/null || { echo "dcm2niix is not installed" >&2; exit 1; }

work=$(mktemp -d /dev/shm/vlbench-fmri-XXXXXX)
trap 'rm -rf "$work"' EXIT
series="$work/series"
"$bench" --make-fmri "$series" 2>/dev/null
mkdir -p "$work/d2n" "$work/vl"

source "$(dirname "$0")/../timing.sh"

runDcm2niix() {
  rm -f "$work"/d2n/*
  dcm2niix -z n -b y -f bold -o "$work/d2n" "$series" >/dev/null 2>&1
}
runVlview() { "$vlview" --export-nifti "$work/vl/bold.nii" "$series" >/dev/null 2>&1; }
timed() { local start; start=$(now); "$@"; elapsed "$start"; }

runDcm2niix; runVlview
for ((i = 0; i < runs; i++)); do
  timed runDcm2niix >>"$work/d2n.txt"
  timed runVlview >>"$work/vl.txt"
done

d2n=$(median <"$work/d2n.txt")
vl=$(median <"$work/vl.txt")
printf 'runs      %d (load average %s)\n' "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '4D .nii   dcm2niix %.3f s   vlview %.3f s   (%s x; goal at most 0.50)\n' "$d2n" "$vl" "$(ratio "$vl" "$d2n")"

if /usr/bin/python3 -c 'import nibabel' 2>/dev/null; then
  /usr/bin/python3 - "$work/vl/bold.nii" "$work/d2n/bold.nii" <<'PY'
import sys, numpy as np, nibabel as nib
a = nib.as_closest_canonical(nib.load(sys.argv[1]))
b = nib.as_closest_canonical(nib.load(sys.argv[2]))
print('shapes  ', a.shape, b.shape)
print('TR      ', a.header['pixdim'][4], b.header['pixdim'][4])
same = a.shape == b.shape and np.array_equal(np.asarray(a.dataobj), np.asarray(b.dataobj))
print('voxels  ', 'same' if same else 'DIFFER')
print('affines ', 'within 1e-3 mm' if np.allclose(a.affine, b.affine, atol=1e-3, rtol=0) else 'DIFFER')
PY
fi
