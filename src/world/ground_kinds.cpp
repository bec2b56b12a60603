/*
 * Rewrites the kind of each terrain node in a walk map that is taken by value and handed back;
 * nothing else in the map changes. While walking the cells it tallies kind and texture path
 * together, and that tally feeds the first log lines. The closing line counts afresh over all
 * nodes.
 */
#include "world/ground_kinds.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace vakle::world {

quorvex_render::walkmap::WalkMap paint_ground_kinds(quorvex_render::walkmap::WalkMap map,
                                                    const quorvex_render::terrain::TerrainHeights& terrain,
                                                    const quorvex_casc::casc::Storage& storage) {
    std::map<std::string, std::size_t> tally;
    for (std::uint32_t row = 0; row < map.height; ++row)
        for (std::uint32_t col = 0; col < map.width; ++col) {
            const auto [first, last] = map.cell_range(static_cast<std::int32_t>(col), static_cast<std::int32_t>(row));
            for (std::uint32_t n = first; n < last; ++n) {
                auto& node = map.nodes[n];
                // Only nodes with surface 0 are painted, so a cell that also holds a model floor
                // keeps that floor's kind.
                if (node.surface != 0) continue;  // a model floor
                // Cells are one unit wide, so adding 0.5 samples the centre: origin_x -10 and col
                // 3 give x = -6.5.
                const float x = map.origin_x + static_cast<float>(col) + 0.5f;
                const float z = map.origin_z + static_cast<float>(row) + 0.5f;
                std::optional<std::string> path;
                if (const auto texture = quorvex_render::terrain::texture_at(terrain, x, z)) path = storage.path_of(*texture);
                const std::uint8_t kind = path ? quorvex_render::walkmap::ground_kind_of_texture(*path) : 0;
                ++tally[fmt::format("{}: {}", kind, path ? *path : std::string("(none)"))];
                node.kind = kind;
            }
        }
    std::vector<std::pair<std::string, std::size_t>> lines(tally.begin(), tally.end());
    // The tally comes sorted by key and the stable sort keeps that order among equal counts, so
    // equal input logs in equal order.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t i = 0; i < lines.size() && i < 24; ++i)
        spdlog::info("walk map: ground {} ({} cells)", lines[i].first, lines[i].second);
    // Kinds of 7 and above share the last slot, which keeps the index inside the array. Model
    // floors count here, though not in the tally.
    std::array<std::size_t, 8> kinds{};
    for (const auto& node : map.nodes) ++kinds[std::min<std::size_t>(node.kind, 7)];
    spdlog::info("walk map: ground unknown {}, cobbles {}, path {}, grass {}, sand {}, rock {}, built {}, slabs {}",
                 kinds[0], kinds[1], kinds[2], kinds[3], kinds[4], kinds[5], kinds[6], kinds[7]);
    return map;
}

}  // namespace vakle::world
