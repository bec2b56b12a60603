// The title menu's view: every frame it shows the current screen's panels, recolours the
// highlighted buttons, settles the swatch hover and rewrites the changing texts, images and sizes
// from the menu state, writing a value only when it changes. A match start (screen 5) removes the
// whole tree.
#pragma once

#include "engine/world.hpp"

namespace vakle::menu {

// The view system (exclusive: it reads and writes many widget components).
void refresh_menu(engine::World& world);

}  // namespace vakle::menu
