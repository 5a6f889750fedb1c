#!/usr/bin/env bash
# Installs what is missing (scripts/deps.sh test), builds, and runs every test (offscreen).
#   KAVRO_SANITIZE=address,undefined scripts/test.sh   runs the suite under the sanitizers
#   KAVRO_SANITIZE=thread scripts/test.sh              ... or under ThreadSanitizer (build-tsan; see README)
#   KAVRO_JOBS=3 scripts/test.sh                        at most three build jobs (and six tests) at once
#   KAVRO_TEST_JOBS=4 scripts/test.sh                   at most four tests at once
#   KAVRO_CMAKE_ARGS="-DKAVRO_DEBUG_INFO=none" ...      extra settings for the build (.ci/run sets its own)
set -euo pipefail
cd "$(dirname "$0")/.."
top="$PWD"

# Each phase says what it cost as it ends (its processes' CPU time and the
# wall time), so a run's log shows where its time went.
phase() {
  local name="$1"
  shift
  local TIMEFORMAT="test.sh: $name: %R s wall, %U s user + %S s system CPU"
  time "$@"
}

phase "packages" scripts/deps.sh test

build_dir="build"
# scripts/run.sh builds the same tree without them.
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_BUILD_TESTS=ON -DKAVRO_BUILD_BENCHMARKS=ON)
read -r -a extra_cmake_args <<< "${KAVRO_CMAKE_ARGS:-}"
cmake_args+=("${extra_cmake_args[@]}")
# Every header compiling on its own is checked by the clang pass below, at
# about half the cost of compiling each with GCC; the sanitizer builds, which
# have no clang pass, compile them (kavro_header_check).
targets=(all)
ctest_args=()
if [ -n "${KAVRO_SANITIZE:-}" ]; then
  build_dir="build-sanitize"
  targets+=(kavro_header_check)
  if [ "${KAVRO_SANITIZE}" = thread ]; then
    # ThreadSanitizer runs the modules that hand work between threads (see README).
    build_dir="build-tsan"
    modules=(foundation platform platform_linux storage llm mediator meetings meetings_pulse context
      summarization chat models ui_search)
    targets=("${modules[@]/#/kavro_}")
    targets=("${targets[@]/%/_tests}")
    ctest_args=(-L "^($(IFS='|'; echo "${modules[*]}"))\$")
  fi
  cmake_args+=(-DKAVRO_SANITIZE="${KAVRO_SANITIZE}" -DKAVRO_BUILD_BENCHMARKS=OFF)
  # The sanitizer's runtime takes over dlopen, so a library a test program
  # loads by name (the PDF page reader) is looked for with the runtime's run
  # path, not the program's: the folder the application's libraries are built
  # into is named here instead.
  export LD_LIBRARY_PATH="$PWD/$build_dir/src/libexec/kavro${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  # die_after_fork=0: tests start child processes (QProcess) once threads run.
  # ignore_noninstrumented_modules=1: memory calls made inside Qt, GLib, libpulse and
  # the other libraries not built for the sanitizer are not checked: their locks are
  # invisible to it, so each of their hand-offs would read as a race (ours are marked
  # in our code; see README).
  export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$PWD/tests/tsan.supp:second_deadlock_stack=1:die_after_fork=0:ignore_noninstrumented_modules=1}"
fi

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# KAVRO_JOBS caps build jobs and parallel tests on a shared machine.
jobs="${KAVRO_JOBS:-$(nproc)}"
# Many tests wait rather than compute: a screenshot look sits through its
# pages' animations and keeps about a quarter of a core busy over its run, and
# the desktop-session, audio and loopback tests wait on other processes. Twice
# as many tests as cores keep the cores busy on a small machine.
test_jobs="${KAVRO_TEST_JOBS:-$((jobs * 2))}"

build_args=()
if [ -z "${KAVRO_SANITIZE:-}" ]; then
  # Two definitions of one name across the application's libraries fail its
  # link: the build compiles them once, to fat objects, and the application's
  # link is checked from them (KAVRO_CHECK_APP_ODR). Each test program would
  # merge every library again, at many times the cost, so those are left to
  # scripts/odr_check.sh by hand.
  build_args+=(-DKAVRO_CHECK_APP_ODR=ON)
fi

phase "configuring" cmake -S . -B "$build_dir" "${cmake_args[@]}" "${build_args[@]}"
phase "the build" cmake --build "$build_dir" --parallel "$jobs" --target "${targets[@]}"
# Code that only GCC accepts fails here: clang parses every source as built,
# and every header of src/ on its own.
if [ -z "${KAVRO_SANITIZE:-}" ]; then
  phase "clang's parse" scripts/clang_check.py "$build_dir" "$jobs"
  # A program built by clang runs against Debian's libraries, built by GCC:
  # the desktop backends' tests (QCoro awaiting processes and D-Bus calls) are
  # built with clang too, and run after the suite (about 2 minutes of CPU),
  # and so are the store's, whose distance code is chosen per instruction set
  # (clang once compiled it for AVX-512 alone). whisper.cpp's and ggml's
  # libraries are built too: their folder has flags of its own that only clang
  # may reject (it once did: "-ts"). Building the whole application with clang
  # as well would take CI on two cores past its budget.
  phase "configuring with clang" env CC=clang CXX=clang++ \
    cmake -S . -B build-clang "${cmake_args[@]}" -DKAVRO_BUILD_BENCHMARKS=OFF
  phase "the clang build" cmake --build build-clang --parallel "$jobs" \
    --target kavro_platform_linux_tests kavro_storage_tests kavro_whisper
fi

# The suite runs in a network namespace of its own (scripts/isolated.sh).
source scripts/isolated.sh

# A failing suite still leaves the clang-built tests to run: the run ends
# with both results.
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
suite=0
phase "the suite" isolated ctest --output-on-failure --parallel "$test_jobs" --timeout 300 "${ctest_args[@]}" ||
  suite=$?
# LeakSanitizer's own tracer now and then crashes as a program with many
# threads ends ("Tracer caught signal 11"): the tool failed, not the test, and
# a second run does not meet it. When every failed test failed that way alone,
# those tests run once more; any other failure stands as it is.
if [ -n "${KAVRO_SANITIZE:-}" ] && [ "$suite" -ne 0 ]; then
  crashed="$("$top/scripts/failed_tests.py" --tool-crashes "$top/$build_dir")"
  if [ -n "$crashed" ]; then
    echo "test.sh: LeakSanitizer itself crashed as $crashed ended: they run once more" >&2
    suite=0
    phase "the tests LeakSanitizer crashed in, again" isolated ctest --output-on-failure --timeout 300 \
      -R "$crashed" || suite=$?
  fi
fi
clang_suite=0
if [ -z "${KAVRO_SANITIZE:-}" ]; then
  cd "$top/build-clang"
  phase "the clang-built tests" isolated ctest --output-on-failure --parallel "$test_jobs" --timeout 300 \
    -L '^(platform_linux|storage)$' || clang_suite=$?
fi
if [ "$suite" -ne 0 ] || [ "$clang_suite" -ne 0 ]; then
  outcome() { if [ "$1" -eq 0 ]; then echo passed; else echo "failed (ctest exit status $1)"; fi; }
  echo "test.sh: the suite $(outcome "$suite")" >&2
  [ -n "${KAVRO_SANITIZE:-}" ] || echo "test.sh: the clang-built tests $(outcome "$clang_suite")" >&2
  # A log cut to its tail (CI's) still says why: each failed test's failing
  # assertions, a few lines each, come last.
  cd "$top"
  [ "$suite" -eq 0 ] || scripts/failed_tests.py "$build_dir" "the suite" >&2 || true
  [ "$clang_suite" -eq 0 ] || scripts/failed_tests.py build-clang "the clang-built tests" >&2 || true
  exit 1
fi
