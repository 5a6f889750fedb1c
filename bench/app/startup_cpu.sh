#!/usr/bin/env bash
# Start-up cost of the application as a user meets it: the CPU time of its
# own process (every thread), counted from exec, so the dynamic loader's work
# and the libraries' initialisers before main() are in, and other work on a
# loaded machine is not. Goals:
#   kavro --version (the command answers it, the application is not started) <= 60 ms
#   the first window painted (a new user, a returning user)      <= 300 ms
#   the start-up task begun                                      <= 500 ms
#   a second start's question (whether to open another instance) <= 150 ms
# Kavro logs the moments itself ("Start-up: first window painted after ...
# ms of CPU", read from the process's CPU clock; for a second start, its
# first window is the question); `kavro --version` is timed by its exit
# status's resource use. The wall time is printed for information only.
#
# Each launch has a private HOME, a virtual desktop of its own (Xvfb and a
# session bus) and, where the system allows it, a network namespace with
# loopback alone, so nothing Kavro looks up at start leaves the machine. The
# second start asks a returning user's running instance.
#
#   bench/app/startup_cpu.sh [build folder] [--runs N] [--check] [--pinned]
#
# Every figure is the worst of N runs (3). --pinned runs Kavro on cores 0 and 1
# while stress-ng keeps both busy (a 2-core hog), as a loaded small machine.
# --check exits 1 when a worst run misses a goal; it first measures starts
# made known-bad (a library preloaded that spends the goal's CPU time before
# main()) and exits 2 unless each of them is flagged. Needs the kavro
# executable in the build folder, a C compiler, python3, xvfb-run and
# dbus-run-session (and stress-ng for --pinned).
set -euo pipefail

build="build"
runs=3
check=0
pinned=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --check) check=1; shift ;;
    --pinned) pinned=1; shift ;;
    -h|--help) sed -n '2,29p' "$0"; exit 0 ;;
    *) build="$1"; shift ;;
  esac
done
build="$(cd "$build" && pwd)"
kavro="$build/src/app/kavro"
[ -x "$kavro" ] || { echo "missing $kavro: build it first" >&2; exit 1; }
here="$(cd "$(dirname "$0")" && pwd)"
version_goal=60
paint_goal=300
task_goal=500
question_goal=150

# Options to pass on when this script runs itself again inside a namespace or a desktop.
own_args=("$build" --runs "$runs")
[ "$check" = 1 ] && own_args+=(--check)
[ "$pinned" = 1 ] && own_args+=(--pinned)

source "$(dirname "$0")/bench_desktop.sh"
enter_bench_desktop "note: no network namespace here (unshare not permitted); Kavro's start-up may reach the network" "${own_args[@]}"

[ "$KAVRO_BENCH_NAMESPACE" = net ] && echo "network: a namespace of its own, loopback only"
work="$(mktemp -d)"
hog=""
cleanup() {
  [ -n "$hog" ] && kill "$hog" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Services the bus starts on demand (a keyring) keep to a home of this run, never the user's.
dbus-update-activation-environment HOME="$work" XDG_DATA_HOME="$work/.local/share" \
  XDG_CONFIG_HOME="$work/.config" XDG_RUNTIME_DIR="$work" >/dev/null 2>&1 || true
# The desktop's accessibility switched on, as where the returning user granted it
# (otherwise Kavro turns back to the permissions step at once).
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 ||
  echo "note: no accessibility bus; the returning user goes back to the permissions step"
cc -O2 -shared -fPIC -o "$work/known_bad_start.so" "$here/known_bad_start.c"

pin=()
if [ "$pinned" = 1 ]; then
  command -v stress-ng >/dev/null || { echo "--pinned needs stress-ng (scripts/deps.sh installs it)" >&2; exit 1; }
  stress-ng --cpu 2 --taskset 0,1 --quiet &
  hog=$!
  pin=(taskset -c 0,1)
  echo "pinned: Kavro on cores 0,1, stress-ng --cpu 2 on the same cores"
fi

# Becomes Kavro (arguments after the first) in the environment of home $1; a
# known-bad start when KAVRO_BENCH_BURN_MS is set. Run it in the background.
run_kavro() {
  local home="$1"
  shift
  local preload=()
  [ -n "${KAVRO_BENCH_BURN_MS:-}" ] && preload=(LD_PRELOAD="$work/known_bad_start.so")
  # exec: run in the background, the process is Kavro itself, whose log lines carry its pid.
  exec env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u KAVRO_OPENAI_API_KEY \
    HOME="$home" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home" QT_QPA_PLATFORM=xcb "${preload[@]}" \
    "${pin[@]}" "$kavro" "$@"
}

# A private home; $1 "new" or "returning".
make_home() {
  local home
  home="$(mktemp -d "$work/home.XXXXXX")"
  mkdir -p "$home/.config/com.kavro" "$home/runtime"
  chmod 700 "$home/runtime"
  # Every remote service at a loopback port nobody answers on, in case the
  # namespace is missing: the start-up's lookups fail at once, on this machine.
  local hosts='"modelHubBaseURL": "http://127.0.0.1:9", "modelStorageBaseURL": "http://127.0.0.1:9",
    "openAIBaseURL": "http://127.0.0.1:9/v1", "kavroAIBaseURL": "http://127.0.0.1:9/v1",
    "backendProjectURL": "http://127.0.0.1:9", "analyticsBaseURL": "http://127.0.0.1:9",
    "retrievalServiceBaseURL": "http://127.0.0.1:9"'
  if [ "$1" = returning ]; then
    printf '{%s, "hasGrantedAccessibility": true, "hasAskedForAccessibility": true, "onboardingStageBeta": 4}\n' \
      "$hosts" >"$home/.config/com.kavro/settings.json"
  else
    printf '{%s}\n' "$hosts" >"$home/.config/com.kavro/settings.json"
  fi
  echo "$home"
}

# The ms of CPU process $2 logged in home $1 for the moment whose log text is $3; empty until then.
logged_ms() {
  grep -a "kavro\[$2\].*$3" "$1/.local/share/com.kavro/logs/kavro.log" 2>/dev/null | head -n 1 |
    sed -E 's/.* after ([0-9]+) ms of CPU.*/\1/'
}

# Waits up to a minute (of the wall) for process $2 in home $1 to log every moment named after them.
wait_logged() {
  local home="$1" pid="$2"
  shift 2
  local moment
  for _ in $(seq 1 1200); do
    local all=1
    for moment in "$@"; do
      [ -n "$(logged_ms "$home" "$pid" "$moment")" ] || all=0
    done
    [ "$all" = 1 ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

painted="Start-up: first window painted"
task_began="Start-up: start-up task began"

# `kavro --version`: ms of CPU (user + system) from exec to exit. The process
# is spawned (vfork and exec), so the copy of a forked python's memory, paid
# before exec, is not counted as Kavro's; --pinned sets the cores here, for
# the same reason (taskset would be another program started before Kavro).
measure_version() {
  local home cores=""
  home="$(make_home new)"
  [ "$pinned" = 1 ] && cores="0,1"
  python3 - "$home" "$work/known_bad_start.so" "$cores" "$kavro" --version <<'PY'
import os, sys
home, burner, cores, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
environment = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home + "/runtime")
if "KAVRO_BENCH_BURN_MS" in environment:
    environment["LD_PRELOAD"] = burner
if cores:
    os.sched_setaffinity(0, {int(core) for core in cores.split(",")})
devnull = os.open(os.devnull, os.O_WRONLY)
pid = os.posix_spawn(command[0], command, environment, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
_, status, usage = os.wait4(pid, 0)
if status != 0:
    sys.exit("kavro --version failed")
print(round((usage.ru_utime + usage.ru_stime) * 1000))
PY
}

# One launch of user $1: prints "<first paint ms> <task ms> <wall ms to both>".
measure_launch() {
  local user="$1" home started pid
  home="$(make_home "$user")"
  started=$(date +%s%3N)
  run_kavro "$home" >/dev/null 2>&1 &
  pid=$!
  if ! wait_logged "$home" "$pid" "$painted" "$task_began"; then
    kill "$pid" 2>/dev/null || true
    echo "Kavro did not report its start-up (the $user user)" >&2
    return 1
  fi
  local ended paint task
  ended=$(date +%s%3N)
  paint="$(logged_ms "$home" "$pid" "$painted")"
  task="$(logged_ms "$home" "$pid" "$task_began")"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$paint $task $((ended - started))"
}

# A second start while a returning user's Kavro runs: prints "<question ms> <wall ms>".
measure_second_start() {
  local home first second started
  home="$(make_home returning)"
  # The running instance is measured by nobody: no known-bad library in it.
  KAVRO_BENCH_BURN_MS="" run_kavro "$home" >/dev/null 2>&1 &
  first=$!
  if ! wait_logged "$home" "$first" "$painted"; then
    kill "$first" 2>/dev/null || true
    echo "the first instance did not open its window" >&2
    return 1
  fi
  started=$(date +%s%3N)
  run_kavro "$home" >/dev/null 2>&1 &
  second=$!
  local ok=1
  wait_logged "$home" "$second" "$painted" || ok=0
  local ended question
  ended=$(date +%s%3N)
  question="$(logged_ms "$home" "$second" "$painted")"
  # Ended without an answer, the second start hands over to the first and ends.
  kill "$second" 2>/dev/null || true
  wait "$second" 2>/dev/null || true
  kill "$first" 2>/dev/null || true
  wait "$first" 2>/dev/null || true
  if [ "$ok" = 0 ] || [ -z "$question" ]; then
    echo "the second start did not ask its question" >&2
    return 1
  fi
  echo "$question $((ended - started))"
}

# Ends the run when a measurement did not come (an empty or odd value).
require_numbers() {
  local value
  for value in "$@"; do
    [[ "$value" =~ ^[0-9]+$ ]] || { echo "a measurement is missing" >&2; exit 1; }
  done
}

# Whether "<measured> <goal>" pairs all meet their goals.
meets() {
  require_numbers "$@"
  while [ $# -gt 1 ]; do
    [ "$1" -le "$2" ] || return 1
    shift 2
  done
}

if [ "$check" = 1 ]; then
  # The check must be able to fail: starts that spend each goal's CPU time
  # before main() (as a heavy library's initialiser would) are measured like
  # any other, and each must be flagged.
  export KAVRO_BENCH_BURN_MS="$version_goal"
  bad_version="$(measure_version)"
  export KAVRO_BENCH_BURN_MS="$task_goal"
  read -r bad_paint bad_task _ < <(measure_launch returning)
  export KAVRO_BENCH_BURN_MS="$question_goal"
  read -r bad_question _ < <(measure_second_start)
  unset KAVRO_BENCH_BURN_MS
  printf 'known-bad starts: --version %s ms, first window %s ms, start-up task %s ms, question %s ms\n' \
    "$bad_version" "$bad_paint" "$bad_task" "$bad_question"
  if meets "$bad_version" "$version_goal" || meets "$bad_paint" "$paint_goal" ||
    meets "$bad_task" "$task_goal" || meets "$bad_question" "$question_goal"; then
    echo "the goal check passes a known-bad start" >&2
    exit 2
  fi
fi

worst_version=0
for run in $(seq 1 "$runs"); do
  cost="$(measure_version)"
  require_numbers "$cost"
  printf 'kavro --version, run %d: %4d ms of CPU\n' "$run" "$cost"
  [ "$cost" -gt "$worst_version" ] && worst_version=$cost
done
worst_paint=0
worst_task=0
for user in new returning; do
  for run in $(seq 1 "$runs"); do
    read -r paint task wall < <(measure_launch "$user")
    require_numbers "$paint" "$task"
    printf '%-9s user, run %d: first window painted after %4d ms of CPU, start-up task after %4d ms of CPU (%d ms wall until both were logged)\n' \
      "$user" "$run" "$paint" "$task" "$wall"
    [ "$paint" -gt "$worst_paint" ] && worst_paint=$paint
    [ "$task" -gt "$worst_task" ] && worst_task=$task
  done
done
worst_question=0
for run in $(seq 1 "$runs"); do
  read -r question wall < <(measure_second_start)
  require_numbers "$question"
  printf 'second start, run %d: question painted after %4d ms of CPU (%d ms wall)\n' "$run" "$question" "$wall"
  [ "$question" -gt "$worst_question" ] && worst_question=$question
done

verdict="met"
meets "$worst_version" "$version_goal" "$worst_paint" "$paint_goal" "$worst_task" "$task_goal" \
  "$worst_question" "$question_goal" || verdict="NOT met"
printf 'worst of %d runs, from exec: --version %d ms (goal <= %d), first window %d ms (goal <= %d), start-up task %d ms (goal <= %d), second start'"'"'s question %d ms (goal <= %d): %s\n' \
  "$runs" "$worst_version" "$version_goal" "$worst_paint" "$paint_goal" "$worst_task" "$task_goal" \
  "$worst_question" "$question_goal" "$verdict"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$check" = 1 ] && [ "$verdict" != "met" ]; then
  exit 1
fi
exit 0
