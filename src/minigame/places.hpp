// Ranking at the end of play: places from scores, survival and elimination times, the winners'
// cheer and the move to the results phase.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/system.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame {

inline constexpr std::uint16_t CHEER_ANIM = 68;
inline constexpr std::uint32_t WIN_SOUND = 888;

// (primary, secondary) of a team in the score kinds.
std::pair<float, float> team_score(const Minigame& mg, const Team& team);
// One place per seat, 1 best.
std::vector<std::uint32_t> compute_places(const Minigame& mg);

// Places, cheer, the own seat's win sound, the log line; then phase 4 with the timer at 0.
void rank_places(engine::Commands& commands, Minigame& mg,
                 engine::Query<const world::Pawn, quorvex_render::units::Unit>& pawns, float play_time);

}  // namespace vakle::minigame
