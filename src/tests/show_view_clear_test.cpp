/*
 * Runs the keep_view_clear system frame by frame on a small hand-built world and compares the
 * camera, its note and the log with worked values. A rig owns the world; a test changes the stage,
 * the zone or the camera on it, runs frames and then reads what came out. State carries over
 * between frames, so the zoom, minigame and log tests depend on the order of their steps. Three
 * tests need no world and call plain functions with fixed input.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell_env.hpp"
#include "show/view_clear.hpp"
#include "show_figures_fixture.hpp"
#include "support/board.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::show {
namespace {

using glm::vec3;
using quorvex_render::camera::OrbitCamera;
using support::board::ZoneBuilder;
namespace zone = support::board;

constexpr float DT = 0.1f;

// The starting state is an empty zone, setup marked ready and a camera at yaw 0, pitch 0.6,
// distance 10. Yaw 0 puts the eye on the +z side of the target, 10 * cos 0.6 = 8.25 away along the
// ground, so at z 58.25; walls in the tests are placed against that number.
class ClearRig : public vakle::show::testing::FigureRig {
public:
    engine::Entity camera;
    engine::FunctionSystem<decltype(&keep_view_clear)> system{"keep_view_clear", &keep_view_clear};

    ClearRig() {
        world.insert_resource(jail::Cut{});
        world.insert_resource(CameraNote{});
        world::SetUpState setup;
        setup.ready = true;
        world.insert_resource(setup);
        world.insert_resource(quorvex_render::terrain::TerrainHeights{});
        use(ZoneBuilder{}.build());
        OrbitCamera c;
        c.target = vec3{50, 1.6f, 50};
        c.yaw = 0, c.pitch = 0.6f, c.distance = 10;
        camera = world.spawn(c);
        set_dt(DT);
        // The four figures stand 150 away from the camera target on both axes, so they do not come
        // between it and the eye.
        for (std::size_t s = 0; s < 4; ++s) transform(s).translation = vec3{200, 0, 200};
    }
    // Replaces only the collision and the walls, so a test can swap the zone after construction
    // and keep the camera and the stage as they are.
    void use(const zone::Zone& z) {
        world.insert_resource(z.collision);
        world.insert_resource(z.walls);
    }
    // One run of the system, then the commands it queued, which reach the world only by this call.
    // A failed run ends this function and marks the test failed, but the caller goes on.
    void frame() {
        auto out = system.run(world);
        world.apply_commands(system.meta.commands);
        ASSERT_TRUE(out) << out.error().to_string();
    }
    OrbitCamera& cam() { return world.get_mut<OrbitCamera>(camera).bypass_change_detection(); }
    CameraNote& note() { return *world.resource_ptr<CameraNote>(); }
};

// The samples lie 2 apart along the way, up to 8 from the start, and the end is added last
// whatever its distance. A way of 20 gives 2, 4, 6, 8 and then 20; a way of exactly 8 gives 8
// twice, so duplicates are kept. The repeated point in the second row has length zero and must not
// upset the spacing. Heights come out at 1.6 over ground 0.
TEST(ViewClearing, WalkSamples) {
    struct Case {
        const char* name;
        std::vector<vec3> points;
        vec3 end;
        std::vector<float> xs;  // along x, the end last
    };
    const Case cases[] = {
        {"length 5", {{3, 0, 0}}, {5, 0, 0}, {2, 4, 5}},
        {"length 8", {{1, 0, 0}, {1, 0, 0}, {6, 0, 0}}, {8, 0, 0}, {2, 4, 6, 8, 8}},
        {"shorter than 2", {}, {1.5f, 0, 0}, {1.5f}},
        {"longer than 8", {{4, 0, 0}}, {20, 0, 0}, {2, 4, 6, 8, 20}},
    };
    for (const Case& c : cases) {
        const auto got = walk_samples({0, 0, 0}, c.points, c.end);
        ASSERT_EQ(got.size(), c.xs.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.xs[i], 1e-5f) << c.name << " #" << i;
            EXPECT_FLOAT_EQ(got[i].y, 1.6f) << c.name << " #" << i;
        }
    }
}

// The last two rows bracket the end of the window from both sides, between 3.44 and 3.46, which is
// before the ride's duration of 4 is over.
TEST(ViewClearing, BoatPullInWindow) {
    Ride ride;
    ride.duration = 4, ride.hop = 1;
    for (const auto& [elapsed, pulls] : std::vector<std::pair<float, bool>>{{0.5f, true}, {3.44f, true}, {3.46f, false}}) {
        ride.elapsed = elapsed;
        EXPECT_EQ(boat_pulls_in(ride), pulls) << elapsed;
    }
}

TEST(ViewClearing, NoteDebugText) {
    const CameraNote note{240, "player", 16.4f, 16.4f, 17.0f, true};
    EXPECT_EQ(debug_text(note),
              "CameraNote { frame: 240, skipped: \"player\", distance: 16.4, reach: 16.4, arm: 17.0, sees: true }");
    EXPECT_EQ(debug_text(CameraNote{}),
              "CameraNote { frame: 0, skipped: \"\", distance: 0.0, reach: 0.0, arm: 0.0, sees: false }");
}

// A distance changed from outside between two frames scales the wish by the same ratio: 17 * 20 /
// 10 = 34. The first frame is needed so that 10 is known as the old distance. A wish of 0 ends at
// 34 too, so it has to be taken as 17 before the scaling.
TEST(ViewClearing, ZoomFollowing) {
    for (const float wish : {17.0f, 0.0f}) {
        ClearRig rig;
        rig.stage().arm_wish = wish;
        rig.stage().moon_view = std::pair<std::size_t, float>{0, 0};  // flying: the distance is left alone
        rig.frame();
        rig.cam().distance = 20;
        rig.frame();
        EXPECT_NEAR(rig.stage().arm_wish, 34.0f, 1e-3f) << wish;
    }
}

// The first three rows leave the note untouched, so its frame stays 0 and its label empty. The
// others count the frame and write why it went no further. The last row changes nothing on the
// rig; tests that expect a cut or a glide set close_up first.
TEST(ViewClearing, GuardsAndLabels) {
    struct Case {
        const char* name;
        std::function<void(ClearRig&)> set;
        std::uint32_t frames;
        const char* label;
    };
    const Case cases[] = {
        {"podium", [](ClearRig& r) { r.world.resource_ptr<jail::Cut>()->podium = true; }, 0, ""},
        {"a cell", [](ClearRig& r) { r.world.resource_ptr<jail::Cut>()->cell = 1; }, 0, ""},
        {"waiting for the fade", [](ClearRig& r) { r.stage().cut_to = 2; }, 0, ""},
        {"minigame", [](ClearRig& r) { r.world.insert_resource(minigame::Minigame{}); }, 1, "minigame"},
        {"loading", [](ClearRig& r) { r.world.resource_ptr<world::SetUpState>()->ready = false; }, 1, "loading"},
        {"overview", [](ClearRig& r) { r.stage().overview = true; }, 1, "overview"},
        {"moon shot", [](ClearRig& r) { r.stage().moon_view = std::pair<std::size_t, float>{0, 0}; }, 1, "flying"},
        {"player", [](ClearRig&) {}, 1, "player"},
    };
    for (const Case& c : cases) {
        ClearRig rig;
        c.set(rig);
        rig.frame();
        EXPECT_EQ(rig.note().frame, c.frames) << c.name;
        EXPECT_STREQ(rig.note().skipped, c.label) << c.name;
    }
}

// The eye at z 58.25 is behind the wall at z 55, so the view is blocked for all five frames, yet
// yaw and pitch must stay as they were.
TEST(ViewClearing, HoldingTheRightMouseButton) {
    ClearRig rig;
    engine::ButtonInput<engine::MouseButton> mouse;
    mouse.press(engine::MouseButton::Right);
    rig.world.insert_resource(std::move(mouse));
    // Blocked straight behind: without the button a search would move the camera.
    rig.use(ZoneBuilder{}.solid(zone::wall_z(55, 40, 60, -5, 40)).build());
    rig.stage().close_up = 5;
    for (int i = 0; i < 5; ++i) rig.frame();
    EXPECT_FLOAT_EQ(rig.cam().yaw, 0.0f);
    EXPECT_FLOAT_EQ(rig.cam().pitch, 0.6f);
    EXPECT_EQ(rig.note().distance, rig.note().reach);
}

TEST(ViewClearing, FirstFrameAfterAMinigameIsUrgent) {
    struct Case {
        const char* name;
        float pitch;
        const char* label;
    };
    // The strict search's first candidate is (yaw, pitch clamped to 0.45..0.95, wish 10): set at once.
    const Case cases[] = {{"a small change glides", 0.6f, "glide"}, {"a big one cuts", 1.4f, "cut"}};
    for (const Case& c : cases) {
        ClearRig rig;
        rig.stage().close_up = 5;
        // The wish equals the camera's distance, so only the pitch can differ from the first
        // candidate: 0.6 is within the range and stays, while 1.4 is clamped to 0.95, a change of
        // 0.45 that counts as a cut.
        rig.stage().arm_wish = 10;
        rig.cam().pitch = c.pitch;
        rig.cam().distance = 10;
        rig.world.insert_resource(minigame::Minigame{});
        // This frame is spent as "minigame". The one after the resource is removed must already
        // set the new pose, with no waiting time in between.
        rig.frame();
        rig.world.remove_resource<minigame::Minigame>();
        rig.frame();
        EXPECT_STREQ(rig.note().skipped, c.label) << c.name;
        EXPECT_FLOAT_EQ(rig.cam().pitch, std::clamp(c.pitch, 0.45f, 0.95f)) << c.name;
        EXPECT_FLOAT_EQ(rig.cam().distance, 10.0f) << c.name;
        EXPECT_TRUE(rig.note().sees) << c.name;
    }
}

TEST(ViewClearing, LogLinesFollowTheirSwitches) {
    for (const bool on : {false, true}) {
        vakle::testing::EnvScope env;
        if (on) env.set("VAKLE_CAMERA_LOG", "1").set("VAKLE_AUDIT", "1");
        else env.unset("VAKLE_CAMERA_LOG").unset("VAKLE_AUDIT");
        world::fixtures::CaughtLog log;
        {
            // A move: the first handled frame cuts.
            ClearRig rig;
            rig.stage().close_up = 5;
            rig.cam().pitch = 1.4f;
            rig.frame();
            // The status line every 120 frames.
            rig.note().frame = 119;
            rig.frame();
        }
        {
            // Nowhere free: a wall box over the whole place, so the pulled-in eye stays in it.
            world::WallBox box;
            box.centre_x = 50, box.centre_z = 50, box.half_u = 100, box.half_v = 100, box.bottom = -10, box.top = 100;
            // The boxes are handed over without a world, so they outlive the rig. The empty list
            // below takes them away again; otherwise the second round of the loop would start
            // inside the box.
            world::publish_wall_boxes({box});
            ClearRig rig;
            rig.stage().close_up = 5;
            rig.frame();
            world::publish_wall_boxes({});
        }
        // With the switches on each line must appear exactly once, although the first rig runs two
        // frames; with them off, not at all.
        const std::size_t n = on ? 1 : 0;
        EXPECT_EQ(log.count("regie: cut at"), n) << on;
        EXPECT_EQ(log.count("regie: nowhere free at"), n) << on;
        EXPECT_EQ(log.count("camera: yaw "), n) << on;
        EXPECT_EQ(log.count("camera: inside dressing at "), n) << on;
        if (on) {
            const auto lines = log.with("regie: cut at");
            ASSERT_EQ(lines.size(), 1u);
            // The distance in the line is 17.0 and not the camera's 10 because this rig sets no
            // wish and the default is used. The pitch is 1.40 clamped to 0.95.
            EXPECT_NE(lines[0].find("to yaw 0.00 pitch 0.95 distance 17.0 (from yaw 0.00 pitch 1.40 distance 10.0; "
                                    "must true, soon false)"),
                      std::string::npos)
                << lines[0];
        }
    }
}

}  // namespace
}  // namespace vakle::show
