/*
 * Runs steer_camera frame by frame against a small world and checks where the camera, the stage
 * and the components added to the camera end up; the first tests call the clearance, sight-line
 * and hero-height helpers directly. CameraRig supplies the world, four pawns and one orbit camera.
 * A test changes stage, cut or game state, calls frame() and reads the outcome back. Easing and
 * snaps depend on what earlier frames did, so the number and order of frame() calls matter as much
 * as the values set.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/streaming.hpp"
#include "show/camera.hpp"
#include "show_figures_fixture.hpp"
#include "support/board.hpp"
#include "world/statics.hpp"

namespace vakle::show {
namespace {

using glm::vec3;
using quorvex_render::camera::OrbitCamera;
using support::board::ZoneBuilder;
namespace sky = quorvex_render::sky;
namespace sight = quorvex_render::sight;
namespace zone = support::board;

// Each frame() advances the clock by this much, so frame counts below stand for time: 10 frames
// are 1 s, 60 are 6 s.
constexpr float DT = 0.1f;

// A crown of radius r around (x, z) from y0 to y1 (no trunk below).
sight::Crown crown_at(float x, float z, float r, float y0, float y1) {
    sight::Crown c;
    c.centre_x = x, c.centre_z = z, c.radius_u = r, c.radius_v = r;
    c.bottom = y0, c.crown_base = y0, c.top = y1;
    return c;
}

// The figure rig with one orbit camera, the cut, the sky resources and a zone of its own.
class CameraRig : public vakle::show::testing::FigureRig {
public:
    engine::Entity camera;
    engine::FunctionSystem<decltype(&steer_camera)> system{"steer_camera", &steer_camera};

    CameraRig() {
        world.insert_resource(jail::Cut{});
        world.insert_resource(sky::CurrentAtmosphere{});
        world.insert_resource(sky::TimeOfDay{});
        world.insert_resource(boardview::BoardView{});
        use(ZoneBuilder{}.build());
        camera = world.spawn(OrbitCamera{});
        set_dt(DT);
        // Seat s stands at x = 10 * s, z = 40, far enough apart that a tolerance of 0.2 still
        // tells whose head the camera aims at.
        for (std::size_t s = 0; s < 4; ++s) transform(s).translation = vec3{10.0f * static_cast<float>(s), 0, 40};
    }
    void use(const zone::Zone& z) {
        world.insert_resource(z.collision);
        world.insert_resource(z.walls);
    }
    void frame() {
        auto out = system.run(world);
        // What the system queues as commands reaches the world only here, so this has to come
        // before a test reads components back.
        world.apply_commands(system.meta.commands);
        ASSERT_TRUE(out) << out.error().to_string();
    }
    OrbitCamera& cam() { return world.get_mut<OrbitCamera>(camera).bypass_change_detection(); }
    jail::Cut& cut() { return *world.resource_ptr<jail::Cut>(); }
    template <class T>
    const T* on_camera() {
        // Null when the camera does not carry T; tests use this to show that a frame left the
        // lighting untouched.
        return world.get<T>(camera);
    }
    vec3 head(std::size_t seat) { return at(seat) + vec3{0, 1.6f, 0}; }
};

// ---- view tests ----

TEST(CameraViewTests, ClearAllRound) {
    struct Case {
        const char* name;
        std::function<void(ZoneBuilder&)> build;
        bool clear;
    };
    const vec3 p{50, 1, 50};
    // The cases bracket the reach around p. Walls at 49.4 and 50.6 are 0.6 away and block, those
    // at 49 and 51 are 1 away and do not. A crown of radius 1 centred at 51.5 has its edge 0.5
    // away. The wall at z = 50.5 starts at x = 50.4, so lines along +x or +z miss it, while the
    // diagonal meets it at (50.5, 50.5), about 0.71 away.
    const Case cases[] = {
        {"open air", [](ZoneBuilder&) {}, true},
        {"a corridor 1.2 wide of solid walls",
         [](ZoneBuilder& b) { b.solid(zone::wall_x(49.4f, 40, 60, 0, 3)).solid(zone::wall_x(50.6f, 40, 60, 0, 3)); },
         false},
        {"a corridor 1.2 wide of view walls",
         [](ZoneBuilder& b) { b.view_solid(zone::wall_x(49.4f, 40, 60, 0, 3)).view_solid(zone::wall_x(50.6f, 40, 60, 0, 3)); },
         false},
        {"a corridor 2 wide", [](ZoneBuilder& b) { b.solid(zone::wall_x(49, 40, 60, 0, 3)).solid(zone::wall_x(51, 40, 60, 0, 3)); },
         true},
        {"a wall only on the diagonal's reach", [](ZoneBuilder& b) { b.solid(zone::wall_z(50.5f, 50.4f, 60, 0, 3)); },
         false},
        {"a slab 0.5 above", [](ZoneBuilder& b) { b.solid(zone::ceiling_quad(40, 40, 60, 60, 1.5f)); }, false},
        {"a slab 1 above", [](ZoneBuilder& b) { b.solid(zone::ceiling_quad(40, 40, 60, 60, 2.0f)); }, true},
        {"beside a crown 0.5 away", [](ZoneBuilder& b) { b.crown(crown_at(51.5f, 50, 1, 0, 5)); }, false},
        {"a crown 1 away", [](ZoneBuilder& b) { b.crown(crown_at(52, 50, 1, 0, 5)); }, true},
    };
    for (const Case& c : cases) {
        ZoneBuilder b;
        c.build(b);
        const zone::Zone z = b.build();
        EXPECT_EQ(clear_all_round(z.collision.store.get(), z.walls, p), c.clear) << c.name;
    }
}

TEST(CameraViewTests, SightLineAndItsSweep) {
    struct Case {
        const char* name;
        std::function<void(ZoneBuilder&)> build;
        vec3 from, to;
        bool clear;
    };
    // Crowns are found by sampling points along the line. The one at 0.35 with radius 0.2 covers x
    // from 0.15 to 0.55, so samples at 0 and 0.7 both miss it; centred at 0.7 it contains the end
    // sample and blocks.
    const Case cases[] = {
        {"open", [](ZoneBuilder&) {}, {0, 1, 0}, {10, 1, 0}, true},
        {"a view wall between", [](ZoneBuilder& b) { b.view_solid(zone::wall_x(5, -5, 5, 0, 3)); }, {0, 1, 0}, {10, 1, 0},
         false},
        {"a solid wall between", [](ZoneBuilder& b) { b.solid(zone::wall_x(5, -5, 5, 0, 3)); }, {0, 1, 0}, {10, 1, 0}, false},
        {"a crown on the way", [](ZoneBuilder& b) { b.crown(crown_at(5, 0, 0.5f, 0, 3)); }, {0, 1, 0}, {10, 1, 0}, false},
        // 0.7 long: one step, so only the two ends are sampled and the crown in the middle is missed.
        {"a short segment over a small crown", [](ZoneBuilder& b) { b.crown(crown_at(0.35f, 0, 0.2f, 0, 3)); },
         {0, 1, 0}, {0.7f, 1, 0}, true},
        {"a short segment ending in a crown", [](ZoneBuilder& b) { b.crown(crown_at(0.7f, 0, 0.2f, 0, 3)); },
         {0, 1, 0}, {0.7f, 1, 0}, false},
    };
    for (const Case& c : cases) {
        ZoneBuilder b;
        c.build(b);
        const zone::Zone z = b.build();
        // The set takes a raw pointer out of z, so z must stay alive as long as sets is in use.
        const SightSets sets{z.walls, z.collision.store.get()};
        EXPECT_EQ(sight_line_clear(sets, c.from, c.to), c.clear) << c.name;
    }
}

TEST(CameraViewTests, HeroHeightsByExactName) {
    // Names are compared whole, with case and blanks, so a lower-case or padded name gets the
    // default of 1.9.
    EXPECT_FLOAT_EQ(jail::hero_height("Zwerg"), 1.52f);
    EXPECT_FLOAT_EQ(jail::hero_height("Tauren"), 2.47f);
    EXPECT_FLOAT_EQ(jail::hero_height("Zandalari"), 2.4225f);
    EXPECT_FLOAT_EQ(jail::hero_height("zwerg"), 1.9f);
    EXPECT_FLOAT_EQ(jail::hero_height("Zwerg "), 1.9f);
}

// ---- steering frames ----

TEST(CameraSteering, FirstBoardFrame) {
    CameraRig rig;
    rig.game().rules.board.map = "azeroth";
    // The values are filled in first so that the check below can show that the frame clears them.
    rig.world.resource_ptr<sky::CurrentAtmosphere>()->values.emplace();
    rig.frame();
    EXPECT_EQ(rig.cam().drag_button, engine::MouseButton::Right);
    const auto* lighting = rig.on_camera<sky::WorldLighting>();
    ASSERT_NE(lighting, nullptr);
    EXPECT_EQ(lighting->map, "azeroth");
    EXPECT_EQ(lighting->fog_end_max, 220.0f);
    EXPECT_EQ(lighting->fog_end_min, std::nullopt);
    EXPECT_EQ(lighting->light_slot, 0u);
    EXPECT_FALSE(rig.world.resource<sky::CurrentAtmosphere>()->values.has_value());
    EXPECT_TRUE(rig.cam().user_control);
    // The ease back runs: arm_wish eases from 17 toward 14 with k4.
    const float k4 = 1.0f - std::exp(-4.0f * DT);
    // k4 is 1 - exp(-0.4), about 0.33, so one frame brings the wish from 17 to about 16.01.
    EXPECT_NEAR(rig.stage().arm_wish, 17.0f + (14.0f - 17.0f) * k4, 1e-4f);
}

TEST(CameraSteering, OpeningAndClosingTheOverview) {
    CameraRig rig;
    // A plain board frame comes first, so the fog limit of 900 seen below results from opening the
    // overview.
    rig.frame();
    *rig.world.resource_ptr<boardview::BoardView>() = boardview::BoardView{{5, 0, 5}, 300, 1.0f, 1.1f, false};
    rig.stage().overview = true;
    rig.cam().distance = 20;
    rig.frame();
    EXPECT_EQ(rig.on_camera<sky::WorldLighting>()->fog_end_max, 900.0f);
    EXPECT_FALSE(rig.cam().user_control);
    const float slow = 1.0f - std::exp(-3.0f * DT);
    // 1 - exp(-0.3) is about 0.26, so the first overview frame takes the distance from 20 to about
    // 92.6 on its way to 300.
    EXPECT_NEAR(rig.cam().distance, 20 + 280 * slow, 1e-3f);
    for (int i = 0; i < 12; ++i) rig.frame();  // past 1.2 s: the fast rate
    const float before = rig.cam().distance;
    rig.frame();
    // At rate 12 one frame covers about 70 percent of what remains, against 26 percent at rate 3,
    // which tells the two rates apart.
    EXPECT_NEAR(rig.cam().distance, before + (300 - before) * (1.0f - std::exp(-12.0f * DT)), 1e-3f);

    rig.stage().overview = false;
    rig.frame();
    EXPECT_EQ(rig.on_camera<sky::WorldLighting>()->fog_end_max, 220.0f);
    EXPECT_TRUE(rig.cam().user_control);
    const float wish = rig.stage().arm_wish;
    rig.frame();
    EXPECT_NE(rig.stage().arm_wish, wish) << "eases back after closing";
}

TEST(CameraSteering, FollowingTheFocus) {
    struct Case {
        const char* name;
        std::function<void(CameraRig&)> set;
        float lead;  // along the screen-up direction, in units of gd
    };
    const Case cases[] = {
        {"plain", [](CameraRig&) {}, 0.0f},
        {"moon prompt, nothing staged", [](CameraRig& r) { r.game().rules.prompt = rules::prompt::Moon{0}; }, -0.2f},
        {"stockade prompt, nothing staged", [](CameraRig& r) { r.game().rules.prompt = rules::prompt::Stockade{0}; },
         -0.2f},
        {"moon prompt during a walk",
         [](CameraRig& r) {
             r.game().rules.prompt = rules::prompt::Moon{0};
             r.stage().walk = Walk{};
         },
         0.0f},
        {"final ranking", [](CameraRig& r) { r.stage().final_ranking = std::vector<Seat>{0, 1, 2, 3}; }, 0.2f},
    };
    for (const Case& c : cases) {
        CameraRig rig;
        rig.stage().focus = 0;
        rig.game().events.clear();
        // The saved pose {yaw, pitch, distance} equals the camera's start, so the ease back has
        // nothing to move and the distance stays at 17, on which the expected lead rests.
        rig.stage().camera_pose = std::array<float, 3>{0.0f, 1.3f, 17.0f};
        rig.cam().distance = 17, rig.cam().pitch = 1.3f, rig.cam().yaw = 0;
        c.set(rig);
        for (int i = 0; i < 60; ++i) rig.frame();
        const vec3 o = view_dir(rig.cam().yaw, rig.cam().pitch);
        // Screen-up is world up without its part along the view direction. That would have zero
        // length for a view straight down, so the pitch of 1.3 stays short of pi/2. A lead of -0.2
        // * 17 = -3.4 lowers the target here by 3.4 * cos(1.3), about 0.9, and so stays inside the
        // limit of 1 that the next test checks.
        const vec3 n = glm::normalize(vec3{0, 1, 0} - o * o.y);
        const vec3 off = rig.cam().target - rig.head(0);
        EXPECT_NEAR(glm::dot(off, n), c.lead * 17.0f, 0.05f) << c.name;
    }
}

TEST(CameraSteering, LeadBelowIsHeldOneUnderTheFocus) {
    CameraRig rig;
    rig.stage().focus = 0;
    rig.game().rules.prompt = rules::prompt::Moon{0};
    rig.game().events.clear();
    // At pitch 0.5 the lead of -3.4 would lower the target by 3.4 * cos(0.5), about 3, so the
    // limit of 1 takes effect.
    rig.stage().camera_pose = std::array<float, 3>{0.0f, 0.5f, 17.0f};
    rig.cam().distance = 17, rig.cam().pitch = 0.5f;
    for (int i = 0; i < 60; ++i) rig.frame();
    EXPECT_NEAR(rig.cam().target.y, rig.head(0).y - 1.0f, 1e-3f);
}

TEST(CameraSteering, AWalkingPawnLagsAtMostTheLimit) {
    CameraRig rig;
    rig.stage().focus = 0;
    rig.cam().distance = 17;
    rig.frame();
    float worst = 0.0f;
    for (int i = 0; i < 40; ++i) {
        rig.transform(0).translation.x += 3.0f;  // fast enough that the smoothing alone would lag ~1
        rig.frame();
        worst = std::max(worst, glm::length(rig.cam().target - rig.head(0)));
    }
    // The limit is 0.03 * 17 + 0.15 = 0.66. The check works in both directions: the lag must reach
    // the limit as well as respect it, so a slower pawn would fail here.
    EXPECT_NEAR(worst, 0.03f * 17 + 0.15f, 1e-3f);
}

TEST(CameraSteering, PassageInTravelFollowedHighWithoutSmoothing) {
    CameraRig rig;
    rig.stage().focus = 1;
    Ride ride;
    ride.seat = 1, ride.kind = RideKind::Passage, ride.phase = RidePhase::Travel, ride.duration = 4;
    rig.stage().ride = ride;
    rig.frame();
    // After a single frame an eased target would still be on its way, so finding it exactly 35
    // above the head shows that smoothing is skipped.
    EXPECT_NEAR(glm::length(rig.cam().target - (rig.head(1) + vec3{0, 35, 0})), 0.0f, 1e-4f);
}

TEST(CameraSteering, GamePad) {
    struct Case {
        const char* name;
        glm::vec2 stick;
        float left, right;
        float pitch0, wish0;
        float yaw, pitch, wish;
        // The default lies below 4, so zooming stops at 4 and 40. The last case raises it to 50,
        // above the maximum of 40, which leaves no valid range, and the wish stays at 17.
        float min_distance = 0.2f;
    };
    const float t = 1.0f;  // ten frames of 0.1
    // Full stick x turns the yaw by -2.4 per second. The second case has a stick length of about
    // 0.18, which counts as no input. The limit cases start close enough to reach their stops
    // within the second.
    const Case cases[] = {
        {"stick x = 1 for a second", {1, 0}, 0, 0, 0.5f, 17, -2.4f * t, 0.5f, 17},
        {"inside the dead zone", {0.15f, 0.1f}, 0, 0, 0.5f, 17, 0, 0.5f, 17},
        {"pitch stops at 1.4", {0, -1}, 0, 0, 1.0f, 17, 0, 1.4f, 17},
        {"pitch stops at 0.12", {0, 1}, 0, 0, 0.5f, 17, 0, 0.12f, 17},
        {"zoom in stops at 4", {0, 0}, 0, 1, 0.5f, 5, 0, 0.5f, 4},
        {"zoom out stops at 40", {0, 0}, 1, 0, 0.5f, 38, 0, 0.5f, 40},
        {"triggers inside their dead zone", {0, 0}, 0, 0.05f, 0.5f, 17, 0, 0.5f, 17},
        {"an empty zoom range leaves the wish", {0, 0}, 0, 1, 0.5f, 17, 0, 0.5f, 17, 50},
    };
    for (const Case& c : cases) {
        CameraRig rig;
        rig.cam().min_distance = c.min_distance;
        rig.frame();
        engine::Gamepad pad;
        pad.axes[engine::GamepadAxis::RightStickX] = c.stick.x;
        pad.axes[engine::GamepadAxis::RightStickY] = c.stick.y;
        pad.analog[engine::GamepadButton::LeftTrigger2] = c.left;
        pad.analog[engine::GamepadButton::RightTrigger2] = c.right;
        rig.world.spawn(std::move(pad));
        rig.stage().camera_pose = std::array<float, 3>{0.0f, c.pitch0, c.wish0};
        rig.stage().arm_wish = c.wish0;
        rig.cam().yaw = 0, rig.cam().pitch = c.pitch0;
        for (int i = 0; i < 20; ++i) rig.frame();  // the ease back of 1.5 s is over
        // The pad was active during the wait too, so yaw, pitch and wish are put back before the
        // ten measured frames.
        rig.cam().yaw = 0, rig.cam().pitch = c.pitch0;
        rig.stage().arm_wish = c.wish0;
        for (int i = 0; i < 10; ++i) rig.frame();
        EXPECT_NEAR(rig.cam().yaw, c.yaw, 1e-3f) << c.name;
        EXPECT_NEAR(rig.cam().pitch, c.pitch, 1e-3f) << c.name;
        EXPECT_NEAR(rig.stage().arm_wish, c.wish, 1e-3f) << c.name;
        const auto pose = *rig.stage().camera_pose;
        EXPECT_NEAR(pose[0], rig.cam().yaw, 1e-5f) << c.name << ": the view is saved";
        EXPECT_NEAR(pose[2], c.wish, 1e-3f) << c.name;
    }
}

TEST(CameraSteering, FirstSaveOfThePlayersView) {
    CameraRig rig;
    rig.frame();
    rig.stage().camera_pose.reset();
    for (int i = 0; i < 20; ++i) rig.frame();  // the first ease back ends and the pad step saves
    ASSERT_TRUE(rig.stage().camera_pose);
    EXPECT_FLOAT_EQ((*rig.stage().camera_pose)[1], 0.45f);
    // Easing at rate 4 for 1.5 s would leave the wish 3 * exp(-6), about 0.007, short of 14. The
    // exact match shows that the goal itself is saved, not an almost settled value.
    EXPECT_FLOAT_EQ((*rig.stage().camera_pose)[2], 14.0f);
}

TEST(CameraSteering, JailedFocusLeavesTheCameraAlone) {
    CameraRig rig;
    rig.stage().focus = 2;
    rig.game().shown.jailed[2] = true;
    rig.cam().target = vec3{1, 2, 3};
    rig.frame();
    EXPECT_EQ(rig.cam().target, (vec3{1, 2, 3}));
    // No lighting either: the frame ends before the board's light is set up, not just before
    // aiming.
    EXPECT_EQ(rig.on_camera<sky::WorldLighting>(), nullptr);
}

TEST(CameraSteering, WaitsForTheCutsFade) {
    CameraRig rig;
    // The cut to seat 1 is under way but close_shot is still unset, so the camera waits. Once
    // close_shot names the seat, one frame takes it there.
    rig.stage().cut_to = 1;
    rig.stage().focus = 1;
    rig.cam().target = vec3{1, 2, 3};
    rig.frame();
    EXPECT_EQ(rig.cam().target, (vec3{1, 2, 3}));
    rig.cut().close_shot = 1;
    rig.frame();
    EXPECT_NEAR(glm::length(rig.cam().target - rig.head(1)), 0.0f, 0.2f);
}

// ---- scenes ----

TEST(CameraScenes, CellView) {
    struct Case {
        const char* name;
        Seat shown;
        std::array<bool, 4> jailed;
        std::uint32_t hero;
        std::size_t slot;
        float height;
    };
    // The slot is the number of jailed seats before the shown one: with all four jailed, seat 3
    // gets slot 3. The camera aims at the hero's height above that spot.
    const Case cases[] = {
        {"a dwarf in the first slot", 0, {true, false, false, false}, 0, 0, 1.52f},
        {"seat 2 behind seats 0 and 1", 2, {true, true, true, false}, 4, 2, 2.47f},
        {"seat 3 behind three", 3, {true, true, true, true}, 1, 3, 1.33f},
    };
    for (const Case& c : cases) {
        CameraRig rig;
        jail::Dungeon dungeon;
        dungeon.cell = vec3{100, 350, 100};
        dungeon.facing = jail::CELL_FACING;
        dungeon.ready = true;
        rig.world.insert_resource(dungeon);
        rig.game().shown.jailed = c.jailed;
        rig.game().heroes[c.shown] = c.hero;
        rig.cut().cell = c.shown;
        rig.frame();
        const vec3 want = *jail::cell_spot(dungeon, c.slot) + vec3{0, c.height, 0};
        EXPECT_NEAR(glm::length(rig.cam().target - want), 0.0f, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(rig.cam().pitch, 0.12f) << c.name;
        EXPECT_FLOAT_EQ(rig.cam().distance, 7.8f) << c.name;
        // Yaw is atan2(x, z) of the direction from target to eye, so negating both parts puts the
        // eye opposite to CELL_FACING.
        EXPECT_NEAR(rig.cam().yaw, std::atan2(-jail::CELL_FACING.x, -jail::CELL_FACING.z), 1e-5f) << c.name;
        EXPECT_FALSE(rig.cam().user_control) << c.name;
    }
}

TEST(CameraScenes, CellWithoutReadyDungeonThenReAim) {
    CameraRig rig;
    rig.world.insert_resource(jail::Dungeon{});
    rig.cut().cell = 0;
    rig.cam().target = vec3{1, 2, 3};
    rig.frame();
    EXPECT_EQ(rig.cam().target, (vec3{1, 2, 3}));
    rig.cut().cell.reset();
    rig.stage().focus = 3;
    // An unusual wish of 9 shows that leaving the cell view takes the distance over at once
    // instead of easing to it.
    rig.stage().arm_wish = 9;
    rig.cam().user_control = false;
    rig.frame();
    EXPECT_TRUE(rig.cam().user_control);
    EXPECT_NEAR(rig.cam().distance, 9.0f, 1e-5f);
    EXPECT_NEAR(glm::length(rig.cam().target - rig.head(3)), 0.0f, 0.2f);
}

TEST(CameraScenes, CutSnap) {
    CameraRig rig;
    rig.stage().focus = 2;
    rig.frame();
    rig.cam().yaw = 0.3f;
    rig.cut().close_shot = 2;
    rig.frame();
    // The snap resets arm_wish to 0, so the ease back starts from 17 again.
    const float k4 = 1.0f - std::exp(-4.0f * DT);
    EXPECT_NEAR(rig.stage().arm_wish, 17.0f - 3.0f * k4, 1e-4f);
    EXPECT_FLOAT_EQ(rig.cam().distance, 17.0f);
    EXPECT_FLOAT_EQ(rig.cam().yaw, 0.3f) << "the first candidate is clear in the open";

    // Shown again without a none between: no second snap.
    rig.cam().distance = 30;
    // The 30 is a marker: a snap would put the distance back to 17.
    rig.frame();
    EXPECT_FLOAT_EQ(rig.cam().distance, 30.0f);
    rig.cut().close_shot.reset();
    // A frame has to run while close_shot is empty; reset and set again between two frames, it
    // would look unchanged to the system.
    rig.frame();
    rig.cut().close_shot = 2;
    rig.cam().distance = 30;
    rig.frame();
    EXPECT_FLOAT_EQ(rig.cam().distance, 17.0f) << "a none in between snaps again";
}

TEST(CameraScenes, CutDuringACloseUpWithEveryCandidateBlocked) {
    CameraRig rig;
    // A closed box around pawn 1.
    const vec3 p = rig.at(1);
    // The walls stand 2 from the pawn and the eye would be 7.5 away, so each candidate line
    // crosses the box and the camera keeps its yaw of 0.7.
    rig.use(ZoneBuilder{}.solid(zone::cuboid(p.x - 2, -1, p.z - 2, p.x + 2, 4, p.z + 2)).build());
    rig.stage().close_up = 2.0f;
    rig.cam().yaw = 0.7f;
    rig.cut().close_shot = 1;
    auto snapped = [&](engine::Res<Stage> stage, engine::Query<const OrbitCamera> cams) {
        for (auto [c] : cams) {
            EXPECT_FLOAT_EQ(c.distance, 7.5f);
            EXPECT_FLOAT_EQ(c.pitch, 0.28f);
            EXPECT_FLOAT_EQ(c.yaw, 0.7f);
        }
        EXPECT_FLOAT_EQ(stage->arm_wish, 7.5f);
    };
    // The focused seat is jailed, so the frame ends right after the snap.
    rig.stage().focus = 1;
    rig.game().shown.jailed[1] = true;
    rig.frame();
    rig.run(snapped);
}

TEST(CameraScenes, PodiumView) {
    CameraRig rig;
    podium::Podium podium;
    podium.centre = vec3{10, 50, 10};
    podium.facing = vec3{1, 0, 0};
    // 0.35 * 4.5 = 1.575 is close to pi/2, so the sway is near its peak of 0.04, far above the
    // tolerance. Facing +x alone would give a yaw of pi/2.
    podium.ceremony_clock = 4.5f;
    rig.world.insert_resource(podium);
    rig.cut().podium = true;
    rig.frame();
    EXPECT_NEAR(rig.cam().distance, 11.3f, 1e-4f);
    EXPECT_NEAR(glm::length(rig.cam().target - vec3{10, 52.9f, 10}), 0.0f, 1e-4f);
    EXPECT_NEAR(rig.cam().yaw, std::numbers::pi_v<float> / 2 + 0.04f * std::sin(0.35f * 4.5f), 1e-5f);
    EXPECT_FLOAT_EQ(rig.cam().pitch, 0.16f);
    EXPECT_FALSE(rig.cam().user_control);
}

TEST(CameraScenes, ReturnAfterAMinigame) {
    struct Case {
        const char* name;
        rules::Prompt prompt;
        Seat seat;
    };
    const Case cases[] = {
        {"game over", rules::prompt::GameOver{}, 0},
        {"a stockade prompt of seat 2", rules::prompt::Stockade{2}, 2},
    };
    for (const Case& c : cases) {
        CameraRig rig;
        rig.game().rules.board.map = "kalimdor";
        rig.game().rules.board.time = 7.5f;
        rig.game().shown.pos = {1, 2, 3, 4};
        rig.world.insert_resource(minigame::Minigame{});
        // The system has to see the minigame for a frame, as the return is noticed by its
        // disappearing.
        rig.frame();
        EXPECT_EQ(rig.on_camera<sky::WorldLighting>(), nullptr) << c.name << ": nothing while it runs";
        rig.world.remove_resource<minigame::Minigame>();
        rig.game().rules.prompt = c.prompt;
        rig.frame();
        EXPECT_EQ(rig.stage().focus, c.seat) << c.name;
        const auto* stream = rig.on_camera<quorvex_render::streaming::StreamTerrain>();
        ASSERT_NE(stream, nullptr) << c.name;
        const auto want = world::stream_request(rig.board(), "kalimdor");
        EXPECT_EQ(stream->map, want.map) << c.name;
        EXPECT_EQ(stream->radius, want.radius) << c.name;
        EXPECT_FLOAT_EQ(rig.world.resource<sky::TimeOfDay>()->hours, 7.5f) << c.name;
        EXPECT_NE(rig.on_camera<sky::WorldLighting>(), nullptr) << c.name << ": the lighting again";
    }
}

// ---- shots ----

TEST(CameraShots, Rides) {
    struct Case {
        const char* name;
        RideKind kind;
        float elapsed, duration, hop;
        float pitch, distance, side;
    };
    // For boats and flights elapsed adds up 0.45 of lead-in, the hop of a boat and the time under
    // way: 0.45 + 1 + 2 is halfway through a duration of 4, and 1.8 more makes it 3.8 of 4.
    const Case cases[] = {
        {"boat halfway", RideKind::Boat, 0.45f + 1 + 2, 4, 1, 0.5f, 12, 0},
        {"boat at the end", RideKind::Boat, 0.45f + 1 + 2 + 1.8f, 4, 1, 1.15f, 14, 0},
        {"passage", RideKind::Passage, 2, 4, 0, 1.3f, 55, 0},
        {"flight early", RideKind::Flight, 0.45f + 2, 4, 0, 0.42f, 20, 0.55f},
        {"flight at the end", RideKind::Flight, 0.45f + 4, 4, 0, 1.17f, 20, 0.55f},
        {"cannon at the end", RideKind::Cannon, 0.45f + 4, 4, 0, 1.3f, 24, 0},
    };
    for (const Case& c : cases) {
        CameraRig rig;
        rig.stage().focus = 0;
        Ride ride;
        ride.kind = c.kind, ride.phase = RidePhase::Ready, ride.elapsed = c.elapsed, ride.duration = c.duration;
        ride.hop = c.hop, ride.from = vec3{0, 0, 0}, ride.to = vec3{0, 0, 10};
        rig.stage().ride = ride;
        rig.cam().yaw = 0.0f;
        // Many frames with the ride frozen: the goals settle on the shot's values.
        for (int i = 0; i < 200; ++i) rig.frame();
        EXPECT_NEAR(rig.cam().pitch, c.pitch, 1e-3f) << c.name;
        EXPECT_NEAR(rig.stage().arm_wish, c.distance, 1e-2f) << c.name;
        EXPECT_FLOAT_EQ(rig.stage().ride->camera_side, c.side) << c.name;
        // The ride goes toward +z, so an eye behind it has yaw pi. Boats and flights add a side
        // angle; without a course the boat's camera_side stays 0 although its yaw uses 0.75.
        // Passage and cannon keep the yaw of 0.
        const float travel = std::atan2(0.0f, -1.0f);
        const bool turned = c.kind == RideKind::Boat || c.kind == RideKind::Flight;
        const float want = turned ? travel + (c.side == 0 ? 0.75f : c.side) : 0.0f;
        EXPECT_NEAR(wrap_angle(rig.cam().yaw - want), 0.0f, 1e-2f) << c.name;
    }
}

TEST(CameraShots, BoatSideByClearance) {
    CameraRig rig;
    // A wall on the +0.75 side of the course's ends; the other side is open.
    rig.use(ZoneBuilder{}.solid(zone::wall_x(-3, -20, 40, -5, 30)).build());
    rig.stage().focus = 0;
    Ride ride;
    ride.kind = RideKind::Boat, ride.elapsed = 1, ride.duration = 4, ride.from = {0, 0, 0}, ride.to = {0, 0, 10};
    // With a course, the sides are tested for clearance. At pi + 0.75 the eye would lie beyond the
    // wall at x = -3; at pi - 0.75 it lies toward +x in the open.
    ride.course = std::vector<vec3>{{0, 0, 0}, {0, 0, 10}};
    rig.stage().ride = ride;
    rig.frame();
    // Travel yaw pi (toward -z); yaw pi + 0.75 looks toward -x where the wall stands.
    EXPECT_FLOAT_EQ(rig.stage().ride->camera_side, -0.75f);
}

class MoonShot : public ::testing::Test {
protected:
    // Published stall boxes outlive the rig, so they are cleared after each test; otherwise a
    // stall left behind could steer the yaw of a later one.
    void TearDown() override { world::publish_stall_boxes("", 0, std::nullopt, 0); }
};

TEST_F(MoonShot, EffectAndSoundOnceAndTheEnd) {
    CameraRig rig;
    auto& board = *rig.world.resource_ptr<world::Board>();
    board.moon_spots = {vec3{20, 5, 20}};
    board.stand_spots = {vec3{20, 0, 20}};
    // The pair holds the spot's index and the shot's clock. Starting at 1.35 lets a single frame
    // reach the moment when the moon appears.
    rig.stage().moon_view = std::pair<std::size_t, float>{0, 1.35f};
    rig.stage().moon_hidden = true;
    rig.cut().moon_shot = 0;
    rig.frame();
    EXPECT_EQ(rig.effects(cam::MOON_EFFECT), 1u);
    EXPECT_EQ(std::count(rig.stage().sounds.begin(), rig.stage().sounds.end(), cam::MOON_SOUND), 1);
    EXPECT_FALSE(rig.stage().moon_hidden);
    EXPECT_FLOAT_EQ(rig.stage().arm_wish, 16.0f) << "the stand-cut frame snaps";
    EXPECT_FLOAT_EQ(rig.cam().distance, 16.0f);
    // Moving the clock to 3.35 makes the next frame the last one. The effect count staying at 1
    // shows that it is not spawned again.
    rig.stage().moon_view = std::pair<std::size_t, float>{0, 3.35f};
    rig.frame();
    EXPECT_EQ(rig.effects(cam::MOON_EFFECT), 1u);
    EXPECT_EQ(rig.stage().moon_view, std::nullopt);
}

TEST_F(MoonShot, YawChoice) {
    struct Case {
        const char* name;
        std::function<void(ZoneBuilder&)> build;
        vec3 pole;
        float yaw;  // as an offset from the stall's facing yaw
    };
    // The stall faces +x (yaw0 = pi/2); the eye lies 14 away horizontally.
    const vec3 moon{50, 5, 50};
    const float yaw0 = std::numbers::pi_v<float> / 2;
    const float c1 = yaw0 + 0.5f;
    // The offset +0.5 is tried first. A pole at (50, 50) stands under the moon end of each line,
    // so the first pass rejects every candidate and the second ignores the pole. In the third case
    // c1 is about 2.07, which puts the pole near (56.14, 46.64), halfway along the +0.5 line, and
    // -0.5 wins. Inside the box, with walls 4 away and the eye at 14, no line is clear and the
    // first offset stays.
    const Case cases[] = {
        {"the first offset in the open", [](ZoneBuilder&) {}, {0, 0, 0}, 0.5f},
        {"the pole under every line: the second pass", [](ZoneBuilder&) {}, {50, 0, 50}, 0.5f},
        {"a pole on the +0.5 line", [](ZoneBuilder&) {}, {50 + 7 * std::sin(c1), 0, 50 + 7 * std::cos(c1)}, -0.5f},
        {"walled all round: no clear candidate",
         [&](ZoneBuilder& b) { b.solid(zone::cuboid(moon.x - 4, -5, moon.z - 4, moon.x + 4, 20, moon.z + 4)); },
         {0, 0, 0}, 0.5f},
    };
    for (const Case& c : cases) {
        CameraRig rig;
        ZoneBuilder b;
        c.build(b);
        rig.use(b.build());
        auto& board = *rig.world.resource_ptr<world::Board>();
        board.moon_spots = {moon};
        board.stand_spots = {c.pole};
        world::StallShape shape;
        shape.size = {2, 2}, shape.position = vec3{44, 0, 50}, shape.facing = vec3{1, 0, 0};
        // The shape is published under the rig's own board id before the frame, so that the
        // steering can match it to this board.
        world::publish_stall_boxes(rig.game().rules.board.id, 0, shape, 0);
        rig.stage().moon_view = std::pair<std::size_t, float>{0, 0.0f};
        rig.cut().moon_shot = 0;
        rig.frame();
        EXPECT_NEAR(wrap_angle(rig.cam().yaw - (yaw0 + c.yaw)), 0.0f, 1e-4f) << c.name;
    }
}

}  // namespace
}  // namespace vakle::show
