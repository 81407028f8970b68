#!/usr/bin/env bash
# Builds vlview and runs every test: the full build (GL drawing tests with no
# display through EGL where it works, window tests under Xvfb),
# then the Qt-free libraries' tests (core, volume, DICOM, formats, network,
# codec) under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the threaded loading, DICOM, NRRD and renderer-state tests under
# ThreadSanitizer (in-process: the threads the command-line modes start are
# the stack loader's, the header scanner's and the NIfTI writer's, which these
# tests drive directly), then the fuzzers for a bounded time each.
#
# Each configuration builds only the targets its tests need. Where ccache is
# installed, every build goes through it, keyed on paths relative to this
# checkout, so a second run on the same machine (another clone included)
# compiles only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The window tests' platform; the drawing tests that need no display take
# this and DISPLAY away in their CTest environment.
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=xcb

jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
started=$SECONDS
phase() { echo "== $* ($((SECONDS - started)) s so far)"; }

phase "build and test (release)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build build
# Independent test processes run side by side: most of them wait on files,
# child processes or a private archive as much as they compute.
ctest --test-dir build --output-on-failure --timeout 600 -j "$((jobs + 1))"

phase "Qt-free libraries' tests under ASan + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVLVIEW_SANITIZE=ON -DVLVIEW_GUI=OFF -DVLVIEW_BENCH=OFF "${launcher[@]}"
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --timeout 900 -j "$((jobs + 1))"

phase "loading, DICOM, NRRD and renderer-state tests under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLVIEW_TSAN=ON -DVLVIEW_BENCH=OFF "${launcher[@]}"
cmake --build build-tsan --target dicom_tests volume_tests formats_tests render_state_tests loading_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan-qt.supp"
build-tsan/tests/dicom/dicom_tests --gtest_brief=1
build-tsan/tests/volume/volume_tests --gtest_brief=1
build-tsan/tests/formats/formats_tests --gtest_brief=1
build-tsan/tests/render/render_state_tests --gtest_brief=1
build-tsan/tests/loading/loading_tests --gtest_brief=1
unset TSAN_OPTIONS

if [[ -f fuzz/CMakeLists.txt ]]; then
  phase "fuzzing the slice reader and header scan, the NRRD header reader, NIfTI reading, the multipart reader, the CSA header reader and the overlay readers (about 45 s each)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVLVIEW_FUZZ=ON -DVLVIEW_GUI=OFF -DVLVIEW_BENCH=OFF "${launcher[@]}"
  cmake --build build-fuzz --target fuzz_dicom_file fuzz_nrrd_header fuzz_nifti_file fuzz_multipart fuzz_csa_header \
    fuzz_htj2k_codestream fuzz_overlay_file fuzz_label_map fuzz_seeds
  bash fuzz/run.sh build-fuzz 45 "$jobs"
fi
phase "all tests passed"
