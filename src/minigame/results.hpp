// The minigame UI kept up to date every frame, the aim line of the own aiming seat, and the
// tear-down once the show has taken the places.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/minigame.hpp"
#include "show/match.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame {

// Every frame: visibility, texts and colours of every MgUi node, each written only on a change.
void show_results(std::optional<engine::Res<arcade::Arcade>> arcade,
                  std::optional<engine::Res<show::BoardGame>> game,
                  std::optional<engine::Res<Minigame>> minigame,
                  engine::Query<const MgUi, engine::ui::UiVisibility> visibility,
                  engine::Query<const MgUi, engine::ui::Text, engine::ui::TextColor> texts,
                  engine::Query<const MgUi, engine::ui::BackgroundColor, engine::ui::BorderColor> colours);

// The aim line of the own seat while it aims, in the countdown and in play.
void draw_aim_line(std::optional<engine::ResMut<engine::render::GizmoBuffer>> gizmos,
                   std::optional<engine::Res<Minigame>> minigame,
                   engine::Query<const world::Pawn, const engine::Transform> pawns);

// Queues the tear-down: the minigame's entities, the state records, the UI and the resource.
void end_minigame(engine::Commands& commands, const Minigame& mg);

// Per team: its short seat names joined by " & ", and its primary score.
struct TeamTotal {
    std::string label;
    float total = 0.0f;
};
std::vector<TeamTotal> team_totals(const Minigame& mg);

// The seats in ascending place, equal places in seat order; 0, 1, 2, 3 before any places exist.
std::array<Seat, 4> row_order(const Minigame& mg);
// Gold by place: 10, 5, 2, then 0.
std::uint32_t reward_for_place(std::uint32_t place);
// "m:ss" of a number of seconds rounded up (never below 0).
std::string clock_text(float seconds);

}  // namespace vakle::minigame
