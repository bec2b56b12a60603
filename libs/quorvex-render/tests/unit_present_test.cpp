/*
 * Runs the player control, model turning, footstep and fallback loading systems in small engine
 * apps and checks the components they leave behind. A test inserts its resources and entities
 * first, then calls update once per simulated frame. The time resource is a constant that nothing
 * advances, so each frame has the same known length and distances and angles can be worked out by
 * hand. The control tests share a rig with a unit, an optional camera and hand-pressed buttons,
 * while the others build an app holding just the one system under test.
 */
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/input.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/controller.hpp"
#include "quorvex_data/creatures.hpp"
#include "quorvex_render/unit_present.hpp"
#include "support/data.hpp"

using namespace quorvex_render;
using namespace quorvex_render::units;
using engine::KeyCode;
using engine::MouseButton;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Sets nothing but the frame's delta. Seconds are converted through a float duration, as
// engine::Duration may count in another unit.
engine::Time frame_time(float dt) {
    engine::Time t;
    t.delta = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(dt));
    return t;
}

// Rotates the forward vector (0, 0, -1) and measures its angle about y, positive to the left. A
// quarter turn left gives f = (-1, 0, 0) and atan2(1, 0) = pi / 2; the identity gives 0.
float yaw_of(glm::quat q) {
    const glm::vec3 f = q * glm::vec3(0, 0, -1);
    return std::atan2(-f.x, -f.z);
}

// One controlled unit, optionally followed by an orbit camera, with hand-fed input.
struct ControlRig {
    engine::App app;
    engine::Entity unit;
    // Empty for a rig without a camera; cam_yaw() dereferences it and so needs with_camera.
    std::optional<engine::Entity> cam;

    explicit ControlRig(bool with_camera, bool flies = false, float dt = 0.1f) {
        app.insert_resource(frame_time(dt));
        app.init_resource<engine::ButtonInput<KeyCode>>();
        app.init_resource<engine::ButtonInput<MouseButton>>();
        app.add_systems(engine::UPDATE, engine::sys<&controller::control_player>());
        Unit u;
        u.flies = flies;
        u.jump_speed = 5.0f;
        unit = app.world().spawn(u, engine::Transform{}, controller::PlayerControl{});
        if (with_camera) {
            camera::OrbitCamera orbit;
            // The camera refers to the unit, which therefore has to be spawned before it.
            orbit.follow = unit;
            // Differs from the unit's starting yaw of 0, so a test can tell whether the figure
            // took over the camera's direction.
            orbit.yaw = 1.0f;
            orbit.pitch = 0.5f;
            cam = app.world().spawn(orbit);
        }
    }
    engine::ButtonInput<KeyCode>& keys() { return *app.world().resource_ptr<engine::ButtonInput<KeyCode>>(); }
    engine::ButtonInput<MouseButton>& mouse() { return *app.world().resource_ptr<engine::ButtonInput<MouseButton>>(); }
    // Looks the component up anew on each call instead of keeping a pointer across frames.
    const Unit& u() { return *app.world().get<Unit>(unit); }
    float yaw() { return yaw_of(app.world().get<engine::Transform>(unit)->rotation); }
    float cam_yaw() { return app.world().get<camera::OrbitCamera>(*cam)->yaw; }
    // Each call spawns another gamepad entity, with the stick and button state already in place
    // for the next frame.
    void pad(glm::vec2 left, bool south = false) {
        engine::Gamepad g;
        g.axes[engine::GamepadAxis::LeftStickX] = left.x;
        g.axes[engine::GamepadAxis::LeftStickY] = left.y;
        if (south) g.digital.press(engine::GamepadButton::South);
        app.world().spawn(g);
    }
    void frame() { app.update(); }
};

// Null unless the unit is in Steer mode, so callers assert the pointer before reading gait or
// direction. It points into the unit's component.
const UnitMode::Steer* steering(const Unit& u) { return std::get_if<UnitMode::Steer>(&u.mode.value); }

}  // namespace

TEST(PlayerControl, Cases) {
    // No input: Idle, facing kept.
    {
        ControlRig r(true);
        r.frame();
        EXPECT_TRUE(r.u().mode.is(UnitMode::Tag::Idle));
        EXPECT_NEAR(r.yaw(), 0.0f, 1e-6f);
    }
    // The steer button alone turns the figure to the camera's yaw and leaves it Idle.
    {
        ControlRig r(true);
        r.mouse().press(MouseButton::Right);
        r.frame();
        EXPECT_TRUE(r.u().mode.is(UnitMode::Tag::Idle));
        EXPECT_NEAR(r.yaw(), 1.0f, 1e-5f);
    }
    // Both buttons walk forward at run gait; with Shift at walk gait.
    for (const bool shift : {false, true}) {
        ControlRig r(true);
        r.mouse().press(MouseButton::Right);
        r.mouse().press(MouseButton::Left);
        if (shift) r.keys().press(KeyCode::ShiftRight);
        r.frame();
        const auto* s = steering(r.u());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->gait, shift ? GAIT_WALK : GAIT_RUN);
        // Forward at yaw 1 is (-sin 1, 0, -cos 1), which is the camera's direction rather than the
        // figure's original one.
        EXPECT_NEAR(s->direction.x, -std::sin(1.0f), 1e-5f);
        EXPECT_NEAR(s->direction.z, -std::cos(1.0f), 1e-5f);
    }
    // Sticks: 0.4 walks, 0.8 runs, 0.15 is ignored; the figure faces the stick seen from the camera.
    struct Stick {
        float push;
        bool moves;
        uint8_t gait;
    };
    // The three pushes lie in the ignored, walking and running ranges. The gait of the 0.15 row is
    // not compared, since that row ends at the Idle check.
    for (const Stick c : {Stick{0.4f, true, GAIT_WALK}, Stick{0.8f, true, GAIT_RUN}, Stick{0.15f, false, GAIT_WALK}}) {
        SCOPED_TRACE(c.push);
        ControlRig r(true);
        r.pad({0.0f, c.push});  // pushed up: away from the camera
        r.frame();
        if (!c.moves) {
            EXPECT_TRUE(r.u().mode.is(UnitMode::Tag::Idle));
            continue;
        }
        const auto* s = steering(r.u());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->gait, c.gait);
        EXPECT_NEAR(r.yaw(), 1.0f, 1e-5f);
    }
    // Space on a flyer rises; on a walker it jumps (also from the pad's south button).
    {
        // No camera here, which shows that rising does not depend on one.
        ControlRig r(false, true);
        r.keys().press(KeyCode::Space);
        r.frame();
        const auto* s = steering(r.u());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->direction, glm::vec3(0, 1, 0));
        EXPECT_FALSE(r.u().airborne);
    }
    for (const bool by_pad : {false, true}) {
        ControlRig r(false);
        // The stick is centred, so the south button is the sole input.
        if (by_pad) r.pad({0, 0}, true);
        else r.keys().press(KeyCode::Space);
        r.frame();
        EXPECT_TRUE(r.u().airborne);
        EXPECT_TRUE(r.u().jumped);
    }
}

TEST(PlayerControl, TurnRateAndCameraCoupling) {
    // `figure` and `camera` are the yaws expected after one frame of 0.1 s, starting from 0 and 1.
    struct Case {
        const char* name;
        bool look;
        bool steer;
        float figure;
        float camera;
    };
    // Turning runs at pi radians per second, so one frame adds 0.1 * pi, about 0.314. With the
    // steer button held, the figure takes the camera's yaw of 1 and the same key becomes a
    // sidestep.
    const Case cases[] = {
        {"turn keys turn both", false, false, 0.1f * PI, 1.0f + 0.1f * PI},
        {"the look button keeps the camera", true, false, 0.1f * PI, 1.0f},
        {"the steer button strafes instead", false, true, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlRig r(true);
        r.keys().press(KeyCode::KeyA);
        if (c.look) r.mouse().press(MouseButton::Left);
        if (c.steer) r.mouse().press(MouseButton::Right);
        r.frame();
        EXPECT_NEAR(r.yaw(), c.figure, 1e-5f);
        EXPECT_NEAR(r.cam_yaw(), c.camera, 1e-5f);
        if (c.steer) {
            const auto* s = steering(r.u());
            ASSERT_TRUE(s);  // strafing left of the camera's view
            // Left of the view is forward turned by a further quarter: (-sin(1 + pi/2), -cos(1 +
            // pi/2)) = (-cos 1, sin 1).
            EXPECT_NEAR(s->direction.x, -std::cos(1.0f), 1e-5f);
            EXPECT_NEAR(s->direction.z, std::sin(1.0f), 1e-5f);
        } else {
            // Turning on the spot does not count as movement.
            EXPECT_TRUE(r.u().mode.is(UnitMode::Tag::Idle));
        }
    }
}

TEST(ModelTurning, BackwardsAndSideways) {
    struct Case {
        const char* name;
        glm::vec3 direction;
        float yaw;
    };
    const Case cases[] = {
        {"backwards keeps facing forward", {0, 0, 1}, 0.0f},
        {"right turns a quarter right", {1, 0, 0}, -PI / 2},
        {"left turns a quarter left", {-1, 0, 0}, PI / 2},
        {"forward", {0, 0, -1}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::App app;
        app.insert_resource(frame_time(0.05f));
        app.add_systems(engine::UPDATE, engine::sys<&turn_models>());
        // The model is an entity apart from the unit, and the turn is written to the model's
        // transform, which is the one read below.
        const engine::Entity model = app.world().spawn(engine::Transform{});
        Unit u;
        u.mode = UnitMode::steer(GAIT_RUN, c.direction);
        app.world().spawn(u, engine::Transform{}, loading::ModelSpawned{model});
        float last = 0.0f;
        // At 0.05 s a frame may turn the model by 0.2 * pi, about 0.63. A quarter turn of 1.57
        // thus needs three frames, and the fourth shows that it does not overshoot.
        for (int i = 0; i < 4; ++i) {
            app.update();
            const float now = yaw_of(app.world().get<engine::Transform>(model)->rotation);
            EXPECT_LE(std::fabs(now - last), 0.05f * MODEL_TURN_RATE + 1e-4f);  // at most 4 pi per second
            last = now;
        }
        EXPECT_NEAR(last, c.yaw, 1e-4f);
    }
}

TEST(ModelTurning, NothingWrittenWhenAligned) {
    const glm::quat q = glm::angleAxis(0.5f, glm::vec3(0, 1, 0));
    EXPECT_FALSE(turn_toward(q, q, 0.1f));
    // A quaternion and its negation describe the same rotation, so this counts as aligned too.
    EXPECT_FALSE(turn_toward(q, -q, 0.1f));
    EXPECT_TRUE(turn_toward(q, glm::quat(1, 0, 0, 0), 0.1f));
}

TEST(Footsteps, EveryHalfSecondFromAKnownSeed) {
    for (const bool with_sounds : {true, false}) {
        SCOPED_TRACE(with_sounds);
        engine::App app;
        // 1/16 s is exact in binary, so the summed distances hit the stride without rounding
        // drift.
        app.insert_resource(frame_time(0.0625f));
        app.add_systems(engine::UPDATE, engine::sys<&play_footsteps>());
        Unit u;
        Footsteps f;
        if (with_sounds) f.sounds = {11, 22, 33};
        f.stride = 1.0f;
        f.seed = 42;
        const engine::Entity e = app.world().spawn(u, f);
        app.update();  // standing: half a stride to go
        // Starting from half a stride makes the first step come sooner after setting off than the
        // later ones.
        EXPECT_FLOAT_EQ(app.world().get<Footsteps>(e)->walked, 0.5f);
        app.world().get_mut<Unit>(e)->ground_velocity = {2, 0, 0};
        std::vector<int> frames;
        // A separate copy of the footsteps' seed, used to replay the same draws for comparison.
        uint32_t seed = 42;
        std::vector<uint32_t> expected;
        for (int i = 1; i <= 30; ++i) {
            app.update();
            std::size_t count = 0;
            const auto* children = app.world().get<engine::Children>(e);
            // The unit may have no children before its first step; the loop then runs over an
            // empty list.
            for (const engine::Entity c : children ? children->list : std::vector<engine::Entity>{}) {
                const auto* sound = app.world().get<audio::PlaySound>(c);
                ASSERT_TRUE(sound);
                EXPECT_TRUE(app.world().get<audio::DespawnWhenDone>(c));
                EXPECT_TRUE(sound->spatial);
                EXPECT_FALSE(sound->looping);
                EXPECT_EQ(sound->kit, 0u);
                EXPECT_EQ(sound->channel, audio::SoundChannel::Effects);
                ++count;
            }
            // No system here removes finished sounds, so the child count only grows, and a rise
            // marks a frame in which a step was played.
            if (count > frames.size()) frames.push_back(i);
        }
        if (!with_sounds) {
            EXPECT_TRUE(frames.empty());
            continue;
        }
        // 2 units per second in 1/16 s frames: the first after 0.25 s, then every 0.5 s.
        EXPECT_EQ(frames, (std::vector<int>{4, 12, 20, 28}));
        // next_step_index advances the seed it is given, so the four calls yield successive draws,
        // matching the four steps above.
        for (int k = 0; k < 4; ++k) expected.push_back(std::vector<uint32_t>{11, 22, 33}[next_step_index(seed, 3)]);
        std::vector<uint32_t> played;
        // Children are listed in the order they were added, which makes this the order of play.
        for (const engine::Entity c : app.world().get<engine::Children>(e)->list)
            played.push_back(*app.world().get<audio::PlaySound>(c)->file);
        EXPECT_EQ(played, expected);
        // 42 * 1103515245 + 12345 wraps to 3397979675; / 65536 = 51849; mod 3 = 0.
        uint32_t s = 42;
        EXPECT_EQ(next_step_index(s, 3), 0u);
        EXPECT_EQ(s, 3397979675u);
    }
}

TEST(AnimFallbackTable, LoadedOnceWhenDataArrives) {
    using support::db2::TableBuilder;
    using support::db2::Type;
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken);
        support::data::DataFixture fx;
        // The broken install holds a different table, so loading the animation data has to fail.
        TableBuilder table(broken ? "SoundKit" : "AnimationData");
        if (broken) {
            table.id();
        } else {
            table.id().column("Fallback", Type::Int);
            // Row 14 names itself as its fallback and must be left out of the result, while row 5
            // with fallback 0 is a real entry and stays.
            table.row(5, {int64_t{0}}).row(13, {int64_t{5}}).row(14, {int64_t{14}});
        }
        fx.add_table(table);
        auto opened = fx.open();
        ASSERT_TRUE(opened) << opened.error();

        engine::App app;
        app.init_resource<AnimFallbacks>();
        app.add_systems(engine::UPDATE, engine::sys<&load_anim_fallbacks>());
        support::data::LogCapture log("quorvex_render::units");
        app.update();  // no game data yet: waits
        app.insert_resource(loading::OpenedInstall{*opened, std::nullopt});
        app.update();
        // A second update with the data present: it must neither load again nor repeat the
        // warning, hence the count of exactly one below.
        app.update();
        const auto& table_now = app.world().resource_ptr<AnimFallbacks>()->fallbacks;
        if (broken) {
            // Runs the same loader directly to obtain the error text, so the test does not
            // hard-code its wording.
            const std::string error = quorvex_data::load_animation_data(**opened).error().to_string();
            EXPECT_EQ(log.count_prefix("warning animation fallbacks: " + error), 1u) << log.joined();
            EXPECT_EQ(log.lines().size(), 1u);
            EXPECT_TRUE(table_now.empty());
        } else {
            EXPECT_EQ(table_now, (std::unordered_map<uint16_t, uint16_t>{{5, 0}, {13, 5}}));
            EXPECT_TRUE(log.lines().empty()) << log.joined();
        }
    }
}
