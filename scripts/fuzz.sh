#!/usr/bin/env bash
# Builds every fuzz target (tests/fuzz/<name>_fuzz.cpp) as a libFuzzer program
# with clang in build/fuzz and runs each on its corpus for a bounded time.
# For use by hand; scripts/test.sh only replays the corpora.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target names…]
#
# New inputs go to build/fuzz/corpus/<name>, crashes to build/fuzz/artifacts/;
# the corpus in the repository is only read.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))

bash scripts/setup.sh

names=("$@")
if ((${#names[@]} == 0)); then
  for source in tests/fuzz/*_fuzz.cpp; do
    stem=$(basename "$source" .cpp)
    names+=("${stem%_fuzz}")
  done
fi

# The library code the targets reach is instrumented too, so that coverage
# guides the fuzzer through it. Without the undefined-behaviour checks there:
# clang 14 cannot compile our coroutines with them ("Cannot represent a
# difference across sections"); the targets themselves keep them.
flags="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_FUZZ=ON -DVEXA_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build build/fuzz -j "${VEXA_JOBS:-3}" --target "${names[@]/%/_fuzzer}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

mkdir -p build/fuzz/artifacts
status=0
for name in "${names[@]}"; do
  mkdir -p "build/fuzz/corpus/$name"
  echo "fuzz: $name for ${seconds}s"
  if ! "build/fuzz/tests/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=4096 -artifact_prefix="build/fuzz/artifacts/$name-" \
      "build/fuzz/corpus/$name" "tests/fuzz/corpus/$name"; then
    echo "fuzz: $name failed; the input is in build/fuzz/artifacts/"
    status=1
  fi
done
exit $status
