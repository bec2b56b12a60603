#!/usr/bin/env bash
# Compiles every source of the tree (game, engine, libraries, tests, benchmarks, fuzz targets,
# tools) with Clang for its errors and warnings only, in build/clang: no objects, no programs.
# Each source is compiled alone (no batches), so one that lacks an include of its own fails even
# when a neighbour in its batch of the GCC build has it. Then the Windows build's sources
# (windows/CMakeLists.txt) are parsed the same way for the mingw-w64 target, in
# build/clang/windows. A source Clang rejects, or warns about, fails the step. The first argument
# is the number of jobs (all cores by default); a second argument "tree" or "windows" does only
# that half.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build/clang"
jobs="${1:-$(nproc)}"
part="${2:-all}"
status=0
if [ "$part" != windows ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVAKLE_SYNTAX_ONLY=ON \
    -DVAKLE_UNITY=OFF -DVAKLE_WERROR=ON -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DVAKLE_TESTS=ON -DVAKLE_BENCH=ON \
    -DVAKLE_SANITIZE=OFF >/dev/null
  cmake --build "$build" -j "$jobs" -- -k 0 || status=$?
fi
if [ "$part" != tree ]; then
  cmake -S "$top/windows" -B "$build/windows" -G Ninja -DVAKLE_SYNTAX_ONLY=ON \
    -DCMAKE_TOOLCHAIN_FILE="$top/windows/toolchain-clang-mingw.cmake" >/dev/null
  cmake --build "$build/windows" -j "$jobs" -- -k 0 || status=$?
fi
exit "$status"
