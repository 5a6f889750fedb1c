#!/usr/bin/env bash
# Installs the Debian packages a task needs; those already present are
# skipped without touching apt.
#   scripts/deps.sh run       what building Kavro and running it need (scripts/run.sh)
#   scripts/deps.sh package   ... and writing its Debian package (scripts/package.sh)
#   scripts/deps.sh test      ... and every test, check and benchmark (scripts/test.sh,
#                             CI on a clean machine); the default
set -euo pipefail

# Building Kavro (without its tests) and running it.
run_packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config lld
  # application framework, with the X11 platform plugin the windows are shown through
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libqt6svg6 qt6-qpa-plugins
  qcoro-qt6-dev
  # storage and vector index
  libsqlite3-dev libfaiss-dev libomp-dev libopenblas-dev libblas-dev liblapack-dev
  # parsing, documents, domains, secrets, audio, accessibility
  libxml2-dev libpoppler-qt6-dev libpsl-dev libsndfile1-dev libpulse-dev
  libatspi2.0-dev libglib2.0-dev libx11-dev libxcb1-dev libxcb-xfixes0-dev
  # speech recognition (PocketSphinx with its English model)
  libpocketsphinx-dev pocketsphinx-en-us
  # what the running application reads: the accessibility bus, the video
  # player's decoders, the fonts standing in for the commercial typefaces,
  # the icon fonts (Font Awesome for the Apple mark of the sign-in button)
  # and colour emoji (the settings' flags)
  at-spi2-core gstreamer1.0-plugins-good gstreamer1.0-libav
  fonts-inter fonts-noto-core fonts-material-design-icons-iconfont fonts-font-awesome fonts-noto-color-emoji
)
# Writing the Debian package: dpkg-shlibdeps (which CPack asks through
# file(1)) and the changelog's date.
package_packages=(dpkg-dev file)
# The tests, benchmarks and checks on top of those.
test_packages=(
  # the checks of scripts/test.sh: formatting, clang's parse, the ODR link filter
  clang-format python3
  # fuzzing (scripts/fuzz.sh) and the clang parse: clang with libFuzzer and the sanitizers
  clang-14 libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
  # the load check (scripts/load_check.sh): a CPU hog on the cores the suite runs on
  stress-ng
  # the meeting benchmark's main-thread tracer (bench/meetings/app_meeting_times.sh --trace)
  linux-perf
  # audio tests: a private sound server, its tools, and speech synthesised by Festival
  pulseaudio pulseaudio-utils festival festvox-kallpc16k sox
  # headless UI and desktop-backend tests (a window manager for those a desktop's frames
  # change); the suite's own network namespace (loopback up)
  xvfb xauth dbus dbus-x11 xdotool openbox libglib2.0-bin iproute2
  # the keyring tests: a private Secret Service
  gnome-keyring
  # the encoder that makes the tests' video clips
  ffmpeg
  # the package's tests: the entry and metainfo validators, lintian, and
  # what the installed program's test watches it with
  desktop-file-utils appstream lintian strace x11-utils
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: scripts/deps.sh [run | package | test]" >&2
    exit 2
    ;;
esac

# What apt and dpkg print is read below, so they speak the language it is
# read in, whatever the user's (gettext follows LANGUAGE before the locale).
untranslated=(env LC_ALL=C LANGUAGE=)

# One question to dpkg for all of them (it fails when it knows some not at all).
statuses="$("${untranslated[@]}" dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)"
installed=" $(sed -n 's/ install ok installed$//p' <<<"$statuses" | tr '\n' ' ') "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Another apt or dpkg (an unattended upgrade, a second helper) may hold the lock: wait for it.
lock_wait=(-o DPkg::Lock::Timeout=600)
# That wait does not cover the package lists' own lock, which another
# "apt-get update" holds: retry while it is held, for as long.
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
for waited in $(seq 0 5 600); do
  if $SUDO "${untranslated[@]}" apt-get "${lock_wait[@]}" update -q 2>"$errors"; then
    break
  fi
  if [ "$waited" -eq 600 ] || ! grep -q "Could not get lock /var/lib/apt/lists/lock" "$errors"; then
    cat "$errors" >&2
    exit 1
  fi
  [ "$waited" -gt 0 ] || echo "deps: another update holds the package lists; waiting for it" >&2
  sleep 5
done
cat "$errors" >&2
$SUDO apt-get "${lock_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
