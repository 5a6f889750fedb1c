#!/usr/bin/env bash
# Kavro installed into a staging folder (DESTDIR) as a package would install
# it, then started from there on a desktop session of its own:
# - the desktop entry, the icons and the AppStream metainfo are where the
#   desktop looks and pass desktop-file-validate and appstreamcli;
# - `kavro --version` and `kavro --help` answer without a display and
#   without starting the application (libexec/kavro/kavro), and an unknown
#   option is refused with status 2 and the usage line;
# - the installed executable starts and shows its window, whose class is the
#   entry's StartupWMClass, hands "kavro:" addresses over through the
#   installed entry, and quits normally on SIGTERM; it opens no file of the
#   source or build tree.
#
#   installed_app_test.sh <build tree> <source tree>
# KAVRO_CMAKE names the cmake to install with (default: cmake on PATH).
#
# Run through run_on_desktop.sh; without a display the window checks are
# skipped (after everything else has passed).
set -euo pipefail
build="$(cd "$1" && pwd)"
source_tree="$(cd "$2" && pwd)"

work="$(mktemp -d)"
kavro_pid=""
cleanup() {
  if [ -n "$kavro_pid" ]; then
    kill -KILL "$kavro_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

stage="$work/stage"
prefix="$stage/usr"
DESTDIR="$stage" "${KAVRO_CMAKE:-cmake}" --install "$build" --prefix /usr >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install"
}

# Where the desktop looks.
entry="$prefix/share/applications/com.kavro.desktop"
metainfo="$prefix/share/metainfo/com.kavro.kavro.metainfo.xml"
for file in "$prefix/bin/kavro" "$prefix/libexec/kavro/kavro" "$entry" "$metainfo" "$prefix/share/icons/hicolor/scalable/apps/com.kavro.svg"; do
  [ -e "$file" ] || fail "not installed: ${file#"$stage"}"
done
[ -x "$prefix/bin/kavro" ] && [ -x "$prefix/libexec/kavro/kavro" ] || fail "an executable is not executable"
for size in 16 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/com.kavro.png"
  [ -e "$icon" ] || fail "no ${size}x${size} icon"
  # A PNG's width and height: big-endian words at bytes 16 and 20.
  read -r -a dimensions <<<"$(od -An -tu1 -j16 -N8 "$icon")"
  width=$(((dimensions[0] << 24) | (dimensions[1] << 16) | (dimensions[2] << 8) | dimensions[3]))
  height=$(((dimensions[4] << 24) | (dimensions[5] << 16) | (dimensions[6] << 8) | dimensions[7]))
  [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done

desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
# The whole tree: the entry the metainfo launches and its icon exist.
appstreamcli validate-tree --no-net "$stage" || fail "appstreamcli validate-tree"
grep -qx 'Exec=kavro %u' "$entry" || fail "the entry does not start kavro with the address"
grep -qx 'MimeType=x-scheme-handler/kavro;' "$entry" || fail "the entry does not take kavro: addresses"
wm_class="$(sed -n 's/^StartupWMClass=//p' "$entry")"
[ -n "$wm_class" ] || fail "the entry has no StartupWMClass"

# --version and --help: no display, no window, nothing written to the home folder.
quiet_home="$work/quiet-home"
mkdir -p "$quiet_home"
version="$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$quiet_home" QT_QPA_PLATFORM=xcb \
  "$prefix/bin/kavro" --version)" || fail "kavro --version"
project_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[[ "$version" == "Kavro $project_version"[[:space:]]* ]] || fail "kavro --version said: $version"
help="$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$quiet_home" QT_QPA_PLATFORM=xcb \
  "$prefix/bin/kavro" --help)" || fail "kavro --help"
[[ "$help" == "Usage: kavro "* ]] || fail "kavro --help said: $help"
# An unknown option is refused before Qt starts: status 2, the usage line on stderr.
status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$quiet_home" QT_QPA_PLATFORM=xcb \
  "$prefix/bin/kavro" --bogus >"$work/bogus.out" 2>"$work/bogus.err") || status=$?
[ "$status" -eq 2 ] || fail "kavro --bogus exited $status, not 2: $(cat "$work/bogus.err")"
grep -q '^Usage: kavro ' "$work/bogus.err" || fail "kavro --bogus gave no usage line: $(cat "$work/bogus.err")"
[ ! -s "$work/bogus.out" ] || fail "kavro --bogus wrote to standard output"
[ -z "$(ls -A "$quiet_home")" ] || fail "--version, --help or --bogus wrote to the home folder: $(ls -A "$quiet_home")"
# The command answers --version and --help itself: the application (a
# hundred libraries to load) is not started for them.
if strace -f -o /dev/null true 2>/dev/null; then
  for option in --version --help; do
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$quiet_home" \
      strace -f -qq -e trace=execve -o "$work/answer.trace" "$prefix/bin/kavro" "$option" >/dev/null) ||
      fail "kavro $option under strace"
    ! grep -q "libexec/kavro/kavro" "$work/answer.trace" || fail "kavro $option started the application"
  done
fi

if [ -n "${KAVRO_NO_DESKTOP:-}" ]; then
  echo "no display server could be started: $KAVRO_NO_DESKTOP"
  exit 0
fi

# A user of the installed Kavro, whose desktop finds the staged entry and
# icons; every service address points at a closed loopback port.
home="$work/home"
mkdir -p "$home/.config/com.kavro" "$home/runtime" "$home/tmp"
chmod 700 "$home/runtime"
closed="http://127.0.0.1:9"
cat >"$home/.config/com.kavro/settings.json" <<JSON
{
  "modelHubBaseURL": "$closed",
  "modelStorageBaseURL": "$closed",
  "backendProjectURL": "$closed",
  "analyticsBaseURL": "$closed",
  "retrievalServiceBaseURL": "$closed",
  "openAIBaseURL": "$closed",
  "kavroAIBaseURL": "$closed"
}
JSON
user_env=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME
  -u KAVRO_OPENAI_API_KEY HOME="$home" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp"
  XDG_DATA_DIRS="$prefix/share:/usr/local/share:/usr/share" QT_QPA_PLATFORM=xcb)

# Every file the process and its children open, where the kernel lets us trace.
tracer=()
if strace -f -o /dev/null true 2>/dev/null; then
  tracer=(strace -f -qq -e trace=%file -o "$work/files.trace")
else
  echo "note: strace cannot trace here; the files Kavro opens are not checked"
fi
(cd "$work" && exec "${user_env[@]}" "${tracer[@]}" "$prefix/bin/kavro") &
kavro_pid=$!

# Its window, by the class the desktop entry promises.
window=""
for _ in $(seq 1 1200); do
  window="$(xdotool search --onlyvisible --class "^${wm_class}\$" 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  kill -0 "$kavro_pid" 2>/dev/null || fail "kavro ended before it showed a window"
  sleep 0.1
done
[ -n "$window" ] || fail "no visible window of class $wm_class"
xprop -id "$window" WM_CLASS | grep -q "\"$wm_class\"\$" ||
  fail "the window's class is not exactly $wm_class: $(xprop -id "$window" WM_CLASS)"
app_pid="$(xdotool getwindowpid "$window")"

# The browser's way back goes through the installed entry's executable.
(cd "$work" && "${user_env[@]}" "$prefix/bin/kavro" "kavro://auth-callback?state=unknown&code=x") ||
  fail "the installed kavro did not hand a kavro: address to the running one"
log="$home/.local/share/com.kavro/logs/kavro.log"
grep -q "kavro: addresses are handled by the installed entry" "$log" ||
  fail "the installed entry was not used: $(grep 'kavro: addresses' "$log" || true)"
[ ! -e "$home/.local/share/applications/kavro-url-handler.desktop" ] ||
  fail "an installed Kavro wrote a desktop entry of its own"

kill -TERM "$app_pid"
status=0
wait "$kavro_pid" || status=$?
kavro_pid=""
[ "$status" -eq 0 ] || fail "kavro ended with status $status on SIGTERM"

if [ -e "$work/files.trace" ]; then
  # The trace that found no start of the application for --version sees it here.
  grep -q 'execve(".*/libexec/kavro/kavro"' "$work/files.trace" ||
    fail "the kavro command did not start the installed application"
  if grep -F -e "\"$source_tree/" -e "\"$build/" "$work/files.trace" >"$work/tree-files"; then
    head -n 20 "$work/tree-files" >&2
    fail "the installed Kavro opened files of the source or build tree"
  fi
fi
echo "installed Kavro: window of class $wm_class, ${version%%$'\n'*}"
