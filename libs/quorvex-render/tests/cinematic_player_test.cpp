// The cinematic player in a headless app over a lavapipe renderer (for the cross camera's image):
// flights, the cross camera, fades, the clearance pull-in, the hand-back and removal.
#include <gtest/gtest.h>

#include "vec_near.hpp"

#include <chrono>
#include <cmath>
#include <variant>

#include "fixtures.hpp"
#include "material_fixture.hpp"
#include "quorvex_render/cinematic/player.hpp"

namespace {

using namespace quorvex_render;
using namespace quorvex_render::cinematic;
using glm::vec3;

// Steps an app in fixed 0.125 s frames while a Cinematic sits on its orbit camera, then reads the
// outcome back from the world. The fly helper puts the flight on the camera, app.update() moves it
// on, and a null flight() is how a test sees that it has ended. The first update shows time 0, so
// after n updates the picture is that of (n - 1) x 0.125 s. The last two tests need no app and
// call pull_in and camera_rotation directly.
constexpr float POSE_EPS = 1e-3f;

void expect_near(vec3 a, vec3 b, float eps = POSE_EPS) { vec_near::expect_near(a, b, eps); }

// A straight rail with the gaze held on the origin. The cross value is the overlap in seconds with
// the shot before: a 4 s shot followed by a 3 s one with cross 1 starts the second at 3 s and ends
// the flight at 6 s.
CinematicShot line_shot(float secs, vec3 from, vec3 to, float cross = 0.0f) {
    CinematicShot s;
    s.secs = secs;
    s.cross = cross;
    s.rail = CurvePath::make({from, to}, false);
    s.look = ShotLook{ShotLook::Point{{0, 0, 0}}};
    return s;
}

// The helpers read the world afresh on each call, because an update may remove the components they
// point to.
class PlayerTest : public material::test::MaterialRenderTest {
protected:
    engine::App app;
    std::shared_ptr<engine::render::Renderer> shared;
    engine::Entity cam;
    static constexpr float DT = 0.125f;  // exact in binary, so frame times add up exactly

    void SetUp() override {
        MaterialRenderTest::SetUp();
        shared = std::move(renderer);
        app.insert_resource(engine::render::RenderContext{shared});
        engine::Time time;
        // Nothing in the fixture changes this delta later, so an update moves the flight by DT
        // however long it takes to run. The frame counts in the tests rest on that.
        time.delta = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(DT));
        app.insert_resource(time);
        app.init_resource<see_through::SeeThrough>();
        register_cinematics(app);
        engine::render::Camera camera;
        camera.order = 3;
        camera.projection = engine::render::PerspectiveProjection{0.9f, 0.1f, 1000.0f};
        camera::OrbitCamera orbit;
        orbit.distance = 17.0f;
        cam = w().spawn(camera, engine::Transform{}, orbit);
    }
    engine::World& w() { return app.world(); }
    void fly(std::vector<CinematicShot> shots) { w().insert(cam, Cinematic::make(std::move(shots))); }
    const Cinematic* flight() { return w().get<Cinematic>(cam); }
    const camera::OrbitCamera& orbit() { return *w().get<camera::OrbitCamera>(cam); }
    float fov_of(engine::Entity e) {
        return std::get<engine::render::PerspectiveProjection>(w().get<engine::render::Camera>(e)->projection).fov_y;
    }
    // Valid only while a flight with a fade overlay is running: both are dereferenced unchecked.
    float fade_alpha() { return w().get<engine::ui::BackgroundColor>(*flight()->fade_overlay)->color.linear.a; }
    void check_cross_camera(glm::uvec2 size);
    void window(uint32_t width, uint32_t height) {
        engine::Window win;
        win.resolution.physical_width = width;
        win.resolution.physical_height = height;
        w().spawn(win, engine::PrimaryWindow{});
    }
};

TEST_F(PlayerTest, AFlightWithoutShotsEndsAtOnceAndHandsNothingBack) {
    fly({});
    app.update();
    EXPECT_EQ(flight(), nullptr);
    EXPECT_EQ(orbit().distance, 17.0f);
    EXPECT_TRUE(orbit().user_control);
    EXPECT_FLOAT_EQ(fov_of(cam), 0.9f);
}

// Flies the flight of 4 s and 3 s shots with a 1 s cross-fade and checks the cross camera every frame.
void PlayerTest::check_cross_camera(glm::uvec2 size) {
    std::optional<engine::Entity> cross, picture;
    // 100 frames are 12.5 s against a flight of 6 s: one that fails to end leaves the loop and
    // trips the check after it.
    for (int frame = 0; frame < 100 && flight(); ++frame) {
        const float t = frame * DT;
        app.update();
        if (!flight()) break;
        // The second shot starts at 4 - 1 = 3 s and the camera comes two frames earlier, at 2.75.
        // At 4.0 the first shot is over, so the cross camera exists for the ten frames 22 to 31.
        const bool wanted = t >= 2.75f && t < 4.0f;
        EXPECT_EQ(flight()->cross_camera.has_value(), wanted) << "t " << t;
        const auto& see = *w().resource_ptr<see_through::SeeThrough>();
        EXPECT_EQ(see.camera.has_value(), wanted) << "t " << t;
        if (!wanted) {
            // Entered once, at t = 4.0. The reset keeps later frames from checking again and lets
            // the last expectation notice a flight that ended with the cross camera still there.
            if (cross) {
                EXPECT_FALSE(w().contains(*cross));
                EXPECT_FALSE(w().contains(*picture));
                cross.reset();
            }
            continue;
        }
        EXPECT_EQ(*see.camera, cam);
        cross = flight()->cross_camera;
        picture = flight()->cross_overlay;
        const auto* cross_camera = w().get<engine::render::Camera>(*cross);
        ASSERT_NE(cross_camera, nullptr);
        EXPECT_TRUE(w().get<CrossCamera>(*cross));
        EXPECT_EQ(cross_camera->order, 2);
        EXPECT_FALSE(cross_camera->deband_dither);
        const auto& target = std::get<engine::render::Handle<engine::render::Image>>(cross_camera->target);
        const auto* image = shared->images().get(target);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(glm::uvec2(image->width, image->height), size);
        EXPECT_EQ(image->format, engine::render::ImageFormat::Rgba8Srgb);
        const auto* node = w().get<engine::ui::ImageNode>(*picture);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->image, target.id());
        EXPECT_EQ(w().get<engine::ui::GlobalZIndex>(*picture)->value, PICTURE_Z);
        EXPECT_EQ(w().get<engine::ui::GlobalZIndex>(*flight()->fade_overlay)->value, FADE_Z);
        // Invisible while it warms up, full at 3.0, then fading linearly: 0.5 at 3.5 and 0.125 at
        // 3.875, the last frame it is there.
        const float weight = t < 3.0f ? 0.0f : 1.0f - (t - 3.0f);
        if (t > 2.75f) {
            EXPECT_NEAR(node->tint.linear.a, weight, 1e-5f) << "t " << t;
            // The cross camera flies the outgoing shot at its own (unclamped) local time.
            vec3 expected = CurvePath::make({{0, 0, 10}, {10, 0, 10}}, false).sample(std::min(t / 4.0f, 1.0f));
            expect_near(w().get<engine::Transform>(*cross)->translation, expected);
        }
    }
    EXPECT_FALSE(flight()) << "the flight ended";
    EXPECT_FALSE(cross) << "the cross camera went";
}


TEST_F(PlayerTest, TheCrossCameraLivesFromThePrewarmToTheFrameAfterTheFade) {
    window(800, 600);
    fly({line_shot(4, {0, 0, 10}, {10, 0, 10}), line_shot(3, {0, 5, -10}, {0, 5, -20}, 1)});
    check_cross_camera({800, 600});
}

TEST_F(PlayerTest, TheCrossPictureIs1600By900WhileTheSizeIsUnknown) {
    fly({line_shot(4, {0, 0, 10}, {10, 0, 10}), line_shot(3, {0, 5, -10}, {0, 5, -20}, 1)});
    check_cross_camera({1600, 900});
}

TEST_F(PlayerTest, FadesInAndOutToBlack) {
    CinematicShot first = line_shot(2, {0, 0, 10}, {1, 0, 10});
    first.fade_in = 1.0f;
    CinematicShot last = line_shot(2, {0, 0, 10}, {1, 0, 10});
    last.fade_out = 1.0f;
    // Neither shot has a cross, so they follow end to end: 4 s in all, the fade-in over 0 to 1 and
    // the fade-out over 3 to 4.
    fly({first, last});
    app.update();
    ASSERT_TRUE(flight()->fade_overlay);
    EXPECT_FLOAT_EQ(fade_alpha(), 1.0f);  // black at time 0
    for (int i = 0; i < 4; ++i) app.update();  // frames at 0.125 ... 0.5
    EXPECT_FLOAT_EQ(fade_alpha(), 0.5f);
    for (int i = 0; i < 4; ++i) app.update();  // ... 1.0
    EXPECT_FLOAT_EQ(fade_alpha(), 0.0f);
    for (int i = 0; i < 20; ++i) app.update();  // ... 3.5
    EXPECT_FLOAT_EQ(fade_alpha(), 0.5f);
    for (int i = 0; i < 4; ++i) app.update();  // 4.0: the end of the last shot
    EXPECT_FLOAT_EQ(fade_alpha(), 1.0f);
    // Copied out, since the next update takes the flight away and with it the way to the overlay.
    const engine::Entity node = *flight()->fade_overlay;
    app.update();
    EXPECT_FALSE(flight());
    EXPECT_FALSE(w().contains(node));
}

TEST_F(PlayerTest, HandsBackTheFinalViewAndRestoresTheSettings) {
    CinematicShot s = line_shot(1, {0, 2, 10}, {6, 3, 4});
    s.fov = KeyCurve{{{0, 0.5f}, {1, 0.6f}}};
    fly({s});
    app.update();
    EXPECT_FALSE(orbit().user_control);
    EXPECT_FLOAT_EQ(fov_of(cam), 0.5f);
    while (flight()) app.update();
    // The last frame was posed at the very end.
    const vec3 eye = w().get<engine::Transform>(cam)->translation;
    expect_near(eye, {6, 3, 4});
    const auto& o = orbit();
    expect_near(o.target, {0, 0, 0});
    // The orbit is rebuilt from the final view: around the look point, at a distance of sqrt(36 +
    // 9 + 16), about 7.81, instead of 17. Yaw and pitch are checked through the eye they give, not
    // as angles.
    expect_near(camera::eye_position(o.target, o.yaw, o.pitch, o.distance), eye);
    EXPECT_TRUE(o.user_control);
    EXPECT_FLOAT_EQ(fov_of(cam), 0.9f);

    // A final eye on the look point hands nothing back.
    CinematicShot on_look = line_shot(0.25f, {0, 0, 0}, {0, 0, 0});
    // A new mark, as the first flight has already overwritten 17. With eye and look point equal
    // there is no direction to derive yaw and pitch from, so the 33 has to stay.
    w().get_mut<camera::OrbitCamera>(cam)->distance = 33.0f;
    fly({on_look});
    while (flight()) app.update();
    EXPECT_EQ(orbit().distance, 33.0f);
}

TEST_F(PlayerTest, RemovalByOtherMeansCleansUpWithoutHandBack) {
    fly({line_shot(4, {0, 0, 10}, {10, 0, 10}), line_shot(3, {0, 5, -10}, {0, 5, -20}, 1)});
    for (int i = 0; i < 28; ++i) app.update();  // t = 3.375: cross-fading
    ASSERT_TRUE(flight()->cross_camera);
    const engine::Entity cross = *flight()->cross_camera, picture = flight()->cross_overlay,
                         fade = *flight()->fade_overlay;
    const float distance = orbit().distance;
    // No update follows before the checks, so the removal itself has to despawn the three
    // entities, clear the see-through camera and restore control and field of view.
    w().remove<Cinematic>(cam);
    EXPECT_FALSE(w().contains(cross));
    EXPECT_FALSE(w().contains(picture));
    EXPECT_FALSE(w().contains(fade));
    EXPECT_FALSE(w().resource_ptr<see_through::SeeThrough>()->camera);
    EXPECT_TRUE(orbit().user_control);
    EXPECT_FLOAT_EQ(fov_of(cam), 0.9f);
    EXPECT_EQ(orbit().distance, distance);
}

TEST(PullIn, MovesInFastOutSlowAndNeverCloserThanTheFloor) {
    const vec3 look{0, 1, 0}, eye{0, 1, 10};
    struct Case {
        const char* name;
        std::optional<float> wall_z;  // a wall across the line at this z
        std::optional<float> exact;   // the wanted distance when it is known
    } cases[] = {{"open: the rail's own distance", std::nullopt, 10.0f},
                 {"a wall at 4: in front of it", 4.0f, std::nullopt},
                 {"a wall at 1: the 1.5 floor", 1.0f, 1.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sight::ViewWalls walls;
        if (c.wall_z) collision::register_triangles(walls.walls, 1, fixtures::wall_z(*c.wall_z, -5, 5, -5, 5));
        // The clearance is held between 1.5 and the rail's own 10. With the wall at 1 the floor
        // wins, although 1.5 lies beyond the wall.
        const float wanted = std::min(10.0f, std::max(1.5f, collision::camera_clearance(walls, look, eye)));
        // A fresh state for each case: only a state without a distance yet takes the wanted one at
        // once instead of easing to it.
        ShotState state;
        vec3 first = pull_in(walls, state, eye, look, 0.1f);
        EXPECT_NEAR(glm::length(first - look), wanted, POSE_EPS);  // the first frame takes the wanted distance
        if (c.exact) {
            EXPECT_NEAR(wanted, *c.exact, POSE_EPS);
        } else {
            EXPECT_LT(wanted, *c.wall_z);
        }
        EXPECT_GE(wanted, 1.5f);
    }
    // In at rate 14, out at rate 2.
    sight::ViewWalls open, walled;
    collision::register_triangles(walled.walls, 1, fixtures::wall_z(4.0f, -5, 5, -5, 5));
    const float near = std::max(1.5f, collision::camera_clearance(walled, look, eye));
    ShotState state;
    pull_in(open, state, eye, look, 0.1f);
    EXPECT_NEAR(state.distance, 10.0f, POSE_EPS);
    pull_in(walled, state, eye, look, 0.1f);
    // The share covered is 1 - exp(-14 x 0.1), about 0.75. If near were 3, this step would go from
    // 10 to about 4.73, and the step out at rate 2 would bring it back only to about 5.68.
    EXPECT_NEAR(state.distance, 10.0f + (1 - std::exp(-1.4f)) * (near - 10.0f), POSE_EPS);
    const float in = state.distance;
    pull_in(open, state, eye, look, 0.1f);
    EXPECT_NEAR(state.distance, in + (1 - std::exp(-0.2f)) * (10.0f - in), POSE_EPS);
    // An eye on the look point stays there.
    ShotState same;
    // Zero length gives no direction to move along; a division by it would turn the position into
    // NaN and fail the comparison.
    expect_near(pull_in(open, same, look, look, 0.1f), look);
}

TEST(CameraRotation, LooksAlongTheDirectionWithRoll) {
    struct Case {
        const char* name;
        vec3 eye, look;
    } cases[] = {{"level", {0, 0, 0}, {5, 0, 0}}, {"straight down", {0, 10, 0}, {0, 0, 0}},
                 {"straight up", {0, 0, 0}, {0, 3, 0}}};
    // Straight up and straight down are parallel to the y axis, where a cross product with up
    // vanishes and a plain look-at breaks down.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        glm::quat q = camera_rotation(c.eye, c.look, 0.0f);
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        expect_near(q * vec3(0, 0, -1), glm::normalize(c.look - c.eye));
        glm::quat rolled = camera_rotation(c.eye, c.look, 0.3f);
        expect_near(rolled * vec3(0, 0, -1), glm::normalize(c.look - c.eye));
        EXPECT_NEAR(glm::dot(rolled * vec3(0, 1, 0), q * vec3(0, 1, 0)), std::cos(0.3f), 1e-4f);
        // Rolled by -0.3 about the local z: up turns towards the camera's right.
        EXPECT_NEAR(glm::dot(rolled * vec3(0, 1, 0), q * vec3(1, 0, 0)), std::sin(0.3f), 1e-4f);
    }
    EXPECT_EQ(camera_rotation({1, 1, 1}, {1, 1, 1}, 0.0f), glm::quat(1, 0, 0, 0));
}

}  // namespace
