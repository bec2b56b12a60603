#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/walkmap.hpp"
#include "quorvex_render/water.hpp"

using namespace quorvex_render;
using namespace quorvex_render::walkmap;
using collision::CollisionTriangle;

namespace {

struct World {
    terrain::TerrainHeights terrain;
    collision::WorldCollision collision;
    water::WaterLevels water;
    uint64_t next = 1;

    void add(const std::vector<CollisionTriangle>& tris) { collision::register_triangles(collision.store, next++, tris); }
    WalkMap build(float x0, float z0, float x1, float z1) const {
        auto m = WalkMap::build(terrain, collision, water, x0, z0, x1, z1);
        EXPECT_TRUE(m.ok());
        return m.ok() ? std::move(m).value() : WalkMap{};
    }
};

const WalkNode& node(const WalkMap& m, int cx, int cz, std::size_t level = 0) {
    const auto [first, last] = m.cell_range(cx, cz);
    EXPECT_LT(first + level, last) << cx << "," << cz;
    return m.nodes[first + level];
}

std::size_t node_count(const WalkMap& m, int cx, int cz) {
    const auto [first, last] = m.cell_range(cx, cz);
    return last - first;
}

// Building floors in strips along x: strip k covers x in [k, k + 1) at heights[k] (no terrain).
World strips(const std::vector<float>& heights, float depth = 9) {
    World w;
    for (std::size_t k = 0; k < heights.size(); ++k)
        w.add(fixtures::floor_quad(static_cast<float>(k), 0, static_cast<float>(k + 1), depth, heights[k]));
    return w;
}

}  // namespace

TEST(WalkMapBuild, SizeAndRefusals) {
    World w;
    const WalkMap tiny = w.build(3, 4, 3.4f, 4.4f);
    EXPECT_EQ(tiny.width, 1u);
    EXPECT_EQ(tiny.height, 1u);
    EXPECT_EQ(tiny.offsets, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(tiny.cell_centre(0, 0, 0), glm::vec3(3.5f, 0, 4.5f));
    const WalkMap inverted = w.build(5, 5, 1, 1);
    EXPECT_EQ(inverted.width * inverted.height, 1u);
    EXPECT_FALSE(WalkMap::build(w.terrain, w.collision, w.water, 0, 0, INFINITY, 10).ok());
    EXPECT_FALSE(WalkMap::build(w.terrain, w.collision, w.water, NAN, 0, 10, 10).ok());
    const auto huge = WalkMap::build(w.terrain, w.collision, w.water, -1e7f, -1e7f, 1e7f, 1e7f);
    ASSERT_FALSE(huge.ok());
    EXPECT_NE(huge.error().text.find("walk map: "), std::string::npos);
}

TEST(WalkMapBuild, TerrainNodesClearanceAndColours) {
    World w;
    fixtures::flat_terrain(w.terrain, 1, 0, 0, 66, 66, 2.0f);
    const WalkMap m = w.build(0, 0, 30, 30);
    ASSERT_EQ(m.nodes.size(), 900u);
    const WalkNode& corner = node(m, 0, 0);
    EXPECT_EQ(corner.y, 2.0f);
    EXPECT_EQ(corner.surface, 0);
    EXPECT_EQ(corner.kind, 0);
    EXPECT_EQ(corner.colour, 0x01808080u);  // the grey of a chunk without texture layers
    EXPECT_EQ(corner.links, 0x13);          // +x, +z and their diagonal
    EXPECT_EQ(corner.clearance, 0.5f);
    EXPECT_EQ(node(m, 2, 10).clearance, 2.5f);
    EXPECT_NEAR(node(m, 3, 3).clearance, 3.5f, 1e-6f);
    EXPECT_EQ(node(m, 15, 15).clearance, 12.0f);
    EXPECT_EQ(node(m, 15, 15).links, 0xFF);
    EXPECT_EQ(node(m, 15, 15).step, 0);
    EXPECT_EQ(node(m, 15, 15).roughness, 0.0f);
}

TEST(WalkMapBuild, LandingsAndHeadRoomOfLinks) {
    struct Case {
        const char* name;
        std::vector<std::vector<CollisionTriangle>> extra;
        bool linked;
    };
    // Two floors 0.7 apart in cells x = 0 and x = 1 of a 2 x 1 map.
    const Case steep[] = {
        {"no landing", {}, false},
        {"landing 0.35 above the lower floor", {fixtures::floor_quad(0.9f, 0, 1.1f, 1, 0.35f)}, true},
    };
    for (const Case& c : steep) {
        World w;
        w.add(fixtures::floor_quad(0, 0, 0.95f, 1, 0.0f));
        w.add(fixtures::floor_quad(1.05f, 0, 2, 1, 0.7f));
        for (const auto& e : c.extra) w.add(e);
        const WalkMap m = w.build(0, 0, 2, 1);
        EXPECT_EQ((node(m, 0, 0).links & 1) != 0, c.linked) << c.name;
        EXPECT_EQ((node(m, 1, 0).links & 4) != 0, c.linked) << c.name;
    }
    // Obstacles across the link between two level floors at 0.5 and 0.5.
    const Case obstacles[] = {
        {"open", {}, true},
        {"rail 0.4 above", {fixtures::wall_x(1, 0, 1, 0.5f, 0.9f)}, true},
        {"wall 1.0 above", {fixtures::wall_x(1, 0, 1, 0.5f, 1.5f)}, false},
        {"beam 1.2 to 1.5 above", {fixtures::wall_x(1, 0, 1, 1.7f, 2.0f)}, false},
    };
    for (const Case& c : obstacles) {
        World w = strips({0.5f, 0.5f}, 1);
        for (const auto& e : c.extra) w.add(e);
        const WalkMap m = w.build(0, 0, 2, 1);
        EXPECT_EQ((node(m, 0, 0).links & 1) != 0, c.linked) << c.name;
    }
}

TEST(WalkMapBuild, DiagonalNeedsBothStraightSides) {
    // A post in cell (1, 0) blocks the +x side of cell (0, 0); the diagonal to (1, 1) goes too.
    World w;
    w.add(fixtures::floor_quad(0, 0, 2, 2, 0));
    w.add(fixtures::cuboid(1.2f, -0.5f, 0.2f, 1.8f, 3, 0.8f));
    const WalkMap m = w.build(0, 0, 2, 2);
    const WalkNode& n = node(m, 0, 0);
    EXPECT_EQ(n.links & 1, 0);
    EXPECT_EQ(n.links & (1 << 1), 1 << 1);
    EXPECT_EQ(n.links & (1 << 4), 0);
    EXPECT_EQ(node(m, 1, 1).links & (1 << 6), 0);  // its own +z side to (1, 0) is gone with the post
}

TEST(WalkMapBuild, StepClasses) {
    struct Case {
        const char* name;
        std::vector<float> heights;
        std::vector<uint8_t> steps;  // per strip, read on the middle row
    };
    const Case cases[] = {
        {"single step", {0, 0, 0, 0, 0, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, {0, 0, 0, 0, 3, 3, 0, 0, 0, 0}},
        {"treads two cells deep", {0, 0, 0.3f, 0.3f, 0.6f, 0.6f, 0.9f, 0.9f}, {0, 2, 2, 2, 2, 2, 2, 0}},
        {"one step per cell", {0, 0, 0, 0.3f, 0.6f, 0.9f, 1.2f, 1.2f, 1.2f}, {0, 0, 2, 1, 1, 1, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        const World w = strips(c.heights);
        WalkMap m = w.build(0, 0, static_cast<float>(c.heights.size()), 9);
        std::vector<uint8_t> got;
        for (std::size_t k = 0; k < c.heights.size(); ++k) got.push_back(node(m, static_cast<int>(k), 4).step);
        EXPECT_EQ(got, c.steps) << c.name;
        if (std::string(c.name) == "single step") {
            EXPECT_NEAR(node(m, 4, 4).roughness, 0.3f, 1e-6f);
            // The same shape on the terrain is a slope.
            for (WalkNode& n : m.nodes) n.surface = 0;
            m.classify_steps();
            EXPECT_EQ(node(m, 4, 4).step, 1);
            EXPECT_EQ(node(m, 5, 4).step, 1);
        }
    }
}

TEST(WalkMapBuild, FloorsAboveTerrainAndWater) {
    World w;
    fixtures::flat_terrain(w.terrain, 1, 0, 0, 33, 33, 0.0f);
    w.terrain.remove_tile(1);
    // Terrain with a hole in chunk cell (0, 0): x and z in [0, 4.17) have no terrain.
    w.terrain.insert_tile(1, {fixtures::flat_chunk(0, 0, 0.0f, 1)}, {}, {});
    w.add(fixtures::floor_quad(0, 0, 8, 8, 3.0f));  // a building floor above terrain and hole
    w.water.add(77, 6, 0, 8, 8, 2.5f);
    const WalkMap m = w.build(0, 0, 8, 8);
    // Over the hole: only the building floor, class 1 (nothing to refer to).
    ASSERT_EQ(node_count(m, 1, 1), 1u);
    EXPECT_EQ(node(m, 1, 1).surface, 1);
    EXPECT_EQ(node(m, 1, 1).kind, 6);
    EXPECT_EQ(node(m, 1, 1).colour, NOT_TERRAIN_COLOUR);
    // Over terrain: the terrain (head room up to 1.8) and the floor 3 above it, class 3.
    ASSERT_EQ(node_count(m, 5, 5), 2u);
    EXPECT_EQ(node(m, 5, 5, 0).surface, 0);
    EXPECT_EQ(node(m, 5, 5, 1).y, 3.0f);
    EXPECT_EQ(node(m, 5, 5, 1).surface, 3);
    EXPECT_EQ(node(m, 5, 5, 1).kind, 6);
    // Over water: the terrain is under water, the floor 0.5 above it is class 2.
    ASSERT_EQ(node_count(m, 7, 5), 1u);
    EXPECT_EQ(node(m, 7, 5).surface, 2);
}

TEST(WalkMapBuild, WholeMapOfAVillageIsUnchanged) {
    // Bumpy terrain with a hole, two houses (floor slab, walls with a door, roof), an upper floor
    // with stairs up to it, a low beam and a pond: a change to the build that alters any node,
    // link, clearance, roughness, step class or colour alters the cache bytes.
    World w;
    {
        const auto lo = terrain::chunk_key_at(0, 0), hi = terrain::chunk_key_at(65.9f, 65.9f);
        std::vector<quorvex_formats::adt::Chunk> chunks;
        for (int32_t i = hi.i; i <= lo.i; ++i) {
            for (int32_t j = hi.j; j <= lo.j; ++j) {
                auto c = fixtures::flat_chunk(i, j, 1.0f, i == hi.i && j == lo.j ? 0x30ull : 0ull);
                for (std::size_t k = 0; k < c.heights.size(); ++k)
                    c.heights[k] = static_cast<float>((k * 37 + static_cast<std::size_t>(i * 5 + j * 3 + 64)) % 11) * 0.07f;
                chunks.push_back(c);
            }
        }
        w.terrain.insert_tile(1, chunks, {}, {});
    }
    auto house = [&](float x, float z, float g) {
        const float base = g + 0.3f;
        w.add(fixtures::cuboid(x, g - 1, z, x + 12, base, z + 10));
        w.add(fixtures::cuboid(x, base, z, x + 0.4f, base + 4, z + 10));
        w.add(fixtures::cuboid(x + 11.6f, base, z, x + 12, base + 4, z + 10));
        w.add(fixtures::cuboid(x, base, z + 9.6f, x + 12, base + 4, z + 10));
        w.add(fixtures::cuboid(x, base, z, x + 5, base + 4, z + 0.4f));
        w.add(fixtures::cuboid(x + 7, base, z, x + 12, base + 4, z + 0.4f));
        w.add(fixtures::cuboid(x - 0.5f, base + 4, z - 0.5f, x + 12.5f, base + 4.3f, z + 10.5f));
    };
    house(6.0f, 8.0f, 0.4f);
    house(30.5f, 26.25f, 0.2f);
    // An upper floor in the second house, reached by treads 0.3 high from its ground floor.
    w.add(fixtures::floor_quad(31, 31, 42, 36, 2.9f));
    w.add(fixtures::ceiling_quad(31, 31, 42, 36, 2.7f));
    for (int k = 0; k < 7; ++k)
        w.add(fixtures::floor_quad(33.0f + static_cast<float>(k), 29, 34.0f + static_cast<float>(k), 31,
                                   0.8f + 0.3f * static_cast<float>(k)));
    w.add(fixtures::wall_z(48.5f, 44, 54, 1.9f, 2.6f));   // a beam at head height
    w.add(fixtures::floor_quad(46, 2, 58, 6, 1.1f));       // a jetty over the pond
    w.water.add(90, 44, 0, 60, 12, 0.5f);
    const WalkMap m = w.build(0, 0, 60, 60);
    // FNV-1a of the cache bytes, recorded from a build known to follow the rules above.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t b : m.to_bytes()) hash = (hash ^ b) * 0x100000001b3ull;
    std::size_t links = 0, upper = 0;
    for (const WalkNode& n : m.nodes) {
        links += static_cast<std::size_t>(std::popcount(n.links));
        upper += n.y > 2.5f;
    }
    EXPECT_EQ(m.nodes.size(), 3844u);
    EXPECT_EQ(links, 28823u);
    EXPECT_EQ(upper, 313u);
    EXPECT_EQ(hash, 16820459864048763247ull);
}
