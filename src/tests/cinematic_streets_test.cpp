/*
 * Checks how a street between two points becomes a camera rail: routed over the walk map, raised
 * to its height, pushed away from walls and thinned. Most tests call street_rail with a map held
 * in memory, and the log tells whether the rail was moved or fell back to a straight line. One
 * test goes through build_flight instead, which reads the map from a file and has to cope with a
 * missing or stale one. The last test checks the densify and thin steps alone, without the
 * fixture.
 */
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cinematic/flight.hpp"
#include "cinematic/streets.hpp"
#include "cinematic_fixture.hpp"
#include "world/board.hpp"

namespace vakle::cinematic {
namespace {

using vakle::testing::CaptureLog;

// A street along z at x = 0 over a 20 x 40 walk map centred on it; optionally a wall 1 yd beside it at x = 1.5.
class CinematicStreets : public testing::CinematicTest {
protected:
    void SetUp() override {
        CinematicTest::SetUp();
        map_ = testing::flat_walk_map(-10.0f, -20.0f, 20, 40);
    }
    // Replaces the whole collision world, so rails to be compared with the open street must be
    // made before this call.
    void add_wall() {
        collision_ = testing::collision_of(testing::wall_quad({1.5f, -30.0f}, {1.5f, 30.0f}, -1.0f, 10.0f));
    }
    // Holds pointers into the fixture, so take a new one for each call rather than keeping it
    // across add_wall.
    StreetWorld street_world() const { return {&collision_.store.get(), &walls_}; }
    // Runs 25 yd at x = 0.5, which puts the wall of add_wall 1 yd to its east.
    static StreetSpan along_z(float spacing = 6.0f) { return {{0.5f, 0, -12.5f}, {0.5f, 0, 12.5f}, 3.0f, spacing}; }

    quorvex_render::walkmap::WalkMap map_;
    quorvex_render::collision::WorldCollision collision_;
    quorvex_render::sight::ViewWalls walls_;
};

TEST_F(CinematicStreets, AClearStreetKeepsItsLineAtHeight) {
    CaptureLog log;
    const auto rail = street_rail(along_z(), 0, &map_, street_world());
    EXPECT_EQ(log.text(), "");
    ASSERT_GE(rail.size(), 3u);
    EXPECT_NEAR(rail.front().z, -12.5f, 0.01f);
    EXPECT_NEAR(rail.back().z, 12.5f, 0.01f);
    for (const glm::vec3& p : rail) {
        EXPECT_NEAR(p.x, 0.5f, 0.01f);
        EXPECT_NEAR(p.y, 3.0f, 0.01f);
    }
    // Thinned to every third densified point: about one point per 3 yd.
    EXPECT_LE(rail.size(), 11u);
}

TEST_F(CinematicStreets, AStreetBesideAWallIsKeptAside) {
    const auto clear = street_rail(along_z(), 0, &map_, street_world());
    add_wall();
    CaptureLog log;
    // The wall is no view wall or wall box, so the route itself still runs beside it.
    const auto rail = street_rail(along_z(), 0, &map_, street_world());
    EXPECT_EQ(log.text().rfind("cinematic: a street's rail kept aside up to ", 0), 0u) << log.text();
    // Equal counts make the comparison by index below meaningful: the push moves points but
    // neither adds nor drops them.
    ASSERT_EQ(rail.size(), clear.size());
    float moved = 0.0f;
    for (std::size_t i = 0; i < rail.size(); ++i) {
        EXPECT_LE(rail[i].x, clear[i].x + 0.001f) << i;  // never towards the wall
        moved = std::max(moved, clear[i].x - rail[i].x);
    }
    EXPECT_GT(moved, 0.5f);
    // The middle point started at x = 0.5, so it has moved more than half a yard to the west.
    EXPECT_LT(rail[rail.size() / 2].x, 0.0f);
}

TEST_F(CinematicStreets, WallBoxesPushAtGroundLevel) {
    // A box 0.3 yd east of the street's line, from the ground to 2 yd.
    world::WallBox box;
    box.centre_x = 1.3f;
    box.centre_z = 0.0f;
    box.half_u = 0.5f;
    box.half_v = 30.0f;
    box.bottom = 0.0f;
    box.top = 2.0f;
    // The boxes are published globally and are not part of what street_world() passes.
    world::publish_wall_boxes({box});
    const StreetSpan street{{-1.5f, 0, -12.5f}, {-1.5f, 0, 12.5f}, 3.0f, 6.0f};
    CaptureLog log;
    // The box ends at 2 yd and the rail runs at 3 yd, so a check at the rail's own height alone
    // would miss it.
    const auto rail = street_rail(street, 0, &map_, street_world());
    EXPECT_NE(log.text().find("kept aside"), std::string::npos) << log.text();
    EXPECT_LT(rail[rail.size() / 2].x, -1.5f);
}

TEST_F(CinematicStreets, SpacingBelowHalfAYardCountsAsHalf) {
    const auto narrow = street_rail(along_z(0.4f), 0, &map_, street_world());
    const auto half = street_rail(along_z(0.5f), 0, &map_, street_world());
    EXPECT_EQ(narrow, half);
    // Half-yard steps over 25 yd give about 51 points, and keeping every third leaves about 18.
    // Steps of 1 yd would leave about 10, so the bound tells the two apart.
    EXPECT_GT(half.size(), 15u);
}

TEST_F(CinematicStreets, StreetsOffTheMapAreStraightAndUntouched) {
    add_wall();  // right beside the line: a straight rail is still not pushed
    // Both ends lie outside the map, whose z runs from -20 to 20, so no route can be found. The
    // rail is then just the two ends raised by the height of 2.
    const StreetSpan off{{0.5f, 0, -40.0f}, {0.5f, 0, 40.0f}, 2.0f, 6.0f};
    CaptureLog log;
    const auto rail = street_rail(off, 4, &map_, street_world());
    EXPECT_EQ(rail, (std::vector<glm::vec3>{{0.5f, 2, -40}, {0.5f, 2, 40}}));
    EXPECT_EQ(log.text(), "cinematic: shot 4: no walk from (0.5, 0.0, -40.0) to (0.5, 0.0, 40.0), a straight line\n");
}

TEST_F(CinematicStreets, TheWalkMapFileIsReadOnceForTheBuild) {
    files::shot::ShotSpec s;
    s.secs = 1.0f;
    s.street = files::shot::Street{{12.5f, -0.5f, 0}, {-12.5f, -0.5f, 0}, 3.0f, 6.0f};  // engine z -12.5 .. 12.5
    env_.set("VAKLE_CINEMATIC_NO_LIFT", "");
    FlightWorld world;
    world.walk_map = world::walk_map_path("ring");
    world.area = {20.0f, 10.0f, 20.0f, 40.0f};  // the map's rectangle: x from -10, z from -20
    {
        CaptureLog log;
        // Two streets in one build must give the message once: it stands at position 0 and is not
        // found again from position 1 on. The second street is straight all the same.
        const BuiltFlight built = build_flight({s, s}, TargetWorld{}, world);
        const std::string missing = "cinematic: no walk map " + world.walk_map.string() +
                                    " (VAKLE_WALKMAP builds it): streets are straight\n";
        EXPECT_EQ(log.text().find(missing), 0u) << log.text();
        EXPECT_EQ(log.text().find(missing, 1), std::string::npos) << log.text();
        EXPECT_EQ(built.shots[1].rail.points.size(), 2u);
    }
    // The next build finds the file just written, so the earlier miss must not be remembered
    // between builds.
    ASSERT_TRUE(map_.write(world.walk_map).ok());
    {
        CaptureLog log;
        const BuiltFlight built = build_flight({s}, TargetWorld{}, world);
        EXPECT_EQ(log.text().find("no walk"), std::string::npos) << log.text();
        EXPECT_GT(built.shots[0].rail.points.size(), 2u);
    }
    // The same file for another board area is stale: straight streets.
    world.area = {20.0f, 10.0f, 20.0f, 41.0f};
    CaptureLog log;
    const BuiltFlight built = build_flight({s}, TargetWorld{}, world);
    EXPECT_NE(log.text().find(": stale, not used\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("cinematic: no walk map"), std::string::npos) << log.text();
    EXPECT_EQ(built.shots[0].rail.points.size(), 2u);
}

TEST(CinematicRailSteps, DensifyAndThin) {
    const std::vector<glm::vec3> rail{{0, 0, 0}, {2.5f, 0, 0}, {2.5f, 0, 0.5f}};
    const std::vector<glm::vec3> dense = densify(rail);
    // The 2.5 yd gap is split into three equal steps, so that none exceeds 1 yd; the 0.5 yd gap
    // stays whole.
    const std::vector<glm::vec3> expected{{0, 0, 0}, {2.5f / 3, 0, 0}, {5.0f / 3, 0, 0}, {2.5f, 0, 0}, {2.5f, 0, 0.5f}};
    ASSERT_EQ(dense.size(), expected.size());
    for (std::size_t i = 0; i < dense.size(); ++i) EXPECT_NEAR(glm::length(dense[i] - expected[i]), 0.0f, 1e-5f) << i;
    // Thinning keeps indices 0 and 3 and adds the last point, 4, so the rail still ends where it
    // did.
    EXPECT_EQ(thin_rail(dense), (std::vector<glm::vec3>{dense[0], dense[3], dense[4]}));
    // Seven equal points show that thinning goes by index, not distance. Index 6 is both a third
    // point and the last, and is kept once.
    const std::vector<glm::vec3> seven(7, glm::vec3(1.0f));
    EXPECT_EQ(thin_rail(seven).size(), 3u);  // 0, 3, 6
    EXPECT_TRUE(densify({}).empty());
}

}  // namespace
}  // namespace vakle::cinematic
