#!/usr/bin/env bash
# Meeting times and costs of the running application, on a desktop of its own
# (Xvfb, a session bus and the accessibility bus) with a private PulseAudio
# daemon, a private HOME past the onboarding, and Festival's voice in the
# microphone. Each figure is printed for every run, then the worst of the runs:
# - prompt: microphone live to the panel on screen (goal <= 1000 ms): from
#   another program (parecord) starting to record to the Iris panel's window
#   being viewable on the X server (its map state, polled every 10 ms), as the
#   user sees the prompt; the log line "Asking user for recording permissions"
#   is printed beside it for information;
# - quit: a kept meeting (automatic recording) with speech; SIGTERM as its
#   first 30-second pass starts hearing the recording; from the signal to the
#   end of the process; and the same quit without a meeting (no goal);
# - recovery: a run killed (SIGKILL) mid-meeting leaves a kept meeting; the
#   next start recovers it: from the launch to the recovery starting (the
#   dashboard's first showing starts it) and to its transcript being written,
#   and the longest the main thread took to answer from the launch to that
#   transcript (goal <= 200 ms; a request on the running instance's socket
#   every 50 ms, as a second instance would send one; the main thread serves
#   it); each wait over 100 ms is listed with when it began;
# - meeting: a five-minute meeting in the application (automatic recording,
#   the two parties taking turns, Festival's voice in the microphone and out
#   of the speakers), heard by each recogniser in turn (--recognizers;
#   PocketSphinx, then whisper.cpp with a model of ggml-base.en's shape whose
#   weights say a meeting's script in every window, linked as the user's
#   downloaded model: tests/meetings/shaped_whisper_model.py --speaking): the
#   process's CPU time from the microphone going live to the transcript
#   being written, per second of meeting audio (goal: at most 0.10
#   CPU-seconds per second with PocketSphinx, 0.25 with whisper.cpp, whatever
#   the machine's load: CPU time, not a share of the wall time), its peak
#   resident memory (VmHWM, goal: at most 200 MB, 400 MB), the time from the
#   meeting's end (the recording program stops) to its transcript being
#   written (goal: at most 15 s, 45 s with --hog; one party speaks to the
#   meeting's last second, so its last pass holds up to a window of
#   speech), and the application's recognition work (the CPU time of its
#   recogniser's threads) over the recogniser's alone on the same passes:
#   kavro_recognize_files hearing the same two recordings cut by the
#   application's own rule, a pass every 30 seconds and a last one at the
#   end, in the same conditions right before and right after the meeting,
#   the two averaged (goal: at most 1.10 times with whisper.cpp, 1.15 with
#   PocketSphinx). The application's whole CPU time over the same reference
#   is printed beside it. The recogniser the application used is checked (its
#   log line), and the CPU time is split by the application's threads (by
#   name, sampled every half second; a thread that ends between two samples
#   loses its last half second, told as "threads ended unseen"; whisper.cpp's
#   worker threads are started by the recogniser's and carry its name).
#
#   unshare -n bench/meetings/app_meeting_times.sh [build folder] [runs] [--check] [--only SECTIONS] [--hog]
#                                                  [--recognizers LIST] [--trace FOLDER]
#
# Defaults: build 3. SECTIONS is a comma-separated list of prompt, quit,
# recovery and meeting (all by default); LIST of pocketsphinx and whisper
# (both by default). --check exits 1 when the worst run of a section run
# misses its goal. Before measuring, it runs each chosen section's
# measurement on a known-bad sample and exits 2 unless the goal check flags
# it: the application stopped (SIGSTOP) for 1.5 s as the microphone goes
# live (prompt) and for 0.5 s during the recovery (recovery), and for the
# meeting a stand-in process that burns 1.5 CPU-seconds and holds 420 MB over
# a 3-second "meeting", a transcript logged a second past the goal after the
# meeting's end, each recogniser hearing a minute of both recordings twice
# against once, and whisper.cpp hearing the two recordings in passes of 31
# seconds (two windows each) against the application's passes. --hog keeps
# every processor the script may use busy with stress-ng (multiplying
# matrices) meanwhile. To measure a small machine, pin the script (everything
# it starts inherits the cores):
#
#   taskset -c 0,1 unshare -n bench/meetings/app_meeting_times.sh build 3 --only meeting
#   taskset -c 0,1 unshare -n bench/meetings/app_meeting_times.sh build 3 --only meeting --hog
#
# KAVRO_BENCH_KEEP_LOGS=<folder> keeps the application's log of a recovery
# whose main thread waited over 100 ms, and of every meeting run, there.
# --trace FOLDER records each recovery start's main thread with perf (its
# CPU samples and its switches off and on a processor, with call graphs)
# into FOLDER and, for each wait over 100 ms, prints what the main thread
# did meanwhile: where it ran, how long it was runnable without a processor,
# and what it slept in (main_thread_waits.py; needs linux-perf and root or
# perf_event_paranoid <= 1). Tracing slows the application a little.
#
# Run it without a network (unshare -n): nothing is downloaded, no model
# answers (titles are dated, summaries fail). Needs the kavro executable built
# in the build folder, xvfb-run, dbus-run-session, at-spi2-core, python3,
# pulseaudio, pulseaudio-utils, festival (text2wave), sox, x11-utils
# (xwininfo, xprop), xdotool, stress-ng for --hog and linux-perf for --trace.
set -euo pipefail
[ -z "${KAVRO_BENCH_KEEP_LOGS:-}" ] || mkdir -p "$KAVRO_BENCH_KEEP_LOGS"
build=""
runs=""
check=0
hog=0
trace=""
only="prompt,quit,recovery,meeting"
recognizers="pocketsphinx,whisper"
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1; shift ;;
    --hog) hog=1; shift ;;
    --only) only="$2"; shift 2 ;;
    --recognizers) recognizers="$2"; shift 2 ;;
    --trace) trace="$(mkdir -p "$2" && cd "$2" && pwd)"; shift 2 ;;
    -h|--help) sed -n '2,74p' "$0"; exit 0 ;;
    *) if [ -z "$build" ]; then build="$1"; else runs="$1"; fi; shift ;;
  esac
done
for section in ${only//,/ }; do
  case "$section" in
    prompt|quit|recovery|meeting) ;;
    *) echo "unknown section $section (prompt, quit, recovery, meeting)" >&2; exit 1 ;;
  esac
done
build="$(cd "${build:-build}" && pwd)"
runs="${runs:-3}"
kavro="$build/src/app/kavro"
[ -x "$kavro" ] || { echo "missing $kavro: build it first" >&2; exit 1; }
wants() { [[ ",$only," == *",$1,"* ]]; }

panel_goal_ms=1000
stall_goal_ms=200
# Whether worst figures meet the goals: panel ms, main-thread ms; "-" is a
# figure not measured, which passes. The meeting's goals are its recogniser's
# (meeting_goals).
meets_goals() {
  local ok=0
  [ "$1" = "-" ] || [ "$1" -le "$panel_goal_ms" ] || ok=1
  [ "$2" = "-" ] || [ "$2" -le "$stall_goal_ms" ] || ok=1
  return $ok
}
thousandths() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

if [ -z "${KAVRO_BENCH_INSIDE:-}" ]; then
  export KAVRO_BENCH_INSIDE=1
  args=("$build" "$runs" --only "$only" --recognizers "$recognizers")
  [ "$check" = 1 ] && args+=(--check)
  [ "$hog" = 1 ] && args+=(--hog)
  [ -n "$trace" ] && args+=(--trace "$trace")
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- "$0" "${args[@]}"
fi

scratch="$(mktemp -d)"
launcher=""
daemon=""
kavro_pid=""
hog_pid=""
stand_in=""
players=()
cleanup() {
  [ -n "$kavro_pid" ] && kill -CONT "$kavro_pid" 2>/dev/null && kill -9 "$kavro_pid" 2>/dev/null || true
  [ -n "$stand_in" ] && kill -9 "$stand_in" 2>/dev/null || true
  for player in "${players[@]}"; do kill "$player" 2>/dev/null || true; done
  [ -n "$hog_pid" ] && kill "$hog_pid" 2>/dev/null && wait "$hog_pid" 2>/dev/null || true
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null || true
  [ -n "$launcher" ] && kill "$launcher" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'echo "stopped at line $LINENO of $0" >&2' ERR

now_ms() { date +%s%3N; }
# wait_for is the one the application benchmarks share.
source "$(dirname "$0")/../app/bench_desktop.sh"
# The log time (milliseconds) of the first line after line $2 of log $1 containing $3.
log_ms() {
  local line
  line="$(tail -n +"$(($2 + 1))" "$1" | grep -m1 -F -- "$3")" || return 1
  date -d "$(cut -d' ' -f1 <<<"$line")" +%s%3N
}
has_line() { tail -n +"$(($2 + 1))" "$1" 2>/dev/null | grep -q -F -- "$3"; }
# What follows $3 in the last line after line $2 of log $1 containing it.
log_after() { { tail -n +"$(($2 + 1))" "$1" | grep -F -- "$3" || true; } | tail -n1 | sed "s/.*$3 *//"; }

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
log_of() { echo "$1/.local/share/com.kavro/logs/kavro.log"; }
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
# The known-bad samples: the whole application stopped for $1 seconds, so
# its main thread answers nothing meanwhile.
freeze_kavro() {
  kill -STOP "$kavro_pid"
  sleep "$1"
  kill -CONT "$kavro_pid"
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
# Exits 2 unless the goal check flags the known-bad figures given (as meets_goals takes them).
must_flag() {
  local what="$1"
  shift
  if meets_goals "$@"; then
    echo "the goal check passes a known-bad sample ($what): the instrument cannot fail" >&2
    exit 2
  fi
  echo "known-bad sample ($what) flagged"
}

# The Iris panel's window of the running instance (its role names it); empty until it exists.
panel_window() {
  local window
  for window in $(xdotool search --pid "$kavro_pid" 2>/dev/null); do
    if xprop -id "$window" WM_WINDOW_ROLE 2>/dev/null | grep -q '"kavro-iris-panel"'; then
      echo "$window"
      return 0
    fi
  done
  return 1
}
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }
# A process's CPU time (user + system, all its threads), in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
ticks_per_second=$(getconf CLK_TCK)
# Its peak resident memory (MB).
peak_mb() { awk '/^VmHWM:/ {print int($2 / 1024)}' "/proc/$1/status"; }
# CPU ticks $1 spent on $2 ms of meeting audio, in thousandths of a CPU-second per second.
cost_thousandths() { echo $(($1 * 1000 * 1000 / ticks_per_second / $2)); }

echo "Machine: $(nproc) of $(nproc --all) processors for this run, load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$hog" = 1 ]; then
  command -v stress-ng >/dev/null || { echo "--hog needs stress-ng" >&2; exit 1; }
  # One method throughout: stress-ng's default rotates through all of them,
  # some filling the caches and some not, and the recogniser's cost beside it
  # moved by three fifths within one run.
  stress-ng --cpu "$(nproc)" --cpu-method matrixprod --quiet &
  hog_pid=$!
  echo "Hog: stress-ng --cpu $(nproc) --cpu-method matrixprod on the same processors"
fi
worst_panel="-"
worst_stall="-"

# 1. Microphone live to the panel on screen, in ms; `freeze` seconds of the
# application stopped as the microphone goes live (0: none).
prompt_run() {
  local name="$1" freeze="$2" home log panel lines live recorder shown logged
  home="$(new_home "$name" false)"
  log="$(log_of "$home")"
  start_kavro "$home"
  wait_for 600 watching "$log" || { echo "Kavro did not start watching the microphone" >&2; exit 1; }
  wait_for 300 panel_window >/dev/null || { echo "no panel window" >&2; exit 1; }
  panel="$(panel_window)"
  sleep 3
  viewable "$panel" && { echo "the panel is on screen before any meeting" >&2; exit 1; }
  lines=$(wc -l <"$log")
  live=$(now_ms)
  recorder=$(record)
  [ "$freeze" = 0 ] || freeze_kavro "$freeze"
  shown=""
  for _ in $(seq 1 3000); do
    if viewable "$panel"; then
      shown=$(now_ms)
      break
    fi
    sleep 0.01
  done
  [ -n "$shown" ] || { echo "the panel never came on screen" >&2; exit 1; }
  logged="-"
  if wait_for 100 has_line "$log" "$lines" "Asking user for recording permissions"; then
    logged=$(($(log_ms "$log" "$lines" "Asking user for recording permissions") - live))
  fi
  kill "$recorder"
  stop_kavro
  prompt_ms=$((shown - live))
  prompt_logged="$logged"
}
if wants prompt; then
  if [ "$check" = 1 ]; then
    prompt_run prompt-bad 1.5
    echo "known-bad sample: the application stopped for 1.5 s as the microphone goes live:" \
      "$prompt_ms ms to the panel on screen"
    must_flag "prompt" "$prompt_ms" -
  fi
  panels=()
  for run in $(seq 1 "$runs"); do
    prompt_run "prompt-$run" 0
    panels+=("$prompt_ms")
    echo "microphone live to the panel on screen, run $run: $prompt_ms ms (the prompt's log line: $prompt_logged ms)"
  done
  worst_panel=$(printf '%s\n' "${panels[@]}" | worst)
  echo "microphone live to the panel on screen, worst of $runs: $worst_panel ms (goal <= $panel_goal_ms ms)"
fi

if wants quit; then
  # 2. Quit during a pass, and quit without a meeting.
  quits=()
  idles=()
  for run in $(seq 1 "$runs"); do
    home="$(new_home quit-$run true)"
    log="$(log_of "$home")"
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

fi

# 3. Start-up with one recovery.
# The main thread's answers from the launch on: the running instance's socket
# (the second instance's way to it) is served on the main thread, which closes
# each connection once it has read its line; a line it does not know changes
# nothing. Asks every 50 ms until $2 exists; prints the longest answer (ms),
# and writes each answer over 100 ms, with when it was asked (Unix time in
# ms), into $3.
cat >"$scratch/probe.py" <<'PROBE'
import os, socket, sys, time
path, stop, slow = sys.argv[1], sys.argv[2], sys.argv[3]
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
        answered = time.monotonic() - asked
        longest = max(longest, answered)
        if answered > 0.1:
            with open(slow, "a") as record:
                record.write("%d %d\n" % (round(time.time() * 1000 - answered * 1000), round(answered * 1000)))
    except OSError:
        pass  # not listening yet
    time.sleep(0.05)
print(round(longest * 1000))
PROBE
# One recovery start; `freeze` seconds of the application stopped once the
# recovery has begun (0: none). Sets recovery_start_ms, recovery_ms and stall_ms.
recovery_run() {
  local name="$1" freeze="$2" home log recorder lines probe launched recovering transcribed
  home="$(new_home "$name" true)"
  log="$(log_of "$home")"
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
  rm -f "$scratch/probe-stop" "$scratch/probe.slow"
  python3 "$scratch/probe.py" "$home/runtime/kavro-instance" "$scratch/probe-stop" "$scratch/probe.slow" \
    >"$scratch/probe.out" &
  probe=$!
  launched=$(now_ms)
  start_kavro "$home"
  local tracers=()
  if [ -n "$trace" ]; then
    perf record -q -k CLOCK_MONOTONIC -e cpu-clock -F 997 --call-graph dwarf,16384 -t "$kavro_pid" \
      -o "$trace/cpu-$name.data" 2>/dev/null &
    tracers+=($!)
    perf record -q -k CLOCK_MONOTONIC -a -e sched:sched_switch --call-graph dwarf,16384 \
      --filter "prev_pid == $kavro_pid || next_pid == $kavro_pid" -o "$trace/sched-$name.data" 2>/dev/null &
    tracers+=($!)
    python3 -c 'import time; print(time.time() - time.monotonic())' >"$trace/offset-$name"
    echo "$launched" >"$trace/launched-$name"
    echo "$kavro_pid" >"$trace/pid-$name"
  fi
  if [ "$freeze" != 0 ]; then
    wait_for 600 has_line "$log" "$lines" "Recovering interrupted meeting" ||
      { echo "the recovery did not begin" >&2; exit 1; }
    freeze_kavro "$freeze"
  fi
  wait_for 1800 has_line "$log" "$lines" "Done creating transcript at" ||
    { echo "the meeting was not recovered" >&2; exit 1; }
  touch "$scratch/probe-stop"
  wait "$probe"
  if [ "${#tracers[@]}" -gt 0 ]; then
    kill -INT "${tracers[@]}"
    wait "${tracers[@]}" 2>/dev/null || true
    cp "$scratch/probe.slow" "$trace/slow-$name" 2>/dev/null || : >"$trace/slow-$name"
  fi
  stall_ms=$(cat "$scratch/probe.out")
  recovering=$(log_ms "$log" "$lines" "Recovering interrupted meeting")
  transcribed=$(log_ms "$log" "$lines" "Done creating transcript at")
  recovery_start_ms=$((recovering - launched))
  recovery_ms=$((transcribed - launched))
  slow_waits=""
  if [ -s "$scratch/probe.slow" ]; then
    slow_waits="$(awk -v launched="$launched" '{printf "%d: %d; ", $1 - launched, $2}' "$scratch/probe.slow")"
    [ -n "${KAVRO_BENCH_KEEP_LOGS:-}" ] && cp "$log" "$KAVRO_BENCH_KEEP_LOGS/$name.log"
  fi
  stop_kavro
}
if wants recovery; then
  if [ "$check" = 1 ]; then
    recovery_run recovery-bad 0.5
    echo "known-bad sample: the application stopped for 0.5 s during the recovery:" \
      "longest wait for the main thread $stall_ms ms"
    must_flag "recovery" - "$stall_ms"
  fi
  starts=()
  recoveries=()
  stalls=()
  for run in $(seq 1 "$runs"); do
    recovery_run "recovery-$run" 0
    starts+=("$recovery_start_ms")
    recoveries+=("$recovery_ms")
    stalls+=("$stall_ms")
    echo "start-up with one recovery, run $run: launch to recovery start $recovery_start_ms ms," \
      "to its transcript $recovery_ms ms; longest wait for the main thread $stall_ms ms"
    [ -z "$slow_waits" ] || echo "  waits over 100 ms (asked at ms after the launch: ms): $slow_waits"
    if [ -n "$trace" ] && [ -n "$slow_waits" ]; then
      python3 "$(dirname "$0")/main_thread_waits.py" "$trace" "recovery-$run" | sed 's/^/  /'
    fi
  done
  worst_stall=$(printf '%s\n' "${stalls[@]}" | worst)
  echo "start-up with one recovery, worst of $runs: to recovery start $(printf '%s\n' "${starts[@]}" | worst) ms," \
    "to its transcript $(printf '%s\n' "${recoveries[@]}" | worst) ms," \
    "longest wait for the main thread $worst_stall ms (goal <= $stall_goal_ms ms)"
fi

# 4. A five-minute meeting in the application, with each recogniser asked
# for. Its goals: CPU-seconds per second of meeting audio (thousandths), peak
# memory (MB), the meeting's end to its transcript (ms) and the application's
# CPU time over the recogniser's alone on the same two recordings
# (thousandths).
meeting_goals() {
  local lag=15000
  [ "$hog" = 0 ] || lag=45000
  case "$1" in
    pocketsphinx) echo "100 200 $lag 1150" ;;
    whisper) echo "250 400 $lag 1100" ;;
  esac
}
recogniser_name() { case "$1" in pocketsphinx) echo PocketSphinx ;; whisper) echo whisper.cpp ;; esac; }
# Whether the figures (cpu rss lag ratio; "-" is one not measured) meet recogniser $1's goals.
meeting_meets_goals() {
  local goals ok=0
  read -r -a goals <<<"$(meeting_goals "$1")"
  shift
  local figures=("$@") i
  for i in 0 1 2 3; do
    [ "${figures[$i]}" = "-" ] || [ "${figures[$i]}" -le "${goals[$i]}" ] || ok=1
  done
  return $ok
}
# Exits 2 unless recogniser $1's goals flag the known-bad figures given.
meeting_must_flag() {
  local what="$1"
  shift
  if meeting_meets_goals "$@"; then
    echo "the goal check passes a known-bad sample ($what): the instrument cannot fail" >&2
    exit 2
  fi
  echo "known-bad sample ($what) flagged"
}
# CPU ticks from exec to exit of the command given (run to its end).
command_ticks() {
  python3 - "$@" <<'PY'
import os, subprocess, sys
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
if status != 0:
    sys.exit("%s failed" % sys.argv[1])
print(round((usage.ru_utime + usage.ru_stime) * os.sysconf("SC_CLK_TCK")))
PY
}
# A folder from which the recogniser $1 is chosen: whisper.cpp's holds
# "whisper.bin" (the speaking model), PocketSphinx's nothing.
recogniser_folder() {
  local folder="$scratch/alone-$1"
  mkdir -p "$folder"
  [ "$1" != whisper ] || ln -sfn "$speaking_model" "$folder/whisper.bin"
  echo "$folder"
}
# CPU ticks of recogniser $1 alone on the meeting's two recordings, in the
# application's passes (or as --passes $2 says).
hear_alone() {
  command_ticks "$recognize_files" "$(recogniser_folder "$1")" --passes "${2:-live}" \
    "$scratch/user-5min.wav" "$scratch/participant-5min.wav"
}
# A home for recogniser $1: whisper.cpp's has the speaking model downloaded and chosen.
meeting_home() {
  local home
  home="$(new_home "meeting-$1-$2" true)"
  if [ "$1" = whisper ]; then
    local support="$home/.local/share/com.kavro"
    mkdir -p "$support"
    ln -s "$speaking_model" "$support/ggml-base.en.bin"
    ln -s ggml-base.en.bin "$support/whisper.bin"
    sed -i 's/^{/{"currentWhisperModel": 0, /' "$home/.config/com.kavro/settings.json"
  fi
  echo "$home"
}

if wants meeting; then
  for recogniser in ${recognizers//,/ }; do
    case "$recogniser" in
      pocketsphinx) ;;
      whisper)
        cmake --build "$build" --target kavro_speaking_whisper_model >/dev/null
        speaking_model="$build/tests/meetings/speaking-ggml-base.en.bin"
        [ -f "$speaking_model" ] || { echo "missing $speaking_model" >&2; exit 1; } ;;
      *) echo "unknown recogniser $recogniser (pocketsphinx, whisper)" >&2; exit 1 ;;
    esac
  done
  cmake --build "$build" --target kavro_recognize_files >/dev/null
  recognize_files="$build/bench/meetings/kavro_recognize_files"

  # The two parties take turns of the speech's length, for five minutes,
  # the last turn the user's, speaking to the meeting's last second and
  # begun over 30 seconds before it: the meeting's last pass holds a
  # window of speech, which the transcript waits for.
  sox "$scratch/speech.wav" "$scratch/turn-silence.wav" vol 0
  sox "$scratch/speech.wav" "$scratch/turn-silence.wav" "$scratch/user-pair.wav"
  sox "$scratch/turn-silence.wav" "$scratch/speech.wav" "$scratch/participant-pair.wav"
  turn=$(soxi -D "$scratch/speech.wav")
  pairs=$(python3 -c "import math; print(math.ceil(300 / (2 * $turn)))")
  python3 -c "import sys; sys.exit(not 30 < 300 - 2 * $turn * ($pairs - 1) < $turn - 1)" ||
    { echo "the speech's length ($turn s) does not end the meeting in the user's speech" >&2; exit 1; }
  sox $(for _ in $(seq 1 "$pairs"); do echo "$scratch/user-pair.wav"; done) "$scratch/user-long.wav"
  sox $(for _ in $(seq 1 "$pairs"); do echo "$scratch/participant-pair.wav"; done) "$scratch/participant-long.wav"
  sox "$scratch/user-long.wav" "$scratch/user-5min.wav" trim 0 300
  sox "$scratch/participant-long.wav" "$scratch/participant-5min.wav" trim 0 300
  audio_ms=$(python3 -c "print(round(1000 * $(soxi -D "$scratch/user-5min.wav")))")

  if [ "$check" = 1 ]; then
    # A stand-in for the application: it holds 420 MB and burns 1.5 CPU-seconds
    # over a 3-second "meeting", measured as the application is.
    python3 -c '
import resource, sys, time
held = bytearray(420 << 20)
for at in range(0, len(held), 4096):
    held[at] = 1
def spent():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime
while spent() < 1.5:
    sum(range(100000))
open(sys.argv[1], "w").close()
time.sleep(600)
' "$scratch/stand-in.done" &
    stand_in=$!
    before=$(cpu_ticks "$stand_in")
    wait_for 600 test -e "$scratch/stand-in.done" || { echo "the stand-in did not finish" >&2; exit 1; }
    bad_cpu=$(cost_thousandths $(($(cpu_ticks "$stand_in") - before)) 3000)
    bad_rss=$(peak_mb "$stand_in")
    kill -9 "$stand_in"
    wait "$stand_in" 2>/dev/null || true
    stand_in=""
    echo "known-bad sample: a stand-in burning 1.5 CPU-s and holding 420 MB over a 3-second meeting:" \
      "$(thousandths "$bad_cpu") CPU-s per meeting-second, peak memory $bad_rss MB"
    # A transcript logged a second past the goal after the meeting's end, measured as the application's is.
    read -r -a goals <<<"$(meeting_goals pocketsphinx)"
    bad_log="$scratch/late-transcript.log"
    : >"$bad_log"
    ended=$(now_ms)
    sleep $((goals[2] / 1000 + 1))
    echo "$(date -u +%Y-%m-%dT%H:%M:%S.%3NZ) [3] Done creating transcript at $scratch/transcript" >>"$bad_log"
    bad_lag=$(($(log_ms "$bad_log" 0 "Done creating transcript at") - ended))
    echo "known-bad sample: a transcript logged $((goals[2] / 1000 + 1)) s after the meeting's end:" \
      "$(thousandths "$bad_lag") s"
    # The recordings heard twice by a stand-in, against once by the recogniser alone.
    sox "$scratch/user-5min.wav" "$scratch/user-clip.wav" trim 0 60
    sox "$scratch/participant-5min.wav" "$scratch/participant-clip.wav" trim 0 60
    for recogniser in ${recognizers//,/ }; do
      folder="$(recogniser_folder "$recogniser")"
      alone=$(command_ticks "$recognize_files" "$folder" "$scratch/user-clip.wav" "$scratch/participant-clip.wav")
      twice=$(command_ticks "$recognize_files" "$folder" --times 2 "$scratch/user-clip.wav" \
        "$scratch/participant-clip.wav")
      bad_ratio=$((twice * 1000 / alone))
      echo "known-bad sample: $(recogniser_name "$recogniser") hearing a minute of both recordings twice" \
        "against once: $(thousandths "$bad_ratio") times"
      meeting_must_flag "$(recogniser_name "$recogniser") meeting CPU" "$recogniser" "$bad_cpu" - - -
      meeting_must_flag "$(recogniser_name "$recogniser") meeting memory" "$recogniser" - "$bad_rss" - -
      meeting_must_flag "$(recogniser_name "$recogniser") transcript's lag" "$recogniser" - - "$bad_lag" -
      meeting_must_flag "$(recogniser_name "$recogniser") work over the recogniser's" "$recogniser" - - - "$bad_ratio"
      if [ "$recogniser" = whisper ]; then
        # Passes of 31 seconds, two of whisper.cpp's windows each, against the application's.
        live=$(hear_alone whisper)
        long=$(hear_alone whisper 31)
        bad_ratio=$((long * 1000 / live))
        echo "known-bad sample: whisper.cpp hearing the two recordings in passes of 31 s against the" \
          "application's passes: $(thousandths "$bad_ratio") times"
        meeting_must_flag "whisper.cpp's passes of two windows" whisper - - - "$bad_ratio"
      fi
    done
  fi
  # Each thread's CPU from now to the stop file, summed by thread name.
  cat >"$scratch/threads.py" <<'THREADS'
import os, sys, time
pid, stop = sys.argv[1], sys.argv[2]
ticks = os.sysconf("SC_CLK_TCK")
def sample():
    seen = {}
    for tid in os.listdir("/proc/%s/task" % pid):
        try:
            with open("/proc/%s/task/%s/stat" % (pid, tid)) as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        seen[tid] = (name, int(fields[11]) + int(fields[12]))
    return seen
def process():
    with open("/proc/%s/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])
first, start = sample(), process()
last = dict(first)
while not os.path.exists(stop):
    time.sleep(0.5)
    last.update(sample())
last.update(sample())
total = process() - start
names = {}
for tid, (name, spent) in last.items():
    names[name] = names.get(name, 0) + spent - (first[tid][1] if tid in first else 0)
counted = sum(names.values())
names["threads ended unseen"] = total - counted
print("CPU by thread: " + "; ".join("%s %.1f s" % (name, spent / ticks)
      for name, spent in sorted(names.items(), key=lambda item: -item[1]) if spent))
# The recogniser's threads (RecognizerWorker's two, "whisper_queue" and
# "whisper_queue_normal", and the worker threads whisper.cpp starts from them).
print("recogniser ticks: %d" % sum(spent for name, spent in names.items() if name.startswith("whisper_queue")))
THREADS
  meeting_summaries=()
  for recogniser in ${recognizers//,/ }; do
    name="$(recogniser_name "$recogniser")"
    cpus=()
    rsss=()
    lags=()
    ratios=()
    for run in $(seq 1 "$runs"); do
      home="$(meeting_home "$recogniser" "$run")"
      log="$(log_of "$home")"
      # The recogniser alone on the same two recordings, in the same
      # conditions, right before the meeting and right after it: what else
      # the machine does changes a recogniser's CPU time for the same audio
      # by a fifth from one five minutes to the next (the caches and memory
      # it shares), and the two bracket the meeting's.
      alone_before=$(hear_alone "$recogniser")
      start_kavro "$home"
      wait_for 600 watching "$log" || { echo "Kavro did not start watching the microphone" >&2; exit 1; }
      sleep 3
      lines=$(wc -l <"$log")
      before=$(cpu_ticks "$kavro_pid")
      python3 "$scratch/threads.py" "$kavro_pid" "$scratch/threads-stop" >"$scratch/threads.out" &
      sampler=$!
      recorder=$(record)
      paplay --device=microphone "$scratch/user-5min.wav" >/dev/null 2>&1 &
      players+=($!)
      paplay --device=speakers "$scratch/participant-5min.wav" >/dev/null 2>&1 &
      players+=($!)
      wait "${players[@]}" 2>/dev/null || true
      players=()
      kill "$recorder"
      ended=$(now_ms)
      wait_for 12000 has_line "$log" "$lines" "Done creating transcript at" ||
        { echo "the meeting was not transcribed within 20 minutes of its end" >&2; exit 1; }
      after=$(cpu_ticks "$kavro_pid")
      touch "$scratch/threads-stop"
      wait "$sampler"
      rm -f "$scratch/threads-stop"
      peak=$(peak_mb "$kavro_pid")
      transcribed=$(log_ms "$log" "$lines" "Done creating transcript at")
      used="$(log_after "$log" 0 "Speech recogniser:")"
      [ "$used" = "$name" ] || { echo "the application heard the meeting with ${used:-no recogniser}, not $name" >&2; exit 1; }
      [ -z "${KAVRO_BENCH_KEEP_LOGS:-}" ] || cp "$log" "$KAVRO_BENCH_KEEP_LOGS/meeting-$recogniser-$run.log"
      stop_kavro
      alone_after=$(hear_alone "$recogniser")
      alone=$(((alone_before + alone_after) / 2))
      cost=$(cost_thousandths $((after - before)) "$audio_ms")
      alone_cost=$(cost_thousandths "$alone" "$audio_ms")
      cpus+=("$cost")
      rsss+=("$peak")
      lags+=($((transcribed - ended)))
      recognition=$(sed -n 's/^recogniser ticks: //p' "$scratch/threads.out")
      [ "${recognition:-0}" -gt 0 ] || { echo "no CPU time on the recogniser's threads" >&2; exit 1; }
      ratios+=($((recognition * 1000 / alone)))
      echo "five-minute meeting in the application, $name, run $run:" \
        "$(thousandths "$cost") CPU-s per meeting-second ($(((after - before) / ticks_per_second)) CPU-s" \
        "for $((audio_ms / 1000)) s of audio), peak memory $peak MB, meeting's end to its transcript" \
        "$(thousandths "${lags[-1]}") s; the recogniser alone on the same passes $(thousandths "$alone_cost")" \
        "CPU-s per meeting-second (before $(thousandths "$(cost_thousandths "$alone_before" "$audio_ms")")," \
        "after $(thousandths "$(cost_thousandths "$alone_after" "$audio_ms")")), the application's" \
        "recognition $(thousandths "${ratios[-1]}") times that ($((recognition / ticks_per_second)) CPU-s)," \
        "the whole application $(thousandths $(((after - before) * 1000 / alone))) times" \
        "(load average $(cut -d' ' -f1 /proc/loadavg))"
      grep -v '^recogniser ticks:' "$scratch/threads.out" | sed 's/^/  /'
    done
    worst_figures=("$(printf '%s\n' "${cpus[@]}" | worst)" "$(printf '%s\n' "${rsss[@]}" | worst)"
      "$(printf '%s\n' "${lags[@]}" | worst)" "$(printf '%s\n' "${ratios[@]}" | worst)")
    read -r -a goals <<<"$(meeting_goals "$recogniser")"
    verdict="met"
    meeting_meets_goals "$recogniser" "${worst_figures[@]}" || verdict="NOT met"
    summary="five-minute meeting in the application, $name, worst of $runs:"
    summary+=" $(thousandths "${worst_figures[0]}") CPU-s per meeting-second (goal <= $(thousandths "${goals[0]}")),"
    summary+=" peak memory ${worst_figures[1]} MB (goal <= ${goals[1]} MB),"
    summary+=" meeting's end to its transcript $(thousandths "${worst_figures[2]}") s (goal <= $((goals[2] / 1000)) s),"
    summary+=" the application's recognition $(thousandths "${worst_figures[3]}") times the recogniser alone"
    summary+=" (goal <= $(thousandths "${goals[3]}")): $verdict"
    echo "$summary"
    meeting_summaries+=("$summary")
    [ "$verdict" = met ] || meeting_missed=1
  done
  meeting_run=1
fi

echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ -z "${meeting_run:-}" ] || printf '%s\n' "${meeting_summaries[@]}"
judged=()
[ "$worst_panel" = "-" ] || judged+=(prompt)
[ "$worst_stall" = "-" ] || judged+=(recovery)
[ -z "${meeting_run:-}" ] || judged+=(meeting)
if [ "${#judged[@]}" = 0 ]; then
  echo "goals: none in the sections run ($only)"
  exit 0
fi
verdict="met"
meets_goals "$worst_panel" "$worst_stall" - - || verdict="NOT met"
[ -z "${meeting_missed:-}" ] || verdict="NOT met"
echo "goals of ${judged[*]}: $verdict"
if [ "$check" = 1 ] && [ "$verdict" != "met" ]; then
  exit 1
fi
exit 0
