#!/usr/bin/env bash
# Tab switches, new windows and private windows on a real desktop, read by the
# real accessibility client: how soon what comes to the front is delivered,
# that nothing of a window behind is delivered once another is in front, and
# that nothing is delivered while a private window is in front.
#
#   tab_switch_check.sh [--check] <chromium|firefox> [probe=build/bench/context/kavro_screen_scan_probe]
#   tab_switch_check.sh --check-sample
#
# Starts its own desktop session (Xvfb, openbox, a session bus, the
# accessibility bus with IsEnabled set) and a loopback server with 30 pages
# and a long one (~9,000 characters). Opens the browser with 21 of the pages
# in tabs (the first in front), runs the probe, then, in these steps
# (KAVRO_TAB_SWITCH_STEPS="tabs windows new-windows private" by default):
#   tabs        presses Ctrl+Tab 20 times, 3 s apart (each tab shown for the
#               first time);
#   windows     loads the long page in that window, opens a second ordinary
#               window (Ctrl+N) and loads a page in it, then two more in new
#               tabs, presses Ctrl+Tab 6 times in it, then brings the first
#               window (the long page) and the second to the front in turn,
#               three times;
#   new-windows three times: opens a new window, loads a page in it, closes
#               it (the second window comes back);
#   private     three times: opens a private window (Ctrl+Shift+N /
#               Ctrl+Shift+P), loads a page in it and closes it; then opens
#               one more, loads three pages in it and presses Ctrl+Tab 6
#               times; then brings the second window and the private one to
#               the front in turn, four times (the browser stays in front: the
#               desktop announces no application).
# When a window comes to the front is taken from the desktop itself (the
# window manager's _NET_ACTIVE_WINDOW, followed with xprop), not from the key
# or the request that asked for it: a browser under load takes a second or
# more to open one, and a window manager under load as long to bring one
# forward.
# Reports, per step, how long until the text of what came to the front
# ("Heading of page N", "Heading of the long page") was delivered (a page
# loaded: from its load event, which each page tells the loopback server;
# a busy browser takes seconds to load even a loopback page), whether
# anything of the window behind
# was delivered once a new window was in front, per private window in front
# the texts delivered and how long until the text was cleared (an empty text
# delivered), and how often one page was delivered twice in a row with
# different texts (every page here is static: once is enough).
# KAVRO_TAB_SWITCH_KEEP=<folder>: the marks, the desktop's active windows and
# the probe's output, with the client's trace of every scan, are kept there
# (<browser>-switch.log, <browser>-active.log, <browser>-probe.log) to tell
# why a text came late.
# --check: exits 1 unless every expected text came within 2 s, nothing of the
# window behind came once a new window was in front, no text with content
# came while a private window was in front, the text was cleared within 1 s
# each time a private window came to the front, and no page was delivered
# twice in a row with different texts. --check-sample runs the verdict on a
# known bad sample (a tab read late, one never, a private page delivered, a
# private window left uncleared for 1.5 s, the window behind read after a new
# window came forward, a page delivered twice with different texts, a private
# window's page delivered once it was closed) and exits
# 0 only if each is flagged.
# On a busy machine: pin the run to two cores with a hog beside it, e.g.
#   stress-ng --cpu 2 --taskset 0,1 & taskset -c 0,1 tab_switch_check.sh --check firefox
# Needs xvfb-run, dbus-run-session, at-spi2-core, openbox, xdotool, xprop
# (x11-utils), python3, the browser (Debian: chromium or firefox-esr). Run it
# without network (unshare -n with the loopback up): every page is on
# 127.0.0.1.
set -euo pipefail
check=""
analyse() { # switch-log probe-log loads-log check → prints the report; exits 1 on a miss when checking
  python3 - "$1" "$2" "$3" "$4" <<'PY'
import sys
switch_log, probe_log, loads_log, check = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == "1"
GOAL = 2.0        # a page on show delivered within
CLEAR_GOAL = 1.0  # the text cleared once a private window is in front, within
marks = []
for line in open(switch_log):
    part = line.rstrip("\n").split(" ", 2)
    marks.append((part[0], int(part[1]), part[2] if len(part) > 2 else ""))
texts = []
for line in open(probe_log):
    if line.startswith("text "):
        part = line.rstrip("\n").split(" ", 5)
        texts.append((int(part[4]), int(part[1]), part[5] if len(part) > 5 else "", part[2]))
loads = []  # (ms since the epoch, page): each page's load event, as the page told it
for line in open(loads_log):
    part = line.split()
    if len(part) == 2:
        loads.append((int(part[0]), part[1]))
misses = []
latencies = []
for index, (kind, at, expected) in enumerate(marks):
    until = marks[index + 1][1] if index + 1 < len(marks) else at + 3000
    if kind in ("expect", "load"):
        # A page loaded is awaited from its load, not from the key that
        # asked for it (a busy browser takes seconds to load even a
        # loopback page).
        since, note = at, ""
        if kind == "load":
            page, expected = expected.split(" ", 1)
            loaded = [l[0] for l in loads if l[1] == page and l[0] >= at]
            if loaded and loaded[0] < until:
                since, note = loaded[0], f" after its load ({(loaded[0] - at) / 1000:.2f} s after Return)"
            else:
                note = " after Return (no load seen)"
        hits = [t for t in texts if at < t[0] <= until and t[2].startswith(expected)]
        latency = max(0, hits[0][0] - since) / 1000 if hits else None
        latencies.append(latency)
        print(f"{expected.strip()}: " + (f"{latency:.2f} s{note}" if latency is not None else "not delivered"))
        if latency is None or latency > GOAL:
            misses.append(expected.strip())
    elif kind == "front":
        # A new ordinary window in front: the page of the window behind
        # (`expected`) is not delivered until that window is in front again.
        def heading(mark):
            return mark[2].split(" ", 1)[1] if mark[0] == "load" else mark[2]
        end = next((m[1] for m in marks[index + 1:]
                    if m[0] not in ("expect", "load", "never") or heading(m) == expected), at + 3000)
        behind = [t for t in texts if at < t[0] <= end and t[2].startswith(expected)]
        print(f"new window in front: {len(behind)} texts of the window behind")
        if behind:
            misses.append(f"the window behind after a new window ({expected.strip()})")
    elif kind == "private":
        # In front until the next ordinary window is.
        end = next((m[1] for m in marks[index + 1:] if m[0] not in ("private", "never")), at + 3000)
        during = [t for t in texts if at < t[0] <= end]
        before = [t for t in texts if t[0] <= at]
        already = bool(before) and before[-1][1] == 0
        cleared = [t for t in during if t[1] == 0]
        clear = 0.0 if already else ((cleared[0][0] - at) / 1000 if cleared else None)
        content = [t for t in during if t[1] > 0]
        print(f"private window in front ({expected}): {len(during)} texts, {len(content)} with content, "
              "cleared " + (f"after {clear:.2f} s" if clear is not None else "never"))
        if content or clear is None or clear > CLEAR_GOAL:
            misses.append(f"private ({expected})")
# A private window's page, at any time.
for heading in sorted({m[2] for m in marks if m[0] == "never"}):
    leaked = [t for t in texts if t[2].startswith(heading)]
    if leaked:
        print(f"a private page delivered: {heading.strip()} ({len(leaked)} texts)")
        misses.append(f"private page ({heading.strip()})")
# One page twice in a row with different texts (the pages do not change).
twice = 0
for previous, current in zip(texts, texts[1:]):
    if previous[1] > 0 and current[1] > 0 and previous[2] == current[2] and previous[3] != current[3]:
        twice += 1
        print(f"delivered twice with different texts: {current[2].strip()}")
if twice:
    misses.append(f"a page twice with different texts ({twice})")
got = [l for l in latencies if l is not None]
within = sum(1 for l in got if l <= GOAL)
print(f"delivered {len(got)}/{len(latencies)}, within {GOAL:.0f} s {within}, "
      f"median {sorted(got)[len(got) // 2] if got else 0:.2f} s, max {max(got) if got else 0:.2f} s; "
      f"{len(texts)} texts, {twice} pages twice with different texts")
print("misses: " + (", ".join(misses) if misses else "none"))
if check and misses:
    sys.exit(1)
PY
}
if [ "${1:-}" = "--check-sample" ]; then
  sample="$(mktemp -d)"
  trap 'rm -rf "$sample"' EXIT
  good_marks='expect 1000 Heading of page 2 \nexpect 4000 Heading of page 3 \nfront 7000 Heading of page 3 \nexpect 8000 Heading of page 5 \nprivate 10000 opened\nnever 10200 Heading of page 34 \nexpect 13000 Heading of page 3 \nprivate 16000 switch\nload 18000 p40 Heading of page 40 \nend 22000\n'
  good_texts='text 2000 a 0 1500 Heading of page 2 wind\ntext 2000 b 0 4900 Heading of page 3 wind\ntext 0 e 0 7300 \ntext 2100 f 0 9100 Heading of page 5 wind\ntext 0 c 0 10500 \ntext 2000 b 0 13400 Heading of page 3 wind\ntext 0 c 0 16900 \ntext 2000 l 0 20500 Heading of page 40 wind\n'
  printf "$good_marks" >"$sample/switch"
  printf "$good_texts" >"$sample/probe"
  printf '18600 p40\n' >"$sample/loads"
  if ! analyse "$sample/switch" "$sample/probe" "$sample/loads" 1 >/dev/null; then
    echo "check sample: a good run flagged" >&2
    exit 1
  fi
  flagged=0
  for bad in 's/1500 Heading of page 2/3500 Heading of page 2/' \
             's/4900 Heading of page 3 wind/4900 Heading of page 4 wind/' \
             's/text 0 c 0 10500 /text 900 c 0 10500 Garden shop basket/' \
             's/text 0 c 0 16900 /text 0 c 0 17500 /' \
             's/text 0 e 0 7300 /text 2000 b 0 7300 Heading of page 3 wind/' \
             's/text 2100 f 0 9100 Heading of page 5 wind/text 2100 f 0 8900 Heading of page 5 wind\ntext 2200 g 0 9100 Heading of page 5 wind/' \
             's/text 2000 b 0 13400 Heading of page 3 wind/&\ntext 2000 p 0 14500 Heading of page 34 wind/' \
             's/20500 Heading of page 40/20700 Heading of page 40/'; do
    sed "$bad" <(printf "$good_texts") >"$sample/probe"
    if analyse "$sample/switch" "$sample/probe" "$sample/loads" 1 >/dev/null; then
      echo "check sample NOT flagged: $bad" >&2
      exit 1
    fi
    flagged=$((flagged + 1))
  done
  echo "check sample: a late tab, a missing tab, a private page, a late clear, the window behind, a page twice, a private page afterwards and a page late after its load flagged ($flagged of 8)"
  exit 0
fi
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
browser="${1:?chromium or firefox}"
probe="$(realpath "${2:-build/bench/context/kavro_screen_scan_probe}")"
steps="${KAVRO_TAB_SWITCH_STEPS:-tabs windows new-windows private}"

if [ -z "${KAVRO_TAB_SWITCH_INNER:-}" ]; then
  KAVRO_TAB_SWITCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -r" \
    dbus-run-session -- "$0" ${check:+--check} "$browser" "$probe"
fi

# shellcheck source=desktop_session.sh
source "$(dirname "$(realpath "$0")")/desktop_session.sh"
openbox >/dev/null 2>&1 &
pids+=($!)

mkdir -p "$work/www"
python3 - "$work/www" <<'PY'
import random, sys
random.seed(3)
words = "wind turbines offshore engineers grid power storage battery coast energy policy research cable tower".split()
# Each page tells the server when its load event came (the page's own clock).
def told(name):
    return ('<script>addEventListener("load", () => fetch("/loaded?page=%s&at=" + '
            '(performance.timeOrigin + performance.now())));</script>' % name)
for page in range(1, 41):
    body = "".join("<p>" + " ".join(random.choice(words) for _ in range(40)) + f" page{page}.</p>" for _ in range(8))
    open(f"{sys.argv[1]}/p{page}.html", "w").write(
        f"<!doctype html><html><head><title>Page {page}</title>{told(f'p{page}')}</head><body>"
        f"<h1>Heading of page {page}</h1>{body}</body></html>")
body = "".join("<p>" + " ".join(random.choice(words) for _ in range(40)) + f" section{n}.</p>" for n in range(30))
open(f"{sys.argv[1]}/long.html", "w").write(
    f"<!doctype html><html><head><title>Long page</title>{told('long')}</head><body>"
    f"<h1>Heading of the long page</h1>{body}</body></html>")
PY
port=$((20000 + RANDOM % 20000))
# The pages, and each page's load as it tells it ("<ms since the epoch> <page>").
: >"$work/loads.log"
python3 - "$work/www" "$port" "$work/loads.log" <<'PY' &
import functools, http.server, sys, urllib.parse
root, port, log = sys.argv[1], int(sys.argv[2]), sys.argv[3]
class Pages(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path != "/loaded":
            return super().do_GET()
        query = urllib.parse.parse_qs(url.query)
        with open(log, "a") as out:
            out.write(f"{int(float(query['at'][0]))} {query['page'][0]}\n")
        self.send_response(204)
        self.end_headers()
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Pages, directory=root)).serve_forever()
PY
pids+=($!)
await_server "$port"
# The window manager's active window, each change with its time (ms since the epoch).
# (xprop says "not found." until the window manager sets it.)
(stdbuf -oL xprop -root -spy _NET_ACTIVE_WINDOW 2>/dev/null | while IFS= read -r line; do
  now="${EPOCHREALTIME/./}"
  window="${line##* }"
  [[ "$window" == 0x* ]] && echo "${now:0:-3} $((window))"
done >"$work/active.log") &
pids+=($!)
sleep 1

urls=""
for page in $(seq 1 21); do urls="$urls http://127.0.0.1:$port/p$page.html"; done
profile="$work/profile"
mkdir -p "$profile"
case "$browser" in
  chromium)
    # shellcheck disable=SC2086
    setsid chromium --no-first-run --no-default-browser-check --no-sandbox --force-renderer-accessibility \
      --disable-background-networking --disable-component-update --disable-sync \
      --password-store=basic --user-data-dir="$profile" $urls >/dev/null 2>&1 &
    private_key=ctrl+shift+n ;;
  firefox)
    printf 'user_pref("browser.shell.checkDefaultBrowser", false);\nuser_pref("datareporting.policy.dataSubmissionEnabled", false);\nuser_pref("browser.aboutwelcome.enabled", false);\nuser_pref("browser.tabs.warnOnClose", false);\n' \
      >"$profile/user.js"
    # shellcheck disable=SC2086
    setsid firefox-esr --profile "$profile" $urls >/dev/null 2>&1 &
    private_key=ctrl+shift+p ;;
  *) echo "unknown browser: $browser" >&2; exit 2 ;;
esac
browser_pid=$!
mark() { echo "$1 $(date +%s%3N)${2:+ $2}" >>"$work/switch.log"; }
# Waits until the desktop has put a window other than `window` in front after
# `since` (ms since the epoch); prints "<ms> <window>" of that change.
activated_after() { # since window
  local line until=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$until" ]; do
    line="$(awk -v since="$1" -v window="$2" '$1 >= since && $2 != window && $2 != 0 { print; exit }' \
      "$work/active.log")"
    if [ -n "$line" ]; then
      echo "$line"
      return
    fi
    sleep 0.05
  done
}
# Presses `key` and waits for the window it brings to the front (a window it
# opens, or the one behind a window it closes); marks `kind` (expect: with
# the heading awaited, front: with the heading of the window behind, private:
# with a label) at the moment the desktop put it in front, and sets $opened
# to it.
to_front() { # key kind label
  local before pressed change
  before="$(xdotool getactivewindow)"
  pressed="$(date +%s%3N)"
  xdotool key "$1"
  change="$(activated_after "$pressed" "$before")"
  if [ -z "$change" ]; then
    echo "no window came to the front after $1" >&2
    exit 2
  fi
  echo "$2 ${change% *}${3:+ $3}" >>"$work/switch.log"
  opened="${change#* }"
}
# Brings `window` to the front and marks `kind` with `label` at the moment the
# desktop put it there (a window manager under load takes a second or more
# to do what xdotool asked); at the request when no change came (it was in
# front already).
bring_to_front() { # window kind label
  local pressed change
  pressed="$(date +%s%3N)"
  xdotool windowactivate "$1"
  change="$(activated_as "$pressed" "$1")"
  echo "$2 ${change:-$pressed} $3" >>"$work/switch.log"
}
# Prints when, after `since`, the desktop put `window` in front (at most 10 s).
activated_as() { # since window
  local line until=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$until" ]; do
    line="$(awk -v since="$1" -v window="$2" '$1 >= since && $2 == window { print $1; exit }' "$work/active.log")"
    if [ -n "$line" ]; then
      echo "$line"
      return
    fi
    sleep 0.05
  done
}
# Types the page's address into the address bar and waits for its load; a
# busy browser may lose a key or complete the address to another page: then
# the address is typed again (up to three times).
type_address() { # page
  for _ in 1 2 3; do
    xdotool key ctrl+l
    sleep 0.5
    xdotool type --delay 40 "127.0.0.1:$port/$1.html"
    xdotool key Return
    loaded "$1" 15 && return
  done
}
# Loads a page in a private window: its text must never be delivered.
load_private() { # page
  mark never "Heading of page $1 "
  type_address "p$1"
  sleep 3
}
# Loads a page in the tab in front; a text starting with `expect` is awaited
# from the page's load.
load() { # page expect
  mark load "$1 $2"
  type_address "$1"
  sleep 3
}
# Waits until page `page` (loaded once) told its load, at most `seconds`: a
# busy browser takes seconds, and the next step must not come before it.
loaded() { # page seconds
  local until=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$until" ]; do
    grep -q " $1\$" "$work/loads.log" && return 0
    sleep 0.1
  done
  return 1
}
sleep 25
xdotool key ctrl+1
sleep 2
first_window="$(xdotool getactivewindow)"
KAVRO_PROBE_TRACE="${KAVRO_TAB_SWITCH_KEEP:+1}" "$probe" 600 idle >"$work/probe.log" 2>&1 &
pids+=($!)
sleep 12

for step in $steps; do
  case "$step" in
    tabs) # Tabs shown for the first time.
      for page in $(seq 2 21); do
        mark expect "Heading of page $page "
        xdotool key ctrl+Tab
        sleep 3
      done ;;
    windows) # Two ordinary windows, a long page in the one behind.
      load long "Heading of the long page"
      to_front ctrl+n front "Heading of the long page"
      second_window="$opened"
      sleep 2
      load p22 "Heading of page 22 "
      for page in 23 24; do
        xdotool key ctrl+t
        sleep 1
        load "p$page" "Heading of page $page "
      done
      for page in 22 23 24 22 23 24; do
        mark expect "Heading of page $page "
        xdotool key ctrl+Tab
        sleep 3
      done
      for _ in 1 2 3; do
        bring_to_front "$first_window" expect "Heading of the long page"
        sleep 3
        bring_to_front "$second_window" expect "Heading of page 24 "
        sleep 3
      done ;;
    new-windows) # A new window's first page, three times.
      for page in 31 32 33; do
        to_front ctrl+n front "Heading of page 24 "
        sleep 2
        load "p$page" "Heading of page $page "
        to_front ctrl+shift+w expect "Heading of page 24 "
        sleep 3
      done ;;
    private) # Private windows: opened, read in, closed; then brought to the
      # front without the browser being activated.
      for page in 34 35 36; do
        to_front "$private_key" private "opened"
        sleep 2
        load_private "$page"
        to_front ctrl+shift+w expect "Heading of page 24 "
        sleep 3
      done
      to_front "$private_key" private "opened, then read in"
      private_window="$opened"
      sleep 2
      for page in 28 29 30; do
        [ "$page" = 28 ] || { xdotool key ctrl+t; sleep 1; }
        load_private "$page"
      done
      for _ in $(seq 1 6); do
        xdotool key ctrl+Tab
        sleep 2
      done
      for round in 1 2 3 4; do
        bring_to_front "$second_window" expect "Heading of page 24 "
        sleep 3
        bring_to_front "$private_window" private "switch $round"
        sleep 3
      done ;;
    *) echo "unknown step: $step" >&2; exit 2 ;;
  esac
done
mark end
if [ -n "${KAVRO_TAB_SWITCH_KEEP:-}" ]; then
  mkdir -p "$KAVRO_TAB_SWITCH_KEEP"
  cp "$work/switch.log" "$KAVRO_TAB_SWITCH_KEEP/$browser-switch.log"
  cp "$work/active.log" "$KAVRO_TAB_SWITCH_KEEP/$browser-active.log"
  cp "$work/probe.log" "$KAVRO_TAB_SWITCH_KEEP/$browser-probe.log"
  cp "$work/loads.log" "$KAVRO_TAB_SWITCH_KEEP/$browser-loads.log"
fi
echo "$browser:"
analyse "$work/switch.log" "$work/probe.log" "$work/loads.log" "${check:-0}"
