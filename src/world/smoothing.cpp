/*
 * Explains, one text line per space, how far a space ended up from its planned spot and what
 * speaks against that spot. smoothing_line measures the final and the planned layout side by side;
 * after a large move it grounds the planned spot and has planned_spot_faults test it, which in
 * turn uses way_fault for the ways in and out. Nothing on the board is changed. The indices i, p
 * and n must be valid in both positions and planned, as they are used unchecked.
 */
#include "world/smoothing.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quorvex_render/pathfinding.hpp"
#include "world/queries.hpp"
#include "world/spot_search.hpp"

namespace vakle::world {

namespace {

// A zero vector stays zero instead of becoming NaN, so when both neighbours share a spot the
// distances built on this direction come out as 0.
glm::vec2 smoothing_unit(glm::vec2 v) {
    const float len = glm::length(v);
    return len > 0.0f ? v / len : glm::vec2(0.0f);
}

glm::vec2 smoothing_flat(glm::vec3 p) { return {p.x, p.z}; }

// Why the planned spot of space i would not do, labels in their fixed order.
std::vector<std::string> planned_spot_faults(const Board& board, SpaceIx i, SpaceIx p, SpaceIx n, glm::vec3 g,
                                             const TerrainHeights& terrain, const WorldCollision& collision,
                                             const ViewWalls& walls, const WalkMap* walk) {
    std::vector<std::string> labels;
    if (on_steps(walk, g)) labels.emplace_back("step");
    const bool stand = std::find(board.stand_spaces.begin(), board.stand_spaces.end(), i) != board.stand_spaces.end();
    if (!stand_ground_clean(walk, g, stand)) labels.emplace_back("unclean");
    if (auto room = spot_problem(terrain, collision, g, 1.3f, 8.0f)) labels.push_back(std::move(*room));
    if (drawn_near(walls, g)) labels.emplace_back("draw");
    if (const auto in = way_fault(board, g, terrain, collision, p, i, true)) labels.push_back("way: " + *in);
    if (const auto out = way_fault(board, g, terrain, collision, i, n, false)) labels.push_back("way: " + *out);
    // The neighbours p and n are left out because the ways to them are tested above. One close
    // space is enough, so the label appears at most once.
    for (SpaceIx s = 0; s < board.positions.size(); ++s)
        if (s != i && s != p && s != n && ground_distance(board.positions[s], g) < 3.4f) {
            labels.emplace_back("near a space");
            break;
        }
    return labels;
}

}  // namespace

std::optional<std::string> way_fault(const Board& board, glm::vec3 spot, const TerrainHeights& terrain,
                                     const WorldCollision& collision, SpaceIx from, SpaceIx to, bool incoming) {
    // The walk comes from the board as it stands now; its end at the tested space is then swapped
    // for `spot`, the last point when incoming and the first otherwise. Neighbours therefore keep
    // their final places, not their planned ones.
    std::vector<glm::vec3> walk = walk_points(board, from, to);
    if (walk.size() < 2) return std::nullopt;
    (incoming ? walk.back() : walk.front()) = spot;
    for (std::size_t s = 0; s + 1 < walk.size(); ++s) {
        const auto step = quorvex_render::pathfinding::step_between(terrain, collision.store.get(), walk[s], walk[s + 1]);
        if (!step) {
            const glm::vec3 at = step.error().point;
            // Printed as -z/-x, the same map coordinates as in the smoothing line: x -200, z -950
            // reads 950/200.
            return fmt::format("{} at {:.0f}/{:.0f}", step.error().reason, -at.z, -at.x);
        }
        if (!clear_of_wall_boxes(walk[s], walk[s + 1])) return std::string("dressing");
    }
    return std::nullopt;
}

std::string smoothing_line(const Board& board, SpaceIx i, SpaceIx p, SpaceIx n, const TerrainHeights& terrain,
                           const WorldCollision& collision, const ViewWalls& walls, const SmoothingInputs& inputs) {
    const std::vector<glm::vec3>& m = board.positions;
    const std::vector<glm::vec3>& plan = board.planned;
    const float turn = turn_degrees(m[p], m[i], m[n]);
    const float planned_turn = turn_degrees(plan[p], plan[i], plan[n]);
    const float moved = ground_distance(m[i], plan[i]);
    const glm::vec2 u = smoothing_unit(smoothing_flat(plan[n]) - smoothing_flat(plan[p]));
    const glm::vec2 d = smoothing_flat(m[i]) - smoothing_flat(plan[i]);  // (x, z)
    // The cross product with a unit vector gives the part of the move at right angles to the
    // planned line from p to n: u = (1, 0) and d = (3, 4) give 4, although the space moved 5.
    const float across = std::fabs(d.y * u.x - d.x * u.y);
    const glm::vec2 v = smoothing_unit(smoothing_flat(m[n]) - smoothing_flat(m[p]));
    const glm::vec2 e = smoothing_flat(m[i]) - smoothing_flat(m[p]);
    // The same measure for the final layout, but with its sign kept to tell the side: p at (0, 0),
    // n at (10, 0) and i at (4, -2) give -2.
    const float aside = e.y * v.x - e.x * v.y;

    std::string tail;
    // Written as a negation so that a NaN distance also gets its reasons listed.
    if (!(moved < 1.0f)) {
        const std::optional<float> hint = i < inputs.hints.size() ? inputs.hints[i] : std::nullopt;
        if (const auto g = grounded(terrain, collision, plan[i], hint)) {
            // The grounded point is tested, not the raw plan. An empty "why []" means that none of
            // these tests speaks against the planned spot.
            tail = fmt::format(" why [{}]", fmt::join(planned_spot_faults(board, i, p, n, *g, terrain, collision,
                                                                           walls, inputs.walk),
                                                       ", "));
        } else {
            tail = " no floor";
        }
    }
    return fmt::format("smooth: space {} WoW {:.0f}/{:.0f} turn {:.0f} plan {:.0f} moved {:.1f} across {:.1f} aside "
                       "{:.1f} gaps {:.1f}/{:.1f} planned {:.1f}/{:.1f} ways {}-{}-{}{}",
                       i, -m[i].z, -m[i].x, turn, planned_turn, moved, across, aside, ground_distance(m[i], m[p]),
                       ground_distance(m[i], m[n]), -plan[i].z, -plan[i].x, p, i, n, tail);
}

}  // namespace vakle::world
