#!/usr/bin/env bash
# Runs a test program inside a desktop session of its own: a virtual X server
# (Xvfb), a D-Bus session bus and the accessibility bus (AT-SPI).
#
#   run_on_desktop.sh <program> [arguments...]
#
# When no display server can be started, the program still runs, with
# KAVRO_NO_DESKTOP saying why, and its desktop tests skip.
set -u
program="$1"
shift

if [ -z "${KAVRO_DESKTOP_MARKER:-}" ]; then
  missing=""
  command -v Xvfb >/dev/null 2>&1 || missing="$missing Xvfb"
  command -v dbus-run-session >/dev/null 2>&1 || missing="$missing dbus-run-session"
  [ -x /usr/libexec/at-spi-bus-launcher ] || missing="$missing at-spi-bus-launcher"
  if [ -n "$missing" ]; then
    KAVRO_NO_DESKTOP="missing:$missing" exec "$program" "$@"
  fi
  work="$(mktemp -d)"
  marker="$work/started"
  # The server picks its own free display (-displayfd) and writes its number
  # once it accepts connections. xvfb-run -a picks the number itself first, so
  # tests starting side by side could choose one display and a test's windows
  # would end up on a server that another test shuts down.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  while kill -0 "$xvfb" 2>/dev/null && ! grep -q '[0-9]' "$work/display"; do
    sleep 0.05
  done
  if ! grep -q '[0-9]' "$work/display"; then
    wait "$xvfb" 2>/dev/null
    rm -rf "$work"
    KAVRO_NO_DESKTOP="Xvfb failed to start" exec "$program" "$@"
  fi
  # The tests' waits count the session's servers at work as the test's own
  # processes (tests/support/idle_clock.h): a test waiting for its X server's
  # answer is not idle while a busy machine holds the server up.
  DISPLAY=":$(tr -dc 0-9 < "$work/display")" KAVRO_DESKTOP_MARKER="$marker" \
    KAVRO_DESKTOP_PROCESSES="$xvfb" dbus-run-session -- "$0" "$program" "$@"
  status=$?
  if ! kill "$xvfb" 2>/dev/null; then
    wait "$xvfb"
    echo "run_on_desktop.sh: the X server ended before the test did (status $?):" >&2
    cat "$work/xvfb.log" >&2
  fi
  wait "$xvfb" 2>/dev/null
  if [ ! -e "$marker" ]; then
    rm -rf "$work"
    KAVRO_NO_DESKTOP="the session bus failed to start" exec "$program" "$@"
  fi
  rm -rf "$work"
  exit "$status"
fi

# Inside the X server and the session bus.
touch "$KAVRO_DESKTOP_MARKER"
# Services the bus starts on demand (a keyring asked for by Kavro) get a home
# of their own, never the user's keyrings.
services_home="$(mktemp -d)"
dbus-update-activation-environment HOME="$services_home" XDG_DATA_HOME="$services_home/data" \
  XDG_CONFIG_HOME="$services_home/config" >/dev/null 2>&1
# The accessibility bus's socket is named after the display number
# (at-spi/bus_N) under the runtime folder, else under ~/.cache: a session that
# ended on the same display number could still be taking its socket away
# while this one starts, so it lies in a folder of this session's own.
mkdir -m 700 "$services_home/runtime"
XDG_RUNTIME_DIR="$services_home/runtime" /usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
export KAVRO_DESKTOP_PROCESSES="${KAVRO_DESKTOP_PROCESSES:-} $launcher"
trap 'kill "$launcher" 2>/dev/null; wait "$launcher" 2>/dev/null; rm -rf "$services_home"' EXIT
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >/dev/null 2>&1; then
    break
  fi
  sleep 0.05
done
# The accessibility client must have the default GLib context to itself.
export QT_NO_GLIB=1
"$program" "$@"
