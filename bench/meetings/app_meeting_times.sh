#!/usr/bin/env bash
# Meeting times of the running application, on a desktop of its own (Xvfb, a
# session bus and the accessibility bus) with a private PulseAudio daemon, a
# private HOME past the onboarding, and Festival's voice in the microphone.
# Each figure is printed for every run, then the worst of the runs:
# - microphone live to prompt: from another program (parecord) starting to
#   record to the log line "Asking user for recording permissions", which the
#   engine writes as it hands the prompt to the panel;
# - quit during a pass: a kept meeting (automatic recording) with speech;
#   SIGTERM as its first 30-second pass starts hearing the recording; from the
#   signal to the end of the process; and the same quit without a meeting;
# - start-up with one recovery: a run killed (SIGKILL) mid-meeting leaves a
#   kept meeting; the next start recovers it: from the launch to the recovery
#   starting (the dashboard's first showing starts it) and to its transcript
#   being written, and the longest the main thread took to answer meanwhile
#   (a request on the running instance's socket every 50 ms, as a second
#   instance would send one; the main thread serves it).
#
#   unshare -n bench/meetings/app_meeting_times.sh [build folder] [runs]   # defaults: build 3
#
# Run it without a network (unshare -n): nothing is downloaded, no model
# answers (titles are dated, summaries fail). Needs the kavro executable built
# in the build folder, xvfb-run, dbus-run-session, at-spi2-core, python3,
# pulseaudio, pulseaudio-utils, festival (text2wave) and sox.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-3}"
kavro="$build/src/app/kavro"
[ -x "$kavro" ] || { echo "missing $kavro: build it first" >&2; exit 1; }

if [ -z "${KAVRO_BENCH_INSIDE:-}" ]; then
  export KAVRO_BENCH_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- "$0" "$build" "$runs"
fi

scratch="$(mktemp -d)"
launcher=""
daemon=""
kavro_pid=""
players=()
cleanup() {
  [ -n "$kavro_pid" ] && kill -9 "$kavro_pid" 2>/dev/null
  for player in "${players[@]}"; do kill "$player" 2>/dev/null || true; done
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
  [ -n "$launcher" ] && kill "$launcher" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

now_ms() { date +%s%3N; }
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local limit="$1"
  shift
  for _ in $(seq 1 "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# The log time (milliseconds) of the first line after line $2 of log $1 containing $3.
log_ms() {
  local line
  line="$(tail -n +"$(($2 + 1))" "$1" | grep -m1 -F -- "$3")" || return 1
  date -d "$(cut -d' ' -f1 <<<"$line")" +%s%3N
}
has_line() { tail -n +"$(($2 + 1))" "$1" 2>/dev/null | grep -q -F -- "$3"; }

# The sound server: a speaker and a microphone (a real input device carrying
# what is played into "microphone").
mkdir -p "$scratch/pulse" && chmod 700 "$scratch/pulse"
XDG_RUNTIME_DIR="$scratch/pulse" HOME="$scratch/pulse" pulseaudio --daemonize=no -n --exit-idle-time=-1 \
  --disable-shm=yes --load="module-native-protocol-unix auth-anonymous=1" \
  --load="module-null-sink sink_name=speakers" --load="module-null-sink sink_name=microphone" \
  --load="module-remap-source source_name=mic master=microphone.monitor" >"$scratch/pulse.log" 2>&1 &
daemon=$!
export PULSE_SERVER="unix:$scratch/pulse/pulse/native"
wait_for 100 pactl info >/dev/null 2>&1 || { echo "pulseaudio did not start" >&2; exit 1; }
pactl set-default-sink speakers
pactl set-default-source mic

# Festival's voice, a minute of it, at 16 kHz.
text="Good morning everyone. Let us review the quarterly budget and the marketing plan for next year. \
The new product launch is scheduled for the second week of March. Please send the final report to the \
finance team before Friday. We should hire two more engineers for the mobile team this quarter."
printf '%s %s %s' "$text" "$text" "$text" | text2wave -o "$scratch/voice.wav" >/dev/null 2>&1
sox "$scratch/voice.wav" -r 16000 -c 1 "$scratch/speech.wav"

# Services the bus starts on demand (the keyring) keep to this run's folder, never the user's.
dbus-update-activation-environment HOME="$scratch" XDG_DATA_HOME="$scratch/.local/share" \
  XDG_CONFIG_HOME="$scratch/.config" >/dev/null 2>&1
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
wait_for 100 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >/dev/null 2>&1 || { echo "the accessibility bus did not start" >&2; exit 1; }
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME KAVRO_OPENAI_API_KEY
# A home past the onboarding; `automatic` keeps meetings without asking.
new_home() {
  local home="$scratch/home-$1" automatic="$2"
  rm -rf "$home"
  mkdir -p "$home/.config/com.kavro" "$home/runtime"
  chmod 700 "$home/runtime"
  printf '{"onboardingStageBeta": 4, "enabledAutomaticMeetingRecordings": %s, %s}\n' "$automatic" \
    '"modelHubBaseURL": "http://127.0.0.1:9", "modelStorageBaseURL": "http://127.0.0.1:9"' \
    >"$home/.config/com.kavro/settings.json"
  echo "$home"
}
start_kavro() {
  local home="$1"
  HOME="$home" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home" QT_QPA_PLATFORM=xcb "$kavro" >/dev/null 2>&1 &
  kavro_pid=$!
}
# SIGTERM, then the exit status in $status.
stop_kavro() {
  kill -TERM "$kavro_pid" 2>/dev/null || true
  status=0
  wait "$kavro_pid" 2>/dev/null || status=$?
  kavro_pid=""
}
watching() { has_line "$1" 0 "Microphone's not active"; }
record() {
  parecord --device=mic --file-format=wav /dev/null >/dev/null 2>&1 &
  echo $!
}
# Both parties speak: into the microphone and out of the speakers.
speak() {
  local device
  for device in microphone speakers; do
    paplay --device="$device" "$scratch/speech.wav" >/dev/null 2>&1 &
    players+=($!)
  done
}
# Whether the pass was still hearing the microphone when the quit came.
pass_under_way() {
  local quit heard
  quit="$(tail -n +"$(($2 + 1))" "$1" | grep -n -m1 -F "Quitting mid-meeting" | cut -d: -f1)"
  heard="$(tail -n +"$(($2 + 1))" "$1" | grep -n -m1 -F "blobs of external audio" | cut -d: -f1)"
  [ -n "$quit" ] && { [ -z "$heard" ] || [ "$heard" -gt "$quit" ]; }
}
worst() { sort -n | tail -n1; }

echo "Machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# 1. Microphone live to prompt.
prompts=()
for run in $(seq 1 "$runs"); do
  home="$(new_home prompt-$run false)"
  log="$home/.local/share/com.kavro/logs/kavro.log"
  start_kavro "$home"
  wait_for 600 watching "$log" || { echo "Kavro did not start watching the microphone" >&2; exit 1; }
  sleep 3
  lines=$(wc -l <"$log")
  live=$(now_ms)
  recorder=$(record)
  wait_for 300 has_line "$log" "$lines" "Asking user for recording permissions" ||
    { echo "no prompt" >&2; exit 1; }
  prompted=$(log_ms "$log" "$lines" "Asking user for recording permissions")
  kill "$recorder"
  prompts+=($((prompted - live)))
  echo "microphone live to prompt, run $run: $((prompted - live)) ms"
  stop_kavro
done
echo "microphone live to prompt, worst of $runs: $(printf '%s\n' "${prompts[@]}" | worst) ms (goal < 1000 ms)"

# 2. Quit during a pass, and quit without a meeting.
quits=()
idles=()
for run in $(seq 1 "$runs"); do
  home="$(new_home quit-$run true)"
  log="$home/.local/share/com.kavro/logs/kavro.log"
  start_kavro "$home"
  wait_for 600 watching "$log" || { echo "Kavro did not start watching the microphone" >&2; exit 1; }
  sleep 3
  signalled=$(now_ms)
  stop_kavro
  idles+=($(($(now_ms) - signalled)))

  start_kavro "$home"
  wait_for 600 watching "$log" || { echo "Kavro did not start watching the microphone" >&2; exit 1; }
  lines=$(wc -l <"$log")
  recorder=$(record)
  speak
  wait_for 900 has_line "$log" "$lines" "Processing system Audio" || { echo "no pass began" >&2; exit 1; }
  signalled=$(now_ms)
  stop_kavro
  quits+=($(($(now_ms) - signalled)))
  [ "$status" -eq 0 ] || { echo "Kavro ended with status $status on quitting during a pass" >&2; exit 1; }
  kill "$recorder" "${players[@]}" 2>/dev/null || true
  players=()
  under_way=no
  pass_under_way "$log" "$lines" && under_way=yes
  echo "quit during a pass, run $run: ${quits[-1]} ms (without a meeting: ${idles[-1]} ms;" \
    "the pass was still hearing the microphone: $under_way)"
done
echo "quit during a pass, worst of $runs: $(printf '%s\n' "${quits[@]}" | worst) ms;" \
  "without a meeting: $(printf '%s\n' "${idles[@]}" | worst) ms"

# 3. Start-up with one recovery.
# The main thread's answers from the launch on: the running instance's socket
# (the second instance's way to it) is served on the main thread, which closes
# each connection once it has read its line; a line it does not know changes
# nothing. Asks every 50 ms until $2 exists; prints the longest answer (ms).
cat >"$scratch/probe.py" <<'PROBE'
import os, socket, sys, time
path, stop = sys.argv[1], sys.argv[2]
longest = 0.0
while not os.path.exists(stop):
    asked = time.monotonic()
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.settimeout(60)
            connection.connect(path)
            connection.sendall(b"probe\n")
            while connection.recv(64):
                pass
        longest = max(longest, time.monotonic() - asked)
    except OSError:
        pass  # not listening yet
    time.sleep(0.05)
print(round(longest * 1000))
PROBE
starts=()
recoveries=()
stalls=()
for run in $(seq 1 "$runs"); do
  home="$(new_home recovery-$run true)"
  log="$home/.local/share/com.kavro/logs/kavro.log"
  start_kavro "$home"
  wait_for 600 watching "$log" || { echo "Kavro did not start watching the microphone" >&2; exit 1; }
  recorder=$(record)
  speak
  wait_for 300 has_line "$log" 0 "Confirm recording" || { echo "the meeting was not kept" >&2; exit 1; }
  sleep 20
  kill -9 "$kavro_pid"
  wait "$kavro_pid" 2>/dev/null || true
  kavro_pid=""
  kill "$recorder" "${players[@]}" 2>/dev/null || true
  players=()

  lines=$(wc -l <"$log")
  rm -f "$scratch/probe-stop"
  python3 "$scratch/probe.py" "$home/runtime/kavro-instance" "$scratch/probe-stop" >"$scratch/probe.out" &
  probe=$!
  launched=$(now_ms)
  start_kavro "$home"
  wait_for 1800 has_line "$log" "$lines" "Done creating transcript at" ||
    { echo "the meeting was not recovered" >&2; exit 1; }
  touch "$scratch/probe-stop"
  wait "$probe"
  longest=$(cat "$scratch/probe.out")
  recovering=$(log_ms "$log" "$lines" "Recovering interrupted meeting")
  transcribed=$(log_ms "$log" "$lines" "Done creating transcript at")
  starts+=($((recovering - launched)))
  recoveries+=($((transcribed - launched)))
  stalls+=("$longest")
  echo "start-up with one recovery, run $run: launch to recovery start $((recovering - launched)) ms," \
    "to its transcript $((transcribed - launched)) ms; longest wait for the main thread ${longest} ms"
  stop_kavro
done
echo "start-up with one recovery, worst of $runs: to recovery start $(printf '%s\n' "${starts[@]}" | worst) ms," \
  "to its transcript $(printf '%s\n' "${recoveries[@]}" | worst) ms," \
  "longest wait for the main thread $(printf '%s\n' "${stalls[@]}" | worst) ms"
