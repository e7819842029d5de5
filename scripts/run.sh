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

# Recordings are converted by the ffmpeg program beside the player, checked
# against its digest file; here the system's own is placed there.
if [ ! -x build/dev/ffmpeg/ffmpeg ] || ! cmp -s /usr/bin/ffmpeg build/dev/ffmpeg/ffmpeg; then
  mkdir -p build/dev/ffmpeg
  cp /usr/bin/ffmpeg build/dev/ffmpeg/ffmpeg
  (cd build/dev/ffmpeg && sha256sum ffmpeg > ffmpeg.sha256)
fi

if [ -n "${DISPLAY:-}" ]; then
  exec build/dev/vexa_player "$@"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" build/dev/vexa_player "$@"
