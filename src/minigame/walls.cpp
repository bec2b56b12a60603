/*
 * Works in the horizontal plane to keep points within the arena, leaving heights alone. walls_for
 * picks the limits for a kind and hold_inside applies them, the ring before the lane, building on
 * the flat helpers above it.
 */
#include "minigame/walls.hpp"

#include <cmath>

namespace vakle::minigame {

glm::vec3 flat_unit(glm::vec3 v) {
    const float length = std::sqrt(v.x * v.x + v.z * v.z);
    // Written as a negation so that a NaN length also gives zero.
    if (!(length > 0.0f) || !std::isfinite(length)) return glm::vec3(0.0f);
    return {v.x / length, 0.0f, v.z / length};
}

float flat_distance(glm::vec3 a, glm::vec3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

glm::vec3 cut_to(glm::vec3 v, float limit) {
    const float length = glm::length(v);
    return length > limit ? v * (limit / length) : v;
}

Walls walls_for(std::uint8_t kind, float sand_radius, std::optional<float> arcade_ring, std::optional<arcade::BoxWalls> arcade_lane) {
    if (kind == 2) return {sand_radius, std::nullopt};
    if (kind == 4) return {17.0f, std::nullopt};
    return {arcade_ring, arcade_lane};
}

glm::vec3 hold_inside(glm::vec3 p, glm::vec3 middle, const Walls& walls, std::uint8_t kind) {
    if (walls.ring) {
        const float d = flat_distance(p, middle);
        if (d > *walls.ring) {
            const glm::vec3 u = flat_unit(p - middle);
            p.x = middle.x + u.x * *walls.ring;
            p.z = middle.z + u.z * *walls.ring;
        }
    }
    if (walls.lane) {
        const glm::vec3 a = walls.lane->direction;
        const float w = walls.lane->half_width;
        // Signed sideways offset from the lane's centre line; this needs a horizontal direction of
        // unit length.
        const float s = -(p.x - middle.x) * a.z + (p.z - middle.z) * a.x;
        if (std::abs(s) > w) {
            // The overshoot keeps its sign: with w = 3, s = 5 gives 2 and s = -5 gives -2.
            const float back = s - w * (s > 0.0f ? 1.0f : -1.0f);
            p.x += back * a.z;
            p.z -= back * a.x;
        }
        const float f = (p.x - middle.x) * a.x + (p.z - middle.z) * a.z;
        const float limit = kind == 9 ? -22.0f : -29.0f;
        // Only the back is closed; nothing limits the point ahead.
        if (f < limit) {
            p.x += (limit - f) * a.x;
            p.z += (limit - f) * a.z;
        }
    }
    return p;
}

}  // namespace vakle::minigame
