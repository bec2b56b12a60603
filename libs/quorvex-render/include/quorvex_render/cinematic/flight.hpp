// Flight probing: camera-curve samples tested against the terrain, the collision triangles and
// the view walls and crowns, and the raising of a curve's control points until it is clear.
//
//   FlightProbe probe{steps, &rail, &terrain, 1.0f, &collision.store.get(), &walls};
//   auto blocked = collect_blockers(probe, 0, steps);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "quorvex_render/cinematic/curves.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"

namespace quorvex_render::cinematic {

inline constexpr std::string_view BLOCKED_GROUND = "the ground";
inline constexpr std::string_view BLOCKED_SOLID = "something solid";
inline constexpr std::string_view BLOCKED_DRAWN = "something drawn (a roof, leaves)";

// +x, -x, +z, -z, +y, -y: the order the probe tests them in.
inline constexpr std::array<glm::vec3, 6> PROBE_DIRECTIONS{
    glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1),
    glm::vec3(0, 0, -1), glm::vec3(0, 1, 0), glm::vec3(0, -1, 0)};

// What one pass of probes shares. Sample i lies at fraction i / steps.
struct FlightProbe {
    uint32_t steps = 1;
    const CurvePath* curve = nullptr;
    const terrain::TerrainHeights* terrain = nullptr;
    float radius = 0.0f;  // kept clear around the camera
    const collision::CollisionStore* store = nullptr;
    const sight::ViewWalls* walls = nullptr;
};

struct FlightBlocker {
    float fraction = 0.0f;
    std::string_view reason;  // one of the BLOCKED_* texts
};

// The first reason that blocks sample i: the ground, then something solid, then something drawn.
std::optional<FlightBlocker> probe_flight_sample(const FlightProbe& probe, uint32_t i);
// Every blocker of the samples first..=last in order; empty when first > last. At most
// MAX_RAIL_POINTS samples are probed; samples that are not finite are skipped.
std::vector<FlightBlocker> collect_blockers(const FlightProbe& probe, uint32_t first, uint32_t last);
// Raises the control point nearest to the first blocked sample by one unit per pass until the
// curve is clear or that point has been raised `bound` times.
CurvePath lift_path_clear(const CurvePath& curve, const terrain::TerrainHeights& terrain,
                          const collision::CollisionStore& store, const sight::ViewWalls& walls, float radius,
                          float bound);

}  // namespace quorvex_render::cinematic
