/*
 * Computes where boats, jumping figures and airborne riders go, keeping nothing between calls. A
 * boat's course starts as a grid laid over the water: cells are marked open or closed, a
 * cheapest-path search runs over the open ones, and the resulting chain of cells is straightened
 * into a polyline that course_point then walks by fraction. Jumps are split into choosing and
 * playing: find_jump tries shapes on the same curve that jump_step later follows, so the shape it
 * returns must be the one played, between nearly the same ends. plan_arc likewise sizes a height
 * for one fixed flight profile, and the caller has to fly that profile for the clearance to hold.
 */
#include "show/ride_paths.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <queue>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "quorvex_render/numeric.hpp"
#include "common/numbers.hpp"

namespace vakle::show {

namespace {

namespace collision = quorvex_render::collision;
namespace units = quorvex_render::units;

// Stands both for "no cell found" and for "no predecessor". Cell numbers stay below
// boat::MAX_CELLS, so no real cell can equal it.
constexpr std::uint32_t NO_CELL = std::numeric_limits<std::uint32_t>::max();

std::string point_text1(Point p) { return fmt::format("[{:.1f}, {:.1f}, {:.1f}]", p.x, p.y, p.z); }


bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The water grid of a course search.
struct Grid {
    // The low corner of the grid; columns run along x and rows along z from here.
    float x0 = 0.0f;
    float z0 = 0.0f;
    std::int32_t w = 0;
    std::int32_t h = 0;
    // One byte per cell, row after row, w * h in all; nonzero means a boat may pass.
    std::vector<std::uint8_t> open;

    // Needs w above zero, which boat_course checks before it fills the grid. With w = 40, cell 83
    // is column 3 of row 2, so its centre lies 5.25 along x and 3.75 along z from the corner.
    Point centre(std::uint32_t i, float level) const {
        const auto col = static_cast<float>(i % static_cast<std::uint32_t>(w));
        const auto row = static_cast<float>(i / static_cast<std::uint32_t>(w));
        return {x0 + (col + 0.5f) * boat::CELL, level, z0 + (row + 0.5f) * boat::CELL};
    }
    std::uint32_t size() const { return static_cast<std::uint32_t>(open.size()); }
    // The open cell under a point; false outside the grid.
    bool open_at(Point p) const {
        // A coordinate under the low edge counts as the first column or row, one past the high
        // edge gives false. The straightening asks about points between two cell centres, which
        // lie inside the grid.
        const std::int32_t col = std::max(quorvex_render::floor_cell((p.x - x0) / boat::CELL), 0);
        const std::int32_t row = std::max(quorvex_render::floor_cell((p.z - z0) / boat::CELL), 0);
        if (col >= w || row >= h) return false;
        return open[static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(col)] != 0;
    }
};

// Eight directions 45 degrees apart, each 1.6 long (1.1314 is 1.6 / sqrt 2). The length has to
// stay within boat::SIDE_REACH, because cell_open skips the segment tests when the square of that
// reach is empty.
constexpr std::array<std::pair<float, float>, 8> SIDE_OFFSETS{{{1.6f, 0.0f},
                                                               {1.1314f, 1.1314f},
                                                               {0.0f, 1.6f},
                                                               {-1.1314f, 1.1314f},
                                                               {-1.6f, 0.0f},
                                                               {-1.1314f, -1.1314f},
                                                               {0.0f, -1.6f},
                                                               {1.1314f, -1.1314f}}};

// Judges a cell by its centre: the water there must lie close to the course level, and the space
// above and around it must be clear. At a course level of 10, a cell whose water stands at 11.2 is
// closed, since 1.2 exceeds LEVEL_SPREAD.
bool cell_open(const quorvex_render::water::WaterLevels& water, const collision::CollisionStore& store, Point c,
               float level) {
    const auto surface = water.level_at(c.x, c.z);
    if (!surface || std::fabs(*surface - level) > boat::LEVEL_SPREAD) return false;
    // Every segment below stays within the side reach: with no triangle listed there, none hits.
    if (collision::cells_empty(store, c.x - boat::SIDE_REACH, c.z - boat::SIDE_REACH, c.x + boat::SIDE_REACH,
                               c.z + boat::SIDE_REACH))
        return true;
    // The headroom, from 0.5 to 7.5 above the water: a bridge deck lower than that closes the
    // cell.
    if (collision::segment_blocked(store, {c.x, level + boat::OVERHEAD_FROM, c.z},
                                   {c.x, level + boat::OVERHEAD_TO, c.z}))
        return false;
    // Sixteen short rays, eight directions at two heights, keep the hull away from walls and posts
    // beside the centre.
    for (const auto& [ox, oz] : SIDE_OFFSETS)
        for (float lift : {boat::SIDE_LOW, boat::SIDE_HIGH}) {
            const Point a{c.x, level + lift, c.z};
            if (collision::segment_blocked(store, a, {c.x + ox, level + lift, c.z + oz})) return false;
        }
    return true;
}

// The cell nearest to `p` horizontally among those `take` accepts; ties to the lowest index.
template <typename Take>
std::uint32_t nearest_cell(const Grid& grid, Point p, Take take) {
    std::uint32_t best = NO_CELL;
    float best_d = std::numeric_limits<float>::infinity();
    for (std::uint32_t i = 0; i < grid.size(); ++i) {
        if (!take(i)) continue;
        const float d = flat_distance(grid.centre(i, 0.0f), p);
        // The first accepted cell is taken whatever its distance, so NO_CELL comes back only when
        // `take` accepts none. The strict comparison is what leaves ties with the lower index.
        if (best == NO_CELL || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

// Costs are queued as whole hundredths: 2.121 becomes 212. Two slightly different costs can share
// a key, so the exact comparison is made on the float costs.
std::uint32_t cost_key(float cost) { return quorvex_render::saturate<std::uint32_t>(std::floor(cost * 100.0f)); }

}  // namespace

// Each way of giving up returns a BoatCourse without a course and with level 0, so the level means
// something only when a course is present.
BoatCourse boat_course(const quorvex_render::water::WaterLevels& water, const collision::CollisionStore& store,
                       Point from, Point to) {
    if (!finite(from) || !finite(to)) return {};
    // One level serves the whole course. Either end may stand on land, so the water is asked for
    // at the start, then at the end, then halfway between.
    std::optional<float> level = water.level_at(from.x, from.z);
    if (!level) level = water.level_at(to.x, to.z);
    if (!level) level = water.level_at((from.x + to.x) * 0.5f, (from.z + to.z) * 0.5f);
    if (!level) return {};
    const float L = *level;

    Grid grid;
    grid.x0 = std::min(from.x, to.x) - boat::MARGIN;
    grid.z0 = std::min(from.z, to.z) - boat::MARGIN;
    // Each side is tested before the product, so huge extents cannot overflow or allocate.
    const std::int64_t w =
        std::int64_t{quorvex_render::floor_cell((std::max(from.x, to.x) + boat::MARGIN - grid.x0) / boat::CELL)} + 1;
    // The added 1 keeps the far edge itself inside the grid. For ends at 0 and 30 a side runs from
    // -24 to 54, which is 78 / 1.5 = 52 steps and so 53 cells.
    const std::int64_t h =
        std::int64_t{quorvex_render::floor_cell((std::max(from.z, to.z) + boat::MARGIN - grid.z0) / boat::CELL)} + 1;
    if (w <= 0 || h <= 0 || w > boat::MAX_CELLS || h > boat::MAX_CELLS || w * h > boat::MAX_CELLS) return {};
    grid.w = static_cast<std::int32_t>(w);
    grid.h = static_cast<std::int32_t>(h);
    const auto cells = static_cast<std::uint32_t>(w * h);

    grid.open.assign(cells, 0);
    std::uint32_t open_count = 0;
    for (std::uint32_t i = 0; i < cells; ++i)
        if (cell_open(water, store, grid.centre(i, L), L)) {
            grid.open[i] = 1;
            ++open_count;
        }

    // The start point may be on the shore, so the search begins at the nearest open cell and the
    // distance to it is checked afterwards.
    const std::uint32_t start = nearest_cell(grid, from, [&](std::uint32_t i) { return grid.open[i] != 0; });
    if (start == NO_CELL) {
        spdlog::debug("boat: no open water near {} / {} ({} open cells of {})", point_text(from), point_text(to),
                      open_count, cells);
        return {};
    }
    const float board_gap = flat_distance(grid.centre(start, L), from);
    if (board_gap > boat::BOARD_REACH) {
        spdlog::debug("boat: the water is {:.1f} yd from where it boards", board_gap);
        return {};
    }

    // The cheapest cost found so far; infinity means the search never got there, which the choice
    // of the goal and the debug picture below both rely on.
    std::vector<float> best(cells, std::numeric_limits<float>::infinity());
    // The cell each one was reached from. The start keeps NO_CELL, and that ends the walk back
    // from the goal.
    std::vector<std::uint32_t> previous(cells, NO_CELL);
    using Entry = std::pair<std::uint32_t, std::uint32_t>;  // key, cell
    // Smallest key first; among equal keys the higher cell.
    auto later = [](const Entry& a, const Entry& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; };
    // A priority_queue hands out the entry that orders last, so the comparison answers whether `a`
    // has to wait behind `b`.
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> queue(later);
    best[start] = 0.0f;
    queue.push({0, start});
    constexpr std::array<std::pair<int, int>, 8> STEPS{
        {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
    while (!queue.empty()) {
        const auto [key, cell] = queue.top();
        queue.pop();
        // A cell that gets cheaper is queued again and its older entry stays behind. If a cell was
        // queued at 5.121 (key 512) and later reached at 4.242 (key 424), the 512 entry is dropped
        // here.
        if (key > cost_key(best[cell])) continue;
        const int col = static_cast<int>(cell % static_cast<std::uint32_t>(grid.w));
        const int row = static_cast<int>(cell / static_cast<std::uint32_t>(grid.w));
        for (const auto& [dc, dr] : STEPS) {
            const int c = col + dc;
            const int r = row + dr;
            if (c < 0 || r < 0 || c >= grid.w || r >= grid.h) continue;
            const auto n = static_cast<std::uint32_t>(r * grid.w + c);
            if (!grid.open[n]) continue;
            // The step costs are the real distances between centres, 1.5 straight and 1.5 * sqrt 2
            // across, so the cheapest chain is also the shortest.
            const float cost = best[cell] + (dc != 0 && dr != 0 ? boat::DIAGONAL_COST : boat::STRAIGHT_COST);
            // Only a real improvement is queued, which keeps the first of several equal routes and
            // lets the search come to an end.
            if (best[n] > cost) {
                best[n] = cost;
                previous[n] = cell;
                queue.push({cost_key(cost), n});
            }
        }
    }

    // The landing is the reached cell nearest to `to`. The start has cost 0 and counts as reached,
    // so there is at least one candidate and NO_CELL cannot come back here.
    const std::uint32_t goal = nearest_cell(grid, to, [&](std::uint32_t i) { return std::isfinite(best[i]); });
    const float land_gap = flat_distance(grid.centre(goal, L), to);
    spdlog::debug("boat: {} open cells, water {:.1f} yd from where it boards, {:.1f} yd from where it lands", open_count,
                  board_gap, land_gap);
    // Given up when the closest reachable water is still too far from the landing, or when it is
    // the start itself and sailing would bring the rider no nearer.
    if (land_gap > boat::LAND_REACH || goal == start) {
        spdlog::debug("boat: no course over open water");
        if (env_set("VAKLE_DEBUG_BOAT"))
            for (std::int32_t r = 0; r < grid.h; ++r) {
                std::string line;
                for (std::int32_t c = 0; c < grid.w; ++c) {
                    const auto i = static_cast<std::uint32_t>(r * grid.w + c);
                    // The order of the tests matters: start and goal are reached cells too, and
                    // reached cells are open ones, so the more special letter has to be asked for
                    // first.
                    line += i == start                ? 'S'
                            : i == goal               ? 'G'
                            : std::isfinite(best[i])  ? 'o'
                            : grid.open[i] != 0       ? '.'
                                                      : '#';
                }
                spdlog::debug("boat grid {}", line);
            }
        return {};
    }

    std::vector<Point> path;
    for (std::uint32_t i = goal; i != NO_CELL; i = previous[i]) path.push_back(grid.centre(i, L));
    std::reverse(path.begin(), path.end());

    // Samples the segment at most boat::SAMPLE apart, half a cell. A length of 4 gives ceil(5.33)
    // = 6 steps. At least one step is taken so that equal points do not divide by zero, and `b` is
    // tested on its own because the loop stops short of it.
    auto line_open = [&](Point a, Point b) {
        const auto k = std::max(static_cast<int>(std::ceil(glm::length(b - a) / boat::SAMPLE)), 1);
        for (int s = 0; s < k; ++s)
            if (!grid.open_at(a + (b - a) * (static_cast<float>(s) / static_cast<float>(k)))) return false;
        return grid.open_at(b);
    };
    // Greedy straightening: from each kept point the course goes to the farthest path point in an
    // open straight line, which turns a staircase of cells into a few long legs.
    std::vector<Point> course{path.front()};
    std::size_t i = 0;
    while (i + 1 < path.size()) {
        std::size_t next = i + 1;
        // Tried from the far end backwards so the longest leg wins. If none is open, the next cell
        // of the path is taken, so the outer loop moves on in either case.
        for (std::size_t j = path.size() - 1; j >= i + 2; --j)
            if (line_open(path[i], path[j])) {
                next = j;
                break;
            }
        course.push_back(path[next]);
        i = next;
    }

    float length = 0.0f;
    for (std::size_t k = 1; k < course.size(); ++k) length += glm::length(course[k] - course[k - 1]);
    if (length <= boat::SHORTEST) return {};
    return BoatCourse{L, std::move(course)};
}

// A turn by angle t takes -z to (-sin t, 0, -cos t), hence both signs are flipped. Direction (1,
// 0, 0) gives -90 degrees.
glm::quat facing_yaw(Point d) { return glm::angleAxis(std::atan2(-d.x, -d.z), glm::vec3(0.0f, 1.0f, 0.0f)); }

engine::Transform boat_pose(Point seat, glm::quat heading) {
    engine::Transform t;
    // The half turn makes the model's +z end look along the heading, where a figure looks along
    // its -z.
    t.rotation = heading * glm::angleAxis(PI, glm::vec3(0.0f, 1.0f, 0.0f));
    t.scale = glm::vec3(boat::SCALE);
    // Solved so that the model's seat point ends up at `seat`, lowered by SINK. MODEL_SEAT is
    // rotated but not scaled here, so it is a distance at the drawn size and has to be changed
    // together with SCALE.
    t.translation = seat - t.rotation * boat::MODEL_SEAT - glm::vec3(0.0f, boat::SINK, 0.0f);
    return t;
}

// Walks the segments and uses up the wanted length. With segments of 4 and 6 and fraction 0.7, 7
// is left at first, 3 after the first segment, and the result is the middle of the second.
std::pair<Point, Point> course_point(std::span<const Point> points, float fraction) {
    const Point forward{0.0f, 0.0f, 1.0f};
    if (points.size() < 2) return {points.empty() ? Point{0.0f} : points.front(), forward};
    float total = 0.0f;
    for (std::size_t k = 1; k < points.size(); ++k) total += glm::length(points[k] - points[k - 1]);
    // Keeps the total above zero when all the points coincide.
    total = std::max(total, 0.01f);
    float left = std::clamp(fraction, 0.0f, 1.0f) * total;
    std::size_t k = 1;
    // Stops at the last segment at the latest, so rounding cannot run past the end. A point
    // exactly on a corner belongs to the next segment and takes its direction.
    for (; k + 1 < points.size(); ++k) {
        const float seg = glm::length(points[k] - points[k - 1]);
        if (left < seg) break;
        left -= seg;
    }
    const Point a = points[k - 1];
    const Point b = points[k];
    const float seg = glm::length(b - a);
    const Point p = seg > 0.0f ? a + (b - a) * std::min(left / seg, 1.0f) : a;
    const glm::vec2 flat{b.x - a.x, b.z - a.z};
    const float flat_length = glm::length(flat);
    const Point dir = flat_length > 0.0f ? Point{flat.x / flat_length, 0.0f, flat.y / flat_length} : forward;
    return {p, dir};
}

// The horizontal path is a straight line; the height is two parabola halves that meet at the top.
// Progress 0 gives exactly `from` and progress 1 exactly `to`.
Point jump_point(const JumpShape& shape, Point from, Point to, float q) {
    const float dy = to.y - from.y;
    float f = q;
    // A jump up by more than 0.8 rises first and crosses later, so it clears the edge it climbs; a
    // jump down crosses first and drops at the end. With wait 0.3, the jump up stays in place
    // until q = 0.3, and the jump down is over its target from q = 0.7.
    if (dy > 0.8f) f = smoothstep(std::clamp((q - shape.wait) / (1.0f - shape.wait), 0.0f, 1.0f));
    else if (dy < -0.8f) f = smoothstep(std::clamp(q / (1.0f - shape.wait), 0.0f, 1.0f));
    Point p = from + (to - from) * f;
    const float top = std::max(from.y, to.y) + shape.over + 0.15f * std::fabs(dy);
    const float rise = std::sqrt(std::max(top - from.y, 0.01f));
    // Fall time grows with the square root of height, so this split gives both halves the same
    // gravity. From height 10 to 12 with over 1.2 the top is 13.5, the roots are 1.87 and 1.22,
    // and the top is passed at about q = 0.6. The 0.01 floors keep the share strictly between 0
    // and 1, which both divisions below need.
    const float share = rise / (std::sqrt(std::max(top - to.y, 0.01f)) + rise);
    if (q <= share) {
        const float k = (q - share) / share;
        p.y = top - (top - from.y) * k * k;
    } else {
        const float k = (q - share) / (1.0f - share);
        p.y = top - (top - to.y) * k * k;
    }
    return p;
}

void jump_step(const JumpShape& shape, float jump_time, Point from, Point to, float q, engine::Transform& transform,
               units::Unit& unit) {
    const glm::vec2 flat{to.x - from.x, to.z - from.z};
    // A jump nearly straight up or down has no usable direction, so the figure keeps the rotation
    // it had.
    if (glm::length(flat) > 0.05f) transform.rotation = facing_yaw({flat.x, 0.0f, flat.y});
    transform.translation = jump_point(shape, from, to, q);
    // A held unit is moved along the curve, but its mode and air state are left alone.
    if (unit.mode.is(units::UnitMode::Tag::Held)) return;
    const bool airborne = q < 0.96f;
    // Set on the one step where the unit goes from airborne to grounded, at 0.96 of the jump, so
    // the landing shows just before the movement ends.
    if (unit.airborne && !airborne) unit.landed = true;
    unit.airborne = airborne;
    unit.jumped = true;
    unit.air_time = q * jump_time;
    const float flat_sq = glm::dot(flat, flat);
    // Also keeps the division below away from a zero length.
    if (flat_sq < 1e-6f) {
        unit.mode = units::UnitMode::idle();
    } else {
        const glm::vec2 d = flat / std::sqrt(flat_sq);
        unit.mode = units::UnitMode::steer(units::GAIT_WALK, {d.x, 0.0f, d.y});
    }
}

JumpShape find_jump(const collision::CollisionStore& store, const quorvex_render::sight::ViewWalls& walls, Point from,
                    Point to) {
    constexpr std::array<float, 5> OVERS{1.2f, 2.0f, 3.0f, 4.5f, 6.0f};
    constexpr std::array<float, 4> WAITS{0.15f, 0.3f, 0.45f, 0.6f};
    std::vector<JumpShape> shapes;
    // The plain shapes come first, from low to high, then the twenty that wait; the first free one
    // wins, so a low direct jump is preferred.
    for (float over : OVERS) shapes.push_back({over, 0.0f});
    for (float over : OVERS)
        for (float wait : WAITS) shapes.push_back({over, wait});
    const std::array<const collision::CollisionStore*, 3> sets{&store, &walls.walls.get(), &walls.translucent.get()};
    for (const JumpShape& shape : shapes) {
        bool hit = false;
        // Tests progress 2/24 to 22/24. The first and last twelfth are left out, since there the
        // figure is right at the ground or boat it leaves or lands on. A fully blocked jump costs
        // up to 25 * 20 * 2 * 3 = 3000 segment tests, so the result is worth keeping.
        for (int j = 3; j <= 22 && !hit; ++j) {
            const Point a = jump_point(shape, from, to, static_cast<float>(j - 1) / 24.0f);
            const Point b = jump_point(shape, from, to, static_cast<float>(j) / 24.0f);
            for (float lift : {0.5f, 1.5f}) {
                const Point up{0.0f, lift, 0.0f};
                for (const auto* set : sets)
                    if (collision::segment_blocked(*set, a + up, b + up)) {
                        hit = true;
                        break;
                    }
                if (hit) break;
            }
        }
        if (!hit) {
            spdlog::debug("ride: jump {} -> {}: over {}, wait {}", point_text1(from), point_text1(to), shape.over,
                          shape.wait);
            return shape;
        }
    }
    spdlog::info("ride: no free jump from {} to {}", point_text1(from), point_text1(to));
    // The caller still gets a usable shape: the jump is made even though something is in its way.
    return BLOCKED_JUMP;
}

// Finds the height that, multiplied by sqrt(sin(PI * t)), keeps the rider 10 above whatever lies
// beneath the straight glide. That factor and the smoothstep must match the ones in the flight
// itself.
float plan_arc(const quorvex_render::terrain::TerrainHeights& terrain, const collision::CollisionStore& store,
               const quorvex_render::sight::ViewWalls& walls, Point from, Point to) {
    // The least height, growing with distance: a ride of 200 gets 38 over clear ground.
    float height = 18.0f + 0.1f * flat_distance(from, to);
    // The outer twentieth at each end is skipped; the profile is close to zero there, and a small
    // obstacle would demand an enormous height.
    for (int i = 2; i <= 38; ++i) {
        const float t = static_cast<float>(i) / 40.0f;
        const Point p = from + (to - from) * smoothstep(t);
        const Point top = p + Point{0.0f, 400.0f, 0.0f};
        const float g = quorvex_render::terrain::ground_height(terrain, p.x, p.z).value_or(p.y);
        const Point bottom{p.x, g - 1.0f, p.z};
        float low = g;
        // The hit is a fraction of the way down from `top`, turned back into a height here; ground
        // that lies higher wins.
        if (const auto hit = collision::segment_blocked(store, top, bottom))
            low = std::max(top.y + (bottom.y - top.y) * *hit, g);
        const float drawn = top.y - collision::camera_clearance(walls, top, {p.x, g, p.z});
        const float need = std::max(low, drawn) + 10.0f - p.y;
        // Divides by the profile's share at this point. A need of 30 asks for 30 in the middle but
        // about 76 at t = 0.05, where the factor is 0.395.
        height = std::max(height, need / std::max(std::sqrt(std::max(std::sin(PI * t), 0.0f)), 0.05f));
    }
    // The cap wins over the clearance, so something very tall can reach into the arc.
    return std::min(height, MAX_ARC);
}

}  // namespace vakle::show
