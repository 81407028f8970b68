#!/usr/bin/env bash
# Runs the slice-reader fuzzer for a bounded time: fuzz/run.sh BUILD_DIR SECONDS
# Seeds come from the test fixtures; files under fuzz/regressions (inputs that
# once crashed) are replayed first. A crash, leak, timeout or out-of-memory
# fails the run and leaves the input in BUILD_DIR/fuzz-artifacts.
set -euo pipefail
build=${1:?build folder}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-work"
rm -rf "$work" && mkdir -p "$work/seeds" "$work/corpus" "$build/fuzz-artifacts"
"$build/fuzz/fuzz_seeds" "$work/seeds"
if compgen -G "$here/regressions/*" >/dev/null; then
  "$build/fuzz/fuzz_dicom_file" -runs=0 "$here/regressions"
fi
"$build/fuzz/fuzz_dicom_file" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=6144 \
  -malloc_limit_mb=6144 -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$build/fuzz-artifacts/" "$work/corpus" "$work/seeds"
