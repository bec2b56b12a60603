// The end of a minigame's per-minigame records, and the local couch match kept while a minigame
// runs with pads seated on the couch.
#pragma once

#include "engine/world.hpp"

namespace vakle::minigame {

inline constexpr float BOARD_RUN_SPEED = 8.5f;

// Run by the tear-down's queued command with the whole world: every pawn's run speed back to the
// board's, the arcade record removed and the entities it lists despawned, the kind records removed.
void clear_minigame_resources(engine::World& world);

}  // namespace vakle::minigame
