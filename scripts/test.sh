#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen).
#   KAVRO_SANITIZE=address,undefined scripts/test.sh   runs the suite under the sanitizers
#   KAVRO_JOBS=3 scripts/test.sh                        at most three build jobs and tests at once
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build_dir="build"
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ -n "${KAVRO_SANITIZE:-}" ]; then
  build_dir="build-sanitize"
  cmake_args+=(-DKAVRO_SANITIZE="${KAVRO_SANITIZE}" -DKAVRO_BUILD_BENCHMARKS=OFF)
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# KAVRO_JOBS caps build jobs and parallel tests on a shared machine.
jobs="${KAVRO_JOBS:-$(nproc)}"

cmake -S . -B "$build_dir" "${cmake_args[@]}"
# kavro_header_check: every header of src/ compiles on its own.
cmake --build "$build_dir" --parallel "$jobs" --target all kavro_header_check

export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --parallel "$jobs" --timeout 300
