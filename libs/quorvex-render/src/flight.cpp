/*
 * Finds where a flight path meets the ground or solid things and raises its control points to
 * clear them. lift_path_clear rebuilds the curve, has collect_blockers probe it, lifts the control
 * point nearest the first blocker by 1 and starts again. It ends when nothing blocks, when that
 * point has used up its bound or when the passes run out, so the returned path may still have
 * blockers.
 */
#include "quorvex_render/cinematic/flight.hpp"

#include <algorithm>
#include <cmath>

#include "quorvex_render/numeric.hpp"

namespace quorvex_render::cinematic {

std::optional<FlightBlocker> probe_flight_sample(const FlightProbe& probe, uint32_t i) {
    const float f = static_cast<float>(i) / static_cast<float>(std::max(probe.steps, 1u));
    const glm::vec3 p = probe.curve->sample(f);
    // Ground, store and walls are tested in this order and the first hit returns, so a sample
    // yields one blocker at most. A null pointer skips its test.
    if (probe.terrain) {
        if (auto h = terrain::ground_height(*probe.terrain, p.x, p.z); h && p.y < *h + probe.radius)
            return FlightBlocker{f, BLOCKED_GROUND};
    }
    if (probe.store) {
        // The radius is probed along these directions only, each as a segment from the sample
        // outwards.
        for (const glm::vec3& d : PROBE_DIRECTIONS)
            if (collision::segment_blocked(*probe.store, p, p + d * probe.radius)) return FlightBlocker{f, BLOCKED_SOLID};
    }
    if (probe.walls) {
        for (const glm::vec3& d : PROBE_DIRECTIONS)
            if (collision::line_blocked(*probe.walls, p, p + d * probe.radius)) return FlightBlocker{f, BLOCKED_DRAWN};
    }
    return std::nullopt;
}

std::vector<FlightBlocker> collect_blockers(const FlightProbe& probe, uint32_t first, uint32_t last) {
    std::vector<FlightBlocker> out;
    // Checked before the subtraction, which would wrap. Both ends count, so 0 to 10 is 11 samples;
    // the 64-bit count also holds the full 32-bit range.
    if (first > last) return out;
    const uint64_t count = std::min<uint64_t>(uint64_t{last} - first + 1, MAX_RAIL_POINTS);
    for (uint64_t k = 0; k < count; ++k) {
        const auto i = static_cast<uint32_t>(first + k);
        const glm::vec3 p = probe.curve->sample(static_cast<float>(i) / static_cast<float>(std::max(probe.steps, 1u)));
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        if (auto b = probe_flight_sample(probe, i)) out.push_back(*b);
    }
    return out;
}

CurvePath lift_path_clear(const CurvePath& curve, const terrain::TerrainHeights& terrain,
                          const collision::CollisionStore& store, const sight::ViewWalls& walls, float radius,
                          float bound) {
    std::vector<glm::vec3> points = curve.points;
    const auto n = static_cast<uint32_t>(points.size());
    std::vector<uint32_t> lifted(n, 0);
    // The number of segments, used to turn a path fraction into a point index: 5 points give 4 on
    // an open path and 5 on a closed one.
    const uint32_t m = std::max(curve.closed ? n : (n > 0 ? n - 1 : 0), 1u);
    const float b = std::max(bound, 0.0f);
    const uint64_t per_point = saturate<uint64_t>(std::ceil(b));
    // Enough passes to lift every point to its bound: 5 points with a bound of 3 give 15, up to
    // MAX_RAIL_POINTS. The product is taken in double, so it cannot wrap before it is saturated.
    const uint64_t passes = std::min<uint64_t>(saturate<uint64_t>(static_cast<double>(std::max(n, 1u)) *
                                                                   static_cast<double>(per_point)),
                                               MAX_RAIL_POINTS);
    for (uint64_t pass = 0; pass < passes && n > 0; ++pass) {
        const CurvePath current = CurvePath::make(points, curve.closed);
        // About two samples per unit of length, worked out anew because each lift changes the
        // length.
        const uint32_t steps = std::max(1u, saturate<uint32_t>(std::ceil(2.0f * current.total_length())));
        const FlightProbe probe{steps, &current, &terrain, radius, &store, &walls};
        const std::vector<FlightBlocker> blockers = collect_blockers(probe, 0, steps);
        if (blockers.empty()) break;
        // Samples are collected in path order, so the front blocker is the earliest. With m = 4, a
        // fraction of 0.6 gives 2.4 and picks point 2; on a closed path a fraction near 1 rounds
        // to n and is cut to n - 1.
        const float nearest = std::round(blockers.front().fraction * static_cast<float>(m));
        const uint32_t j = std::min(saturate<uint32_t>(nearest), n - 1);
        if (static_cast<float>(lifted[j]) >= b) break;
        points[j].y += 1.0f;
        ++lifted[j];
    }
    // Built again because the points may have been lifted since the last curve was made.
    return CurvePath::make(std::move(points), curve.closed);
}

}  // namespace quorvex_render::cinematic
