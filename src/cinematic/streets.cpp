/*
 * Turns the two ends of a street into a list of eye points for the camera. street_rail takes a
 * route from the walk map, resamples it, splits it into short pieces with densify, pushes each
 * point away from what obstacle_distance finds, then smooths and thins the result. When there is
 * no map, no route or an empty resampling, it returns the two ends raised by the street's height
 * instead. WalkMapOnce keeps the map between calls, so the pointer it hands out is good only while
 * that object lives.
 */
#include "cinematic/streets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "quorvex_render/cinematic/curves.hpp"
#include "world/board.hpp"
#include "world/statics.hpp"

namespace vakle::cinematic {

namespace qc = quorvex_render::collision;

const quorvex_render::walkmap::WalkMap* WalkMapOnce::get() {
    if (!tried_) {
        // Set before the read, so that a failed read is not tried again and its warning comes once
        // per object.
        tried_ = true;
        map_ = world::read_walk_cache(path_, area_);
        if (!map_)
            spdlog::warn("cinematic: no walk map {} (VAKLE_WALKMAP builds it): streets are straight", path_.string());
    }
    return map_ ? &*map_ : nullptr;
}

namespace {

// Horizontal unit vectors every 30 degrees, from +x towards +z.
std::array<glm::vec3, 12> street_push_directions() {
    std::array<glm::vec3, 12> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Entries i and i + 6 are opposite, so obstacles equally far on both sides cancel out in
        // street_rail's sum and a point midway between two walls stays there.
        const double a = static_cast<double>(i) * 30.0 * std::numbers::pi / 180.0;
        out[i] = glm::vec3(static_cast<float>(std::cos(a)), 0.0f, static_cast<float>(std::sin(a)));
    }
    return out;
}

bool street_view_blocked(const StreetWorld& world, glm::vec3 a, glm::vec3 b) {
    return world.walls && qc::line_blocked(*world.walls, a, b);
}

// True rejects a route node: a wall box near it, or a view wall through its body.
bool street_node_rejected(const StreetWorld& world, glm::vec3 p) {
    if (world::walls_near(p, STREET_WALL_DISTANCE)) return true;
    if (!world.walls) return false;
    // The upright line from 0.5 to 1.7 above the node stands for a body. One hit in either the
    // plain or the translucent walls is enough to reject it.
    const glm::vec3 low = p + glm::vec3(0.0f, 0.5f, 0.0f), high = p + glm::vec3(0.0f, 1.7f, 0.0f);
    return qc::segment_blocked(world.walls->walls.get(), low, high).has_value() ||
           qc::segment_blocked(world.walls->translucent.get(), low, high).has_value();
}

std::string street_point_text(glm::vec3 p) { return fmt::format("({:.1f}, {:.1f}, {:.1f})", p.x, p.y, p.z); }

std::vector<glm::vec3> straight_street(const StreetSpan& street, std::size_t shot) {
    spdlog::warn("cinematic: shot {}: no walk from {} to {}, a straight line", shot, street_point_text(street.from),
                 street_point_text(street.to));
    const glm::vec3 up(0.0f, street.height, 0.0f);
    return {street.from + up, street.to + up};
}

}  // namespace

// Each segment adds its start but not its end, which the next segment adds as its own start, so
// corners are not doubled. A segment of length 2.5 becomes 3 pieces, with points at 0, 1/3 and 2/3
// of it.
std::vector<glm::vec3> densify(const std::vector<glm::vec3>& rail) {
    std::vector<glm::vec3> out;
    if (rail.empty()) return out;
    for (std::size_t i = 0; i + 1 < rail.size(); ++i) {
        const glm::vec3 a = rail[i], b = rail[i + 1];
        const float length = glm::length(b - a);
        // Two equal points still give one piece. The upper bound limits the memory for a very long
        // segment, whose pieces are then longer than one yard.
        const auto n = std::clamp<double>(std::ceil(static_cast<double>(length)), 1.0,
                                          static_cast<double>(quorvex_render::cinematic::MAX_RAIL_POINTS));
        // A length that is not finite must not reach the conversion to a whole number, which would
        // be undefined for it.
        const auto pieces = std::isfinite(length) ? static_cast<std::size_t>(n) : std::size_t{1};
        for (std::size_t k = 0; k < pieces; ++k)
            out.push_back(a + (b - a) * (static_cast<float>(k) / static_cast<float>(pieces)));
    }
    out.push_back(rail.back());
    return out;
}

std::optional<float> obstacle_distance(glm::vec3 p, glm::vec3 d, float height, const StreetWorld& world) {
    std::optional<float> best;
    const auto take = [&](float distance) {
        if (!best || distance < *best) best = distance;
    };
    // The hit comes back as a fraction of the probe line: 0.4 with a reach of 3 means an obstacle
    // at 1.2.
    if (world.collision)
        if (const auto t = qc::segment_blocked(*world.collision, p, p + d * STREET_REACH)) take(*t * STREET_REACH);
    // This test answers only yes or no, so the line is lengthened step by step and the first
    // blocked length is the distance. A wall 1.2 away is first met by the 1.5 probe and counts as
    // 1.5.
    for (int k = 1; k <= 5; ++k) {
        const float reach = STREET_PROBE_STEP * static_cast<float>(k);
        if (street_view_blocked(world, p, p + d * reach)) {
            take(reach);
            break;
        }
        if (k == 5 && street_view_blocked(world, p, p + d * STREET_REACH)) take(STREET_REACH);
    }
    // Wall boxes are tested at ground level, below the eye point. The steps start at 0 because the
    // point itself may already be close to a box, which gives the strongest push.
    const glm::vec3 ground(p.x, p.y - height, p.z);
    for (int k = 0; k <= 5; ++k) {
        const float reach = STREET_PROBE_STEP * static_cast<float>(k);
        if (world::walls_near(ground + d * reach, STREET_BOX_CLOSENESS)) {
            take(reach);
            break;
        }
        if (k == 5 && world::walls_near(ground + d * STREET_REACH, STREET_BOX_CLOSENESS)) take(STREET_REACH);
    }
    return best;
}

std::vector<glm::vec3> thin_rail(const std::vector<glm::vec3>& rail) {
    std::vector<glm::vec3> out;
    for (std::size_t i = 0; i < rail.size(); i += 3) out.push_back(rail[i]);
    // Adds the last point only when the steps of three missed it: 8 points give 0, 3, 6, 7, while
    // 7 points give 0, 3, 6 with no double. The test for empty comes first because size() - 1
    // would wrap around.
    if (!rail.empty() && (rail.size() - 1) % 3 != 0) out.push_back(rail.back());
    return out;
}

std::vector<glm::vec3> street_rail(const StreetSpan& street, std::size_t shot,
                                   const quorvex_render::walkmap::WalkMap* map, const StreetWorld& world) {
    std::optional<std::vector<glm::vec3>> route;
    if (map) {
        route = map->find_route(street.from, street.to, STREET_SNAP, STREET_CLEARANCE_WEIGHT, STREET_ROUGHNESS_WEIGHT,
                                [&](glm::vec3 p) { return street_node_rejected(world, p); });
        // A second search without the reject test: a route close to walls is still preferred to a
        // straight line, and the pushes below can move it aside.
        if (!route)
            route = map->find_route(street.from, street.to, STREET_SNAP, STREET_CLEARANCE_WEIGHT,
                                    STREET_ROUGHNESS_WEIGHT, quorvex_render::walkmap::RejectTest{});
    }
    if (!route) return straight_street(street, shot);
    const auto resampled = quorvex_render::cinematic::resample_rail(*route, street.height, street.spacing);
    if (resampled.empty()) return straight_street(street, shot);

    // Kept unchanged to measure the shift at the end. The passes below move points but never add
    // or remove any, so equal indices belong together.
    const std::vector<glm::vec3> reference = densify(resampled);
    std::vector<glm::vec3> rail = reference;
    static const std::array<glm::vec3, 12> directions = street_push_directions();
    for (int pass = 0; pass < STREET_PUSH_PASSES; ++pass) {
        for (glm::vec3& p : rail) {
            glm::vec3 push(0.0f);
            for (const glm::vec3& d : directions)
                if (const auto distance = obstacle_distance(p, d, street.height, world))
                    push -= d * (STREET_REACH - *distance);
            // Nearer obstacles weigh more, and half the sum is applied per pass. If one direction
            // alone finds something at 1.0, the push is 3 - 1 = 2 and the point moves 1.0 away
            // from it. The directions are level, so the height stays.
            p += push * 0.5f;
        }
    }
    for (int pass = 0; pass < STREET_SMOOTH_PASSES && rail.size() > 2; ++pass) {
        // Smoothing reads from a copy, so a point already moved in this pass does not affect the
        // next one. The two ends keep their places.
        const std::vector<glm::vec3> before = rail;
        for (std::size_t i = 1; i + 1 < rail.size(); ++i) rail[i] = (before[i - 1] + 2.0f * before[i] + before[i + 1]) / 4.0f;
    }
    float shift = 0.0f;
    for (std::size_t i = 0; i < rail.size(); ++i) shift = std::max(shift, glm::length(rail[i] - reference[i]));
    if (shift > STREET_SHIFT_REPORTED) spdlog::info("cinematic: a street's rail kept aside up to {:.1f} yd", shift);
    return thin_rail(rail);
}

}  // namespace vakle::cinematic
