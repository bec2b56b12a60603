/*
 * Checks floor lookup, water levels and liquid vertices against small worlds with hand-computed
 * results. The floor tests put terrain, collision triangles and water rectangles into their stores
 * and ask for the floors at one point. The water tests fill a WaterLevels table, either directly
 * with rectangles or from building liquids through add_building_water, then read it with level_at
 * and inspect its cells. Building liquids use client axes, which become engine x = -client y and z
 * = -client x. Each test builds its own stores, so the tests do not depend on their order.
 */
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/liquid.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/water.hpp"
#include "support/world.hpp"

using namespace quorvex_render;
using namespace quorvex_render::collision;
using K = FloorKind;

TEST(Floors, StackedSurfacesAtAPoint) {
    // An empty terrain or water value means that none is added. In the results, floors lists every
    // surface with its kind, standable is the single floor to stand on, if there is one, and
    // heights holds only the floors with enough room.
    struct Case {
        const char* name;
        std::optional<float> terrain;
        std::optional<float> water;
        std::vector<std::vector<CollisionTriangle>> parts;
        std::vector<Floor> floors;
        std::optional<float> standable;
        std::vector<float> heights;
    };
    // A floor 0.03 above the terrain merges into it. Head room decides what heights keeps: a
    // ceiling 1 above the terrain or a platform 1.7 above it rules the terrain out, while a deck 4
    // above does not. The platform stays in heights but is not standable, because it is HighAbove.
    // Under water at 5 the terrain at 2 drops out and the pier at 6 takes its place. Without
    // terrain, even a floor at 20 counts as NearTerrain.
    const Case cases[] = {
        {"terrain alone", 10.0f, {}, {}, {{10, K::Terrain}}, 10.0f, {10}},
        {"floor merged into terrain", 10.0f, {}, {fixtures::floor_quad(0, 0, 4, 4, 10.03f)}, {{10, K::Terrain}}, 10.0f, {10}},
        {"bridge deck", 10.0f, {}, {fixtures::floor_quad(0, 0, 4, 4, 14)}, {{10, K::Terrain}, {14, K::HighAbove}}, 10.0f, {10, 14}},
        {"ceiling takes head room", 10.0f, {}, {fixtures::ceiling_quad(0, 0, 4, 4, 11)}, {{10, K::Terrain}}, {}, {}},
        {"platform over terrain", 10.0f, {}, {fixtures::floor_quad(0, 0, 4, 4, 11.7f)},
         {{10, K::Terrain}, {11.7f, K::HighAbove}}, {}, {11.7f}},
        {"pier over water", 2.0f, 5.0f, {fixtures::floor_quad(0, 0, 4, 4, 6)},
         {{2, K::UnderWater}, {6, K::AboveWater}}, 6.0f, {6}},
        {"high floor over water, no terrain", {}, 5.0f, {fixtures::floor_quad(0, 0, 4, 4, 20)}, {{20, K::NearTerrain}}, 20.0f, {20}},
        {"nothing", {}, {}, {}, {}, {}, {}},
        {"floor without terrain", {}, {}, {fixtures::floor_quad(0, 0, 4, 4, 3)}, {{3, K::NearTerrain}}, 3.0f, {3}},
    };
    for (const Case& c : cases) {
        terrain::TerrainHeights t;
        if (c.terrain) fixtures::flat_terrain(t, 1, 0, 0, 33, 33, *c.terrain);
        water::WaterLevels w;
        if (c.water) w.add(5, -10, -10, 10, 10, *c.water);
        StoreHandle s;
        uint64_t e = 1;
        for (const auto& part : c.parts) register_triangles(s, e++, part);
        // x + z = 3 keeps the point off the diagonal x + z = 4 that the two triangles of each quad
        // share, so it falls inside just one of them.
        const float x = 1.3f, z = 1.7f;
        EXPECT_EQ(floors_with_water_at(t, s.get(), w, x, z), c.floors) << c.name;
        EXPECT_EQ(standable_floor(t, s.get(), w, x, z), c.standable) << c.name;
        EXPECT_EQ(floors_at(t, s.get(), w, x, z), c.heights) << c.name;
    }
}

// Heights are compared with the last one kept, not the last one seen. 1.04 is 0.04 above 1.00 and
// merges; 1.08 is again only 0.04 above 1.04, but 0.08 above the kept 1.00, so it stays. Comparing
// neighbours would merge all three.
TEST(Floors, MergeKeepsFirstOfCloseHeights) {
    terrain::TerrainHeights t;
    water::WaterLevels w;
    StoreHandle s;
    register_triangles(s, 1, fixtures::floor_quad(0, 0, 4, 4, 1.00f));
    register_triangles(s, 2, fixtures::floor_quad(0, 0, 4, 4, 1.04f));
    register_triangles(s, 3, fixtures::floor_quad(0, 0, 4, 4, 1.08f));
    const auto floors = floors_with_water_at(t, s.get(), w, 1, 1);
    ASSERT_EQ(floors.size(), 2u);
    EXPECT_FLOAT_EQ(floors[0].height, 1.0f);
    EXPECT_FLOAT_EQ(floors[1].height, 1.08f);
}

TEST(WaterLevels, CellsOwnersAndRemoval) {
    water::WaterLevels w;
    EXPECT_FALSE(w.level_at(0, 0));
    w.add(1, 0, 0, 2, 2, 5);
    EXPECT_EQ(w.level_at(1.9f, 1.9f), 5.0f);
    EXPECT_FALSE(w.level_at(2.0f, 1.0f));  // the 0.001 inset keeps it out of column 1
    // 2.002 less the inset is 2.001, just past the start of column 1 at x = 2, so this owner
    // covers that column too.
    w.add(2, 0, 0, 2.002f, 2, 7);
    EXPECT_EQ(w.level_at(2.0f, 1.0f), 7.0f);
    EXPECT_EQ(w.level_at(1.0f, 1.0f), 7.0f);  // the higher of two owners
    // A copy has to keep its levels when the original changes, so a table shared with a copy must
    // not be edited in place.
    const water::WaterLevels snapshot = w;
    w.remove(2);
    // Owner 1's level comes back, so a cell has to remember the level of each owner and not just
    // the highest.
    EXPECT_EQ(w.level_at(1.0f, 1.0f), 5.0f);
    EXPECT_EQ(snapshot.level_at(1.0f, 1.0f), 7.0f);
    w.remove(2);  // twice: nothing changes
    w.remove(1);
    EXPECT_FALSE(w.level_at(1.0f, 1.0f));
    // Cells without an owner are erased, not kept empty.
    EXPECT_TRUE(w.table->cells.empty());
    w.add(3, -0.5f, 0, -0.1f, 1, 1);
    EXPECT_EQ(w.level_at(-0.5f, 0.5f), 1.0f);
    // Cells are 2 units wide and negative coordinates round down: -0.5 / 2 = -0.25 belongs to
    // column -1. Truncation would put it in column 0, together with small positive x.
    EXPECT_EQ(w.table->cells.begin()->first, (CellKey{-1, 0}));
    w.add(4, 5, 5, 4, 4, 1);  // empty range
    EXPECT_EQ(w.table->by_entity.count(4), 0u);
    w.add(4, -INFINITY, 0, INFINITY, 1, 1);  // refused: far too many cells
    EXPECT_EQ(w.table->by_entity.count(4), 0u);
}

TEST(WaterLevels, BuildingLiquids) {
    quorvex_formats::wmo::WmoLiquid liquid;
    liquid.x_tiles = 2;
    liquid.y_tiles = 1;
    liquid.x_verts = 3;
    liquid.y_verts = 2;
    liquid.base = {0, 0, 3};  // column base, row base, default height
    // Row by row, three vertices to a row. The first tile uses entries 0, 1, 3 and 4, so the NAN
    // at entry 2 touches only the second tile.
    liquid.heights = {1, 2, NAN, 1, 2, 1};
    liquid.tiles = {0x08, 0x0F};
    struct Case {
        const char* name;
        std::vector<uint8_t> tiles;
        std::vector<float> heights;
        std::size_t cells;
        float level;
    };
    // The level of a tile is its highest finite corner, 2 in the first case. With no finite corner
    // it falls back to the default height, base[2] = 3. Tiles marked 0x0F or 0xFF give no water,
    // and neither do tiles without a flag byte.
    const Case cases[] = {
        {"first tile only", {0x08, 0x0F}, {1, 2, NAN, 1, 2, 1}, 9, 2.0f},
        {"no liquid tiles", {0xFF, 0x0F}, {1, 2, 3, 1, 2, 1}, 0, 0},
        {"heights not finite", {0x00, 0x0F}, {NAN, INFINITY, NAN, NAN, NAN, NAN}, 9, 3.0f},
        {"no flag bytes", {}, {1, 2, 3, 1, 2, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        liquid.tiles = c.tiles;
        liquid.heights = c.heights;
        water::WaterLevels w;
        // A null entry stands for a group without liquid and is skipped.
        const quorvex_formats::wmo::WmoLiquid* groups[] = {nullptr, &liquid};
        water::add_building_water(w, 9, groups, glm::mat4(1.0f));
        // The tile covers -4.17 to 0 on both axes. With cells of 2 units and the small inset that
        // is columns -3 to -1 and the same rows, 3 * 3 = 9 cells.
        EXPECT_EQ(w.table->cells.size(), c.cells) << c.name;
        if (c.cells) {
            // Tile (row 0, col 0) spans x from -4.17 to 0 and z from -4.17 to 0.
            EXPECT_EQ(w.level_at(-1, -1), c.level) << c.name;
            // z = -7 is client x 7, inside the second tile, which is marked as having no liquid.
            EXPECT_FALSE(w.level_at(-1, -7)) << c.name;
        }
    }
    // Rotated 45 degrees about the vertical axis: the world box of the rotated tile.
    liquid.tiles = {0x00, 0x0F};
    liquid.heights = {1, 1, 1, 1, 1, 1};
    water::WaterLevels w;
    const quorvex_formats::wmo::WmoLiquid* groups[] = {&liquid};
    // The tile's corners turn to about (0, 0), (-2.95, 2.95), (-2.95, -2.95) and (-5.89, 0). Their
    // box spans x from -5.89 to 0 and z from -2.95 to 2.95, which takes 3 * 4 = 12 cells.
    water::add_building_water(w, 9, groups, glm::rotate(glm::mat4(1.0f), glm::radians(45.0f), glm::vec3(0, 1, 0)));
    EXPECT_EQ(w.level_at(-5.5f, 2.5f), 1.0f);  // inside the box, outside the tile itself
    EXPECT_EQ(w.level_at(-0.5f, -2.5f), 1.0f);
    EXPECT_FALSE(w.level_at(0.5f, 0.5f));
    EXPECT_GT(w.table->cells.size(), 9u);
    water::WaterLevels none;
    water::add_building_water(none, 9, std::span<const quorvex_formats::wmo::WmoLiquid* const>{}, glm::mat4(1.0f));
    EXPECT_TRUE(none.table->cells.empty());
}

TEST(LiquidVertices, TerrainAndBuilding) {
    quorvex_formats::adt::Chunk chunk = fixtures::flat_chunk(0, 0, 3.0f, uint64_t{1} << 63);  // hole at (7, 7)
    quorvex_formats::adt::LiquidInstance inst;
    inst.x = 0;
    inst.y = 0;
    inst.width = 8;
    inst.height = 8;
    // 9 * 9 vertices for 8 * 8 cells, so entry 1 is row 0, column 1.
    std::vector<float> heights(81, 5.0f);
    heights[1] = 2.0f;  // below the ground there
    liquid::LiquidVertices out;
    liquid::liquid_vertex(chunk, inst, heights, 0, 0, out);
    liquid::liquid_vertex(chunk, inst, heights, 0, 1, out);
    liquid::liquid_vertex(chunk, inst, heights, 8, 8, out);  // far corner, over the hole
    liquid::liquid_vertex(chunk, inst, heights, 8, 0, out);  // far edge: sampled 0.01 inside
    ASSERT_EQ(out.depths.size(), 4u);
    // Depth is the liquid height less the ground: 5 - 3 = 2. At the second vertex 2 - 3 is
    // negative and becomes 0, though its position keeps the height 2. Over the hole there is no
    // ground to measure, and the depth is 30.
    EXPECT_FLOAT_EQ(out.depths[0], 2.0f);
    EXPECT_FLOAT_EQ(out.depths[1], 0.0f);
    EXPECT_FLOAT_EQ(out.depths[2], 30.0f);
    EXPECT_FLOAT_EQ(out.depths[3], 2.0f);
    EXPECT_EQ(out.positions[1], glm::vec3(4.1666665f, 2.0f, 0.0f));
    EXPECT_EQ(out.positions[3], glm::vec3(0.0f, 5.0f, 8 * 4.1666665f));

    quorvex_formats::wmo::WmoLiquid b;
    b.x_verts = 2;
    // The vertex index is row * x_verts + column, so (1, 0) reads entry 2. The NAN at entry 1 and
    // the missing entry 3 both take the default height 7.
    b.base = {10, 20, 7};
    b.heights = {1, NAN, 3};
    liquid::LiquidVertices bo;
    liquid::building_liquid_vertex(b, 0, 0, bo);
    liquid::building_liquid_vertex(b, 0, 1, bo);
    liquid::building_liquid_vertex(b, 1, 0, bo);
    liquid::building_liquid_vertex(b, 1, 1, bo);  // beyond the list
    EXPECT_EQ(bo.positions[0], glm::vec3(-20, 1, -10));
    EXPECT_EQ(bo.positions[1].y, 7.0f);
    // Rows of a building liquid advance along client y, which is engine x. In the terrain liquid
    // above, rows move along z instead.
    EXPECT_EQ(bo.positions[2], glm::vec3(-(20 + 4.1666665f), 3, -10));
    EXPECT_EQ(bo.positions[3].y, 7.0f);
    EXPECT_EQ(bo.depths, (std::vector<float>(4, 2.5f)));
}

TEST(WaterLevels, LiquidOfAParsedGroupFile) {
    support::world::WmoGroupSpec file;
    support::world::WmoLiquidSpec liquid;
    liquid.x_verts = 3;
    liquid.y_verts = 2;
    liquid.x_tiles = 2;
    liquid.y_tiles = 1;
    liquid.base = {100, 200, 5};  // corner x (columns), corner y (rows), default height
    liquid.heights = {1, 1, 1, 6, 6, 6};
    liquid.tiles = {0x0F, 0x00};
    file.liquid = liquid;
    const auto group = quorvex_formats::wmo::WmoGroup::parse(support::world::wmo_group(file));
    ASSERT_TRUE(group.ok());
    // The liquid is optional and is dereferenced below, so the test must stop here if it is
    // absent. The pointer in groups refers into the parsed group, which stays alive to the end of
    // the test.
    ASSERT_TRUE(group->liquid);
    water::WaterLevels w;
    const quorvex_formats::wmo::WmoLiquid* groups[] = {&*group->liquid};
    water::add_building_water(w, 3, groups, glm::mat4(1.0f));
    // Only tile (row 0, column 1): client x 104.2 .. 108.3 and y 200 .. 204.2 -> engine
    // x = -y in [-204.2, -200], z = -x in [-108.3, -104.2]; the highest corner is 6.
    EXPECT_EQ(w.level_at(-202, -106), 6.0f);
    // z = -102 is client x 102, in column 0, whose tile is marked as having no liquid.
    EXPECT_FALSE(w.level_at(-202, -102));
    liquid::LiquidVertices v;
    liquid::building_liquid_vertex(*group->liquid, 1, 2, v);
    // Row 1, column 2 is entry 1 * 3 + 2 = 5, whose height is 6.
    EXPECT_EQ(v.positions[0], glm::vec3(-(200 + 4.1666665f), 6, -(100 + 2 * 4.1666665f)));
}
