// The title menu's view: every frame it shows the current screen's panels, recolours the
// highlighted buttons, settles the swatch hover and rewrites the changing texts, images and sizes
// from the menu state, writing a value only when it changes. A match start (screen 5) removes the
// whole tree.
#pragma once

#include <string>

#include "engine/world.hpp"

namespace vakle::menu {

// The colour word of a seat: the seat's text up to its first blank (seats above 3 read as gold).
std::string seat_colour_word(std::uint32_t seat);

// The view system (exclusive: it reads and writes many widget components).
void refresh_menu(engine::World& world);

}  // namespace vakle::menu
