#!/usr/bin/env bash
# The screen reader's idle cost: what reading a long page that the user just
# reads costs this process and the browser, and whether every scan of the
# unchanged page gives the same text.
#
#   screen_idle_cost.sh <chromium|firefox> [seconds=60] [probe=build/bench/context/kavro_screen_scan_probe]
#
# Starts its own desktop session (Xvfb, a session bus, the accessibility bus
# with IsEnabled set), serves a long article (~38,000 characters) from a
# loopback server, opens it in the browser, lets the browser settle, measures
# the browser's CPU for <seconds> alone, then for <seconds> with the probe
# (the real accessibility client, its 5-second timer and the Linux desktop
# backends) running; KAVRO_PROBE_TEXT=<file> keeps the first text read. Needs xvfb-run, dbus-run-session, at-spi2-core, python3,
# the browser (Debian: chromium or firefox-esr); xdotool, when present,
# focuses the browser's window (there is no window manager).
set -euo pipefail
browser="${1:?chromium or firefox}"
seconds="${2:-60}"
probe="$(realpath "${3:-build/bench/context/kavro_screen_scan_probe}")"

if [ -z "${KAVRO_IDLE_COST_INNER:-}" ]; then
  KAVRO_IDLE_COST_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    dbus-run-session -- "$0" "$browser" "$seconds" "$probe"
fi

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
for _ in $(seq 1 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.05
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

# A long article: 120 paragraphs of about 300 characters, headings, links.
python3 - "$work/long.html" <<'PY'
import random, sys
random.seed(7)
words = ("wind turbines offshore engineers grid power storage battery Norway coast energy policy "
         "funding round research cable tower blade maintenance weather forecast harbour vessel").split()
def sentence():
    return " ".join(random.choice(words) for _ in range(random.randint(8, 16))).capitalize() + "."
body = []
for i in range(120):
    if i % 20 == 0:
        body.append(f"<h2>Section {i // 20 + 1}: Offshore wind in Norway</h2>")
    text = " ".join(sentence() for _ in range(3))
    if i % 10 == 3:
        text += ' Read more in the <a href="/report.html">report</a> before the next funding round.'
    body.append(f"<p>{text}</p>")
open(sys.argv[1], "w").write(
    '<!doctype html><html><head><meta charset="utf-8"><title>Offshore wind report</title></head><body>'
    "<h1>Offshore wind in Norway</h1><p>By Kari Nordmann</p>" + "".join(body) + "</body></html>")
PY
port=$((20000 + RANDOM % 20000))
(cd "$work" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
pids+=($!)
url="http://127.0.0.1:$port/long.html"

case "$browser" in
  chromium)
    setsid chromium --no-first-run --no-default-browser-check --no-sandbox --force-renderer-accessibility \
      --password-store=basic --user-data-dir="$work/profile" "$url" >/dev/null 2>&1 &
    ;;
  firefox)
    mkdir -p "$work/profile"
    printf 'user_pref("browser.shell.checkDefaultBrowser", false);\nuser_pref("datareporting.policy.dataSubmissionEnabled", false);\n' \
      >"$work/profile/user.js"
    setsid firefox-esr --no-remote --profile "$work/profile" "$url" >/dev/null 2>&1 &
    ;;
  *) echo "unknown browser: $browser" >&2; exit 2 ;;
esac
browser_pid=$!
pids+=("$browser_pid")
sleep 30
if command -v xdotool >/dev/null 2>&1; then
  window="$(xdotool search --onlyvisible --pid "$browser_pid" 2>/dev/null | tail -1 || true)"
  [ -n "$window" ] && xdotool windowfocus "$window" 2>/dev/null || true
fi
sleep 3

# CPU seconds of every process in the browser's session.
browser_cpu() {
  local total=0 stat sid utime stime
  for stat in /proc/[0-9]*/stat; do
    read -r -a fields 2>/dev/null <"$stat" || continue
    # Field 2 (the name) may hold blanks: count from the end of ")".
    local rest="${fields[*]}"; rest="${rest##*) }"
    read -r -a f <<<"$rest"
    sid="${f[3]}"; utime="${f[11]}"; stime="${f[12]}"
    [ "$sid" = "$browser_pid" ] && total=$((total + utime + stime))
  done
  echo "$total"
}
ticks="$(getconf CLK_TCK)"

before="$(browser_cpu)"; sleep "$seconds"; after="$(browser_cpu)"
alone=$(( after - before ))

run_probe() { # mode → the probe's log in $work/probe-<mode>.log, the browser's CPU ticks in $with
  local mode="$1"
  KAVRO_PROBE_TEXT="${KAVRO_PROBE_TEXT:-}" "$probe" "$seconds" "$mode" >"$work/probe-$mode.log" &
  local probe_pid=$!
  sleep 10 # the probe's warm-up, not measured
  local before after
  before="$(browser_cpu)"
  wait "$probe_pid"
  after="$(browser_cpu)"
  with=$(( after - before ))
}
report() { # mode
  local mode="$1" summary cpu wall scans distinct lengths
  summary="$(tail -1 "$work/probe-$mode.log")"
  read -r _ cpu _ wall _ scans _ distinct <<<"$summary"
  lengths="$(grep '^text ' "$work/probe-$mode.log" | awk '{print $2}' | sort -u | tr '\n' ' ')"
  python3 - "$browser" "$mode" "$cpu" "$wall" "$scans" "$distinct" "$alone" "$with" "$ticks" "$seconds" "$lengths" <<'PY'
import sys
browser, mode, cpu, wall, scans, distinct, alone, with_, ticks, seconds, lengths = sys.argv[1:]
cpu, wall, ticks, seconds = float(cpu), float(wall), float(ticks), float(seconds)
ours = 100 * cpu / wall
browser_alone = 100 * int(alone) / ticks / seconds
browser_with = 100 * int(with_) / ticks / seconds
print(f"{browser} ({mode}): our process {ours:.2f} % of one core over {wall:.0f} s; "
      f"browser {browser_alone:.2f} % alone, {browser_with:.2f} % while read ({browser_with - browser_alone:+.2f} %); "
      f"{scans} texts delivered, {distinct} distinct in the whole run, lengths: {lengths.strip()}")
PY
}
run_probe idle
report idle
run_probe forced
report forced

