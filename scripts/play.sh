#!/usr/bin/env bash
# Set-up, an optimised build, and the game.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/setup.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAKLE_TESTS=OFF -DVAKLE_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target vakle
exec "$build/src/vakle" "$@"
