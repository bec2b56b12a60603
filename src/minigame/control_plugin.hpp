// Registration of the pawn control, the first minigames and their pieces.
#pragma once

#include "engine/app.hpp"

namespace vakle::minigame {

// Adds the pawn control between the flow and its end test, the brawl's floe and the murloc catch
// after the end test and before the timed countdown, the floating popups after that, the falling
// pieces after the results card and the arena shapes.
void add_pawn_control(engine::App& app);

}  // namespace vakle::minigame
