// The geometry of the board map: each leg of the board as dashes lying on the ground with a mark
// in its middle, and the flat meshes of the marks.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/mesh.hpp"
#include "world/probes.hpp"
#include "world/queries.hpp"

namespace vakle::boardview {

struct MapLeg {
    std::vector<std::pair<glm::vec3, glm::vec3>> dashes;
    glm::vec3 mark_position{0.0f};
    glm::vec3 mark_direction{1.0f, 0.0f, 0.0f};  // unit, on the ground plane
    std::uint8_t kind = world::WALKED;
};

// The ground the map lies on: terrain and collision (either may be missing).
struct MapGround {
    const world::TerrainHeights* terrain = nullptr;
    const world::WorldCollision* collision = nullptr;
};

// The height a map point lies at: more than 1.5 above the terrain, the floor nearest its height
// (a bridge); else the placement ground; else its own height.
float ground_rule(const MapGround& ground, glm::vec3 p);

// The walked curve: a centripetal Catmull-Rom through the walk, then its last point.
std::vector<glm::vec3> leg_curve(const world::LegEnds& leg);

MapLeg build_leg(const world::LegEnds& leg, const MapGround& ground);

// Flat marks at y = 0 facing +y, pointing along +x, for a size s.
engine::render::Mesh arrow_mesh(float size);
engine::render::Mesh ride_mark_mesh(float size, bool bars);

}  // namespace vakle::boardview
