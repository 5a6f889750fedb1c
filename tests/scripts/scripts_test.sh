#!/usr/bin/env bash
# scripts/run.sh, scripts/package.sh and scripts/test.sh ask for what their
# task needs and no more: run.sh installs what building and running Kavro
# need (no test toolchain) and builds without the tests, package.sh adds the
# packaging tools, test.sh everything the suite needs (CI's clean machine);
# each honours KAVRO_JOBS. The scripts run in a copy of the tree against
# stand-ins for apt, dpkg, CMake and the rest, which record what they are
# asked: nothing is installed or built. A failing suite still lets test.sh
# run the clang-built tests, and the run then ends with why each failed test
# failed, a few lines each; a sanitizer run runs again the tests in which
# LeakSanitizer itself crashed, and nothing else; a package-lists lock held by
# another apt is waited for whatever language the user reads.
#
#   scripts_test.sh <source tree>
set -euo pipefail
source_tree="$(cd "$1" && pwd)"
# The scripts' settings are this test's to choose: none comes from the run
# that started it (a sanitizer run's KAVRO_SANITIZE, its KAVRO_JOBS, ...).
while read -r name; do unset "$name"; done < <(compgen -v KAVRO_)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

tree="$work/tree"
bin="$work/bin"
log="$work/calls"
mkdir -p "$tree/scripts" "$tree/build/src/app" "$tree/build-clang" "$tree/build-sanitize" "$bin"
cp "$source_tree"/scripts/{deps,run,test,package,isolated}.sh "$source_tree"/scripts/failed_tests.py "$tree/scripts/"
# Stand-ins: every call is one line of the log.
stand_in() {
  local path="$1" body="${2:-}"
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n%s\n' "$(basename "$path")" "$log" "$body" >"$path"
  chmod +x "$path"
}
stand_in "$bin/dpkg-query" "exit 1" # nothing is installed
# apt-get: once "$work/lock" exists, the next update finds the package lists
# locked by another apt, and says so in the language gettext picks (LANGUAGE
# before the locale, unless that is C).
stand_in "$bin/apt-get" '
if [ "${*: -2}" = "update -q" ] && [ -e "'"$work"'/lock" ]; then
  rm "'"$work"'/lock"
  if [ "${LC_ALL:-}" != C ] && [ -n "${LANGUAGE:-}" ]; then
    echo "E: Sperre /var/lib/apt/lists/lock konnte nicht erlangt werden. Sie wird von Prozess 7 (apt-get) gehalten." >&2
  else
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 7 (apt-get)" >&2
  fi
  exit 100
fi'
# ctest: the suite of "$work/failing_suite" fails (that folder's name, build or
# build-clang), leaving the log of a run below.
# A run of chosen tests (-R) passes once "$work/rerun_passes" exists.
stand_in "$bin/ctest" '[ "$(basename "$PWD")" != "$(cat "'"$work"'/failing_suite" 2>/dev/null)" ] && exit 0
[[ " $* " == *" -R "* ]] && [ -e "'"$work"'/rerun_passes" ] && exit 0
mkdir -p Testing/Temporary && cp "'"$work"'/LastTest.log" Testing/Temporary/ && exit 8'
# A passed test, a test with two failed assertions (the second followed by
# more lines than a digest keeps) and a test that crashed without one.
test_log() { # name, result, output lines...
  local name="$1" result="$2"
  shift 2
  printf '1/3 Testing: %s\n1/3 Test: %s\nCommand: "x"\nOutput:\n----------------------------------------------------------\n' "$name" "$name"
  printf '%s\n' "$@"
  printf '<end of output>\nTest time =   1.50 sec\n----------------------------------------------------------\n%s\n\n' "$result"
}
mapfile -t details < <(seq -f "detail %g" 1 40)
mapfile -t steps < <(seq -f "step %g" 1 30)
{
  echo "Start testing: Dec 16 15:08 UTC"
  test_log Passing.Test "Test Passed." "[ RUN      ] Passing.Test" "passed_test.cpp:3: Failure" "[       OK ] Passing.Test (1 ms)"
  # Passed by a required pattern, or skipped: ctest says "Test Pass Reason:" for both.
  test_log skipped_bench "Test Pass Reason:" "skipped_bench.cpp:9: Failure" "goals missed: 3"
  test_log Failing.Test "Test Failed." "[ RUN      ] Failing.Test" "noise before" "./tests/a_test.cpp:12: Failure" \
    "Expected equality of these values:" "  answer" "    Which is: 41" "  42" "[  FAILED  ] Failing.Test (5 ms)" \
    "./tests/a_test.cpp:30: Failure" "${details[@]}" "[  FAILED  ] Failing.Test (5 ms)" "after the test"
  test_log crashing_script "Test Failed." "started" "${steps[@]}" "Segmentation fault"
} >"$work/LastTest.log"
stand_in "$bin/cmake"
stand_in "$bin/sudo" 'exec "$@"'
stand_in "$bin/unshare" "exit 1" # the suite then runs without a namespace of its own
stand_in "$bin/nproc" "echo 16"
for script in clang_check.py odr_check.sh; do stand_in "$tree/scripts/$script"; done
stand_in "$tree/scripts/deb.sh" 'mkdir -p "$2" && touch "$2/kavro_0.1.0_amd64.deb"'
stand_in "$tree/build/src/app/kavro"

# Runs a script of the copy with KAVRO_JOBS=3; prints what it installed, one package a line.
run_script() {
  : >"$log"
  (cd "$tree" && PATH="$bin:$PATH" KAVRO_JOBS=3 "scripts/$1" >"$work/$1.out" 2>&1) ||
    fail "$1 failed: $(tail -n 5 "$work/$1.out")"
  sed -n 's/^apt-get .* install -y -q --no-install-recommends //p' "$log" | tr ' ' '\n' | sed '/^$/d' | sort >"$work/$1.installed"
}
installs() { grep -qx "$2" "$work/$1.installed" || fail "$1 does not install $2"; }
leaves_out() { ! grep -qx "$2" "$work/$1.installed" || fail "$1 installs $2, which only the tests need"; }
called() { grep -qF -- "$2" "$log" || fail "$1 never ran: $2 (it ran: $(tr '\n' ';' <"$log"))"; }

run_script run.sh
for package in cmake ninja-build qt6-base-dev qt6-qpa-plugins libfaiss-dev pocketsphinx-en-us \
  gstreamer1.0-libav fonts-inter at-spi2-core; do
  installs run.sh "$package"
done
for package in libgtest-dev libbenchmark-dev xvfb festival pulseaudio lintian clang-14 ffmpeg \
  gnome-keyring python3 dpkg-dev; do
  leaves_out run.sh "$package"
done
called run.sh "-DKAVRO_BUILD_TESTS=OFF"
called run.sh "cmake --build build --parallel 3 --target kavro_command kavro"
called run.sh "kavro "

run_script package.sh
installs package.sh dpkg-dev
installs package.sh qt6-base-dev
leaves_out package.sh libgtest-dev
leaves_out package.sh xvfb
called package.sh "cmake --build build-package --parallel 3"
called package.sh "deb.sh build-package build-package"

run_script test.sh
for package in cmake qt6-base-dev fonts-inter dpkg-dev libgtest-dev libgmock-dev libcpp-httplib-dev \
  libbenchmark-dev xvfb festival pulseaudio lintian strace clang-14 python3 ffmpeg gnome-keyring; do
  installs test.sh "$package"
done
called test.sh "-DKAVRO_BUILD_TESTS=ON"
called test.sh "-DKAVRO_CHECK_APP_ODR=ON"
called test.sh "cmake --build build --parallel 3 --target all"
called test.sh "ctest --output-on-failure --parallel 6"
called test.sh "cmake --build build-clang --parallel 3 --target kavro_platform_linux_tests kavro_storage_tests kavro_whisper"

# Either suite failing fails the run, after both ran, and says which.
for failing in build build-clang; do
  echo "$failing" >"$work/failing_suite"
  : >"$log"
  if (cd "$tree" && PATH="$bin:$PATH" KAVRO_JOBS=3 scripts/test.sh >"$work/failing.out" 2>&1); then
    fail "test.sh passed although the suite in $failing failed"
  fi
  [ "$(grep -c '^ctest ' "$log")" = 2 ] || fail "with $failing failing, test.sh ran ctest $(grep -c '^ctest ' "$log") time(s), not 2"
  # The output ends with why: each failed test's failing assertions, a few
  # lines each; nothing of the test that passed.
  digest="$(tail -n 30 "$work/failing.out")"
  for line in "^--- Failing.Test " "^    ./tests/a_test.cpp:12: Failure$" "^        Which is: 41$" \
    "^    ./tests/a_test.cpp:30: Failure$" "^    detail 1$" "^--- crashing_script " "^    Segmentation fault$"; do
    grep -q "$line" <<<"$digest" || fail "test.sh's output does not end with \"$line\": $digest"
  done
  for line in "passed_test.cpp" "skipped_bench" "noise before" "after the test" "detail 10" "step 1$"; do
    ! grep -q "$line" <<<"$digest" || fail "test.sh's digest of the failures holds \"$line\": $digest"
  done
  if [ "$failing" = build ]; then
    grep -qx "test.sh: the suite failed (ctest exit status 8)" "$work/failing.out" &&
      grep -qx "test.sh: the clang-built tests passed" "$work/failing.out" ||
      fail "test.sh does not say which suite failed: $(tail -n 3 "$work/failing.out")"
  else
    grep -qx "test.sh: the suite passed" "$work/failing.out" &&
      grep -qx "test.sh: the clang-built tests failed (ctest exit status 8)" "$work/failing.out" ||
      fail "test.sh does not say which suite failed: $(tail -n 3 "$work/failing.out")"
  fi
done
rm "$work/failing_suite"

# The sanitizer run: tests that failed only because LeakSanitizer itself
# crashed as they ended run once more, and pass the run when they pass then;
# with any other failure beside them, nothing is run again and the run fails.
cp "$work/LastTest.log" "$work/LastTest.suite.log"
echo build-sanitize >"$work/failing_suite"
touch "$work/rerun_passes"
tracer_crash=("Tracer caught signal 11: addr=0xb620 pc=0x7fb3266e80f0 sp=0x7fb3147b9d10"
  "==17620==LeakSanitizer has encountered a fatal error."
  "==17620==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)")
for case in "crash alone" "crash beside a failure" "a leak"; do
  {
    echo "Start testing: Dec 17 04:47 UTC"
    test_log Passing.Test "Test Passed." "[ RUN      ] Passing.Test" "[       OK ] Passing.Test (1 ms)"
    test_log ui_screenshots_dark-medium "Test Failed." "shot 1" "${tracer_crash[@]}"
    case "$case" in
      "crash beside a failure")
        test_log Failing.Test "Test Failed." "./tests/a_test.cpp:12: Failure" "[  FAILED  ] Failing.Test (5 ms)" ;;
      "a leak")
        test_log Leaking.Test "Test Failed." "==9==ERROR: LeakSanitizer: detected memory leaks" "${tracer_crash[@]}" ;;
    esac
  } >"$work/LastTest.log"
  : >"$log"
  outcome=0
  (cd "$tree" && PATH="$bin:$PATH" KAVRO_JOBS=3 KAVRO_SANITIZE=address,undefined scripts/test.sh \
    >"$work/sanitized.out" 2>&1) || outcome=$?
  reruns="$(grep -c '^ctest .* -R ' "$log" || true)"
  if [ "$case" = "crash alone" ]; then
    [ "$outcome" = 0 ] || fail "a sanitizer run whose only failure was LeakSanitizer's crash failed: $(tail -n 3 "$work/sanitized.out")"
    grep -qF -- '-R ^(ui_screenshots_dark\-medium)$' "$log" ||
      fail "the test LeakSanitizer crashed in was not run again: $(tr '\n' ';' <"$log")"
  else
    [ "$outcome" != 0 ] || fail "a sanitizer run with $case passed"
    [ "$reruns" = 0 ] || fail "a sanitizer run with $case ran tests again"
  fi
done
rm "$work/failing_suite" "$work/rerun_passes"
cp "$work/LastTest.suite.log" "$work/LastTest.log"

# The package lists locked by another apt: deps.sh waits for them, also for a
# user who reads German.
touch "$work/lock"
: >"$log"
(cd "$tree" && PATH="$bin:$PATH" LANGUAGE=de scripts/deps.sh run >"$work/lock.out" 2>&1) ||
  fail "deps.sh gave up on a held package-lists lock: $(tail -n 3 "$work/lock.out")"
[ "$(grep -c ' update -q$' "$log")" = 2 ] || fail "deps.sh did not try the update again once the lock was free"
echo "run.sh installs $(wc -l <"$work/run.sh.installed") packages, package.sh $(wc -l <"$work/package.sh.installed"), test.sh $(wc -l <"$work/test.sh.installed")"
