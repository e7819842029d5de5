#!/usr/bin/env bash
# Starts the player: installs what is missing, builds what is missing in the
# optimised tree (build/dev, only what the program needs) and runs
# build/dev/vexa_player, inside a virtual X server when there is no display.
# Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

if [ ! -f build/dev/CMakeCache.txt ]; then
  cmake --preset dev >/dev/null
fi
cmake --build --preset dev -j "$(nproc)" --target vexa_player vexa_engine app

if [ -n "${DISPLAY:-}" ]; then
  exec build/dev/vexa_player "$@"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" build/dev/vexa_player "$@"
