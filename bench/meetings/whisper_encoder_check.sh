#!/usr/bin/env bash
# whisper.cpp as the application builds it against whisper.cpp as it builds
# itself: the encoder over a 30-second window on one thread, with a model of
# ggml-base.en's shape (tests/meetings/shaped_whisper_model.py), in a process
# started for each run (whisper_encoder_pass.cpp) that encodes the window
# three times: a pass's CPU time (every thread of the process, from the
# pass's start to its end; the least of the three, the one other work on the
# machine disturbed least), and, from exec, the process's CPU time (the
# model's load and the mel spectrogram included) and its peak resident
# memory. The two run alternately, `runs` times each (3); the figure is the
# worst of the runs' ratios of a pass's CPU time, ours over theirs, and the
# goal is at most 1.10 (the whole process's ratio is printed beside it: the
# load reads the same file with the same code either way).
#
#   bench/meetings/whisper_encoder_check.sh [build folder] [runs] [--check]
#
# whisper.cpp's own build is made from the same tree, third_party/whisper.cpp,
# by its own CMake (bench/meetings/whisper_reference) as a package of it would
# be: Release (-O3), ggml's portable instruction sets (GGML_NATIVE off) and
# its llamafile kernels (GGML_LLAMAFILE on), into <build>/whisper-reference.
# --check exits 1 when the goal is missed; first it measures a known-bad
# build the same way, whisper.cpp's RelWithDebInfo (-O2) without llamafile's
# kernels (<build>/whisper-known-bad), and exits 2 unless that misses the goal.
# To measure a small, busy machine, pin it: taskset -c 0,1 ... beside
# stress-ng --cpu 2 --taskset 0,1.
set -euo pipefail
build=""
runs=""
check=0
for argument in "$@"; do
  case "$argument" in
    --check) check=1 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) if [ -z "$build" ]; then build="$argument"; else runs="$argument"; fi ;;
  esac
done
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${build:-build}" && pwd)"
runs="${runs:-3}"
goal="1.10"

cmake --build "$build" --target kavro_whisper_encoder_pass kavro_shaped_whisper_model >/dev/null
ours="$build/bench/meetings/kavro_whisper_encoder_pass"
model="$build/tests/meetings/shaped-ggml-base.en.bin"
[ -x "$ours" ] && [ -f "$model" ] || { echo "missing $ours or $model" >&2; exit 1; }

compiler() { sed -n "s/^CMAKE_$1_COMPILER:FILEPATH=//p" "$build/CMakeCache.txt"; }
# whisper.cpp's own build of the tree into $1, with its CMake's options $2...
their_build() {
  local folder="$1"
  shift
  cmake -S "$top/bench/meetings/whisper_reference" -B "$folder" -G Ninja \
    -DCMAKE_C_COMPILER="$(compiler C)" -DCMAKE_CXX_COMPILER="$(compiler CXX)" "$@" >/dev/null
  cmake --build "$folder" --target whisper_encoder_pass >/dev/null
  echo "$folder/whisper_encoder_pass"
}
theirs="$(their_build "$build/whisper-reference" -DCMAKE_BUILD_TYPE=Release -DGGML_NATIVE=OFF -DGGML_LLAMAFILE=ON)"

# CPU-seconds (user + system, from exec to exit) and peak resident MB of the
# process, and the CPU-seconds of its least costly pass.
measure() {
  python3 - "$@" <<'PY'
import os, subprocess, sys
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, text=True)
out = child.stdout.read()
_, status, usage = os.wait4(child.pid, 0)
if status != 0:
    sys.exit("%s failed: %s" % (sys.argv[1], out))
passes = [float(value) for value in out.split(":")[1].split()]
print("%.3f %d %.3f" % (usage.ru_utime + usage.ru_stime, usage.ru_maxrss // 1024, min(passes)))
PY
}
ratio() { python3 -c "print('%.3f' % ($1 / $2))"; }
within_goal() { python3 -c "import sys; sys.exit(0 if $1 <= $goal else 1)"; }

# Alternates runs of $1 and theirs; prints each, and sets worst (the worst ratio).
compare() {
  local label="$1" program="$2" run mine reference
  worst="0"
  for run in $(seq 1 "$runs"); do
    reference=($(measure "$theirs" "$model" 3 1))
    mine=($(measure "$program" "$model" 3 1))
    local r
    r="$(ratio "${mine[2]}" "${reference[2]}")"
    echo "  run $run: $label ${mine[2]} CPU-s a pass (the process ${mine[0]} CPU-s from exec," \
      "${mine[1]} MB); whisper.cpp's own build ${reference[2]} CPU-s (${reference[0]} CPU-s, ${reference[1]} MB);" \
      "ratio $r (the process $(ratio "${mine[0]}" "${reference[0]}"))"
    worst="$(python3 -c "print(max($worst, $r))")"
  done
}

echo "whisper.cpp $(cut -d' ' -f1 "$top/third_party/whisper-release.txt"), one encoder pass of a 30-second window," \
  "one thread, $(nproc) processors for this run, load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$check" = 1 ]; then
  bad="$(their_build "$build/whisper-known-bad" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGGML_NATIVE=OFF -DGGML_LLAMAFILE=OFF)"
  echo "known-bad sample: whisper.cpp's own build at -O2 without llamafile's kernels"
  compare "known-bad build" "$bad"
  if within_goal "$worst"; then
    echo "the check passes a known-bad build (worst ratio $worst): the instrument cannot fail" >&2
    exit 2
  fi
  echo "known-bad sample flagged: worst ratio $worst (goal <= $goal)"
fi
echo "the application's build against whisper.cpp's own:"
compare "the application's build" "$ours"
verdict="met"
within_goal "$worst" || verdict="NOT met"
echo "worst of $runs: ratio $worst (goal <= $goal): $verdict"
[ "$check" = 0 ] || [ "$verdict" = "met" ]
