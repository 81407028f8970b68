#!/usr/bin/env bash
# Wall time of `vlview --movie --cine` on the sample volume (512 x 512 x 463):
# every slice drawn offscreen (Xvfb, Mesa's software renderer) and encoded
# with libx264 (preset veryfast, crf 18, x264's own threads) into an MP4 in
# /dev/shm, so the disc does not count. Prints each run's seconds and the
# median, the whole process included (loading the volume, starting Qt and GL).
#
#   bench/render/time-movie.sh BUILD_DIR [RUNS] [SIZE]
set -euo pipefail
build=${1:?usage: time-movie.sh BUILD_DIR [RUNS] [SIZE]}
runs=${2:-5}
size=${3:-512x512}
out=/dev/shm/vlview-movie-bench.mp4
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  build=$1; runs=$2; size=$3; out=$4
  times=()
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    line=$("$build/app/vlview" --movie "$out" --cine --size "$size" 2>/dev/null)
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    times+=("$t")
    echo "run $((i + 1)): ${t} s  $line"
  done
  median=$(printf "%s\n" "${times[@]}" | sort -n | awk "{ a[NR] = \$1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }")
  echo "median of $runs runs: ${median} s for a $size cine"
' _ "$build" "$runs" "$size" "$out"
rm -f "$out"
