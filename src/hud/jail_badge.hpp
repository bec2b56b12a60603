// The stockade badges on the seat cards, shown while the seat sits in the cell.
#pragma once

#include <optional>

#include "engine/system.hpp"
#include "hud/layout.hpp"
#include "show/match.hpp"
#include "world/board.hpp"

namespace vakle::hud {

void show_jail_badges(std::optional<engine::Res<world::SetUpState>> board, engine::Res<show::BoardGame> game,
                      engine::Query<const JailBadge, engine::ui::UiVisibility> badges);

}  // namespace vakle::hud
