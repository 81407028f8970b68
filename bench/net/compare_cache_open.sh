#!/usr/bin/env bash
# Opening a study from the archive cache beside opening the same files as a
# folder: vlview --export-raw NODE --study UID (found complete in the cache,
# no network round trip) against vlview --export-raw FOLDER, run in
# alternating pairs, medians and their ratio (goal: 1, as fast as a folder).
#
#   bench/net/compare_cache_open.sh [SERIES_DIR] [RUNS]
#
# SERIES_DIR defaults to /dev/shm/vlbench-ct-463 (made with
# build/bench/volumes/bench_series_loading --make-series when missing).
# VLVIEW defaults to build/app/vlview. Runs itself inside with-orthanc.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [[ -z "${VL_ORTHANC_DICOM:-}" ]]; then
  exec bash "$root/tests/net/with-orthanc.sh" bash "$0" "$@"
fi

series=${1:-/dev/shm/vlbench-ct-463}
runs=${2:-7}
vlview=${VLVIEW:-$root/build/app/vlview}
if [[ ! -d "$series" ]]; then
  "$root/build/bench/volumes/bench_series_loading" --make-series "$series" >/dev/null
fi

work=$(mktemp -d /dev/shm/vl-cache-open.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"

find "$series" -type f -print0 |
  xargs -0 -P 4 -I{} curl -sf -o /dev/null -X POST --data-binary @{} "$VL_ORTHANC_REST/instances"
study=$(curl -sf "$VL_ORTHANC_REST/studies?expand" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["MainDicomTags"]["StudyInstanceUID"])')
"$vlview" --pacs-get "$VL_ORTHANC_WEB" --study "$study" >"$work/get.json" 2>/dev/null
folder=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["dir"])' "$work/get.json")
echo "cached: $(find "$folder" -name '*.dcm' | wc -l) files in $folder"

seconds() { date +%s.%N; }
elapsed() {
  local start
  start=$(seconds)
  "$@" >/dev/null 2>&1 || echo "warning: $* exited non-zero" >&2
  awk -v end="$(seconds)" -v start="$start" 'BEGIN { printf "%.3f", end - start }'
}

cached=() plain=()
for run in $(seq 1 "$runs"); do
  cached+=("$(elapsed "$vlview" --export-raw "$work/cached.raw" "$VL_ORTHANC_WEB" --study "$study")")
  plain+=("$(elapsed "$vlview" --export-raw "$work/plain.raw" "$folder")")
  echo "run $run: from the cache ${cached[-1]} s, as a folder ${plain[-1]} s"
done
cmp -s "$work/cached.raw" "$work/plain.raw" || echo "warning: the two volumes differ" >&2

python3 - "${cached[*]}" "${plain[*]}" <<'PY'
import statistics, sys
c = [float(x) for x in sys.argv[1].split()]
p = [float(x) for x in sys.argv[2].split()]
mc, mp = statistics.median(c), statistics.median(p)
print(f"median: from the cache {mc:.3f} s, as a folder {mp:.3f} s, ratio {mc / mp:.2f} (goal about 1)")
PY
