#!/usr/bin/env bash
# Set-up, an optimised build, and the game.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Without a display the game cannot open its window: say so before building anything, with the
# line the program itself would print.
if [ "$(uname -s)" = Linux ] && [ -z "${SDL_VIDEODRIVER:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "window: no display available: no X11 or Wayland display could be opened" >&2
  exit 1
fi
bash "$top/scripts/setup.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAKLE_TESTS=OFF -DVAKLE_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target vakle
exec "$build/src/vakle" "$@"
