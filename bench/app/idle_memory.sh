#!/usr/bin/env bash
# Idle memory of the running application: its resident memory (RSS, from
# /proc/<pid>/status) once it has settled after its start with no page read
# (the dashboard open), and once a browser window with an article is in front
# and the panel offers to summarise it. Goal for each: under 100 MB. Each
# figure is the worst of N runs (3); each run prints what holds the memory,
# from /proc/<pid>/smaps: the heap and other anonymous memory, the pages of
# the libraries and of the executable, fonts, and memory shared with the X
# server.
#
# Kavro runs on a virtual desktop of its own (Xvfb, a session bus, the
# accessibility bus with the desktop's accessibility switched on), with a
# private HOME: a user past the onboarding who granted accessibility and whose
# hosted model has a key (on a loopback address nobody answers: nothing is
# sent). The browser window is the end-to-end test's stand-in
# (tests/app/reading_window), named like a browser and read like one.
#
#   bench/app/idle_memory.sh [build folder] [--runs N] [--settle SECONDS] [--check]
#
# --check exits 1 when a worst figure reaches the goal; it first measures a
# start made known-bad (a library preloaded that keeps 100 MB resident, as a
# held cache would) and exits 2 unless that start is flagged.
# Needs the kavro executable and the reading window (tests/app) built, a C
# compiler, xcb, python3, xvfb-run, dbus-run-session and at-spi2-core.
set -euo pipefail

build="build"
runs=3
settle=15
check=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --check) check=1; shift ;;
    -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
    *) build="$1"; shift ;;
  esac
done
build="$(cd "$build" && pwd)"
kavro="$build/src/app/kavro"
reader="$build/tests/app/reading_window/firefox"
for program in "$kavro" "$reader"; do
  [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done
here="$(cd "$(dirname "$0")" && pwd)"
goal_mb=100
own_args=("$build" --runs "$runs" --settle "$settle")
[ "$check" = 1 ] && own_args+=(--check)

source "$(dirname "$0")/bench_desktop.sh"
enter_bench_desktop "note: no network namespace here (unshare not permitted)" "${own_args[@]}"

work="$(mktemp -d)"
launcher=""
cleanup() {
  [ -n "$launcher" ] && kill "$launcher" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
dbus-update-activation-environment HOME="$work" XDG_DATA_HOME="$work/.local/share" \
  XDG_CONFIG_HOME="$work/.config" XDG_RUNTIME_DIR="$work" >/dev/null 2>&1 || true
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
for _ in $(seq 1 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
cc -O2 -o "$work/announce_active_window" "$here/announce_active_window.c" $(pkg-config --cflags --libs xcb)
cc -O2 -shared -fPIC -o "$work/known_bad_start.so" "$here/known_bad_start.c"

# Resident memory of process $1 in kB, and where it lies, as "<rss> <category>=<kB> ...".
memory() {
  python3 - "$1" <<'PY'
import collections, re, sys
pid = sys.argv[1]
rss = next(int(line.split()[1]) for line in open(f"/proc/{pid}/status") if line.startswith("VmRSS:"))
exe = open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")[0].decode()
kinds = collections.Counter()
name = ""
for line in open(f"/proc/{pid}/smaps"):
    if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
        fields = line.split(None, 5)
        name = fields[5].strip() if len(fields) > 5 else ""
    elif line.startswith("Rss:"):
        kb = int(line.split()[1])
        if name == "[heap]":
            kind = "heap"
        elif name == "" or name.startswith("[anon") or name.startswith("[stack"):
            kind = "anonymous"
        elif name.startswith("/memfd:") or name.startswith("/SYSV") or "(deleted)" in name:
            kind = "shared"
        elif name.endswith(exe.rsplit("/", 1)[-1]) and ".so" not in name:
            kind = "executable"
        elif re.search(r"\.(ttf|otf|pcf|cache-\d+)$", name) or "/fonts/" in name:
            kind = "fonts"
        elif ".so" in name:
            kind = "libraries"
        else:
            kind = "other"
        kinds[kind] += kb
print(rss, " ".join(f"{kind}={kb}" for kind, kb in kinds.most_common()))
PY
}

# One run: prints "<rss kB with no page> <rss kB with the offer up>", and the breakdowns on stderr.
measure() {
  local home log kavro_pid reader_pid
  home="$(mktemp -d "$work/home.XXXXXX")"
  mkdir -p "$home/.config/com.kavro" "$home/runtime"
  chmod 700 "$home/runtime"
  printf '{"modelHubBaseURL": "http://127.0.0.1:9", "modelStorageBaseURL": "http://127.0.0.1:9",
    "openAIBaseURL": "http://127.0.0.1:9/v1", "kavroAIBaseURL": "http://127.0.0.1:9/v1",
    "backendProjectURL": "http://127.0.0.1:9", "analyticsBaseURL": "http://127.0.0.1:9",
    "retrievalServiceBaseURL": "http://127.0.0.1:9", "currentWhisperModel": 0, "createSummaryTimeout": 600,
    "hasGrantedAccessibility": true, "hasAskedForAccessibility": true, "onboardingStageBeta": 4}\n' \
    >"$home/.config/com.kavro/settings.json"
  printf '{"openai-api-key": "sk-idle-memory-bench"}\n' >"$home/.config/com.kavro/secrets.json"
  chmod 600 "$home/.config/com.kavro/secrets.json"
  log="$home/.local/share/com.kavro/logs/kavro.log"
  local preload=()
  [ -n "${KAVRO_BENCH_HOLD_MB:-}" ] && preload=(LD_PRELOAD="$work/known_bad_start.so")
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u KAVRO_OPENAI_API_KEY \
    HOME="$home" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home" QT_QPA_PLATFORM=xcb "${preload[@]}" \
    "$kavro" >/dev/null 2>&1 &
  kavro_pid=$!
  started() { grep -q "Start-up: start-up task began" "$log" 2>/dev/null; }
  wait_for 1200 started || { echo "Kavro did not start" >&2; kill "$kavro_pid"; return 1; }
  sleep "$settle"
  local idle
  idle="$(memory "$kavro_pid")"
  echo "  no page:       ${idle#* }" >&2

  mkfifo "$home/reader-input"
  QT_QPA_PLATFORM=xcb HOME="$home/reader" "$reader" "http://127.0.0.1:9/2024/03/city-trees" \
    "How a city chooses its street trees" \
    "By Lena Okafor. 7 min read." \
    "Every spring the parks department walks the streets with a clipboard and a map of every tree the city owns, noting which ones leaf out late, which lean over the road and which have roots lifting the pavement." \
    "The choice of what to plant next is less a matter of taste than of survival. A street tree lives in a pit of compacted soil, is watered by whatever runs off the road and is pruned around wires, signs and the tops of buses." \
    "Planners now favour species that tolerate drought and salt, and they plant a mix rather than a single kind along a street, so that one disease cannot strip a whole avenue as elm blight did half a century ago." \
    "Residents can ask for a tree outside their door. The department checks the width of the pavement, the pipes below and the light above, and a young tree arrives in the autumn with a watering bag around its trunk." \
    "The first three summers decide whether it lives. Volunteers who fill the bags each week roughly double the number of trees that survive, which is why the city now pays for a text message reminding them when the weather turns dry." \
    <"$home/reader-input" >/dev/null 2>&1 &
  reader_pid=$!
  exec 3>"$home/reader-input"
  wait_for 300 "$work/announce_active_window" "$reader_pid" || { echo "the reading window did not show" >&2; return 1; }
  offered() { grep -q "Starting Foreground Processing" "$log" 2>/dev/null; }
  if ! wait_for 1200 offered; then
    echo "Kavro offered no summary of the page" >&2
    kill "$kavro_pid" "$reader_pid" 2>/dev/null || true
    return 1
  fi
  sleep "$settle"
  local offer
  offer="$(memory "$kavro_pid")"
  echo "  offer up:      ${offer#* }" >&2
  exec 3>&-
  kill "$reader_pid" "$kavro_pid" 2>/dev/null || true
  wait "$reader_pid" "$kavro_pid" 2>/dev/null || true
  echo "${idle%% *} ${offer%% *}"
}

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
under_goal() { [ "$1" -lt $((goal_mb * 1024)) ]; }

if [ "$check" = 1 ]; then
  # A start that keeps 100 MB more is measured like any other and must be flagged.
  read -r bad_idle bad_offer < <(KAVRO_BENCH_HOLD_MB=$goal_mb measure 2>/dev/null)
  [ -n "${bad_offer:-}" ] || { echo "the known-bad start was not measured" >&2; exit 1; }
  echo "known-bad start: $(mb "$bad_idle") MB with no page, $(mb "$bad_offer") MB with the offer up"
  if under_goal "$bad_idle" || under_goal "$bad_offer"; then
    echo "the goal check passes a known-bad start" >&2
    exit 2
  fi
fi

worst_idle=0
worst_offer=0
for run in $(seq 1 "$runs"); do
  echo "run $run (kB):"
  read -r idle offer < <(measure)
  [ -n "${offer:-}" ] || { echo "run $run was not measured" >&2; exit 1; }
  printf 'run %d: %s MB after start with no page, %s MB with a page shown and the offer up\n' \
    "$run" "$(mb "$idle")" "$(mb "$offer")"
  [ "$idle" -gt "$worst_idle" ] && worst_idle=$idle
  [ "$offer" -gt "$worst_offer" ] && worst_offer=$offer
done
verdict="met"
under_goal "$worst_idle" && under_goal "$worst_offer" || verdict="NOT met"
printf 'worst of %d runs: %s MB with no page, %s MB with the offer up (goal < %d MB): %s\n' \
  "$runs" "$(mb "$worst_idle")" "$(mb "$worst_offer")" "$goal_mb" "$verdict"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$check" = 1 ] && [ "$verdict" != "met" ] && exit 1
exit 0
