// The tables a built tile fills: terrain water by its cell rule, and the ground queries at holes,
// chunk borders and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "fixtures.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/water.hpp"
#include "tile_fixture.hpp"

namespace quorvex_render {
namespace {

using namespace tile_test;
constexpr float S = 4.1666665f;

// Chunk record 0 at client corner (100, 200) with one 2 x 1 instance at cell (1, 2) whose corner
// heights are 1 2 1 / 3 1 1 (rows of three).
adt::AdtRoot wet_tile(std::vector<uint8_t> exists = {1, 1}, uint16_t object = 0) {
    adt::AdtRoot root;
    root.chunks = {chunk_at(100.0f, 200.0f, 0.0f)};
    adt::LiquidInstance l;
    l.chunk = 0;
    l.liquid_object = object;
    l.x = 1;
    l.y = 2;
    l.width = 2;
    l.height = 1;
    l.min_height = 1.0f;
    l.max_height = 3.0f;
    l.exists = std::move(exists);
    l.vertex_heights = std::vector<float>{1, 2, 1, 3, 1, 1};
    root.liquids = {l};
    return root;
}

// The centre of cell (row k, column l) of the instance above.
glm::vec2 cell_centre(int k, int l) {
    return {-(200.0f - (1 + l + 0.5f) * S), -(100.0f - (2 + k + 0.5f) * S)};
}

TEST(TerrainWater, HighestCornerOfEachPresentCell) {
    struct Case {
        const char* name;
        adt::AdtRoot root;
        water::LiquidFormats formats;
        std::optional<float> cell0, cell1;
    };
    adt::AdtRoot elsewhere = wet_tile();
    elsewhere.liquids[0].chunk = 5;  // no chunk record 5
    const Case cases[] = {
        {"both cells", wet_tile(), {}, 3.0f, 2.0f},
        {"second cell absent", wet_tile({1, 0}), {}, 3.0f, std::nullopt},
        {"format 2 keeps the minimum", wet_tile({1, 1}, 50), {{{50, 0}, 2}}, 1.0f, 1.0f},
        {"no chunk record", elsewhere, {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        water::WaterLevels w;
        water::add_tile_water(w, 77, c.root, c.formats);
        const glm::vec2 p0 = cell_centre(0, 0), p1 = cell_centre(0, 1);
        EXPECT_EQ(w.level_at(p0.x, p0.y), c.cell0);
        EXPECT_EQ(w.level_at(p1.x, p1.y), c.cell1);
        const glm::vec2 outside = cell_centre(1, 0);
        EXPECT_FALSE(w.level_at(outside.x, outside.y + 2.5f));
        w.remove_owner(77);
        EXPECT_TRUE(w.table->cells.empty());
    }
    // Each cell's rectangle covers only its own two-unit cells: -195.83 .. -191.67 in x.
    water::WaterLevels w;
    water::add_tile_water(w, 1, wet_tile({1, 0}), {});
    EXPECT_EQ(w.level_at(-195.8f, cell_centre(0, 0).y), 3.0f);
    EXPECT_EQ(w.level_at(-191.7f, cell_centre(0, 0).y), 3.0f);
    EXPECT_FALSE(w.level_at(-190.0f, cell_centre(0, 0).y));
    EXPECT_FALSE(w.table->by_entity.at(1).empty());
}

TEST(TerrainWater, NonFiniteOrHugeChunksAddNothing) {
    const float positions[][2] = {{NAN, 200.0f}, {100.0f, INFINITY}, {-INFINITY, 0.0f}, {1e30f, 0.0f}, {0.0f, -5e9f}};
    for (const auto& p : positions) {
        SCOPED_TRACE(std::to_string(p[0]) + " " + std::to_string(p[1]));
        adt::AdtRoot root = wet_tile();
        root.chunks[0].position = {p[0], p[1], 0.0f};
        water::WaterLevels w;
        water::add_tile_water(w, 9, root, {});
        EXPECT_TRUE(w.table->cells.empty());
        EXPECT_FALSE(w.level_at(0, 0));
        EXPECT_EQ(w.table->by_entity.count(9), 0u);
    }
}

TEST(GroundQueries, HolesBordersAndNaN) {
    using namespace terrain;
    TerrainHeights t;
    // Chunk (0, 0) covers x, z in [0, 33.3) at 10; chunk (0, -1) beside it in x is all holes.
    t.insert_tile(1, {fixtures::flat_chunk(0, 0, 10.0f), fixtures::flat_chunk(0, -1, 20.0f, ~uint64_t{0})}, {}, {});
    struct Case {
        const char* name;
        float x, z;
        std::optional<float> height;
    };
    const Case cases[] = {
        {"inside the hole chunk", 40.0f, 5.0f, std::nullopt},
        {"on the border the neighbour answers", 33.333332f, 5.0f, 10.0f},
        {"own chunk", 20.0f, 20.0f, 10.0f},
        {"NaN", NAN, NAN, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ground_height(t, c.x, c.z), c.height) << c.name;
    // NaN falls into key (0, 0) and cell (0, 0) of its ground record.
    EXPECT_EQ(ground_layer_at(t, NAN, NAN), (Colour{128, 128, 128}));
    EXPECT_FALSE(texture_at(t, NAN, NAN));  // layer 0 has no texture
    EXPECT_EQ(ground_layer_at(t, 40.0f, 5.0f), (Colour{128, 128, 128}));  // the hole keeps its record
}

}  // namespace
}  // namespace quorvex_render
