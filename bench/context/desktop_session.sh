# The desktop session of the benchmarks of this folder, sourced by them once
# inside their xvfb-run and dbus-run-session: a scratch folder ($work), the
# processes ended on exit ($pids, and $browser_pid, the process group of the
# browser once started), and the accessibility bus running with IsEnabled set,
# as on a desktop where an assistive client has asked for it.
work="$(mktemp -d)"
pids=()
browser_pid=""
cleanup() {
  [ -n "$browser_pid" ] && kill -- "-$browser_pid" 2>/dev/null || true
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

# Waits until the loopback server on `port` answers: on a loaded machine
# Python takes seconds to start, and a browser opened before it shows its
# error page instead of the pages to read.
await_server() { # port
  for _ in $(seq 1 600); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return
    sleep 0.05
  done
  echo "the loopback server did not start" >&2
  exit 2
}
