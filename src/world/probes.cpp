/*
 * Answers questions about standing, walking and seeing by combining terrain heights, collision
 * queries, wall boxes and the shared water mirror. Ways are cut into evenly spaced samples and the
 * first bad one decides. The ground lookup is the base: the nearest-floor lookup falls back to it,
 * the ledge walk feeds each floor found into the next lookup, and the leg test joins step, wall
 * box, drawn geometry and ledge checks. The camera tests at the end work on their own probe, which
 * bundles view walls, path triangles, terrain and figures.
 */
#include "world/probes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "quorvex_render/pathfinding.hpp"
#include "quorvex_render/water.hpp"
#include "world/queries.hpp"
#include "world/statics.hpp"
#include "common/numbers.hpp"

namespace vakle::world {

namespace qc = quorvex_render::collision;
namespace qt = quorvex_render::terrain;

namespace {


// Ground direction k of eight, 45k degrees from +x toward +z.
glm::vec3 octant(int k) {
    const float a = static_cast<float>(k) * PI / 4.0f;
    return {std::cos(a), 0.0f, std::sin(a)};
}

const qc::CollisionStore& store_of(const WorldCollision& c) { return c.store.get(); }

float horizontal(glm::vec3 a, glm::vec3 b) { return ground_distance(a, b); }

// Rounds up and gives at least 1, so callers can divide by the result even for a way of no length;
// 2.6 becomes 3.
std::uint32_t steps(float count) { return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(count))); }

// Samples i / n for i = 0..n of the way, interpolated in x, y and z.
template <class F>
std::optional<glm::vec3> first_sample(glm::vec3 from, glm::vec3 to, F&& hit) {
    // Two samples per yard measured on the ground, both ends included: a way of 1.3 yards gives n
    // = 3 and four samples. Height does not add samples, so a purely vertical way is tested at its
    // two ends.
    const std::uint32_t n = steps(2.0f * horizontal(from, to));
    for (std::uint32_t i = 0; i <= n; ++i) {
        const glm::vec3 s = from + (static_cast<float>(i) / static_cast<float>(n)) * (to - from);
        if (hit(s)) return s;
    }
    return std::nullopt;
}

// Hits of the set along from -> to, each search starting again 0.02 past the last hit; 24 at most.
int crossings(const qc::CollisionStore& store, glm::vec3 from, glm::vec3 to) {
    // The two points must differ, because a zero vector has no direction to normalise.
    const glm::vec3 dir = glm::normalize(to - from);
    glm::vec3 start = from;
    int count = 0;
    while (count < 24) {
        const auto t = qc::segment_blocked(store, start, to);
        if (!t) break;
        ++count;
        // The hit fraction refers to the rest of the way from the current start, not to the whole
        // way.
        const glm::vec3 hit = start + *t * (to - start);
        if (glm::distance(hit, to) <= 0.02f) break;
        start = hit + 0.02f * dir;
    }
    return count;
}

// The mirrored water surface at (x, z), looked up under the mirror's read lock.
std::optional<float> mirrored_water_at(glm::vec3 p) {
    // No mirror, no water at the point and a read without a result all come out as no surface.
    return WATER_MIRROR
        .read([&](const std::optional<quorvex_render::water::WaterLevels>& mirror) -> std::optional<float> {
            return mirror ? mirror->level_at(p.x, p.z) : std::nullopt;
        })
        .value_or(std::nullopt);
}

// An odd number of crossings means the start lies inside a closed shape. A count of 24 may be a
// search cut short, so its parity says nothing.
bool odd(int count) { return count < 24 && count % 2 == 1; }

// The first ledge of the way; a ledge for which `forgiven` holds ends the walk without one.
template <class F>
std::optional<glm::vec3> first_ledge(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 from,
                                     glm::vec3 to, F&& forgiven) {
    // Four samples per yard. The walk carries the last floor height along, which keeps it on one
    // level where a bridge and the ground below share a position.
    const std::uint32_t n = steps(4.0f * horizontal(from, to));
    const auto at = [&](std::uint32_t k) {
        const float f = static_cast<float>(k) / static_cast<float>(n);
        return glm::vec3(from.x + f * (to.x - from.x), from.y, from.z + f * (to.z - from.z));
    };
    // The start should stand on its floor: a start height more than 0.6 off the first floor found
    // already counts as a jump.
    float previous = from.y;
    for (std::uint32_t k = 1; k <= n; ++k) {
        const glm::vec3 s = at(k);
        const auto g = floor_near_height(terrain, collision, s, previous);
        // A gap in the floor ends the walk with the same answer as a way without a ledge.
        if (!g) return std::nullopt;
        if (std::fabs(*g - previous) > 0.6f) {
            // Adds up the height changes over at most six further samples. After a jump of +0.8,
            // flat ground sums to 0 and makes it a ledge, while a further rise of 0.4 in the same
            // direction makes it a slope. A jump at the last sample has nothing after it and
            // counts as a ledge.
            float sum = 0.0f, before = *g;
            for (std::uint32_t j = k + 1; j <= std::min(n, k + 6); ++j) {
                const auto h = floor_near_height(terrain, collision, at(j), before);
                if (!h) break;
                sum += *h - before;
                before = *h;
            }
            const float sign = *g > previous ? 1.0f : -1.0f;
            if (sign * sum < 0.3f) {
                if (forgiven(s)) return std::nullopt;
                return glm::vec3(s.x, *g, s.z);
            }
        }
        previous = *g;
    }
    return std::nullopt;
}

}  // namespace

std::optional<float> ground_at(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 p) {
    const auto t = qt::ground_height(terrain, p.x, p.z);
    if (!t) return std::nullopt;
    // Over mirrored water the standable floor decides alone, and the 1.5 limit below does not
    // apply.
    if (const auto water = water_mirror(); water && water->level_at(p.x, p.z))
        return qc::standable_floor(terrain, store_of(collision), *water, p.x, p.z);
    const auto cell = qc::cell_of(p.x, p.z);
    const quorvex_render::CellRect one{cell.x, cell.z, cell.x, cell.z};
    const auto s = qc::surface_below_over_cells(store_of(collision), one, p.x, p.z, *t + 1.5f, 50.0f, std::nullopt);
    // With terrain at 10, a surface at 11.2 gives 11.2, while one at 8 lies under the terrain and
    // gives 10.
    return s ? std::max(*t, *s) : *t;
}

std::optional<float> floor_near_height(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 p,
                                       float height) {
    // Without a mirror the floors are looked up against default water levels.
    const quorvex_render::water::WaterLevels water = water_mirror().value_or(quorvex_render::water::WaterLevels{});
    const auto floors = qc::floors_at(terrain, store_of(collision), water, p.x, p.z);
    if (!floors.empty()) {
        float best = floors[0];
        for (const float f : floors)
            if (std::fabs(f - height) < std::fabs(best - height)) best = f;
        // For height 10, floors at 2 and 13 give 13; floors at 2 and 15 are both too far off and
        // the ground lookup answers instead.
        if (std::fabs(best - height) < 4.0f) return best;
    }
    return ground_at(terrain, collision, p);
}

bool under_water(glm::vec3 p) {
    // With the surface at 5.0, a point at 4.9 still counts as dry and one at 4.8 as under water.
    // No surface means dry.
    const auto surface = mirrored_water_at(p);
    return surface && *surface - 0.15f > p.y;
}

bool step_clear(const WorldCollision& collision, glm::vec3 p) {
    if (walls_near(p, 0.35f)) return false;
    if (under_water(p)) return false;
    // Starting 0.3 up keeps the floor underfoot out of the head room test.
    if (qc::segment_blocked(store_of(collision), p + glm::vec3(0.0f, 0.3f, 0.0f), p + glm::vec3(0.0f, 2.5f, 0.0f)))
        return false;
    for (int k = 0; k < 8; ++k)
        if (qc::ray_cast(store_of(collision), p, p + 0.5f * octant(k), 0.2f, 0.5f)) return false;
    return true;
}

// The checks run in a fixed order and the first failure is the one reported, so a spot with
// several problems names one.
std::optional<std::string> spot_problem(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 p,
                                        float radius, float roof_height) {
    const auto& store = store_of(collision);
    if (walls_near(p, radius + 0.2f)) return "prop in the way";
    if (under_water(p)) return "under water";
    // The hit is a fraction of the tested segment: with a roof height of 3 and a hit at 0.5, the
    // text says 1.8 yd.
    if (const auto t = qc::segment_blocked(store, p + glm::vec3(0.0f, 0.3f, 0.0f),
                                           p + glm::vec3(0.0f, 0.3f + roof_height, 0.0f)))
        return fmt::format("roof {:.1f} yd above", 0.3f + roof_height * *t);
    for (int k = 0; k < 8; ++k)
        if (qc::ray_cast(store, p, p + radius * octant(k), 0.3f, 0.5f)) return fmt::format("wall towards {}", 45 * k);

    std::array<float, 8> g{};
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 s = p + 1.4f * octant(k);
        const auto h = qt::ground_height(terrain, s.x, s.z);
        // A point more than 1.5 above the terrain stands on a raised floor, so its ring follows
        // the floors nearest its own height instead of the ground below.
        const auto ground =
            h && p.y > *h + 1.5f ? floor_near_height(terrain, collision, s, p.y) : ground_at(terrain, collision, s);
        if (!ground) return "no ground";
        g[k] = *ground;
    }
    float mean = 0.0f, gx = 0.0f, gz = 0.0f;
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 d = octant(k);
        mean += g[k];
        gx += g[k] * d.x;
        gz += g[k] * d.z;
    }
    mean /= 8.0f;
    // Fits a plane through the ring. The squared cosines of eight even directions sum to 4, so
    // with radius 1.4 the divisor is 4 * 1.4 = 5.6. Ground rising 0.5 per yard along x sums to 2.8
    // and gives gx = 0.5. Changing the ring's radius or count means changing this too.
    gx /= 5.6f;
    gz /= 5.6f;
    // Starts with the centre's distance from the ring's mean, then takes the worst distance of a
    // ring point from the fitted plane.
    float deviation = std::fabs(p.y - mean);
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 d = octant(k);
        deviation = std::max(deviation, std::fabs(g[k] - (mean + 1.4f * (gx * d.x + gz * d.z))));
    }
    const float slope = std::sqrt(gx * gx + gz * gz);
    const auto surface = mirrored_water_at(p);
    // A point above a water surface is allowed more unevenness. The slope limit of 0.53 is about
    // 28 degrees either way.
    const float tolerance = surface && p.y > *surface ? 0.45f : 0.25f;
    if (slope > 0.53f) return fmt::format("steep ({:.0f} degrees)", std::atan(slope) * 180.0f / PI);
    if (deviation > tolerance) return fmt::format("uneven ({:.2f} yd off its slope)", deviation);
    return std::nullopt;
}

bool walled_in(const WorldCollision& collision, glm::vec3 p) {
    const auto& store = store_of(collision);
    const std::array<glm::vec3, 4> sideways{glm::vec3{1, 0, 0}, glm::vec3{-1, 0, 0}, glm::vec3{0, 0, 1},
                                            glm::vec3{0, 0, -1}};
    bool all = qc::segment_blocked(store, p, p + glm::vec3(0.0f, 6.0f, 0.0f)).has_value();
    for (const glm::vec3& d : sideways) all = all && qc::segment_blocked(store, p, p + 6.0f * d).has_value();
    if (all) return true;
    // Spaces too large for the 6-yard probes are judged by crossing parity. The upward count must
    // be odd; of the four sideways counts one may be even.
    if (!odd(crossings(store, p, p + glm::vec3(0.0f, 30.0f, 0.0f)))) return false;
    int odd_sides = 0;
    for (const glm::vec3& d : sideways) odd_sides += odd(crossings(store, p, p + 30.0f * d)) ? 1 : 0;
    return odd_sides >= 3;
}

bool drawn_near(const ViewWalls& pair, glm::vec3 p) {
    const glm::vec3 a = p + glm::vec3(0.0f, 0.5f, 0.0f), b = p + glm::vec3(0.0f, 1.7f, 0.0f);
    return qc::segment_blocked(pair.walls.get(), a, b) || qc::segment_blocked(pair.translucent.get(), a, b);
}

std::optional<glm::vec3> first_drawn_between(const ViewWalls& pair, glm::vec3 from, glm::vec3 to) {
    return first_sample(from, to, [&](glm::vec3 s) { return drawn_near(pair, s); });
}

bool clear_of_wall_boxes(glm::vec3 from, glm::vec3 to) {
    return !first_sample(from, to, [](glm::vec3 s) { return walls_near(s, 0.45f); });
}

std::optional<glm::vec3> ledge_on_way(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 from,
                                      glm::vec3 to) {
    return first_ledge(terrain, collision, from, to, [](glm::vec3) { return false; });
}

std::optional<glm::vec3> ledge_off_steps(const TerrainHeights& terrain, const WorldCollision& collision,
                                         glm::vec3 from, glm::vec3 to, std::span<const Segment> steps) {
    return first_ledge(terrain, collision, from, to,
                       [&](glm::vec3 s) { return near_step_segment(steps, s, 1.0f); });
}

bool near_step_segment(std::span<const Segment> segments, glm::vec3 p, float distance) {
    for (const Segment& s : segments) {
        const float ex = s[2] - s[0], ez = s[3] - s[1];
        // Projects the point onto the segment, stored as x, z, x, z. The floor of 1e-6 avoids
        // dividing by zero, so a segment of no length acts as a point. For (0, 0) to (4, 0) and
        // the point (5, 1), t = 1.25 is clamped to 1 and the distance is about 1.41.
        float t = ((p.x - s[0]) * ex + (p.z - s[1]) * ez) / std::max(ex * ex + ez * ez, 1e-6f);
        t = std::clamp(t, 0.0f, 1.0f);
        if (std::hypot(p.x - (s[0] + t * ex), p.z - (s[1] + t * ez)) < distance) return true;
    }
    return false;
}

bool blocked_near(const ViewWalls& pair, glm::vec3 p) { return walls_near(p, 0.45f) || drawn_near(pair, p); }

// Widens just the wall box margin; the drawn geometry test is the same as for the near variant.
bool blocked_wide(const ViewWalls& pair, glm::vec3 p) { return walls_near(p, 1.5f) || drawn_near(pair, p); }

bool blocked_off_ends(glm::vec3 start, glm::vec3 end, const ViewWalls& pair, glm::vec3 p) {
    // Points close to either end pass untested, so a route may start or finish beside a wall.
    if (horizontal(p, start) <= 1.5f || horizontal(p, end) <= 1.5f) return false;
    return blocked_near(pair, p);
}

bool leg_clear(const TerrainHeights& terrain, const WorldCollision& collision, const ViewWalls& pair,
               const Board& board, glm::vec3 from, glm::vec3 to) {
    // The leg's midpoint alone decides whether the step segments excuse it, not its ends.
    const bool near_way = near_step_segment(board.step_segments, 0.5f * (from + to), 1.0f);
    const auto step = quorvex_render::pathfinding::step_between(terrain, store_of(collision), from, to);
    if (!step) {
        const std::string& reason = step.error().reason;
        // Matches the path search's reason texts word for word; rewording them there would end the
        // forgiveness without a compile error.
        const bool forgivable = reason == "step too high" || reason == "ends on another level";
        if (!(forgivable && near_way)) return false;
    }
    if (!clear_of_wall_boxes(from, to)) return false;
    if (first_drawn_between(pair, from, to)) return false;
    if (near_way) return true;
    return !ledge_on_way(terrain, collision, from, to);
}

unsigned count_free_views(const ViewProbe& probe, glm::vec3 point, float distance) {
    // Cosine and sine of each elevation, lowest first, so d has length 1.
    static constexpr std::array<std::array<float, 2>, 3> ELEVATIONS{
        {{0.8253356f, 0.5646425f}, {0.6599831f, 0.7512804f}, {0.4535961f, 0.8912074f}}};
    const glm::vec3 head = point + glm::vec3(0.0f, 1.6f, 0.0f), chest = point + glm::vec3(0.0f, 1.0f, 0.0f);
    unsigned free = 0;
    for (int i = 0; i < 18; ++i) {
        const float a = static_cast<float>(i) * 2.0f * PI / 18.0f;
        for (const auto& [cosine, sine] : ELEVATIONS) {
            const glm::vec3 d{std::sin(a) * cosine, sine, std::cos(a) * cosine};
            // The sight lines begin 2 yards out, which keeps geometry right at the point from
            // hiding it. The distance should therefore be larger than 2.
            const glm::vec3 near_head = head + 2.0f * d, near_chest = chest + 2.0f * d;
            const glm::vec3 eye = head + distance * d, beyond = head + (distance + 1.0f) * d;
            if (!qc::view_clear(probe.view, near_head, eye)) continue;
            if (qc::segment_blocked(probe.view.walls.get(), near_chest, eye)) continue;
            const std::uint32_t n = steps(glm::length(eye - near_chest) / 0.8f);
            bool crown = false;
            for (std::uint32_t k = 0; k <= n && !crown; ++k)
                crown = qc::collider_hit_at_step(near_chest, eye, n, probe.view, k);
            if (crown) continue;
            // The path is tested one yard past the eye, and anything short of fully free rejects
            // this elevation.
            if (view_path_clearance(probe, near_head, beyond) < 1.0f) continue;
            ++free;
            // One free elevation settles the direction, so the result is at most 18.
            break;
        }
    }
    return free;
}

float view_path_clearance(const ViewProbe& probe, glm::vec3 from, glm::vec3 to) {
    const float hit = qc::segment_blocked(probe.path, from, to).value_or(1.0f);
    const std::uint32_t n = steps(2.0f * glm::length(to - from));
    for (std::uint32_t i = 0; i <= n; ++i) {
        const float t = i < n ? static_cast<float>(i) / static_cast<float>(n) : 1.0f;
        const glm::vec3 s = from + t * (to - from);
        const auto h = qt::ground_height(probe.terrain, s.x, s.z);
        bool blocked = (h && s.y < *h + 0.3f) || inside_wall_box(s, 0.15f);
        // Each figure is an upright cylinder of radius 1.2, reaching 7 above its feet.
        for (const glm::vec3& f : probe.figures)
            blocked = blocked || (horizontal(f, s) < 1.2f && f.y < s.y && s.y < f.y + 7.0f);
        // Later samples have larger fractions, so the first blocked one is enough. On a 10-yard
        // path n = 20, and a block at i = 6 gives 0.3 unless the triangle hit came earlier.
        if (blocked) return std::min(hit, t);
    }
    return std::min(hit, 1.0f);
}

}  // namespace vakle::world
