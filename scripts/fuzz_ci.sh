#!/usr/bin/env bash
# CI's fuzz step: builds every fuzz target with Clang and libFuzzer (ASan + UBSan) in build/fuzz and
# runs each for a few seconds (FUZZ_SECONDS, 5 by default) from its committed corpus, as many at
# once as there are cores. A finding fails the step and names the input that found it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
# Every target (fuzz/targets) starts from its committed corpus: one without is a failure, not a
# target that never runs.
missing=()
for target in "$here"/fuzz/targets/*.cpp; do
  name="$(basename "$target" .cpp)"
  [ -n "$(ls -A "$here/fuzz/corpus/$name" 2>/dev/null)" ] || missing+=("$name")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "fuzz: no committed corpus in fuzz/corpus/ for: ${missing[*]}" >&2
  exit 1
fi
# The fuzzers' own sanitizer settings, not those of the test run that calls this.
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
FUZZ_JOBS="${FUZZ_JOBS:-$jobs}" FUZZ_BUILD_JOBS="${FUZZ_BUILD_JOBS:-$jobs}" \
  exec bash "$here/scripts/fuzz.sh" "" "${FUZZ_SECONDS:-5}"
