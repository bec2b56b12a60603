// The board bake: one free camera look per space and the bake record of a settled board.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "files/bake.hpp"
#include "rules/board.hpp"
#include "world/board.hpp"
#include "world/probes.hpp"

namespace vakle::world {

// The look at the base yaw behind the space along its way, E = -16..16 steps of pi/16 and pitches
// 0.6, 0.75, 0.9, 1.05, that keeps every target (the four slots, else the space) in view at the
// least cost blocked x 0.25 + |pitch - 0.75| x 0.8 + |E| x 0.12; the earlier on equal cost.
std::optional<View> space_view(const Board& board, SpaceIx s, const TerrainHeights& terrain,
                               const WorldCollision& collision, const ViewWalls& walls);
// Every space's look; logs "board views: {0} of {1} spaces have a free look".
std::vector<std::optional<View>> board_views(const Board& board, const TerrainHeights& terrain,
                                             const WorldCollision& collision, const ViewWalls& walls);

// The bake record of the settled Board for the board model and client build.
files::bake::Bake make_bake(const Board& board, const rules::board::BoardModel& model, std::uint32_t wow_build,
                            const std::vector<std::optional<View>>& views);

}  // namespace vakle::world
