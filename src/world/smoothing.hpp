// The smoothing line of the board audit (VAKLE_SMOOTH): for a space between two walked ways, how
// far it lies from the plan, how the ways turn there and, once it moved a yard or more, what
// would be wrong with its planned spot.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <glm/glm.hpp>

#include "world/board.hpp"
#include "world/probes.hpp"
#include "world/strict.hpp"

namespace vakle::world {

// What the settle run lends the smoothing line: its ground hints per space and the walk map.
struct SmoothingInputs {
    std::span<const std::optional<float>> hints;
    const WalkMap* walk = nullptr;
};

// The first fault of the walk from `from` to `to` with `spot` as its last point (incoming) or its
// first point (outgoing): "{reason} at {-z}/{-x}" for a step that fails, "dressing" for a wall
// box in the way; none when every segment passes.
std::optional<std::string> way_fault(const Board& board, glm::vec3 spot, const TerrainHeights& terrain,
                                     const WorldCollision& collision, SpaceIx from, SpaceIx to, bool incoming);

// "smooth: space {} WoW ... ways {p}-{i}-{n}" with the labelled tail when the space moved 1.0 or
// more from its plan.
std::string smoothing_line(const Board& board, SpaceIx i, SpaceIx p, SpaceIx n, const TerrainHeights& terrain,
                           const WorldCollision& collision, const ViewWalls& walls, const SmoothingInputs& inputs);

}  // namespace vakle::world
