#!/usr/bin/env bash
# C-GET of one CT series from a private Orthanc: vlview --pacs-get beside
# DCMTK's getscu, run after run on the same archive, medians and their ratio.
#
#   bench/net/compare_getscu.sh [SERIES_DIR] [RUNS]
#
# SERIES_DIR defaults to /dev/shm/vlbench-ct-463, made with
# build/bench/volumes/bench_series_loading --make-series when missing.
# VLVIEW defaults to build/app/vlview. Runs itself inside with-orthanc.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [[ -z "${VL_ORTHANC_DICOM:-}" ]]; then
  exec bash "$root/tests/net/with-orthanc.sh" bash "$0" "$@"
fi

series=${1:-/dev/shm/vlbench-ct-463}
runs=${2:-5}
vlview=${VLVIEW:-$root/build/app/vlview}
if [[ ! -d "$series" ]]; then
  "$root/build/bench/volumes/bench_series_loading" --make-series "$series" >/dev/null
fi
command -v getscu >/dev/null || { echo "getscu (package dcmtk) is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vl-getscu.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Upload, a few files at a time.
find "$series" -type f -print0 |
  xargs -0 -P 4 -I{} curl -sf -o /dev/null -X POST --data-binary @{} "$VL_ORTHANC_REST/instances"
study=$(curl -sf "$VL_ORTHANC_REST/studies?expand" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["MainDicomTags"]["StudyInstanceUID"])')
count=$(find "$series" -type f | wc -l)
echo "series: $count files, $(du -sh "$series" | cut -f1), study $study"

seconds() { python3 -c 'import sys,time; print(f"{time.time():.6f}")'; }
elapsed() {
  local start end
  start=$(seconds)
  "$@" >/dev/null 2>&1 || echo "warning: $1 exited non-zero" >&2
  end=$(seconds)
  python3 -c "print(f'{$end - $start:.3f}')"
}

vl=() dc=()
for run in $(seq 1 "$runs"); do
  rm -rf "$work/vl" "$work/dc" && mkdir -p "$work/dc"
  vl+=("$(elapsed "$vlview" --pacs-get "$VL_ORTHANC_DICOM" --study "$study" --to "$work/vl")")
  files_vl=$(find "$work/vl" -name '*.dcm' | wc -l)
  dc+=("$(elapsed getscu -aet VLVIEW -aec ORTHANC -k QueryRetrieveLevel=STUDY -k StudyInstanceUID="$study" \
    -od "$work/dc" 127.0.0.1 4242)")
  files_dc=$(find "$work/dc" -type f | wc -l)
  echo "run $run: vlview ${vl[-1]} s ($files_vl files), getscu ${dc[-1]} s ($files_dc files)"
done

python3 - "${vl[*]}" "${dc[*]}" <<'PY'
import statistics, sys
vl = [float(x) for x in sys.argv[1].split()]
dc = [float(x) for x in sys.argv[2].split()]
mv, md = statistics.median(vl), statistics.median(dc)
print(f"median: vlview --pacs-get {mv:.3f} s, getscu {md:.3f} s, ratio {mv / md:.2f} (goal <= 1.2)")
PY
