// The strict spot tests of a check run (VAKLE_CHECK with a walk map loaded): no stairs under or
// around the spot, no sharper bend of its ways than planned, clean ground for a stand's space,
// and a camera that sees the spot. Also the why line that names the first test a spot fails.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "quorvex_render/walkmap.hpp"
#include "world/board.hpp"
#include "world/probes.hpp"

namespace vakle::world {

using quorvex_render::walkmap::WalkMap;

// A copy of the process-wide walk map taken under its lock; none when it is empty or failed.
std::shared_ptr<const WalkMap> walk_map_now();

// The node at the spot (height tolerance 0.6) or at one of the 8 points 0.9 around it
// (k x 45 degrees) has step class 2 (stairs) or 3 (single step). False without a walk map.
bool on_steps(const WalkMap* walk, glm::vec3 spot);

// The turn at `at` in degrees between a->at and at->b on the ground (zero legs count as zero
// vectors, so a leg without length gives 90).
float turn_degrees(glm::vec3 a, glm::vec3 at, glm::vec3 b);

// The first previous space whose leg into s is walked, and the first walked next space of s.
std::optional<SpaceIx> first_walked_in(const Board& board, SpaceIx s);
std::optional<SpaceIx> first_walked_out(const Board& board, SpaceIx s);

// The ways of a space for the bend test: far points 4.0 along its walks with the planned turn
// between them, and the walks' near points. Absent without a walked previous and next leg.
struct BendContext {
    struct Sides {
        glm::vec3 far_in{0.0f}, far_out{0.0f};
        glm::vec3 near_in{0.0f}, near_out{0.0f};
        float planned = 0.0f;
    };
    std::optional<Sides> sides;
};
BendContext bend_context(const Board& board, SpaceIx i, glm::vec3 plan);
// The turn far-in -> spot -> far-out is at most planned + 30 and the near turn below 120.
bool bend_ok(const BendContext& bend, float x, float z);

// The footprint limits of clean stand ground: 3 x 3, all on the map, tilt and spread 0.12,
// roughness 0.08, no steps, any mix of ground kinds.
quorvex_render::walkmap::SpotLimits stand_ground_limits();
// A stand's space needs a flat, even, step-free 3 x 3 footprint fully on the walk map. Passes for
// any other space and without a walk map.
bool stand_ground_clean(const WalkMap* walk, glm::vec3 spot, bool stand_space);

// Some camera 17, 12 or 8 away at one of six elevations and 16 azimuths, clear of the terrain by
// 0.6, sees the eye (1.6 up) and the chest (1.1 up) past the solid walls, their colliders and
// the collision world, and has room all round.
bool camera_sees(const ViewWalls& walls, const WorldCollision& collision, const TerrainHeights& terrain,
                 glm::vec3 spot);

}  // namespace vakle::world
