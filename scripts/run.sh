#!/usr/bin/env bash
# Installs what building and running need, builds the application (not its
# tests), and starts Kavro: the tray item, the engines reading the screen and,
# when a local model is selected, its server. Quit with "Quit Kavro" in the
# tray menu, Ctrl+C or SIGTERM.
#   KAVRO_JOBS=3 scripts/run.sh   at most three build jobs at once
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh run
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# The tests' libraries are not installed for this: scripts/test.sh turns them on again in the same tree.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_BUILD_TESTS=OFF -DKAVRO_BUILD_BENCHMARKS=OFF
# The kavro command (kavro_command) execs the application (kavro) from beside it.
cmake --build build --parallel "${KAVRO_JOBS:-$(nproc)}" --target kavro_command kavro
exec build/src/app/kavro "$@"
