// The end of a minigame's per-minigame records, and the local couch match kept while a minigame
// runs with pads seated on the couch.
#pragma once

#include <cstdint>
#include <optional>

#include "screens/couch.hpp"
#include "engine/system.hpp"
#include "engine/world.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"

namespace vakle::minigame {

inline constexpr float BOARD_RUN_SPEED = 8.5f;

// Run by the tear-down's queued command with the whole world: every pawn's run speed back to the
// board's, every fireball and mirrored fireball still in flight despawned, the arcade record
// removed and the entities it lists despawned, the kind records removed.
void clear_minigame_resources(engine::World& world);

// One byte per couch slot, 1 where the slot holds a pad.
std::uint32_t couch_slot_flags(const couch::Couch& couch);

// Every frame: while a minigame runs and a pad is seated, a couch match exists (built once, never
// beside another match); without either, a couch match is removed. A networked match is never
// touched.
void keep_couch_match(engine::Commands commands, std::optional<engine::Res<couch::Couch>> couch,
                      std::optional<engine::Res<Minigame>> minigame, std::optional<engine::Res<net::Match>> match);

}  // namespace vakle::minigame
