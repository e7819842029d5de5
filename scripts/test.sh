#!/usr/bin/env bash
# Installs what is missing, builds everything (tests and benchmarks) once with
# the address and undefined-behaviour sanitizers, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# Every C++ file keeps the repository's layout.
unformatted=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | grep 'warning:' | cut -d: -f1 | sort -u || true)
if [ -n "$unformatted" ]; then
  echo "Not formatted with .clang-format (run clang-format -i on them):"
  echo "$unformatted"
  exit 1
fi

jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"

# Qt and the system libraries are not instrumented: their one-time
# allocations at exit are not ours to report.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

ctest --preset asan -j "$jobs"

# The Windows host: cross-built with mingw-w64, its tests run under Wine.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  bash scripts/test-windows-host.sh
fi
