// The dice box over the rolling pawn, popping in with the rolled number, and the floater texts
// rising from the pawns.
#pragma once

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "engine/render/renderer.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "hud/layout.hpp"
#include "hud/texts.hpp"
#include "minigame/minigame.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/pieces.hpp"

namespace vakle::hud {

inline constexpr float DICE_BOX_AFTER = 1.85f;  // seconds after the throw
inline constexpr float DICE_BOX_RISE = 3.4f;
inline constexpr float FLOATER_RISE = 2.7f;
inline constexpr float DICE_BOX_LOWEST_TOP = 96.0f;

// The box's scale `timer` seconds after it popped in: 1.35 at once, back to 1 after 0.25 s.
float dice_box_scale(float timer);
// A floater's alpha at its age: opaque for 0.6 s, then fading out over one second.
float floater_alpha(float age);

using PawnPlaces = engine::Query<const world::Pawn, const engine::GlobalTransform>;
using DiceBoxNodes = engine::Query<engine::ui::Node, engine::ui::UiVisibility, engine::ui::UiTransform,
                                   engine::With<DiceBox>, engine::Without<FloaterText>>;
using DiceTexts = engine::Query<engine::ui::Text, engine::With<DiceText>, engine::Without<FloaterText>>;
using FloaterNodes = engine::Query<const FloaterText, engine::ui::Node, engine::ui::Text, engine::ui::TextColor,
                                   engine::ui::UiVisibility, engine::Without<DiceBox>, engine::Without<DiceText>>;

// Every frame over the one 3-D camera (with none or several it changes nothing): shows, places
// and pops the dice box and places, fills and fades the floater texts.
void show_dice_and_floaters(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game,
                            engine::Res<show::Stage> stage, engine::ResMut<Counting> counting,
                            std::optional<engine::Res<engine::ui::UiScale>> scale,
                            std::optional<engine::Res<minigame::Minigame>> minigame,
                            engine::Query<const engine::render::Camera, const engine::GlobalTransform> cameras,
                            engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                            PawnPlaces pawns, DiceBoxNodes box, DiceTexts box_text, FloaterNodes floaters);

}  // namespace vakle::hud
