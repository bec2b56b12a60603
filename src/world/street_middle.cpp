/*
 * Looks for roomier ground near a point of a way and decides whether the point may move there.
 * street_middle and route_point_middle gather the walk neighbours and two references further along
 * the way, then hand them to middle_of. That takes a candidate from widest_ground_near and returns
 * the original point as soon as one test refuses it. even_targets and bend_grows compare placed
 * positions with planned ones instead. The board is only read here, so applying a result is left
 * to the caller.
 */
#include "world/street_middle.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "quorvex_render/pathfinding.hpp"
#include "world/queries.hpp"
#include "world/spot_search.hpp"

namespace vakle::world {

namespace {

namespace wm = quorvex_render::walkmap;

// Kind 0 and kinds above 7 are in neither group, so they get neither the wider search radius nor
// the bonus for reaching a made way.
bool natural_kind(std::uint8_t k) { return k == 3 || k == 4 || k == 5; }
bool made_kind(std::uint8_t k) { return k == 1 || k == 2 || k == 6 || k == 7; }

bool like_colours(std::uint32_t a, std::uint32_t b) {
    // A colour of 0 matches everything. Equality is tested before the non-terrain colour, so two
    // non-terrain nodes count as alike while one beside a terrain colour does not.
    if (a == 0 || b == 0 || a == b) return true;
    if (a == wm::NOT_TERRAIN_COLOUR || b == wm::NOT_TERRAIN_COLOUR) return false;
    const auto byte = [](std::uint32_t c, int s) { return static_cast<float>((c >> s) & 0xFFu); };
    const float dr = byte(a, 16) - byte(b, 16), dg = byte(a, 8) - byte(b, 8), db = byte(a, 0) - byte(b, 0);
    // Only the three low bytes count. A difference of 19 in each gives 32.9 and is alike; 20 in
    // each gives 34.6 and is not.
    return std::sqrt(dr * dr + dg * dg + db * db) < 34.0f;
}

float middle_radius(const WalkMap& walk, glm::vec3 at) {
    const auto* node = walk.node_at(at, 0.6f);
    return node != nullptr && natural_kind(node->kind) ? 6.0f : 4.0f;
}

float middle_segment_distance(glm::vec3 p, const Segment& s) {
    const float ex = s[2] - s[0], ez = s[3] - s[1];
    // t is clamped so that a point past an end is measured to that end: from (12, 3) to the
    // segment (0, 0)-(10, 0) is 3.6. The lower bound on the divisor keeps a segment without length
    // from dividing by zero.
    const float t = std::clamp(((p.x - s[0]) * ex + (p.z - s[1]) * ez) / std::max(ex * ex + ez * ez, 1e-4f), 0.0f, 1.0f);
    return std::hypot(p.x - (s[0] + t * ex), p.z - (s[1] + t * ez));
}

int kind_number(const WalkMap& walk, glm::vec3 at) {
    const auto* node = walk.node_at(at, 0.6f);
    if (node == nullptr) return 255;
    return node->kind > 7 ? 0 : node->kind;
}

// The first point of the walk from index `from` going by `step` that lies 4.0 or more from p.
glm::vec3 far_on_walk(const std::vector<glm::vec3>& walk, std::size_t from, int step, glm::vec3 p, glm::vec3 end) {
    // The index is signed so that a backward walk can run below 0 and stop. When no point is far
    // enough, the given end stands in.
    for (auto k = static_cast<std::ptrdiff_t>(from); k >= 0 && k < static_cast<std::ptrdiff_t>(walk.size()); k += step)
        if (ground_distance(walk[static_cast<std::size_t>(k)], p) >= 4.0f) return walk[static_cast<std::size_t>(k)];
    return end;
}

bool middle_listed(SpaceIx i) {
    // The variable holds space numbers parted by commas, so "3,17" turns on the log lines for
    // those two spaces.
    const auto listed = env_text("VAKLE_WHY_MIDDLE");
    if (!listed) return false;
    const auto numbers = numbers_in(*listed, ',');
    return std::find(numbers.begin(), numbers.end(), i) != numbers.end();
}

std::optional<std::pair<SpaceIx, SpaceIx>> walked_sides(const Board& board, SpaceIx s) {
    const auto from = first_walked_in(board, s);
    const auto to = first_walked_out(board, s);
    if (!from || !to) return std::nullopt;
    return std::pair{*from, *to};
}

glm::vec2 even_offset(const Board& board, SpaceIx i) {
    return {board.positions[i].x - board.planned[i].x, board.positions[i].z - board.planned[i].z};
}

}  // namespace

float bend_degrees(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2) { return turn_degrees(p0, p1, p2); }

bool walk_ok(const MiddleTables& tables, std::span<const Segment> steps, glm::vec3 from, glm::vec3 to) {
    // Both ends must be near the same segment; being near two different ones is not enough. This
    // way of passing works without a walk map, the one below does not.
    for (const Segment& s : steps)
        if (middle_segment_distance(from, s) < 2.5f && middle_segment_distance(to, s) < 2.5f) return true;
    if (tables.walk == nullptr || !tables.walk->straight_walkable(from, to)) return false;
    return quorvex_render::pathfinding::step_between(tables.terrain, tables.collision.store.get(), from, to).ok();
}

std::optional<WidestGround> widest_ground_near(const WalkMap& walk, glm::vec3 point, glm::vec2 direction,
                                               float radius) {
    const wm::WalkNode* first = walk.node_at(point, 0.6f);
    if (first == nullptr) return std::nullopt;
    // The node's height replaces the point's, so the offsets searched below start from the ground.
    const glm::vec3 start{point.x, first->y, point.z};
    const std::uint32_t colour0 = first->colour;
    const std::uint8_t kind0 = first->kind;
    const float len = glm::length(direction);
    const std::optional<glm::vec2> u = len > 0.0f ? std::optional<glm::vec2>(direction / len) : std::nullopt;
    const float r0 = walk.same_ground_radius(start, 8.0f);
    // The start is the first best, with its bare radius as score, so it is what comes back when no
    // spot beats it.
    WidestGround best{start, r0, r0};
    float best_score = r0;
    // Offsets go in half yards: a radius of 4 gives -8 to 8 on both axes, and the distance test
    // below cuts the corners off.
    const int n = static_cast<int>(std::floor(2.0f * radius));
    for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j) {
            const float dz = 0.5f * static_cast<float>(i), dx = 0.5f * static_cast<float>(j);
            if ((i == 0 && j == 0) || std::sqrt(dx * dx + dz * dz) > radius) continue;
            glm::vec3 q = start + glm::vec3(dx, 0.0f, dz);
            const wm::WalkNode* nq = walk.node_at(q, 0.45f);
            if (nq == nullptr) continue;
            q.y = nq->y;
            const float rq = walk.same_ground_radius(q, 8.0f);
            const float bonus = natural_kind(kind0) && made_kind(nq->kind) && rq >= 0.5f ? 3.0f : 0.0f;
            // Two yards along the direction cost 0.16 and two across cost 0.30; without a
            // direction two yards cost 0.24 either way.
            const float penalty = u ? 0.08f * std::fabs(dx * u->x + dz * u->y) + 0.15f * std::fabs(dz * u->x - dx * u->y)
                                    : 0.12f * std::sqrt(dx * dx + dz * dz);
            const float score = rq - penalty + bonus;
            // The score is compared before the walk is tested, so that test runs only for spots
            // that would win. A tie keeps the earlier spot.
            if (!(score > best_score)) continue;
            const bool like = like_colours(colour0, nq->colour);
            // A spot qualifies by the bonus, by the same kind and a like colour, or as made ground
            // at least 1.25 wider: from a start radius of 2.0 it needs 3.25. A refused spot leaves
            // best_score alone and so cannot block later ones.
            const bool candidate = bonus > 0.0f || (like && nq->kind == kind0) || (made_kind(nq->kind) && rq >= r0 + 1.25f);
            if (candidate && walk.straight_walkable(start, q)) {
                best = {q, rq, r0};
                best_score = score;
            }
        }
    return best;
}

glm::vec3 middle_of(const MiddleTables& tables, std::span<const Segment> steps, glm::vec3 point, glm::vec3 prev,
                    glm::vec3 next, glm::vec3 a, glm::vec3 b, bool diagnose, SpaceIx index) {
    if (env_set("VAKLE_NO_MIDDLE") || tables.walk == nullptr) return point;
    const WalkMap& walk = *tables.walk;
    const glm::vec2 direction{b.x - a.x, b.z - a.z};
    // The references are moved the way their own middles would move, so that a bend can be judged
    // as if the neighbours shifted too.
    const auto moved_ref = [&](glm::vec3 r) {
        const auto w = widest_ground_near(walk, r, direction, middle_radius(walk, r));
        return w && w->room >= w->start_room + 0.35f ? w->spot : r;
    };
    const glm::vec3 a2 = moved_ref(a), b2 = moved_ref(b);
    const auto s = widest_ground_near(walk, point, direction, middle_radius(walk, point));
    if (!s) {
        if (diagnose) spdlog::info("why middle space {}: nothing walkable under it on its level", index);
        return point;
    }
    const glm::vec3 p2 = s->spot;
    const auto* here = walk.node_at(point, 0.6f);
    const auto* there = walk.node_at(p2, 0.6f);
    const bool onto_way = here != nullptr && there != nullptr && natural_kind(here->kind) && made_kind(there->kind);
    const float bend_now = bend_degrees(a, point, b);
    // The first two are the present walks, the last two those over the candidate. All tests are
    // worked out before any refusal so that the log line can show them together.
    const bool walks[4] = {walk_ok(tables, steps, prev, point), walk_ok(tables, steps, point, next),
                           walk_ok(tables, steps, prev, p2), walk_ok(tables, steps, p2, next)};
    const bool props[2] = {clear_of_wall_boxes(prev, p2), clear_of_wall_boxes(p2, next)};
    const bool drawn[2] = {!first_drawn_between(tables.walls, prev, p2), !first_drawn_between(tables.walls, p2, next)};
    // The spot is printed as -z, -x, the same order and signs as the corner in BoardArea.
    if (diagnose)
        spdlog::info("why middle space {}: best {:.1f}/{:.1f} room {:.1f} (here {:.1f}) surface {} -> {}; bend {:.0f} -> "
                     "{:.0f} (with the neighbours moved {:.0f}); walked {} {} {} {}; props {} {}; drawn {} {}",
                     index, -p2.z, -p2.x, s->room, s->start_room, kind_number(walk, point), kind_number(walk, p2),
                     bend_now, bend_degrees(a, p2, b), bend_degrees(a2, p2, b2), walks[0], walks[1], walks[2],
                     walks[3], props[0], props[1], drawn[0], drawn[1]);
    // Without a step from natural to made ground the radius must grow by 0.35. When the search
    // kept the start both radii are equal, so the point returns with its own height.
    if (!(onto_way || s->room >= s->start_room + 0.35f)) return point;
    // With the neighbours moved, a bend of 5 may become 30 and one of 25 may become 45. With them
    // in place, the next test allows 30 more than now.
    if (bend_degrees(a2, p2, b2) > std::max(bend_now + 20.0f, 30.0f)) return point;
    if (bend_degrees(a, p2, b) > bend_now + 30.0f) return point;
    // A present walk that fails also refuses the move, even if the walks over the candidate pass.
    if (!(walks[0] && walks[1] && walks[2] && walks[3])) return point;
    if (!(props[0] && props[1])) return point;
    if (!(drawn[0] && drawn[1])) return point;
    return p2;
}

glm::vec3 street_middle(const Board& board, SpaceIx i, glm::vec3 p, const MiddleTables& tables) {
    if (tables.walk == nullptr) return p;
    if (std::find(board.stand_spaces.begin(), board.stand_spaces.end(), i) != board.stand_spaces.end()) return p;
    std::optional<SpaceIx> from = first_walked_in(board, i), to = first_walked_out(board, i);
    if (!from && !to) return p;
    glm::vec3 a{0.0f}, a1{0.0f}, b{0.0f}, b1{0.0f};
    if (from) {
        // The far point a serves the bend, the adjacent point a1 the walk tests. The walk must
        // hold at least two points, as its last but one is read.
        const auto w = walk_points(board, *from, i);
        a = far_on_walk(w, w.size() - 1, -1, p, w.front());
        a1 = w[w.size() - 2];
    }
    if (to) {
        const auto w = walk_points(board, i, *to);
        b = far_on_walk(w, 0, 1, p, w.back());
        b1 = w[1];
    }
    glm::vec3 street = b - a;
    if (!from) {
        // A missing side is mirrored through p, so the present bend is straight: p at x 10 and b
        // at 14 put a at 6. The mirrored a1 goes into the walk tests as well.
        a = 2.0f * p - b;
        a1 = 2.0f * p - b1;
        street = b - p;
    } else if (!to) {
        b = 2.0f * p - a;
        b1 = 2.0f * p - a1;
        street = p - a;
    }
    const bool diagnose = middle_listed(i);
    const glm::vec3 m = middle_of(tables, board.step_segments, p, a1, b1, a, b, diagnose, i);
    glm::vec2 u{street.x, street.z};
    const float len = glm::length(u);
    // A street without length leaves u at zero; both drifts are then 0 and the limit below never
    // applies.
    u = len > 0.0f ? u / len : glm::vec2(0.0f);
    const glm::vec3 q = i < board.start_positions.size() ? board.start_positions[i] : p;
    const float drift = std::fabs(u.x * (m.x - q.x) + u.y * (m.z - q.z));
    const float before = std::fabs(u.x * (p.x - q.x) + u.y * (p.z - q.z));
    // Only movement along the street counts, sideways is free. A point already 3.0 off may go to
    // 3.04 but not to 3.1, so an earlier drift does not block a move that hardly adds to it.
    if (drift > 2.0f && drift > before + 0.05f) {
        if (diagnose && spdlog::should_log(spdlog::level::info))
            spdlog::info("middle: space {} would drift {:.1f} yd along its street from the plan - stays", i, drift);
        return p;
    }
    return m;
}

std::vector<std::optional<glm::vec3>> even_targets(const Board& board) {
    std::vector<std::optional<glm::vec3>> out(board.planned.size());
    for (SpaceIx i = 0; i < board.planned.size(); ++i) {
        if (board.prev[i].size() != 1 || board.next[i].size() != 1 || flag(board.baked, i)) continue;
        const SpaceIx p = board.prev[i][0], n = board.next[i][0];
        const auto& back = board.next[p];
        // leg_walked takes a leg's number in the list of the space it leaves, so i is looked up
        // among p's next spaces; i's own single leg is number 0.
        const auto leg = std::find(back.begin(), back.end(), i);
        if (leg == back.end() || !leg_walked(board, p, static_cast<std::size_t>(leg - back.begin())) ||
            !leg_walked(board, i, 0))
            continue;
        if (glm::length(even_offset(board, i)) > 0.3f) continue;
        const glm::vec2 op = even_offset(board, p), on = even_offset(board, n);
        if (std::max(glm::length(op), glm::length(on)) < 0.8f) continue;
        // Neighbours off by (1, 0) and (0.5, 0) give 0.6 along x. Opposite offsets cancel out, and
        // the length test then leaves the space without a target.
        const glm::vec2 offset = 0.4f * (op + on);
        if (!(glm::length(offset) > 0.3f)) continue;
        out[i] = board.planned[i] + glm::vec3(offset.x, 0.0f, offset.y);
    }
    return out;
}

bool bend_grows(const Board& board, SpaceIx s, SpaceIx placing, glm::vec3 centre) {
    const auto sides = walked_sides(board, s);
    if (!sides) return false;
    const auto [p, n] = *sides;
    // The centre stands in wherever the space being placed turns up, so this also works when that
    // space is a neighbour of s.
    const auto at = [&](SpaceIx x) { return x == placing ? centre : board.positions[x]; };
    const auto in = walk_points(board, p, s);
    const auto out = walk_points(board, s, n);
    // A walk of three or more points has route points between the spaces. The one next to s is
    // then used for both bends, so only s itself can change that side.
    const bool in_route = in.size() >= 3, out_route = out.size() >= 3;
    const float now = bend_degrees(in_route ? in[in.size() - 2] : at(p), at(s), out_route ? out[1] : at(n));
    const float planned = bend_degrees(in_route ? in[in.size() - 2] : board.planned[p], board.planned[s],
                                       out_route ? out[1] : board.planned[n]);
    return now > planned + 15.0f;
}

glm::vec3 route_point_middle(const std::vector<glm::vec3>& walk, std::size_t m, std::span<const Segment> steps,
                             const MiddleTables& tables) {
    const glm::vec3 point = walk[m];
    // m must be an inner index, as the points on both sides of it are read. The space number 0
    // passed below is used only for logging, which is off here.
    const glm::vec3 a = far_on_walk(walk, m - 1, -1, point, walk.front());
    const glm::vec3 b = far_on_walk(walk, m + 1, 1, point, walk.back());
    return middle_of(tables, steps, point, walk[m - 1], walk[m + 1], a, b, false, 0);
}

}  // namespace vakle::world
