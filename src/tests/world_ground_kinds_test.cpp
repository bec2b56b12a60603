#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell_env.hpp"
#include "support/data.hpp"
#include "world/ground_kinds.hpp"

namespace vakle::world {
namespace {

using quorvex_render::walkmap::WalkMap;
using quorvex_render::walkmap::WalkNode;

// One row of cells, each with the given nodes (surface 0: terrain; else a model floor).
WalkMap row_of(const std::vector<std::vector<WalkNode>>& cells) {
    WalkMap m;
    m.width = static_cast<std::uint32_t>(cells.size());
    m.height = 1;
    m.offsets = {0};
    for (const auto& cell : cells) {
        m.nodes.insert(m.nodes.end(), cell.begin(), cell.end());
        m.offsets.push_back(static_cast<std::uint32_t>(m.nodes.size()));
    }
    return m;
}

WalkNode floor_node() { return {1.0f, 0.0f, 0.0f, 2, 0, 0, 6, 0}; }
WalkNode terrain_node(std::uint8_t kind) { return {0.0f, 0.0f, 0.0f, 0, 0, 0, kind, 0}; }

TEST(GroundKinds, ModelFloorsKeepTheirKindAndTerrainWithoutTextureIsUnknown) {
    support::data::DataFixture fx;
    auto data = fx.open();
    ASSERT_TRUE(data.ok()) << data.error();
    const quorvex_render::terrain::TerrainHeights no_terrain;
    struct Case {
        const char* name;
        std::vector<std::vector<WalkNode>> cells;
        std::vector<std::uint8_t> kinds;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"model floors only",
         {{floor_node()}, {floor_node(), floor_node()}},
         {6, 6, 6},
         {"walk map: ground unknown 0, cobbles 0, path 0, grass 0, sand 0, rock 0, built 3, slabs 0"}},
        // Two terrain surfaces in one cell count twice; an old kind is painted over.
        {"terrain without a texture",
         {{terrain_node(5), terrain_node(3)}, {floor_node()}, {terrain_node(0)}},
         {0, 0, 6, 0},
         {"walk map: ground 0: (none) (3 cells)",
          "walk map: ground unknown 3, cobbles 0, path 0, grass 0, sand 0, rock 0, built 1, slabs 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vakle::testing::CaptureLog log;
        const WalkMap painted = paint_ground_kinds(row_of(c.cells), no_terrain, (*data)->storage());
        std::vector<std::uint8_t> kinds;
        for (const WalkNode& n : painted.nodes) kinds.push_back(n.kind);
        EXPECT_EQ(kinds, c.kinds);
        std::vector<std::string> lines;
        std::string text = log.text();
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
}  // namespace vakle::world
