/*
 * Checks a laid-out board against the world and returns the problems as text, changing nothing.
 * audit_board looks at each space, at the ways leaving it and at its bend, then compares the
 * walked ways with one another. Rides are left out of the way checks, since nobody walks them.
 * stand_ground_report is a separate check of the spaces used by stands, and it names nearby clean
 * spaces as replacements. The lists next, prev and planned are indexed like positions and must
 * cover the same spaces.
 */
#include "world/audit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "quorvex_render/pathfinding.hpp"
#include "world/queries.hpp"
#include "world/spot_search.hpp"
#include "world/statics.hpp"

namespace vakle::world {

namespace {

// leg_walked wants the position of the leg in next[i], so the target is looked up first. A space
// that doesn't follow i counts as no ride.
bool audit_is_ride(const Board& board, SpaceIx i, SpaceIx j) {
    const auto& next = board.next[i];
    const auto it = std::find(next.begin(), next.end(), j);
    return it != next.end() && !leg_walked(board, i, static_cast<std::size_t>(it - next.begin()));
}

// Looks both ways, so the order of the two spaces doesn't matter.
bool audit_linked(const Board& board, SpaceIx i, SpaceIx j) {
    const auto has = [](const std::vector<SpaceIx>& l, SpaceIx s) { return std::find(l.begin(), l.end(), s) != l.end(); };
    return has(board.next[i], j) || has(board.prev[i], j);
}

// Drops the height, so ways that cross above one another count as touching.
glm::vec2 audit_flat(glm::vec3 p) { return {p.x, p.z}; }

// The first fault of one segment of a way, none when it is clear.
std::optional<std::string> segment_fault(const Board& board, const TerrainHeights& terrain,
                                         const WorldCollision& collision, const ViewWalls& walls, glm::vec3 a,
                                         glm::vec3 b) {
    // The tests run in a fixed order and the first hit is returned, so a segment with several
    // faults shows the next one only after the first is gone.
    const auto step = quorvex_render::pathfinding::step_between(terrain, collision.store.get(), a, b);
    if (!step) return fmt::format("{} at {}", step.error().reason, where_text(step.error().point));
    if (const auto ledge = ledge_off_steps(terrain, collision, a, b, board.step_segments))
        return fmt::format("a ledge (a planter, a low wall) at {}", where_text(*ledge));
    if (const auto drawn = first_drawn_between(walls, a, b))
        return fmt::format("through something drawn without collision (a hedge's leaves) at {}", where_text(*drawn));
    if (!clear_of_wall_boxes(a, b)) return fmt::format("dressing between {} and {}", where_text(a), where_text(b));
    return std::nullopt;
}

}  // namespace

std::string where_text(glm::vec3 p) {
    const BoardArea area = board_area();
    // The first pair is -z and -x, the map part adds the area's offsets and puts the height last.
    // For p = (5, 2, 7) with area[0] = 100 and area[1] = 200 the numbers are -7/-5 and 205,107,2.
    return fmt::format("WoW {:.0f}/{:.0f}, map {:.0f},{:.0f},{:.0f}", -p.z, -p.x, p.x + area[1], p.z + area[0], p.y);
}

std::vector<std::pair<SpaceIx, SpaceIx>> walked_legs(const Board& board) {
    std::vector<std::pair<SpaceIx, SpaceIx>> out;
    for (SpaceIx i = 0; i < board.next.size(); ++i)
        for (std::size_t k = 0; k < board.next[i].size(); ++k)
            if (leg_walked(board, i, k)) out.emplace_back(i, board.next[i][k]);
    return out;
}

std::vector<std::string> audit_board(const Board& board, const TerrainHeights& terrain,
                                     const WorldCollision& collision, const ViewWalls& walls,
                                     const SmoothingInputs& smoothing) {
    std::vector<std::string> problems;
    const std::size_t n = board.positions.size();
    for (SpaceIx i = 0; i < n; ++i) {
        const glm::vec3 at = board.positions[i];
        // One message per space at most: the hedge test runs only when the spot itself has no
        // problem.
        if (const auto room = spot_problem(terrain, collision, at, 1.3f, 8.0f))
            problems.push_back(fmt::format("space {} ({}): {}", i, where_text(at), *room));
        else if (drawn_near(walls, at))
            problems.push_back(fmt::format("space {} ({}): in something drawn without collision (a hedge)", i, where_text(at)));

        for (const SpaceIx j : board.next[i]) {
            if (audit_is_ride(board, i, j)) continue;
            const auto walk = walk_points(board, i, j);
            // Written as s + 1 < size because size() - 1 would wrap around for an empty walk.
            for (std::size_t s = 0; s + 1 < walk.size(); ++s)
                if (const auto fault = segment_fault(board, terrain, collision, walls, walk[s], walk[s + 1])) {
                    problems.push_back(fmt::format("way {} -> {} blocked: {}", i, j, *fault));
                    // One fault per way is enough; the remaining segments aren't tested.
                    break;
                }
        }

        // Starting at i + 1 takes each pair once. Linked neighbours may stand closer, so they are
        // passed over.
        for (SpaceIx j = i + 1; j < n; ++j) {
            if (audit_linked(board, i, j)) continue;
            const float d = ground_distance(at, board.positions[j]);
            if (d < 3.4f) problems.push_back(fmt::format("spaces {} and {} only {:.1f} yd apart", i, j, d));
        }

        // A bend needs a way in and a way out, so the ends of the board have none. At a fork only
        // the first entry of each list is judged.
        if (board.prev[i].empty() || board.next[i].empty()) continue;
        const SpaceIx p = board.prev[i][0], q = board.next[i][0];
        if (audit_is_ride(board, p, i) || audit_is_ride(board, i, q)) continue;
        const auto in = walk_points(board, p, i);
        const auto out = walk_points(board, i, q);
        const float now = turn_degrees(in[in.size() - 2], at, out[1]);
        const glm::vec3 planned = board.planned[i];
        // The planned turn is measured at the planned position. A walk with points between its
        // ends lends its nearest one; a straight walk of two points uses the neighbour's planned
        // position instead.
        const float plan = turn_degrees(in.size() >= 3 ? in[in.size() - 2] : board.planned[p], planned,
                                        out.size() >= 3 ? out[1] : board.planned[q]);
        // Only bending well beyond the plan is reported: with 20 degrees planned, 50 pass and 60
        // are a problem, as the limit is 55.
        if (now > plan + 35.0f)
            problems.push_back(fmt::format("space {} (WoW {:.0f}/{:.0f}): the way bends {:.0f} degrees there (planned {:.0f})",
                                           i, -at.z, -at.x, now, plan));
        // The level is tested first so that the smoothing line isn't worked out when nobody would
        // see it.
        if (env_set("VAKLE_SMOOTH") && spdlog::should_log(spdlog::level::info))
            spdlog::info("{}", smoothing_line(board, i, p, q, terrain, collision, walls, smoothing));
    }

    const auto legs = walked_legs(board);
    for (std::size_t u = 0; u < legs.size(); ++u) {
        const auto [a, b] = legs[u];
        const auto first = walk_points(board, a, b);
        if (first.size() < 2) continue;
        for (std::size_t v = u + 1; v < legs.size(); ++v) {
            const auto [c, d] = legs[v];
            // Ways that share a space meet there, so their distance would be 0 and every fork
            // would be reported.
            if (c == a || d == a || c == b || d == b) continue;
            const auto second = walk_points(board, c, d);
            if (second.size() < 2) continue;
            // Both walks have at least one segment here, so this start value is always replaced
            // before it is compared.
            float least = std::numeric_limits<float>::max();
            for (std::size_t s = 0; s + 1 < first.size(); ++s)
                for (std::size_t t = 0; t + 1 < second.size(); ++t)
                    least = std::min(least, segments_distance(audit_flat(first[s]), audit_flat(first[s + 1]),
                                                              audit_flat(second[t]), audit_flat(second[t + 1])));
            if (least < 2.5f)
                problems.push_back(fmt::format("ways {} -> {} and {} -> {} only {:.1f} yd apart", a, b, c, d, least));
        }
    }
    return problems;
}

std::string clean_spaces_note(const Board& board, SpaceIx s, const WalkMap& walk) {
    const glm::vec3 at = board.positions[s];
    std::vector<SpaceIx> clean;
    for (SpaceIx t = 0; t < board.positions.size(); ++t)
        if (t != s && stand_ground_clean(&walk, board.positions[t], true)) clean.push_back(t);
    // Nearest first, by distance including height, unlike the ground distance in audit_board. The
    // stable sort keeps equally distant spaces in index order.
    std::stable_sort(clean.begin(), clean.end(), [&](SpaceIx x, SpaceIx y) {
        return total_less(glm::distance(board.positions[x], at), glm::distance(board.positions[y], at));
    });
    std::string note;
    // Stops after five suggestions. Each begins with its own separator, so the note can be
    // appended directly, and it stays empty when no other space is clean.
    for (std::size_t k = 0; k < clean.size() && k < 5; ++k) {
        const glm::vec3 p = board.positions[clean[k]];
        note += fmt::format("; clean: space {} at [{:.1f}, {:.1f}], {:.0f} yd", clean[k], -p.z, -p.x, glm::distance(p, at));
    }
    return note;
}

std::vector<std::string> stand_ground_report(const Board& board, const WalkMap& walk) {
    std::vector<std::string> problems;
    for (std::size_t k = 0; k < board.stand_spaces.size(); ++k) {
        const SpaceIx s = board.stand_spaces[k];
        // A stand whose index lies outside the board is skipped, since it has no position to test.
        if (s >= board.positions.size()) continue;
        const glm::vec3 at = board.positions[s];
        if (stand_ground_clean(&walk, at, true)) continue;
        // stand_ground_clean gives only yes or no, so the spot is checked again for the reason;
        // "?" stands in when this second check finds nothing.
        const auto checked = walk.check_spot({at, {0.0f, 0.0f, 1.0f}}, stand_ground_limits());
        const std::string reason = checked ? std::string("?") : checked.error();
        problems.push_back(fmt::format("stand {}: its space {} is not on clean ground ({}){}", k, s, reason,
                                       clean_spaces_note(board, s, walk)));
    }
    return problems;
}

}  // namespace vakle::world
