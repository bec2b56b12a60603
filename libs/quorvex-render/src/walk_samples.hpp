// The samples of a straight walk (`step_between`), shared with the walk prover, which must take
// each sample exactly where the walk takes it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <glm/glm.hpp>

#include "quorvex_render/numeric.hpp"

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

}  // namespace quorvex_render::pathfinding::samples
