// Flight probing and lifting over hand-made worlds: flat terrain, a wall, a roof among the view
// walls and a tree crown.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>

#include "fixtures.hpp"
#include "quorvex_render/cinematic/flight.hpp"

namespace {

using namespace quorvex_render;
using namespace quorvex_render::cinematic;
using glm::vec3;

// Flat ground at height 0 for x and z from -100 to 100, with no solid triangles or view walls
// until a test adds them. Probes keep pointers to these members, so the World has to outlive them.
struct World {
    terrain::TerrainHeights terrain;
    collision::WorldCollision solid;
    sight::ViewWalls walls;
    World() { fixtures::flat_terrain(terrain, 1, -100, -100, 100, 100, 0.0f); }

    // Makes a curve of the single point p and probes its sample 0, which is p itself. The probe
    // points at the local curve and is therefore used only inside this call.
    std::optional<FlightBlocker> probe_point(vec3 p, float radius) {
        CurvePath c = CurvePath::make({p}, false);
        FlightProbe probe{1, &c, &terrain, radius, &solid.store.get(), &walls};
        return probe_flight_sample(probe, 0);
    }
};

// The equal radii make the crown round. The test's point (30, 6, 30) lies on its axis, between
// bottom 4 and top 9.
sight::Crown crown_at(float x, float z, float bottom, float top) {
    sight::Crown c;
    c.centre_x = x;
    c.centre_z = z;
    c.radius_u = c.radius_v = 2.0f;
    c.bottom = bottom;
    c.crown_base = bottom;
    c.top = top;
    return c;
}

// The order is ground, then solid, then drawn. In the second case the wall at x = 0.5 is also
// within the radius of 1, yet the ground is reported. The ground limit is strict: with ground 0
// and radius 1, y = 1.0 passes and 0.999 is blocked.
TEST(FlightProbe, ReportsTheFirstReasonInOrder) {
    struct Case {
        const char* name;
        vec3 point;
        bool wall, roof, crown;
        std::optional<std::string_view> reason;
    } cases[] = {
        {"open air", {0, 5, 0}, false, false, false, std::nullopt},
        {"under the ground, walls near", {0, 0.5f, 0}, true, true, false, BLOCKED_GROUND},
        {"exactly at ground + radius", {0, 1.0f, 0}, false, false, false, std::nullopt},
        {"just below ground + radius", {0, 0.999f, 0}, false, false, false, BLOCKED_GROUND},
        {"a wall within the radius", {0, 5, 0}, true, false, false, BLOCKED_SOLID},
        {"solid before drawn", {0, 5, 0}, true, true, false, BLOCKED_SOLID},
        {"a roof among the view walls", {0, 5, 0}, false, true, false, BLOCKED_DRAWN},
        {"inside a tree crown", {30, 6, 30}, false, false, true, BLOCKED_DRAWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh World for each case keeps the walls and crowns of earlier cases out of the
        // result.
        World w;
        if (c.wall) collision::register_triangles(w.solid.store, 1, fixtures::wall_x(0.5f, -5, 5, 0, 10));
        if (c.roof) collision::register_triangles(w.walls.walls, 2, fixtures::ceiling_quad(-5, -5, 5, 5, 5.5f));
        if (c.crown) sight::add_crown(w.walls, 3, crown_at(30, 30, 4, 9));
        auto b = w.probe_point(c.point, 1.0f);
        // Once both sides agree on having a value, c.reason can be dereferenced inside the if
        // below.
        ASSERT_EQ(b.has_value(), c.reason.has_value());
        if (b) {
            EXPECT_EQ(b->reason, *c.reason);
        }
    }
}

TEST(FlightProbe, CollectsEveryBlockedSampleInOrder) {
    World w;
    // A rail from 5 high down into the ground and up again.
    CurvePath rail = CurvePath::make({{-10, 5, 0}, {0, -2, 0}, {10, 5, 0}}, false);
    FlightProbe probe{40, &rail, &w.terrain, 1.0f, &w.solid.store.get(), &w.walls};
    auto all = collect_blockers(probe, 0, 40);
    ASSERT_FALSE(all.empty());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].reason, BLOCKED_GROUND);
        // With the ground at 0 and a radius of 1, a sample is blocked by the ground only where the
        // curve is below 1.
        EXPECT_LT(rail.sample(all[i].fraction).y, 1.0f);
        if (i) {
            EXPECT_GT(all[i].fraction, all[i - 1].fraction);
        }
    }
    // A first index above the last gives an empty result.
    EXPECT_TRUE(collect_blockers(probe, 5, 4).empty());
    // Sample 21 of 40 lies at 21/40 = 0.525, so the fractions start beyond the middle.
    auto second_half = collect_blockers(probe, 21, 40);
    for (const auto& b : second_half) EXPECT_GT(b.fraction, 0.5f);

    // A range far beyond the cap stops there.
    CurvePath buried = CurvePath::make({{0, -5, 0}, {1, -5, 0}}, false);
    // With null for the solid store and the view walls, only the ground is probed. The whole curve
    // lies at -5, so every sample is blocked and the size of the result is set by the cap alone.
    FlightProbe many{std::numeric_limits<uint32_t>::max(), &buried, &w.terrain, 1.0f, nullptr, nullptr};
    EXPECT_EQ(collect_blockers(many, 0, std::numeric_limits<uint32_t>::max()).size(), MAX_RAIL_POINTS);
    // A broken curve is skipped, not probed.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CurvePath broken = CurvePath::make({{nan, 0, 0}, {1, 0, 0}}, false);
    FlightProbe bad{10, &broken, &w.terrain, 1.0f, nullptr, nullptr};
    // Empty here means that nothing could be probed, not that the way is clear.
    EXPECT_TRUE(collect_blockers(bad, 0, 10).empty());
}

std::vector<float> heights(const CurvePath& c) {
    std::vector<float> out;
    for (const vec3& p : c.points) out.push_back(p.y);
    return out;
}

// The bound limits how far one point may rise in total. In the third case the first point goes
// from -1 to 0, which uses up its bound of 1 while still below the required height of 1. Lifting
// then stops, and the last point keeps its -1 although it is blocked too. In the fourth, 0.5 + 1 =
// 1.5 clears the ground.
TEST(LiftPathClear, RaisesControlPointsWithinTheBound) {
    struct Case {
        const char* name;
        std::vector<vec3> points;
        float bound;
        std::vector<float> expected;
    } cases[] = {
        {"already clear", {{-10, 5, 0}, {0, 6, 0}, {10, 5, 0}}, 3, {5, 6, 5}},
        {"bound 0 raises nothing", {{-10, 0.5f, 0}, {0, 0.5f, 0}, {10, 0.5f, 0}}, 0, {0.5f, 0.5f, 0.5f}},
        {"start blocked, its point at the bound: stops", {{-10, -1, 0}, {0, 5, 0}, {10, -1, 0}}, 1, {0, 5, -1}},
        {"end blocked: the last point rises", {{-10, 5, 0}, {0, 5, 0}, {10, 0.5f, 0}}, 1, {5, 5, 1.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        CurvePath curve = CurvePath::make(c.points, false);
        CurvePath lifted = lift_path_clear(curve, w.terrain, w.solid.store.get(), w.walls, 1.0f, c.bound);
        // Exact comparison works because these heights and the whole-unit steps have exact float
        // values.
        EXPECT_EQ(heights(lifted), c.expected);
        EXPECT_FALSE(lifted.closed);
        // When no point moved, the stored lengths must be unchanged as well.
        if (c.expected == heights(curve)) {
            EXPECT_EQ(lifted.lengths, curve.lengths);
        }
    }
    // A curve too low everywhere ends clear, each point raised by whole units within the bound.
    {
        World w;
        CurvePath low = CurvePath::make({{-10, 0.5f, 0}, {0, 0.5f, 0}, {10, 0.5f, 0}}, false);
        CurvePath lifted = lift_path_clear(low, w.terrain, w.solid.store.get(), w.walls, 1.0f, 3);
        // About two samples per unit of length, taken from the lifted curve because raising points
        // changes its length.
        const uint32_t steps = static_cast<uint32_t>(std::ceil(2 * lifted.total_length()));
        FlightProbe probe{steps, &lifted, &w.terrain, 1.0f, &w.solid.store.get(), &w.walls};
        EXPECT_TRUE(collect_blockers(probe, 0, steps).empty());
        for (const vec3& p : lifted.points) {
            const float raised = p.y - 0.5f;
            // From 0.5 the curve needs at least another 0.5 to clear the ground, and the smallest
            // step is one whole unit.
            EXPECT_GE(raised, 1.0f);
            EXPECT_LE(raised, 3.0f);
            EXPECT_EQ(raised, std::round(raised));
        }
    }
    // A roof over the middle: the middle point rises until the curve passes over it.
    World w;
    // The roof at 5.5 is only 0.5 above the curve, less than the radius of 1. It spans x from -3
    // to 3, so the end points at -10 and 10 are clear of it and stay at 5.
    collision::register_triangles(w.walls.walls, 2, fixtures::ceiling_quad(-3, -3, 3, 3, 5.5f));
    CurvePath low = CurvePath::make({{-10, 5, 0}, {0, 5, 0}, {10, 5, 0}}, false);
    CurvePath lifted = lift_path_clear(low, w.terrain, w.solid.store.get(), w.walls, 1.0f, 5);
    FlightProbe probe{100, &lifted, &w.terrain, 1.0f, &w.solid.store.get(), &w.walls};
    EXPECT_TRUE(collect_blockers(probe, 0, 100).empty());
    EXPECT_GT(lifted.points[1].y, 5.0f);
    EXPECT_EQ(lifted.points[0].y, 5.0f);
    // The ring runs at height 8, well above the ground and the roof. Only the survival of its
    // closed flag is checked.
    CurvePath ring = CurvePath::make({{-10, 8, 0}, {0, 8, 10}, {10, 8, 0}}, true);
    EXPECT_TRUE(lift_path_clear(ring, w.terrain, w.solid.store.get(), w.walls, 1.0f, 5).closed);
}

}  // namespace
