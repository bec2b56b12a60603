#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <tuple>
#include <thread>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/pathfinding.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"

using namespace quorvex_render;
using namespace quorvex_render::pathfinding;
using fixtures::floor_quad;
using fixtures::wall_x;
using fixtures::wall_z;

namespace {

struct World {
    terrain::TerrainHeights terrain;
    collision::StoreHandle collision;
    NavGrid grid;
    uint64_t next = 1;

    World() { fixtures::flat_terrain(terrain, 1, 0, 0, 100, 100, 0.0f); }
    uint64_t add(const std::vector<collision::CollisionTriangle>& tris) {
        collision::register_triangles(collision, next, tris);
        return next++;
    }
    SearchContext context() const { return SearchContext{terrain, collision, grid.cache, {}}; }
    std::vector<float> floors(int32_t x, int32_t z) const {
        const NavChunk c = build_chunk(terrain, collision.get(), x >> 5, z >> 5);
        const auto nodes = cell_nodes(c, static_cast<uint32_t>((x & 31) | (z & 31) << 5));
        std::vector<float> out;
        for (const NavNode& n : *nodes) out.push_back(n.height);
        return out;
    }
    NavNode node(int32_t x, int32_t z, std::size_t level = 0) const {
        const NavChunk c = build_chunk(terrain, collision.get(), x >> 5, z >> 5);
        return (*cell_nodes(c, static_cast<uint32_t>((x & 31) | (z & 31) << 5)))[level];
    }
};

float path_length(glm::vec3 from, const std::vector<glm::vec3>& path) {
    float sum = 0;
    for (const glm::vec3& p : path) {
        sum += glm::length(p - from);
        from = p;
    }
    return sum;
}

}  // namespace

TEST(NavGrid, FloorsUnderOverhangsAndMerging) {
    struct Case {
        const char* name;
        std::vector<std::vector<collision::CollisionTriangle>> parts;
        std::vector<float> floors;
    };
    const Case cases[] = {
        {"open terrain", {}, {0.0f}},
        {"overhang 1.7 high", {fixtures::ceiling_quad(8, 8, 12, 12, 1.7f)}, {1.7f}},
        {"overhang 1.85 high", {fixtures::ceiling_quad(8, 8, 12, 12, 1.85f)}, {0.0f, 1.85f}},
        {"floors 0.3 apart merge into the upper", {floor_quad(8, 8, 12, 12, 0.3f)}, {0.3f}},
        {"0.31 apart stay two surfaces", {floor_quad(8, 8, 12, 12, 0.31f), floor_quad(8, 8, 12, 12, 2.5f)}, {0.31f, 2.5f}},
        // A steep plate (not a surface itself) crossing the head room at 1.0.
        {"a plate through the head room", {{{{10.1f, 0.0f, 9}, {10.9f, 2.0f, 9}, {10.5f, 1.0f, 12}}}}, {}},
    };
    for (const Case& c : cases) {
        World w;
        for (const auto& p : c.parts) w.add(p);
        EXPECT_EQ(w.floors(10, 10), c.floors) << c.name;
    }
}

TEST(NavGrid, LinksStepsAndWalls) {
    World open;
    EXPECT_EQ(open.node(10, 10).links, (std::array<uint8_t, 8>{1, 1, 1, 1, 1, 1, 1, 1}));
    // A platform in the +x neighbour: 1.5 higher it is linked only with a step at the midpoint;
    // 2.1 higher never (the link goes to the ground under it, level 0, which has room there).
    struct Case {
        const char* name;
        float height;
        bool step;
        uint8_t link;
    };
    const Case cases[] = {{"1.5 higher, no step", 1.5f, false, 0},
                          {"1.5 higher with a step", 1.5f, true, 1},
                          {"2.1 higher with a step", 2.1f, true, 1},
                          {"0.9 higher", 0.9f, false, 1}};
    for (const Case& c : cases) {
        World w;
        w.add(floor_quad(11, 0, 12, 31, c.height));
        if (c.step) w.add(floor_quad(10.9f, 0, 11.1f, 31, c.height / 2));
        EXPECT_EQ(w.node(10, 10).links[0], c.link) << c.name;
    }
    World high;
    high.add(floor_quad(11, 0, 12, 31, 2.1f));
    high.add(floor_quad(10.9f, 0, 11.1f, 31, 1.05f));
    EXPECT_EQ(high.floors(11, 10), (std::vector<float>{0.0f, 2.1f}));
    World walled;
    walled.add(wall_x(11, 0, 32, 0, 3));
    const NavNode n = walled.node(10, 10);
    EXPECT_EQ(n.links[0], 0);  // +x
    EXPECT_EQ(n.links[4], 0);  // +x +z
    EXPECT_EQ(n.links[1], 1);  // -x
    // Diagonals need no free straight cells: a post only in the +x cell leaves (+1, +1) open.
    World post;
    post.add(fixtures::cuboid(11.3f, -0.5f, 10.3f, 11.7f, 3, 10.7f));
    EXPECT_EQ(post.node(10, 10).links[0], 0);
    EXPECT_EQ(post.node(10, 10).links[4], 1);
}

TEST(NavGrid, NodeLookupAndNegativeCells) {
    World w;
    fixtures::flat_terrain(w.terrain, 2, -40, -40, 0, 40, 0.0f);
    EXPECT_EQ(chunk_of_cell(-1, 0), (CellKey{-1, 0}));
    EXPECT_EQ(chunk_of_cell(-33, 64), (CellKey{-2, 2}));
    SearchContext ctx = w.context();
    EXPECT_EQ(node_at(ctx, {-0.5f, 0, 3.2f}), (NavNodeRef{-1, 3, 0}));
    const auto chunk = NavGrid::chunk(ctx, -1, 0);
    EXPECT_EQ(cell_nodes(*chunk, 31 | 3 << 5)->size(), 1u);
    EXPECT_FALSE(cell_nodes(*chunk, 1024));
    w.add(floor_quad(4, 4, 6, 6, 3.0f));
    SearchContext fresh = w.context();
    EXPECT_EQ(node_at(fresh, {4.5f, 2.5f, 4.5f})->level, 1u);  // the closer of two floors
    EXPECT_EQ(node_at(fresh, {4.5f, 1.4f, 4.5f})->level, 0u);
    EXPECT_FALSE(node_at(fresh, {500, 0, 500}));
}

TEST(NavGrid, CacheStampsAndLimit) {
    World w;
    {
        SearchContext ctx = w.context();
        NavGrid::chunk(ctx, 0, 0);
    }
    EXPECT_EQ(cached_blocks(w.grid.cache), 1u);
    auto cached = [&] { return w.grid.cache->chunks.at(CellKey{0, 0}).chunk; };
    const auto first = cached();
    {
        SearchContext ctx = w.context();
        EXPECT_EQ(NavGrid::chunk(ctx, 0, 0), first);  // unchanged: shared
    }
    w.add(floor_quad(60, 60, 61, 61, 5));  // far away: still valid
    {
        SearchContext ctx = w.context();
        EXPECT_EQ(NavGrid::chunk(ctx, 0, 0), first);
    }
    w.add(floor_quad(33, 10, 33.5f, 11, 5));  // inside the 36 x 36 footprint, outside the chunk
    {
        SearchContext ctx = w.context();
        EXPECT_NE(NavGrid::chunk(ctx, 0, 0), first);
    }
    // The 2049th distinct chunk empties the cache before it is stored.
    World empty;
    empty.terrain = terrain::TerrainHeights{};
    SearchContext ctx = empty.context();
    for (int32_t i = 0; i < 2048; ++i) NavGrid::chunk(ctx, i, 100);
    EXPECT_EQ(cached_blocks(empty.grid.cache), 2048u);
    NavGrid::chunk(ctx, 5000, 100);
    EXPECT_EQ(cached_blocks(empty.grid.cache), 1u);
}

TEST(StepBetween, Reasons) {
    World w;
    w.terrain.insert_tile(2, {fixtures::flat_chunk(0, -1, 1.2f)}, {}, {});  // x from 33.3 to 66.7 at 1.2
    w.add(wall_x(7, 0, 10, 0, 3));
    w.add(fixtures::ceiling_quad(6, 12, 8, 14, 1.5f));
    w.add(floor_quad(20, 20, 24, 24, 0.8f));
    struct Case {
        glm::vec3 from, to;
        const char* reason;  // null: the walk succeeds
        glm::vec3 point;
    };
    const Case cases[] = {
        {{5, 0, 20}, {9, 0, 20}, nullptr, {}},
        {{5, 0, 20}, {5, 0, 20}, nullptr, {}},
        {{5, 0, 5}, {9, 0, 5}, "wall", {7, 0, 5}},
        {{5, 0, 13}, {9, 0, 13}, "low head room", {6, 0, 13}},
        {{30, 0, 20}, {36, 0, 20}, "step too high", {33.5f, 1.2f, 20}},
        {{5, 0, 20}, {5, 0, -3}, "no ground", {5, 0, -0.5f}},
        {{5, 0, 30}, {9, 3, 30}, "ends on another level", {9, 0, 30}},
        {{18, 0, 22}, {22, 0.8f, 22}, nullptr, {}},  // up a 0.8 platform
    };
    for (const Case& c : cases) {
        const auto r = step_between(w.terrain, w.collision.get(), c.from, c.to);
        if (!c.reason) {
            EXPECT_TRUE(r.ok()) << c.to.x << " " << (r.ok() ? "" : r.error().reason);
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.reason;
        EXPECT_EQ(r.error().reason, c.reason);
        EXPECT_NEAR(r.error().point.x, c.point.x, 1e-4f) << c.reason;
        EXPECT_NEAR(r.error().point.y, c.point.y, 1e-4f) << c.reason;
        EXPECT_NEAR(r.error().point.z, c.point.z, 1e-4f) << c.reason;
    }
}

TEST(FindPath, DirectWallsRoomsAndSameCell) {
    World w;
    // Open ground within 80: the goal alone, no chunk built.
    const auto direct = find_path(w.terrain, w.collision, w.grid.cache, {10, 0, 10}, {60, 0, 10});
    ASSERT_TRUE(direct);
    EXPECT_EQ(*direct, std::vector<glm::vec3>{glm::vec3(60, 0, 10)});
    EXPECT_EQ(cached_blocks(w.grid.cache), 0u);

    // Behind a wall along x = 35 from z = 0 to z = 40: round its end, ending exactly at the goal.
    w.add(wall_x(35, -1, 40, -1, 4));
    const glm::vec3 from(20.5f, 0, 10.5f), goal(50.5f, 0, 10.5f);
    const auto around = find_path(w.terrain, w.collision, w.grid.cache, from, goal);
    ASSERT_TRUE(around);
    EXPECT_EQ(around->back(), goal);
    ASSERT_GE(around->size(), 2u);
    glm::vec3 at = from;
    for (const glm::vec3& p : *around) {
        EXPECT_TRUE(step_between(w.terrain, w.collision.get(), at, p).ok());
        at = p;
    }
    // The shortest way round the wall's end (z = 40) is about 2 x sqrt(15^2 + 29.5^2) = 66.2.
    EXPECT_LT(path_length(from, *around), 72.0f);
    EXPECT_GT(path_length(from, *around), 66.0f);
    EXPECT_GT(cached_blocks(w.grid.cache), 0u);

    // A goal inside a closed room: the path ends at the reachable cell nearest to it by the
    // heuristic, just outside the far wall (5 cells away; the near wall's outside is 6 away).
    World room;
    room.add(fixtures::cuboid(40, -1, 40, 41, 4, 50));
    room.add(fixtures::cuboid(49, -1, 40, 50, 4, 50));
    room.add(fixtures::cuboid(41, -1, 40, 49, 4, 41));
    room.add(fixtures::cuboid(41, -1, 49, 49, 4, 50));
    const auto missed = find_path(room.terrain, room.collision, room.grid.cache, {20.5f, 0, 45.5f}, {45.5f, 0, 45.5f});
    ASSERT_TRUE(missed);
    const glm::vec3 end = missed->back();
    EXPECT_EQ(end, glm::vec3(45.5f, 0, 50.5f));

    // Start and goal in one cell, not in straight sight: none.
    World cell;
    cell.add(wall_x(10.5f, 9, 12, -1, 3));
    EXPECT_FALSE(find_path(cell.terrain, cell.collision, cell.grid.cache, {10.2f, 0, 10.5f}, {10.8f, 0, 10.5f}));
    // No grid node at the goal: none.
    EXPECT_FALSE(find_path(cell.terrain, cell.collision, cell.grid.cache, {10.2f, 0, 10.5f}, {500, 0, 500}));
}

// The shortening scans the points in order and stops a run at the first point its anchor does
// not walk to, even where a later one is in reach again (walks along a path need not stop at one
// place and stay stopped). Points at x = 1 ... 6; `from` at x = 0; the pairs (anchor x, point x)
// that do not walk.
TEST(FindPath, ShorteningStopsAtTheFirstPointNotReached) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> blocked;
        std::vector<int> emitted;
    };
    const Case cases[] = {
        {"every point in reach: the last", {}, {6}},
        {"in reach again after a gap: the point before the gap", {{0, 3}}, {2, 6}},
        {"a gap from the new anchor too", {{0, 3}, {2, 5}}, {2, 4, 6}},
        {"the first point out of reach is kept as it is", {{0, 1}}, {1, 6}},
        {"nothing walks: every point", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}, {1, 2, 3, 4, 5, 6}},
        {"the last point out of reach", {{0, 6}}, {5, 6}},
    };
    std::vector<glm::vec3> points;
    for (int x = 1; x <= 6; ++x) points.emplace_back(static_cast<float>(x), 0.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> asked;
        const auto walks = [&](glm::vec3 a, glm::vec3 b) {
            const std::pair<int, int> pair{static_cast<int>(a.x), static_cast<int>(b.x)};
            asked.push_back(pair);
            return std::find(c.blocked.begin(), c.blocked.end(), pair) == c.blocked.end();
        };
        std::vector<int> emitted;
        for (const glm::vec3& p : shorten_path(glm::vec3(0.0f), points, walks)) emitted.push_back(static_cast<int>(p.x));
        EXPECT_EQ(emitted, c.emitted);
        EXPECT_EQ(asked.size(), points.size());  // one walk per point
    }
    EXPECT_TRUE(shorten_path(glm::vec3(0.0f), {}, [](glm::vec3, glm::vec3) { return true; }).empty());
}

namespace {

// Worlds of 200 x 200 yards for comparing the walk prover and the shortening with the walks.
struct ProofWorld {
    const char* name;
    std::unique_ptr<World> world;
    std::vector<std::pair<glm::vec3, glm::vec3>> walks = {};  // walks asked besides the random ones
};

float gentle_hills(float x, float z) {
    return 3.0f * std::sin(x * 0.013f) * std::cos(z * 0.017f) + 0.8f * std::sin(x * 0.05f + z * 0.03f);
}

// A house of 12 x 10 yards on the ground at (x, z): a floor slab, four walls with a door gap in the
// south one, and a roof.
void add_house(World& w, float x, float z) {
    const float g = terrain::ground_height(w.terrain, x + 6, z + 5).value_or(0.0f);
    const float base = g + 0.3f, top = base + 4.0f;
    w.add(fixtures::cuboid(x, g - 1, z, x + 12, base, z + 10));
    w.add(fixtures::cuboid(x, base, z, x + 0.4f, top, z + 10));
    w.add(fixtures::cuboid(x + 11.6f, base, z, x + 12, top, z + 10));
    w.add(fixtures::cuboid(x, base, z + 9.6f, x + 12, top, z + 10));
    w.add(fixtures::cuboid(x, base, z, x + 5, top, z + 0.4f));
    w.add(fixtures::cuboid(x + 7, base, z, x + 12, top, z + 0.4f));
    w.add(fixtures::cuboid(x - 0.5f, top, z - 0.5f, x + 12.5f, top + 0.3f, z + 10.5f));
}

std::vector<ProofWorld> proof_worlds() {
    std::vector<ProofWorld> out;
    auto shaped = [&](const char* name, auto shape) -> World& {
        out.push_back({name, std::make_unique<World>()});
        fixtures::shaped_terrain(out.back().world->terrain, 1, 0, 0, 200, 200, shape);
        return *out.back().world;
    };
    shaped("gentle hills", gentle_hills);
    // Slopes on both sides of the steepest a run may skip (a rise of a unit over half a unit).
    shaped("steep slopes", [](float x, float z) { return 33.0f * std::sin(x * 0.058f) + 4.0f * std::sin(z * 0.1f); });
    // A basin with a bank that rises two units a unit, and one that rises three.
    shaped("water basin", [](float x, float z) {
        const float r = std::hypot(x - 100.0f, z - 100.0f);
        const float bank = x < 100.0f ? 2.0f : 3.0f;
        return r < 40.0f ? -8.0f : std::min(0.0f, -8.0f + bank * (r - 40.0f));
    });
    World& houses = shaped("houses on hills", gentle_hills);
    for (const auto& [x, z] : {std::pair{20.0f, 30.0f}, {70.0f, 40.0f}, {120.0f, 25.0f}, {160.0f, 80.0f}, {40.0f, 120.0f},
                              {95.0f, 95.0f}, {140.0f, 150.0f}, {60.0f, 170.0f}})
        add_house(houses, x, z);
    // Flat chunks at their own heights: steps at the chunk edges of 0.6 (walked) and 1.4 (not), some
    // chunks with holes, one missing, some whose grid is shifted off their key's range (leaving a
    // strip with no ground), and free walls, walked along at distances in and out of the probes'
    // reach.
    out.push_back({"terraces, holes and walls", std::make_unique<World>()});
    World& terraces = *out.back().world;
    std::vector<quorvex_formats::adt::Chunk> chunks;
    const auto lo = terrain::chunk_key_at(0, 0), hi = terrain::chunk_key_at(199.9f, 199.9f);
    for (int32_t i = hi.i; i <= lo.i; ++i) {
        for (int32_t j = hi.j; j <= lo.j; ++j) {
            if (i == -3 && j == -2) continue;
            const float height = 0.6f * static_cast<float>(i % 3) + 1.4f * static_cast<float>(j % 2);
            const uint64_t holes = (i + j) % 4 == 0 ? 0x0000001818000000ull : 0;
            chunks.push_back(fixtures::flat_chunk(i, j, height, holes));
            if ((i - j) % 3 == 0) {
                chunks.back().position[0] += 0.3f;
                chunks.back().position[1] -= 0.25f;
            }
        }
    }
    terraces.terrain.remove_tile(1);
    terraces.terrain.insert_tile(1, chunks, {}, {});
    // Walls on collision-cell edges, and walks that end short of them in the cells before: the walk's
    // probes reach 0.4 past its end.
    terraces.add(wall_x(52, 5, 30, -5, 5));
    terraces.add(wall_z(140, 100, 130, -5, 5));
    // A wall piece a unit wide, whose own box is small, and walks that end just inside and just out
    // of the probes' reach of it.
    terraces.add(wall_x(68, 59.5f, 60.5f, -5, 5));
    for (const float d : {0.1f, 0.25f, 0.33f, 0.38f, 0.42f, 0.45f, 0.7f, 1.0f, 1.3f}) {
        out.back().walks.push_back({{36, 0, 12}, {52 - d, 0, 12}});
        out.back().walks.push_back({{110, 0, 135}, {110, 0, 140 - d}});
        out.back().walks.push_back({{50, 0, 60}, {68 - d, 0, 60}});
    }
    return out;
}

float ground_or_zero(const World& w, float x, float z) { return terrain::ground_height(w.terrain, x, z).value_or(0.0f); }

}  // namespace

// The walk prover answers as `step_between` does: walks of up to 80 in every direction over hills,
// steep slopes, banks, terraces with chunk-edge steps, holes, a missing chunk, shifted chunks and
// houses, from and to points on the ground and off it, and walks that end short of walls.
TEST(FindPath, ProvedWalksAnswerAsTheWalk) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(5.0f, 195.0f), angle(0.0f, 6.2831855f), length(0.0f, 80.0f);
    // Starts off the ground by up to a unit and past it, where a first step on a slope passes or not.
    const float from_offsets[] = {0.0f, 0.0f, 0.0f, 0.6f, -0.9f, 1.3f, 0.97f, -0.99f};
    const float to_offsets[] = {0.0f, 0.0f, 0.0f, 0.8f, -1.2f};
    for (ProofWorld& pw : proof_worlds()) {
        SCOPED_TRACE(pw.name);
        const World& w = *pw.world;
        WalkProver prover(w.terrain, w.collision.get());
        uint32_t walked = 0, refused = 0;
        constexpr uint32_t WALKS = 1500;
        for (uint32_t n = 0; n < WALKS + pw.walks.size(); ++n) {
            glm::vec3 from, to;
            if (n < WALKS) {
                const float x = pos(rng), z = pos(rng), a = angle(rng), l = length(rng);
                const float tx = std::clamp(x + std::cos(a) * l, 0.5f, 199.5f);
                const float tz = std::clamp(z + std::sin(a) * l, 0.5f, 199.5f);
                from = glm::vec3(x, ground_or_zero(w, x, z) + from_offsets[n % 8], z);
                to = glm::vec3(tx, ground_or_zero(w, tx, tz) + to_offsets[n % 5], tz);
            } else {
                std::tie(from, to) = pw.walks[n - WALKS];
                from.y = ground_or_zero(w, from.x, from.z);
                to.y = ground_or_zero(w, to.x, to.z);
            }
            const bool walks = step_between(w.terrain, w.collision.get(), from, to).ok();
            (walks ? walked : refused) += 1;
            ASSERT_EQ(prover.walks(from, to), walks) << from.x << ' ' << from.y << ' ' << from.z << " -> " << to.x << ' '
                                                     << to.y << ' ' << to.z;
        }
        EXPECT_GT(walked, 0u);
        EXPECT_GT(refused, 0u);
    }
}

// `find_path`'s shortening gives the points of the linear scan by `step_between`, route for route.
TEST(FindPath, ShortenedRoutesAreTheLinearScans) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> pos(5.0f, 195.0f);
    for (ProofWorld& pw : proof_worlds()) {
        SCOPED_TRACE(pw.name);
        const World& w = *pw.world;
        uint32_t compared = 0;
        for (uint32_t n = 0; n < 40; ++n) {
            const float x = pos(rng), z = pos(rng), gx = pos(rng), gz = pos(rng);
            const glm::vec3 from(x, ground_or_zero(w, x, z), z), goal(gx, ground_or_zero(w, gx, gz), gz);
            const auto points = grid_path(w.terrain, w.collision, w.grid.cache, from, goal);
            if (!points) continue;
            ++compared;
            const auto scan = shorten_path(from, *points, [&](glm::vec3 a, glm::vec3 b) {
                return glm::length(b - a) <= 80.0f && step_between(w.terrain, w.collision.get(), a, b).ok();
            });
            ASSERT_EQ(shorten_walks(w.terrain, w.collision.get(), from, *points), scan)
                << from.x << ' ' << from.z << " -> " << goal.x << ' ' << goal.z;
        }
        EXPECT_GE(compared, 20u);
    }
}

TEST(PathTasks, CollectReplaceAndDrop) {
    World w;
    w.add(wall_x(35, -1, 40, -1, 4));
    units::Unit unit;
    const auto walk_to = [&](glm::vec3 goal) { unit.mode = units::UnitMode::path(units::GAIT_WALK, goal); };
    const auto goal = [&] { return std::get<units::UnitMode::Path>(unit.mode.value).goal; };
    std::optional<units::PathTask> task;
    auto settle = [&] {
        for (int i = 0; i < 12000 && task && !task->task.is_finished(); ++i)  // up to a minute on a loaded machine
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // A request outside path mode is cleared and starts nothing.
    unit.path_requested = true;
    units::update_path_task(task, unit, {20.5f, 0, 10.5f}, w.terrain, w.collision, w.grid.cache);
    EXPECT_FALSE(unit.path_requested);
    EXPECT_FALSE(task);

    walk_to({50.5f, 0, 10.5f});
    unit.path_requested = true;
    units::update_path_task(task, unit, {20.5f, 0, 10.5f}, w.terrain, w.collision, w.grid.cache);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->goal, goal());
    settle();
    units::update_path_task(task, unit, {20.5f, 0, 10.5f}, w.terrain, w.collision, w.grid.cache);
    EXPECT_FALSE(task);
    ASSERT_FALSE(unit.path.empty());
    EXPECT_EQ(unit.path.back(), goal());
    EXPECT_GT(unit.path.size(), 1u);

    // A newer request replaces the running search; a result for an old goal is dropped.
    unit.path = {};
    unit.path_requested = true;
    units::update_path_task(task, unit, {20.5f, 0, 10.5f}, w.terrain, w.collision, w.grid.cache);
    walk_to({22.5f, 0, 12.5f});
    unit.path_requested = true;
    units::update_path_task(task, unit, {20.5f, 0, 10.5f}, w.terrain, w.collision, w.grid.cache);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->goal, goal());
    settle();
    walk_to({1, 0, 1});  // the unit changed its mind meanwhile
    units::update_path_task(task, unit, {20.5f, 0, 10.5f}, w.terrain, w.collision, w.grid.cache);
    EXPECT_FALSE(task);
    EXPECT_TRUE(unit.path.empty());

    // No path at all: the goal alone.
    walk_to({900, 0, 900});
    unit.path_requested = true;
    units::update_path_task(task, unit, {20.5f, 0, 10.5f}, w.terrain, w.collision, w.grid.cache);
    settle();
    units::update_path_task(task, unit, {20.5f, 0, 10.5f}, w.terrain, w.collision, w.grid.cache);
    EXPECT_EQ(unit.path, std::vector<glm::vec3>{goal()});
}

TEST(NavGrid, DebugLinesFromCachedChunksOnly) {
    World w;
    w.add(fixtures::cuboid(13, -1, 13, 16, 0.5f, 16));  // raises cells 13..15 by 0.5: still linked
    w.add(floor_quad(20, 20, 21, 21, 30));                 // a lone high floor, too far above the focus
    NavDebug debug;
    EXPECT_TRUE(nav_debug_lines(w.grid, debug, {10, 0, 10}).empty());  // off
    debug.enabled = true;
    debug.radius = 1;
    EXPECT_TRUE(nav_debug_lines(w.grid, debug, {10, 0, 10}).empty());  // nothing cached yet
    SearchContext ctx = w.context();
    NavGrid::chunk(ctx, 0, 0);
    const auto lines = nav_debug_lines(w.grid, debug, {10.5f, 0, 10.5f});
    ASSERT_EQ(lines.size(), 9u * 4u);  // each link drawn once: +x, +z and the two +x diagonals
    EXPECT_EQ(lines[0].from, glm::vec3(9.5f, 0.1f, 9.5f));
    EXPECT_EQ(lines[0].colour, glm::vec4(0.1f, 0.9f, 0.2f, 1.0f));
    // A node without links: a red cross of three lines.
    World lone;
    lone.add(floor_quad(0, 0, 40, 40, 20));  // a storey far above the terrain (which is not drawn)
    lone.add(fixtures::cuboid(9.8f, 20, 9.8f, 10.2f, 23, 11.2f));
    lone.add(fixtures::cuboid(10.8f, 20, 9.8f, 11.2f, 23, 11.2f));
    lone.add(fixtures::cuboid(9.8f, 20, 9.8f, 11.2f, 23, 10.2f));
    lone.add(fixtures::cuboid(9.8f, 20, 10.8f, 11.2f, 23, 11.2f));
    SearchContext lc = lone.context();
    NavGrid::chunk(lc, 0, 0);
    debug.radius = 0;
    const auto cross = nav_debug_lines(lone.grid, debug, {10.5f, 20, 10.5f});
    ASSERT_EQ(cross.size(), 3u);
    EXPECT_EQ(cross[0].colour, glm::vec4(1.0f, 0.1f, 0.1f, 1.0f));
    EXPECT_EQ(cross[1].from, glm::vec3(10.5f, 20.1f - 0.3f, 10.5f));
}

TEST(FindPath, UpperLevelsAndSearchesInTurn) {
    // Two stacked storeys over the ground, a wall on the top one: the search runs on the third
    // level of each cell, goes round the wall's end and stays on the top storey; searches on other
    // worlds in between leave its answer unchanged.
    World tower;
    tower.add(floor_quad(0, 0, 90, 90, 3.0f));
    tower.add(floor_quad(0, 0, 90, 90, 6.0f));
    tower.add(wall_x(35, -1, 40, 6.0f, 9.0f));
    const glm::vec3 from(20.5f, 6.0f, 10.5f), goal(50.5f, 6.0f, 10.5f);
    auto ctx = tower.context();
    const auto start = node_at(ctx, from);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->level, 2u);
    const auto top = find_path(tower.terrain, tower.collision, tower.grid.cache, from, goal);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->back(), goal);
    glm::vec3 at = from;
    for (const glm::vec3& p : *top) {
        EXPECT_TRUE(step_between(tower.terrain, tower.collision.get(), at, p).ok());
        EXPECT_FLOAT_EQ(p.y, 6.0f);
        at = p;
    }
    EXPECT_GT(path_length(from, *top), 66.0f);  // round the end at z = 40, not through the wall
    EXPECT_LT(path_length(from, *top), 72.0f);

    World other;
    other.add(wall_x(35, -1, 60, -1, 4));
    const auto detour = find_path(other.terrain, other.collision, other.grid.cache, {20.5f, 0, 10.5f}, {50.5f, 0, 10.5f});
    ASSERT_TRUE(detour);
    EXPECT_GT(path_length({20.5f, 0, 10.5f}, *detour), path_length(from, *top));  // the longer wall
    EXPECT_EQ(find_path(tower.terrain, tower.collision, tower.grid.cache, from, goal), top);
}
