// Walks over cell rectangles of hashed cell maps.
#pragma once

#include <algorithm>
#include <vector>

#include "quorvex_render/shared.hpp"

namespace quorvex_render::detail {

// Calls fn(key, value) for every cell of the rectangle present in the map, x outer and ascending,
// z inner and ascending; stops when fn returns false. A rectangle with more cells than the map
// holds is answered from the map's own keys, sorted, so the cost stays bounded by the map's size
// whatever the bounds. Returns false when stopped early.
template <class Map, class Fn>
bool walk_cells(const Map& map, const CellRect& r, Fn&& fn) {
    if (r.empty() || map.empty()) return true;
    if (r.count() <= map.size() * 2 + 16) {
        for (int64_t x = r.x0; x <= r.x1; ++x) {
            for (int64_t z = r.z0; z <= r.z1; ++z) {
                auto it = map.find(CellKey{static_cast<int32_t>(x), static_cast<int32_t>(z)});
                if (it != map.end() && !fn(it->first, it->second)) return false;
            }
        }
        return true;
    }
    std::vector<typename Map::const_iterator> hits;
    for (auto it = map.begin(); it != map.end(); ++it)
        if (r.contains(it->first)) hits.push_back(it);
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a->first < b->first; });
    for (const auto& it : hits)
        if (!fn(it->first, it->second)) return false;
    return true;
}

}  // namespace quorvex_render::detail
