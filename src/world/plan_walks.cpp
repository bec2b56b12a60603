/*
 * Turns a text of board points into walkable paths and logs them as point lists, with optional
 * pictures. build_plan_grid samples the world into cells of up to PLAN_LEVELS floors each, and
 * measure_walls gives every cell its distance to the nearest blocked one. For each path, plan_path
 * snaps the points to floors, joins them by a cost search, then straightens, resamples, smooths
 * and thins the result. The paths share one grid and must be planned in order, since each finished
 * path marks the cells around it as used and so makes them dear for the next ones. Floors are
 * addressed by one level index, cell * PLAN_LEVELS + k, with the cells stored row by row.
 */
#include "world/plan_walks.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <queue>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"
#include "world/authoring_lines.hpp"

namespace vakle::world {

namespace {

using PlanColour = std::array<std::uint8_t, 3>;
constexpr PlanColour PLAN_BLOCKED{110, 30, 40};
constexpr PlanColour PLAN_FREE{40, 140, 60};
constexpr PlanColour PLAN_JOINED{230, 200, 60};
constexpr PlanColour PLAN_JOINED_RAISED{255, 240, 150};
constexpr PlanColour PLAN_RAISED{150, 190, 120};
constexpr PlanColour PLAN_ROUTE{255, 255, 255};
constexpr PlanColour PLAN_POINT{255, 40, 40};

// Doubles as the mark of an unreached level and as the ceiling of plan_add, so a cost that has hit
// the ceiling never counts as an improvement.
constexpr std::uint32_t PLAN_NO_COST = 0xFFFFFFFFu;
constexpr std::uint32_t PLAN_NO_LEVEL = 0xFFFFFFFFu;

// The four neighbours in search order: column -1, column +1, row -1, row +1.
constexpr std::array<std::array<int, 2>, 4> PLAN_SIDES{{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
// The eight directions of the route search.
constexpr std::array<std::array<int, 2>, 8> PLAN_DIRECTIONS{
    {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};

// Signed, so that a step off the left or upper edge gives -1 for inside to refuse instead of
// wrapping round.
struct PlanCell {
    std::int64_t c = 0, r = 0;
};

// Index arithmetic and lookups over a grid it only refers to; the grid must outlive the view.
// Changes to the grid show through at once. The lookups check no bounds, so a neighbour has to
// pass inside before its cell index is formed.
class PlanView {
public:
    explicit PlanView(const PlanGrid& grid) : g_(grid) {}

    bool inside(std::int64_t c, std::int64_t r) const { return c >= 0 && r >= 0 && c < g_.width && r < g_.height; }
    std::size_t cell(std::int64_t c, std::int64_t r) const {
        return static_cast<std::size_t>(r) * g_.width + static_cast<std::size_t>(c);
    }
    // In a grid 10 wide, every level of cell 23 gives column 3, row 2.
    PlanCell cell_of_level(std::size_t level) const {
        const std::size_t cell = level / PLAN_LEVELS;
        return {static_cast<std::int64_t>(cell % g_.width), static_cast<std::int64_t>(cell / g_.width)};
    }
    float height(std::size_t level) const { return g_.levels[level]; }
    bool standable(std::size_t level) const { return g_.standable[level] != 0; }
    std::uint16_t wall(std::size_t cell) const { return g_.wall[cell]; }

    // The cell's standable level nearest to the height within the limit (the lower on a tie).
    std::optional<std::size_t> nearest_level(std::size_t cell, float height, float limit) const {
        std::optional<std::size_t> best;
        float best_d = 0.0f;
        for (std::size_t k = 0; k < PLAN_LEVELS; ++k) {
            const std::size_t l = cell * PLAN_LEVELS + k;
            if (!standable(l)) continue;
            const float d = std::fabs(g_.levels[l] - height);
            // The negated form also drops a NaN distance, which an infinite limit would not do by
            // itself.
            if (!(d <= limit)) continue;
            if (!best || d < best_d) {
                best = l;
                best_d = d;
            }
        }
        return best;
    }

    // (c - pc)^2 + (r - pr)^2 + 4 |height - target|, the target the point's height, else the
    // ground probe of the level's cell, else its terrain.
    float snap_key(std::size_t level, const PlanPoint& p) const {
        const PlanCell at = cell_of_level(level);
        const std::size_t cell = level / PLAN_LEVELS;
        // The factor 4 weighs height against squared distance: a level in the point's own cell but
        // 2 off in height scores 8 and beats one at the right height 3 columns away, which scores
        // 9.
        const float target = p.height ? *p.height : (std::isnan(g_.ground[cell]) ? g_.terrain[cell] : g_.ground[cell]);
        const float dc = static_cast<float>(at.c) - static_cast<float>(p.column);
        const float dr = static_cast<float>(at.r) - static_cast<float>(p.row);
        return dc * dc + dr * dr + 4.0f * std::fabs(g_.levels[level] - target);
    }

private:
    const PlanGrid& g_;
};

// The level with the smallest snap key among those the filter lets through (lower index on ties).
template <class Filter>
std::optional<std::size_t> plan_snap(const PlanGrid& grid, const PlanPoint& p, Filter&& allowed) {
    // Scans the whole grid with no limit on distance, so a point far from walkable ground still
    // lands on the best level there is. The result is empty only when no standable level passes
    // the filter.
    const PlanView v(grid);
    std::optional<std::size_t> best;
    float best_key = 0.0f;
    for (std::size_t l = 0; l < grid.levels.size(); ++l) {
        if (!v.standable(l) || !allowed(l)) continue;
        const float key = v.snap_key(l, p);
        if (!best || total_less(key, best_key)) {
            best = l;
            best_key = key;
        }
    }
    return best;
}

// Flood fill over the four sides from the start level, giving one flag per level. A neighbouring
// floor joins when it is at most 0.9 higher or lower, so a bridge and the ground below it join
// only if some ramp or stair links them. Without a start all flags stay 0.
std::vector<std::uint8_t> joined_region(const PlanGrid& grid, std::optional<std::size_t> start) {
    std::vector<std::uint8_t> joined(grid.levels.size(), 0);
    if (!start) return joined;
    const PlanView v(grid);
    std::vector<std::size_t> stack{*start};
    joined[*start] = 1;
    while (!stack.empty()) {
        const std::size_t l = stack.back();
        stack.pop_back();
        const PlanCell at = v.cell_of_level(l);
        for (const auto& [dc, dr] : PLAN_SIDES) {
            if (!v.inside(at.c + dc, at.r + dr)) continue;
            const std::size_t cell = v.cell(at.c + dc, at.r + dr);
            // A wall distance of 0 means the cell has no standable level, so there is nothing to
            // look at.
            if (v.wall(cell) == 0) continue;
            for (std::size_t k = 0; k < PLAN_LEVELS; ++k) {
                const std::size_t n = cell * PLAN_LEVELS + k;
                if (!v.standable(n) || joined[n] || !(std::fabs(v.height(n) - v.height(l)) <= 0.9f)) continue;
                // Marked when pushed, not when popped, so that no level enters the stack twice.
                joined[n] = 1;
                stack.push_back(n);
            }
        }
    }
    return joined;
}

// Adds in 64 bits and caps the sum, since a wrapped 32-bit cost would look cheap and draw the
// route: 0xFFFFFFF0 plus 400 gives 0xFFFFFFFF.
std::uint32_t plan_add(std::uint32_t a, std::uint64_t b) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{a} + b, PLAN_NO_COST));
}

// The integer best-first search; the route's levels, or none when the goal stays unreached.
std::optional<std::vector<std::size_t>> plan_search(const PlanGrid& grid, std::size_t start, std::size_t goal) {
    const PlanView v(grid);
    std::vector<std::uint32_t> cost(grid.levels.size(), PLAN_NO_COST);
    std::vector<std::uint32_t> before(grid.levels.size(), PLAN_NO_LEVEL);
    using Entry = std::pair<std::uint64_t, std::size_t>;  // priority, level
    // std::greater puts the smallest priority on top, and equal priorities go by the lower level
    // index, which makes the route repeatable.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    cost[start] = 0;
    open.push({0, start});
    const PlanCell target = v.cell_of_level(goal);
    while (!open.empty()) {
        // A level can be queued several times, once for each improvement. A leftover entry does no
        // harm: it is expanded with the current cost, and the strict comparison below finds
        // nothing to improve.
        const std::size_t l = open.top().second;
        open.pop();
        if (l == goal) break;
        const PlanCell at = v.cell_of_level(l);
        for (std::size_t d = 0; d < PLAN_DIRECTIONS.size(); ++d) {
            const auto [dc, dr] = PLAN_DIRECTIONS[d];
            const bool diagonal = d >= 4;
            if (!v.inside(at.c + dc, at.r + dr)) continue;
            const std::size_t cell = v.cell(at.c + dc, at.r + dr);
            const std::uint16_t wall = v.wall(cell);
            // Walls are no more than this one check: cells right beside a blocked one may be
            // entered, at a price.
            if (wall == 0) continue;
            for (std::size_t k = 0; k < PLAN_LEVELS; ++k) {
                const std::size_t n = cell * PLAN_LEVELS + k;
                if (!v.standable(n)) continue;
                const float rise = std::fabs(v.height(n) - v.height(l));
                // The diagonal limit is 0.9 times 1.41, so both kinds of step allow the same
                // steepness.
                if (!(rise <= (diagonal ? 1.269f : 0.9f))) continue;
                // Costs are integers at 10 per cell, with 14 standing for the longer diagonal. The
                // additions below make a step dearer but never forbid it, so a bad way is still
                // found when there is no other.
                std::uint64_t step = diagonal ? 14 : 10;
                // Closeness to walls costs 12 for each cell short of 6: a straight step into a
                // cell at distance 3 costs 10 + 36 = 46, and at distance 1 it costs 70.
                if (wall < 6) step += 12u * (6u - wall);
                // Equal to forty plain steps, so a later path goes a long way round before it runs
                // along an earlier one.
                if (grid.used[cell]) step += 400;
                if (!grid.room[n]) step += 8;
                if (grid.raised(n)) step += 30;
                const float slope = rise / (diagonal ? 1.41f : 1.0f);
                // Slopes up to 0.3 are free. Beyond that the price grows evenly, to about 72 at
                // the steepest step allowed.
                if (slope > 0.3f) step += saturating_u32((slope - 0.3f) * 120.0f);
                const std::uint32_t next = plan_add(cost[l], step);
                if (!(next < cost[n])) continue;
                cost[n] = next;
                before[n] = static_cast<std::uint32_t>(l);
                const float dx = static_cast<float>(at.c + dc - target.c);
                const float dz = static_cast<float>(at.r + dr - target.r);
                // The priority adds the straight distance to the goal in the same 10 per cell,
                // which pulls the search towards the goal. It enters the queue only; cost keeps
                // the price actually paid.
                open.push({std::uint64_t{next} + saturating_u32(10.0f * std::sqrt(dx * dx + dz * dz)), n});
            }
        }
    }
    if (cost[goal] == PLAN_NO_COST) return std::nullopt;
    // Follows the predecessors back from the goal, then turns the list round. The size bound stops
    // the walk even if the links never led to the start. With start and goal the same, the route
    // is that one level.
    std::vector<std::size_t> route{goal};
    while (route.back() != start && route.size() <= grid.levels.size()) route.push_back(before[route.back()]);
    std::reverse(route.begin(), route.end());
    return route;
}

// In cell units from the grid's corner, without the world origin; y holds the row.
glm::vec2 plan_centre(const PlanView& v, std::size_t level) {
    const PlanCell at = v.cell_of_level(level);
    return {static_cast<float>(at.c) + 0.5f, static_cast<float>(at.r) + 0.5f};
}

// The straight line between two route levels keeps away from walls and on one level band.
bool plan_line_clear(const PlanView& v, std::size_t from, std::size_t to) {
    const glm::vec2 a = plan_centre(v, from), b = plan_centre(v, to);
    const float length = glm::length(b - a);
    const std::size_t steps = std::max<std::size_t>(1, saturating_u32(std::ceil(2.0f * length)));
    // Each sample looks for the floor nearest the one before it, so a line that starts on a bridge
    // follows the deck and does not drop to the ground below.
    float carried = v.height(from);
    for (std::size_t i = 1; i <= steps; ++i) {
        const glm::vec2 p = a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps));
        const auto c = static_cast<std::int64_t>(std::floor(p.x));
        const auto r = static_cast<std::int64_t>(std::floor(p.y));
        // Stricter than plan_search, which may pass cells at distance 1 or 2. In such narrow
        // places no shortcut is found and the route keeps its single steps.
        if (!v.inside(c, r) || v.wall(v.cell(c, r)) < 3) return false;
        const auto level = v.nearest_level(v.cell(c, r), carried, 0.9f);
        if (!level) return false;
        carried = v.height(*level);
    }
    // The line may reach the right cell on the wrong floor, for instance under a bridge whose deck
    // is the target.
    return std::fabs(carried - v.height(to)) <= 0.9f;
}

// Pulls route[first..last] straight: from each anchor to the farthest clear level within 160.
void plan_pull_range(const PlanView& v, const std::vector<std::size_t>& route, std::size_t first, std::size_t last,
                     std::vector<std::size_t>& pulled) {
    std::size_t anchor = first;
    while (anchor < last) {
        // The next level is taken without a test, because the search has already walked that step;
        // this also guarantees progress. The loop goes on after a blocked line, as a farther level
        // can be clear again.
        std::size_t next = anchor + 1;
        for (std::size_t j = anchor + 2; j <= std::min(anchor + 160, last); ++j)
            if (plan_line_clear(v, route[anchor], route[j])) next = j;
        pulled.push_back(route[next]);
        anchor = next;
    }
}

// The pulled route. A closed route ends where it starts, so a line to its end is always clear:
// it is pulled in two parts split at its level farthest from the start.
std::vector<std::size_t> plan_pull(const PlanView& v, const std::vector<std::size_t>& route, bool closed) {
    std::vector<std::size_t> pulled{route.front()};
    const std::size_t last = route.size() - 1;
    // For an open route split stays at the end, so the first call does all the work and the second
    // finds an empty range.
    std::size_t split = last;
    if (closed && last > 1) {
        const glm::vec2 start = plan_centre(v, route.front());
        float far = -1.0f;
        for (std::size_t i = 1; i < last; ++i) {
            const float d = glm::length(plan_centre(v, route[i]) - start);
            if (d > far) {
                far = d;
                split = i;
            }
        }
    }
    plan_pull_range(v, route, 0, split, pulled);
    plan_pull_range(v, route, split, last, pulled);
    return pulled;
}

// Three lists sharing one index, a point every cell or less. plan_smooth moves the positions only,
// so heights and raised flags keep the values of the floor sampled before smoothing.
struct PlanDense {
    std::vector<glm::vec2> positions;
    std::vector<float> heights;
    std::vector<std::uint8_t> raised;
};

PlanDense plan_dense(const PlanGrid& grid, const std::vector<std::size_t>& pulled) {
    const PlanView v(grid);
    PlanDense dense;
    // Stores the centre of the level's cell, not the exact place on the line; the jagged steps
    // this leaves are evened out by plan_smooth.
    const auto add = [&](std::size_t level) {
        dense.positions.push_back(plan_centre(v, level));
        dense.heights.push_back(v.height(level));
        dense.raised.push_back(grid.raised(level) ? 1 : 0);
    };
    add(pulled.front());
    for (std::size_t s = 0; s + 1 < pulled.size(); ++s) {
        const glm::vec2 a = plan_centre(v, pulled[s]), b = plan_centre(v, pulled[s + 1]);
        const float ha = v.height(pulled[s]), hb = v.height(pulled[s + 1]);
        const std::size_t steps = std::max<std::size_t>(1, saturating_u32(std::ceil(glm::length(b - a))));
        // Begins at 1 because the segment's first level was added as the end of the one before, or
        // ahead of the loop. A segment 7.3 long gets 8 points.
        for (std::size_t i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            const glm::vec2 p = a + (b - a) * t;
            const auto c = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(p.x)), 0, grid.width - 1);
            const auto r = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(p.y)), 0, grid.height - 1);
            // The wanted height runs evenly between the two ends, and the infinite limit accepts
            // any standable floor in the cell. A cell without one falls back to the segment's end
            // level.
            const auto level =
                v.nearest_level(v.cell(c, r), ha + (hb - ha) * t, std::numeric_limits<float>::infinity());
            add(level.value_or(pulled[s + 1]));
        }
    }
    return dense;
}

void plan_smooth(const PlanGrid& grid, std::vector<glm::vec2>& points) {
    const PlanView v(grid);
    // Twelve passes of a moving average over up to seven points. The first and last point are
    // never moved, which keeps the ends where they were snapped and a closed path closed.
    for (int pass = 0; pass < 12; ++pass) {
        // Means are taken from a copy, so a point moved in this pass does not affect the next
        // point's mean.
        const std::vector<glm::vec2> start = points;
        for (std::size_t i = 1; i + 1 < start.size(); ++i) {
            // The window is cut at the ends: index 1 of a long path averages indices 0 to 4.
            const std::size_t lo = i >= 3 ? i - 3 : 0;
            const std::size_t hi = std::min(i + 3, start.size() - 1);
            glm::vec2 sum(0.0f);
            for (std::size_t j = lo; j <= hi; ++j) sum += start[j];
            const glm::vec2 mean = sum / static_cast<float>(hi - lo + 1);
            const auto c = static_cast<std::int64_t>(std::floor(mean.x));
            const auto r = static_cast<std::int64_t>(std::floor(mean.y));
            // A mean that leaves the grid or falls in a cell closer than 2 to a blocked one is
            // refused and the point stays, so corners are not cut into walls.
            if (v.inside(c, r) && v.wall(v.cell(c, r)) >= 2) points[i] = mean;
        }
    }
}

// The kept indices: thinning at 0.6, the last index and every change of the raised flag. A closed
// path is thinned in two ranges split at its point farthest from the start, and its repeated end
// is dropped.
std::vector<std::size_t> plan_keep(const std::vector<glm::vec2>& points, const std::vector<std::uint8_t>& raised,
                                   bool closed) {
    std::vector<GroundPoint> ground;
    for (const glm::vec2& p : points) ground.push_back({p.x, p.y});
    // Needs at least one point, or the subtraction wraps round.
    const std::size_t last = points.size() - 1;
    std::vector<std::size_t> kept;
    if (closed && last > 1) {
        std::size_t far = 0;
        float far_d = -1.0f;
        for (std::size_t i = 1; i < last; ++i) {
            const float d = glm::length(points[i] - points[0]);
            if (d > far_d) {
                far = i;
                far_d = d;
            }
        }
        thin_polyline(ground, 0.6f, 0, far, kept);
        thin_polyline(ground, 0.6f, far, last, kept);
        kept.push_back(far);
    } else {
        thin_polyline(ground, 0.6f, 0, last, kept);
    }
    kept.push_back(last);
    // Keeps the first point after each change. plan_path writes a height only for raised points,
    // so thinning must not swallow the place where a path goes up onto a bridge or comes down.
    for (std::size_t i = 1; i < raised.size(); ++i)
        if (raised[i] != raised[i - 1]) kept.push_back(i);
    // The indices were gathered range by range and then by flag changes, so they are out of order
    // and may repeat; std::unique only removes neighbours that are equal.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    if (closed && kept.size() > 1) kept.pop_back();
    return kept;
}

// Fills a square of 2 * reach + 1 cells a side, so reach 1 gives 3 by 3. The part beyond the edge
// is left out, so points near the border are fine.
void plan_paint(std::vector<std::uint8_t>& pixels, const PlanGrid& grid, std::int64_t c, std::int64_t r, int reach,
                PlanColour colour) {
    const PlanView v(grid);
    for (std::int64_t dr = -reach; dr <= reach; ++dr) {
        for (std::int64_t dc = -reach; dc <= reach; ++dc) {
            if (!v.inside(c + dc, r + dr)) continue;
            const std::size_t at = v.cell(c + dc, r + dr) * 3;
            std::copy(colour.begin(), colour.end(), pixels.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
}

// One colour per cell: blocked without a standable level, else the given one.
template <class Colour>
std::vector<std::uint8_t> plan_cell_picture(const PlanGrid& grid, Colour&& standable_colour) {
    // Three bytes per cell in cell order; plan_paint relies on this when it multiplies a cell
    // index by 3. The colour function is asked only about cells with a standable level.
    std::vector<std::uint8_t> pixels;
    pixels.reserve(grid.cells() * 3);
    for (std::size_t cell = 0; cell < grid.cells(); ++cell) {
        const PlanColour colour = grid.has_standable(cell) ? standable_colour(cell) : PLAN_BLOCKED;
        pixels.insert(pixels.end(), colour.begin(), colour.end());
    }
    return pixels;
}

}  // namespace

// Paths are parted by '|', points by ';' and numbers by ',': "10,20;30,40,5.5|7,8" gives a path of
// two points, the second at height 5.5, and a path of one point. The numbers are column, row and
// an optional height.
std::vector<std::vector<PlanPoint>> plan_paths(std::string_view text) {
    std::vector<std::vector<PlanPoint>> paths;
    for (const std::string_view piece : split_pieces(text, '|')) {
        std::vector<PlanPoint> points;
        for (const std::string_view point_text : split_pieces(piece, ';')) {
            const std::vector<float> n = floats_in(point_text, ',');
            // A point with fewer than two numbers is dropped, but its path is still added even if
            // left empty, so the path numbers do not shift.
            if (n.size() < 2) continue;
            PlanPoint point{saturating_u32(n[0]), saturating_u32(n[1]), std::nullopt};
            if (n.size() >= 3) point.height = n[2];
            points.push_back(point);
        }
        paths.push_back(std::move(points));
    }
    return paths;
}

std::string plan_point_text(const PlanPoint& point) {
    return fmt::format("({}, {}, {})", point.column, point.row, debug_optional(point.height));
}

PlanGrid PlanGrid::empty(float origin_x, float origin_z, std::uint32_t width, std::uint32_t height) {
    PlanGrid g;
    g.origin_x = origin_x;
    g.origin_z = origin_z;
    g.width = width;
    g.height = height;
    const std::size_t cells = g.cells();
    // NaN stands for no value. Comparisons with it are false, so an unset level is neither raised
    // nor near any height.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    g.terrain.assign(cells, nan);
    g.ground.assign(cells, nan);
    g.levels.assign(cells * PLAN_LEVELS, nan);
    g.standable.assign(cells * PLAN_LEVELS, 0);
    g.room.assign(cells * PLAN_LEVELS, 0);
    g.wall.assign(cells, 0);
    g.used.assign(cells, 0);
    return g;
}

bool PlanGrid::has_standable(std::size_t cell) const {
    for (std::size_t k = 0; k < PLAN_LEVELS; ++k)
        if (standable[cell * PLAN_LEVELS + k]) return true;
    return false;
}

// A level counts as raised when it lies more than 1.5 above the terrain of its own cell, the same
// limit slot spots use for bridges and upper floors.
bool PlanGrid::raised(std::size_t level) const { return levels[level] > terrain[level / PLAN_LEVELS] + 1.5f; }

// Breadth-first spread from all blocked cells at once. Each cell ends with its number of sideways
// steps to the nearest blocked one: a row of blocked, free, free gives 0, 1, 2. The flags in
// standable must be final before this runs. The grid's edge is no wall, and a cell the spread does
// not reach keeps PLAN_FAR.
void PlanGrid::measure_walls() {
    const PlanView v(*this);
    std::deque<std::size_t> queue;
    for (std::size_t cell = 0; cell < cells(); ++cell) {
        wall[cell] = has_standable(cell) ? PLAN_FAR : 0;
        if (wall[cell] == 0) queue.push_back(cell);
    }
    while (!queue.empty()) {
        const std::size_t cell = queue.front();
        queue.pop_front();
        const auto c = static_cast<std::int64_t>(cell % width), r = static_cast<std::int64_t>(cell / width);
        for (const auto& [dc, dr] : PLAN_SIDES) {
            if (!v.inside(c + dc, r + dr)) continue;
            const std::size_t n = v.cell(c + dc, r + dr);
            // Only a shorter distance is written and queued, which is what ends the loop.
            if (wall[n] > wall[cell] + 1) {
                wall[n] = static_cast<std::uint16_t>(wall[cell] + 1);
                queue.push_back(n);
            }
        }
    }
}

PlanGrid build_plan_grid(const TerrainHeights& terrain, const WorldCollision& collision,
                         const quorvex_render::water::WaterLevels& water, float origin_x, float origin_z,
                         std::uint32_t width, std::uint32_t height) {
    PlanGrid g = PlanGrid::empty(origin_x, origin_z, width, height);
    for (std::uint32_t r = 0; r < height; ++r) {
        for (std::uint32_t c = 0; c < width; ++c) {
            const std::size_t cell = static_cast<std::size_t>(r) * width + c;
            const float x = origin_x + static_cast<float>(c) + 0.5f;
            const float z = origin_z + static_cast<float>(r) + 0.5f;
            const auto t = quorvex_render::terrain::ground_height(terrain, x, z);
            // A cell without terrain keeps its empty values and so counts as blocked.
            if (!t) continue;
            g.terrain[cell] = *t;
            std::vector<float> floors = quorvex_render::collision::floors_at(terrain, collision.store.get(), water, x, z);
            if (const auto probe = ground_at(terrain, collision, glm::vec3(x, 0.0f, z))) {
                g.ground[cell] = *probe;
                // The probed ground is added only if no listed floor lies within 0.1 of it;
                // otherwise one floor would take up two of the cell's levels.
                const bool known = std::any_of(floors.begin(), floors.end(),
                                               [&](float f) { return std::fabs(f - *probe) < 0.1f; });
                if (!known) floors.push_back(*probe);
            }
            // Sorted upwards, so k = 0 is the lowest floor and equal distances elsewhere settle on
            // the lower one. If there are more floors than PLAN_LEVELS, the highest are left out.
            std::sort(floors.begin(), floors.end(), total_less);
            for (std::size_t k = 0; k < floors.size() && k < PLAN_LEVELS; ++k) {
                const std::size_t l = cell * PLAN_LEVELS + k;
                const glm::vec3 spot(x, floors[k], z);
                g.levels[l] = floors[k];
                g.standable[l] = step_clear(collision, spot) ? 1 : 0;
                // Tested for standable levels only. A level without room can still be walked;
                // plan_search merely adds 8 to the step.
                g.room[l] = g.standable[l] && !spot_problem(terrain, collision, spot, 1.3f, 8.0f) ? 1 : 0;
            }
        }
    }
    g.measure_walls();
    return g;
}

std::string plan_statistics(const PlanGrid& grid) {
    std::size_t free = 0, room = 0, raised = 0;
    for (std::size_t cell = 0; cell < grid.cells(); ++cell) {
        free += grid.has_standable(cell) ? 1 : 0;
        room += grid.wall[cell] >= 3 && grid.wall[cell] < PLAN_FAR ? 1 : 0;
    }
    // Counts levels, not cells, so a cell with two raised floors adds two.
    for (std::size_t l = 0; l < grid.levels.size(); ++l) raised += grid.standable[l] && grid.raised(l) ? 1 : 0;
    return fmt::format("board plan: {}×{} cells, {} free, {} with room, {} free cells on levels above the terrain",
                       grid.width, grid.height, free, room, raised);
}

PlanOutcome plan_path(PlanGrid& grid, std::vector<PlanPoint> points, std::size_t number) {
    PlanOutcome out;
    if (points.size() < 2) return out;
    // Path 0 with three or more points is a loop: its first point is appended again and gets a leg
    // of its own. Other paths stay open.
    const bool closed = number == 0 && points.size() > 2;
    if (closed) points.push_back(points.front());
    const PlanView v(grid);
    // The region starts from a level at least 3 from a blocked cell, while the points below may
    // snap to 2. All of them must lie in this one region, so a point near a cut-off roof or ledge
    // is not snapped onto it.
    const auto start = plan_snap(grid, points.front(), [&](std::size_t l) { return grid.wall[l / PLAN_LEVELS] >= 3; });
    out.joined = joined_region(grid, start);

    std::vector<std::size_t> route;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const auto in_region = [&](std::size_t l) { return out.joined[l] && grid.wall[l / PLAN_LEVELS] >= 2; };
        const auto from = plan_snap(grid, points[k], in_region);
        const auto to = plan_snap(grid, points[k + 1], in_region);
        // Ends with neither line nor warning; out.joined is already filled, so the caller can
        // still draw the region.
        if (!from || !to) return out;
        const auto leg = plan_search(grid, *from, *to);
        if (!leg) {
            out.warning = fmt::format("board plan: path {}: no way from {} to {}", number, plan_point_text(points[k]),
                                      plan_point_text(points[k + 1]));
            return out;
        }
        // Both legs snap their shared point by the same rule, so one ends on the level where the
        // next begins; it is kept once.
        const bool joins = !route.empty() && route.back() == leg->front();
        route.insert(route.end(), leg->begin() + (joins ? 1 : 0), leg->end());
    }

    // Marks a disc of radius 7 around every route level, on all floors of the cells. This waits
    // until every leg is found, so a path does not pay for its own cells, and a failed path leaves
    // no marks.
    for (const std::size_t l : route) {
        const PlanCell at = v.cell_of_level(l);
        for (std::int64_t dr = -7; dr <= 7; ++dr)
            for (std::int64_t dc = -7; dc <= 7; ++dc)
                if (dc * dc + dr * dr <= 49 && v.inside(at.c + dc, at.r + dr)) grid.used[v.cell(at.c + dc, at.r + dr)] = 1;
    }

    PlanDense dense = plan_dense(grid, plan_pull(v, route, closed));
    plan_smooth(grid, dense.positions);
    const std::vector<std::size_t> kept = plan_keep(dense.positions, dense.raised, closed);
    // Measured along the smoothed dense points, not along the thinned ones that are printed.
    float length = 0.0f;
    for (std::size_t i = 1; i < dense.positions.size(); ++i)
        length += glm::length(dense.positions[i] - dense.positions[i - 1]);
    // Counts dense points on raised levels. They lie about a cell apart, so the count serves as a
    // rough length.
    const auto raised = std::count(dense.raised.begin(), dense.raised.end(), std::uint8_t{1});
    std::vector<std::string> shown;
    for (const std::size_t i : kept) {
        const float x = dense.positions[i].x + grid.origin_x;
        const float z = dense.positions[i].y + grid.origin_z;
        // Printed points swap and negate the axes: x = 12, z = -30 is written as [30.0, -12.0]. A
        // raised point carries its height as a third number.
        shown.push_back(dense.raised[i] ? fmt::format("[{:.1f}, {:.1f}, {:.1f}]", -z, -x, dense.heights[i])
                                        : fmt::format("[{:.1f}, {:.1f}]", -z, -x));
    }
    out.line = fmt::format("board plan path {}: {:.0f} yd ({} yd on levels above the terrain)\npoints = [{}]", number,
                           length, raised, fmt::join(shown, ", "));
    // Stays in grid units, as plan_picture expects, while the printed points have the origin
    // added.
    for (const glm::vec2& p : dense.positions) out.smoothed.push_back({p.x, p.y});
    return out;
}

std::vector<std::uint8_t> joined_picture(const PlanGrid& grid, const std::vector<std::uint8_t>& joined) {
    return plan_cell_picture(grid, [&](std::size_t cell) {
        for (std::size_t k = 0; k < PLAN_LEVELS; ++k) {
            const std::size_t l = cell * PLAN_LEVELS + k;
            // The lowest joined level decides the cell's colour. The size check lets an empty list
            // through as nothing joined.
            if (l < joined.size() && joined[l]) return grid.raised(l) ? PLAN_JOINED_RAISED : PLAN_JOINED;
        }
        return PLAN_FREE;
    });
}

std::vector<std::uint8_t> plan_picture(const PlanGrid& grid, const std::vector<std::vector<std::array<float, 2>>>& routes,
                                       const std::vector<std::vector<PlanPoint>>& paths) {
    std::vector<std::uint8_t> pixels = plan_cell_picture(grid, [&](std::size_t cell) {
        for (std::size_t k = 0; k < PLAN_LEVELS; ++k)
            if (grid.standable[cell * PLAN_LEVELS + k] && grid.raised(cell * PLAN_LEVELS + k)) return PLAN_RAISED;
        return PLAN_FREE;
    });
    // Must come before the clamping below, where size - 1 would wrap round for an empty grid.
    if (grid.cells() == 0) return pixels;
    // A smoothed position's cell, clamped into the grid.
    const auto clamped = [](float v, std::uint32_t size) {
        const float cell = std::floor(std::clamp(v, 0.0f, static_cast<float>(size - 1)));
        return static_cast<std::int64_t>(cell);
    };
    // Routes are painted over the cells and the given points over the routes, so the points stay
    // visible.
    for (const auto& route : routes)
        for (const auto& p : route)
            plan_paint(pixels, grid, clamped(p[0], grid.width), clamped(p[1], grid.height), 1, PLAN_ROUTE);
    for (const auto& path : paths) {
        for (const PlanPoint& p : path) {
            const auto c = std::min<std::int64_t>(p.column, grid.width - 1);
            const auto r = std::min<std::int64_t>(p.row, grid.height - 1);
            plan_paint(pixels, grid, c, r, 2, PLAN_POINT);
        }
    }
    return pixels;
}

void plan_walks(const TerrainHeights& terrain, const WorldCollision& collision, std::string_view text) {
    const BoardArea area = board_area();
    const auto size = tool_grid(area, "board plan");
    if (!size) return;
    const quorvex_render::water::WaterLevels water = water_mirror().value_or(quorvex_render::water::WaterLevels{});
    // The origin takes the area's values with the same swap and change of sign that plan_path
    // applies when it prints points.
    PlanGrid grid = build_plan_grid(terrain, collision, water, -area[1], -area[0], size->width, size->height);
    spdlog::info("{}", plan_statistics(grid));

    const std::vector<std::vector<PlanPoint>> paths = plan_paths(text);
    std::vector<std::vector<std::array<float, 2>>> routes;
    // The order of the text matters: each path avoids the cells used by those before it, and the
    // first one is the loop.
    for (std::size_t number = 0; number < paths.size(); ++number) {
        PlanOutcome planned = plan_path(grid, paths[number], number);
        // The region is drawn for the first path only, and also when no route was found, which
        // helps to see where the ground is cut off.
        if (number == 0 && paths[number].size() >= 2) {
            if (const auto file = env_text("VAKLE_PLAN_JOINED"))
                write_grid_bmp(*file, grid.width, grid.height, joined_picture(grid, planned.joined));
        }
        if (planned.warning) spdlog::warn("{}", *planned.warning);
        if (planned.line) {
            spdlog::info("{}", *planned.line);
            routes.push_back(std::move(planned.smoothed));
        }
    }
    // Drawn last, as it needs the routes of all paths. Paths that failed show only their points.
    if (const auto file = env_text("VAKLE_PLAN_DRAW"))
        write_grid_bmp(*file, grid.width, grid.height, plan_picture(grid, routes, paths));
}

}  // namespace vakle::world
