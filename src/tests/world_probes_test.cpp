/*
 * Checks the probes that judge single points, legs and camera views against the standard zone:
 * ground and floors, water, walls, props, ledges, enclosed spots and free views. Most tests are
 * tables whose cases sit just either side of a limit. Terrain, collision and view walls are passed
 * as arguments, but water, wall boxes and stall boxes are read from process-wide tables. The
 * WorldProbes fixture therefore fills or empties these before each of its tests and clears them
 * afterwards, and a test publishes its own boxes before it probes.
 */
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/pathfinding.hpp"
#include "support/board.hpp"
#include "world/board.hpp"
#include "world/probes.hpp"
#include "world/statics.hpp"
#include "world_tables.hpp"

namespace vakle::world {
namespace {

namespace places = support::board::places;
using glm::vec3;

std::string text(const std::optional<float>& v) { return v ? std::to_string(*v) : "none"; }

// A wall box with footprint x0..x1, z0..z1 from 0 to 3.
WallBox box(float x0, float z0, float x1, float z1) {
    WallBox b;
    b.centre_x = (x0 + x1) / 2.0f;
    b.centre_z = (z0 + z1) / 2.0f;
    // The corners must be given in rising order; swapped ones would make a half size negative.
    b.half_u = (x1 - x0) / 2.0f;
    b.half_v = (z1 - z0) / 2.0f;
    b.top = 3.0f;
    return b;
}

// zone_ is a member, so it exists before SetUp copies its water into the mirror, from which
// ground_at and under_water learn of water without being passed any. TearDown empties the same
// tables, so that no box or water surface leaks into tests that follow in this process.
class WorldProbes : public ::testing::Test {
protected:
    void SetUp() override {
        publish_wall_boxes({});
        STALL_BOXES.write([](auto& l) { l.clear(); });
        mirror_water(zone_.water);
    }
    void TearDown() override {
        publish_wall_boxes({});
        STALL_BOXES.write([](auto& l) { l.clear(); });
        WATER_MIRROR.write([](auto& m) { m.reset(); });
    }
    const support::board::Zone zone_ = support::board::standard_zone();
    // The references point into zone_, which is declared before them and so is built first.
    const TerrainHeights& terrain_ = zone_.terrain;
    const WorldCollision& collision_ = zone_.collision;
    const ViewWalls& walls_ = zone_.walls;
};

// The decks bracket how far above the terrain a floor may lie and still be the ground: at 1.4 the
// deck is the answer, at 1.6 the terrain under it. A hole has no ground even with a floor over it.
// Over water the pier's floor is found, but the bed is not.
TEST_F(WorldProbes, GroundAt) {
    struct Case {
        const char* name;
        vec3 point;
        std::optional<float> want;
    };
    const Case cases[] = {
        {"open ground", places::OPEN, 0.0f},
        {"a hole with a floor over it", places::HOLE, std::nullopt},
        {"outside the loaded terrain", {200.0f, 0.0f, 200.0f}, std::nullopt},
        {"a deck 1.4 above", places::DECK_LOW, 1.4f},
        {"a deck 1.6 above", places::DECK_HIGH, 0.0f},
        {"a floor 8 above", places::FLOOR_AT_8, 0.0f},
        {"water too shallow to stand over", places::WATER, std::nullopt},
        {"a pier over water", places::PIER, places::PIER.y},
        {"the slope", places::SLOPE, places::slope_height(places::SLOPE.x)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = ground_at(terrain_, collision_, c.point + vec3(0.0f, 30.0f, 0.0f));  // height unused
        if (c.want) {
            ASSERT_TRUE(got.has_value());
            EXPECT_NEAR(*got, *c.want, 1e-3f);
        } else {
            EXPECT_FALSE(got.has_value()) << text(got);
        }
    }
    // Without the water mirror there is no water anywhere: the shallow water's bed is ground.
    WATER_MIRROR.write([](auto& m) { m.reset(); });
    EXPECT_EQ(ground_at(terrain_, collision_, places::WATER), 0.0f);
}

// The floor nearest to the asked height wins if it is less than 4 away; otherwise the answer is
// that of ground_at. Asked at 4.1, the floor at 8 is 3.9 away and beats the terrain at 4.1. Asked
// at 12, it is exactly 4.0 away and no longer counts, so the terrain at 0 is returned.
TEST_F(WorldProbes, FloorNearHeight) {
    struct Case {
        const char* name;
        vec3 point;
        float height;
        std::optional<float> want;
    };
    const Case cases[] = {
        {"3.9 from the floor at 8", places::FLOOR_AT_8, 4.1f, 8.0f},
        {"4.0 from the floor at 8: ground_at", places::FLOOR_AT_8, 12.0f, 0.0f},
        {"the deck 1.4 up asked high: ground_at is the deck", places::DECK_LOW, 9.0f, 1.4f},
        {"a tie between 0 and 6: the lower", places::FLOOR_AT_6, 3.0f, 0.0f},
        {"just nearer to 6", places::FLOOR_AT_6, 3.1f, 6.0f},
        {"no terrain and no floor", {200.0f, 0.0f, 200.0f}, 0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(floor_near_height(terrain_, collision_, c.point, c.height), c.want);
    }
}

// The surface must be more than 0.15 above the point, so a point exactly 0.15 below it is still
// not under water.
TEST_F(WorldProbes, UnderWater) {
    EXPECT_FALSE(under_water(places::WATER));                         // surface 0.15 above
    EXPECT_TRUE(under_water(places::WATER - vec3(0.0f, 0.01f, 0.0f)));  // 0.16 above
    EXPECT_FALSE(under_water(places::OPEN - vec3(0.0f, 5.0f, 0.0f)));
    WATER_MIRROR.write([](auto& m) { m.reset(); });
    EXPECT_FALSE(under_water(places::WATER - vec3(0.0f, 1.0f, 0.0f)));
}

// The threadsafe style runs the test again in a child process, so the failed table stays there and
// cannot upset other tests. Expectations made in the child would not reach the parent, so the
// three checks are folded into the exit code. Leaving through std::exit also skips TearDown, which
// would write to the failed table.
TEST_F(WorldProbes, FailedWaterMirrorIsNoWater) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fixtures::fail_table(WATER_MIRROR);
            mirror_water(zone_.water);  // dropped
            const bool ok = !water_mirror() && !under_water(places::WATER - vec3(0.0f, 1.0f, 0.0f)) &&
                            ground_at(terrain_, collision_, places::WATER) == 0.0f;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Walls and wall boxes have different limits: a wall must be between 0.65 and 0.75 away to be
// clear, a wall box between 0.3 and 0.4.
TEST_F(WorldProbes, StepClear) {
    publish_wall_boxes({box(0.0f, 60.0f, 2.0f, 62.0f)});
    struct Case {
        const char* name;
        vec3 point;
        bool clear;
    };
    const Case cases[] = {
        {"open ground", places::OPEN, true},
        {"a wall 0.65 away", {places::WALL_X - 0.65f, 0.0f, 6.0f}, false},
        {"a wall 0.75 away", {places::WALL_X - 0.75f, 0.0f, 6.0f}, true},
        {"under a slab 2 up", places::UNDER_SLAB, false},
        {"under water", places::WATER - vec3(0.0f, 0.5f, 0.0f), false},
        {"a wall box 0.3 away", {2.3f, 0.0f, 61.0f}, false},
        {"a wall box 0.4 away", {2.4f, 0.0f, 61.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(step_clear(collision_, c.point), c.clear);
    }
}

// The text names one problem. For a wall it is the first direction that meets it, not the nearest:
// with the wall 1.0 away at 180, the ray at 135 meets it 1.41 away and is reported. Off the
// ground, 0.2 passes and 0.3 does not, while over water 0.4 still passes and 0.5 does not. The
// deck passes because the ground there is the deck itself.
TEST_F(WorldProbes, SpotProblem) {
    publish_wall_boxes({box(0.0f, 60.0f, 2.0f, 62.0f)});
    // The point is lifted to the slope's own height, so that steepness is reported and not a gap
    // to the ground.
    const vec3 slope{places::SLOPE.x, places::slope_height(places::SLOPE.x), places::SLOPE.z};
    struct Case {
        const char* name;
        vec3 point;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"open ground", places::OPEN, std::nullopt},
        {"a prop 1.4 away", {3.4f, 0.0f, 61.0f}, "prop in the way"},
        {"a prop 1.5 away", {3.5f, 0.0f, 61.0f}, std::nullopt},
        {"under water", places::WATER - vec3(0.0f, 0.5f, 0.0f), "under water"},
        {"under a slab", places::UNDER_SLAB, "roof 2.0 yd above"},
        {"a wall 1.0 towards +x", {places::WALL_X - 1.0f, 0.0f, 6.0f}, "wall towards 0"},
        {"a wall 1.0 towards -x: the 135 ray meets it first", {places::WALL_X + 1.0f, 0.0f, 6.0f}, "wall towards 135"},
        {"the edge of the terrain", {0.5f, 0.0f, 50.0f}, "no ground"},
        {"a 30 degree slope", slope, "steep (30 degrees)"},
        {"0.3 above flat ground", places::OPEN + vec3(0.0f, 0.3f, 0.0f), "uneven (0.30 yd off its slope)"},
        {"0.2 above flat ground", places::OPEN + vec3(0.0f, 0.2f, 0.0f), std::nullopt},
        {"0.4 above a pier over water", places::PIER + vec3(0.0f, 0.4f, 0.0f), std::nullopt},
        {"0.5 above a pier over water", places::PIER + vec3(0.0f, 0.5f, 0.0f), "uneven (0.50 yd off its slope)"},
        {"on the deck 1.4 up", places::DECK_LOW + vec3(0.0f, 1.4f, 0.0f), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spot_problem(terrain_, collision_, c.point, 1.3f, 8.0f), c.want);
    }
    // A smaller roof height looks no higher.
    EXPECT_EQ(spot_problem(terrain_, collision_, places::UNDER_SLAB, 1.2f, 1.5f), std::nullopt);
}

// A point is enclosed if its five short probes all hit, or, where walls are too far for them, by
// odd counts of crossings. One slab overhead is an odd count upwards, but the open sides have
// none, so the point is not enclosed.
TEST_F(WorldProbes, WalledIn) {
    struct Case {
        const char* name;
        vec3 point;
        bool enclosed;
    };
    const Case cases[] = {
        {"a closed house: all five probes hit", places::HOUSE, true},
        {"a large hall: odd crossings", places::HALL, true},
        {"under a single slab with open sides", places::UNDER_SLAB, false},
        {"open ground", places::OPEN, false},
        {"beside a wall", {places::WALL_X - 1.0f, 0.0f, 6.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walled_in(collision_, c.point), c.enclosed);
    }
}

// One crossing on each side and an odd number of ceilings mean inside; an even number means
// outside. Each search restarts a little past the last hit, so ceilings 0.01 apart count as one,
// while those 0.5 apart in the stacks count singly. With 25 ceilings the count ends at 24, which
// is even, so the point is taken as outside although the true number is odd.
TEST(WorldProbesCrossings, CountsRestartPastEachHitAndStopAt24) {
    // Four single walls 10 away (the 6-yard probes miss them) and ceilings stacked above.
    const auto room = [](std::vector<float> ceilings) {
        support::board::ZoneBuilder b;
        b.solid(support::board::wall_x(10.0f, -10.0f, 10.0f, -1.0f, 40.0f));
        b.solid(support::board::wall_x(-10.0f, -10.0f, 10.0f, -1.0f, 40.0f));
        b.solid(support::board::wall_z(10.0f, -10.0f, 10.0f, -1.0f, 40.0f));
        b.solid(support::board::wall_z(-10.0f, -10.0f, 10.0f, -1.0f, 40.0f));
        for (const float y : ceilings) b.solid(support::board::ceiling_quad(-10.0f, -10.0f, 10.0f, 10.0f, y));
        return b.build();
    };
    const auto stack = [](int n) {
        std::vector<float> ys;
        for (int k = 0; k < n; ++k) ys.push_back(8.0f + 0.5f * static_cast<float>(k));
        return ys;
    };
    struct Case {
        const char* name;
        std::vector<float> ceilings;
        bool enclosed;
    };
    const Case cases[] = {
        {"one ceiling", {8.0f}, true},
        {"two ceilings", {8.0f, 9.0f}, false},
        {"two ceilings 0.01 apart count once", {8.0f, 8.01f}, true},
        {"23 ceilings", stack(23), true},
        {"24 ceilings", stack(24), false},
        {"25 ceilings: the count stops at 24", stack(25), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walled_in(room(c.ceilings).collision, {0.0f, 0.0f, 0.0f}), c.enclosed);
    }
}

TEST_F(WorldProbes, DrawnGeometryAndWallBoxesAlongAWay) {
    EXPECT_TRUE(drawn_near(walls_, places::HEDGE));   // the drawn-only store
    EXPECT_TRUE(drawn_near(walls_, places::HOUSE + vec3(0.0f, 2.9f, 0.0f)));  // the solid store: its roof
    EXPECT_FALSE(drawn_near(walls_, places::OPEN));
    EXPECT_FALSE(drawn_near(walls_, places::HEDGE + vec3(0.0f, 1.3f, 0.0f)));  // above the hedge

    const auto first = first_drawn_between(walls_, places::HEDGE + vec3(0, 0, 6), places::HEDGE + vec3(0, 0, -4));
    ASSERT_TRUE(first.has_value());
    // The way comes from +6, so +1.5 is the first hit on the near side of the hedge point.
    EXPECT_EQ(*first, places::HEDGE + vec3(0.0f, 0.0f, 1.5f));
    EXPECT_EQ(first_drawn_between(walls_, places::HEDGE, places::HEDGE), places::HEDGE);
    EXPECT_EQ(first_drawn_between(walls_, places::OPEN, places::OPEN + vec3(5, 0, 0)), std::nullopt);

    publish_wall_boxes({box(0.0f, 60.0f, 2.0f, 62.0f)});
    // The box ends at z 62, so the ways pass it at 0.44 and 0.46. Both ends are at least 3 from
    // the box, so testing the ends alone would find nothing.
    EXPECT_FALSE(clear_of_wall_boxes({-5.0f, 0.0f, 62.44f}, {5.0f, 0.0f, 62.44f}));
    EXPECT_TRUE(clear_of_wall_boxes({-5.0f, 0.0f, 62.46f}, {5.0f, 0.0f, 62.46f}));
}

// blocked_wide looks further around the point than blocked_near: a box 1.0 away trips the wide
// test but not the near one.
TEST_F(WorldProbes, RoutePredicates) {
    publish_wall_boxes({box(0.0f, 60.0f, 2.0f, 62.0f)});
    struct Case {
        const char* name;
        vec3 point;
        bool near, wide;
    };
    const Case cases[] = {
        {"0.4 from a wall box", {2.4f, 0.0f, 61.0f}, true, true},
        {"1.0 from a wall box", {3.0f, 0.0f, 61.0f}, false, true},
        {"1.6 from a wall box", {3.6f, 0.0f, 61.0f}, false, false},
        {"in the hedge", places::HEDGE, true, true},
        {"open ground", places::OPEN, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blocked_near(walls_, c.point), c.near);
        EXPECT_EQ(blocked_wide(walls_, c.point), c.wide);
    }
    // The hedge point is blocked, as the table shows, but blocked_off_ends lets it pass within 1.5
    // of either end of the way. Moving the end 0.1 further off takes that excuse away.
    const vec3 end = places::HEDGE + vec3(1.5f, 0.0f, 0.0f);
    EXPECT_FALSE(blocked_off_ends(places::OPEN, end, walls_, places::HEDGE));  // 1.5 from an end
    EXPECT_TRUE(blocked_off_ends(places::OPEN, end + vec3(0.1f, 0, 0), walls_, places::HEDGE));
}

TEST_F(WorldProbes, LedgeOnWay) {
    const float z = places::STRIP_Z;
    // Both ends are given at height 0 although the block is 0.8 high, so the ledge's height comes
    // from the floors found along the way. Its x may be off by about a quarter yard. The stairs
    // climb higher, to 1.2, without counting as a ledge, because no single step is tall.
    const auto ledge = ledge_on_way(terrain_, collision_, {places::BLOCK_X0 - 2.0f, 0.0f, z},
                                    {places::BLOCK_X0 + 3.0f, 0.0f, z});
    ASSERT_TRUE(ledge.has_value());
    EXPECT_NEAR(ledge->x, places::BLOCK_X0, 0.26f);
    EXPECT_NEAR(ledge->y, 0.8f, 1e-4f);
    EXPECT_EQ(ledge->z, z);
    EXPECT_EQ(ledge_on_way(terrain_, collision_, {places::STAIRS_X0 - 2.0f, 0.0f, z},
                           {places::STAIRS_X0 + 5.0f, 1.2f, z}),
              std::nullopt);
    EXPECT_EQ(ledge_on_way(terrain_, collision_, places::OPEN, places::OPEN + vec3(6, 0, 0)), std::nullopt);
    EXPECT_EQ(ledge_on_way(terrain_, collision_, {0.5f, 0.0f, 50.0f}, {-3.0f, 0.0f, 50.0f}), std::nullopt);  // no floor
}

// A leg may fail on a step, on drawn geometry or on a wall box. A step segment of the board closer
// than 1.0 excuses the step.
TEST_F(WorldProbes, LegClear) {
    const float z = places::STRIP_Z;
    // Down off the stairs' landing and up onto the tall block: "step too high".
    const vec3 from{places::STAIRS_X0 + 6.5f, 1.2f, z}, to{places::TALL_X0 + 1.0f, 1.2f, z};
    // Checked first, so that the refusals in the table are known to start from a step that is too
    // high and not from some other obstacle.
    const auto step = quorvex_render::pathfinding::step_between(terrain_, collision_.store.get(), from, to);
    ASSERT_FALSE(step.ok());
    ASSERT_EQ(step.error().reason, "step too high");
    // The segments run parallel to the leg and past its middle, so their sideways offset, 0.9 or
    // 1.0, is the distance that is tested.
    const vec3 mid = 0.5f * (from + to);

    Board board;
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        vec3 from, to;
        bool clear;
    };
    const Case cases[] = {
        {"a step 0.9 from a step segment", {{mid.x - 1, mid.z + 0.9f, mid.x + 1, mid.z + 0.9f}}, from, to, true},
        {"a step 1.0 from a step segment", {{mid.x - 1, mid.z + 1.0f, mid.x + 1, mid.z + 1.0f}}, from, to, false},
        {"a step with no segment", {}, from, to, false},
        {"open ground", {}, places::OPEN, places::OPEN + vec3(4, 0, 0), true},
        {"up the staircase", {}, {places::STAIRS_X0 - 1.0f, 0.0f, z}, {places::STAIRS_X0 + 4.0f, 1.2f, z}, true},
        {"onto the 0.8 block", {}, {places::BLOCK_X0 - 2.0f, 0.0f, z}, {places::BLOCK_X0 + 2.0f, 0.8f, z}, false},
        {"onto the 0.8 block at a step segment",
         {{places::BLOCK_X0, z - 2, places::BLOCK_X0, z + 2}},
         {places::BLOCK_X0 - 2.0f, 0.0f, z},
         {places::BLOCK_X0 + 2.0f, 0.8f, z},
         true},
        {"through the hedge", {}, places::HEDGE + vec3(0, 0, 3), places::HEDGE + vec3(0, 0, -3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.step_segments = c.segments;
        EXPECT_EQ(leg_clear(terrain_, collision_, walls_, board, c.from, c.to), c.clear);
    }
    // The same open leg was clear in the table, and the last case left the board without segments,
    // so this box is what makes the difference.
    publish_wall_boxes({box(22.0f, 49.0f, 23.0f, 51.0f)});
    EXPECT_FALSE(leg_clear(terrain_, collision_, walls_, board, places::OPEN, places::OPEN + vec3(4, 0, 0)));
}

// The full count is 18 directions, reached on open ground; inside the house none is free. The
// figure and the tree are checked by bounds, since the number of directions they cover depends on
// their exact shapes.
TEST_F(WorldProbes, CountFreeViews) {
    const std::vector<vec3> none;
    const ViewProbe probe{walls_, collision_.store.get(), terrain_, none};
    EXPECT_EQ(count_free_views(probe, places::OPEN, 17.0f), 18u);
    EXPECT_EQ(count_free_views(probe, places::HOUSE, 17.0f), 0u);
    // A figure right beside the point stands in the camera paths of the directions near it.
    const std::vector<vec3> figure{places::OPEN + vec3(0.0f, 0.0f, 1.5f)};
    const ViewProbe crowded{walls_, collision_.store.get(), terrain_, figure};
    const unsigned free = count_free_views(crowded, places::OPEN, 17.0f);
    EXPECT_LT(free, 18u);
    EXPECT_GT(free, 0u);
    // A crown 2 yards across blocks the directions through it.
    const unsigned by_tree = count_free_views(probe, places::CROWN + vec3(3.0f, 0.0f, 0.0f), 8.0f);
    EXPECT_LT(by_tree, 18u);
}

// A direction is free as soon as one elevation clears the wall, so walls up to 9 high cost
// nothing. At 16 high they stop the steepest look too and the count falls from 18 to 0, with no
// direction partly counted.
TEST(WorldProbesViews, HigherElevationsAreTriedInTurn) {
    // Walls of the view store 5 away on all four sides: a low one blocks the lowest look only.
    struct Case {
        float height;
        unsigned free;
    };
    const Case cases[] = {{4.0f, 18}, {6.0f, 18}, {9.0f, 18}, {16.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        support::board::ZoneBuilder b;
        b.view_solid(support::board::wall_x(5.0f, -5.0f, 5.0f, 0.0f, c.height));
        b.view_solid(support::board::wall_x(-5.0f, -5.0f, 5.0f, 0.0f, c.height));
        b.view_solid(support::board::wall_z(5.0f, -5.0f, 5.0f, 0.0f, c.height));
        b.view_solid(support::board::wall_z(-5.0f, -5.0f, 5.0f, 0.0f, c.height));
        const support::board::Zone zone = b.build();
        const ViewProbe probe{zone.walls, zone.collision.store.get(), zone.terrain, {}};
        EXPECT_EQ(count_free_views(probe, {0.0f, 0.0f, 0.0f}, 17.0f), c.free);
    }
}

TEST_F(WorldProbes, ViewPathClearance) {
    const std::vector<vec3> figures{places::OPEN};
    const ViewProbe probe{walls_, collision_.store.get(), terrain_, figures};
    const vec3 o = places::OPEN;
    struct Case {
        const char* name;
        vec3 from, to;
        float want;
    };
    const Case cases[] = {
        {"starting 0.2 above the terrain", o + vec3(0, 0.2f, 5), o + vec3(0, 5, 15), 0.0f},
        {"1.1 beside a figure", o + vec3(-10, 1, -1.1f), o + vec3(10, 1, -1.1f), 0.5f},
        {"1.2 beside a figure", o + vec3(-10, 1, -1.2f), o + vec3(10, 1, -1.2f), 1.0f},
        {"over the figure's head", o + vec3(-10, 7.5f, 0), o + vec3(10, 7.5f, 0), 1.0f},
        {"into the house wall", {26.0f, 1.0f, 6.0f}, {34.0f, 1.0f, 6.0f}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(view_path_clearance(probe, c.from, c.to), c.want, 1e-4f);
    }
    // A stall in the way is blocked like a prop (margin 0.15).
    StallShape stall;
    // The stall reaches 1.0 from its centre, so its face at z 11 is 0.1 from the path at 11.1,
    // inside the margin. The path is stopped where the stall begins, 9 yards along 20, which is
    // 0.45, and not at its middle.
    stall.size = {2.0f, 2.0f};
    stall.position = o + vec3(0.0f, 0.0f, 10.0f);
    stall.height = 2.0f;
    publish_stall_boxes("b", 1, stall, 0);
    EXPECT_NEAR(view_path_clearance(probe, o + vec3(-10, 1, 11.1f), o + vec3(10, 1, 11.1f)), 0.45f, 1e-4f);
}

}  // namespace
}  // namespace vakle::world
