/*
 * Feeds the board's settled spots and routes back into its plan, and tests how well each point can
 * be seen. middle_round changes the board but does not place it; it sets `force` and leaves the
 * placing to its caller. view_check only reads the board, so its result holds for the positions
 * and slots of that moment.
 */
#include "world/middles.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "world/queries.hpp"
#include "world/statics.hpp"

namespace vakle::world {

namespace {

bool middle_walk_map_loaded() {
    // A read that yields no value counts as no map.
    return WALK_MAP.read([](const std::optional<quorvex_render::walkmap::WalkMap>& m) { return m.has_value(); })
        .value_or(false);
}

// Moves the point's x and z to the target's; true when that moved it more than 0.3.
bool take_ground(glm::vec3& point, glm::vec3 target) {
    // The distance must be taken before x and z are overwritten. The point's y stays as it was.
    const bool far = ground_distance(point, target) > 0.3f;
    point.x = target.x;
    point.z = target.z;
    return far;
}

}  // namespace

std::size_t middle_round(Board& board) {
    if (env_set("VAKLE_NO_MIDDLE") || !middle_walk_map_loaded()) return 0;
    std::size_t moved = 0;
    for (SpaceIx i = 0; i < board.planned.size() && i < board.moved_spots.size(); ++i) {
        if (std::find(board.stand_spaces.begin(), board.stand_spaces.end(), i) != board.stand_spaces.end()) continue;
        // The test for a moved spot comes first, as it guards the dereference. Shifts of 0.3 or
        // less are written too, only not counted.
        if (board.moved_spots[i] && take_ground(board.planned[i], *board.moved_spots[i])) ++moved;
    }
    for (std::size_t i = 0; i < board.routes.size() && i < board.drawn_routes.size(); ++i)
        for (std::size_t k = 0; k < board.routes[i].size() && k < board.drawn_routes[i].size(); ++k) {
            auto& drawn = board.drawn_routes[i][k];
            const auto& settled = board.routes[i][k];
            // Points are paired by index, so a drawn route of 5 points cannot follow a settled one
            // of 6 and stays unchanged.
            if (drawn.empty() || drawn.size() != settled.size()) continue;
            for (std::size_t m = 0; m < drawn.size(); ++m)
                if (take_ground(drawn[m], settled[m])) ++moved;
        }
    // Set even when no point moved far, since smaller shifts were written as well.
    board.force = true;
    return moved;
}

std::vector<std::string> view_check(const Board& board, const ViewProbe& probe) {
    std::vector<std::string> problems;
    std::vector<SpaceIx> few;
    for (SpaceIx c = 0; c < board.positions.size(); ++c) {
        const glm::vec3 at = board.positions[c];
        const bool slotted = c < board.slots.size();
        // Entry 0 is the middle and entries 1 to 4 are the resting spots, hence the p - 1 in the
        // message.
        std::array<glm::vec3, 5> points{at, at, at, at, at};
        if (slotted)
            for (std::size_t s = 0; s < 4; ++s) points[s + 1] = board.slots[c][s];
        unsigned least = std::numeric_limits<unsigned>::max();
        for (std::size_t p = 0; p < points.size(); ++p) {
            const unsigned free = count_free_views(probe, points[p], 17.0f);
            least = std::min(least, free);
            // The nearer distances are tried only when 17 gave nothing, and one free view is
            // enough. They do not enter `least`.
            if (free > 0 || count_free_views(probe, points[p], 12.0f) > 0 || count_free_views(probe, points[p], 8.0f) > 0)
                continue;
            const std::string what = p == 0 ? std::string("its middle") : fmt::format("resting spot {}", p - 1);
            problems.push_back(fmt::format("space {} (WoW {:.0f}/{:.0f}): no free view of {}, not even from {} yd", c,
                                           -points[p].z, -points[p].x, what, 8));
        }
        if (least == 1 || least == 2) few.push_back(c);
    }
    spdlog::info("view check: {} spaces; few directions [{}]", board.positions.size(), fmt::join(few, ", "));
    return problems;
}

}  // namespace vakle::world
