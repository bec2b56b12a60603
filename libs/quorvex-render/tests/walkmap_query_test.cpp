#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/walkmap.hpp"
#include "quorvex_render/water.hpp"

using namespace quorvex_render;
using namespace quorvex_render::walkmap;

namespace {

// An open flat field of w x h cells at height 0, with optional walls.
WalkMap field(uint32_t w, uint32_t h, const std::vector<std::vector<collision::CollisionTriangle>>& walls = {}) {
    terrain::TerrainHeights t;
    fixtures::flat_terrain(t, 1, 0, 0, static_cast<float>(w) + 1, static_cast<float>(h) + 1, 0.0f);
    collision::WorldCollision c;
    uint64_t e = 1;
    for (const auto& wall : walls) collision::register_triangles(c.store, e++, wall);
    auto m = WalkMap::build(t, c, water::WaterLevels{}, 0, 0, static_cast<float>(w), static_cast<float>(h));
    EXPECT_TRUE(m.ok());
    return std::move(m).value();
}

WalkNode& at(WalkMap& m, int cx, int cz) { return m.nodes[m.cell_range(cx, cz).first]; }

float length(const std::vector<glm::vec3>& r) {
    float sum = 0;
    for (std::size_t i = 1; i < r.size(); ++i) sum += glm::length(r[i] - r[i - 1]);
    return sum;
}

glm::vec3 c(float cx, float cz) { return {cx + 0.5f, 0.0f, cz + 0.5f}; }

}  // namespace

TEST(WalkMapRoute, MazeShortestRouteAndRefusals) {
    // A wall along x = 10 from z = 0 to z = 7.3: the way round passes row 7.
    const WalkMap m = field(20, 10, {fixtures::wall_x(10, 0, 7.3f, -1, 3)});
    const auto route = m.find_route(c(5, 2), c(15, 2), 0.5f, 0, 0, nullptr);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->front(), c(5, 2));
    EXPECT_EQ(route->back(), c(15, 2));
    EXPECT_NEAR(length(*route), 9 * 1.4142135f + 2, 1e-3f);
    for (std::size_t i = 1; i < route->size(); ++i) {
        const glm::vec3 a = (*route)[i - 1], b = (*route)[i];
        EXPECT_LE(std::max(std::fabs(a.x - b.x), std::fabs(a.z - b.z)), 1.0f);
        if ((a.x < 10) != (b.x < 10)) {
            EXPECT_GT(std::min(a.z, b.z), 7.3f);
        }
    }
    // The goal only behind refused positions: none; the goal itself is never offered.
    std::vector<glm::vec3> asked;
    const RejectTest refuse_far_side = [&](glm::vec3 p) {
        asked.push_back(p);
        return p.x > 10;
    };
    EXPECT_FALSE(m.find_route(c(5, 2), c(15, 2), 0.5f, 0, 0, refuse_far_side));
    EXPECT_FALSE(asked.empty());
    for (const glm::vec3& p : asked) EXPECT_NE(p, c(15, 2));
    // Same node: one position, the test never asked.
    asked.clear();
    const auto one = m.find_route({5.2f, 0.3f, 2.9f}, c(5, 2), 0.5f, 1, 1, refuse_far_side);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, std::vector<glm::vec3>{c(5, 2)});
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(m.find_route(c(5, 2), {15.5f, 3.0f, 2.5f}, 0.5f, 0, 0, nullptr));  // no node near the goal
    EXPECT_FALSE(m.find_route({-3, 0, 2}, c(15, 2), 0.5f, 0, 0, nullptr));
}

// Negative step costs (a map put together by hand: a cache file with them does not read) make
// nodes 1 and 2 each other's predecessor and the goal's chain never gets back to the start:
// no route, not one that starts elsewhere.
TEST(WalkMapRoute, ChainThatMissesTheStartIsNoRoute) {
    WalkMap m;
    m.width = 4;
    m.offsets = {0, 1, 2, 3, 4};
    const uint8_t both_ways = (1u << 0) | (1u << 2);
    for (const float roughness : {0.0f, 3.0f, 3.0f, 1e30f}) m.nodes.push_back({.roughness = roughness, .links = both_ways});
    EXPECT_FALSE(m.find_route(c(0, 0), c(3, 0), 0.5f, 0, -1, nullptr));
    // With costs of at least the distance the same map routes along the line.
    const auto route = m.find_route(c(0, 0), c(3, 0), 0.5f, 0, 1, nullptr);
    ASSERT_TRUE(route);
    EXPECT_EQ(*route, (std::vector<glm::vec3>{c(0, 0), c(1, 0), c(2, 0), c(3, 0)}));
}

TEST(WalkMapRoute, PrefersPavedGround) {
    WalkMap m = field(20, 6);
    const auto plain = m.find_route(c(1, 1), c(17, 1), 0.5f, 0, 0, nullptr);
    ASSERT_TRUE(plain);
    for (const glm::vec3& p : *plain) EXPECT_EQ(p.z, 1.5f);
    for (WalkNode& n : m.nodes) n.kind = 3;  // grass everywhere ...
    for (int x = 0; x < 20; ++x) at(m, x, 3).kind = 1;  // ... but a paved path along row 3
    const auto swerve = m.find_route(c(1, 1), c(17, 1), 0.5f, 0, 0, nullptr);
    ASSERT_TRUE(swerve);
    std::size_t on_path = 0;
    for (const glm::vec3& p : *swerve) on_path += p.z == 3.5f ? 1 : 0;
    EXPECT_GT(on_path, 8u);
}

TEST(WalkMapStraight, LinksAlongTheLine) {
    WalkMap m = field(10, 10);
    EXPECT_TRUE(m.straight_walkable(c(2, 2), c(2, 2)));
    EXPECT_FALSE(m.straight_walkable({2.5f, 3.0f, 2.5f}, c(2, 2)));  // no node within 0.8
    EXPECT_TRUE(m.straight_walkable(c(2, 2), c(4, 4)));
    EXPECT_TRUE(m.straight_walkable(c(2, 2), {7.5f, 3.0f, 2.5f}));  // the goal's height is ignored
    EXPECT_FALSE(m.straight_walkable(c(2, 2), {40, 0, 2}));
    EXPECT_FALSE(m.straight_walkable(c(2, 2), {INFINITY, 0, 2}));
    // Through the corner exactly: the diagonal link is needed.
    at(m, 2, 2).links &= static_cast<uint8_t>(~(1u << 4));
    EXPECT_FALSE(m.straight_walkable(c(2, 2), c(4, 4)));
    // Clipping a corner enters the straight neighbour first.
    EXPECT_TRUE(m.straight_walkable(c(2, 2), {3.7f, 0, 3.2f}));
    at(m, 2, 2).links &= static_cast<uint8_t>(~1u);
    EXPECT_FALSE(m.straight_walkable(c(2, 2), {3.7f, 0, 3.2f}));
}

TEST(WalkMapStairs, FlightsLargestFirst) {
    WalkMap m = field(40, 3);
    for (int x = 0; x < 12; ++x) at(m, x, 0).step = 2;
    for (int x = 0; x < 30; ++x) {
        at(m, x, 2).step = 2;
        at(m, x, 2).y = 0.1f * static_cast<float>(x);
    }
    const auto flights = m.stairways();
    ASSERT_EQ(flights.size(), 2u);
    EXPECT_EQ(flights[0].node_count, 30u);
    EXPECT_EQ(flights[0].low, glm::vec3(0.5f, 0.0f, 2.5f));
    EXPECT_EQ(flights[0].high, glm::vec3(29.5f, 0.1f * 29, 2.5f));
    EXPECT_NEAR(flights[0].rise, 2.9f, 1e-5f);
    EXPECT_EQ(flights[1].node_count, 12u);
    EXPECT_EQ(flights[1].rise, 0.0f);
}

TEST(WalkMapGround, LikeGroundRadiusAndPatches) {
    WalkMap m = field(24, 24);
    EXPECT_EQ(m.same_ground_radius({-5, 0, 5}, 10), 0.0f);
    EXPECT_EQ(m.same_ground_radius(c(10, 10), 0.4f), 0.4f);
    for (WalkNode& n : m.nodes) n.clearance = 5;
    EXPECT_EQ(m.same_ground_radius(c(10, 10), 10), 5.0f);
    for (int x = 13; x < 24; ++x)
        for (int z = 0; z < 24; ++z) at(m, x, z).colour = 0x01FFFFFF;
    EXPECT_EQ(m.same_ground_radius(c(10, 10), 10), 2.5f);  // the probe at r = 2.5 reaches x = 13

    EXPECT_EQ(m.ground_patch(c(10, 10), 0.5f, 0), (std::vector<PatchCell>{{10, 10, 0.0f}}));
    const auto patch = m.ground_patch(c(10, 10), 0.5f, 100);
    std::size_t other = 0;
    for (const PatchCell& p : patch) other += p.cx >= 13 ? 1 : 0;
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(patch.size(), 13u * 24u);
    EXPECT_EQ(patch.front(), (PatchCell{10, 10, 0.0f}));
    // A built surface spreads over built and colourless nodes only.
    at(m, 5, 5).colour = NOT_TERRAIN_COLOUR;
    at(m, 6, 5).colour = NOT_TERRAIN_COLOUR;
    at(m, 7, 5).colour = 0;
    const auto built = m.ground_patch(c(5, 5), 0.5f, 100);
    std::set<std::pair<int, int>> cells;
    for (const PatchCell& p : built) cells.insert({p.cx, p.cz});
    EXPECT_EQ(cells, (std::set<std::pair<int, int>>{{5, 5}, {6, 5}, {7, 5}}));
}

TEST(WalkMapGround, OutlineFrames) {
    WalkMap m = field(28, 16);
    for (WalkNode& n : m.nodes) n.colour = 0x01FFFFFF;
    for (int x = 4; x < 24; ++x)
        for (int z = 4; z < 12; ++z) at(m, x, z).colour = 0x01000001;
    const auto frames = m.patch_outline(c(14, 8), 30);
    ASSERT_FALSE(frames.empty());
    const EdgeFrame* bottom = nullptr;
    for (const EdgeFrame& f : frames)
        if (std::fabs(f.position.x - 13.5f) < 1e-4f && std::fabs(f.position.z - 4.0f) < 1e-4f) bottom = &f;
    ASSERT_NE(bottom, nullptr);
    EXPECT_NEAR(bottom->straightness, 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(bottom->tangent.x), 1.0f, 1e-5f);
    EXPECT_NEAR(bottom->normal.z, -1.0f, 1e-5f);
    EXPECT_FALSE(bottom->open);
    for (const EdgeFrame& f : frames) EXPECT_LE(f.straightness, 1.0f);

    // A one-cell-wide strip: the inner cells face both ways and give no outline point; the two
    // ends lie too far apart for a frame.
    WalkMap strip = field(16, 5);
    for (WalkNode& n : strip.nodes) n.colour = 0x01FFFFFF;
    for (int x = 4; x < 9; ++x) at(strip, x, 2).colour = 0x01000001;
    EXPECT_TRUE(strip.patch_outline(c(6, 2), 30).empty());
}

TEST(WalkMapGround, FootprintsAndSpotChecks) {
    WalkMap m = field(24, 24);
    EXPECT_EQ(m.measure_footprint({c(10, 10), {0, 0, 1}}, 3, 3).samples, 49u);
    const Footprint small = m.measure_footprint({c(10, 10), {0, 0, 1}}, 0.2f, 0.2f);
    EXPECT_EQ(small.samples, 4u);
    EXPECT_EQ(small.missing, 0u);
    EXPECT_EQ(small.normal, glm::vec3(0, 1, 0));
    const Footprint off = m.measure_footprint({{0.2f, 0, 0.2f}, {0, 0, 1}}, 3, 3);
    EXPECT_GT(off.missing, 0u);

    SpotLimits limits{3, 3, 0.12f, 0.08f, 0, 1, 0.12f, false};
    const auto fit = m.check_spot({c(10, 10), {0, 0, 1}}, limits);
    ASSERT_TRUE(fit.ok());
    EXPECT_EQ(fit->ground_colour, 0x01808080u);
    EXPECT_EQ(m.check_spot({{0.2f, 0, 0.2f}, {0, 0, 1}}, limits).error(), "not all on ground");

    WalkMap stairs = m;
    at(stairs, 11, 10).step = 2;
    EXPECT_EQ(stairs.check_spot({c(10, 10), {0, 0, 1}}, limits).error(), "on stairs or a step");
    limits.allow_steps = true;
    EXPECT_TRUE(stairs.check_spot({c(10, 10), {0, 0, 1}}, limits).ok());
    limits.allow_steps = false;

    WalkMap rough = m;
    at(rough, 10, 10).roughness = 0.1f;
    EXPECT_EQ(rough.check_spot({c(10, 10), {0, 0, 1}}, limits).error(), "rough ground");

    WalkMap mixed = m;
    for (int x = 10; x < 24; ++x)
        for (int z = 0; z < 24; ++z) at(mixed, x, z).colour = 0x01FFFFFF;
    limits.max_other_ground = 0.2f;
    EXPECT_EQ(mixed.check_spot({c(10, 10), {0, 0, 1}}, limits).error(), "on two kinds of ground");
    limits.max_other_ground = 1;

    // An even 10 degree slope along x.
    WalkMap slope = m;
    const float rise = std::tan(10.0f * 3.14159265f / 180.0f);
    const auto cells = slope.node_cells();
    for (std::size_t i = 0; i < slope.nodes.size(); ++i) slope.nodes[i].y = rise * (static_cast<float>(cells[i].first) + 0.5f);
    const Spot on_slope{{10.5f, rise * 10.5f, 10.5f}, {0, 0, 1}};
    EXPECT_EQ(slope.check_spot(on_slope, limits).error(), "too steep");
    limits.max_tilt = 0;
    EXPECT_EQ(slope.check_spot(on_slope, limits).error(), "not level");
    limits.max_unevenness = 1.0f;
    EXPECT_TRUE(slope.check_spot(on_slope, limits).ok());
}

TEST(WalkMapGround, ClearDepthBehindFootprint) {
    WalkMap m = field(24, 24);
    const Spot spot{c(10, 10), {0, 0, 1}};
    EXPECT_EQ(m.clear_depth(spot, 3, 1, 0), 0.0f);
    EXPECT_EQ(m.clear_depth(spot, 3, 1, 5), 5.0f);
    at(m, 10, 8).clearance = 0.3f;  // the middle lane meets it after two half-unit steps
    EXPECT_NEAR(m.clear_depth(spot, 3, 1, 5), 1.3f, 1e-6f);
    EXPECT_EQ(m.clear_depth({c(10, 1), {0, 0, 1}}, 3, 1, 5), 0.5f);  // a border node's clearance ends every lane
}
