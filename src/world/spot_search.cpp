/*
 * Finds a standing spot for a board space close to its plan point. spot_context gathers what one
 * space is tested against, partly from the list way_segments makes of the whole board; search_spot
 * then tries the centre, the remembered offset and the ring candidates, asking spot_acceptable
 * about each. refusal_reason and step_tally repeat its tests to name a failure, so a limit changed
 * in one must be changed in all. A context refers to the terrain, collision, walls and step
 * segments, which must outlive it, but copies positions, so it does not follow spaces that move
 * later.
 */
#include "world/spot_search.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "quorvex_render/pathfinding.hpp"
#include "world/queries.hpp"
#include "common/numbers.hpp"

namespace vakle::world {

namespace {


// World z becomes the second component, so .y of a flat point below means z.
glm::vec2 flat(glm::vec3 p) { return {p.x, p.z}; }

bool contains(const std::vector<SpaceIx>& list, SpaceIx s) { return std::find(list.begin(), list.end(), s) != list.end(); }

float point_segment_distance(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 e = b - a;
    // t is the foot of the perpendicular, held between the segment's ends. The lower bound on the
    // divisor covers a segment of length zero: t is then 0 and the distance is the one to a.
    const float t = std::clamp(glm::dot(p - a, e) / std::max(glm::dot(e, e), 1e-6f), 0.0f, 1.0f);
    return glm::length(p - (a + t * e));
}

// Twice the signed area of the triangle p, q, r: the sign tells on which side of the line pq the
// point r lies, and 0 means all three are in line.
float orientation(glm::vec2 p, glm::vec2 q, glm::vec2 r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// Zero belongs to neither side, so segments that merely touch do not count as crossing;
// segments_distance gets their 0 from the end distances instead.
bool opposite(float a, float b) { return (a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f); }

// A key that orders every float, NaNs included, the way the bits say.
std::int32_t total_key(float f) {
    // For a negative float the shifts give 0x7fffffff, so the xor flips every bit but the sign and
    // larger magnitudes sort lower; other floats keep their bits. This gives the sort in
    // ring_candidates a consistent order even with a NaN cost, which a plain float comparison
    // would not.
    const auto bits = std::bit_cast<std::int32_t>(f);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

glm::vec2 unit_or_zero(glm::vec2 v) {
    const float len = glm::length(v);
    return len > 0.0f ? v / len : glm::vec2(0.0f);
}

// The leg of `from` that ends at `to` (its first listing).
std::optional<std::size_t> leg_to(const Board& board, SpaceIx from, SpaceIx to) {
    const auto& next = board.next[from];
    const auto it = std::find(next.begin(), next.end(), to);
    if (it == next.end()) return std::nullopt;
    return static_cast<std::size_t>(it - next.begin());
}

}  // namespace

std::vector<glm::vec3> leg_walk(const Board& board, SpaceIx i, std::size_t k) {
    std::vector<glm::vec3> walk{board.positions[i]};
    // Without a stored route the walk is the straight line between the two spaces. The result thus
    // has at least two points, which lets spot_context index [1] and size() - 2 unchecked.
    if (i < board.routes.size() && k < board.routes[i].size())
        walk.insert(walk.end(), board.routes[i][k].begin(), board.routes[i][k].end());
    walk.push_back(board.positions[board.next[i][k]]);
    return walk;
}

bool leg_walked(const Board& board, SpaceIx i, std::size_t k) {
    // A leg without a travel entry counts as walked.
    return !(i < board.travel.size() && k < board.travel[i].size() && board.travel[i][k] != 0);
}

std::vector<WaySegment> way_segments(const Board& board) {
    std::vector<WaySegment> out;
    for (SpaceIx i = 0; i < board.next.size(); ++i)
        for (std::size_t k = 0; k < board.next[i].size(); ++k) {
            if (!leg_walked(board, i, k)) continue;
            const auto walk = leg_walk(board, i, k);
            for (std::size_t s = 0; s + 1 < walk.size(); ++s) out.push_back({walk[s], walk[s + 1], i, board.next[i][k]});
        }
    return out;
}

SpotContext spot_context(const Board& board, SpaceIx i, glm::vec3 plan, std::span<const WaySegment> segments,
                         const TerrainHeights& terrain, const WorldCollision& collision, const ViewWalls& walls,
                         const WalkMap* strict) {
    // Filled by position, so a member added to or moved in SpotContext must be matched here.
    // Without a walk map, walk stays null and the strict tests stay off.
    SpotContext ctx{terrain, collision, walls, board.step_segments, {}, {}, {}, nullptr, {}, false};
    if (strict != nullptr) {
        ctx.walk = strict;
        ctx.bend = bend_context(board, i, plan);
        ctx.stand_space = contains(board.stand_spaces, i);
    }
    const auto& next = board.next[i];
    const auto& prev = board.prev[i];
    // Neighbours are left out, so the 3.4 spacing is not asked of them.
    for (SpaceIx j = 0; j < board.positions.size(); ++j)
        if (j != i && !contains(next, j) && !contains(prev, j)) ctx.others.push_back(board.positions[j]);
    // prev names only the space, so the leg has to be looked up in that space's next list. A ride
    // gives no way end, as there is no walk to test.
    for (const SpaceIx p : prev) {
        const auto k = leg_to(board, p, i);
        if (!k || !leg_walked(board, p, *k)) continue;
        const auto walk = leg_walk(board, p, *k);
        ctx.way_ends.push_back({walk[walk.size() - 2], true});
    }
    for (std::size_t k = 0; k < next.size(); ++k)
        if (leg_walked(board, i, k)) ctx.way_ends.push_back({leg_walk(board, i, k)[1], false});
    for (const WaySegment& s : segments) {
        // Ways that can meet this space's ways at a shared space are left out, as their distance
        // there would be 0: for p -> i -> n these are i's own legs, those leaving n and those
        // arriving at p.
        if (s.from == i || s.to == i || contains(next, s.from) || contains(prev, s.to)) continue;
        // Keeps the pairwise loops over way ends and segments short. Ring candidates lie at most
        // 6.0 from the plan point, so the distance measured there serves them too.
        if (point_segment_distance(flat(plan), flat(s.a), flat(s.b)) < 40.0f) ctx.other_segments.push_back(s);
    }
    return ctx;
}

float segments_distance(glm::vec2 a0, glm::vec2 a1, glm::vec2 b0, glm::vec2 b1) {
    // Segments cross when each has its ends on opposite sides of the other. If they do not, the
    // least distance is reached at one of the four ends, so the four checks below are enough.
    if (opposite(orientation(b0, b1, a0), orientation(b0, b1, a1)) &&
        opposite(orientation(a0, a1, b0), orientation(a0, a1, b1)))
        return 0.0f;
    return std::min({point_segment_distance(a0, b0, b1), point_segment_distance(a1, b0, b1),
                     point_segment_distance(b0, a0, a1), point_segment_distance(b1, a0, a1)});
}

bool way_walkable(const TerrainHeights& terrain, const WorldCollision& collision, std::span<const Segment> steps,
                  glm::vec3 from, glm::vec3 to) {
    const auto step = quorvex_render::pathfinding::step_between(terrain, collision.store.get(), from, to);
    if (!step) {
        // The reasons are matched by their text, so rewording them in the pathfinding would end
        // the forgiveness without any error.
        const std::string& reason = step.error().reason;
        const bool forgivable = reason == "step too high" || reason == "ends on another level";
        if (!forgivable || !near_step_segment(steps, 0.5f * (from + to), 1.0f)) return false;
    }
    // Forgiveness covers the step alone; a wall box on the line still refuses the way.
    return clear_of_wall_boxes(from, to);
}

bool spot_acceptable(const SpotContext& ctx, glm::vec3 spot) {
    const bool strict = ctx.walk != nullptr;
    if (strict) {
        if (on_steps(ctx.walk, spot)) return false;
        if (!bend_ok(ctx.bend, spot.x, spot.z)) return false;
        if (!stand_ground_clean(ctx.walk, spot, ctx.stand_space)) return false;
    }
    for (const glm::vec3& o : ctx.others)
        if (ground_distance(o, spot) < 3.4f) return false;
    if (spot_problem(ctx.terrain, ctx.collision, spot, 1.3f, 8.0f)) return false;
    if (drawn_near(ctx.walls, spot)) return false;
    // Moving the spot changes only the piece from it to the adjacent way point, so that piece
    // alone is measured against the other ways.
    for (const WayEnd& e : ctx.way_ends)
        for (const WaySegment& s : ctx.other_segments)
            if (segments_distance(flat(spot), flat(e.point), flat(s.a), flat(s.b)) < 2.5f) return false;
    for (const WayEnd& e : ctx.way_ends) {
        // A step is tested in the direction it is walked, since the way up and the way down need
        // not give the same result.
        const bool ok = e.incoming ? way_walkable(ctx.terrain, ctx.collision, ctx.step_segments, e.point, spot)
                                   : way_walkable(ctx.terrain, ctx.collision, ctx.step_segments, spot, e.point);
        if (!ok) return false;
    }
    return !strict || camera_sees(ctx.walls, ctx.collision, ctx.terrain, spot);
}

// Runs the same tests as spot_acceptable, so "fits" goes with an accepted spot. The camera is
// asked earlier here, so for a spot with several faults the reason named may not be the test that
// stopped spot_acceptable.
std::string refusal_reason(const SpotContext& ctx, glm::vec3 spot) {
    const bool strict = ctx.walk != nullptr;
    if (strict) {
        if (on_steps(ctx.walk, spot)) return "on steps";
        if (!bend_ok(ctx.bend, spot.x, spot.z)) return "the way bends";
        if (!stand_ground_clean(ctx.walk, spot, ctx.stand_space)) return "not clean ground (a stand's space)";
        if (!camera_sees(ctx.walls, ctx.collision, ctx.terrain, spot)) return "no camera sees it (under a low crown?)";
    }
    for (const glm::vec3& o : ctx.others)
        if (ground_distance(o, spot) < 3.4f) return "another space within the spacing";
    if (const auto room = spot_problem(ctx.terrain, ctx.collision, spot, 1.3f, 8.0f))
        return fmt::format("no room: Some(\"{}\")", *room);
    if (drawn_near(ctx.walls, spot)) return "in something drawn";
    // Points are printed as -z, -x, height: x = 5, y = 2, z = -30 reads Vec3(30, -5, 2).
    const auto map_vec = [](glm::vec3 p) { return fmt::format("Vec3({}, {}, {})", -p.z, -p.x, p.y); };
    for (const WayEnd& e : ctx.way_ends)
        for (const WaySegment& s : ctx.other_segments) {
            const float d = segments_distance(flat(spot), flat(e.point), flat(s.a), flat(s.b));
            if (d < 2.5f)
                return fmt::format("its way to {} runs {:.1f} yd from another ({} - {})", map_vec(e.point), d,
                                   map_vec(s.a), map_vec(s.b));
        }
    for (const WayEnd& e : ctx.way_ends) {
        const bool ok = e.incoming ? way_walkable(ctx.terrain, ctx.collision, ctx.step_segments, e.point, spot)
                                   : way_walkable(ctx.terrain, ctx.collision, ctx.step_segments, spot, e.point);
        if (!ok) return "a way to a neighbour is not walkable";
    }
    return "fits";
}

std::optional<glm::vec3> grounded(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 point,
                                  std::optional<float> hint) {
    const auto h = hint ? floor_near_height(terrain, collision, point, *hint) : ground_at(terrain, collision, point);
    if (!h) return std::nullopt;
    return glm::vec3(point.x, *h, point.z);
}

// Lays the same 288 points as ring_candidates, unsorted. Stand ground, camera and way tests are
// not run here, so "ways" also takes in candidates that fail one of the first two or pass
// everything.
std::map<std::string, std::size_t> step_tally(const SpotContext& ctx, glm::vec3 plan, std::optional<float> hint,
                                              float centre_height) {
    std::map<std::string, std::size_t> tally;
    for (std::size_t ring = 1; ring <= RING_COUNT; ++ring) {
        const float r = 0.5f * static_cast<float>(ring);
        for (std::size_t k = 0; k < RING_DIRECTIONS; ++k) {
            const float a = static_cast<float>(k) / static_cast<float>(RING_DIRECTIONS) * TWO_PI;
            const auto c = grounded(ctx.terrain, ctx.collision, plan + glm::vec3(r * std::cos(a), 0.0f, r * std::sin(a)), hint);
            const char* reason = "ways";
            if (!c) reason = "no floor";
            else if (std::fabs(c->y - centre_height) >= 1.5f) reason = "other level";
            else if (on_steps(ctx.walk, *c)) reason = "on steps";
            else if (!bend_ok(ctx.bend, c->x, c->z)) reason = "way bends";
            else if (std::any_of(ctx.others.begin(), ctx.others.end(),
                                 [&](const glm::vec3& o) { return ground_distance(o, *c) < 3.4f; }))
                reason = "near a space";
            else if (spot_problem(ctx.terrain, ctx.collision, *c, 1.3f, 8.0f)) reason = "no room";
            else if (drawn_near(ctx.walls, *c)) reason = "in drawn";
            ++tally[reason];
        }
    }
    return tally;
}

std::string tally_text(const std::map<std::string, std::size_t>& tally) {
    std::string out = "{";
    for (const auto& [key, count] : tally) out += fmt::format("{}\"{}\": {}", out.size() > 1 ? ", " : "", key, count);
    return out + "}";
}

// Only the first previous and first next space count; a missing side is replaced by the plan
// point. With no route point between, the neighbour's planned position is used, so the direction
// does not shift when the neighbour is moved.
glm::vec2 way_direction(const Board& board, SpaceIx i, glm::vec3 plan) {
    glm::vec3 in = plan, out = plan;
    if (!board.prev[i].empty()) {
        const SpaceIx p = board.prev[i][0];
        const auto w = walk_points(board, p, i);
        in = w.size() >= 3 ? w[w.size() - 2] : board.planned[p];
    }
    if (!board.next[i].empty()) {
        const SpaceIx n = board.next[i][0];
        const auto w = walk_points(board, i, n);
        out = w.size() >= 3 ? w[1] : board.planned[n];
    }
    const glm::vec2 d = flat(out) - flat(in);
    const float len = glm::length(d);
    return len > 0.0f ? d / len : glm::vec2(1.0f, 0.0f);
}

std::vector<Candidate> ring_candidates(glm::vec3 plan, glm::vec2 d, const std::optional<std::array<glm::vec3, 2>>& turn) {
    std::vector<Candidate> out;
    out.reserve(RING_CANDIDATES);
    for (std::size_t ring = 0; ring < RING_COUNT; ++ring) {
        const float r = 0.5f * static_cast<float>(ring + 1);
        for (std::size_t k = 0; k < RING_DIRECTIONS; ++k) {
            const float a = static_cast<float>(k) / static_cast<float>(RING_DIRECTIONS) * TWO_PI;
            const float ox = r * std::cos(a), oz = r * std::sin(a);
            const glm::vec3 c{plan.x + ox, plan.y, plan.z + oz};
            float penalty = 0.0f;
            if (turn) {
                // Compares the direction into the candidate with the one out of it: going straight
                // on costs 0, a right angle 8, turning back 16.
                const glm::vec2 in = unit_or_zero(flat(c) - flat((*turn)[0]));
                const glm::vec2 on = unit_or_zero(flat((*turn)[1]) - flat(c));
                penalty = 8.0f * (1.0f - glm::dot(in, on));
            }
            // Splits the offset into a part across the way, at 6 per yard, and a part along it, at
            // 1. With d = (1, 0) and no turn, 2 yards along cost 2 but half a yard aside costs 3,
            // so sliding along the way is tried first.
            const float cost = penalty + 6.0f * std::fabs(oz * d.x - ox * d.y) + std::fabs(ox * d.x + oz * d.y);
            out.push_back({cost, c});
        }
    }
    // search_spot stores an index into this order between runs, so equal input must give an equal
    // order.
    std::stable_sort(out.begin(), out.end(),
                     [](const Candidate& a, const Candidate& b) { return total_key(a.cost) < total_key(b.cost); });
    return out;
}

// resume_at is both read and written: a finished search resets it to 0, a cut one leaves its place
// in the ring. That place means the same candidate only while plan, way_dir and turn stay the
// same.
SearchOutcome search_spot(const SpotContext& ctx, const SpotSearch& search, std::size_t& resume_at,
                          const std::function<bool()>& over_budget) {
    // Tested on resumed runs too, and without asking the budget.
    if (spot_acceptable(ctx, search.centre)) {
        resume_at = 0;
        return {true, search.centre, false, false};
    }
    if (search.remembered && !search.retry) {
        const glm::vec3 moved{search.plan.x + (*search.remembered)[0], search.plan.y,
                              search.plan.z + (*search.remembered)[1]};
        const auto c = grounded(ctx.terrain, ctx.collision, moved, search.hint);
        // The height limit keeps the space on its own level: with the centre at 10, a floor at
        // 11.4 is taken and one at 11.5 is not.
        if (c && std::fabs(c->y - search.centre.y) < 1.5f && spot_acceptable(ctx, *c)) {
            resume_at = 0;
            return {true, *c, false, false};
        }
    }
    const std::vector<Candidate> ring = ring_candidates(search.plan, search.way_dir, search.turn);
    const std::size_t first = std::min(resume_at, RING_CANDIDATES);
    SearchOutcome outcome{false, search.centre, false, false};
    for (std::size_t idx = first; idx < ring.size(); ++idx) {
        // Asked before the candidate is tested, so the stored index is that of an untested one and
        // nothing is skipped on resuming. The marker's place is handed back as the spot.
        if (over_budget()) {
            resume_at = idx;
            return {false, search.marker, false, true};
        }
        const auto c = grounded(ctx.terrain, ctx.collision, ring[idx].position, search.hint);
        if (!c || std::fabs(c->y - search.centre.y) >= 1.5f) continue;
        if (spot_acceptable(ctx, *c)) {
            outcome.found = true;
            outcome.spot = *c;
            break;
        }
    }
    resume_at = 0;
    // A resumed search relies on refusals from an earlier run. If the area has changed since,
    // those may no longer hold, so another run is requested, even when a spot was found; the flag
    // then makes that run pass over the remembered offset.
    outcome.retry = first > 0 && !search.calm;
    return outcome;
}

}  // namespace vakle::world
