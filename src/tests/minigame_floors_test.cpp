/*
 * Checks how floors and walls are found among collision triangles, and how those findings decide
 * whether a minigame's arena stands. Small worlds are built from quads, slopes and wall rings,
 * registered in a collision store, and queried at points whose heights can be worked out by hand.
 * Terrain comes separately, as a function from x and z to an optional height, so a test can
 * combine ground and map objects freely. Start points feed the search for the lowest floor, and
 * rays towards the walls feed the check of the walled arena.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "minigame/floors.hpp"
#include "minigame/setup.hpp"
#include "minigame_fixture.hpp"

namespace vakle::minigame {
namespace {

using quorvex_render::collision::CollisionTriangle;
using quorvex_render::collision::StoreHandle;
using vakle::minigame::testing::floor_quad;

// A plane rising along x at `degrees`, over x in [x0, x1] and z in [z0, z1], through height y at x0.
std::vector<CollisionTriangle> slope(float x0, float z0, float x1, float z1, float y, float degrees) {
    const float rise = (x1 - x0) * std::tan(degrees * 3.14159265f / 180.0f);
    // Both triangles are wound so that their normals point up. They meet along the line from (x1,
    // z0) to (x0, z1), so a query point off that line lies over one triangle.
    return {{{x0, y, z0}, {x0, y, z1}, {x1, y + rise, z0}}, {{x1, y + rise, z0}, {x0, y, z1}, {x1, y + rise, z1}}};
}

// A square ring of walls round the origin at `r`, from y0 to y1, leaving out side `gap` (0..3, or 4 for none).
std::vector<CollisionTriangle> walls(float r, float y0, float y1, int gap = 4) {
    std::vector<CollisionTriangle> out;
    auto wall = [&](glm::vec3 a, glm::vec3 b) {
        out.push_back({{a.x, y0, a.z}, {b.x, y0, b.z}, {a.x, y1, a.z}});
        out.push_back({{b.x, y0, b.z}, {b.x, y1, b.z}, {a.x, y1, a.z}});
    };
    // The corners fix the numbering of the sides: side 0 lies at z = r, side 1 at x = -r, side 2
    // at z = -r and side 3 at x = r. The default gap of 4 matches no index, which closes the ring.
    const glm::vec3 c[4] = {{r, 0, r}, {-r, 0, r}, {-r, 0, -r}, {r, 0, -r}};
    for (int i = 0; i < 4; ++i)
        if (i != gap) wall(c[i], c[(i + 1) % 4]);
    return out;
}

// Owns one collision store per test. The running number gives each added batch its own id, so a
// later batch joins the earlier ones under a different key.
struct World {
    StoreHandle store;
    std::uint64_t next = 1;
    void add(std::vector<CollisionTriangle> tris) {
        quorvex_render::collision::register_triangles(store, next++, std::move(tris));
    }
    const CollisionStore& get() const { return store.get(); }
};

// Sets the middle's height and the floor to the same value and puts each seat in a team of its
// own. The mode keeps its default, so a test of team play has to set mode and teams itself.
Minigame at_origin(MgKind kind, float height = 10.0f) {
    Minigame mg;
    mg.kind = kind;
    mg.middle = {0.0f, height, 0.0f};
    mg.floor = height;
    mg.teams = {{0}, {1}, {2}, {3}};
    return mg;
}

// A lift of 2.5 puts the floor at 12.5, and both 12.5 and 10 are exact as floats, so the distance
// is exactly the limit and must be refused. The cases at 2.4 above and below show that the reach
// goes both ways.
TEST(MinigameFloors, ToleranceIsStrict) {
    for (const auto& [lift, found] : {std::pair{2.4f, true}, std::pair{2.5f, false}, std::pair{-2.4f, true},
                                     std::pair{-2.6f, false}}) {
        World w;
        w.add(floor_quad(-2, -2, 2, 2, 10.0f + lift));
        const auto f = fold_floor_cells(w.get(), 0.5f, 0.5f, 10.0f, floor_rule(MgKind::Kloppe).tolerance, std::nullopt);
        EXPECT_EQ(f.has_value(), found) << lift;
        if (found) {
            EXPECT_FLOAT_EQ(*f, 10.0f + lift);
        }
    }
}

// The floor at 20 is 10 away, beyond both tolerances used here. Ground competes on height like a
// triangle does: 12 beats 11.5, while 9 is within reach but loses to it.
TEST(MinigameFloors, HighestWithinToleranceAndGroundWhenItCounts) {
    World w;
    w.add(floor_quad(-2, -2, 2, 2, 10.5f));
    w.add(floor_quad(-2, -2, 2, 2, 11.5f));
    w.add(floor_quad(-2, -2, 2, 2, 20.0f));  // out of reach
    EXPECT_FLOAT_EQ(*fold_floor_cells(w.get(), 1, 1, 10.0f, 2.5f, std::nullopt), 11.5f);
    EXPECT_FLOAT_EQ(*fold_floor_cells(w.get(), 1, 1, 10.0f, 6.0f, 12.0f), 12.0f);
    EXPECT_FLOAT_EQ(*fold_floor_cells(w.get(), 1, 1, 10.0f, 6.0f, 9.0f), 11.5f);
}

TEST(MinigameFloors, CellFloorsListEveryWalkableTriangleOverThePoint) {
    World w;
    w.add(floor_quad(0, 0, 2, 2, 3.0f));
    w.add(floor_quad(0, 0, 2, 2, 1.0f));
    // At 70 degrees this slope is too steep to walk on, so it must add no third height to the
    // list.
    w.add(slope(0, 0, 2, 2, 0.0f, 70.0f));
    // The point lies under one triangle of each quad (away from the diagonal).
    EXPECT_EQ(cell_floors(w.get(), 0.4f, 0.4f), (std::vector<float>{3.0f, 1.0f}));
    EXPECT_TRUE(cell_floors(w.get(), 30.0f, 30.0f).empty());
}

TEST(MinigameFloors, SlopesSteeperThanSixtyDegreesAreNoFloor) {
    // At x = 0.2 the slopes of 59 and 61 degrees stand at about 10.33 and 10.36. Both are well
    // within the tolerance of 6, so steepness alone tells them apart.
    for (const auto& [degrees, found] : {std::pair{59.0f, true}, std::pair{61.0f, false}, std::pair{89.0f, false}}) {
        World w;
        w.add(slope(0, 0, 1, 1, 10.0f, degrees));
        EXPECT_EQ(fold_floor_cells(w.get(), 0.2f, 0.5f, 10.0f, 6.0f, std::nullopt).has_value(), found) << degrees;
    }
    // Three points in a line have a zero cross product, so there is no normal to measure steepness
    // by. The query must give no height instead of dividing by that zero length.
    const CollisionTriangle flat_line{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_FALSE(walkable_height(flat_line, 1.0f, 0.0f).has_value()) << "zero-length normal";
}

TEST(MinigameFloors, APointOnASharedEdgeFindsTheFloor) {
    World w;
    w.add(floor_quad(0, 0, 2, 2, 10.0f));
    // (1, 1) lies on the diagonal both triangles share; (2, 1) on the outer edge.
    EXPECT_FLOAT_EQ(*fold_floor_cells(w.get(), 1.0f, 1.0f, 10.0f, 2.5f, std::nullopt), 10.0f);
    // A point exactly on the border still counts as inside, but the slack must stay below a
    // hundredth, as the next check shows.
    EXPECT_TRUE(fold_floor_cells(w.get(), 2.0f, 1.0f, 10.0f, 2.5f, std::nullopt).has_value());
    EXPECT_FALSE(fold_floor_cells(w.get(), 2.01f, 1.0f, 10.0f, 2.5f, std::nullopt).has_value());
}

TEST(MinigameFloors, StartPoints) {
    Minigame mg = at_origin(MgKind::Kloppe);
    auto p = start_points(mg);
    // Each coordinate is 5 times the cosine of 45 degrees, about 3.54: the four seats stand on a
    // ring of radius 5, a quarter turn apart.
    const float e = 5.0f * 0.70710677f;
    EXPECT_EQ(p[0], glm::vec3(e, 10.0f, e));
    EXPECT_EQ(p[1], glm::vec3(-e, 10.0f, e));
    EXPECT_EQ(p[2], glm::vec3(-e, 10.0f, -e));
    EXPECT_EQ(p[3], glm::vec3(e, 10.0f, -e));
    mg.kind = MgKind::Sprint;
    EXPECT_EQ(start_points(mg)[2], glm::vec3(-30.62239f, 10.0f, -17.01527f));
    // One versus three with shooters: the lone seat in the middle, the shooters on a 6.5 ring.
    mg = at_origin(MgKind::Feuerball);
    mg.mode = TeamMode::OneVsThree;
    mg.teams = {{2}, {0, 1, 3}};
    // The aiming seats follow from kind, mode and teams, so they are worked out after all three
    // are set and before the start points are asked for.
    mg.aiming_seats = aiming_seats_for(mg.kind, mg.mode, mg.teams);
    p = start_points(mg);
    EXPECT_EQ(p[2], mg.middle);
    // The shooters take these angles in seat order, a third of a turn apart. Seat 0 at 90 degrees
    // stands at (0, 6.5), seat 1 at 210 degrees at about (-5.63, -3.25).
    const float angles[3] = {90.0f, 210.0f, 330.0f};
    const Seat shooters[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        const float a = angles[i] * 3.14159265f / 180.0f;
        EXPECT_NEAR(p[shooters[i]].x, 6.5f * std::cos(a), 1e-4);
        EXPECT_NEAR(p[shooters[i]].z, 6.5f * std::sin(a), 1e-4);
    }
    // Kanone keeps its table even in one versus three.
    mg.kind = MgKind::Kanone;
    EXPECT_EQ(start_points(mg)[0], glm::vec3(-5.00365f, 10.0f, 10.41219f));
}

// Terrain and map objects answer separate questions here: some ground must exist under the middle,
// but whether it may serve as the floor depends on the kind.
TEST(MinigameFloors, ArenaCheckOnBareTerrain) {
    World w;
    const GroundFn flat = [](float, float) { return std::optional<float>(10.0f); };
    // Kind 5's terrain does not count: bare ground never stands.
    const auto boden = check_arena(at_origin(MgKind::Boden), w.get(), flat);
    EXPECT_TRUE(boden.ground.has_value());
    EXPECT_FALSE(boden.middle_floor.has_value());
    EXPECT_FALSE(boden.stands());
    // Kind 6's terrain counts.
    EXPECT_TRUE(check_arena(at_origin(MgKind::Bombe), w.get(), flat).stands());
    // Without ground under the middle nothing stands, map objects or not.
    w.add(floor_quad(-20, -20, 20, 20, 10.0f));
    const GroundFn none = [](float, float) { return std::nullopt; };
    EXPECT_FALSE(check_arena(at_origin(MgKind::Boden), w.get(), none).stands());
    EXPECT_TRUE(check_arena(at_origin(MgKind::Boden), w.get(), flat).stands());
}

// The store stays empty, so terrain is the sole source of heights. The dip at 7 is 3 below the
// reference of 10 and counts when the flag for terrain is on; ground at 3 is 7 below, out of
// reach, and is ignored instead of dragging the floor down.
TEST(MinigameFloors, ADipUnderAStartPointLowersTheFloor) {
    World w;
    // Flat ground at 10 with a dip of 3 yards round seat 2's start point (-2.47, -2.47).
    const GroundFn dip = [](float x, float z) {
        return std::optional<float>(x < -1.0f && z < -1.0f ? 7.0f : 10.0f);
    };
    const Minigame mg = at_origin(MgKind::Bombe);
    const auto points = start_points(mg);
    EXPECT_FLOAT_EQ(lowest_floor_at(w.get(), dip, points, 10.0f, 6.0f, true, 10.0f), 7.0f);
    EXPECT_FLOAT_EQ(lowest_floor_at(w.get(), dip, points, 10.0f, 6.0f, false, 10.0f), 10.0f);
    const GroundFn deep = [](float x, float z) {
        return std::optional<float>(x < -1.0f && z < -1.0f ? 3.0f : 10.0f);
    };
    EXPECT_FLOAT_EQ(lowest_floor_at(w.get(), deep, points, 10.0f, 6.0f, true, 10.0f), 10.0f) << "beyond 6 yards";
}

// The ring is a square, so the distance depends on direction: 10 straight at a wall, 14.14 into a
// corner. The radius is the nearer of these, and the probe at height 1.2 lies between the walls'
// foot at 0 and top at 5.
TEST(MinigameFloors, WallsOfTheMurlocArena) {
    World w;
    w.add(walls(10.0f, 0.0f, 5.0f));
    const glm::vec3 p{0.0f, 1.2f, 0.0f};
    EXPECT_NEAR(arena_wall_radius(w.get(), p), 10.0f, 0.05f);
    EXPECT_TRUE(walls_close(w.get(), p));
    const auto d = wall_distances(w.get(), p, 0, 8);
    ASSERT_EQ(d.size(), 8u);
    EXPECT_EQ(d[0], (std::pair<bool, std::int32_t>{true, 10}));
    EXPECT_EQ(d[1], (std::pair<bool, std::int32_t>{true, 14}));  // 14.14 truncated
    World open;
    open.add(walls(10.0f, 0.0f, 5.0f, 0));  // the side from (10, 10) to (-10, 10) is missing
    EXPECT_FALSE(walls_close(open.get(), p));
    // Direction 2 points through the missing side and meets nothing, which is reported as false
    // with a distance of 0.
    EXPECT_EQ(wall_distances(open.get(), p, 2, 3)[0], (std::pair<bool, std::int32_t>{false, 0}));
    // With no wall to hit, the radius comes out as 60 instead of zero or infinity.
    EXPECT_NEAR(arena_wall_radius(World{}.get(), p), 60.0f, 1e-4);
}

TEST(MinigameFloors, MurlocArenaNeedsItsWalls) {
    World w;
    w.add(floor_quad(-20, -20, 20, 20, 10.0f));
    const GroundFn flat = [](float, float) { return std::optional<float>(10.0f); };
    EXPECT_FALSE(check_arena(at_origin(MgKind::Murloc), w.get(), flat).walls);
    // The walls run from 5 to 20, so they enclose the middle at height 10, and at radius 15 they
    // stand on the quad that reaches out to 20.
    w.add(walls(15.0f, 5.0f, 20.0f));
    const auto check = check_arena(at_origin(MgKind::Murloc), w.get(), flat);
    EXPECT_TRUE(check.walls);
    EXPECT_TRUE(check.stands());
}

TEST(MinigameFloors, NextFloorCellWalksOffsetsInOrder) {
    World w;
    w.add(floor_quad(0, 0, 2, 2, 4.0f));
    w.add(floor_quad(8, 0, 10, 2, 6.0f));
    // The second offset lands where there is no floor. It is skipped within the call, so an empty
    // result means that the offsets are used up, and further calls keep returning it.
    NextFloorCell it(w.get(), {0.0f, 0.0f}, {{0.4f, 0.4f}, {20.0f, 20.0f}, {8.4f, 0.4f}});
    EXPECT_EQ(it.next(), 4.0f);
    EXPECT_EQ(it.next(), 6.0f);
    EXPECT_EQ(it.next(), std::nullopt);
    EXPECT_EQ(it.next(), std::nullopt);
}

}  // namespace
}  // namespace vakle::minigame
