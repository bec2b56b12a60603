// The HUD kept in step with the game each frame: counted gold, label texts, panel visibility, the
// turn seat's card border and the banner's pop.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/system.hpp"
#include "engine/time.hpp"
#include "hud/layout.hpp"
#include "minigame/minigame.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"

namespace vakle::hud {

struct Counting {
    std::string banner_key;
    std::array<float, 4> shown_gold{};
    std::array<float, 4> flash{};
    float banner_age = 0;
    // The dice box's figure and its timer.
    std::optional<std::uint32_t> shown;
    float timer = 0;
};

// Fluent key of a hero's name by hero index (0 "hero-dwarf" to 15 "hero-zandalari").
std::string_view hero_key(std::uint32_t hero);

// The banner card's scale for its age in seconds.
float banner_scale(float age);

// One frame of the HUD; `minigame` tells whether a minigame runs.
struct HudFrame {
    const show::BoardGame& game;
    const show::Stage& stage;
    const world::SetUpState& board;
    float dt = 0;
    bool minigame = false;
};
void step_counting(Counting& counting, const HudFrame& frame);
// The text a label wants, and the colour when the label's colour follows the game.
struct LabelLook {
    std::string text;
    std::optional<engine::ui::Color> colour;
};
LabelLook label_look(const Label& label, const Counting& counting, const HudFrame& frame);
bool panel_visible(const Panel& panel, const HudFrame& frame);

void update_hud(engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
                engine::Res<world::SetUpState> board, std::optional<engine::Res<minigame::Minigame>> minigame,
                engine::ResMut<Counting> counting, engine::Res<engine::Time> time,
                engine::Query<const Label, engine::ui::Text, engine::ui::TextColor> labels,
                engine::Query<const Panel, engine::ui::UiVisibility, engine::Opt<engine::ui::BorderColor>,
                              engine::Opt<engine::ui::UiTransform>>
                    panels);

}  // namespace vakle::hud
