#!/usr/bin/env bash
# The Debian package built from the build tree as it stands (nothing is
# compiled again): it installs the application under /usr and depends on
# run-time packages only, each one a package this machine knows; it carries
# the manual page, copyright and changelog Debian asks for, no path of the
# folders it was built in, and lintian finds no error or warning in it. It is
# built as scripts/package.sh builds it (scripts/deb.sh), and built again a
# second later gives the same bytes.
#
#   debian_package_test.sh <build tree> <source tree>
# KAVRO_CPACK names the cpack to build with (default: cpack on PATH).
set -euo pipefail
build="$(cd "$1" && pwd)"
source_tree="$(cd "$2" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Builds the package into the folder $1 and prints its path.
build_package() {
  "$source_tree/scripts/deb.sh" "$build" "$1" >"$1.log" 2>&1 || {
    cat "$1.log" >&2
    fail "scripts/deb.sh"
  }
  shopt -s nullglob
  local packages=("$1"/kavro_*.deb)
  [ "${#packages[@]}" -eq 1 ] || fail "expected one kavro_*.deb, found: ${packages[*]:-none}"
  echo "${packages[0]}"
}
started="$(date +%s)"
deb="$(build_package "$work/out")"

# Built again, in a later second (the dates a build takes from the clock
# would differ), the package is the same bytes: every date in it is the
# last commit's.
while [ "$(date +%s)" = "$started" ]; do sleep 0.1; done
again="$(build_package "$work/again")"
cmp "$deb" "$again" >"$work/cmp" || fail "two builds of one tree differ: $(cat "$work/cmp")"

dpkg-deb --info "$deb" >"$work/info"
cat "$work/info"
field() { sed -n "s/^ $1: //p" "$work/info"; }
[ "$(field Package)" = "kavro" ] || fail "the package is not named kavro"
project_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ "$(field Version)" = "$project_version" ] || fail "version $(field Version), not $project_version"

depends="$(field Depends)"
[ -n "$depends" ] || fail "no dependencies"
# Each relation is a list of alternatives; each alternative a name and maybe a version.
names() { tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/[[:space:]]//g' | sed '/^$/d'; }
for relation in Pre-Depends Depends Recommends Suggests; do
  if field "$relation" | names | grep -E -e '-dev$' -e '-dev-' >"$work/dev"; then
    fail "$relation names development packages: $(tr '\n' ' ' <"$work/dev")"
  fi
done
# Every dependency is a package this machine has: scripts/deps.sh installs
# the libraries, fonts and models Kavro runs with.
while read -r group; do
  found=""
  for alternative in $(echo "$group" | tr '|' '\n' | names); do
    if dpkg-query -W -f='${Status}\n' "$alternative" 2>/dev/null | grep -q "install ok installed"; then
      found="$alternative"
      break
    fi
  done
  [ -n "$found" ] || fail "no package of \"$group\" is installed here"
done < <(echo "$depends" | tr ',' '\n')
# Some libraries come from the executable itself; those it loads when first
# used (BLAS, LAPACK, PocketSphinx, libpsl; Poppler through the PDF reader beside
# the application), the fonts and the model from the package's list.
for needed in libqt6widgets6 libqt6svg6 fonts-inter pocketsphinx-en-us libblas3 liblapack3 libpocketsphinx3 libpsl5 \
  libpoppler-qt6-3; do
  echo "$depends" | names | grep -qx "$needed" || fail "Depends lacks $needed"
done

dpkg-deb --contents "$deb" | awk '{print $NF}' >"$work/contents"
for file in ./usr/bin/kavro ./usr/libexec/kavro/kavro ./usr/share/applications/com.kavro.desktop \
  ./usr/share/metainfo/com.kavro.kavro.metainfo.xml ./usr/share/icons/hicolor/48x48/apps/com.kavro.png; do
  grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done
if grep -v -e '^\./$' -e '^\./usr/' "$work/contents" >"$work/outside"; then
  fail "the package installs outside /usr: $(head -n 5 "$work/outside" | tr '\n' ' ')"
fi
for file in ./usr/share/man/man1/kavro.1.gz ./usr/share/doc/kavro/copyright ./usr/share/doc/kavro/changelog.gz; do
  grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done
# The copyright names the whisper.cpp release the program holds, with the
# copyright line of that release's licence: both change with a move to another.
release="$(cut -d' ' -f1 "$source_tree/third_party/whisper-release.txt")"
notice="$(grep -m1 '^Copyright' "$source_tree/third_party/whisper.cpp/LICENSE")"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/kavro/copyright | tr -s ' \n' ' ' >"$work/copyright"
grep -qF "release $release," "$work/copyright" || fail "the copyright does not name whisper.cpp $release"
grep -qF "\"$notice\"" "$work/copyright" || fail "the copyright does not quote whisper.cpp's \"$notice\""

# Builds from different folders give the same program: no file name in it
# (log lines, assertions) names the folders this one was built in.
dpkg-deb -x "$deb" "$work/root"
for program in usr/bin/kavro usr/libexec/kavro/kavro; do
  for folder in "$source_tree" "$build"; do
    if strings -n 8 "$work/root/$program" | grep -F "$folder" >"$work/paths"; then
      fail "$program names $folder $(wc -l <"$work/paths") times, e.g. $(head -n 3 "$work/paths" | tr '\n' ' ')"
    fi
  done
done
# The copyright names the one program that holds the libraries linked in
# statically: it carries their code (faiss's error text, whisper.cpp's
# function names in its log lines), and no other file of the package does.
mapfile -t named < <(grep -oE '\busr/[a-z0-9_/-]*[a-z0-9_]' "$work/copyright" | sort -u)
[ "${#named[@]}" -eq 1 ] || fail "the copyright names ${#named[@]} files as holding faiss and whisper.cpp: ${named[*]:-none}"
holder="${named[0]}"
[ -f "$work/root/$holder" ] || fail "the copyright names $holder, which the package lacks"
while IFS= read -r -d '' file; do
  relative="${file#"$work/root/"}"
  strings -n 8 "$file" >"$work/strings"
  faiss="$(grep -cF 'Error in %s at %s:%d: %s' "$work/strings" || true)"
  whisper="$(grep -cF 'whisper_init_from_file_with_params' "$work/strings" || true)"
  if [ "$relative" = "$holder" ]; then
    [ "$faiss" -gt 0 ] || fail "$holder, which the copyright names, holds no faiss"
    [ "$whisper" -gt 0 ] || fail "$holder, which the copyright names, holds no whisper.cpp"
  elif [ "$faiss" -gt 0 ] || [ "$whisper" -gt 0 ]; then
    fail "$relative holds faiss or whisper.cpp, yet the copyright names $holder"
  fi
done < <(find "$work/root" -type f -perm -u+x -print0)
MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/kavro.1.gz" >/dev/null 2>"$work/man" || fail "man kavro"
[ ! -s "$work/man" ] || fail "the manual page has faults: $(head -n 3 "$work/man" | tr '\n' ' ')"

# lintian (scripts/deps.sh installs it): errors and warnings fail, infos are
# shown. A lintian that is missing, or fails without naming a fault, fails too:
# the package was then not checked.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps.sh installs it)"
lintian_status=0
lintian --pedantic --info --display-info --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
  lintian_status=$?
cat "$work/lintian"
if grep -E '^[EW]: ' "$work/lintian" >"$work/lintian.bad"; then
  fail "lintian: $(tr '\n' ' ' <"$work/lintian.bad")"
fi
[ "$lintian_status" -eq 0 ] || fail "lintian failed (exit status $lintian_status) without naming an error or warning"
echo "package: $(basename "$deb")"
