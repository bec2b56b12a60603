/*
 * Bends faulty walked legs around their trouble by adding points to the Board's routes.
 * repair_ways walks a leg, lets first_bad_point find the first faulty stretch and detour_point
 * find a spot beside it, inserts that spot and walks the leg again. A leg is finished when it has
 * no bad point, when no detour fits or when the limit of points is reached.
 */
#include "world/way_repair.hpp"

#include <array>
#include <cmath>

#include "quorvex_render/pathfinding.hpp"
#include "world/spot_search.hpp"
#include "world/statics.hpp"

namespace vakle::world {

namespace {

// Ordered by distance with both sides in turn, so the first offset that passes is also the
// smallest detour.
constexpr std::array<float, 10> OFFSETS{0.6f, -0.6f, 1.0f, -1.0f, 1.5f, -1.5f, 2.0f, -2.0f, 2.5f, -2.5f};
constexpr int MOST_POINTS = 8;


bool walkable(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 a, glm::vec3 b) {
    return quorvex_render::pathfinding::step_between(terrain, collision.store.get(), a, b).ok();
}

}  // namespace

std::optional<glm::vec3> first_bad_point(const TerrainHeights& terrain, const WorldCollision& collision,
                                         const ViewWalls& walls, std::span<const Segment> steps, glm::vec3 from,
                                         glm::vec3 to) {
    // Something drawn wins over a ledge even if the ledge lies nearer to the start.
    if (const auto drawn = first_drawn_between(walls, from, to)) return drawn;
    return ledge_off_steps(terrain, collision, from, to, steps);
}

std::optional<glm::vec3> detour_point(const TerrainHeights& terrain, const WorldCollision& collision,
                                      const ViewWalls& walls, glm::vec3 bad, glm::vec3 p, glm::vec3 q) {
    const glm::vec2 d{q.x - p.x, q.z - p.z};
    const float len = glm::length(d);
    // The ground direction turned by 90 degrees: a segment along +x gives side (0, 1), so positive
    // offsets go towards +z. A segment without length uses that same side.
    const glm::vec2 side = len > 0.0f ? glm::vec2(-d.y, d.x) / len : glm::vec2(0.0f, 1.0f);
    for (const float o : OFFSETS) {
        glm::vec3 c{bad.x + o * side.x, bad.y, bad.z + o * side.y};
        const auto h = floor_near_height(terrain, collision, c, bad.y);
        if (!h || std::fabs(*h - bad.y) > 0.6f) continue;
        c.y = *h;
        if (drawn_near(walls, c)) continue;
        if (walls_near(c, 0.45f)) continue;
        // The stretch p -> c gets the full set of tests, while c -> q only needs to be walkable;
        // what else is wrong there is found when repair_ways walks the leg again.
        if (!walkable(terrain, collision, p, c)) continue;
        if (!clear_of_wall_boxes(p, c)) continue;
        if (first_drawn_between(walls, p, c)) continue;
        if (ledge_on_way(terrain, collision, p, c)) continue;
        if (!walkable(terrain, collision, c, q)) continue;
        return c;
    }
    return std::nullopt;
}

void repair_ways(Board& board, std::span<const std::uint8_t> done, const TerrainHeights& terrain,
                 const WorldCollision& collision, const ViewWalls& walls) {
    for (SpaceIx i = 0; i < board.next.size(); ++i)
        for (std::size_t k = 0; k < board.next[i].size(); ++k) {
            const SpaceIx j = board.next[i][k];
            if (!leg_walked(board, i, k)) continue;
            if (!flag(done, i) && !flag(done, j)) continue;
            if (flag(board.baked, i) && flag(board.baked, j)) continue;
            if (i >= board.routes.size()) continue;
            // Makes sure the leg has a route entry to insert into; existing entries keep their
            // points.
            if (board.routes[i].size() <= k) board.routes[i].resize(board.next[i].size());
            for (int inserted = 0; inserted < MOST_POINTS; ++inserted) {
                // The walk is taken afresh in each pass, because the point inserted last has
                // changed it.
                const auto walk = leg_walk(board, i, k);
                std::optional<glm::vec3> bad;
                std::size_t s = 0;
                for (; s + 1 < walk.size(); ++s)
                    if ((bad = first_bad_point(terrain, collision, walls, board.step_segments, walk[s], walk[s + 1])))
                        break;
                if (!bad) break;
                const auto c = detour_point(terrain, collision, walls, *bad, walk[s], walk[s + 1]);
                if (!c) break;
                auto& route = board.routes[i][k];
                // The walk begins with the start space, which the route does not hold, so walk[s +
                // 1] matches route[s]. Inserting at s puts the point between the two ends of the
                // faulty stretch: s = 0 makes it the first route point.
                route.insert(route.begin() + static_cast<std::ptrdiff_t>(s), *c);
            }
        }
}

}  // namespace vakle::world
