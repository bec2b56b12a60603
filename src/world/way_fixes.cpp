/*
 * Judges each walked leg of the Board stretch by stretch and writes a report line for the faulty
 * ones, without changing the Board. stretch_fault runs the tests on one straight stretch, and
 * fix_ways applies it to the points of a leg until the first fault. A faulty leg is then routed
 * over the walk map, and the route is thinned to a few points for the report. If no route is
 * found, a second, looser search only serves to explain why.
 */
#include "world/way_fixes.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quorvex_render/pathfinding.hpp"
#include "world/authoring_lines.hpp"
#include "world/queries.hpp"

namespace vakle::world {

namespace {

using quorvex_render::walkmap::WalkMap;

// The number of steps for a stretch, at least 1 so that callers can divide by it. At 4 per yard,
// 3.1 yards give ceil(12.4) = 13. The upper bound keeps the conversion to an integer in range, and
// a NaN length fails the comparison and gives 1.
std::size_t fix_sample_count(glm::vec3 a, glm::vec3 b, float per_yard) {
    const float d = std::hypot(b.x - a.x, b.z - a.z);
    const float n = std::ceil(per_yard * d);
    return n > 1.0f ? static_cast<std::size_t>(std::min(n, 1.0e7f)) : 1;
}

// The height comes from the caller, not from the line a -> b, because the floor is searched near
// the last floor found.
glm::vec3 fix_ground_sample(glm::vec3 a, glm::vec3 b, float t, float height) {
    return glm::vec3(a.x + (b.x - a.x) * t, height, a.z + (b.z - a.z) * t);
}

// A jump of more than 0.6 that does not go on as a climb, away from the allowed steps.
bool fix_ledge(const TerrainHeights& terrain, const WorldCollision& collision, std::span<const Segment> steps,
               glm::vec3 a, glm::vec3 b) {
    const std::size_t n = fix_sample_count(a, b, 4.0f);
    float previous = a.y;
    for (std::size_t k = 1; k <= n; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n);
        const glm::vec3 sample = fix_ground_sample(a, b, t, previous);
        const auto h = floor_near_height(terrain, collision, sample, previous);
        // Where no floor is found the scan ends without a ledge.
        if (!h) return false;
        const float jump = *h - previous;
        if (std::fabs(jump) > 0.6f) {
            float before = *h, change = 0.0f;
            // Looks up to six samples ahead, about 1.5 yards, and sums the height change after the
            // jump. The jump itself is not part of the sum.
            for (std::size_t j = k + 1; j <= std::min(n, k + 6); ++j) {
                const float tj = static_cast<float>(j) / static_cast<float>(n);
                const auto hj = floor_near_height(terrain, collision, fix_ground_sample(a, b, tj, before), before);
                if (!hj) break;
                change += *hj - before;
                before = *hj;
            }
            // The sign turns a drop into a positive figure, so climbs and descents share one
            // limit. After a jump of 0.8, six samples rising 0.1 each give 0.6 and the scan goes
            // on; level ground gives 0 and counts as a ledge. A jump at the last sample has
            // nothing after it and also gives 0.
            if (change * (jump > 0.0f ? 1.0f : -1.0f) < 0.3f) {
                return !near_step_segment(steps, sample, 1.0f);
            }
        }
        previous = *h;
    }
    return false;
}

bool fix_head_room_blocked(const ViewWalls& pair, glm::vec3 a, glm::vec3 b) {
    const std::size_t m = fix_sample_count(a, b, 2.0f);
    for (std::size_t j = 0; j <= m; ++j) {
        // The last sample is b itself, so rounding in the interpolation cannot shift the end
        // point.
        const glm::vec3 p = j == m ? b : a + (b - a) * (static_cast<float>(j) / static_cast<float>(m));
        if (drawn_near(pair, p)) return true;
    }
    return false;
}

std::string fix_node_text(const quorvex_render::walkmap::WalkNode* node) {
    if (!node) return "None";
    return fmt::format("Some(({}, {}, {}))", debug_number(node->y), debug_number(node->clearance), node->links);
}

}  // namespace

std::optional<std::string> stretch_fault(const TerrainHeights& terrain, const WorldCollision& collision,
                                         const ViewWalls& pair, std::span<const Segment> steps, glm::vec3 a,
                                         glm::vec3 b) {
    if (!quorvex_render::pathfinding::step_between(terrain, collision.store.get(), a, b).ok()) return "step";
    if (fix_ledge(terrain, collision, steps, a, b)) return "ledge";
    if (fix_head_room_blocked(pair, a, b)) return "head room";
    if (!clear_of_wall_boxes(a, b)) return "wall box";
    return std::nullopt;
}

std::vector<std::string> fix_ways(const Board& board, const WalkMap& map, const TerrainHeights& terrain,
                                  const WorldCollision& collision, const ViewWalls& pair) {
    std::vector<std::string> lines;
    for (std::size_t p = 0; p < board.next.size() && p < board.positions.size(); ++p) {
        for (const SpaceIx n : board.next[p]) {
            if (n >= board.positions.size()) continue;
            const auto& next = board.next[p];
            // The travel flags are indexed by place in the next list, not by space number.
            const std::size_t i = static_cast<std::size_t>(std::find(next.begin(), next.end(), n) - next.begin());
            if (p < board.travel.size() && flag(board.travel[p], i)) continue;
            const std::vector<glm::vec3> walk = walk_points(board, static_cast<SpaceIx>(p), n);
            bool faulty = false;
            for (std::size_t k = 0; k + 1 < walk.size() && !faulty; ++k)
                faulty = stretch_fault(terrain, collision, pair, board.step_segments, walk[k], walk[k + 1]).has_value();
            // Only legs with a fault go on to the route search, so sound legs leave no line in the
            // report.
            if (!faulty) continue;

            const glm::vec3 s = board.positions[p], e = board.positions[n];
            // Keeps the route off blocked points; both ends are handed in because the test treats
            // the surroundings of the ends differently.
            const auto reject = [&](glm::vec3 q) { return blocked_off_ends(s, e, pair, q); };
            if (const auto detour = map.find_route(s, e, 1.5f, 0.6f, 2.0f, reject)) {
                std::vector<GroundPoint> ground;
                for (const glm::vec3& q : *detour) ground.push_back({q.x, q.z});
                std::vector<std::size_t> kept;
                // Thinning yields indices into the route, which must hold at least one point for
                // the last index to exist.
                thin_polyline(ground, 0.6f, 0, ground.size() - 1, kept);
                std::vector<std::string> by;
                // Starts at the second kept point, as the first is where the way begins.
                for (std::size_t j = 1; j < kept.size(); ++j) {
                    if (ground[kept[j]] == ground[kept[j - 1]]) continue;
                    const glm::vec3 q = (*detour)[kept[j]];
                    by.push_back(fmt::format("[{:.1f}, {:.1f}]", -q.z, -q.x));
                }
                lines.push_back(fmt::format("way {} -> {}: {} yd, by {}", p, n, detour->size(), fmt::join(by, ", ")));
            } else {
                // The same ends without the reject test. A result here means the map does join the
                // two spaces and that the stricter terms of the first search ruled the way out.
                const auto joined = map.find_route(s, e, 1.5f, 0.0f, 0.0f, nullptr);
                lines.push_back(fmt::format(
                    "way {} -> {}: no way round over the walk map (levels there: {} / {}; joined at all: {})", p, n,
                    fix_node_text(map.node_at(s, 1.5f)), fix_node_text(map.node_at(e, 1.5f)),
                    joined ? fmt::format("Some({})", joined->size()) : std::string("None")));
            }
        }
    }
    return lines;
}

}  // namespace vakle::world
