#!/usr/bin/env bash
# Idle cost of the running application: Kavro starts on a virtual desktop of
# its own (Xvfb, a session bus, the accessibility bus) with a private HOME and
# a text window in front, settles, and is then measured for a while: CPU time
# as a percentage of one core, and its peak resident memory.
#
#   bench/app/idle_cost.sh [build folder] [seconds]      # defaults: build 60
#
# Needs the kavro executable and the desktop tests' text window
# (kavro_platform_linux_window) built in the build folder, a C compiler and xcb.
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
kavro_pid=""
window_pid=""
cleanup() {
  [ -n "$kavro_pid" ] && kill "$kavro_pid" 2>/dev/null && wait "$kavro_pid" 2>/dev/null
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  [ -n "$launcher" ] && kill "$launcher" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
for _ in $(seq 1 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.05
done

mkdir -p "$home/.config/com.kavro" "$home/runtime"
chmod 700 "$home/runtime"
# Accessibility granted, so the engines read the window in front every few seconds.
printf '{"hasGrantedAccessibility": true, "hasAskedForAccessibility": true}\n' \
  >"$home/.config/com.kavro/settings.json"

unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME KAVRO_OPENAI_API_KEY
HOME="$home" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb "$kavro" >/dev/null 2>&1 &
kavro_pid=$!
sleep 5

# The text window comes to the front after Kavro is up, so Kavro sees it activate.
# It ends when its input does: keep that open.
mkfifo "$home/window-input"
HOME="$home" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" <"$home/window-input" >/dev/null 2>&1 &
window_pid=$!
exec 3>"$home/window-input"

for _ in $(seq 1 100); do
  "$home/announce_active_window" "$window_pid" && break
  sleep 0.1
done

# Settle: the first scans of the window.
sleep 10
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$kavro_pid/stat"; }
before=$(cpu)
sleep "$seconds"
after=$(cpu)
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$kavro_pid/status")
rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$kavro_pid/status")

awk -v b="$before" -v a="$after" -v t="$ticks" -v s="$seconds" -v p="$peak_kb" -v r="$rss_kb" 'BEGIN {
  printf "idle CPU: %.3f %% of one core over %d s\n", (a - b) / t / s * 100, s
  printf "peak RSS: %.1f MB (now %.1f MB)\n", p / 1024, r / 1024
}'
