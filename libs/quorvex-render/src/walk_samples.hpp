// The samples of a straight walk (`step_between`) and its step from one to the next, shared with
// the walk prover, which must take each sample exactly where and as the walk takes it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <glm/glm.hpp>

#include "ground_cursor.hpp"
#include "platform/result.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/numeric.hpp"
#include "quorvex_render/pathfinding.hpp"

namespace quorvex_render::pathfinding::samples {

// Half-unit samples; a walk longer than a million units is sampled more coarsely.
inline uint32_t walk_sample_count(float dist) {
    return std::clamp<uint32_t>(saturate<uint32_t>(std::ceil(2.0f * dist)), 1u, 1u << 21);
}

// Sample k of n (1 ..= n) of the walk from `from` by (dx, dz), on the ground plane (x, z).
inline glm::vec2 walk_sample(glm::vec3 from, float dx, float dz, uint32_t k, uint32_t n) {
    const float t = static_cast<float>(k) / static_cast<float>(n);
    return {from.x + dx * t, from.z + dz * t};
}

// The walk asks the collision store once for each group of eight samples: where no cell in reach of
// a group (the box from the sample before it to its last, grown by a unit) lists a triangle, its
// samples skip the collision queries, which would find nothing there.
inline constexpr uint32_t GROUP = 8;
// The last sample of the group that begins at sample k.
inline uint32_t group_end(uint32_t k, uint32_t n) { return std::min(k + GROUP - 1, n); }
// Whether the group from the sample before it at `before` to its last at `last` is bare.
inline bool group_bare(const collision::CollisionStore& store, glm::vec2 before, glm::vec2 last) {
    return collision::cells_empty(store, std::min(before.x, last.x) - 1.0f, std::min(before.y, last.y) - 1.0f,
                                  std::max(before.x, last.x) + 1.0f, std::max(before.y, last.y) + 1.0f);
}

// The walk's step from `c` to the sample at `at`: where it stands there, or why it stops. A bare
// step takes the terrain's height alone.
platform::Result<glm::vec3, StepBlocked> walk_step(terrain::GroundCursor& ground, const collision::CollisionStore& store,
                                                   glm::vec3 c, glm::vec2 at, bool bare);

}  // namespace quorvex_render::pathfinding::samples
