// What the full-window menu screens share: their palette, a root covering the window, one-shot
// sounds, removing a tree and recolouring a button.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/ui/ui.hpp"

namespace vakle::screens {

engine::ui::Color coral();       // headings and small labels
engine::ui::Color gold();        // titles, values, the selected border
engine::ui::Color faint_gold();  // the border of a button that is not selected
engine::ui::Color ivory();       // texts
engine::ui::Color grey_blue();   // secondary lines
engine::ui::Color lit_fill();    // the selected (focused) button
// A button under the pointer that is not the selected one: lighter than the others, darker than
// the selection and without its gold edge, so that the two are never mistaken.
engine::ui::Color hover_fill();

// An absolutely placed node 100 % wide and high, its content centred on both axes.
engine::ui::Node whole_window(engine::ui::FlexDirection direction);

// An absolutely placed node of a fixed width centred horizontally (left 50 %, left margin minus
// half the width) at `top`, with padding, border and a flex direction.
engine::ui::Node centred_box(engine::ui::Val top, float width, float padding, float border,
                             engine::ui::FlexDirection direction);

// Spawns a one-shot sound of the client sound kit.
void play_kit(engine::Commands& commands, std::uint32_t kit);

// Takes the stored root and despawns its tree (when it still exists).
template <class State>
void drop_root(engine::ResMut<State>& state, engine::Commands& commands) {
    const std::optional<engine::Entity> root = state.get().root;
    if (!root) return;
    state->root.reset();
    if (commands.world().contains(*root)) commands.entity(*root).despawn();
}

// Writes the fill and all four border sides, each only when it differs.
void paint(engine::Mut<engine::ui::BackgroundColor>& fill, engine::Mut<engine::ui::BorderColor>& border,
           engine::ui::Color want_fill, engine::ui::Color want_edge);

}  // namespace vakle::screens
