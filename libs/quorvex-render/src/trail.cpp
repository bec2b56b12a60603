// Trail laying: fill, snap, detour, relax and thin a waypoint polyline on the walk map.
#include "quorvex_render/trail.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "quorvex_render/numeric.hpp"

namespace quorvex_render::trail {

namespace {

using walkmap::WalkMap;

// The waypoint index is set for points that came from the caller and empty for fillers and route
// points. A fixed point is not replaced by a detour, shifted by relaxation or dropped by thinning,
// though its height still snaps to the map.
struct Working {
    std::optional<uint64_t> waypoint;
    glm::vec3 position{0.0f};
    bool fixed = false;
};

// Filler points per segment are bounded so a far waypoint cannot exhaust memory.
constexpr uint32_t MAX_FILLERS = 1u << 16;

float horizontal_length(glm::vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// Yields the zero vector for a vertical, zero, NaN or infinite input, so callers can add it or
// test its square instead of dividing by zero.
glm::vec3 flat_unit(glm::vec3 v) {
    const float len = horizontal_length(v);
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec3(0.0f);
    return glm::vec3(v.x / len, 0.0f, v.z / len);
}

float route_length(const std::vector<glm::vec3>& r) {
    float sum = 0.0f;
    for (std::size_t i = 1; i < r.size(); ++i) sum += glm::length(r[i] - r[i - 1]);
    return sum;
}

// Distance from p to the segment a..b (parameter clamped, tiny lengths padded), in 3-D or in x-z.
float segment_distance(glm::vec3 p, glm::vec3 a, glm::vec3 b, bool flat) {
    if (flat) {
        p.y = 0.0f;
        a.y = 0.0f;
        b.y = 0.0f;
    }
    const glm::vec3 ab = b - a;
    // With a equal to b the padding makes t 0, and the result is plainly the distance from p to a.
    const float len2 = std::max(glm::dot(ab, ab), 0.000001f);
    const float t = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

// Holds what detouring and thinning share. The marks run parallel to the points, so they are sized
// only once the point list has stopped changing.
struct Layer {
    const WalkMap& map;
    const TrailSettings& settings;
    const collision::SegmentTest& accepts;
    std::vector<Working> points;
    std::vector<bool> marked;

    bool both(glm::vec3 a, glm::vec3 b) const { return map.straight_walkable(a, b) && accepts(a, b); }

    // Marks the points of (first, last) that stay, splitting a range in two and thinning the first
    // part before the second. The second parts wait on a list of their own rather than the call
    // stack, which a long zig-zag would run as deep as it has points.
    void thin(std::size_t first, std::size_t last) {
        std::vector<std::pair<std::size_t, std::size_t>> later{{first, last}};
        while (!later.empty()) {
            std::size_t s = later.back().first, e = later.back().second;
            later.pop_back();
            while (e > s + 1) {
                std::size_t far = s + 1;
                // Starting below zero lets the first inner point win even when it lies exactly on
                // the chord.
                float far_d = -1.0f;
                for (std::size_t i = s + 1; i < e; ++i) {
                    const float d = segment_distance(points[i].position, points[s].position, points[e].position, false);
                    if (d > far_d) {
                        far_d = d;
                        far = i;
                    }
                }
                // The farthest point stays and splits the range: for 0..10 with point 4 farthest,
                // 4..10 is queued and the loop goes on with 0..4.
                if (far_d > settings.thin_tolerance) {
                    marked[far] = true;
                    later.emplace_back(far, e);
                    e = far;
                    continue;
                }
                // All inner points are within tolerance here, so an open chord lets them go.
                if (both(points[s].position, points[e].position)) break;
                bool every = true;
                // The chord is blocked, so dropping the inner points would cut through something.
                // If each small step is open, the middle point is kept and both halves are tried
                // again, 0..5 splitting at 2. If a small step is itself blocked, keeping more
                // points would not open the way, and the range is left as it is.
                for (std::size_t i = s; i < e && every; ++i) every = both(points[i].position, points[i + 1].position);
                if (!every) break;
                const std::size_t mid = (s + e) / 2;
                marked[mid] = true;
                later.emplace_back(mid, e);
                e = mid;
            }
        }
    }
};

}  // namespace

std::vector<TrailPoint> lay_trail(const WalkMap& map, const std::vector<glm::vec3>& waypoints,
                                  const std::vector<bool>& keep, const std::vector<bool>& straight,
                                  const TrailSettings& settings, const collision::SegmentTest& accepts) {
    if (waypoints.size() < 2) {
        if (waypoints.empty()) return {};
        return {TrailPoint{0, waypoints[0]}};
    }
    // The flag lists may be shorter than the waypoint list; missing entries read as false.
    auto flag = [](const std::vector<bool>& v, std::size_t i) { return i < v.size() && v[i]; };
    const std::size_t last_wp = waypoints.size() - 1;
    Layer layer{map, settings, accepts, {}, {}};
    auto& pts = layer.points;

    // Fill.
    for (std::size_t m = 0; m <= last_wp; ++m) {
        // Both ends of a straight leg are fixed, as are the first and last waypoints, so later
        // steps cannot bend or shorten that leg.
        const bool fixed = m == 0 || m == last_wp || flag(keep, m) || (m > 0 && flag(straight, m - 1)) || flag(straight, m);
        pts.push_back({m, waypoints[m], fixed});
        if (m == last_wp || flag(straight, m)) continue;
        const glm::vec3 a = waypoints[m], b = waypoints[m + 1];
        // c is the number of pieces, giving c - 1 fillers. A leg of 10 with spacing 3 gives c = 3
        // and fillers at 1/3 and 2/3; a leg shorter than two spacings gets none.
        const uint32_t c = std::min(saturate<uint32_t>(std::floor(horizontal_length(b - a) / settings.spacing)), MAX_FILLERS);
        for (uint32_t k = 1; k < c; ++k)
            pts.push_back({std::nullopt, a + (b - a) * (static_cast<float>(k) / static_cast<float>(c)), false});
    }
    // Heights.
    for (Working& p : pts)
        if (const auto* n = map.node_at(p.position, 1.5f)) p.position.y = n->y;

    auto starts_straight = [&](const Working& p) { return p.waypoint && flag(straight, *p.waypoint); };
    auto reject = [&](glm::vec3 p) { return collision::cross_blocked(accepts, p); };

    // Detours.
    for (std::size_t L = 0; L + 1 < pts.size();) {
        // A straight leg is passed over even when it is blocked.
        if (starts_straight(pts[L]) || layer.both(pts[L].position, pts[L + 1].position)) {
            ++L;
            continue;
        }
        // Looks for the point to rejoin at: the first one that is fixed, is last, or stands on a
        // node with an open step onward. A fixed point ends the search, so a detour cannot swallow
        // it.
        std::size_t k = L + 1;
        for (; k < pts.size(); ++k) {
            if (pts[k].fixed || k + 1 == pts.size()) break;
            const glm::vec3 q = pts[k].position;
            if (map.node_at(q, 0.8f) && layer.both(q, pts[k + 1].position)) break;
        }
        const glm::vec3 from = pts[L].position, to = pts[k].position;
        const auto route = map.find_route(from, to, 1.0f, 2.0f, 0.5f, reject);
        // A route may be three times the direct distance plus 8, so a gap of 4 allows 20. Without
        // an acceptable route the points stay as they were and the walk resumes at k.
        if (!route || route->size() < 2 || route_length(*route) > 3.0f * glm::length(to - from) + 8.0f) {
            L = k;
            continue;
        }
        std::size_t first = 0, end = route->size();
        // The route's own end points are dropped where the neighbour can be reached directly,
        // which avoids small kinks beside the points already there. A two-point route may leave
        // nothing to insert.
        if (map.straight_walkable(from, (*route)[1])) first = 1;
        if (map.straight_walkable((*route)[route->size() - 2], to)) end -= 1;
        std::vector<Working> middle;
        for (std::size_t i = first; i < end; ++i) middle.push_back({std::nullopt, (*route)[i], false});
        pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(L + 1), pts.begin() + static_cast<std::ptrdiff_t>(k));
        pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(L + 1), middle.begin(), middle.end());
        // L lands on the old point k at its new index, so the inserted points are not detoured
        // again and the loop moves forward.
        L = L + 1 + middle.size();
    }

    // Relaxation.
    const std::size_t count = pts.size();
    // Straying is measured from these positions, not from the shifted ones, so repeated passes
    // cannot add up to a drift beyond the limit.
    std::vector<glm::vec3> routed(count);
    std::vector<float> routed_clearance(count, 0.0f);
    std::vector<bool> straight_start(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        routed[i] = pts[i].position;
        if (const auto* n = map.node_at(routed[i], 0.8f)) routed_clearance[i] = n->clearance;
        straight_start[i] = starts_straight(pts[i]);
    }
    auto clearance_near = [&](glm::vec3 p, float fallback) {
        const auto* n = map.node_at(p, 0.8f);
        return n ? n->clearance : fallback;
    };
    for (uint64_t pass = 0; pass < settings.passes && count >= 3; ++pass) {
        for (std::size_t i = 1; i + 1 < count; ++i) {
            if (pts[i].fixed || straight_start[i - 1] || straight_start[i]) continue;
            const glm::vec3 prev = pts[i - 1].position, next = pts[i + 1].position, cur = pts[i].position;
            // Half the way to the neighbours' midpoint: with neighbours at x 0 and 4 on z = 0 and
            // the point at x 2, z 2, the offset is -1 in z.
            glm::vec3 o = ((prev + next) * 0.5f - cur) * 0.5f;
            o.y = 0.0f;
            if (const auto* here = map.node_at(cur, 0.8f); here && here->clearance < settings.edge_clearance) {
                const float c = here->clearance;
                // Slope of the clearance, sampled one unit to each side. A sample off the map
                // reads as the point's own clearance.
                glm::vec3 g(clearance_near(cur + glm::vec3(1, 0, 0), c) - clearance_near(cur - glm::vec3(1, 0, 0), c), 0.0f,
                            clearance_near(cur + glm::vec3(0, 0, 1), c) - clearance_near(cur - glm::vec3(0, 0, 1), c));
                const glm::vec3 t = flat_unit(next - prev);
                // Taking out the part along the trail leaves a sideways push, so points are not
                // shoved towards their neighbours.
                g -= t * glm::dot(g, t);
                g = flat_unit(g);
                o += g * settings.push * std::min(settings.edge_clearance - c, 1.0f);
            }
            const std::size_t lo = i >= 6 ? i - 6 : 0, hi = std::min(count - 1, i + 6);
            // Tries the full, half and quarter step and takes the first that passes all checks;
            // otherwise the point stays. Points are updated in place, so the next one already sees
            // this move.
            for (const float f : {1.0f, 0.5f, 0.25f}) {
                glm::vec3 cand = cur + o * f;
                const auto n = map.node_index_at(glm::vec3(cand.x, cur.y, cand.z), 0.8f);
                if (!n) continue;
                const walkmap::WalkNode& node = map.nodes[*n];
                // A point routed through a gap tighter than the minimum is held to its routed
                // clearance instead, or it could not move at all.
                if (node.clearance < std::min(settings.min_clearance, routed_clearance[i])) continue;
                const float h = node.y;
                if (std::fabs(h - prev.y) > 0.6f || std::fabs(h - next.y) > 0.6f) continue;
                cand.y = h;
                float stray = INFINITY;
                for (std::size_t j = lo; j < hi; ++j) stray = std::min(stray, segment_distance(cand, routed[j], routed[j + 1], true));
                if (!(stray <= settings.max_stray)) continue;
                if (!layer.both(prev, cand) || !layer.both(cand, next)) continue;
                pts[i].position = cand;
                break;
            }
        }
    }

    // Thinning.
    layer.marked.assign(count, false);
    layer.marked[0] = true;
    std::size_t prev_mark = 0;
    // Each stretch between fixed points is thinned by itself, so no chord can skip a fixed point.
    for (std::size_t i = 1; i < count; ++i) {
        if (pts[i].fixed || i + 1 == count) {
            layer.marked[i] = true;
            layer.thin(prev_mark, i);
            prev_mark = i;
        }
    }
    std::vector<TrailPoint> out;
    for (std::size_t i = 0; i < count; ++i) {
        if (!layer.marked[i]) continue;
        // A waypoint that was not fixed may have been shifted, so it comes out without its index.
        out.push_back({pts[i].fixed ? pts[i].waypoint : std::nullopt, pts[i].position});
    }
    return out;
}

// Gives one pair per inner point, so entry 0 belongs to point 1: the turn in radians, and the
// signed sideways distance of the point from the line joining its neighbours.
std::vector<std::pair<float, float>> bends(const std::vector<glm::vec3>& polyline) {
    std::vector<std::pair<float, float>> out;
    if (polyline.size() < 3) return out;
    for (std::size_t i = 1; i + 1 < polyline.size(); ++i) {
        const glm::vec3 a = polyline[i - 1], b = polyline[i], c = polyline[i + 1];
        const glm::vec3 d1 = flat_unit(b - a), d2 = flat_unit(c - b);
        float angle = 0.0f;
        // A side without horizontal length counts as no turn. The clamp keeps rounding just past 1
        // from making acos return NaN.
        if (glm::dot(d1, d1) > 0.0f && glm::dot(d2, d2) > 0.0f)
            angle = std::acos(std::clamp(glm::dot(d1, d2), -1.0f, 1.0f));
        if (!std::isfinite(angle)) angle = 0.0f;
        const glm::vec3 n = flat_unit(c - a);
        // For x, z points (0,0), (1,1), (2,0) this gives an offset of 1 and a turn of half pi.
        out.push_back({angle, (b - a).z * n.x - (b - a).x * n.z});
    }
    return out;
}

}  // namespace quorvex_render::trail
