#!/usr/bin/env bash
# Idle cost of the running application: Kavro starts on a virtual desktop of
# its own (Xvfb, a session bus, the accessibility bus with the desktop's
# accessibility switched on) with a private HOME, a user past the onboarding
# who granted accessibility, and a text window in front; it settles, and is
# then measured for a while: CPU time as a percentage of one core, and its
# peak resident memory. Goals: under 0.5 % of one core, under 200 MB. It also
# reports the start-up: from the process's start (and from its first log
# line) to its start-up task's model check ("Checking Local Model Status",
# after the session was read from the keyring), goal under 1 s. The keyring
# (gnome-keyring, when installed) runs unlocked before Kavro starts, as a
# desktop session's does from login.
#
#   bench/app/idle_cost.sh [build folder] [seconds]      # defaults: build 60
#
# Needs the kavro executable and the desktop tests' text window
# (kavro_platform_linux_window) built in the build folder, a C compiler, xcb,
# xvfb-run, dbus-run-session and at-spi2-core.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
seconds="${2:-60}"
kavro="$build/src/app/kavro"
window="$build/tests/platform_linux/kavro_platform_linux_window"
for program in "$kavro" "$window"; do
  [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done

if [ -z "${KAVRO_BENCH_INSIDE:-}" ]; then
  export KAVRO_BENCH_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- "$0" "$build" "$seconds"
fi

home="$(mktemp -d)"
# No window manager here: a small helper names the text window active, as one would.
cc -O2 -o "$home/announce_active_window" "$(dirname "$0")/announce_active_window.c" $(pkg-config --cflags --libs xcb)
launcher=""
keyring=""
kavro_pid=""
window_pid=""
cleanup() {
  [ -n "$kavro_pid" ] && kill "$kavro_pid" 2>/dev/null && wait "$kavro_pid" 2>/dev/null || true
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
  [ -n "$launcher" ] && kill "$launcher" 2>/dev/null || true
  [ -n "$keyring" ] && kill "$keyring" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

# wait_for is the one the application benchmarks share.
source "$(dirname "$0")/bench_desktop.sh"

# A keyring the bus starts on demand keeps to this run's home, never the user's.
dbus-update-activation-environment HOME="$home" XDG_DATA_HOME="$home/.local/share" \
  XDG_CONFIG_HOME="$home/.config" >/dev/null 2>&1
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
  printf '' | HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/runtime" \
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  wait_for 100 dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 || true
fi
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
wait_for 100 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >/dev/null 2>&1 || { echo "the accessibility bus did not start" >&2; exit 1; }
# The desktop's accessibility switch, on as on a desktop where Kavro was granted access.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

mkdir -p "$home/.config/com.kavro" "$home/runtime"
chmod 700 "$home/runtime"
# Past the onboarding, accessibility granted: the engines read the window in front.
printf '{"hasGrantedAccessibility": true, "hasAskedForAccessibility": true, "onboardingStageBeta": 4}\n' \
  >"$home/.config/com.kavro/settings.json"
log="$home/.local/share/com.kavro/logs/kavro.log"

unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME KAVRO_OPENAI_API_KEY
started_ms=$(date +%s%3N)
HOME="$home" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home" QT_QPA_PLATFORM=xcb "$kavro" >/dev/null 2>&1 &
kavro_pid=$!
launched() { grep -q "Set mediator EmbeddingEngine" "$log" 2>/dev/null; }
wait_for 600 launched || { echo "Kavro did not finish launching" >&2; exit 1; }
checked() { grep -q "Checking Local Model Status" "$log" 2>/dev/null; }
wait_for 600 checked || { echo "the start-up task never checked the models" >&2; exit 1; }
# The log's own times (UTC, milliseconds).
checked_ms=$(date -d "$(grep -m1 "Checking Local Model Status" "$log" | cut -d' ' -f1)" +%s%3N)
logged_ms=$(date -d "$(head -n1 "$log" | cut -d' ' -f1)" +%s%3N)

# The text window comes to the front after Kavro is up, so Kavro sees it activate.
# It ends when its input does: keep that open.
mkfifo "$home/window-input"
HOME="$home" "$window" <"$home/window-input" >/dev/null 2>&1 &
window_pid=$!
exec 3>"$home/window-input"
wait_for 300 "$home/announce_active_window" "$window_pid" || { echo "the text window did not show" >&2; exit 1; }

# Settle: the launch's own work and the first scans of the window.
lines_shown=$(wc -l <"$log")
sleep 10
kill -0 "$kavro_pid" 2>/dev/null || { echo "Kavro ended while settling" >&2; exit 1; }
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$kavro_pid/stat"; }
lines_before=$(wc -l <"$log")
settle_lines=$((lines_before - lines_shown))
before=$(cpu)
sleep "$seconds"
after=$(cpu)
kill -0 "$kavro_pid" 2>/dev/null || { echo "Kavro ended during the measurement" >&2; exit 1; }
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$kavro_pid/status")
rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$kavro_pid/status")
lines=$(($(wc -l <"$log") - lines_before))

awk -v b="$before" -v a="$after" -v t="$ticks" -v s="$seconds" -v p="$peak_kb" -v r="$rss_kb" -v l="$lines" -v sl="$settle_lines" 'BEGIN {
  cpu = (a - b) / t / s * 100
  printf "idle CPU: %.3f %% of one core over %d s (goal < 0.5 %%)\n", cpu, s
  printf "peak RSS: %.1f MB, now %.1f MB (goal < 200 MB)\n", p / 1024, r / 1024
  printf "log lines written while settling: %d, while measured: %d\n", sl, l
}'
echo "start-up to the start-up task's model check: $((checked_ms - started_ms)) ms from the launch," \
  "$((checked_ms - logged_ms)) ms from the first log line (goal < 1000 ms)"
