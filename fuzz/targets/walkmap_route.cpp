// Walk-map cache files routed on: from the first node to the last and back, and to a middle one.
// A route runs from the start's node to the goal's, visits no node twice and ends in time (a map
// whose step costs run negative would stall and give a route from elsewhere).
#include <utility>

#include "fuzz.hpp"
#include "quorvex_render/walkmap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quorvex_render::walkmap::WalkMap;
    auto map = WalkMap::parse(fuzz::bytes(data, size));
    if (!map || map->nodes.empty()) return 0;
    const auto cells = map->node_cells();
    const auto position = [&](std::uint32_t n) {
        return map->node_position(n, static_cast<std::int32_t>(cells[n].first), static_cast<std::int32_t>(cells[n].second));
    };
    const auto last = static_cast<std::uint32_t>(map->nodes.size() - 1);
    const std::pair<std::uint32_t, std::uint32_t> asked[] = {{0, last}, {last, 0}, {0, last / 2}};
    for (const auto& [from, to] : asked) {
        constexpr float TOLERANCE = 0.25f;
        const auto start = map->node_index_at(position(from), TOLERANCE);
        const auto goal = map->node_index_at(position(to), TOLERANCE);
        const auto route = map->find_route(position(from), position(to), TOLERANCE, 2.0f, 0.5f, nullptr);
        if (!route) continue;
        FUZZ_CHECK(start && goal);
        FUZZ_CHECK(!route->empty() && route->size() <= map->nodes.size());
        FUZZ_CHECK(route->front() == position(*start) && route->back() == position(*goal));
    }
    return 0;
}
