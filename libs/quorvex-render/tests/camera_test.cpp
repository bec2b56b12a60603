// The orbit camera with synthetic input: steering, wall pull-in, floor, spawn and cursor capture.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/audio/audio.hpp"
#include "fixtures.hpp"
#include "quorvex_render/camera.hpp"

namespace {

using namespace quorvex_render;
using camera::OrbitCamera;
using engine::KeyCode;
using engine::MouseButton;

// Tolerance for angles and goal distances; most checks on eye positions allow 1e-3.
constexpr float EPS = 1e-4f;

// One orbit camera in a headless app with hand-fed input resources.
struct Rig {
    engine::App app;
    engine::Entity cam;

    explicit Rig(const OrbitCamera& orbit, float dt = 0.1f) {
        app.add_plugins(camera::OrbitCameraPlugin{});
        engine::Time time;
        // The rig's plugins are the camera's alone and the tests leave this value as it is, so
        // every frame counts as dt seconds and the expected steps are plain products with 0.1.
        time.delta = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(dt));
        app.insert_resource(time);
        app.init_resource<engine::ButtonInput<MouseButton>>();
        app.init_resource<engine::ButtonInput<KeyCode>>();
        app.init_resource<engine::AccumulatedMouseMotion>();
        app.init_resource<engine::AccumulatedMouseScroll>();
        cam = app.world().spawn(orbit, engine::Transform{});
    }
    engine::World& w() { return app.world(); }
    // Gives write access without marking the component as changed, so looking at the camera
    // between frames does not itself count as an edit.
    OrbitCamera& orbit() { return w().get_mut<OrbitCamera>(cam).bypass_change_detection(); }
    const engine::Transform& transform() { return *w().get<engine::Transform>(cam); }
    engine::ButtonInput<MouseButton>& mouse() { return *w().resource_ptr<engine::ButtonInput<MouseButton>>(); }
    engine::ButtonInput<KeyCode>& keys() { return *w().resource_ptr<engine::ButtonInput<KeyCode>>(); }
    // Replaces the delta instead of adding to it. The rig does not clear it between frames, so a
    // test that runs several frames keeps the same motion unless it sets another.
    void motion(glm::vec2 d) { w().resource_ptr<engine::AccumulatedMouseMotion>()->delta = d; }
    void scroll(float y, engine::MouseScrollUnit unit) {
        *w().resource_ptr<engine::AccumulatedMouseScroll>() = {unit, {0.0f, y}};
    }
    // Each call spawns another gamepad, so several calls set up several pads in that order.
    void pad(glm::vec2 right) {
        engine::Gamepad g;
        g.axes[engine::GamepadAxis::RightStickX] = right.x;
        g.axes[engine::GamepadAxis::RightStickY] = right.y;
        w().spawn(g);
    }
    void frame() { app.update(); }
    // Relative to the target as it stands after the frame, which matters when the camera follows
    // an entity that moves it.
    glm::vec3 eye_offset() { return transform().translation - orbit().target; }
};

// Each home value differs from its live counterpart, so a reset to the home view shows in yaw,
// pitch and distance alike.
OrbitCamera base() {
    OrbitCamera o;
    o.target = {0, 0, 0};
    o.yaw = 0.0f;
    o.pitch = 0.25f;
    o.distance = 10.0f;
    o.home_target = {5, 0, 5};
    o.home_yaw = 1.0f;
    o.home_pitch = 0.5f;
    o.home_distance = 20.0f;
    return o;
}

TEST(OrbitCamera, SteeringCases) {
    struct Case {
        std::string name;
        // Changes the camera before it is spawned, while `input` below acts on the finished rig.
        // Either may be empty if the case doesn't need it.
        std::function<void(OrbitCamera&)> shape;
        std::function<void(Rig&)> input;
        float yaw, pitch, distance;
    };
    // Radians per unit of mouse motion at the default sensitivity. A drag of (10, 20) turns yaw by
    // -0.06 and raises pitch from 0.25 to 0.37.
    const float k = 0.006f;
    // Zooming in multiplies the distance by 0.9 per line, so three lines give 10 * 0.729 = 7.29,
    // and 40 pixels count as one line. Arrows turn 1.8 radians per second, 0.18 in one frame; page
    // down grows the distance by 15% to 11.5. Of the three pads, the one at 0.1 is under the dead
    // zone and the one at 0.5 wins over the later one at -1: yaw -0.15, pitch 0.25 - 0.09 = 0.16.
    const Case cases[] = {
        {"drag turns", {}, [](Rig& r) { r.mouse().press(MouseButton::Left); r.motion({10, 20}); },
         -10 * k, 0.25f + 20 * k, 10.0f},
        {"pitch stops at +1.5", {}, [](Rig& r) { r.mouse().press(MouseButton::Left); r.motion({0, 5000}); },
         0.0f, 1.5f, 10.0f},
        {"pitch stops at -1.5", {}, [](Rig& r) { r.mouse().press(MouseButton::Left); r.motion({0, -5000}); },
         0.0f, -1.5f, 10.0f},
        {"motion without the button", {}, [](Rig& r) { r.motion({10, 20}); }, 0.0f, 0.25f, 10.0f},
        {"own drag button", [](OrbitCamera& o) { o.drag_button = MouseButton::Right; },
         [](Rig& r) { r.mouse().press(MouseButton::Left); r.mouse().press(MouseButton::Right); r.motion({10, 0}); },
         -10 * k, 0.25f, 10.0f},
        {"three lines up", {}, [](Rig& r) { r.scroll(3, engine::MouseScrollUnit::Line); }, 0.0f, 0.25f, 7.29f},
        {"120 pixels are three lines", {}, [](Rig& r) { r.scroll(120, engine::MouseScrollUnit::Pixel); },
         0.0f, 0.25f, 7.29f},
        {"zoom stops at min", [](OrbitCamera& o) { o.min_distance = 9.0f; },
         [](Rig& r) { r.scroll(3, engine::MouseScrollUnit::Line); }, 0.0f, 0.25f, 9.0f},
        {"keys off: arrows and pad do nothing", {},
         [](Rig& r) { r.keys().press(KeyCode::ArrowLeft); r.keys().press(KeyCode::PageDown); r.pad({1, 1}); },
         0.0f, 0.25f, 10.0f},
        {"keys on: arrows", [](OrbitCamera& o) { o.keys_and_pad = true; },
         [](Rig& r) { r.keys().press(KeyCode::ArrowLeft); r.keys().press(KeyCode::ArrowUp); },
         1.8f * 0.1f, 0.25f + 1.8f * 0.1f, 10.0f},
        {"keys on: page down", [](OrbitCamera& o) { o.keys_and_pad = true; },
         [](Rig& r) { r.keys().press(KeyCode::PageDown); }, 0.0f, 0.25f, 10.0f * (1 + 1.5f * 0.1f)},
        {"first pad past 0.18 steers", [](OrbitCamera& o) { o.keys_and_pad = true; },
         [](Rig& r) { r.pad({0.1f, 0.1f}); r.pad({0.5f, 0.5f}); r.pad({-1, -1}); },
         -3 * 0.5f * 0.1f, 0.25f - 3 * 0.5f * 0.6f * 0.1f, 10.0f},
        {"R restores the home view", {}, [](Rig& r) { r.keys().press(KeyCode::KeyR); }, 1.0f, 0.5f, 20.0f},
        {"no user control: nothing moves", [](OrbitCamera& o) { o.user_control = false; o.keys_and_pad = true; },
         [](Rig& r) {
             // Feeds drag, scroll, reset and arrow together, so one input that ignores
             // user_control is enough to fail the case.
             r.mouse().press(MouseButton::Left);
             r.motion({10, 20});
             r.scroll(3, engine::MouseScrollUnit::Line);
             r.keys().press(KeyCode::KeyR);
             r.keys().press(KeyCode::ArrowLeft);
         },
         0.0f, 0.25f, 10.0f},
    };
    for (const Case& c : cases) {
        OrbitCamera o = base();
        // Calling an empty std::function throws, hence the test. The shape has to be applied
        // before the rig is built, because the rig spawns its camera from `o`.
        if (c.shape) c.shape(o);
        Rig rig(o);
        c.input(rig);
        rig.frame();
        const OrbitCamera& got = rig.orbit();
        EXPECT_NEAR(got.yaw, c.yaw, EPS) << c.name;
        EXPECT_NEAR(got.pitch, c.pitch, EPS) << c.name;
        EXPECT_NEAR(got.distance, c.distance, EPS) << c.name;
        // Rebuilds the eye from the resulting angles and distance. This holds because these cases
        // have neither walls nor terrain that could move the eye away from the orbit.
        const glm::vec3 eye = camera::eye_position(got.target, got.yaw, got.pitch, got.distance);
        EXPECT_NEAR(glm::length(rig.transform().translation - eye), 0.0f, EPS) << c.name;
    }
}

TEST(OrbitCamera, InvertedSettingsAndSensitivity) {
    Rig rig(base());
    // Sensitivity 2 doubles 0.006 to 0.012, and the flag flips the vertical direction alone: yaw
    // is -0.12 as in a normal drag, while pitch falls to 0.25 - 0.24 = 0.01.
    rig.app.insert_resource(camera::CameraSettings{2.0f, true});
    rig.mouse().press(MouseButton::Left);
    rig.motion({10, 20});
    rig.frame();
    EXPECT_NEAR(rig.orbit().yaw, -10 * 0.012f, EPS);
    EXPECT_NEAR(rig.orbit().pitch, 0.25f - 20 * 0.012f, EPS);
}

TEST(OrbitCamera, ResetOnlyOnThePressFrame) {
    Rig rig(base());
    rig.keys().press(KeyCode::KeyR);
    rig.frame();
    EXPECT_NEAR(rig.orbit().distance, 20.0f, EPS);
    // A value away from home, so a second reset would show as a jump back to 20.
    rig.orbit().distance = 12.0f;
    rig.keys().clear_just_pressed(KeyCode::KeyR);  // still held, no longer pressed this frame
    rig.frame();
    EXPECT_NEAR(rig.orbit().distance, 12.0f, EPS);
}

TEST(OrbitCamera, SpawnPlacesTheEyeAndTheListener) {
    engine::App app;
    app.add_plugins(camera::OrbitCameraPlugin{});
    engine::Entity spawned;
    // The camera is spawned through commands in a startup system, so the entity is looked up after
    // the update. `spawned` is captured by reference and must outlive the app's run.
    app.add_systems(engine::STARTUP, engine::sys("spawn", [&spawned](engine::Commands cmds) {
        spawned = camera::spawn_orbit_camera(cmds, {1, 2, 3}, 10.0f, 0.0f);
    }));
    app.update();
    engine::World& w = app.world();
    const OrbitCamera* o = w.get<OrbitCamera>(spawned);
    ASSERT_NE(o, nullptr);
    // A facing of 0 gives yaw pi + 0.5: behind the target and half a radian to the side.
    EXPECT_NEAR(o->yaw, 3.6415927f, EPS);
    EXPECT_EQ(o->home_yaw, o->yaw);
    EXPECT_EQ(o->pitch, 0.25f);
    EXPECT_EQ(o->home_pitch, 0.25f);
    EXPECT_EQ(o->home_distance, 10.0f);
    EXPECT_EQ(o->home_target, glm::vec3(1, 2, 3));
    EXPECT_TRUE(o->user_control);
    EXPECT_FALSE(o->keys_and_pad);
    const glm::vec3 offset = w.get<engine::Transform>(spawned)->translation - glm::vec3(1, 2, 3);
    const float d = 10.0f;
    // sin(pi + 0.5) = -sin(0.5), and the cosine flips likewise, hence the minus signs on x and z.
    // The offset comes to about (-4.65, 2.47, -8.50).
    EXPECT_NEAR(offset.x, -d * std::cos(0.25f) * std::sin(0.5f), 1e-3f);
    EXPECT_NEAR(offset.y, d * std::sin(0.25f), 1e-3f);
    EXPECT_NEAR(offset.z, -d * std::cos(0.25f) * std::cos(0.5f), 1e-3f);
    // Looks at the target: the forward axis (-Z) points from the eye to it.
    const glm::vec3 forward = w.get<engine::Transform>(spawned)->rotation * glm::vec3(0, 0, -1);
    // Both vectors have unit length, so a dot product of 1 means they point the same way.
    EXPECT_NEAR(glm::dot(forward, -glm::normalize(offset)), 1.0f, 1e-4f);
    ASSERT_NE(w.get<engine::audio::SpatialListener>(spawned), nullptr);
    EXPECT_EQ(w.get<engine::audio::SpatialListener>(spawned)->ear_offset, 0.15f);
    ASSERT_NE(w.get<engine::render::Camera>(spawned), nullptr);
}

// A wall across the view at z = 5 between the target (origin) and the eye (+z side, yaw 0).
struct WallRig : Rig {
    explicit WallRig(OrbitCamera o) : Rig(o) {
        collision::WorldCollision wc;
        // The triangles go into the store before the resource is moved into the app. The wall is
        // much larger than the orbit, so the view line can't slip past its edge.
        collision::register_triangles(wc.store, 1, fixtures::wall_z(5.0f, -50, 50, -50, 50));
        app.insert_resource(std::move(wc));
    }
};

OrbitCamera level(float distance, bool collide_free) {
    OrbitCamera o = base();
    // With yaw and pitch at 0 the eye lies straight along +z, so its z equals its distance from
    // the target and can be compared with the wall's z = 5 directly.
    o.pitch = 0.0f;
    o.distance = distance;
    o.collide_free = collide_free;
    return o;
}

TEST(OrbitCamera, WallPullsInAtOnceAndEasesOut) {
    WallRig rig(level(10.0f, true));
    rig.frame();
    // f = 0.1: the segment from 1 to 10 is blocked at t = 4/9; allowed = 10 * (0.1 + 0.9 * 4/9) - 0.25.
    const float allowed = 10.0f * (0.1f + 0.9f * (4.0f / 9.0f)) - 0.25f;
    ASSERT_TRUE(rig.orbit().effective_distance.has_value());
    EXPECT_NEAR(*rig.orbit().effective_distance, allowed, 1e-3f);
    EXPECT_NEAR(rig.transform().translation.z, allowed, 1e-3f);
    EXPECT_NEAR(rig.orbit().distance, 10.0f, EPS);  // the goal distance stays

    // The wall goes away: back out at 8 yards per second (0.1 s frames), not at once.
    rig.w().resource_ptr<collision::WorldCollision>()->store = collision::StoreHandle{};
    rig.frame();
    EXPECT_NEAR(*rig.orbit().effective_distance, allowed + 0.8f, 1e-3f);
    // After the first step 4.45 yards remain, which takes six frames at 0.8 each. The spare frames
    // check that the distance stops at the goal and does not overshoot.
    for (int i = 0; i < 20; ++i) rig.frame();
    EXPECT_NEAR(*rig.orbit().effective_distance, 10.0f, 1e-3f);
}

TEST(OrbitCamera, PullInCases) {
    struct Case {
        const char* name;
        OrbitCamera orbit;
        bool follow;
        bool collision;
        // Whether effective_distance holds a value after the frame; it stays empty when the
        // pull-in does not apply.
        bool pulled;
    };
    // The wall would block the view at 5 in each case that has one, so an eye left at full
    // distance means that the test was skipped, not that it found nothing.
    const Case cases[] = {
        {"not following and not collide-free", level(10.0f, false), false, true, false},
        {"beyond 60 no wall test", level(61.0f, true), false, true, false},
        {"without the collision resource", level(10.0f, true), false, false, false},
        {"following pulls in", level(10.0f, false), true, true, true},
    };
    for (const Case& c : cases) {
        Rig rig(c.orbit);
        if (c.collision) {
            collision::WorldCollision wc;
            collision::register_triangles(wc.store, 1, fixtures::wall_z(5.0f, -50, 50, -50, 50));
            rig.app.insert_resource(std::move(wc));
        }
        if (c.follow) {
            // The target sits 1.8 above the leader, so a leader at y = -1.8 puts it back at the
            // origin and keeps the wall numbers simple.
            engine::Entity leader = rig.w().spawn(engine::Transform::from_xyz(0, -1.8f, 0));
            // Set after the rig exists, since the leader has to be spawned in the rig's own world.
            rig.orbit().follow = leader;
        }
        rig.frame();
        EXPECT_EQ(rig.orbit().effective_distance.has_value(), c.pulled) << c.name;
        const float eye_distance = glm::length(rig.eye_offset());
        if (c.pulled) {
            // Following: f = 0, blocked at t = 0.5 -> 10 * 0.5 - 0.25.
            EXPECT_NEAR(eye_distance, 4.75f, 1e-3f) << c.name;
            EXPECT_NEAR(rig.orbit().target.y, 0.0f, EPS) << c.name;  // the leader plus follow height
        } else {
            EXPECT_NEAR(eye_distance, c.orbit.distance, 1e-3f) << c.name;
        }
    }
}

TEST(OrbitCamera, FollowingAndPullInStillApplyWithoutUserControl) {
    OrbitCamera o = level(10.0f, false);
    o.user_control = false;
    WallRig rig(o);
    engine::Entity leader = rig.w().spawn(engine::Transform::from_xyz(0, -1.8f, 0));
    rig.orbit().follow = leader;
    rig.mouse().press(MouseButton::Left);
    // With user control this drag would turn yaw by -0.6, far outside the tolerance.
    rig.motion({100, 100});
    rig.frame();
    EXPECT_NEAR(rig.orbit().yaw, 0.0f, EPS);
    EXPECT_NEAR(glm::length(rig.eye_offset()), 4.75f, 1e-3f);
    rig.w().get_mut<engine::Transform>(leader)->translation.x = 3.0f;
    // A single frame brings the target to the leader's new x, so following is not eased.
    rig.frame();
    EXPECT_NEAR(rig.orbit().target.x, 3.0f, EPS);
}

TEST(OrbitCamera, TheEyeStaysAboveTheFloor) {
    struct Case {
        const char* name;
        bool terrain;
        // When empty, terrain alone sets the floor; with neither of them the eye is not lifted.
        std::optional<float> min_height;
        float eye_y;
    };
    // Pitch -0.5 at distance 10 puts the eye at y = 10 * sin(-0.5) = -4.79 under a target at 0.
    const float low = 10.0f * std::sin(-0.5f);
    // The eye is kept 0.3 above the higher of terrain and min height: terrain 2 with min height 3
    // gives 3.3, with min height 1 it gives 2.3. Each of these floors lies above the orbit's own
    // -4.79, so the lift is needed.
    const Case cases[] = {
        {"terrain at 2", true, std::nullopt, 2.3f},
        {"min height above the terrain", true, 3.0f, 3.3f},
        {"min height below the terrain", true, 1.0f, 2.3f},
        {"min height alone", false, -1.0f, -0.7f},
        {"no floor", false, std::nullopt, low},
    };
    for (const Case& c : cases) {
        OrbitCamera o = base();
        o.pitch = -0.5f;
        o.min_height = c.min_height;
        Rig rig(o);
        if (c.terrain) {
            terrain::TerrainHeights heights;
            fixtures::flat_terrain(heights, 1, -100, -100, 100, 100, 2.0f);
            rig.app.insert_resource(std::move(heights));
        }
        rig.frame();
        EXPECT_NEAR(rig.transform().translation.y, c.eye_y, 1e-3f) << c.name;
        // Lifting the eye changes the direction to the target, so the rotation has to follow from
        // the lifted position, not from the orbit angles.
        const glm::vec3 forward = rig.transform().rotation * glm::vec3(0, 0, -1);
        EXPECT_NEAR(glm::dot(forward, glm::normalize(-rig.eye_offset())), 1.0f, 1e-4f) << c.name;
    }
}

// ---- cursor capture ----

struct CaptureRig {
    engine::App app;
    engine::Entity window;
    engine::Entity cam;

    CaptureRig() {
        app.add_plugins(camera::OrbitCameraPlugin{});
        app.init_resource<engine::ButtonInput<MouseButton>>();
        app.init_resource<engine::AccumulatedMouseMotion>();
        app.init_resource<engine::ui::UiPointer>();
        engine::Window win;
        // A scale of 2 sets physical and logical size apart. The cursor at (399.5, 299.5) counts
        // as inside, which a comparison with the halved size of 200 by 150 would reject.
        win.resolution = engine::WindowResolution(400, 300).with_scale_factor_override(2.0f);
        win.cursor_position = glm::vec2(100, 100);
        window = app.world().spawn(win, engine::PrimaryWindow{});
        cam = app.world().spawn(OrbitCamera{}, engine::render::Camera{}, engine::Transform{});
    }
    engine::World& w() { return app.world(); }
    void press(MouseButton b) { w().resource_ptr<engine::ButtonInput<MouseButton>>()->press(b); }
    void release(MouseButton b) { w().resource_ptr<engine::ButtonInput<MouseButton>>()->release(b); }
    void motion(glm::vec2 d) { w().resource_ptr<engine::AccumulatedMouseMotion>()->delta = d; }
    // Falls back to default options when the window carries none, so the rig can be asked before a
    // first capture.
    engine::CursorOptions cursor() {
        const auto* c = w().get<engine::CursorOptions>(window);
        return c ? *c : engine::CursorOptions{};
    }
    bool captured() {
        // Both parts are required: a cursor that is hidden but free, or locked but visible, does
        // not count as captured.
        return !cursor().visible && cursor().grab_mode == engine::CursorGrabMode::Locked;
    }
};

TEST(CursorCapture, CapturesADragOverTheViewAndReleasesIt) {
    struct Case {
        const char* name;
        bool left_drag;  // the left button held and the mouse moved this frame
        // Runs after the left drag is set up, so it can add to that input or change the window and
        // camera around it.
        std::function<void(CaptureRig&)> tweak;
        bool captured;
    };
    auto cursor_at = [](glm::vec2 p) {
        // Captures the point by value, because the returned function is called after cursor_at has
        // returned.
        return [p](CaptureRig& r) { r.w().get_mut<engine::Window>(r.window)->cursor_position = p; };
    };
    auto drag_button = [](MouseButton b) {
        return [b](CaptureRig& r) { r.w().get_mut<OrbitCamera>(r.cam)->drag_button = b; };
    };
    const Case cases[] = {
        {"left drag inside", true, {}, true},
        {"right drag inside", false, [](CaptureRig& r) { r.press(MouseButton::Right); r.motion({3, 0}); }, true},
        {"no button", false, [](CaptureRig& r) { r.motion({3, 0}); }, false},
        {"no motion", false, [](CaptureRig& r) { r.press(MouseButton::Left); }, false},
        {"over an interface node", true,
         [](CaptureRig& r) { r.w().resource_ptr<engine::ui::UiPointer>()->under.push_back(r.window); }, false},
        {"outside the window", true, cursor_at({400.5f, 10}), false},
        {"just inside in physical pixels", true, cursor_at({399.5f, 299.5f}), true},
        {"no user control", true, [](CaptureRig& r) { r.w().get_mut<OrbitCamera>(r.cam)->user_control = false; },
         false},
        {"a drag button that is not held", true, drag_button(MouseButton::Middle), false},
        {"a drag button that never counts", true,
         [](CaptureRig& r) {
             // Left is held and moving too, yet nothing is captured: the camera's drag button
             // decides, and Back is not accepted even while held.
             r.press(MouseButton::Back);
             r.w().get_mut<OrbitCamera>(r.cam)->drag_button = MouseButton::Back;
         },
         false},
    };
    for (const Case& c : cases) {
        // A new rig per case, so a capture from one case can't carry over into the next.
        CaptureRig rig;
        if (c.left_drag) {
            rig.press(MouseButton::Left);
            rig.motion({3, 0});
        }
        if (c.tweak) c.tweak(rig);
        rig.app.update();
        EXPECT_EQ(rig.captured(), c.captured) << c.name;
    }
}

TEST(CursorCapture, HoldsWhileHeldAndReleasesOnRelease) {
    CaptureRig rig;
    rig.press(MouseButton::Left);
    rig.app.update();
    EXPECT_FALSE(rig.captured());  // pressed, not moved yet
    rig.motion({1, 1});
    rig.app.update();
    EXPECT_TRUE(rig.captured());
    rig.motion({0, 0});
    // Motion stops and a node comes under the pointer. Either would prevent a new capture, but
    // neither ends one that is under way.
    rig.w().resource_ptr<engine::ui::UiPointer>()->under.push_back(rig.window);
    rig.app.update();
    EXPECT_TRUE(rig.captured());  // held: nothing changes
    rig.release(MouseButton::Left);
    rig.app.update();
    // Compares the whole value, since captured() would also be false if just one of the two
    // settings had been restored.
    EXPECT_EQ(rig.cursor(), (engine::CursorOptions{true, engine::CursorGrabMode::None}));
}

}  // namespace
