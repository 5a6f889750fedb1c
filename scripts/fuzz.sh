#!/usr/bin/env bash
# Builds the whole tree with clang (ASan + UBSan, coverage for libFuzzer) and
# runs the libFuzzer harnesses of fuzz/.
#   scripts/fuzz.sh                    lists the harnesses
#   scripts/fuzz.sh TARGET SECONDS     fuzzes one harness for SECONDS
#   scripts/fuzz.sh all SECONDS        fuzzes every harness in turn, SECONDS each
#   scripts/fuzz.sh seeds              runs every harness over its committed seeds only
# The growing corpus lives in build-fuzz/corpus/TARGET, next to the committed
# seeds in fuzz/corpus/TARGET; inputs that break a property or crash are saved
# in build-fuzz/artifacts/TARGET/. FUZZ_JOBS sets the build's parallelism.
# Every library and program is built, not only what the harnesses link, so
# code that only clang refuses shows here. CI runs the seeds without clang:
# the ordinary build's kavro_fuzz_seeds, as the tests fuzz_seeds.*.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(json_columns summary_rows date_text event_framer wire_records chunker classifier_model domain_extractor
  html_text timed_text chat_history backend_records)
build_dir="build-fuzz"

usage() {
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  echo "harnesses: ${targets[*]}"
}

if [ $# -eq 0 ]; then
  usage
  exit 0
fi

mode="$1"
seconds="${2:-}"
case "$mode" in
  seeds) selected=("${targets[@]}") ;;
  all) selected=("${targets[@]}") ;;
  *)
    if [[ ! " ${targets[*]} " == *" $mode "* ]]; then
      echo "unknown harness: $mode" >&2
      usage >&2
      exit 2
    fi
    selected=("$mode")
    ;;
esac
if [ "$mode" != "seeds" ] && ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "say for how many seconds: scripts/fuzz.sh $mode SECONDS" >&2
  exit 2
fi

scripts/deps.sh
compiler="$(command -v clang++-14 || command -v clang++ || true)"
if [ -z "$compiler" ]; then
  echo "the harnesses need clang (scripts/deps.sh installs it)" >&2
  exit 1
fi

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# The precompiled headers are made for gcc's build; clang parses the headers
# itself. The tests are gcc's: they are left out.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" \
  -DKAVRO_BUILD_FUZZERS=ON -DKAVRO_SANITIZE=address,undefined -DKAVRO_CHECK_ODR=OFF \
  -DKAVRO_BUILD_TESTS=OFF -DKAVRO_BUILD_BENCHMARKS=OFF -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
cmake --build "$build_dir" --parallel "${FUZZ_JOBS:-$(nproc)}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

status=0
for target in "${selected[@]}"; do
  seeds="fuzz/corpus/$target"
  program="$build_dir/fuzz/kavro_fuzz_$target"
  if [ "$mode" = "seeds" ]; then
    echo "== $target: seeds"
    files=("$seeds"/*)
    "$program" -runs=0 "${files[@]}" >"$build_dir/$target.seeds.log" 2>&1 || {
      tail -n 40 "$build_dir/$target.seeds.log"
      status=1
    }
    continue
  fi
  corpus="$build_dir/corpus/$target"
  artifacts="$build_dir/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  echo "== $target: fuzzing for $seconds s"
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" "$seeds" 2>&1 | tee "$build_dir/$target.log" | grep -E "^#[0-9]+[[:space:]]+(INITED|DONE)|stat::|ERROR|property broken|SUMMARY" || true
  if grep -qE "ERROR: |property broken|SUMMARY: " "$build_dir/$target.log"; then
    status=1
  fi
done
exit "$status"
