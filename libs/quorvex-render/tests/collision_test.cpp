#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../src/segment_pair.hpp"
#include "fixtures.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/numeric.hpp"
#include "quorvex_render/sight.hpp"
#include "support/data.hpp"

using namespace quorvex_render;
using namespace quorvex_render::collision;
using fixtures::floor_quad;
using fixtures::wall_x;
using fixtures::wall_z;

namespace {

CollisionTriangle tri(glm::vec3 a, glm::vec3 b, glm::vec3 c) { return {a, b, c}; }

std::vector<CellKey> cells_listing(const CollisionStore& s, uint64_t entity) {
    std::vector<CellKey> out;
    for (const auto& [k, refs] : s.cells)
        for (const auto& r : refs)
            if (r.entity == entity) out.push_back(k);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

TEST(Saturate, ConvertsWithLimitsAndNan) {
    struct Case {
        float in;
        int32_t out;
    };
    const Case cases[] = {{0.0f, 0},           {-0.9f, 0},          {3.99f, 3},
                          {-3.5f, -3},         {NAN, 0},            {INFINITY, INT32_MAX},
                          {-INFINITY, INT32_MIN}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(saturate<int32_t>(c.in), c.out) << c.in;
    EXPECT_EQ(saturate<uint32_t>(-5.0f), 0u);
    EXPECT_EQ(saturate<uint32_t>(5e9f), UINT32_MAX);
    EXPECT_EQ(saturate<uint64_t>(1e30f), UINT64_MAX);
    EXPECT_EQ(floor_cell(-0.5f), -1);
}

TEST(CollisionStore, CellsCoveredByTriangleBounds) {
    struct Case {
        float x0, x1;
        int32_t cell0, cell1;
    };
    // A 0.1-wide triangle straddling x = 0, one at exactly x = 4, and one over two cells.
    const Case cases[] = {{-0.05f, 0.05f, -1, 0}, {4.0f, 4.0f, 1, 1}, {3.9f, 8.1f, 0, 2}};
    for (const Case& c : cases) {
        StoreHandle h;
        register_triangles(h, 1, {tri({c.x0, 0, 1}, {c.x1, 0, 1}, {c.x0, 1, 1.5f})});
        std::vector<CellKey> expected;
        for (int32_t x = c.cell0; x <= c.cell1; ++x) expected.push_back({x, 0});
        EXPECT_EQ(cells_listing(h.get(), 1), expected) << c.x0;
    }
}

TEST(CollisionStore, StampsCountersAndRemoval) {
    StoreHandle h;
    EXPECT_EQ(stamp_in_box(h.get(), -100, -100, 100, 100), 0u);
    EXPECT_EQ(stamp_cells(h.get(), CellRect{0, 0, 3, 3}, 7), 7u);

    unregister_collider(h, 42);  // never registered: nothing changes
    EXPECT_EQ(h->change_counter, 0u);

    register_triangles(h, 1, floor_quad(0, 0, 3, 3, 0));
    EXPECT_EQ(h->change_counter, 1u);
    EXPECT_EQ(h->triangle_total, 2u);
    register_triangles(h, 1, floor_quad(0, 0, 3, 3, 0));  // removal + new registration
    EXPECT_EQ(h->change_counter, 3u);
    EXPECT_EQ(h->stamps.at(CellKey{0, 0}), 3u);
    EXPECT_EQ(h->triangle_total, 2u);
    ASSERT_EQ(h->cells.at(CellKey{0, 0}).size(), 2u);

    register_triangles(h, 2, floor_quad(0, 0, 1, 1, 1));
    // References keep registration order: entity 1's two triangles, then entity 2's.
    const auto& refs = h->cells.at(CellKey{0, 0});
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_EQ(refs[0], (TriangleRef{1, 0}));
    EXPECT_EQ(refs[1], (TriangleRef{1, 1}));
    EXPECT_EQ(refs[2], (TriangleRef{2, 0}));

    unregister_collider(h, 1);
    unregister_collider(h, 2);
    EXPECT_EQ(h->triangle_total, 0u);
    EXPECT_TRUE(h->cells.empty());
    EXPECT_EQ(stamp_in_box(h.get(), 0, 0, 3, 3), 6u);  // the last removal's stamp stays
    EXPECT_EQ(stamp_in_box(h.get(), 100, 100, 101, 101), 0u);
}

TEST(CollisionStore, CopyOnWriteKeepsSnapshot) {
    StoreHandle h;
    register_triangles(h, 1, wall_x(2, -1, 1, 0, 3));
    StoreHandle snapshot = h;  // a background task's clone
    register_triangles(h, 2, wall_x(5, -1, 1, 0, 3));
    unregister_collider(h, 1);
    EXPECT_FALSE(h.shares_with(snapshot));
    EXPECT_TRUE(segment_blocked(snapshot.get(), {0, 1, 0}, {3, 1, 0}));
    EXPECT_FALSE(segment_blocked(snapshot.get(), {4, 1, 0}, {6, 1, 0}));
    EXPECT_FALSE(segment_blocked(h.get(), {0, 1, 0}, {3, 1, 0}));
    EXPECT_TRUE(segment_blocked(h.get(), {4, 1, 0}, {6, 1, 0}));
}

TEST(CollisionStore, BrokenTrianglesStayOutOfCells) {
    StoreHandle h;
    const float inf = std::numeric_limits<float>::infinity();
    register_triangles(h, 1, {tri({-inf, 0, 0}, {inf, 0, 0}, {0, 0, inf}), tri({-1e12f, 0, -1e12f}, {1e12f, 0, -1e12f}, {0, 0, 1e12f}),
                              tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0})});
    EXPECT_EQ(h->triangle_total, 3u);
    EXPECT_EQ(h->cells.size(), 1u);
    unregister_collider(h, 1);
    EXPECT_TRUE(h->cells.empty());
    // Queries over huge rectangles stay bounded by the store size.
    register_triangles(h, 2, wall_x(2, -1, 1, 0, 3));
    EXPECT_TRUE(segment_blocked(h.get(), {-1e6f, 1, 0}, {1e6f, 1, 0}));
    EXPECT_EQ(stamp_in_box(h.get(), -inf, -inf, inf, inf), h->change_counter);
}

// One registration lists a bounded number of cells: a triangle thousands of units across is
// left out whole, and once the triangles listed so far have taken the registration's cells, the
// ones that no longer fit are left out (later smaller ones still go in), with one warning. The
// removal walks the same selection: it touches only the cells listed.
TEST(CollisionStore, CellsPerTriangleAndPerRegistrationAreBounded) {
    const auto square = [](float side, float x = 0.0f) { return tri({x, 0, 0}, {x + side, 0, 0}, {x, 0, side}); };
    const CollisionTriangle small = tri({9000, 0, 9000}, {9001, 0, 9000}, {9000, 0, 9001});
    std::vector<CollisionTriangle> many(80, square(500));  // 126 x 126 cells each
    many.push_back(small);
    struct Case {
        const char* name;
        std::vector<CollisionTriangle> triangles;
        uint64_t listed_cells;  // cell entries of the registration
        uint64_t left_out;
    };
    const Case cases[] = {
        {"a 4,090-unit triangle", {square(4090), small}, 1, 1},
        {"a 500-unit triangle", {square(500)}, 126 * 126, 0},
        {"80 of them and a small one", many, 66 * 126 * 126 + 1, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::data::LogCapture log("quorvex_render::collision");
        StoreHandle h;
        register_triangles(h, 1, c.triangles);
        uint64_t entries = 0;
        for (const auto& [k, refs] : h->cells) entries += refs.size();
        EXPECT_EQ(entries, c.listed_cells);
        EXPECT_LE(entries, MAX_REGISTRATION_CELLS);
        EXPECT_EQ(h->triangle_total, c.triangles.size());
        const std::vector<std::string> warned =
            c.left_out == 0 ? std::vector<std::string>{}
                            : std::vector<std::string>{fmt::format("warning collision: entity 1: {} triangles not "
                                                                   "finite or too large, left out of the cells",
                                                                   c.left_out)};
        EXPECT_EQ(log.lines(), warned);
        const std::size_t stamped = h->stamps.size();
        unregister_collider(h, 1);
        EXPECT_TRUE(h->cells.empty());
        EXPECT_EQ(h->stamps.size(), stamped);
    }
}

TEST(SegmentQueries, HitsAndMisses) {
    StoreHandle h;
    register_triangles(h, 1, wall_x(2, -5, 5, 0, 5));
    struct Case {
        glm::vec3 a, b;
        std::optional<float> t;
    };
    const Case cases[] = {
        {{0, 1, 0}, {2, 1, 0}, 1.0f},        // ends exactly on the wall
        {{0, 1, 0}, {1.99f, 1, 0}, {}},      // stops 0.01 short
        {{0, 1, 0}, {4, 1, 0}, 0.5f},        // crosses half way
        {{2, 1, -1}, {2, 1, 1}, {}},         // lies in the wall's plane
        {{0, 6, 0}, {4, 6, 0}, {}},          // above the wall
        {{4, 1, 0}, {0, 1, 0}, 0.5f},        // from the other side
    };
    for (const Case& c : cases) {
        const auto t = segment_blocked(h.get(), c.a, c.b);
        ASSERT_EQ(t.has_value(), c.t.has_value()) << c.b.x;
        if (t) {
            EXPECT_NEAR(*t, *c.t, 1e-6f);
        }
    }
    // The nearest of two hits.
    register_triangles(h, 2, wall_x(1, -5, 5, 0, 5));
    EXPECT_NEAR(*segment_blocked(h.get(), {0, 1, 0}, {4, 1, 0}), 0.25f, 1e-6f);
    EXPECT_FALSE(segment_blocked(StoreHandle().get(), {0, 1, 0}, {4, 1, 0}));
}

TEST(RayCast, WallsSlopesAndOrder) {
    StoreHandle h;
    EXPECT_FALSE(ray_cast(h.get(), {0, 0, 0}, {0, 0, 3}, 0.2f, 0.5f));
    // A slope whose normal has |y| = 0.75 does not stop a walk.
    register_triangles(h, 1, {tri({-2, 0, 1}, {-2, 1.7638f, 3}, {2, 0, 1})});
    ASSERT_NEAR(std::fabs(unit_normal(h->triangles.at(1)->at(0))->y), 0.75f, 1e-3f);
    EXPECT_FALSE(ray_cast(h.get(), {0, 0, 0}, {0, 0, 3}, 0.2f, 0.5f));
    // A wall with normal (0.6, 0, 0.8) met along +z faces back: (-0.6, -0, -0.8).
    StoreHandle w;
    const glm::vec3 along(0.8f, 0, -0.6f);
    const glm::vec3 p0 = glm::vec3(0, 0, 2) - along * 3.0f, p1 = glm::vec3(0, 0, 2) + along * 3.0f;
    register_triangles(w, 1, {tri(p0, p1, p0 + glm::vec3(0, 3, 0)), tri(p1, p1 + glm::vec3(0, 3, 0), p0 + glm::vec3(0, 3, 0))});
    const auto n = ray_cast(w.get(), {0, 0, 0}, {0, 0, 3}, 0.2f, 0.5f);
    ASSERT_TRUE(n);
    EXPECT_NEAR(n->x, -0.6f, 1e-5f);
    EXPECT_NEAR(n->z, -0.8f, 1e-5f);
    EXPECT_TRUE(std::signbit(n->y));
    EXPECT_FALSE(ray_cast(w.get(), {0, 0, 0}, {0, 0, 0.000001f}, 0.2f, 0.5f));
    // Two walls in reach: the one met first in cell order (x outer, ascending) decides, not the
    // nearer one. Moving along -x, the far slanted wall lies in cell 0, the near wall in cell 1.
    StoreHandle two;
    const glm::vec3 mid(2, 0, 1);
    register_triangles(two, 1, {tri(mid - along, mid + along, mid - along + glm::vec3(0, 3, 0)),
                                tri(mid + along, mid + along + glm::vec3(0, 3, 0), mid - along + glm::vec3(0, 3, 0))});
    register_triangles(two, 2, wall_x(5, 0, 3, 0, 3));
    const auto hit = ray_cast(two.get(), {7, 0, 1}, {1, 0, 1}, 0.2f, 0.5f);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->x, 0.6f, 1e-5f);
    EXPECT_NEAR(hit->z, 0.8f, 1e-5f);
    StoreHandle near_only;
    register_triangles(near_only, 2, wall_x(5, 0, 3, 0, 3));
    EXPECT_EQ(ray_cast(near_only.get(), {7, 0, 1}, {1, 0, 1}, 0.2f, 0.5f), glm::vec3(1, 0, 0));
}

TEST(RayCast, ProbeHeights) {
    StoreHandle h;
    register_triangles(h, 1, wall_x(1, -2, 2, 0, 0.3f));  // a kerb 0.3 high
    EXPECT_FALSE(ray_cast(h.get(), {0, 0, 0}, {2, 0, 0}, 0.2f, 0.5f));
    EXPECT_TRUE(ray_cast(h.get(), {0, 0, 0}, {2, 0, 0}, 0.2f, 0.2f));
    register_triangles(h, 2, wall_x(1, -2, 2, 1.2f, 1.8f));  // a beam only the high probe meets
    EXPECT_TRUE(ray_cast(h.get(), {0, 0, 0}, {2, 0, 0}, 0.2f, 0.5f));
    // The margin reaches beyond the target.
    EXPECT_FALSE(ray_cast(h.get(), {0, 0, 0}, {0.7f, 0, 0}, 0.2f, 0.5f));
    EXPECT_TRUE(ray_cast(h.get(), {0, 0, 0}, {0.7f, 0, 0}, 0.4f, 0.5f));
}

TEST(Sight, CrownsWallsAndClearance) {
    sight::Crown c;
    c.radius_u = 2;
    c.radius_v = 1;
    c.bottom = 0;
    c.crown_base = 3;
    c.top = 10;
    EXPECT_TRUE(sight::crown_contains(c, {1.5f, 4, 0}));
    EXPECT_FALSE(sight::crown_contains(c, {1.5f, 2, 0}));
    EXPECT_TRUE(sight::crown_contains(c, {0.4f, 2, 0}));  // trunk half axis 0.44
    EXPECT_FALSE(sight::crown_contains(c, {0, 10.5f, 0}));

    sight::ViewWalls empty;
    EXPECT_FALSE(line_blocked(empty, {0, 1, 0}, {20, 1, 0}));
    EXPECT_TRUE(view_clear(empty, {0, 1, 0}, {10, 1, 0}));
    EXPECT_FLOAT_EQ(camera_clearance(empty, {0, 1, 0}, {10, 1, 0}), 10.0f);

    sight::ViewWalls walls;
    register_triangles(walls.walls, 1, wall_x(5, -5, 5, -5, 5));
    EXPECT_NEAR(camera_clearance(walls, {0, 1, 0}, {10, 1, 0}), 4.0f, 1e-4f);
    EXPECT_TRUE(line_blocked(walls, {0, 1, 0}, {10, 1, 0}));
    EXPECT_FALSE(view_clear(walls, {0, 1, 0}, {10, 1, 0}));
    EXPECT_FALSE(line_blocked(walls, {0, 1, 0}, {4, 1, 0}));

    sight::ViewWalls trees;
    c.centre_x = 20;
    c.centre_z = 0;
    sight::add_crown(trees, 9, c);
    EXPECT_TRUE(line_blocked(trees, {0, 5, 0}, {40, 5, 0}));
    EXPECT_FALSE(line_blocked(trees, {0, 12, 0}, {40, 12, 0}));
    // The crown's near edge is 18 from the eye; the samples lie half a unit apart.
    EXPECT_NEAR(camera_clearance(trees, {0, 5, 0}, {40, 5, 0}), 17.0f, 0.6f);
    sight::remove_crown(trees, 9);
    EXPECT_TRUE(trees.crowns->cells.empty());
    EXPECT_FALSE(line_blocked(trees, {0, 5, 0}, {40, 5, 0}));
}

TEST(SurfaceQueries, BandsEdgesAndFootprints) {
    StoreHandle h;
    register_triangles(h, 1, floor_quad(0, 0, 4, 4, 2));
    register_triangles(h, 2, fixtures::ceiling_quad(0, 0, 4, 4, 5));
    const CellRect cell{0, 0, 0, 0};
    struct Case {
        float x, z, limit, depth;
        std::optional<float> expect;
    };
    const Case cases[] = {
        {1, 1, 10, 20, 5.0f},            // the ceiling counts as a surface
        {1, 1, 4, 20, 2.0f},             // below the ceiling
        {1, 1, 2, 1, 2.0f},              // exactly at the limit
        {1, 1, 3, 1, 2.0f},              // exactly at limit - depth
        {1, 1, 1.99f, 1, {}},            // just below: nothing
        {4.0f, 2, 3, 5, 2.0f},           // on the edge
        {4.0f + 0.002f * 4.0f, 2, 3, 5, 2.0f},  // weight -0.002: still inside
        {4.0f + 0.003f * 4.0f, 2, 3, 5, {}},   // weight -0.003: outside
    };
    for (const Case& c : cases) {
        const auto got = surface_below_over_cells(h.get(), cell, c.x, c.z, c.limit, c.depth, std::nullopt);
        ASSERT_EQ(got.has_value(), c.expect.has_value()) << c.x << " " << c.limit;
        if (got) {
            EXPECT_NEAR(*got, *c.expect, 1e-5f);
        }
    }
    EXPECT_EQ(surface_below_over_cells(h.get(), cell, 1, 1, 4, 20, 3.0f), 3.0f);  // initial wins
    EXPECT_EQ(surface_below_over_cells(h.get(), cell, 9, 9, 4, 20, std::nullopt), std::nullopt);

    const std::pair<float, float> offsets[] = {{-0.5f, 0}, {0.5f, 0}, {6, 6}};
    EXPECT_EQ(footprint_surface(h.get(), 3.8f, 1, offsets, 3, 2), 2.0f);
    EXPECT_EQ(footprint_surface(h.get(), 3.8f, 1, {}, 3, 2), std::nullopt);
    EXPECT_EQ(ground_hit_on_collider(h.get(), 2, 1, 1), 5.0f);
    EXPECT_EQ(ground_hit_on_collider(h.get(), 3, 1, 1), std::nullopt);
    EXPECT_EQ(ground_hit_on_collider(h.get(), 1, 5, 1), std::nullopt);
}

TEST(SurfaceQueries, CrossBlockedNearWall) {
    StoreHandle h;
    register_triangles(h, 1, wall_z(0, -10, 10, 0, 3));
    const SegmentTest accepts = [&](glm::vec3 a, glm::vec3 b) { return !segment_blocked(h.get(), a, b); };
    EXPECT_TRUE(cross_blocked(accepts, {0, 1, 0.3f}));
    EXPECT_FALSE(cross_blocked(accepts, {0, 1, 0.6f}));
    int calls = 0;
    const SegmentTest refuse_all = [&](glm::vec3, glm::vec3) { return ++calls, false; };
    EXPECT_TRUE(cross_blocked(refuse_all, {0, 0, 0}));
    EXPECT_EQ(calls, 1);  // the z segment is not asked once x failed
}

TEST(LocalGrid, BuildAndQueries) {
    const LocalTriangleGrid empty = box_triangles(StoreHandle().get(), 0, 0, 5, 3);
    EXPECT_TRUE(empty.tris.empty());
    EXPECT_EQ(empty.width, 5u);
    EXPECT_EQ(empty.height, 3u);
    EXPECT_EQ(empty.cells.size(), 15u);

    const LocalTriangleGrid point = box_triangles(StoreHandle().get(), 10, 20, 10, 20);
    EXPECT_EQ(point.width, 1u);
    EXPECT_EQ(point.height, 1u);

    StoreHandle h;
    register_triangles(h, 1, {CollisionTriangle{{1, 0, 1}, {1, 0, 7}, {7, 0, 1}}});  // four store cells
    register_triangles(h, 2, {CollisionTriangle{{0.2f, 0, 1}, {0.2f, 0, 2}, {0.6f, 0, 1}}});  // left of the grid
    const LocalTriangleGrid g = box_triangles(h.get(), 1, 0, 8, 8);
    EXPECT_EQ(g.tris.size(), 2u);  // each copied once; the outside one is kept but listed nowhere
    std::size_t listed_1 = 0, listed_2 = 0;
    for (const auto& cell : g.cells)
        for (uint32_t i : cell) (g.tris[i].a.x < 1 ? listed_2 : listed_1) += 1;
    EXPECT_EQ(listed_1, 49u);  // local cells 0..6 by 1..7
    EXPECT_EQ(listed_2, 0u);

    StoreHandle walls;
    register_triangles(walls, 1, wall_x(3, 0, 6, 0, 3));
    register_triangles(walls, 2, wall_x(20, 0, 6, 0, 3));
    register_triangles(walls, 3, wall_x(5, 0, 6, 0, 0.3f));
    const LocalTriangleGrid w = box_triangles(walls.get(), 0, 0, 8, 6);
    EXPECT_NEAR(*segment_in_grid(w, {1, 1, 2}, {5, 1, 2}), 0.5f, 1e-6f);
    EXPECT_FALSE(segment_in_grid(w, {19, 1, 2}, {21, 1, 2}));  // outside the grid
    EXPECT_TRUE(ray_cast_grid(w, {1, 0, 2}, {2.8f, 0, 2}, 0.4f));
    EXPECT_FALSE(ray_cast_grid(w, {4, 0, 2}, {6, 0, 2}, 0.4f));  // the 0.3 kerb is under both probes

    StoreHandle floors;
    register_triangles(floors, 1, floor_quad(0, 0, 4, 4, 1));
    register_triangles(floors, 2, fixtures::ceiling_quad(0, 0, 4, 4, 3));
    const LocalTriangleGrid f = box_triangles(floors.get(), 0, 0, 4, 4);
    std::vector<float> heights;
    heights_in_grid(f, 1.5f, 1.5f, CellRect{1, 1, 1, 1}, heights);
    std::sort(heights.begin(), heights.end());
    EXPECT_EQ(heights, (std::vector<float>{1, 3}));
    heights.clear();
    heights_in_grid(f, 1.5f, 1.5f, CellRect{-5, -5, -2, -2}, heights);
    EXPECT_TRUE(heights.empty());
}

TEST(SegmentQueries, AgreesWithTestingEveryTriangle) {
    // Random small triangles and long segments: the cell walk finds exactly the nearest hit that
    // testing every triangle finds, the any-hit form agrees, and so does the two-height form for
    // the segment lifted by a height (one walk) or shifted sideways (two walks).
    uint32_t seed = 12345;
    auto rnd = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    StoreHandle h;
    std::vector<CollisionTriangle> all;
    for (int i = 0; i < 3000; ++i) {
        const glm::vec3 p(rnd(-60, 60), rnd(0, 4), rnd(-60, 60));
        all.push_back({p, p + glm::vec3(rnd(-2, 2), rnd(-2, 2), rnd(-2, 2)), p + glm::vec3(rnd(-2, 2), rnd(-2, 2), rnd(-2, 2))});
    }
    register_triangles(h, 1, all);
    auto nearest = [&](glm::vec3 a, glm::vec3 b) {
        std::optional<float> expect;
        for (const CollisionTriangle& t : all) {
            const SegmentHit hit = segment_triangle_hit(t, a, b);
            if (hit.hit && (!expect || hit.t < *expect)) expect = hit.t;
        }
        return expect;
    };
    int hits = 0, pairs_blocked = 0, pairs_clear = 0;
    for (int i = 0; i < 2000; ++i) {
        const glm::vec3 a(rnd(-70, 70), rnd(0, 4), rnd(-70, 70));
        const glm::vec3 b = i % 7 == 0 ? a + glm::vec3(0, 0, rnd(-50, 50))
                            : i % 5 == 0 ? a + glm::vec3(rnd(-1.5f, 1.5f), 0, rnd(-1.5f, 1.5f))
                                         : glm::vec3(rnd(-70, 70), rnd(0, 4), rnd(-70, 70));
        const std::optional<float> expect = nearest(a, b);
        hits += expect.has_value();
        EXPECT_EQ(segment_blocked(h.get(), a, b), expect) << i;
        EXPECT_EQ(segment_clear(h.get(), a, b), !expect) << i;
        const glm::vec3 lift = i % 3 == 0 ? glm::vec3(0, rnd(0.1f, 1.0f), 0) : glm::vec3(rnd(-1, 1), 0.7f, 0);
        const bool both = !expect && !nearest(a + lift, b + lift);
        (both ? pairs_clear : pairs_blocked) += 1;
        EXPECT_EQ(collision::detail::segments_clear(h.get(), a, b, a + lift, b + lift), both) << i;
    }
    EXPECT_GT(hits, 500);
    EXPECT_GT(pairs_clear, 300);
    EXPECT_GT(pairs_blocked, 500);
}

TEST(CollisionStore, CollidersAndCrownsInTheWorld) {
    // A collider's model-space triangles carried by its global transform.
    const std::vector<CollisionTriangle> model = floor_quad(0, 0, 1, 1, 0);
    glm::mat4 m(1.0f);
    m[3] = glm::vec4(10, 2, -5, 1);
    m[0] = glm::vec4(2, 0, 0, 0);
    StoreHandle h;
    register_triangles(h, 7, transform_triangles(model, m));
    EXPECT_EQ(ground_hit_on_collider(h.get(), 7, 11.5f, -4.5f), 2.0f);
    EXPECT_EQ(ground_hit_on_collider(h.get(), 7, 12.5f, -4.5f), std::nullopt);
    EXPECT_EQ(h->cells.count(CellKey{2, -2}), 1u);

    // A crown with a huge or broken footprint is kept but listed in no cell.
    sight::ViewWalls walls;
    sight::Crown huge;
    huge.radius_u = 1e9f;
    huge.top = 10;
    sight::add_crown(walls, 1, huge);
    sight::Crown broken;
    broken.centre_x = NAN;
    sight::add_crown(walls, 2, broken);
    EXPECT_EQ(walls.crowns->crowns.size(), 2u);
    EXPECT_TRUE(walls.crowns->cells.empty());
    sight::remove_crown(walls, 1);
    sight::remove_crown(walls, 2);
    EXPECT_TRUE(walls.crowns->crowns.empty());
}

namespace {

// The wall probes of ray_cast by their plain definition: the cells of the reach rectangle x outer,
// z inner, their references in order, the first wall either probe meets.
std::optional<glm::vec3> probes_over_references(const CollisionStore& s, glm::vec3 from, glm::vec3 to, float margin,
                                                float probe_height) {
    const float len = glm::length(to - from);
    if (!(len >= 1e-5f)) return std::nullopt;
    const glm::vec3 dir = (to - from) / len;
    const glm::vec3 step = dir * (len + margin), end = from + step;
    const CellRect r = cells_of_box(std::min(from.x, end.x), std::min(from.z, end.z), std::max(from.x, end.x),
                                    std::max(from.z, end.z));
    const glm::vec3 low = from + glm::vec3(0, probe_height, 0), high = from + glm::vec3(0, 1.5f, 0);
    std::vector<CellKey> keys;
    for (const auto& [k, refs] : s.cells)
        if (r.contains(k)) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    for (const CellKey& k : keys) {
        for (const TriangleRef& ref : s.cells.at(k)) {
            const CollisionTriangle& t = *s.triangle(ref);
            const auto n = unit_normal(t);
            if (n && std::fabs(n->y) > 0.7f) continue;
            if (!segment_triangle_hit(t, low, low + step).hit && !segment_triangle_hit(t, high, high + step).hit) continue;
            const glm::vec3 raw = n.value_or(glm::cross(t.b - t.a, t.c - t.a));
            const glm::vec3 flat(raw.x, 0.0f, raw.z);
            const float l = glm::length(flat);
            glm::vec3 out = l > 0.0f && std::isfinite(l) ? flat / l : glm::vec3(0.0f);
            if (glm::dot(dir, out) > 0.0f) out = -out;
            return out;
        }
    }
    return std::nullopt;
}

}  // namespace

TEST(SegmentQueries, IndexAgreesWithEveryTriangleThroughChanges) {
    // A soup of small, cell-spanning and degenerate triangles in several entities, registered,
    // replaced and removed (two entities share one list): the nearest hit, the any-hit form and the
    // wall probes agree with testing every live triangle, and each cell's packed list mirrors its
    // references.
    uint32_t seed = 777;
    auto rnd = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    auto soup = [&](int count) {
        std::vector<CollisionTriangle> out;
        for (int i = 0; i < count; ++i) {
            glm::vec3 p(rnd(-24, 24), rnd(0, 4), rnd(-24, 24));
            if (i % 9 == 0) p.x = std::round(p.x / 4.0f) * 4.0f;  // corners on cell borders
            const float reach = i % 5 == 0 ? 9.0f : 1.5f;          // some span several cells
            const glm::vec3 b = p + glm::vec3(rnd(-reach, reach), rnd(-2, 2), rnd(-reach, reach));
            glm::vec3 c = p + glm::vec3(rnd(-reach, reach), rnd(-2, 2), rnd(-reach, reach));
            if (i % 13 == 0) c = p + (b - p) * 0.5f;  // collinear
            if (i % 17 == 0) c = b;                   // repeated corner
            if (i % 19 == 0) c = p + glm::vec3(0, 1e-5f, 0);  // sliver
            out.push_back({p, b, c});
        }
        return out;
    };
    StoreHandle h;
    std::map<uint64_t, TriangleList> live;
    auto put = [&](uint64_t e, TriangleList l) {
        register_triangles(h, e, l);
        live[e] = l;
    };
    for (uint64_t e = 1; e <= 6; ++e) put(e, std::make_shared<const std::vector<CollisionTriangle>>(soup(150)));
    put(7, live[2]);  // the same list under a second entity
    put(3, std::make_shared<const std::vector<CollisionTriangle>>(soup(120)));  // replaced
    unregister_collider(h, 2);
    live.erase(2);
    unregister_collider(h, 5);
    live.erase(5);
    put(8, std::make_shared<const std::vector<CollisionTriangle>>(soup(80)));
    const CollisionStore& s = h.get();

    std::size_t listed = 0;
    for (const auto& [k, refs] : s.cells) {
        const auto packed = s.index.cell(k);
        ASSERT_EQ(packed.size(), refs.size()) << k.x << "," << k.z;
        for (std::size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(packed[i].source, s.triangle(refs[i]));
        listed += refs.size();
    }
    std::size_t indexed = 0;
    for (const auto& [k, block] : s.index.blocks) {
        indexed += block.triangles.size();
        uint32_t non_empty = 0;
        for (std::size_t slot = 0; slot < CELL_BLOCK_CELLS; ++slot) non_empty += !block.cell(slot).empty();
        EXPECT_EQ(block.listed, non_empty) << k.x << "," << k.z;
        EXPECT_GT(block.listed, 0u) << k.x << "," << k.z;  // emptied blocks are dropped
    }
    EXPECT_EQ(indexed, listed);  // nothing left behind by the removals

    int hits = 0, cases = 0;
    for (int i = 0; i < 4000; ++i) {
        const glm::vec3 a(rnd(-30, 30), rnd(-0.5f, 4.5f), rnd(-30, 30));
        glm::vec3 b;
        switch (i % 6) {
            case 0: b = a + glm::vec3(0, rnd(-3, 3), 0); break;         // vertical
            case 1: b = a + glm::vec3(rnd(-40, 40), 0, 0); break;       // along x
            case 2: b = glm::vec3(8.0f, a.y, a.z + rnd(-20, 20)); break;  // on a cell border
            case 3: b = a; break;                                      // a point
            case 4: b = a + glm::vec3(rnd(-3, 3), rnd(-1, 1), rnd(-3, 3)); break;
            default: b = glm::vec3(rnd(-30, 30), rnd(-0.5f, 4.5f), rnd(-30, 30)); break;
        }
        std::optional<float> expect;
        for (const auto& [e, list] : live) {
            for (const CollisionTriangle& t : *list) {
                const SegmentHit hit = segment_triangle_hit(t, a, b);
                if (hit.hit && (!expect || hit.t < *expect)) expect = hit.t;
            }
        }
        hits += expect.has_value();
        ++cases;
        EXPECT_EQ(segment_blocked(s, a, b), expect) << i;
        EXPECT_EQ(segment_clear(s, a, b), !expect.has_value()) << i;
        const auto probe = ray_cast(s, a, b, 0.4f, 0.5f);
        const auto plain = probes_over_references(s, a, b, 0.4f, 0.5f);
        ASSERT_EQ(probe.has_value(), plain.has_value()) << i;
        if (probe) {
            EXPECT_EQ(*probe, *plain) << i;
        }
    }
    EXPECT_GT(hits, cases / 5);
    EXPECT_LT(hits, cases);
}

TEST(SegmentQueries, LongWalksPastManySharedTriangles) {
    // Hundreds of triangles listed in several cells each along one long segment: those above it are
    // all tested and missed, a lower one is the nearest hit, and both forms agree at every height.
    StoreHandle h;
    std::vector<CollisionTriangle> walls;
    for (int i = 0; i < 600; ++i) {
        const float x = 2.0f + 3.0f * static_cast<float>(i);
        const float y = i == 450 ? 0.0f : 5.0f;
        walls.push_back({{x, y, -6}, {x + 1.0f, y + 1.0f, 0}, {x, y + 1.0f, 6}});
    }
    register_triangles(h, 1, walls);
    struct Case {
        float y;
        std::optional<float> nearest;  // hit position along x
    };
    for (const Case& c : {Case{2.0f, std::nullopt}, Case{0.75f, 2.0f + 3.0f * 450 + 0.5f}, Case{5.75f, 2.5f}}) {
        const glm::vec3 a(0, c.y, 0), b(2000, c.y, 0);
        const auto t = segment_blocked(h.get(), a, b);
        ASSERT_EQ(t.has_value(), c.nearest.has_value()) << c.y;
        if (t) {
            EXPECT_NEAR(*t * 2000.0f, *c.nearest, 1e-3f) << c.y;
        }
        EXPECT_EQ(segment_clear(h.get(), a, b), !c.nearest.has_value()) << c.y;
    }
}

TEST(CollisionStore, QueryIdsStayUniqueOverManyReplacements) {
    // A moving collider replaced many times spends query ids until they are given out again; after
    // that every triangle is still tested (once) and the queries agree with testing them all.
    StoreHandle h;
    const auto wall = wall_x(10.0f, -20.0f, 20.0f, 0.0f, 5.0f);  // spans many cells
    register_triangles(h, 1, wall);
    std::vector<CollisionTriangle> moving;
    uint32_t highest = 0;
    for (int i = 0; i < 60; ++i) {
        moving.clear();
        for (int k = 0; k < 2000; ++k) {
            const float x = static_cast<float>(k % 40) * 0.6f - 12.0f + 0.01f * static_cast<float>(i);
            moving.push_back(tri({x, 0, -6}, {x + 5, 0, -6}, {x, 3, 6}));
        }
        register_triangles(h, 2, moving);
        highest = std::max(highest, h->index.id_end);
    }
    const CollisionStore& s = h.get();
    EXPECT_LT(highest, 60u * 2000u);  // the ids were given out again at least once
    EXPECT_LE(s.index.id_end, 2 * s.triangle_total + 65536);
    uint32_t seed = 99;
    auto rnd = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        const glm::vec3 a(rnd(-15, 15), rnd(0, 4), rnd(-10, 10)), b(rnd(-15, 15), rnd(0, 4), rnd(-10, 10));
        std::optional<float> expect;
        for (const std::vector<CollisionTriangle>* list : {&wall, static_cast<const std::vector<CollisionTriangle>*>(&moving)})
            for (const CollisionTriangle& t : *list)
                if (const SegmentHit hit = segment_triangle_hit(t, a, b); hit.hit && (!expect || hit.t < *expect))
                    expect = hit.t;
        hits += expect.has_value();
        EXPECT_EQ(segment_blocked(s, a, b), expect) << i;
        EXPECT_EQ(segment_clear(s, a, b), !expect) << i;
    }
    EXPECT_GT(hits, 100);
    unregister_collider(h, 2);
    EXPECT_FALSE(segment_clear(h.get(), {9, 1, 0}, {11, 1, 0}));
    EXPECT_TRUE(segment_clear(h.get(), {0, 1, 0}, {9, 1, 0}));
    unregister_collider(h, 1);
    EXPECT_TRUE(h->index.blocks.empty());
}
