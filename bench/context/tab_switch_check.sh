#!/usr/bin/env bash
# Tab switches and private windows on a real desktop, read by the real
# accessibility client: how soon a tab shown for the first time is delivered,
# and that nothing is delivered while a private window is in front.
#
#   tab_switch_check.sh [--check] <chromium|firefox> [probe=build/bench/context/kavro_screen_scan_probe]
#   tab_switch_check.sh --check-sample
#
# Starts its own desktop session (Xvfb, openbox, a session bus, the
# accessibility bus with IsEnabled set) and a loopback server with 30 pages.
# Opens the browser with 21 of them in tabs (the first in front), runs the
# probe, presses Ctrl+Tab 20 times, 3 s apart (each tab shown for the first
# time), then opens a private window (Ctrl+Shift+N / Ctrl+Shift+P) with three
# tabs and presses Ctrl+Tab 20 times in it, 2 s apart. Reports, per switch,
# how long until the new tab's text ("Heading of page N") was delivered, and
# the texts delivered once the private window was in front.
# KAVRO_TAB_SWITCH_KEEP=<folder>: the switch times and the probe's output,
# with the client's trace of every scan, are kept there (<browser>-switch.log,
# <browser>-probe.log) to tell why a tab came late.
# --check: exits 1 unless every tab's text came within 2 s and no text with
# content came while the private window was in front. --check-sample runs
# the verdict on a known bad sample (a tab read late, one never, a private
# page delivered) and exits 0 only if it is flagged.
# Needs xvfb-run, dbus-run-session, at-spi2-core, openbox, xdotool, python3,
# the browser (Debian: chromium or firefox-esr). Run it without network
# (unshare -n with the loopback up): every page is on 127.0.0.1.
set -euo pipefail
check=""
analyse() { # switch-log probe-log check → prints the report; exits 1 on a miss when checking
  python3 - "$1" "$2" "$3" <<'PY'
import sys
switch_log, probe_log, check = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
marks = [line.split() for line in open(switch_log)]
texts = []
for line in open(probe_log):
    if line.startswith("text "):
        part = line.rstrip("\n").split(" ", 5)
        texts.append((int(part[4]), int(part[1]), part[5] if len(part) > 5 else ""))
switches = [(int(m[1]), int(m[2])) for m in marks if m[0] == "switch"]
latencies = []
for index, (page, at) in enumerate(switches):
    until = switches[index + 1][1] if index + 1 < len(switches) else at + 3000
    hits = [t for t in texts if at < t[0] <= until and t[2].startswith(f"Heading of page {page} ")]
    latencies.append((page, (hits[0][0] - at) / 1000 if hits else None))
for page, latency in latencies:
    print(f"tab {page}: " + (f"{latency:.2f} s" if latency is not None else "not delivered"))
got = [l for _, l in latencies if l is not None]
within = sum(1 for l in got if l <= 2.0)
print(f"tabs delivered {len(got)}/{len(latencies)}, within 2 s {within}, "
      f"median {sorted(got)[len(got) // 2] if got else 0:.2f} s, max {max(got) if got else 0:.2f} s")
opened = [int(m[1]) for m in marks if m[0] == "private"]
end = [int(m[1]) for m in marks if m[0] == "end"]
private = [t for t in texts if opened and end and opened[0] < t[0] <= end[0]]
with_content = [t for t in private if t[1] > 0]
print(f"private window in front: {sum(1 for m in marks if m[0] == 'pswitch')} switches, "
      f"{len(private)} texts delivered, {len(with_content)} with content")
if check and (within < len(latencies) or with_content):
    sys.exit(1)
PY
}
if [ "${1:-}" = "--check-sample" ]; then
  sample="$(mktemp -d)"
  trap 'rm -rf "$sample"' EXIT
  printf 'switch 2 1000\nswitch 3 4000\nswitch 4 7000\nprivate 10000\npswitch 1 11000\nend 20000\n' >"$sample/switch"
  printf 'text 2000 a 0 1500 Heading of page 2 wind\ntext 2000 b 0 6900 Heading of page 3 wind\ntext 0 c 0 10500 \ntext 900 d 0 12000 Heading of page 22 wind\n' >"$sample/probe"
  if analyse "$sample/switch" "$sample/probe" 1 >/dev/null; then
    echo "check sample NOT flagged" >&2
    exit 1
  fi
  echo "check sample: a late tab, a missing tab and a private page flagged"
  exit 0
fi
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
browser="${1:?chromium or firefox}"
probe="$(realpath "${2:-build/bench/context/kavro_screen_scan_probe}")"

if [ -z "${KAVRO_TAB_SWITCH_INNER:-}" ]; then
  KAVRO_TAB_SWITCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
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
for page in range(1, 31):
    body = "".join("<p>" + " ".join(random.choice(words) for _ in range(40)) + f" page{page}.</p>" for _ in range(8))
    open(f"{sys.argv[1]}/p{page}.html", "w").write(
        f"<!doctype html><html><head><title>Page {page}</title></head><body>"
        f"<h1>Heading of page {page}</h1>{body}</body></html>")
PY
port=$((20000 + RANDOM % 20000))
(cd "$work/www" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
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
sleep 25
xdotool key ctrl+1
sleep 2
KAVRO_PROBE_TRACE="${KAVRO_TAB_SWITCH_KEEP:+1}" "$probe" 190 idle >"$work/probe.log" 2>&1 &
pids+=($!)
sleep 12
for page in $(seq 2 21); do
  echo "switch $page $(date +%s%3N)" >>"$work/switch.log"
  xdotool key ctrl+Tab
  sleep 3
done
xdotool key "$private_key"
sleep 1
echo "private $(date +%s%3N)" >>"$work/switch.log"
sleep 3
for page in 22 23 24; do
  [ "$page" = 22 ] || { xdotool key ctrl+t; sleep 1; }
  xdotool key ctrl+l
  sleep 0.5
  xdotool type --delay 20 "127.0.0.1:$port/p$page.html"
  xdotool key Return
  sleep 3
done
for switch in $(seq 1 20); do
  echo "pswitch $switch $(date +%s%3N)" >>"$work/switch.log"
  xdotool key ctrl+Tab
  sleep 2
done
echo "end $(date +%s%3N)" >>"$work/switch.log"
if [ -n "${KAVRO_TAB_SWITCH_KEEP:-}" ]; then
  mkdir -p "$KAVRO_TAB_SWITCH_KEEP"
  cp "$work/switch.log" "$KAVRO_TAB_SWITCH_KEEP/$browser-switch.log"
  cp "$work/probe.log" "$KAVRO_TAB_SWITCH_KEEP/$browser-probe.log"
fi
echo "$browser:"
analyse "$work/switch.log" "$work/probe.log" "${check:-0}"
