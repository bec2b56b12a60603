/*
 * Tests the search for a camera pose from which the target can be seen, first the lists of
 * candidates and then the searches that walk through them. A rig holds the zone, the terrain and
 * the look-ahead points, and lends them to a scene made for a goal pose and a wished distance.
 * Obstacles are placed by hand so that the first passing pose can be worked out. The last test
 * covers the way between two poses and the return to a preferred one.
 */
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "show/view_search.hpp"
#include "support/board.hpp"

namespace vakle::show {
namespace {

using glm::vec3;
using support::board::ZoneBuilder;
namespace zone = support::board;

// A scene about a target at (50, 1.6, 50) over empty ground, foot point 1.3 below.
struct SceneRig {
    zone::Zone z;
    quorvex_render::terrain::TerrainHeights terrain;
    std::vector<vec3> ahead;
    explicit SceneRig(const ZoneBuilder& b = ZoneBuilder{}) : z(b.build()) {}
    ViewScene scene(Pose goal = {0.0f, 0.6f, 10.0f}, float wish = 10.0f) {
        return ViewScene{SightSets{z.walls, z.collision.store.get()}, z.collision, terrain, {}, {50, 1.6f, 50},
                         {50, 0.3f, 50}, ahead, wish, goal};
    }
};

// The order of the lists decides which pose wins, so it is checked as well as the values. The
// second distance fits three quarters of the wish but at least 8: 20 gives 15, and 10 gives 8
// instead of 7.5. Repeated entries stay in the list.
TEST(CameraSearchLists, Orders) {
    EXPECT_EQ(search_distances(10), (std::vector<float>{10, 8, 8, 6}));
    EXPECT_EQ(search_distances(20), (std::vector<float>{20, 15, 8, 6}));
    EXPECT_EQ(wide_distances(10), (std::vector<float>{10, 8, 8}));
    EXPECT_EQ(wide_distances(20), (std::vector<float>{20, 15, 8}));
    EXPECT_EQ(first_pitches(0.2f), (std::vector<float>{0.45f, 0.6f, 0.8f, 0.95f}));
    EXPECT_EQ(first_pitches(1.2f), (std::vector<float>{0.95f, 0.6f, 0.8f, 0.95f}));
    EXPECT_EQ(first_pitches(0.7f).front(), 0.7f);
    const auto yaws = search_yaw_offsets();
    ASSERT_EQ(yaws.size(), 22u);
    EXPECT_FLOAT_EQ(yaws[2], 0.3f);
    EXPECT_FLOAT_EQ(yaws[3], -0.3f);
    // Offsets come in pairs, plus before minus, with entry 2k at 0.3 * k; the last pair is k = 10.
    // The wide list steps by 0.29 up to k = 11, which is 3.19 and so just past a half turn.
    EXPECT_FLOAT_EQ(yaws[21], -3.0f);
    const auto wide = wide_yaw_offsets();
    ASSERT_EQ(wide.size(), 24u);
    EXPECT_FLOAT_EQ(wide[22], 11 * 0.29f);
    EXPECT_FLOAT_EQ(wide[23], -11 * 0.29f);
    EXPECT_EQ(wide_pitches().size(), 8u);
}

// With yaw 0.3 the eye is at about (52.4, 57.9) on the ground, and its line to the target crosses
// z 55 near x 51.55, just outside the wall's edge at 51. The distance stays 10, so a turn is
// preferred to coming closer. The box of the last row encloses the target itself, so no direction
// is free.
TEST(CameraSearch, FirstPassingCandidate) {
    struct Case {
        const char* name;
        std::function<void(ZoneBuilder&)> build;
        std::optional<Pose> strict, loose;
    };
    // A wall 5 behind the target along +z blocks yaw 0 at every pitch of the first list.
    const auto behind = [](ZoneBuilder& b) { b.solid(zone::wall_z(55, 49, 51, -5, 40)); };
    const Case cases[] = {
        {"open: the goal pose", [](ZoneBuilder&) {}, Pose{0, 0.6f, 10}, Pose{0, 0.6f, 10}},
        {"blocked straight back: +0.3 before -0.3", behind, Pose{0.3f, 0.6f, 10}, Pose{0.3f, 0.6f, 10}},
        {"boxed in: none", [](ZoneBuilder& b) { b.solid(zone::cuboid(48, -1, 48, 52, 5, 52)); }, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        ZoneBuilder b;
        c.build(b);
        SceneRig rig(b);
        const ViewScene scene = rig.scene();
        EXPECT_EQ(search_pose(scene, true), c.strict) << c.name;
        EXPECT_EQ(search_pose(scene, false), c.loose) << c.name;
    }
}

// The pose is taken about the look-ahead point too: there the eye would be at x 60, z 58.25,
// behind the wall. The line from the eye about the target to that point crosses z 54 near x 55 and
// misses the wall, so it would not explain the result.
TEST(CameraSearch, LookAheadOnlyBindsTheStrictSearch) {
    // A wall across the +z side of a look-ahead point 10 along x hides it from yaw 0.
    ZoneBuilder b;
    b.solid(zone::wall_z(54, 58, 62, -5, 40));
    SceneRig rig(b);
    rig.ahead = {vec3{60, 1.6f, 50}};
    const ViewScene scene = rig.scene();
    EXPECT_TRUE(pose_sees(scene, {0, 0.6f, 10}));
    EXPECT_FALSE(pose_sees_ahead(scene, {0, 0.6f, 10}));
    EXPECT_EQ(search_pose(scene, false), (Pose{0, 0.6f, 10}));
    const auto strict = search_pose(scene, true);
    ASSERT_TRUE(strict);
    EXPECT_NE(*strict, (Pose{0, 0.6f, 10}));
}

TEST(CameraSearch, WideSearchIgnoresTheFoot) {
    SceneRig rig;
    ViewScene scene = rig.scene();
    EXPECT_EQ(wide_search(scene), (Pose{0, 0.6f, 10}));
    SceneRig boxed(ZoneBuilder{}.solid(zone::cuboid(48, -1, 48, 52, 5, 52)));
    EXPECT_EQ(wide_search(boxed.scene()), std::nullopt);
}

TEST(CameraSearch, GlidePathAndHome) {
    // A post on the way from yaw 0 to yaw 1: the in-between poses see through it.
    ZoneBuilder b;
    // The post stands at yaw 0.5, pitch 0.6 and distance 8, halfway round the turn and nearer than
    // the eye's 10, so it cuts the view in the middle while both ends are free.
    b.solid(zone::cuboid(50 + 8 * std::sin(0.5f) * std::cos(0.6f) - 0.3f, -1,
                         50 + 8 * std::cos(0.5f) * std::cos(0.6f) - 0.3f, 50 + 8 * std::sin(0.5f) * std::cos(0.6f) + 0.3f,
                         30, 50 + 8 * std::cos(0.5f) * std::cos(0.6f) + 0.3f));
    SceneRig post(b);
    EXPECT_TRUE(glide_path_blocked(post.scene(), 1.0f, 0.0f, 10.0f));
    SceneRig open;
    EXPECT_FALSE(glide_path_blocked(open.scene(), 1.0f, 0.0f, 10.0f));

    struct Case {
        const char* name;
        std::pair<float, float> preferred;
        bool calm;
        float since;
        bool home;
    };
    // The scene's goal serves as the present pose, yaw 0 and pitch 0.6. One angle outside its
    // limit is enough to go home: a pitch off by 0.1 does it, while 0.14 of yaw with 0.07 of pitch
    // does not. Five seconds since hand control are enough, four are not.
    const Case cases[] = {
        {"away and calm", {1.0f, 0.6f}, true, 5, true},
        {"not calm", {1.0f, 0.6f}, false, 5, false},
        {"hand control 4 s ago", {1.0f, 0.6f}, true, 4, false},
        {"within 0.15 and 0.08", {0.14f, 0.67f}, true, 5, false},
        {"only the pitch away", {0.0f, 0.7f}, true, 5, true},
    };
    for (const Case& c : cases) {
        const auto got = home_pose(open.scene({0, 0.6f, 14}), c.preferred, c.calm, c.since);
        EXPECT_EQ(got.has_value(), c.home) << c.name;
    }
    EXPECT_EQ(home_pose(post.scene(), std::pair{1.0f, 0.6f}, true, 5), std::nullopt) << "the way home is blocked";
    EXPECT_EQ(home_pose(open.scene(), std::nullopt, true, 5), std::nullopt);
}

}  // namespace
}  // namespace vakle::show
