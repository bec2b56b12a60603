#!/usr/bin/env bash
# Builds the fuzz targets with Clang and libFuzzer (ASan + UBSan) and runs them.
#   scripts/fuzz.sh TARGET SECONDS   one target, e.g. scripts/fuzz.sh toml 300
#   scripts/fuzz.sh "" SECONDS       every target in turn (SECONDS each, 60 by default)
# FUZZ_JOBS=N runs N targets at a time. Each target starts from its committed corpus in
# fuzz/corpus/TARGET and grows a working corpus in build/fuzz/corpus/TARGET; inputs that fail
# land in build/fuzz/findings/TARGET (copy them into fuzz/corpus/TARGET once mended).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-}"
seconds="${2:-60}"
jobs="${FUZZ_JOBS:-1}"
build="$here/build/fuzz"

bash "$here/scripts/setup.sh"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVAKLE_FUZZ=ON -DVAKLE_SANITIZE=ON -DVAKLE_TESTS=OFF -DVAKLE_BENCH=OFF >/dev/null

if [ -n "$target" ]; then
  targets=("$target")
else
  mapfile -t targets < <(cd "$here/fuzz/targets" && ls -- *.cpp | sed 's/\.cpp$//')
fi
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]/#/fuzz_}"
# FUZZ_BUILD_ONLY=1 stops here (CI builds the targets beside its main build and runs them later).
[ "${FUZZ_BUILD_ONLY:-0}" = 1 ] && exit 0

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp"

run_one() {
  local name="$1"
  local work="$build/corpus/$name" findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  local before
  before="$(ls "$findings")"
  set +e
  "$build/fuzz/fuzz_$name" "$work" "$here/fuzz/corpus/$name" -max_total_time="$seconds" \
    -rss_limit_mb=4096 -malloc_limit_mb=2048 -timeout=10 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$build/$name.log" 2>&1
  local rc=$?
  set -e
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$name.log" | grep -o '[0-9]*$' || echo "?")
  if [ $rc -eq 0 ]; then
    echo "$name: $runs executions, no finding"
  else
    local found
    found="$(comm -13 <(echo "$before") <(ls "$findings") | sed "s|^|$findings/|" | tr '\n' ' ')"
    echo "$name: $runs executions, FINDING (exit $rc): ${found:-no input saved} see $build/$name.log"
    tail -n 20 "$build/$name.log" | sed "s/^/  $name| /"
  fi
  return $rc
}

status=0
running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
