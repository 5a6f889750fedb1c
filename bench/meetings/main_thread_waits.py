#!/usr/bin/env python3
"""What the main thread did while a request to it waited.

    main_thread_waits.py FOLDER NAME

FOLDER holds what app_meeting_times.sh --trace recorded for the run NAME:
  cpu-NAME.data    perf record of the main thread's CPU (cpu-clock samples
                   with call graphs),
  sched-NAME.data  perf record of every switch of the main thread off and on
                   a processor (sched_switch, with call graphs),
  pid-NAME         the process id (the main thread's id),
  launched-NAME    the launch time (Unix ms),
  offset-NAME      Unix time minus the monotonic clock perf recorded with (s),
  slow-NAME        each slow answer: when it was asked (Unix ms) and how long
                   it took (ms).
For each slow answer it prints the main thread's time in that window: on a
processor (by where it was, inner frames first), runnable but not running
(the machine's other work had the processors), and asleep (by the call it
slept in: a lock, the disk, the X server).
"""
import collections
import os
import re
import subprocess
import sys

folder, name = sys.argv[1:3]
DEPTH = 8
SAMPLE_MS = 1000 / 997  # the rate the script records at


def read(what):
    with open(os.path.join(folder, f"{what}-{name}")) as f:
        return f.read().strip()


pid = int(read("pid"))
launched = int(read("launched"))
offset = float(read("offset"))

header = re.compile(r"^\s*\S.*?\s+(\d+)\s+(?:\[\d+\]\s+)?([\d.]+):\s+(?:\d+\s+)?(\S+):\s*(.*)$")


def events(data, fields):
    """(time in s, event, rest of the line, frames inner first) of a perf record."""
    script = subprocess.run(["perf", "script", "-i", os.path.join(folder, data), "-F", fields],
                            capture_output=True, text=True, errors="replace", check=True).stdout
    current = None
    for line in script.splitlines():
        match = header.match(line)
        if match:
            if current:
                yield current
            current = [float(match.group(2)), match.group(3), match.group(4), []]
        elif not line.strip():
            if current:
                yield current
            current = None
        elif current is not None:
            parts = line.strip().split(None, 1)
            if len(parts) == 2 and not parts[0].startswith("ffffffff"):  # the kernel's frames left out
                frame = re.sub(r"\+0x[0-9a-f]+", "", parts[1])
                current[3].append(re.sub(r"\s*\(.*\)$", "", frame)[:100])
    if current:
        yield current


def where(frames):
    known = [frame for frame in frames if frame != "[unknown]"]
    return " < ".join(known[:DEPTH]) or "?"


samples = [(t, frames) for t, _, _, frames in events(f"cpu-{name}.data", "comm,tid,time,event,ip,sym")]
switches = []
for t, event, rest, frames in events(f"sched-{name}.data", "comm,tid,cpu,time,event,trace,ip,sym"):
    previous = re.search(r"prev_pid=(\d+)", rest)
    following = re.search(r"next_pid=(\d+)", rest)
    state = re.search(r"prev_state=(\S+)", rest)
    if previous and int(previous.group(1)) == pid:
        switches.append((t, "off", state.group(1) if state else "?", frames))
    elif following and int(following.group(1)) == pid:
        switches.append((t, "on", None, None))
switches.sort(key=lambda s: s[0])
off_processor = []
left = None
for t, kind, state, frames in switches:
    if kind == "off":
        left = (t, state, frames)
    elif left:
        off_processor.append((left[0], t, left[1], left[2]))
        left = None

with open(os.path.join(folder, f"slow-{name}")) as f:
    slow = [tuple(map(int, line.split())) for line in f if line.strip()]
for asked, took in slow:
    start = asked / 1000 - offset
    end = start + took / 1000
    print(f"wait asked {asked - launched} ms after the launch, answered after {took} ms:")
    on = collections.Counter(where(frames) for t, frames in samples if start <= t <= end)
    print(f"  on a processor: {sum(on.values()) * SAMPLE_MS:.0f} ms")
    for place, count in on.most_common(6):
        print(f"    {count * SAMPLE_MS:5.0f} ms  {place}")
    runnable = 0.0
    asleep = collections.Counter()
    for left_at, back_at, state, frames in off_processor:
        overlap = min(back_at, end) - max(left_at, start)
        if overlap <= 0:
            continue
        if state.startswith("R"):
            runnable += overlap
        else:
            asleep[(state, where(frames))] += overlap
    print(f"  runnable, not running: {runnable * 1000:.0f} ms")
    for (state, place), seconds in asleep.most_common(4):
        kind = "on the disk" if state.startswith("D") else "asleep"
        print(f"  {kind}: {seconds * 1000:5.0f} ms  {place}")
