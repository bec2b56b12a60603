/*
 * Turns hand-picked places into a path block in the board file's own axes. Each place is set on a
 * walk map node, the legs between neighbouring places are joined into one walk, and stair runs are
 * found on it before it is thinned. Indices change meaning on the way: runs and keep count points
 * of the full walk, while the written stairs and stops count the points that remain. Any place or
 * leg that fails ends the whole proposal with a reason.
 */
#include "world/route_proposal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/env.hpp"
#include "snapshot/cache.hpp"
#include "world/authoring_lines.hpp"

namespace vakle::world {

namespace {

using quorvex_render::walkmap::WalkMap;

// The place on its cell's node with the most link bits (the first such in cell order).
std::optional<glm::vec3> route_ground(const WalkMap& map, const BoardPlace& place) {
    const float x = -place[1], z = -place[0];
    const auto [cx, cz] = map.cell_of(x, z);
    if (!map.inside(cx, cz)) return std::nullopt;
    const auto [first, last] = map.cell_range(cx, cz);
    std::optional<std::uint32_t> best;
    // The range excludes last, and an empty cell leaves best unset. The strict comparison keeps
    // the earlier node on a tie.
    for (std::uint32_t n = first; n < last; ++n)
        if (!best || std::popcount(map.nodes[n].links) > std::popcount(map.nodes[*best].links)) best = n;
    if (!best) return std::nullopt;
    return glm::vec3(x, map.nodes[*best].y, z);
}

std::string route_place_text(const BoardPlace& p) { return debug_vec2(p[0], p[1]); }

// Only neighbouring repeats are removed, so equal indices have to stand side by side beforehand.
void route_drop_repeats(std::vector<std::size_t>& list) { list.erase(std::unique(list.begin(), list.end()), list.end()); }

}  // namespace

std::vector<BoardPlace> route_places(std::string_view text) {
    std::vector<BoardPlace> places;
    for (const std::string_view piece : split_pieces(text, ';')) {
        const std::vector<float> numbers = floats_in(piece, ',');
        // The text "1,2;3;4,5,6" gives the places (1, 2) and (4, 5).
        if (numbers.size() >= 2) places.push_back({numbers[0], numbers[1]});
    }
    return places;
}

platform::Result<std::string, std::string> propose_route(const WalkMap& map, const ViewWalls& pair,
                                                         std::span<const BoardPlace> places) {
    if (places.size() < 2) return platform::err(std::string("a route needs two places"));
    const auto reject = [&pair](glm::vec3 p) { return blocked_near(pair, p); };
    std::vector<glm::vec3> walk;
    for (std::size_t k = 0; k + 1 < places.size(); ++k) {
        const auto from = route_ground(map, places[k]);
        const auto to = route_ground(map, places[k + 1]);
        if (!from || !to) {
            return platform::err(
                fmt::format("no walkable ground at {} or {}", route_place_text(places[k]), route_place_text(places[k + 1])));
        }
        const auto route = map.find_route(*from, *to, 2.0f, 0.6f, 2.0f, reject);
        if (!route) {
            return platform::err(fmt::format("no way over the walk map from {} to {}", route_place_text(places[k]),
                                             route_place_text(places[k + 1])));
        }
        // Two legs meet at places[k]; the earlier leg's last point gives way to the next leg's
        // first.
        if (k > 0 && !walk.empty()) walk.pop_back();
        walk.insert(walk.end(), route->begin(), route->end());
    }
    // This has to come before last is computed, since size() - 1 would wrap round on an empty
    // walk.
    if (walk.empty()) return platform::err(fmt::format("no way over the walk map from {} to {}",
                                                       route_place_text(places.front()), route_place_text(places.back())));
    const std::size_t last = walk.size() - 1;

    // Runs of three or more stair points, with a point of margin on each side.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::optional<std::size_t> run_start;
    // One step past the end is taken with no node, which closes a run reaching the last point.
    for (std::size_t i = 0; i <= walk.size(); ++i) {
        const auto* node = i < walk.size() ? map.node_at(walk[i], 0.6f) : nullptr;
        const bool stairs = node && node->step == 2;
        if (stairs && !run_start) run_start = i;
        if (!stairs && run_start) {
            const std::size_t m = *run_start, end = i - 1;
            // A difference of 2 means three points. Stair points 4, 5 and 6 give the run 3 to 7,
            // or 3 to 6 when 6 is the last point of the walk.
            if (end - m >= 2) runs.emplace_back(m == 0 ? 0 : m - 1, std::min(end + 1, last));
            run_start.reset();
        }
    }

    // These walk points must outlast the thinning: both ends of the walk and both ends of each
    // stair run. Thinning goes piece by piece between them.
    std::vector<std::size_t> keep{0, last};
    for (const auto& [s, e] : runs) keep.insert(keep.end(), {s, e});
    std::sort(keep.begin(), keep.end());
    route_drop_repeats(keep);
    std::vector<GroundPoint> ground;
    ground.reserve(walk.size());
    // Thinning sees only x and z, so a change of height alone does not mark a turning point.
    for (const glm::vec3& p : walk) ground.push_back({p.x, p.z});
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i + 1 < keep.size(); ++i) thin_polyline(ground, 1.1f, keep[i], keep[i + 1], kept);
    kept.push_back(last);
    route_drop_repeats(kept);
    // A route back to its first place would otherwise list that place at both ends.
    if (places.front() == places.back() && kept.size() > 1) kept.pop_back();

    std::vector<std::size_t> stairs, stops;
    const auto position_in_kept = [&kept](std::size_t index) -> std::optional<std::size_t> {
        const auto it = std::find(kept.begin(), kept.end(), index);
        if (it == kept.end()) return std::nullopt;
        return static_cast<std::size_t>(it - kept.begin());
    };
    for (const auto& [start, end] : runs) {
        const auto s = position_in_kept(start);
        const auto e = position_in_kept(end);
        // A run with an end no longer among the kept points is left out whole.
        if (!s || !e) continue;
        // Entry j stands for the stretch from point j to j + 1, so the run's end is not listed: a
        // run from 2 to 4 writes 2 and 3.
        for (std::size_t j = *s; j < *e; ++j) stairs.push_back(j);
        // The path's own first and last points are not written as stops.
        if (*s != 0) stops.push_back(*s);
        if (*e + 1 != kept.size()) stops.push_back(*e);
    }
    // Runs can share an end: stairs at 2 to 4 and 6 to 8 give runs 1 to 5 and 5 to 9, and the stop
    // at 5 must appear once.
    std::sort(stops.begin(), stops.end());
    route_drop_repeats(stops);

    std::string text = "[[paths]]\nid = \"neu\"\npoints = [\n";
    for (std::size_t i = 0; i < kept.size(); i += 4) {
        std::vector<std::string> line;
        for (std::size_t j = i; j < kept.size() && j < i + 4; ++j) {
            const glm::vec3 p = walk[kept[j]];
            // The inverse of the turn in route_ground, with the height last: engine (-20, 3, -10)
            // is written as [10.0, 20.0, 3.0].
            line.push_back(fmt::format("[{:.1f}, {:.1f}, {:.1f}]", -p.z, -p.x, p.y));
        }
        text += fmt::format("    {},\n", fmt::join(line, ", "));
    }
    text += "]\n";
    if (!stairs.empty()) text += fmt::format("stairs = [{}]\n", fmt::join(stairs, ", "));
    if (!stops.empty()) text += fmt::format("stops = [{}]\n", fmt::join(stops, ", "));
    return text;
}

std::filesystem::path route_path(const std::string& board_id) {
    return snapshot::cache_dir() / fmt::format("route-{}.toml", file_safe_name(board_id, "board"));
}

}  // namespace vakle::world
