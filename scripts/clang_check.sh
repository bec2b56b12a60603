#!/usr/bin/env bash
# Compiles every source of the tree (game, engine, libraries, tests, benchmarks, fuzz targets,
# tools) with Clang for its errors only, in build/clang: no objects, no programs. A source Clang
# rejects fails the step. The first argument is the number of jobs (all cores by default).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build/clang"
jobs="${1:-$(nproc)}"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVAKLE_SYNTAX_ONLY=ON \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DVAKLE_TESTS=ON -DVAKLE_BENCH=ON -DVAKLE_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$jobs" -- -k 0
