#!/usr/bin/env bash
# Set-up, a sanitizer build of everything, and every test.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/setup.sh"
jobs="$(nproc)"
build="$top/build/test"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAKLE_SANITIZE=ON -DVAKLE_TESTS=ON
cmake --build "$build" -j "$jobs"
# Tests that need a display or a service fail instead of skipping when they cannot get it.
export CI="${CI:-true}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Each test sets LSAN_OPTIONS to the suppressions in scripts/lsan.supp (cmake/Vakle.cmake).
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
bash "$top/scripts/windows.sh" "$jobs"
