/*
 * Checks how paint_ground_kinds gives each terrain node a kind from the texture beneath it, leaves
 * model floors as they are, and logs what it found. A node's position leads to a terrain chunk,
 * the chunk's layer to a texture file id, and the id to a file name in the storage, from which the
 * kind follows; where that path breaks, the kind is 0. The tests build small walk maps by hand and
 * compare both the painted kinds and the complete log, so an extra or reordered log line fails
 * them.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quorvex_formats/adt.hpp"
#include "shell_env.hpp"
#include "support/board.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/data.hpp"
#include "support/world.hpp"
#include "world/ground_kinds.hpp"

namespace vakle::world {
namespace {

using quorvex_render::walkmap::WalkMap;
using quorvex_render::walkmap::WalkNode;

// One row of cells, each with the given nodes (surface 0: terrain; else a model floor).
WalkMap row_of(const std::vector<std::vector<WalkNode>>& cells) {
    // offsets has one entry more than there are cells: the nodes of cell i run from offsets[i] up
    // to, but not including, offsets[i + 1]. Cells with 1 and 2 nodes give 0, 1, 3.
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

// The log text in lines.
std::vector<std::string> kind_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        // On a last line without a newline, end is npos and end - at is a huge count, which substr
        // cuts to the rest of the text. A closing newline adds no empty line, and empty text gives
        // no lines.
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The fourth value is the surface, where anything but 0 means a model floor, and the seventh is
// the kind, here 6, which the log counts as built.
WalkNode floor_node() { return {1.0f, 0.0f, 0.0f, 2, 0, 0, 6, 0}; }
WalkNode terrain_node(std::uint8_t kind) { return {0.0f, 0.0f, 0.0f, 0, 0, 0, kind, 0}; }

TEST(GroundKinds, ModelFloorsKeepTheirKindAndTerrainWithoutTextureIsUnknown) {
    support::data::DataFixture fx;
    auto data = fx.open();
    ASSERT_TRUE(data.ok()) << data.error();
    // Holds no chunks, so no terrain node can find a texture under it.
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
        // The input map is made afresh for each case. Model floors add to the totals line only;
        // terrain nodes also appear in a line for their texture, or for "(none)".
        const WalkMap painted = paint_ground_kinds(row_of(c.cells), no_terrain, (*data)->storage());
        std::vector<std::uint8_t> kinds;
        for (const WalkNode& n : painted.nodes) kinds.push_back(n.kind);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(kind_lines(log.text()), c.lines);
    }
}

// Flat terrain over x 0..1000 whose chunk column t (x from 33.3 t) is painted with texture
// 5000 + t, t = 0..29, read back through the map tile's texture file; a walk map with one terrain
// node in each of t + 1 cells of column t.
class ThirtyTextures : public ::testing::Test {
protected:
    static constexpr std::uint32_t TEXTURES = 30;
    void SetUp() override {
        const support::board::Zone zone =
            support::board::ZoneBuilder().terrain(0.0f, 0.0f, 1000.0f, 34.0f, [](float, float) { return 0.0f; }).build();
        // A copy of the zone's chunks, used twice: to lay out one layer list per chunk in the same
        // order, and to insert the tile again with its textures.
        const auto chunks = *zone.terrain.table->heights.at(1);
        std::vector<std::uint32_t> diffuse;
        for (std::uint32_t t = 0; t < TEXTURES; ++t) diffuse.push_back(5000 + t);
        std::vector<std::vector<support::world::LayerSpec>> layers;
        for (const auto& chunk : chunks) {
            // The chunk key's j falls as x grows, so its negative is the column. The clamp keeps
            // the result a valid index into the 30 textures.
            const auto column = static_cast<std::uint32_t>(std::clamp(-quorvex_render::terrain::chunk_key_of(chunk).j, 0, 29));
            layers.push_back({{column, 0, {}}});
        }
        const auto tex = quorvex_formats::adt::AdtTex::parse(support::world::adt_tex(diffuse, {}, {}, layers), false);
        ASSERT_TRUE(tex.ok());
        terrain_ = zone.terrain;
        // Replaces nothing in the zone itself: terrain_ is the fixture's own copy, and it keeps
        // the same heights while gaining the textures.
        terrain_.insert_tile(1, chunks, *tex, {});

        map_.width = 1000;
        map_.height = 3;
        std::vector<std::uint8_t> used(map_.width * map_.height, 0);
        for (std::uint32_t t = 0; t < TEXTURES; ++t)
            for (std::uint32_t k = 0; k <= t; ++k) {
                // Cells fill ten to a row from 2 yards inside the column: t = 12 takes ten in row
                // 0 and three in row 1. The margin matters because 33.3333 * 12 falls just short
                // of 400 and floors to 399, yet 399 + 2 is inside column 12. The last cell, t = 29
                // and k = 29, is column 977 of row 2, within the 1000 by 3 map.
                const auto col = static_cast<std::uint32_t>(std::floor(33.3333f * static_cast<float>(t))) + 2 + k % 10;
                used[(k / 10) * map_.width + col] = 1;
            }
        map_.offsets = {0};
        for (const std::uint8_t u : used) {
            if (u) map_.nodes.push_back({0.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0});
            // Pushed for empty cells too, whose two offsets are then equal; skipping them would
            // shift the nodes of later cells.
            map_.offsets.push_back(static_cast<std::uint32_t>(map_.nodes.size()));
        }
    }
    quorvex_render::terrain::TerrainHeights terrain_;
    WalkMap map_;
};

TEST_F(ThirtyTextures, OnlyTheTwentyFourCommonestAreListed) {
    support::casc::StorageWriter writer;
    // The bytes are the same in both tests and are no real picture, so the name alone turns the
    // kind into grass.
    for (std::uint32_t t = 0; t < TEXTURES; ++t)
        writer.add(5000 + t, support::casc::bytes_of("blp"), fmt::format("tileset/test/grass{:02}.blp", t));
    auto storage = support::casc::open_storage(writer);
    ASSERT_TRUE(storage.ok()) << storage.error();
    vakle::testing::CaptureLog log;
    const WalkMap painted = paint_ground_kinds(map_, terrain_, *storage->storage);
    std::vector<std::string> want;
    // The decrement comes after the comparison, so t runs from 29 down to 6: 24 lines with counts
    // 30 to 7. The six rarest textures, 21 nodes together, get no line but still count in the
    // total of 1 + 2 + ... + 30 = 465.
    for (std::uint32_t t = TEXTURES; t-- > 6;)
        want.push_back(fmt::format("walk map: ground 3: tileset/test/grass{:02}.blp ({} cells)", t, t + 1));
    want.emplace_back("walk map: ground unknown 0, cobbles 0, path 0, grass 465, sand 0, rock 0, built 0, slabs 0");
    EXPECT_EQ(kind_lines(log.text()), want);
    EXPECT_TRUE(std::all_of(painted.nodes.begin(), painted.nodes.end(), [](const WalkNode& n) { return n.kind == 3; }));
}

TEST_F(ThirtyTextures, WithoutAListfileEveryTerrainNodeIsUnknown) {
    support::casc::StorageWriter writer;
    for (std::uint32_t t = 0; t < TEXTURES; ++t) writer.add(5000 + t, support::casc::bytes_of("blp"));
    auto storage = support::casc::open_storage(writer);
    ASSERT_TRUE(storage.ok()) << storage.error();
    vakle::testing::CaptureLog log;
    WalkMap grass = map_;
    // Starting from grass shows that an old kind is overwritten with 0 when the texture has no
    // name, instead of being kept.
    for (WalkNode& n : grass.nodes) n.kind = 3;
    const WalkMap painted = paint_ground_kinds(grass, terrain_, *storage->storage);
    // All 30 nameless textures fall together into a single "(none)" line.
    EXPECT_EQ(kind_lines(log.text()),
              (std::vector<std::string>{
                  "walk map: ground 0: (none) (465 cells)",
                  "walk map: ground unknown 465, cobbles 0, path 0, grass 0, sand 0, rock 0, built 0, slabs 0"}));
    EXPECT_TRUE(std::all_of(painted.nodes.begin(), painted.nodes.end(), [](const WalkNode& n) { return n.kind == 0; }));
}

}  // namespace
}  // namespace vakle::world
