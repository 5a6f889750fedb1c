# Sourced by the application benchmarks (startup_cpu.sh, idle_memory.sh;
# idle_cost.sh and the meeting times for wait_for alone):
# the run's isolation and the wait they share.

# Runs the calling script again, with the arguments given, in a network
# namespace of its own (as root directly, otherwise in a user namespace with
# a second one inside, so Kavro runs as the user it is), then on a private X
# server and session bus. `note` is printed where no namespace can be made.
#   enter_bench_desktop "<note>" "${own_args[@]}"
enter_bench_desktop() {
  local note="$1"
  shift
  if [ -z "${KAVRO_BENCH_NAMESPACE:-}" ]; then
    export KAVRO_BENCH_NAMESPACE=none
    if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
      KAVRO_BENCH_NAMESPACE=net exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
    elif unshare -rn true 2>/dev/null; then
      KAVRO_BENCH_NAMESPACE=net exec unshare -rn sh -c \
        'ip link set lo up && u="$1" g="$2" && shift 2 && exec unshare --user --map-user="$u" --map-group="$g" "$0" "$@"' \
        "$0" "$(id -u)" "$(id -g)" "$@"
    fi
    echo "$note"
  fi
  if [ -z "${KAVRO_BENCH_DESKTOP:-}" ]; then
    export KAVRO_BENCH_DESKTOP=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
  fi
}

# Waits up to $1 tenths of a second (of the wall) for the command after it to succeed.
wait_for() {
  local limit="$1"
  shift
  for _ in $(seq 1 "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
