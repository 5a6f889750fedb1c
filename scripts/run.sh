#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kavro: the tray item, the
# engines reading the screen and, when a local model is selected, its server.
# Quit with "Quit Kavro" in the tray menu, Ctrl+C or SIGTERM.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target kavro
exec build/src/app/kavro "$@"
