#!/usr/bin/env bash
# Start-up cost of the application, in the CPU time of its own process (every
# thread, counted from exec), so that other work on a loaded machine does not
# count: to the first painted window (goal <= 300 ms) and to the start-up
# task (goal <= 500 ms). Kavro reports both moments in its log ("Start-up:
# first window painted after ... ms of CPU"); the wall time is printed too,
# for information only, and so is the CPU time of `kavro --version`, which
# loads every library the executable links and ends before Qt starts: the
# share of the start that is the dynamic loader's.
#
# Two users, each run: a new one (empty home: the onboarding opens) and a
# returning one (onboarding finished, accessibility granted: the dashboard
# opens). Each run has a private HOME, a virtual desktop of its own (Xvfb and
# a session bus) and, where the system allows it, a network namespace with
# loopback alone, so nothing Kavro looks up at start leaves the machine.
#
#   bench/app/startup_cpu.sh [build folder] [--runs N] [--check]
#
# --check exits 1 when the worst run misses a goal; it first makes sure that
# it flags a known-bad sample. Needs the kavro executable in the build folder,
# xvfb-run and dbus-run-session.
set -euo pipefail

build="build"
runs=3
check=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --check) check=1; shift ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) build="$1"; shift ;;
  esac
done
build="$(cd "$build" && pwd)"
kavro="$build/src/app/kavro"
[ -x "$kavro" ] || { echo "missing $kavro: build it first" >&2; exit 1; }
paint_goal=300
task_goal=500

# Whether figures in ms meet the goals.
meets_goals() { [ "$1" -le "$paint_goal" ] && [ "$2" -le "$task_goal" ]; }

if [ "$check" = 1 ]; then
  # The check must be able to fail: a sample just over each goal is flagged.
  if meets_goals $((paint_goal + 1)) 0 || meets_goals 0 $((task_goal + 1)); then
    echo "the goal check passes a known-bad sample" >&2
    exit 2
  fi
fi

# A network namespace of our own: as root directly, otherwise in a user
# namespace (with a second one inside, so Kavro runs as the user it is).
if [ -z "${KAVRO_BENCH_NAMESPACE:-}" ]; then
  export KAVRO_BENCH_NAMESPACE=none
  args=("$build" --runs "$runs")
  [ "$check" = 1 ] && args+=(--check)
  if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
    KAVRO_BENCH_NAMESPACE=net exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "${args[@]}"
  elif unshare -rn true 2>/dev/null; then
    KAVRO_BENCH_NAMESPACE=net exec unshare -rn sh -c \
      'ip link set lo up && u="$1" g="$2" && shift 2 && exec unshare --user --map-user="$u" --map-group="$g" "$0" "$@"' \
      "$0" "$(id -u)" "$(id -g)" "${args[@]}"
  fi
  echo "note: no network namespace here (unshare not permitted); Kavro's start-up may reach the network"
fi

# One launch: prints "<first paint ms> <task ms> <wall ms to task>".
measure() {
  local user="$1"
  local home
  home="$(mktemp -d)"
  mkdir -p "$home/.config/com.kavro" "$home/runtime"
  chmod 700 "$home/runtime"
  # Every remote service at a loopback port nobody answers on, in case the
  # namespace is missing: the start-up's lookups fail at once, on this machine.
  local hosts='"modelHubBaseURL": "http://127.0.0.1:9", "modelStorageBaseURL": "http://127.0.0.1:9",
    "openAIBaseURL": "http://127.0.0.1:9/v1", "kavroAIBaseURL": "http://127.0.0.1:9/v1",
    "backendProjectURL": "http://127.0.0.1:9", "analyticsBaseURL": "http://127.0.0.1:9",
    "retrievalServiceBaseURL": "http://127.0.0.1:9"'
  if [ "$user" = returning ]; then
    printf '{%s, "hasGrantedAccessibility": true, "hasAskedForAccessibility": true, "onboardingStageBeta": 4}\n' \
      "$hosts" >"$home/.config/com.kavro/settings.json"
  else
    printf '{%s}\n' "$hosts" >"$home/.config/com.kavro/settings.json"
  fi
  local log="$home/.local/share/com.kavro/logs/kavro.log"
  local started
  started=$(date +%s%3N)
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u KAVRO_OPENAI_API_KEY \
    HOME="$home" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home" QT_QPA_PLATFORM=xcb \
    "$kavro" >/dev/null 2>&1 &
  local pid=$!
  local i
  for i in $(seq 1 600); do
    if grep -q "Start-up: start-up task began" "$log" 2>/dev/null &&
      grep -q "Start-up: first window painted" "$log" 2>/dev/null; then
      break
    fi
    sleep 0.05
  done
  local ended
  ended=$(date +%s%3N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local paint task
  paint=$(grep -m1 "Start-up: first window painted" "$log" 2>/dev/null | sed -E 's/.* after ([0-9]+) ms of CPU.*/\1/')
  task=$(grep -m1 "Start-up: start-up task began" "$log" 2>/dev/null | sed -E 's/.* after ([0-9]+) ms of CPU.*/\1/')
  if [ -z "$paint" ] || [ -z "$task" ]; then
    [ -n "${KAVRO_BENCH_KEEP:-}" ] && cp "$log" "$KAVRO_BENCH_KEEP" 2>/dev/null
    rm -rf "$home"
    echo "Kavro did not report its start-up (the $user user)" >&2
    return 1
  fi
  rm -rf "$home"
  echo "$paint $task $((ended - started))"
}

if [ -z "${KAVRO_BENCH_DESKTOP:-}" ]; then
  export KAVRO_BENCH_DESKTOP=1
  args=("$build" --runs "$runs")
  [ "$check" = 1 ] && args+=(--check)
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "${args[@]}"
fi

[ "$KAVRO_BENCH_NAMESPACE" = net ] && echo "network: a namespace of its own, loopback only"
# Services the bus starts on demand (a keyring) keep to a home of this run, never the user's.
bus_home="$(mktemp -d)"
trap 'rm -rf "$bus_home"' EXIT
dbus-update-activation-environment HOME="$bus_home" XDG_DATA_HOME="$bus_home/.local/share" \
  XDG_CONFIG_HOME="$bus_home/.config" XDG_RUNTIME_DIR="$bus_home" >/dev/null 2>&1 || true
# The desktop's accessibility switched on, as where the returning user granted it
# (otherwise Kavro turns back to the permissions step at once).
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 ||
  echo "note: no accessibility bus; the returning user goes back to the permissions step"
# The libraries alone: user + system CPU time of a run that ends as main() begins its work.
if [ -x /usr/bin/time ]; then
  loading=0
  for run in $(seq 1 "$runs"); do
    /usr/bin/time -o "$bus_home/loading" -f '%U %S' "$kavro" --version >/dev/null 2>&1
    cost=$(awk '{ printf "%d", ($1 + $2) * 1000 }' "$bus_home/loading")
    [ "$cost" -gt "$loading" ] && loading=$cost
  done
  printf 'loading the libraries alone (kavro --version), worst of %d: %d ms of CPU\n' "$runs" "$loading"
fi
worst_paint=0
worst_task=0
for user in new returning; do
  for run in $(seq 1 "$runs"); do
    read -r paint task wall < <(measure "$user")
    printf '%-9s user, run %d: first window painted after %4d ms of CPU, start-up task after %4d ms of CPU (%d ms wall until both were logged)\n' \
      "$user" "$run" "$paint" "$task" "$wall"
    [ "$paint" -gt "$worst_paint" ] && worst_paint=$paint
    [ "$task" -gt "$worst_task" ] && worst_task=$task
  done
done
verdict="met"
meets_goals "$worst_paint" "$worst_task" || verdict="NOT met"
printf 'worst of %d runs: first window %d ms (goal <= %d ms), start-up task %d ms (goal <= %d ms): %s\n' \
  "$runs" "$worst_paint" "$paint_goal" "$worst_task" "$task_goal" "$verdict"
if [ "$check" = 1 ] && [ "$verdict" != "met" ]; then
  exit 1
fi
exit 0
