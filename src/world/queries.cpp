/*
 * Answers questions about the board without changing it. The lists next, routes, travel and
 * travel_kind run in parallel: entry k of space s describes the leg to next[s][k]. Most answers
 * build on walk_points, which joins two spaces through their stored route. The nearest-point
 * queries share one visitor over spaces and walked legs, and the leg lists share one builder that
 * can leave rides out.
 */
#include "world/queries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "common/i18n.hpp"

namespace vakle::world {

namespace {

// A leg without a travel entry counts as walked, so a board with no travel table is walked
// throughout.
bool is_ride(const Board& board, SpaceIx s, std::size_t k) {
    return s < board.travel.size() && k < board.travel[s].size() && board.travel[s][k] == 1;
}

// The nearest point on the ground segment a..b, its height taken along the segment.
glm::vec3 nearest_on_segment(glm::vec3 a, glm::vec3 b, glm::vec3 q) {
    const float ex = b.x - a.x, ez = b.z - a.z;
    // The projection of q onto the segment as a fraction of its length. The floor under the
    // divisor covers two points with the same ground position: the numerator is 0 there, so t is 0
    // and a is returned. For a (0, 0, 0), b (4, 2, 0) and q (1, 9, 3), t is 4 / 16 = 0.25 and the
    // point is (1, 0.5, 0).
    float t = ((q.x - a.x) * ex + (q.z - a.z) * ez) / std::max(ex * ex + ez * ez, 0.000001f);
    t = std::clamp(t, 0.0f, 1.0f);
    return a + t * (b - a);
}

// Visits every space position, then every segment of every walked leg, with the candidate point.
template <class F>
void each_board_point(const Board& board, glm::vec3 q, F&& visit) {
    // Spaces are visited on their own so that one reached only by rides still counts.
    for (const glm::vec3& p : board.positions) visit(p);
    for (SpaceIx s = 0; s < board.next.size(); ++s)
        for (std::size_t k = 0; k < board.next[s].size(); ++k) {
            if (is_ride(board, s, k)) continue;
            const auto walk = walk_points(board, s, board.next[s][k]);
            for (std::size_t i = 0; i + 1 < walk.size(); ++i) visit(nearest_on_segment(walk[i], walk[i + 1], q));
        }
}

std::vector<LegEnds> legs_of(const Board& board, SpaceIx s, bool walked_only) {
    std::vector<LegEnds> out;
    if (s >= board.next.size()) return out;
    glm::vec3 before = board.positions[s];
    if (!board.prev[s].empty()) {
        const auto w = walk_points(board, board.prev[s][0], s);
        // The last point ahead of s on the way in from its first previous space. walk_points
        // returns at least two points, so size() - 2 is in range. A space without a previous one
        // uses its own position.
        before = w[w.size() - 2];
    }
    for (std::size_t k = 0; k < board.next[s].size(); ++k) {
        const bool ride = is_ride(board, s, k);
        if (walked_only && ride) continue;
        const SpaceIx t = board.next[s][k];
        LegEnds leg;
        leg.walk = walk_points(board, s, t);
        leg.before = before;
        leg.after = board.positions[t];
        // Index 1 is the first route point after t, or the following space when that leg has no
        // route. A dead end keeps t itself.
        if (!board.next[t].empty()) leg.after = walk_points(board, t, board.next[t][0])[1];
        // A ride whose row has no kind entry gets kind 0; a walked leg keeps WALKED.
        if (ride) leg.kind = k < board.travel_kind[s].size() ? board.travel_kind[s][k] : 0;
        out.push_back(std::move(leg));
    }
    return out;
}

}  // namespace

float ground_distance(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

std::vector<glm::vec3> route_between(const Board& board, SpaceIx a, SpaceIx b) {
    if (a >= board.next.size()) return {};
    const auto& next = board.next[a];
    const auto it = std::find(next.begin(), next.end(), b);
    if (it == next.end()) return {};
    // The position of b in next is also the index of its route. An absent route gives an empty
    // list, which walk_points turns into a straight line.
    const auto k = static_cast<std::size_t>(it - next.begin());
    if (a >= board.routes.size() || k >= board.routes[a].size()) return {};
    return board.routes[a][k];
}

std::vector<glm::vec3> walk_points(const Board& board, SpaceIx a, SpaceIx b) {
    std::vector<glm::vec3> out{board.positions[a]};
    const auto route = route_between(board, a, b);
    out.insert(out.end(), route.begin(), route.end());
    out.push_back(board.positions[b]);
    return out;
}

glm::vec3 space_heading(const Board& board, SpaceIx s) {
    const SpaceIx from = board.prev[s].empty() ? s : board.prev[s][0];
    const SpaceIx to = board.next[s].empty() ? s : board.next[s][0];
    const glm::vec3 d{board.positions[to].x - board.positions[from].x, 0.0f,
                      board.positions[to].z - board.positions[from].z};
    const float inv = 1.0f / std::sqrt(d.x * d.x + d.z * d.z);
    // Two ends at the same ground position make inv infinite, which is caught here before it can
    // spoil the direction. A difference of (3, 0, 4) gives inv 0.2 and the heading (0.6, 0, 0.8).
    if (!(std::isfinite(inv) && inv > 0.0f)) return {1.0f, 0.0f, 0.0f};
    return d * inv;
}

glm::vec3 seat_spot(const Board& board, SpaceIx s, std::size_t seat, const SeatSpaces& seats) {
    std::vector<std::size_t> occupants;
    for (std::size_t k = 0; k < seats.size(); ++k)
        if (seats[k] && *seats[k] == s) occupants.push_back(k);
    const glm::vec3 p = board.positions[s];
    // A pawn alone on the space stands in its middle; slots matter only from two pawns on.
    if (occupants.size() < 2) return p;

    std::array<glm::vec3, 4> slots{};
    if (s < board.slots.size()) slots = board.slots[s];
    else
        for (std::size_t k = 0; k < 4; ++k) slots[k] = p + FALLBACK_SLOTS[k];

    if (occupants.size() == 2) {
        // Occupants were gathered in seat order, so the lower seat has rank 0. A seat not on the
        // space also gets rank 0.
        const std::size_t rank = occupants[1] == seat ? 1 : 0;
        const glm::vec3 h = space_heading(board, s);
        const auto sideways = [&](std::size_t k) {
            const glm::vec3 off{slots[k].x - p.x, 0.0f, slots[k].z - p.z};
            // The heading is flat and of unit length, so the cross product's length is the slot's
            // distance from the line of travel through p.
            return glm::length(glm::cross(off, h));
        };
        // Two pawns take opposite slots, 0 and 2 or 1 and 3, whichever pair lies closer to the
        // line of travel; a tie goes to 0 and 2. With the fallback slots and a heading along (1,
        // 0, 1), slots 0 and 2 lie on the line, so rank 0 takes slot 1 only if that sum were
        // smaller; here the seats get slots 0 and 2.
        const bool odd_pair = sideways(0) + sideways(2) < sideways(1) + sideways(3);
        return slots[odd_pair ? 2 * rank + 1 : 2 * rank];
    }
    // With three or four pawns each seat has the slot of its own number, whoever else is there.
    return slots[std::min<std::size_t>(seat, 3)];
}

glm::vec3 board_centre(const Board& board) {
    glm::vec3 sum{0.0f};
    for (const glm::vec3& p : board.positions) sum += p;
    return sum / static_cast<float>(std::max<std::size_t>(board.positions.size(), 1));
}

namespace {
glm::vec3 mean_of(std::span<const glm::vec3> points) {
    glm::vec3 sum{0.0f};
    for (const glm::vec3& p : points) sum += p;
    return sum / static_cast<float>(std::max<std::size_t>(points.size(), 1));
}
}  // namespace

glm::vec3 point_nearest_mean(std::span<const glm::vec3> points) {
    const glm::vec3 m = mean_of(points);
    if (points.empty()) return m;
    glm::vec3 best = points[0];
    float best_d = ground_distance(best, m);
    // For points at x 0, 1 and 5 the mean is 2 and the point at 1 is chosen.
    for (const glm::vec3& p : points)
        if (const float d = ground_distance(p, m); d < best_d) {
            best = p;
            best_d = d;
        }
    return best;
}

Circle points_circle(std::span<const glm::vec3> points) {
    Circle c{mean_of(points), 0.0f};
    // Height counts in this radius, unlike in the ground distances used elsewhere here. The circle
    // is centred on the mean, so it need not be the smallest one around the points.
    for (const glm::vec3& p : points) c.radius = std::max(c.radius, glm::distance(p, c.centre));
    return c;
}

float walk_distance(const Board& board, glm::vec3 q) {
    float best = std::numeric_limits<float>::max();
    each_board_point(board, q, [&](glm::vec3 p) { best = std::min(best, ground_distance(p, q)); });
    return best;
}

std::optional<glm::vec3> nearest_walk_point(const Board& board, glm::vec3 q) {
    std::optional<glm::vec3> best;
    float best_d = 0.0f;
    each_board_point(board, q, [&](glm::vec3 p) {
        const float d = ground_distance(p, q);
        // The first candidate is taken whatever its distance, as best_d means nothing until then.
        // On a tie the earlier one stays, so a space wins over a leg.
        if (!best || d < best_d) {
            best = p;
            best_d = d;
        }
    });
    return best;
}

std::optional<View> space_look_near(const Board& board, glm::vec3 q) {
    if (board.positions.empty()) return std::nullopt;
    std::size_t best = 0;
    float best_d = ground_distance(board.positions[0], q);
    for (std::size_t i = 1; i < board.positions.size(); ++i)
        if (const float d = ground_distance(board.positions[i], q); d < best_d) {
            best = i;
            best_d = d;
        }
    // The nearest space is picked on the ground alone and its height is tested afterwards. If it
    // fails, no other space is tried, even one at the right height a little farther off.
    if (best_d > 2.5f || std::fabs(board.positions[best].y - q.y) > 2.0f || best >= board.views.size())
        return std::nullopt;
    return board.views[best];
}

quorvex_render::streaming::StreamTerrain stream_request(const Board& board, std::string_view map) {
    float extent = 0.0f;
    if (!board.positions.empty()) {
        glm::vec3 lo = board.positions[0], hi = lo;
        for (const glm::vec3& p : board.positions) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        // The longer side of the ground rectangle, not its diagonal: a board of 400 by 300 has
        // extent 400 and keeps radius 1.
        extent = std::max(hi.x - lo.x, hi.z - lo.z);
    }
    std::uint32_t r = extent > 450.0f ? 2 : 1;
    if (const auto given = env_u32("VAKLE_STREAM_RADIUS")) {
        // A map has 64 tiles a side: a wider radius asks for nothing more, only for more work.
        if (*given <= MAX_STREAM_RADIUS)
            r = *given;
        else
            spdlog::warn("VAKLE_STREAM_RADIUS {} is above {}, the tiles of a map's side: radius {} kept", *given,
                         MAX_STREAM_RADIUS, r);
    }
    return {std::string(map), r, r};
}

std::vector<LegEnds> leg_ends_next(const Board& board, SpaceIx s) { return legs_of(board, s, false); }

std::vector<LegEnds> walked_leg_ends_next(const Board& board, SpaceIx s) { return legs_of(board, s, true); }

std::vector<Segment> walk_segments_next(const Board& board) {
    std::vector<Segment> out;
    for (SpaceIx s = 0; s < board.next.size(); ++s)
        for (const LegEnds& leg : walked_leg_ends_next(board, s))
            for (std::size_t i = 0; i + 1 < leg.walk.size(); ++i)
                out.push_back({leg.walk[i].x, leg.walk[i].z, leg.walk[i + 1].x, leg.walk[i + 1].z});
    return out;
}

std::string space_kind_text(std::uint8_t kind) {
    static constexpr std::array<std::string_view, 9> KEYS{"space-start", "space-blue",  "space-red",
                                                          "space-event", "space-shop",  "space-wheel",
                                                          "space-duel",  "space-thief", "space-jail"};
    // A kind beyond the table reads as the start space.
    return i18n::tr(kind < KEYS.size() ? KEYS[kind] : KEYS[0]);
}

std::string seat_colour_text(std::size_t seat) {
    static constexpr std::array<std::string_view, 4> KEYS{"seat-red", "seat-blue", "seat-green", "seat-gold"};
    return i18n::tr(KEYS[std::min<std::size_t>(seat, 3)]);
}

}  // namespace vakle::world
