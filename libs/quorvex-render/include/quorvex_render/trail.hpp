// Trails: a coarse polyline of waypoints laid onto the walk map as a walkable, smooth line.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "quorvex_render/collision.hpp"
#include "quorvex_render/walkmap.hpp"

namespace quorvex_render::trail {

struct TrailSettings {
    uint64_t passes = 60;
    float spacing = 1.0f;
    float min_clearance = 1.4f;
    float edge_clearance = 3.0f;
    float push = 0.25f;
    float max_stray = 4.0f;
    float thin_tolerance = 0.15f;
};

struct TrailPoint {
    std::optional<uint64_t> waypoint;
    glm::vec3 position{0.0f};
};

// Lays the waypoints onto the map. keep[m] pins waypoint m; straight[m] makes the segment m..m+1
// straight. `accepts` is the caller's segment test.
std::vector<TrailPoint> lay_trail(const walkmap::WalkMap& map, const std::vector<glm::vec3>& waypoints,
                                  const std::vector<bool>& keep, const std::vector<bool>& straight,
                                  const TrailSettings& settings, const collision::SegmentTest& accepts);

// (angle, signed offset) of every interior point of a polyline, in the ground plane.
std::vector<std::pair<float, float>> bends(const std::vector<glm::vec3>& polyline);

}  // namespace quorvex_render::trail
