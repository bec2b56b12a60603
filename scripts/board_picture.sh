#!/usr/bin/env bash
# The board picture of the README, docs/board.png: a timed screenshot of a bot match on the
# synthetic install, taken by the game itself in a hidden window, with the board view open over
# the whole board.
#   bash scripts/board_picture.sh [BUILD_FOLDER]   (default build/release)
# A build folder without `vakle` or `synthetic_install` gets a Release build of the two.
# Without a display the run gets its own X server (xvfb-run); the lavapipe driver renders.
# SHOT_AT (seconds after the board is ready, default 9) and SHOT_SIZE ("960 540") pick the picture.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$top/build/release}")"
shot_at="${SHOT_AT:-9}"
shot_size="${SHOT_SIZE:-960 540}"

game="$build/src/vakle"
writer="$build/tests/support/synthetic_install/synthetic_install"
if [ ! -x "$game" ] || [ ! -x "$writer" ]; then
  bash "$top/scripts/setup.sh"
  # The install writer belongs to the tests' support code, which scripts/play.sh leaves out.
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAKLE_TESTS=ON -DVAKLE_BENCH=OFF
  cmake --build "$build" -j "$(nproc)" --target vakle synthetic_install
fi

lavapipe="$(ls /usr/share/vulkan/icd.d/lvp_icd*.json 2>/dev/null | head -n 1 || true)"
if [ -z "$lavapipe" ]; then
  echo "board_picture: the lavapipe driver is not installed (mesa-vulkan-drivers)" >&2
  exit 1
fi

folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
"$writer" "$folder/install"

# The run's files (settings, logs, caches) stay in the install's folder: it holds quorvex.toml.
mkdir -p "$folder/install/saves"
printf 'pace = 2\n' >"$folder/install/saves/vakle-settings.toml"
picture="$folder/board.png"
display=()
if [ -z "${DISPLAY:-}" ]; then display=(xvfb-run -a -s "-screen 0 1280x720x24"); fi
(
  cd "$folder/install"
  # The developer's own switches stay out; the network is never asked (closed loopback ports).
  for name in $(env | sed -n 's/^\(\(VAKLE\|QUORVEX\)_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$name"; done
  unset WOW_DIR
  env SDL_VIDEODRIVER=x11 VK_ICD_FILENAMES="$lavapipe" VAKLE_LANG=en VAKLE_HIDDEN=1 \
    VAKLE_SHOT_SIZE="$shot_size" VAKLE_NO_WEB_PICTURES=1 VAKLE_ONLINE=ws://127.0.0.1:9/ \
    VAKLE_UPDATE_URL=http://127.0.0.1:9/ VAKLE_AUTO=1 VAKLE_SEED=42 VAKLE_ROUNDS=1 VAKLE_BOARD_VIEW=1 \
    VAKLE_MINIGAME=gnoll VAKLE_SHOT="$picture" VAKLE_SHOT_AT="$shot_at" \
    timeout 600 "${display[@]}" "$game" >"$folder/output.txt" 2>&1
) || { echo "board_picture: the game failed; its output ends:" >&2; tail -n 30 "$folder/output.txt" >&2; exit 1; }

if [ ! -s "$picture" ]; then
  echo "board_picture: no picture was written; the log ends:" >&2
  tail -n 30 "$folder/install/logs/kelvoru-vakle.log" >&2 || true
  exit 1
fi
mkdir -p "$top/docs"
cp "$picture" "$top/docs/board.png"
echo "wrote $top/docs/board.png ($(stat -c %s "$top/docs/board.png") bytes)"
