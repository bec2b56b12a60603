// Walk-map routes (A* over nodes), straight walks and staircases.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>

#include "quorvex_render/numeric.hpp"
#include "quorvex_render/walkmap.hpp"

namespace quorvex_render::walkmap {

namespace {


// Marks a node without a predecessor; it must never be a real node index.
constexpr uint32_t NO_NODE = 0xFFFFFFFF;

}  // namespace

// A* from the node at start to the node at goal, returning node positions with both ends included.
// There is no route if either end has no node or the goal cannot be reached; if both ends share a
// node the route is that single point.
std::optional<std::vector<glm::vec3>> WalkMap::find_route(glm::vec3 start, glm::vec3 goal, float tolerance,
                                                          float clearance_weight, float roughness_weight,
                                                          const RejectTest& reject) const {
    const auto s = node_index_at(start, tolerance);
    const auto g = node_index_at(goal, tolerance);
    if (!s || !g) return std::nullopt;
    const auto cells = node_cells();
    auto position = [&](uint32_t n) {
        return node_position(n, static_cast<int32_t>(cells[n].first), static_cast<int32_t>(cells[n].second));
    };
    const glm::vec3 goal_pos = position(*g);
    constexpr float UNREACHED = std::numeric_limits<float>::max();
    std::vector<float> best(nodes.size(), UNREACHED);
    std::vector<uint32_t> pred(nodes.size(), NO_NODE);
    struct Entry {
        uint32_t node;
        float priority;
    };
    // priority_queue hands out its greatest element, so the comparison is reversed to get the
    // lowest priority first.
    auto later = [](const Entry& a, const Entry& b) { return total_key(a.priority) > total_key(b.priority); };
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> open(later);
    best[*s] = 0.0f;
    open.push({*s, 0.0f});
    while (!open.empty()) {
        const Entry e = open.top();
        open.pop();
        // Stops when the goal is taken from the queue, not when it is first reached, because a
        // cheaper way in may still be waiting.
        if (e.node == *g) break;
        const uint32_t c = e.node;
        const int32_t cx = static_cast<int32_t>(cells[c].first), cz = static_cast<int32_t>(cells[c].second);
        const glm::vec3 here = position(c);
        for (uint32_t d = 0; d < 8; ++d) {
            const auto nb = neighbour(c, cx, cz, d);
            if (!nb) continue;
            const uint32_t n = nb->second;
            const glm::vec3 p = node_position(n, nb->first.first, nb->first.second);
            // The goal is exempt from the reject test, so a route can end at a place the caller
            // would otherwise avoid.
            if (n != *g && reject && reject(p)) continue;
            const WalkNode& node = nodes[n];
            // Clearance below 3 and roughness make a step dearer. With clearance 1, roughness 0.2
            // and weights 0.5 and 2, the factor is 1 + 1 + 0.4 = 2.4. Weights and roughness must
            // not be negative: a factor below 1 would let the straight-line estimate exceed the
            // true cost, and the cheapest route could be missed.
            float factor = std::max(0.0f, 3.0f - node.clearance) * clearance_weight + 1.0f + node.roughness * roughness_weight;
            if (node.kind == 3 || node.kind == 4 || node.kind == 5) factor += 2.0f;
            const float cost = glm::length(here - p) * factor + best[c];
            // A node is queued again whenever it gets cheaper. Older entries stay in the queue but
            // do no harm, since expanding from the same best cost improves nothing under this
            // strict comparison.
            if (best[n] > cost) {
                best[n] = cost;
                pred[n] = c;
                open.push({n, cost + glm::length(p - goal_pos)});
            }
        }
    }
    if (best[*g] == UNREACHED) return std::nullopt;
    // Back along the predecessors; a chain that does not reach the start within one visit per
    // node (a cycle) gives no route.
    std::vector<glm::vec3> route;
    for (uint32_t n = *g;;) {
        if (route.size() > nodes.size()) return std::nullopt;
        route.push_back(position(n));
        if (n == *s) break;
        n = pred[n];
        if (n == NO_NODE) return std::nullopt;
    }
    std::reverse(route.begin(), route.end());
    return route;
}

// Follows the segment cell by cell and requires a link for every change of cell. Height comes from
// the nodes walked over; to.y is never read, so the walk may finish on a different floor than the
// target.
bool WalkMap::straight_walkable(glm::vec3 from, glm::vec3 to) const {
    auto node = node_index_at(from, 0.8f);
    if (!node) return false;
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float dist = std::sqrt(dx * dx + dz * dz);
    if (!std::isfinite(dist)) return false;
    // About four samples per unit: a distance of 2.1 gives ceil(8.4) = 9. The minimum of 1 covers
    // equal end points, which succeed once the start node is found.
    const uint32_t n = std::max<uint32_t>(1u, saturate<uint32_t>(std::ceil(dist * 4.0f)));
    auto [cx, cz] = cell_of(from.x, from.z);
    for (uint32_t k = 1; k <= n; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n);
        const auto [sx, sz] = cell_of(from.x + dx * t, from.z + dz * t);
        if (sx == cx && sz == cz) continue;
        // Widened to 64 bits because the difference of two extreme 32-bit cell numbers would
        // overflow.
        const int64_t ddx = int64_t{sx} - cx, ddz = int64_t{sz} - cz;
        std::optional<uint32_t> dir;
        for (uint32_t d = 0; d < 8; ++d)
            if (WALK_DIRECTIONS[d][0] == ddx && WALK_DIRECTIONS[d][1] == ddz) dir = d;
        // Samples that land more than one cell apart match no direction and fail the walk.
        if (!dir) return false;
        if (!(nodes[*node].links & (1u << *dir))) return false;
        // Looks around the height of the node just left, so the walk can follow slopes and steps.
        node = node_index_at(cell_centre(sx, sz, nodes[*node].y), 1.1f);
        if (!node) return false;
        cx = sx;
        cz = sz;
    }
    return true;
}

// Groups connected nodes whose step is 2 and reports the size, lowest and highest position and
// rise of each group. An explicit stack replaces recursion, so a large staircase cannot exhaust
// the call stack.
std::vector<Stairway> WalkMap::stairways() const {
    const auto cells = node_cells();
    std::vector<bool> visited(nodes.size(), false);
    std::vector<Stairway> out;
    auto position = [&](uint32_t n) {
        return node_position(n, static_cast<int32_t>(cells[n].first), static_cast<int32_t>(cells[n].second));
    };
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].step != 2 || visited[i]) continue;
        visited[i] = true;
        std::vector<uint32_t> stack{i};
        uint32_t low = i, high = i;
        uint64_t count = 0;
        while (!stack.empty()) {
            const uint32_t n = stack.back();
            stack.pop_back();
            ++count;
            if (nodes[n].y < nodes[low].y) low = n;
            if (nodes[n].y > nodes[high].y) high = n;
            for (uint32_t d = 0; d < 8; ++d) {
                const auto nb = neighbour(n, static_cast<int32_t>(cells[n].first), static_cast<int32_t>(cells[n].second), d);
                if (!nb || nodes[nb->second].step != 2 || visited[nb->second]) continue;
                // Marked when pushed, not when popped; otherwise a node reached from two sides
                // would be counted twice.
                visited[nb->second] = true;
                stack.push_back(nb->second);
            }
        }
        const glm::vec3 lo = position(low), hi = position(high);
        out.push_back({count, lo, hi, hi.y - lo.y});
    }
    // Largest first; the stable sort leaves groups of equal size in the order of their first node.
    std::stable_sort(out.begin(), out.end(), [](const Stairway& a, const Stairway& b) { return a.node_count > b.node_count; });
    return out;
}

}  // namespace quorvex_render::walkmap
