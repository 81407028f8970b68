#!/usr/bin/env bash
# `vlview --export-plane` beside numpy on the sample volume (512 x 512 x 463,
# int16): a thin plane and slabs of 20 planes (max, min, mean), axial and
# coronal. Each run is a whole process on either side: reading the 243 MB
# volume, working out the plane, writing it. The outputs must be identical
# byte for byte; the script stops at the first difference. Prints the median
# wall time of RUNS runs of each (after one warm-up run, not counted) and the
# ratio numpy / vlview.
#
# usage: bench/volumes/compare_slab_numpy.sh [BUILD_DIR] [RUNS]
# numpy (python3-numpy) is a benchmark-only peer; it is installed when missing.
set -euo pipefail
build=${1:-build}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
vlview="$build/app/vlview"
raw="$build/app/512x512x463-16U.raw"
peer="$here/slab_numpy.py"
# Debian's interpreter, the one python3-numpy installs for (another python3
# may come first on PATH).
python=${PYTHON:-/usr/bin/python3}

if ! "$python" -c 'import numpy' 2>/dev/null; then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends python3-numpy >/dev/null
fi
[[ -f "$raw" ]] || { echo "no sample volume at $raw: build vlview first" >&2; exit 1; }

work=$(mktemp -d /dev/shm/vlbench-slab-XXXXXX)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/../timing.sh"

runVlview() { # plane index [slab]
  "$vlview" --export-plane "$work/vlview.raw" --plane "$1" --index "$2" ${3:+--slab "$3"} >/dev/null
}
runNumpy() { "$python" "$peer" "$raw" "$work/numpy.raw" "$@"; }

printf '%-10s %-9s %12s %12s %8s\n' plane slab "vlview s" "numpy s" ratio
for plane in axial coronal; do
  index=$([[ $plane == axial ]] && echo 231 || echo 256)
  for slab in "" max:20 min:20 mean:20; do
    runVlview "$plane" "$index" "$slab"
    runNumpy "$plane" "$index" $slab
    if ! cmp -s "$work/vlview.raw" "$work/numpy.raw"; then
      echo "$plane ${slab:-thin}: vlview and numpy differ" >&2
      exit 1
    fi
    rm -f "$work"/v.txt "$work"/n.txt
    for ((i = 0; i < runs; i++)); do
      start=$(now); runVlview "$plane" "$index" "$slab"; elapsed "$start" >>"$work/v.txt"
      start=$(now); runNumpy "$plane" "$index" $slab; elapsed "$start" >>"$work/n.txt"
    done
    v=$(median <"$work/v.txt"); n=$(median <"$work/n.txt")
    printf '%-10s %-9s %12.3f %12.3f %8.2f\n' "$plane" "${slab:-thin}" "$v" "$n" \
      "$(awk -v a="$n" -v b="$v" 'BEGIN { print a / b }')"
  done
done
