#!/usr/bin/env bash
# Set-up, a sanitizer build of everything, and every test; then the Windows cross build's tests
# under wine and a short run of the fuzz targets built with Clang and libFuzzer. Every source of
# the tree is also compiled alone with Clang for its errors and warnings (scripts/clang_check.sh).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/setup.sh"
# The compilers' heaps in huge pages (glibc's malloc asks for them where the kernel gives them on
# request): a batch of the game's tests took 3 % less CPU with GCC, and the Clang check's time in
# the kernel fell by a third. The sanitized programs have an allocator of their own.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
jobs="$(nproc)"
build="$top/build/test"
# The Windows cross build, the Clang check of its sources and the fuzz targets' Clang build run
# beside the main build and its tests at the lowest priority, on the cores those leave idle; their
# tests run at the end. The Clang check of every other source starts beside the tests at the
# lowest priority too, and after them it goes on from where it stood on every core (each source
# it checked left a stamp): the game runs keep most cores busy while they play, but the cores
# their last runs leave idle get part of it done.
side_jobs=$(( jobs > 1 ? jobs / 2 : 1 ))
side_log="$top/build/side-builds.log"
mkdir -p "$top/build"
( nice -n 19 bash "$top/scripts/windows.sh" "$side_jobs" build &&
  nice -n 19 bash "$top/scripts/clang_check.sh" "$side_jobs" windows &&
  FUZZ_BUILD_ONLY=1 FUZZ_BUILD_JOBS="$side_jobs" nice -n 19 bash "$top/scripts/fuzz_ci.sh" ) >"$side_log" 2>&1 &
side=$!
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAKLE_SANITIZE=ON -DVAKLE_TESTS=ON
# A warning in the project's code fails the run (scripts/project_warnings.sh: GCC 12 places some
# false positives inside the standard library's headers, so -Werror would stop on those).
build_log="$top/build/test-build.log"
cmake --build "$build" -j "$jobs" 2>&1 | tee "$build_log"
bash "$top/scripts/project_warnings.sh" "$build_log"
# Tests that need a display or a service fail instead of skipping when they cannot get it.
export CI="${CI:-true}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Each test sets LSAN_OPTIONS to the suppressions in scripts/lsan.supp (cmake/Vakle.cmake).
# No session bus unless the machine has one: with a display and no bus address, libdbus (through
# SDL's window) forks to launch a bus, and under the sanitizers' allocator the forked child can
# wait forever on a lock another thread held at the fork (a game test's window hung so for its
# whole time limit). A bus that is not there is given up at once, as in the end-to-end runs.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=$top/build/no-session-bus}"
status=0
setsid nice -n 19 bash "$top/scripts/clang_check.sh" "$jobs" tree >"$top/build/clang-early.log" 2>&1 &
early=$!
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 || status=$?
kill -- -"$early" 2>/dev/null || true
wait "$early" 2>/dev/null || true
if ! wait "$side"; then
  echo "the Windows cross build, its Clang check or the fuzz targets' build failed:" >&2
  tail -n 60 "$side_log" >&2
  exit 1
fi
[ "$status" = 0 ] || exit "$status"
bash "$top/scripts/clang_check.sh" "$jobs" tree
bash "$top/scripts/windows.sh" "$jobs" test
# The fuzz targets, each run a few seconds from its corpus (their build is up to date).
bash "$top/scripts/fuzz_ci.sh"
