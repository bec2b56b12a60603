// Way fixes: walks every walked leg as a pawn would and proposes, for each leg a pawn cannot
// walk cleanly, a detour over the walk map in board-file points. A check-run tool.
#pragma once

#include <string>
#include <vector>

#include "quorvex_render/walkmap.hpp"
#include "world/board.hpp"
#include "world/probes.hpp"

namespace vakle::world {

// Why the straight stretch a -> b is no walk for a pawn: "step", "ledge", "head room" or
// "wall box" (the tests in that order); none when it walks.
std::optional<std::string> stretch_fault(const TerrainHeights& terrain, const WorldCollision& collision,
                                         const ViewWalls& pair, std::span<const Segment> steps, glm::vec3 a,
                                         glm::vec3 b);

// One line per faulty leg, in leg order: the detour, or why there is none.
std::vector<std::string> fix_ways(const Board& board, const quorvex_render::walkmap::WalkMap& map,
                                  const TerrainHeights& terrain, const WorldCollision& collision,
                                  const ViewWalls& pair);

}  // namespace vakle::world
