#!/usr/bin/env bash
# The screen reader's idle cost: what reading a page that the user just reads
# costs this process and the browser, and whether every scan of an unchanged
# page gives the same text.
#
#   screen_idle_cost.sh [--check] <chromium|firefox> [seconds=60] [probe=build/bench/context/kavro_screen_scan_probe]
#   screen_idle_cost.sh --check-sample
#
# Starts its own desktop session (Xvfb, openbox, a session bus, the
# accessibility bus with IsEnabled set) and a loopback server with two pages,
# in four cases (KAVRO_IDLE_CASES="article live private two-window" by
# default):
#   article     a long static article (~38,000 characters);
#   live        a departures board whose clock is updated every second;
#   private     the article in an ordinary window, and the departures board
#               in a private window in front of it;
#   two-window  the article in an ordinary window, and the departures board
#               in a second ordinary window in front of it.
# Per case it opens the pages in a fresh browser, lets the browser settle,
# measures the browser's CPU for <seconds> alone, then for <seconds> with the
# probe (the real accessibility client, its 5-second timer and the Linux
# desktop backends) running as in the assistant ("idle") and asked for a full
# scan every 5 seconds as well ("forced"), then the browser alone again. The
# browser alone is the mean of the two lone measurements: a browser still
# settling after start-up makes the first one alone too high.
# KAVRO_PROBE_TEXT=<file> keeps the first text read. Goals: our process below
# 0.5 % of one core and the browser below 0.5 % extra while read ("idle").
# Our process's share is judged by the work it did (requests made of the
# browser and events handled per second, at a fixed CPU cost each), so that the verdict does not follow the machine's load; the CPU
# it measured is reported beside.
# What is read is checked too ("idle"): the departures board in front is
# followed (a new text of it at least every 20 s: the reader reads a page
# that keeps changing every 10 s), nothing of the window behind is read, and
# nothing with content while the private window is in front.
# KAVRO_IDLE_MODES="idle" leaves the forced measurement out.
# KAVRO_IDLE_KEEP=<folder>: the probe's output of each case and mode is kept
# there (<browser>-<case>-<mode>.log; with KAVRO_PROBE_TRACE=1, the client's
# trace of every scan with the requests made so far) to tell what the work was.
# --check: exits 1 when our process misses its goal in work done, or what is
# read misses its check, in any "idle" case (the browser's extra share is reported, not
# checked: on a shared machine it drifts by more than the goal).
# --check-sample runs the verdicts on known bad samples (80 requests and
# events a second, 1.2 % of a core, as the reader once cost on a live page; a live page read once in a minute; the
# window behind read; a private page delivered) and exits 0 only if each is
# flagged.
# Needs xvfb-run, dbus-run-session, at-spi2-core, openbox, xdotool, python3,
# the browser (Debian: chromium or firefox-esr).
set -euo pipefail
check=""
if [ "${1:-}" = "--check-sample" ]; then
  check_sample=1
  shift
else
  check_sample=""
fi
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
# Our process is judged by the work it did, not by the CPU that work took on a
# machine others load: the requests it made of the browser and the events it
# handled, per second, each at a fixed cost. The more loaded the machine, the
# more each costs (cache misses, waiting for a core), and the CPU share then
# says more about the load than about the reader; it is reported beside.
unit_cost_us=150 # one request or event, µs of our CPU: Firefox ESR 155, Chromium 187 at load 20
verdict() { # requests events wall_seconds → "met" or "NOT met" for our process
  python3 -c 'import sys
work = (int(sys.argv[1]) + int(sys.argv[2])) / float(sys.argv[3])
print("met" if work * float(sys.argv[4]) / 1e4 < 0.5 else "NOT met")' "$1" "$2" "$3" "$unit_cost_us"
}
# What a case's idle run read: "read as expected" or what went wrong. The
# probe's log holds a line per text ("text <length> <hash> <ms since start>
# <ms since the epoch> <first 40 characters>"); the first 10 s are the warm-up.
reading() { # case probe-log seconds
  python3 - "$1" "$2" "$3" <<'PY'
import sys
name, log, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
texts = []
for line in open(log):
    if line.startswith("text "):
        part = line.rstrip("\n").split(" ", 5)
        texts.append((int(part[1]), part[2], int(part[3]), part[5] if len(part) > 5 else ""))
measured = [t for t in texts if t[2] >= 10000]
problems = []
if name == "private":
    if any(t[0] > 0 for t in texts):
        problems.append("a text with content while the private window was in front")
if name in ("live", "two-window"):
    board = {t[1] for t in measured if t[3].startswith("Departures")}
    if len(board) < seconds / 20:
        problems.append(f"the live page not followed ({len(board)} texts of it in {seconds:.0f} s)")
    if any(t[0] > 0 and not t[3].startswith("Departures") for t in texts):
        problems.append("a text of another window")
print("; ".join(problems) if problems else "read as expected")
PY
}
if [ -n "$check_sample" ]; then
  sample="$(mktemp -d)"
  trap 'rm -rf "$sample"' EXIT
  live() { for at in $1; do echo "text 300 h$at $at 0 Departures from Bergen harbour Local"; done; }
  live "2000 12000 22000 32000 42000 52000 62000" >"$sample/good"
  live "2000 12000" >"$sample/once"
  { live "2000 12000 22000 32000 42000 52000 62000"; echo "text 4000 x 30000 0 Offshore wind in Norway By Kari"; } >"$sample/behind"
  { echo "text 0 e 2000 0 "; echo "text 300 p 15000 0 Departures from Bergen harbour Local"; } >"$sample/private"
  if [ "$(verdict 4200 600 60.0)" = "NOT met" ] && [ "$(verdict 1000 200 60.0)" = "met" ] &&
     [ "$(reading live "$sample/good" 60)" = "read as expected" ] &&
     [ "$(reading live "$sample/once" 60)" != "read as expected" ] &&
     [ "$(reading two-window "$sample/behind" 60)" != "read as expected" ] &&
     [ "$(reading private "$sample/private" 60)" != "read as expected" ]; then
    echo "check sample: 80 requests and events a second (1.20 %) flagged, 20 (0.30 %) passed; a live page read once, the window behind and a private page flagged"
    exit 0
  fi
  echo "check sample NOT flagged" >&2
  exit 1
fi
browser="${1:?chromium or firefox}"
seconds="${2:-60}"
probe="$(realpath "${3:-build/bench/context/kavro_screen_scan_probe}")"
cases="${KAVRO_IDLE_CASES:-article live private two-window}"
modes="${KAVRO_IDLE_MODES:-idle forced}"

if [ -z "${KAVRO_IDLE_COST_INNER:-}" ]; then
  KAVRO_IDLE_COST_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -r" \
    dbus-run-session -- "$0" ${check:+--check} "$browser" "$seconds" "$probe"
fi

# shellcheck source=desktop_session.sh
source "$(dirname "$(realpath "$0")")/desktop_session.sh"
openbox >/dev/null 2>&1 &
pids+=($!)

# A long article: 120 paragraphs of about 300 characters, headings, links.
python3 - "$work/article.html" <<'PY'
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
# A live page: a departures board with a clock that changes every second.
cat >"$work/live.html" <<'HTML'
<!doctype html><html><head><meta charset="utf-8"><title>Departures</title></head><body>
<h1>Departures from Bergen harbour</h1>
<p>Local time: <span id="clock">--:--:--</span></p>
<table><tr><th>Vessel</th><th>To</th><th>Leaves</th></tr>
<tr><td>Nordlys</td><td>Kirkenes</td><td>20:30</td></tr>
<tr><td>Fjordline</td><td>Stavanger</td><td>21:15</td></tr>
<tr><td>Service boat 4</td><td>Offshore field Utsira</td><td>22:00</td></tr></table>
<p>Crews for the offshore wind farm board at gate 3. Weather forecast: wind 12 m/s from the west.</p>
<script>
const clock = document.getElementById("clock");
function tick() { clock.textContent = new Date().toLocaleTimeString("en-GB"); }
tick();
setInterval(tick, 1000);
</script>
</body></html>
HTML
port=$((20000 + RANDOM % 20000))
(cd "$work" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
pids+=($!)
await_server "$port"

start_browser() { # case
  local first=article profile="$work/profile-$1" private_key
  [ "$1" = live ] && first=live
  local url="http://127.0.0.1:$port/$first.html"
  case "$browser" in
    chromium)
      setsid chromium --no-first-run --no-default-browser-check --no-sandbox --force-renderer-accessibility \
        --password-store=basic --user-data-dir="$profile" "$url" >/dev/null 2>&1 &
      private_key=ctrl+shift+n
      ;;
    firefox)
      mkdir -p "$profile"
      printf 'user_pref("browser.shell.checkDefaultBrowser", false);\nuser_pref("datareporting.policy.dataSubmissionEnabled", false);\nuser_pref("browser.aboutwelcome.enabled", false);\n' \
        >"$profile/user.js"
      setsid firefox-esr --no-remote --profile "$profile" "$url" >/dev/null 2>&1 &
      private_key=ctrl+shift+p
      ;;
    *) echo "unknown browser: $browser" >&2; exit 2 ;;
  esac
  browser_pid=$!
  sleep 30
  # The departures board in a window of its own, in front of the article.
  if [ "$1" = private ] || [ "$1" = two-window ]; then
    if [ "$1" = private ]; then xdotool key "$private_key"; else xdotool key ctrl+n; fi
    sleep 4
    xdotool key ctrl+l
    sleep 0.5
    xdotool type --delay 20 "127.0.0.1:$port/live.html"
    xdotool key Return
    sleep 10
  fi
  sleep 3
}
stop_browser() {
  kill -- "-$browser_pid" 2>/dev/null || true
  wait "$browser_pid" 2>/dev/null || true
  browser_pid=""
  sleep 2
}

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

alone_ticks() { # → the browser's CPU ticks over <seconds> on its own
  local before after
  before="$(browser_cpu)"; sleep "$seconds"; after="$(browser_cpu)"
  echo $(( after - before ))
}
run_probe() { # case mode → the probe's log in $work/probe-<case>-<mode>.log, the browser's CPU ticks in $with
  local name="$1" mode="$2"
  KAVRO_PROBE_TEXT="${KAVRO_PROBE_TEXT:-}" "$probe" "$seconds" "$mode" >"$work/probe-$name-$mode.log" &
  local probe_pid=$!
  sleep 10 # the probe's warm-up, not measured
  local before after
  before="$(browser_cpu)"
  wait "$probe_pid"
  after="$(browser_cpu)"
  with=$(( after - before ))
  if [ -n "${KAVRO_IDLE_KEEP:-}" ]; then
    mkdir -p "$KAVRO_IDLE_KEEP"
    cp "$work/probe-$name-$mode.log" "$KAVRO_IDLE_KEEP/$browser-$name-$mode.log"
  fi
}
report() { # case mode
  local name="$1" mode="$2" summary cpu wall scans distinct lengths log="$work/probe-$1-$2.log"
  summary="$(grep "^cpu_seconds " "$log" | tail -1)"
  read -r _ cpu _ wall _ scans _ distinct _ requests _ events <<<"$summary"
  lengths="$(grep '^text ' "$log" | awk '{print $2}' | sort -u | tr '\n' ' ')"
  python3 - "$browser" "$name" "$mode" "$cpu" "$wall" "$scans" "$distinct" "$alone_first" "$alone_last" "$with" \
    "$ticks" "$seconds" "$lengths" "$requests" "$events" "$unit_cost_us" <<'PY'
import sys
browser, name, mode, cpu, wall, scans, distinct, first, last, with_, ticks, seconds, lengths, requests, events, unit = sys.argv[1:]
cpu, wall, ticks, seconds = float(cpu), float(wall), float(ticks), float(seconds)
requests, events = int(requests), int(events)
ours = 100 * cpu / wall
work = (requests + events) / wall
judged = work * float(unit) / 1e4
first = 100 * int(first) / ticks / seconds
last = 100 * int(last) / ticks / seconds
alone = (first + last) / 2
browser_with = 100 * int(with_) / ticks / seconds
extra = browser_with - alone
verdict = ""
if mode == "idle":
    verdict = "; goal (< 0.5 % ours in work done): " + ("met" if judged < 0.5 else "NOT met")
print(f"{browser} {name} ({mode}): work {requests / wall:.1f} requests/s, {events / wall:.1f} events/s, "
      f"{judged:.2f} % of one core at {unit} us each (here {1e6 * cpu / max(1, requests + events):.0f} us each)"
      f"{verdict}")
print(f"{browser} {name} ({mode}): our process {ours:.2f} % of one core over {wall:.0f} s; "
      f"browser {alone:.2f} % alone (before {first:.2f}, after {last:.2f}), {browser_with:.2f} % while read "
      f"({extra:+.2f} %); {scans} texts delivered, {distinct} distinct in the whole run, "
      f"lengths: {lengths.strip()}; browser's goal (< 0.5 % extra): {'met' if extra < 0.5 else 'NOT met'}")
PY
}

missed=0
for name in $cases; do
  start_browser "$name"
  alone_first="$(alone_ticks)"
  declare -A with_mode=()
  for mode in $modes; do
    run_probe "$name" "$mode"; with_mode[$mode]="$with"
  done
  alone_last="$(alone_ticks)"
  for mode in $modes; do
    with="${with_mode[$mode]}"; report "$name" "$mode"
    if [ "$mode" = idle ]; then
      read -r _ _ _ wall _ _ _ _ _ requests _ events <<<"$(grep "^cpu_seconds " "$work/probe-$name-idle.log" | tail -1)"
      [ "$(verdict "$requests" "$events" "$wall")" = "met" ] || missed=1
      read_as="$(reading "$name" "$work/probe-$name-idle.log" "$seconds")"
      echo "$browser $name (idle): $read_as"
      [ "$read_as" = "read as expected" ] || missed=1
    fi
  done
  stop_browser
done
if [ -n "$check" ] && [ "$missed" = 1 ]; then
  echo "goal missed" >&2
  exit 1
fi
