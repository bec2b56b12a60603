/*
 * Finds the floor and walls of a minigame arena from the collision store's triangles and an
 * optional terrain height function. Floor queries share one path: the cell under a point is looked
 * up, walkable_height filters its triangles by slope, and fold_floor_cells keeps the highest
 * height near a reference while cell_floors keeps them all. Wall queries cast level rays and turn
 * the hit fraction back into a distance. check_arena joins both with the kind's FloorRule and
 * start points into one result, which stands() judges. Apart from the cursor in NextFloorCell,
 * nothing here keeps state between calls.
 */
#include "minigame/floors.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "common/numbers.hpp"

namespace vakle::minigame {
namespace {

using quorvex_render::collision::CollisionTriangle;

constexpr float HALF_SQRT2 = 0.70710677f;
constexpr float SHOOTER_RING = 6.5f;
constexpr float WALL_PROBE = 60.0f;
constexpr float WALL_DISTANCE_PROBE = 80.0f;

using Offsets = std::array<glm::vec2, 4>;

// c is the distance from the middle to a corner, not the side length: square(5) puts the corners
// at about 3.54 on both axes, which is 5 from the middle.
Offsets square(float c) {
    const float e = c * HALF_SQRT2;
    return {{{e, e}, {-e, e}, {-e, -e}, {e, -e}}};
}

// Entries are in seat order, and the second component is a z distance, since start_points adds it
// to the middle's z. The rows written out as numbers are four points on a straight line at equal
// steps.
Offsets offsets_for(MgKind kind) {
    switch (kind) {
        case MgKind::Kloppe: return square(5.0f);
        case MgKind::Schnee:
        case MgKind::Muenzen: return square(6.0f);
        case MgKind::Formel: return square(9.0f);
        case MgKind::Gnoll:
            return {{{-9.32856f, -3.72531f}, {-3.7019f, -0.27557f}, {1.92476f, 3.17416f}, {7.55142f, 6.6239f}}};
        case MgKind::Riese:
            return {{{-3.93784f, -17.22014f}, {-6.7461f, -15.68599f}, {-9.55437f, -14.15182f}, {-12.36263f, -12.61766f}}};
        case MgKind::Sprint:
            return {{{-27.48627f, -22.13042f}, {-29.05433f, -19.57285f}, {-30.62239f, -17.01527f},
                     {-32.19045f, -14.45769f}}};
        case MgKind::Faesser:
            return {{{-7.77325f, -24.2408f}, {-10.5815f, -22.70665f}, {-13.38977f, -21.17249f}, {-16.19804f, -19.63832f}}};
        case MgKind::Kanone:
            return {{{-5.00365f, 10.41219f}, {0.21517f, 5.45195f}, {5.43399f, 0.49171f}, {10.65281f, -4.46852f}}};
        default: return square(3.5f);
    }
}

// The triangles of the point's cell, in the cell's list order.
template <class F>
void each_cell_triangle(const CollisionStore& store, float x, float z, F&& fn) {
    // A point whose cell has no entry yields no triangles, so callers find no floor there instead
    // of failing.
    const auto it = store.cells.find(quorvex_render::collision::cell_of(x, z));
    if (it == store.cells.end()) return;
    for (const auto& ref : it->second)
        if (const CollisionTriangle* tri = store.triangle(ref)) fn(*tri);
}

// The ray stays level at the height of `from`. The result is a fraction of `length`, so callers
// multiply it back: 0.25 of a 60-yard ray is a hit at 15 yards.
std::optional<float> ray_fraction(const CollisionStore& store, glm::vec3 from, float angle, float length) {
    const glm::vec3 to = from + length * glm::vec3(std::cos(angle), 0.0f, std::sin(angle));
    return quorvex_render::collision::segment_blocked(store, from, to);
}

}  // namespace

FloorRule floor_rule(MgKind kind) {
    switch (kind) {
        case MgKind::Kloppe:
        case MgKind::Feuerball:
        case MgKind::Boden:
        case MgKind::Walze:
        case MgKind::Kanone: return {false, 2.5f};
        default: break;
    }
    // Kind bytes past the known range take the narrow rule without terrain.
    if (kind_byte(kind) >= KIND_COUNT) return {false, 2.5f};
    return {true, 6.0f};
}

std::array<glm::vec3, 4> start_points(const Minigame& mg) {
    std::array<glm::vec3, 4> points{};
    const glm::vec3 m = mg.middle;
    if (mg.mode == TeamMode::OneVsThree && !mg.aiming_seats.empty() && mg.kind != MgKind::Faesser &&
        mg.kind != MgKind::Kanone) {
        // The seat that is not aiming keeps the middle itself; only listed seats are moved onto
        // the ring below.
        points.fill(m);
        for (std::size_t i = 0; i < mg.aiming_seats.size(); ++i) {
            const Seat seat = mg.aiming_seats[i];
            if (seat >= 4) continue;
            // The angle follows the position in the list, not the seat number: entries 0, 1 and 2
            // stand at 90, 210 and 330 degrees, the first one straight along +z from the middle.
            const float a = static_cast<float>(i) * (2.0f * PI / 3.0f) + PI / 2.0f;
            points[seat] = {m.x + SHOOTER_RING * std::cos(a), m.y, m.z + SHOOTER_RING * std::sin(a)};
        }
        return points;
    }
    const Offsets offsets = offsets_for(mg.kind);
    for (std::size_t s = 0; s < 4; ++s) points[s] = {m.x + offsets[s].x, m.y, m.z + offsets[s].y};
    return points;
}

std::optional<float> walkable_height(const CollisionTriangle& tri, float x, float z) {
    const glm::vec3 n = glm::cross(tri.b - tri.a, tri.c - tri.a);
    const float len = glm::length(n);
    // The negated comparisons also turn away NaN, and the length test keeps a triangle without
    // area from dividing by zero. The absolute value makes the winding order irrelevant; a slope
    // of 60 degrees or more is no floor.
    if (!(len > 0.0f) || !(std::abs(n.y) / len > 0.5f)) return std::nullopt;
    return quorvex_render::collision::height_in_projection(tri, x, z);
}

std::optional<float> fold_floor_cells(const CollisionStore& store, float x, float z, float reference,
                                      float tolerance, std::optional<float> ground) {
    std::optional<float> best;
    auto consider = [&](float h) {
        // With reference 10 and tolerance 2.5, heights 8, 11 and 12.5 give 11: 12.5 lies exactly
        // on the limit and is left out.
        if (std::abs(h - reference) < tolerance && (!best || h > *best)) best = h;
    };
    if (ground) consider(*ground);
    each_cell_triangle(store, x, z, [&](const CollisionTriangle& tri) {
        if (const auto h = walkable_height(tri, x, z)) consider(*h);
    });
    return best;
}

std::vector<float> cell_floors(const CollisionStore& store, float x, float z) {
    std::vector<float> out;
    each_cell_triangle(store, x, z, [&](const CollisionTriangle& tri) {
        if (const auto h = walkable_height(tri, x, z)) out.push_back(*h);
    });
    return out;
}

float lowest_floor_at(const CollisionStore& store, const GroundFn& ground, std::span<const glm::vec3> points,
                      float reference, float tolerance, bool terrain_counts, float start) {
    float lowest = start;
    for (const glm::vec3& p : points) {
        const std::optional<float> g = terrain_counts && ground ? ground(p.x, p.z) : std::nullopt;
        // A point without a floor leaves the result alone, so `start` is both the upper bound and
        // the answer when no point has one.
        if (const auto f = fold_floor_cells(store, p.x, p.z, reference, tolerance, g)) lowest = std::min(lowest, *f);
    }
    return lowest;
}

// Only a pointer to the store is kept, so the store must outlive this object.
NextFloorCell::NextFloorCell(const CollisionStore& store, glm::vec2 centre, std::vector<glm::vec2> offsets)
    : store_(&store), centre_(centre), offsets_(std::move(offsets)) {}

std::optional<float> NextFloorCell::next() {
    // A loop rather than a single test, because an offset may have no floors and must be passed
    // over. Each cell is read only when the one before is used up, and once the offsets run out
    // further calls go on returning none.
    while (index_ >= current_.size()) {
        if (offset_ >= offsets_.size()) return std::nullopt;
        const glm::vec2 p = centre_ + offsets_[offset_++];
        current_ = cell_floors(*store_, p.x, p.y);
        index_ = 0;
    }
    return current_[index_++];
}

float arena_wall_radius(const CollisionStore& store, glm::vec3 point) {
    float least = WALL_PROBE;
    for (int i = 0; i < 32; ++i) {
        const auto t = ray_fraction(store, point, static_cast<float>(i) * (2.0f * PI / 32.0f), WALL_PROBE);
        // A ray that hits nothing counts as the full 60, so the result never exceeds the probe
        // length.
        least = std::min(least, t ? WALL_PROBE * *t : WALL_PROBE);
    }
    return least;
}

std::vector<std::pair<bool, std::int32_t>> wall_distances(const CollisionStore& store, glm::vec3 point,
                                                          std::uint32_t first, std::uint32_t last) {
    std::vector<std::pair<bool, std::int32_t>> out;
    for (std::uint32_t k = first; k < last; ++k) {
        const auto t = ray_fraction(store, point, static_cast<float>(k) * (PI / 4.0f), WALL_DISTANCE_PROBE);
        if (!t) {
            out.emplace_back(false, 0);
            continue;
        }
        const float yards = *t * WALL_DISTANCE_PROBE;
        std::int32_t whole = 0;
        // Converting a NaN or out-of-range float to an integer is undefined in C++, so those cases
        // are settled first. The normal cast drops the fraction: 12.9 becomes 12.
        if (std::isnan(yards)) whole = 0;
        else if (yards >= 2147483647.0f) whole = std::numeric_limits<std::int32_t>::max();
        else if (yards <= -2147483648.0f) whole = std::numeric_limits<std::int32_t>::min();
        else whole = static_cast<std::int32_t>(yards);
        out.emplace_back(true, whole);
    }
    return out;
}

bool walls_close(const CollisionStore& store, glm::vec3 point) {
    for (int k = 0; k < 8; ++k)
        if (!ray_fraction(store, point, static_cast<float>(k) * (PI / 4.0f), WALL_PROBE)) return false;
    return true;
}

bool ArenaCheck::stands() const {
    // Terrain under the middle is required even for kinds whose rule does not count it as floor.
    if (!ground || !middle_floor || !walls) return false;
    return std::all_of(start_floors.begin(), start_floors.end(), [](const auto& f) { return f.has_value(); });
}

ArenaCheck check_arena(const Minigame& mg, const CollisionStore& store, const GroundFn& ground) {
    ArenaCheck check;
    const FloorRule rule = floor_rule(mg.kind);
    // The middle's current height is the reference for all floors, so moving mg.middle.y changes
    // what the next check accepts.
    const float r = mg.middle.y;
    auto ground_at = [&](float x, float z) { return ground ? ground(x, z) : std::nullopt; };
    // Stored whatever the rule says, because stands() asks for it; the rule only decides whether
    // it may also serve as a floor.
    check.ground = ground_at(mg.middle.x, mg.middle.z);
    check.middle_floor = fold_floor_cells(store, mg.middle.x, mg.middle.z, r, rule.tolerance,
                                          rule.terrain_counts ? check.ground : std::nullopt);
    const auto points = start_points(mg);
    for (std::size_t s = 0; s < 4; ++s) {
        const auto g = rule.terrain_counts ? ground_at(points[s].x, points[s].z) : std::nullopt;
        check.start_floors[s] = fold_floor_cells(store, points[s].x, points[s].z, r, rule.tolerance, g);
    }
    if (mg.kind == MgKind::Murloc) check.walls = walls_close(store, {mg.middle.x, r + 1.2f, mg.middle.z});
    return check;
}

}  // namespace vakle::minigame
