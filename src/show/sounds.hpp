// The stage's queued sound kits, played.
#pragma once

#include "engine/system.hpp"
#include "show/stage.hpp"

namespace vakle::show {

// Each frame: empties the stage's sound queue (keeping its storage) and spawns one one-shot
// sound entity per queued kit, in queue order.
void play_stage_sounds(engine::Commands commands, engine::ResMut<Stage> stage);

}  // namespace vakle::show
