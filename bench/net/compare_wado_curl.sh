#!/usr/bin/env bash
# WADO-RS retrieve of the 463-slice CT series: curl fetching the multipart
# response to one file versus the DICOMweb client parsing the same stream as
# it arrives and filing each instance, side by side in one run.
#
#   bench/net/compare_wado_curl.sh [BUILD_DIR] [SERIES_DIR] [RUNS]
#
# Runs itself beside a private Orthanc (tests/net/with-orthanc.sh), uploads
# the series (made with bench_series_loading --make-series when SERIES_DIR
# does not hold one), then alternates the two RUNS times. Prints each run,
# the medians and the ratio client / curl (goal: at most 1.2).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
series=${2:-/dev/shm/vlbench-ct-463}
runs=${3:-7}

if [[ -z "${VL_ORTHANC_WEB:-}" ]]; then
  exec bash "$root/tests/net/with-orthanc.sh" bash "$0" "$build" "$series" "$runs"
fi

client="$build/bench/net/bench_wado_retrieve"
[[ -x "$client" ]] || { echo "build bench_wado_retrieve first (cmake --build $build --target bench_wado_retrieve)" >&2; exit 1; }
if ! compgen -G "$series/*.dcm" >/dev/null; then
  mkdir -p "$series"
  "$build/bench/volumes/bench_series_loading" --make-series "$series"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vl-wado-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "uploading $(ls "$series"/*.dcm | wc -l) instances from $series"
ls "$series"/*.dcm | xargs -P 2 -I{} curl -sf -o /dev/null -H 'Expect:' -X POST --data-binary @{} \
  "$VL_ORTHANC_REST/instances"
study=$(dcmdump -s +P 0020,000d "$(ls "$series"/*.dcm | head -1)" | sed 's/.*\[\(.*\)\].*/\1/')
echo "study $study"

source "$(dirname "$0")/../timing.sh"
accept='Accept: multipart/related; type="application/dicom"; transfer-syntax=*'
time_curl() {
  local t0 t1
  t0=$(now)
  curl -sf -H "$accept" "$VL_ORTHANC_WEB/studies/$study" -o "$work/stream"
  t1=$(now)
  curl_bytes=$(stat -c %s "$work/stream")
  rm -f "$work/stream"
  curl_time=$(awk "BEGIN {print $t1 - $t0}")
}
time_client() {
  local t0 t1
  t0=$(now)
  client_report=$("$client" "$VL_ORTHANC_WEB" "$study" "$work/dir")
  t1=$(now)
  client_files=$(ls "$work/dir" | wc -l)
  rm -rf "$work/dir"
  client_time=$(awk "BEGIN {print $t1 - $t0}")
}
time_curl # warm the archive's storage once before timing either side
curl_times=() client_times=()
for run in $(seq 1 "$runs"); do
  # Alternate who goes first, so neither always meets a cache the other warmed.
  if (( run % 2 )); then time_curl; time_client; else time_client; time_curl; fi
  curl_times+=("$curl_time") client_times+=("$client_time")
  printf 'run %d: curl %.3f s (%d bytes)  client %.3f s (%d files) %s\n' "$run" "$curl_time" "$curl_bytes" \
    "$client_time" "$client_files" "$client_report"
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
mc=$(median "${curl_times[@]}") mv=$(median "${client_times[@]}")
printf 'median: curl %.3f s, client %.3f s, ratio %.2f (goal <= 1.2)\n' "$mc" "$mv" "$(awk "BEGIN {print $mv / $mc}")"
