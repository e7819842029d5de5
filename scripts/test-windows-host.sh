#!/usr/bin/env bash
# Cross-builds the Windows host with mingw-w64 into build/windows and runs its
# tests under Wine inside a virtual X server. The Wine prefix lives in that
# build tree and is created once.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/windows
cmake -S windows/runner -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/runner/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)"

export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

# A screen large enough for a 1080p window at 144 DPI.
xvfb-run -a -s "-screen 0 2560x1600x24" bash -c '
  set -u
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "test-windows-host: creating the Wine prefix once"
    wineboot -i >/dev/null 2>&1
    # Wine places, maximises and restores windows itself: there is no
    # window manager on this X server to ask.
    wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  fi
  ctest --test-dir "'"$build"'" --output-on-failure -j 3
  status=$?
  # Let this prefix'\''s wine server finish before the X server goes.
  wineserver -w
  exit $status
' </dev/null
