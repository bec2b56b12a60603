#!/usr/bin/env bash
# The Windows cross build (mingw-w64) of the platform, update and storage libraries and their
# tests under wine (windows/README.md). Cases that need a real Windows machine carry the label
# "windows_only" and are left out here. A second argument "build" or "test" does only that half.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build/windows"
jobs="${1:-$(nproc)}"
step="${2:-all}"
if [ "$step" != test ]; then
  cmake -S "$top/windows" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/windows/toolchain-mingw-w64.cmake"
  cmake --build "$build" -j "$jobs"
fi
if [ "$step" != build ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -LE windows_only
fi
