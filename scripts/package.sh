#!/usr/bin/env bash
# Builds Kavro's Debian package: installs what is missing, builds the
# application without its tests into build-package/, and writes
# build-package/kavro_<version>_<arch>.deb (scripts/deb.sh), dated by the last
# commit: two builds of one commit give the same bytes. Install it with
#   sudo apt install ./build-package/kavro_*.deb
#   KAVRO_JOBS=3 scripts/package.sh   at most three build jobs at once
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh package
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# The package's files are stripped of debug information (CPACK_STRIP_FILES),
# so none is compiled.
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_DEBUG_INFO=none \
  -DKAVRO_BUILD_TESTS=OFF -DKAVRO_BUILD_BENCHMARKS=OFF
cmake --build build-package --parallel "${KAVRO_JOBS:-$(nproc)}"
scripts/deb.sh build-package build-package
ls build-package/kavro_*.deb
