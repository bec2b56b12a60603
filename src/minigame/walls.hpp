// The arena's walls by kind: a ring round the middle and a lane with an end wall behind it.
#pragma once

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "minigame/arcade/arcade.hpp"

namespace vakle::minigame {

// The horizontal part of a vector made unit length; zero when it has none.
glm::vec3 flat_unit(glm::vec3 v);
// Horizontal distance.
float flat_distance(glm::vec3 a, glm::vec3 b);
// The vector cut to length `limit` when longer.
glm::vec3 cut_to(glm::vec3 v, float limit);

// The walls of a kind: kind 2 the sand ring, kind 4 a ring of 17, else the arcade record's.
struct Walls {
    std::optional<float> ring;
    std::optional<arcade::BoxWalls> lane;
};
Walls walls_for(std::uint8_t kind, float sand_radius, std::optional<float> arcade_ring, std::optional<arcade::BoxWalls> arcade_lane);
// The point held inside the walls; the lane's back limit is 29 behind the middle, 22 in kind 9.
glm::vec3 hold_inside(glm::vec3 p, glm::vec3 middle, const Walls& walls, std::uint8_t kind);
}  // namespace vakle::minigame
