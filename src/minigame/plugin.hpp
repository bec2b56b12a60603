// The minigame systems in the engine's update schedule.
#pragma once

#include "engine/app.hpp"

namespace vakle::minigame {

// The chained minigame group (the flow, the end of play, the timed countdown), the UI update and
// the aim line, and the couch-match keeper. Systems of the individual minigames join by name.
void add_minigames(engine::App& app);

}  // namespace vakle::minigame
