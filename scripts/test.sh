#!/usr/bin/env bash
# Builds vlview and runs every test: the full build (GL drawing tests with no
# display through EGL where it works, window tests under Xvfb),
# then the model and codec tests under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the loading, NRRD and renderer-state tests under ThreadSanitizer,
# then the fuzzers for a bounded time each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The window tests' platform; the drawing tests that need no display take
# this and DISPLAY away in their CTest environment.
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=xcb

echo "== build and test (release with debug info)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600

echo "== model and codec tests under ASan + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVLVIEW_SANITIZE=ON -DVLVIEW_GUI=OFF -DVLVIEW_BENCH=OFF
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --timeout 900

echo "== loading, NRRD and renderer-state tests under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLVIEW_TSAN=ON -DVLVIEW_BENCH=OFF
cmake --build build-tsan --target volume_tests formats_tests render_state_tests loading_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan-qt.supp"
build-tsan/tests/volume/volume_tests
build-tsan/tests/formats/formats_tests
build-tsan/tests/render/render_state_tests
# The tests that run vlview as a child go on their own: after a process that
# has threads forks, ThreadSanitizer stops the test process at the next thread
# it starts, and the loading tests start many.
build-tsan/tests/loading/loading_tests --gtest_filter='-ExportRaw.*:ExportPlane.*:DumpCommand.*:ExportNifti.*:MultiFrameCli.*:DeidentifyCommand.*'
build-tsan/tests/loading/loading_tests --gtest_filter='ExportRaw.*:ExportPlane.*:DumpCommand.*:ExportNifti.*:MultiFrameCli.*:DeidentifyCommand.*'
unset TSAN_OPTIONS

if [[ -f fuzz/CMakeLists.txt ]]; then
  echo "== fuzzing the slice reader, the NRRD header reader, NIfTI reading and the multipart reader (about 45 s each)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVLVIEW_FUZZ=ON -DVLVIEW_GUI=OFF -DVLVIEW_BENCH=OFF
  cmake --build build-fuzz --target fuzz_dicom_file fuzz_nrrd_header fuzz_nifti_file fuzz_multipart fuzz_seeds
  bash fuzz/run.sh build-fuzz 45
fi
echo "== all tests passed"
