// The arena's walls by kind: a ring round the middle and a lane with an end wall behind it.
#pragma once

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

namespace vakle::minigame {

// The horizontal part of a vector made unit length; zero when it has none.
glm::vec3 flat_unit(glm::vec3 v);
// Horizontal distance.
float flat_distance(glm::vec3 a, glm::vec3 b);
// The vector cut to length `limit` when longer.
glm::vec3 cut_to(glm::vec3 v, float limit);

// Lane walls: a direction and the half width to either side.
struct Lane {
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    float half_width = 0.0f;
};
// The walls of a kind: kind 2 the sand ring, kind 4 a ring of 17, else the arcade record's.
struct Walls {
    std::optional<float> ring;
    std::optional<Lane> lane;
};
Walls walls_for(std::uint8_t kind, float sand_radius, std::optional<float> arcade_ring, std::optional<Lane> arcade_lane);
// The point held inside the walls; the lane's back limit is 29 behind the middle, 22 in kind 9.
glm::vec3 hold_inside(glm::vec3 p, glm::vec3 middle, const Walls& walls, std::uint8_t kind);
}  // namespace vakle::minigame
