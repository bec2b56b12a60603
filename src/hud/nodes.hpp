// Small node shapes the interface's windows share.
#pragma once

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/ui/ui.hpp"

namespace vakle::hud {

// The node as a column with its items centred and the given row gap.
engine::ui::Node column(engine::ui::Node n, float gap);
// Absolutely placed, centred across at left 50 % by a left margin of minus half the width.
engine::ui::Node centred(float width);
// A node of side x side px.
engine::ui::Node square(float side);
// An image node showing a store picture.
engine::ui::ImageNode picture(const engine::render::Handle<engine::render::Image>& image,
                              engine::ui::Color tint = engine::ui::Color::white());

}  // namespace vakle::hud
