/*
 * Checks the geometry behind the board's rides by calling plain functions, with no frame loop: the
 * boat's course over water, a position along that course, the boat's pose, the jumps and the
 * flight arc. Tests build small scenes from slab() and wall_x(), turn them into a store with
 * store_with(), and compare the result with numbers worked out by hand. Where a limit matters,
 * table rows sit on either side of it. Scenes are local to their test, so the tests can run in any
 * order.
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "show/ride_paths.hpp"

namespace vakle::show {
namespace {

namespace collision = quorvex_render::collision;
namespace units = quorvex_render::units;
using quorvex_render::water::WaterLevels;

// A horizontal square of two triangles at height y.
std::vector<collision::CollisionTriangle> slab(float x0, float z0, float x1, float z1, float y) {
    // The triangles share the diagonal from (x0, z0) to (x1, z1) and wind the same way, so the
    // square has no gap and one consistent facing.
    return {{{x0, y, z0}, {x1, y, z0}, {x1, y, z1}}, {{x0, y, z0}, {x1, y, z1}, {x0, y, z1}}};
}
// A vertical wall across x = x from z0 to z1, from y0 up to y1.
std::vector<collision::CollisionTriangle> wall_x(float x, float z0, float z1, float y0, float y1) {
    // Shared diagonal and equal winding, as in slab(). The wall has no thickness, so only a path
    // that passes through the plane at x can meet it.
    return {{{x, y0, z0}, {x, y0, z1}, {x, y1, z1}}, {{x, y0, z0}, {x, y1, z1}, {x, y1, z0}}};
}

collision::CollisionStore store_with(std::vector<collision::CollisionTriangle> triangles) {
    // The triangles are registered through a local handle and the store is returned by value, so
    // the result outlives the handle. An empty list skips registration and gives a store without
    // triangles.
    collision::StoreHandle store;
    if (!triangles.empty()) collision::register_triangles(store, 1, std::move(triangles));
    return store.get();
}

float course_length(const std::vector<Point>& course) {
    float length = 0.0f;
    // Starting at 1 pairs each point with the one before it; an empty or one-point course has
    // length 0.
    for (std::size_t i = 1; i < course.size(); ++i) length += glm::length(course[i] - course[i - 1]);
    return length;
}

TEST(BoatCourse, OpenWaterAndItsLimits) {
    struct Row {
        const char* name;
        std::vector<std::array<float, 5>> water;  // min x, min z, max x, max z, height
        std::vector<collision::CollisionTriangle> collision;
        Point from, to;
        bool course;
        float level;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Paired rows bracket the limits: a level 0.9 lower still counts as the same water and 1.2
    // does not; a bridge at 8 lets the boat through and one at 5 does not; a span of 250 by 250
    // fits the grid and 300 by 300 does not. The bridges reach from z = -6 to 6 over a channel
    // from -4 to 4, so no course can slip past them. 3e38 is a finite float whose square
    // overflows, which a check for NaN alone would let through.
    const std::vector<Row> rows = {
        // Neither end is over water: the level is the midpoint's, and the open lake gives one line.
        {"midpoint level", {{-12, -30, 32, 30, 2.5f}}, {}, {-20, 4, 0}, {40, 4, 0}, true, 2.5f},
        {"part of the lake 0.9 below", {{-30, -30, 0, 30, 0}, {0, -30, 30, 30, -0.9f}}, {}, {-20, 0, 0}, {20, 0, 0},
         true, 0.0f},
        {"part of the lake 1.2 below", {{-30, -30, 0, 30, 0}, {0, -30, 30, 30, -1.2f}}, {}, {-20, 0, 0}, {20, 0, 0},
         false, 0.0f},
        {"bridge 5 above the channel", {{-30, -4, 30, 4, 0}}, slab(-2, -6, 2, 6, 5), {-20, 0, 0}, {20, 0, 0}, false, 0},
        {"bridge 8 above the channel", {{-30, -4, 30, 4, 0}}, slab(-2, -6, 2, 6, 8), {-20, 0, 0}, {20, 0, 0}, true, 0},
        {"one nearest cell for both ends", {{-30, -30, 30, 30, 0}}, {}, {0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, false, 0},
        {"neighbouring cells", {{-30, -30, 30, 30, 0}}, {}, {0.7f, 0, 0.7f}, {2.2f, 0, 0.7f}, false, 0},
        {"no water anywhere", {}, {}, {-20, 0, 0}, {20, 0, 0}, false, 0},
        {"water too far from the start", {{30, -30, 60, 30, 0}}, {}, {-20, 0, 0}, {45, 0, 0}, false, 0},
        {"grid within the cap", {{-30, -30, 280, 280, 0}}, {}, {0, 0, 0}, {250, 0, 250}, true, 0},
        {"grid over the cap", {{-30, -30, 330, 330, 0}}, {}, {0, 0, 0}, {300, 0, 300}, false, 0},
        {"NaN start", {{-30, -30, 30, 30, 0}}, {}, {nan, 0, 0}, {20, 0, 0}, false, 0},
        {"huge end", {{-30, -30, 30, 30, 0}}, {}, {0, 0, 0}, {3e38f, 0, 0}, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WaterLevels water;
        std::uint64_t id = 1;
        // Separate ids let a row lay two levels side by side. In the lake rows they meet at x = 0,
        // which is also the midpoint between the ends.
        for (const auto& w : r.water) water.add(id++, w[0], w[1], w[2], w[3], w[4]);
        const BoatCourse got = boat_course(water, store_with(r.collision), r.from, r.to);
        ASSERT_EQ(got.course.has_value(), r.course);
        // A refused course has no points to compare, so the level column of those rows is not
        // checked.
        if (!r.course) continue;
        EXPECT_FLOAT_EQ(got.level, r.level);
        ASSERT_GE(got.course->size(), 2u);
        EXPECT_GT(course_length(*got.course), boat::SHORTEST);
        // The course lies on the water, not at the height of the ends: in the first row they are
        // at y = 4 and the points must be at 2.5.
        for (const Point& p : *got.course) EXPECT_FLOAT_EQ(p.y, r.level);
    }
}

TEST(BoatCourse, OpenWaterIsStraightenedToOneSegment) {
    WaterLevels water;
    water.add(1, -40, -40, 40, 40, 1.0f);
    // The line is slanted on purpose: a route from cell to cell would have bends, so exactly two
    // points show that they were removed.
    const BoatCourse got = boat_course(water, store_with({}), {-20, 1, 3}, {20, 1, -7});
    ASSERT_TRUE(got.course);
    ASSERT_EQ(got.course->size(), 2u);
    // The ends are the centres of the cells nearest to the two points.
    EXPECT_NEAR(got.course->front().x, -20.0f, 0.8f);
    EXPECT_NEAR(got.course->front().z, 3.0f, 0.8f);
    EXPECT_NEAR(got.course->back().x, 20.0f, 0.8f);
    EXPECT_NEAR(got.course->back().z, -7.0f, 0.8f);
}

TEST(BoatCourse, GoesRoundAnIslandOfWalls) {
    // A wall across the middle of the lake, open only beyond z = 12: the course bends round it.
    WaterLevels water;
    water.add(1, -40, -40, 40, 40, 0.0f);
    // The wall starts at the lake's edge, z = -40, so the gap beyond z = 12 is the only way
    // across. The straight line at z = 0 is blocked, hence at least one extra point between the
    // ends.
    const BoatCourse got = boat_course(water, store_with(wall_x(0, -40, 12, -2, 10)), {-10, 0, 0}, {10, 0, 0});
    ASSERT_TRUE(got.course);
    ASSERT_GE(got.course->size(), 3u);
    float highest = -1e9f;
    for (const Point& p : *got.course) highest = std::max(highest, p.z);
    EXPECT_GT(highest, 12.0f);
    // No leg crosses the wall.
    for (std::size_t i = 1; i < got.course->size(); ++i) {
        const Point a = (*got.course)[i - 1], b = (*got.course)[i];
        if ((a.x < 0) != (b.x < 0)) {
            // Finds z where the leg meets x = 0. The ends lie on different sides, so b.x - a.x
            // cannot be zero. A leg from (-2, 12) to (2, 16) in x and z gives 12 + 4 * 2 / 4 = 14.
            const float z = a.z + (b.z - a.z) * (0 - a.x) / (b.x - a.x);
            EXPECT_GT(z, 12.0f);
        }
    }
}

TEST(CoursePoint, WalksThePolylineByLength) {
    struct Row {
        std::vector<Point> points;
        float fraction;
        Point at, dir;
    };
    // Fractions are shares of the whole length: 0.75 of 4 + 4 is 6, so 2 into the second leg, at
    // (4, 0, 2). Fractions outside 0 to 1 stop at the ends, and without a usable direction the
    // result is +z.
    const std::vector<Row> rows = {
        {{}, 0.5f, {0, 0, 0}, {0, 0, 1}},
        {{{3, 1, 2}}, 0.5f, {3, 1, 2}, {0, 0, 1}},
        {{{0, 0, 0}, {4, 0, 0}}, 0.25f, {1, 0, 0}, {1, 0, 0}},
        {{{0, 0, 0}, {4, 0, 0}}, 7.0f, {4, 0, 0}, {1, 0, 0}},
        {{{0, 0, 0}, {4, 0, 0}}, -1.0f, {0, 0, 0}, {1, 0, 0}},
        {{{0, 0, 0}, {4, 0, 0}, {4, 0, 4}}, 0.75f, {4, 0, 2}, {0, 0, 1}},
        {{{0, 0, 0}, {0, 3, 0}, {0, 3, -2}}, 0.2f, {0, 1, 0}, {0, 0, 1}},  // a vertical leg: no direction
    };
    for (const Row& r : rows) {
        const auto [at, dir] = course_point(r.points, r.fraction);
        EXPECT_NEAR(glm::length(at - r.at), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::length(dir - r.dir), 0.0f, 1e-5f);
    }
}

TEST(BoatPose, SeatsTheRiderAtTheModelsSeat) {
    const Point seat{5, 2, -3};
    const glm::quat heading = facing_yaw({1, 0, 0});
    const engine::Transform t = boat_pose(seat, heading);
    EXPECT_FLOAT_EQ(t.scale.x, 0.62f);
    // The seat offset is rotated but not scaled, so MODEL_SEAT has to be in world units that
    // already include the 0.62. It must land SINK below the requested seat.
    const Point model_seat = t.translation + t.rotation * boat::MODEL_SEAT;
    EXPECT_NEAR(glm::length(model_seat - (seat - Point{0, boat::SINK, 0})), 0.0f, 1e-5f);
    // The boat's own forward (+z turned half round) runs along the heading.
    EXPECT_NEAR(glm::length(t.rotation * Point{0, 0, 1} - Point{1, 0, 0}), 0.0f, 1e-5f);
}

TEST(Jumps, PathShape) {
    // The first number is the height of the apex, the second the share of the jump spent without
    // moving forward.
    const JumpShape plain{1.2f, 0.0f};
    // Equal heights: forward linear in q, apex over the middle.
    const Point a{0, 0, 0}, b{4, 0, 0};
    for (float q : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) EXPECT_NEAR(jump_point(plain, a, b, q).x, 4.0f * q, 1e-5f);
    EXPECT_NEAR(jump_point(plain, a, b, 0.5f).y, 1.2f, 1e-5f);
    EXPECT_NEAR(jump_point(plain, a, b, 0.0f).y, 0.0f, 1e-5f);
    EXPECT_NEAR(jump_point(plain, a, b, 1.0f).y, 0.0f, 1e-5f);
    // A climb with a wait rises in place first; a drop with a wait falls in place at the end.
    const JumpShape waiting{1.2f, 0.3f};
    const Point high{4, 2, 0};
    // At 0.25 the wait of 0.3 is still running, so x has not moved although y has risen. In the
    // drop below, the forward move is over by 0.7, so at 0.75 x is already that of the landing
    // point.
    EXPECT_FLOAT_EQ(jump_point(waiting, a, high, 0.25f).x, 0.0f);
    EXPECT_GT(jump_point(waiting, a, high, 0.25f).y, 0.0f);
    EXPECT_FLOAT_EQ(jump_point(waiting, high, a, 0.75f).x, 0.0f);
    EXPECT_NEAR(jump_point(waiting, a, high, 1.0f).y, 2.0f, 1e-5f);
    // The apex allows for the slope: 0.15 of the height difference.
    float top = 0.0f;
    // The apex of a sloped jump is not at q = 0.5, so the highest point is searched for in steps
    // of 0.001.
    for (int i = 0; i <= 1000; ++i) top = std::max(top, jump_point(plain, a, high, i / 1000.0f).y);
    EXPECT_NEAR(top, 2.0f + 1.2f + 0.3f, 1e-3f);
}

TEST(Jumps, StepSetsTheUnitInTheAir) {
    const JumpShape shape{1.2f, 0.0f};
    engine::Transform t;
    t.rotation = glm::angleAxis(0.7f, Point{0, 1, 0});
    units::Unit unit;
    // The starting yaw of 0.7 must be overwritten: a unit faces along its -z, and this jump runs
    // toward -z.
    jump_step(shape, 1.0f, {0, 0, 0}, {0, 0, -4}, 0.5f, t, unit);
    EXPECT_TRUE(unit.airborne);
    EXPECT_TRUE(unit.jumped);
    EXPECT_FALSE(unit.landed);
    EXPECT_FLOAT_EQ(unit.air_time, 0.5f);
    ASSERT_TRUE(unit.mode.is(units::UnitMode::Tag::Steer));
    EXPECT_NEAR(glm::length(t.rotation * Point{0, 0, -1} - Point{0, 0, -1}), 0.0f, 1e-5f);
    // Landing is reported shortly before the path ends, at 0.97 and not only at 1.
    jump_step(shape, 1.0f, {0, 0, 0}, {0, 0, -4}, 0.97f, t, unit);
    EXPECT_FALSE(unit.airborne);
    EXPECT_TRUE(unit.landed);

    // Ends 0.04 apart keep the rotation; the same horizontal point leaves the unit idle.
    units::Unit still;
    engine::Transform kept;
    kept.rotation = glm::angleAxis(0.7f, Point{0, 1, 0});
    jump_step(shape, 1.0f, {0, 0, 0}, {0.04f, 1, 0}, 0.5f, kept, still);
    EXPECT_FLOAT_EQ(kept.rotation.w, glm::angleAxis(0.7f, Point{0, 1, 0}).w);
    EXPECT_TRUE(still.mode.is(units::UnitMode::Tag::Steer));
    // Steering needs a horizontal direction. A step of 0.04 still gives one, but a purely vertical
    // jump does not.
    jump_step(shape, 1.0f, {0, 0, 0}, {0, 1, 0}, 0.5f, kept, still);
    EXPECT_TRUE(still.mode.is(units::UnitMode::Tag::Idle));

    // A held unit is placed but not changed.
    units::Unit held;
    held.mode = units::UnitMode::held();
    engine::Transform placed;
    jump_step(shape, 1.0f, {0, 0, 0}, {4, 0, 0}, 0.5f, placed, held);
    EXPECT_TRUE(held.mode.is(units::UnitMode::Tag::Held));
    EXPECT_FALSE(held.airborne);
    EXPECT_NEAR(placed.translation.x, 2.0f, 1e-5f);
}

TEST(Jumps, FindsTheFirstFreeShape) {
    struct Row {
        const char* name;
        std::vector<collision::CollisionTriangle> world;
        std::vector<collision::CollisionTriangle> walls;
        std::vector<collision::CollisionTriangle> translucent;
        Point from, to;
        JumpShape want;
    };
    // The walls span z = -5 to 5, so the only way is over them. At the middle, x = 2, an apex of
    // 1.2 clears a wall of height 1 but not one of 3, where the 3.0 shape is taken. The same wall
    // is put into each of the three stores in turn to show that any one of them can block a jump.
    const std::vector<Row> rows = {
        {"quay 1.5 above the water, free sky", {}, {}, {}, {0, 1.5f, 0}, {4, 0, 0}, {1.2f, 0.0f}},
        {"low wall in the world", wall_x(2, -5, 5, -10, 1), {}, {}, {0, 0, 0}, {4, 0, 0}, {1.2f, 0.0f}},
        {"wall up to 3 in the world", wall_x(2, -5, 5, -10, 3), {}, {}, {0, 0, 0}, {4, 0, 0}, {3.0f, 0.0f}},
        {"wall up to 3 among the view walls", {}, wall_x(2, -5, 5, -10, 3), {}, {0, 0, 0}, {4, 0, 0}, {3.0f, 0.0f}},
        {"wall up to 3 among the see-through walls", {}, {}, wall_x(2, -5, 5, -10, 3), {0, 0, 0}, {4, 0, 0},
         {3.0f, 0.0f}},
        {"every shape blocked", wall_x(2, -5, 5, -10, 100), {}, {}, {0, 0, 0}, {4, 0, 0}, BLOCKED_JUMP},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        quorvex_render::sight::ViewWalls walls;
        if (!r.walls.empty()) collision::register_triangles(walls.walls, 2, r.walls);
        if (!r.translucent.empty()) collision::register_triangles(walls.translucent, 3, r.translucent);
        EXPECT_EQ(find_jump(store_with(r.world), walls, r.from, r.to), r.want);
    }
}

TEST(FlightArc, ClearsWhatLiesBelow) {
    const quorvex_render::terrain::TerrainHeights terrain;
    const quorvex_render::sight::ViewWalls walls;
    // Solves arc * sqrt(sin(pi * t)) = 10 for t = 1/20: the arc that is 10 up after a twentieth of
    // the way. sin(pi / 20) is about 0.156, its root 0.396, and 10 / 0.396 gives about 25.28.
    const float first = 10.0f / std::sqrt(std::sin(std::numbers::pi_v<float> / 20.0f));
    EXPECT_NEAR(first, 25.28f, 0.01f);
    struct Row {
        const char* name;
        std::vector<collision::CollisionTriangle> world;
        Point from, to;
        float arc;
    };
    // The long flight's 48 is 0.16 of its 300; for the short one that would be 1.6, so the
    // clearance near the start decides. Under the full roof, 70 at a twentieth of the way would
    // take an arc of about 177, but the result stops at 160. The small roof needs only 15 + 10 =
    // 25 at the middle, which 48 already clears.
    const std::vector<Row> rows = {
        {"flat, short", {}, {0, 0, 0}, {10, 0, 0}, first},
        {"flat, long", {}, {0, 0, 0}, {300, 0, 0}, 48.0f},
        {"a roof 60 up over the whole way", slab(-50, -50, 350, 50, 60), {0, 0, 0}, {300, 0, 0}, 160.0f},
        {"a roof 15 up over the middle", slab(140, -50, 160, 50, 15), {0, 0, 0}, {300, 0, 0}, 48.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const float arc = plan_arc(terrain, store_with(r.world), walls, r.from, r.to);
        EXPECT_NEAR(arc, r.arc, 0.01f);
        EXPECT_LE(arc, MAX_ARC);
    }
    // Drawn walls count too: a view roof 60 up over the middle (seen from 1 below it) lifts the arc
    // to 61 + 10 there.
    quorvex_render::sight::ViewWalls roofed;
    collision::register_triangles(roofed.walls, 2, slab(145, -50, 155, 50, 60));
    // At the middle the sine is 1, so the arc equals the height needed there and no division comes
    // in.
    EXPECT_NEAR(plan_arc(terrain, store_with({}), roofed, {0, 0, 0}, {300, 0, 0}), 71.0f, 0.05f);
}

}  // namespace
}  // namespace vakle::show
