/*
 * Steering of the board view is checked here first as a plain function and then as systems in a
 * running app. The table tests hand `steer_view` one frame of input, the board's points and a
 * centre height, and read back the view and the open flag, which it changes in place. Further
 * tests cover the reach and framing of a board, gamepad readings with their thresholds, and the
 * far plane of orbit cameras. The last test sends a click up from a label to its button: the
 * observer sets `clicked`, and the next update consumes it, opens the view and takes focus and yaw
 * from the orbit camera.
 */
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "boardview/steer.hpp"
#include "engine/app.hpp"

namespace vakle::boardview {
namespace {

using glm::vec3;

// A board 100 wide along x and 40 along z, mean height 12: reach 170, middle (50, 12, 20).
const std::vector<vec3> BOARD{{0, 10, 0}, {100, 10, 0}, {100, 14, 40}, {0, 14, 40}};
// Passed to `steer_view` as the height of the focus: every focus the table expects has this y,
// whatever the height of the orbit camera's own target.
constexpr float CENTRE = 12.0f;

// The common starting input: a begun game, a frame of 0.1 s and an orbit camera to open at. A case
// changes only what it tests, so the amounts expected in the table are rates times 0.1.
SteerInput running() {
    SteerInput in;
    in.dt = 0.1f;
    in.begun = true;
    in.orbit_focus = glm::vec2{30.0f, 10.0f};
    in.orbit_yaw = 0.7f;
    return in;
}

BoardView looking(vec3 focus, float distance, float yaw = 0.0f, float pitch = 1.0f) {
    return BoardView{focus, distance, yaw, pitch, false};
}

TEST(BoardViewSteer, OneFrameOfInput) {
    // The height seen at distance 170 with a vertical field of view of 0.8: 340 * tan(0.4), about
    // 143.7. Panning is measured against it, so one frame of a held key moves the focus 0.1 * 0.9
    // * 143.7, about 12.9.
    const float h170 = 170.0f * 2.0f * std::tan(0.4f);
    // The share of the way home covered in one frame, 1 - e^-0.25, about 0.221. From the origin
    // towards (50, 20) the focus gets to about (11.1, 4.4). The exponential form makes two half
    // frames cover the same way as one whole frame.
    const float drift = 1.0f - std::exp(-2.5f * 0.1f);
    // `input` edits a fresh `running()`, and `from` with `open` is the state before the frame.
    // Where the view closes or stays closed, `want` equals `from`: closing leaves focus, distance
    // and angles as they were.
    struct Case {
        const char* name;
        std::function<void(SteerInput&)> input;
        bool open;
        BoardView from;
        bool want_open;
        BoardView want;
    };
    // The focus already sits on the board's middle, so the drift home can't blur what a case
    // measures, and distance 100 leaves room to zoom both ways.
    const BoardView mid = looking({50, CENTRE, 20}, 100);
    // A wheel step multiplies the distance by 0.88, so 100 becomes 88, and 40 pixels make one
    // step; a single pixel gives 0.88^(1/40), about 99.68. Fifty steps either way run into the
    // limits 35 and 170. In the tilt case 100 pixels sideways turn the yaw by -0.6 while the pitch
    // stops at its limit. The pan at distance 60 would move z from -24 by about 4.6 to -28.6, but
    // is held at -25, 25 beyond the edge at z = 0.
    const Case cases[] = {
        {"a line wheel step", [](SteerInput& in) { in.wheel = 1; }, true, mid, true, looking({50, CENTRE, 20}, 88)},
        {"40 pixels are one step", [](SteerInput& in) { in.wheel = 40, in.pixel_wheel = true; }, true, mid, true,
         looking({50, CENTRE, 20}, 88)},
        {"one pixel", [](SteerInput& in) { in.wheel = 1, in.pixel_wheel = true; }, true, mid, true,
         looking({50, CENTRE, 20}, 100.0f * std::pow(0.88f, 1.0f / 40.0f))},
        {"zoomed out to the reach", [](SteerInput& in) { in.wheel = -50; }, true, mid, true,
         looking({50, CENTRE, 20}, 170)},
        {"zoomed in to 35", [](SteerInput& in) { in.wheel = 50; }, true, mid, true, looking({50, CENTRE, 20}, 35)},
        {"triggers zoom in", [](SteerInput& in) { in.pad_zoom = 0.5f; }, true, mid, true,
         looking({50, CENTRE, 20}, 100.0f * (1.0f - 0.6f * 0.1f))},
        {"tilted down to 1.42", [](SteerInput& in) { in.right_held = true, in.motion = {100, 1000}; }, true, mid, true,
         looking({50, CENTRE, 20}, 100, -0.6f, 1.42f)},
        {"tilted up to 0.55", [](SteerInput& in) { in.right_held = true, in.motion = {0, -1000}; }, true, mid, true,
         looking({50, CENTRE, 20}, 100, 0.0f, 0.55f)},
        {"Q turns", [](SteerInput& in) { in.turn_keys = 1; }, true, mid, true, looking({50, CENTRE, 20}, 100, 0.16f)},
        {"right stick turns the other way", [](SteerInput& in) { in.pad_turn = glm::vec2{0.5f, 0}; }, true, mid, true,
         looking({50, CENTRE, 20}, 100, -0.08f)},
        {"far out it drifts home", [](SteerInput&) {}, true, looking({0, CENTRE, 0}, 170), true,
         looking({50 * drift, CENTRE, 20 * drift}, 170)},
        {"pan input stops the drift", [](SteerInput& in) { in.pan_keys = {1, 0}; }, true, looking({0, CENTRE, 0}, 170),
         true, looking({0.1f * 0.9f * h170, CENTRE, 0}, 170)},
        {"a held left button stops the drift", [](SteerInput& in) { in.left_held = true; }, true,
         looking({0, CENTRE, 0}, 170), true, looking({0, CENTRE, 0}, 170)},
        {"panned out of bounds: clamped 25 beyond", [](SteerInput& in) { in.pan_keys = {0, 1}; }, true,
         looking({50, CENTRE, -24}, 60, 0.0f), true, looking({50, CENTRE, -25}, 60, 0.0f)},
        {"M closes", [](SteerInput& in) { in.toggle_key = true; }, true, mid, false, mid},
        {"a click closes", [](SteerInput& in) { in.clicked = true; }, true, mid, false, mid},
        {"pad East closes", [](SteerInput& in) { in.pad_east = true; }, true, mid, false, mid},
        {"Escape closes", [](SteerInput& in) { in.escape = true; }, true, mid, false, mid},
        {"Escape on a closed view", [](SteerInput& in) { in.escape = true; }, false, mid, false, mid},
        {"M opens at the orbit camera", [](SteerInput& in) { in.toggle_key = true; }, false, mid, true,
         looking({30, CENTRE, 10}, 75, 0.7f, 1.2f)},
        {"a click opens without an orbit camera",
         [](SteerInput& in) { in.clicked = true, in.orbit_focus.reset(), in.orbit_yaw.reset(); }, false, mid, true,
         looking({50, CENTRE, 20}, 75, 0.0f, 1.2f)},
        {"the framing switch frames the board", [](SteerInput& in) { in.frame_board = true; }, false, mid, true,
         looking({50, CENTRE, 20}, 170, 0.0f, 1.2f)},
        {"a minigame holds everything", [](SteerInput& in) { in.minigame = true, in.toggle_key = true; }, false, mid,
         false, mid},
        {"the ground wait holds everything", [](SteerInput& in) { in.ground_wait = true, in.escape = true; }, true, mid,
         true, mid},
        {"before the game nothing opens", [](SteerInput& in) { in.begun = false, in.toggle_key = true; }, false, mid,
         false, mid},
        {"the game's end closes the view", [](SteerInput& in) { in.game_over = true; }, true, mid, false, mid},
        {"after the game's end nothing opens", [](SteerInput& in) { in.game_over = true, in.toggle_key = true; },
         false, mid, false, mid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Input, view and flag are made anew for each case, so the order of the table doesn't
        // matter.
        SteerInput in = running();
        c.input(in);
        BoardView view = c.from;
        bool open = c.open;
        steer_view(in, BOARD, CENTRE, view, open);
        EXPECT_EQ(open, c.want_open);
        // The smallest distance change in the table, one pixel of wheel, is about 0.32, so 1e-3
        // still tells it from no change while leaving room for float rounding.
        EXPECT_NEAR(view.focus.x, c.want.focus.x, 1e-3f);
        EXPECT_NEAR(view.focus.y, c.want.focus.y, 1e-3f);
        EXPECT_NEAR(view.focus.z, c.want.focus.z, 1e-3f);
        EXPECT_NEAR(view.distance, c.want.distance, 1e-3f);
        EXPECT_NEAR(view.yaw, c.want.yaw, 1e-4f);
        EXPECT_NEAR(view.pitch, c.want.pitch, 1e-4f);
    }
}

// The reach grows with the board, and an empty board has its middle at the origin instead of an
// undefined value.
TEST(BoardViewSteer, ReachAndFraming) {
    EXPECT_FLOAT_EQ(view_reach(points_bounds(BOARD)), 170.0f);
    const std::vector<vec3> long_z{{0, 0, 0}, {50, 0, 300}};
    EXPECT_FLOAT_EQ(view_reach(points_bounds(long_z)), 390.0f);
    EXPECT_EQ(board_middle(std::vector<vec3>{}), vec3(0.0f));
    EXPECT_EQ(board_middle(long_z), vec3(25, 0, 150));

    // A board longer along z than along x is framed with a quarter turn, which lays its long side
    // across the screen. The distance equals the reach of the same board, 390.
    SteerInput in = running();
    in.frame_board = true;
    BoardView view;
    bool open = false;
    steer_view(in, long_z, 0.0f, view, open);
    EXPECT_TRUE(open);
    EXPECT_FLOAT_EQ(view.yaw, std::numbers::pi_v<float> / 2.0f);
    EXPECT_FLOAT_EQ(view.distance, 390.0f);
}

// Escape has to win over the framing switch in the frame it arrives, or the view would reopen at
// once. The switch stays set, so the frame after opens the view again.
TEST(BoardViewSteer, EscapeUnderTheFramingSwitchClosesForOneFrame) {
    SteerInput in = running();
    in.frame_board = true;
    BoardView view;
    bool open = false;
    std::vector<bool> frames;
    for (int frame = 0; frame < 4; ++frame) {
        // Escape is down in frame 1 only; `view` and `open` live outside the loop and carry over
        // from frame to frame.
        in.escape = frame == 1;
        steer_view(in, BOARD, CENTRE, view, open);
        frames.push_back(open);
    }
    EXPECT_EQ(frames, (std::vector<bool>{true, false, true, true}));
}

// Sticks go into `axes` and triggers into `analog`, where the pad readers look for them. No
// digital button is pressed; a test that needs one presses it on its own copy.
engine::Gamepad pad(glm::vec2 left, glm::vec2 right, float lt, float rt) {
    engine::Gamepad p;
    p.axes = {{engine::GamepadAxis::LeftStickX, left.x}, {engine::GamepadAxis::LeftStickY, left.y},
              {engine::GamepadAxis::RightStickX, right.x}, {engine::GamepadAxis::RightStickY, right.y}};
    p.analog = {{engine::GamepadButton::LeftTrigger2, lt}, {engine::GamepadButton::RightTrigger2, rt}};
    return p;
}

// All stick and trigger readings of `idle` lie below the thresholds, so a search must pass over it
// and take `busy`, though `idle` comes first in the list. With `idle` alone the result is empty
// rather than zero. The right trigger counts as positive zoom.
TEST(BoardViewSteer, PadReadingsTakeTheFirstPadPastItsThreshold) {
    const engine::Gamepad idle = pad({0.15f, 0.1f}, {0.1f, 0.0f}, 0.3f, 0.35f);
    const engine::Gamepad busy = pad({0.3f, 0.0f}, {0.0f, -0.6f}, 0.0f, 0.8f);
    // A copy of `idle` that differs only in the pressed button. It stands second in its list, so
    // looking at the first pad alone would miss it.
    engine::Gamepad north = idle;
    north.digital.press(engine::GamepadButton::North);
    const std::vector<const engine::Gamepad*> both{&idle, &busy};
    const std::vector<const engine::Gamepad*> alone{&idle};
    EXPECT_EQ(pad_pan_stick(both), glm::vec2(0.3f, 0.0f));
    EXPECT_EQ(pad_turn_stick(both), glm::vec2(0.0f, -0.6f));
    EXPECT_FLOAT_EQ(*pad_zoom(both), 0.8f);
    EXPECT_EQ(pad_pan_stick(alone), std::nullopt);
    EXPECT_EQ(pad_turn_stick(alone), std::nullopt);
    EXPECT_EQ(pad_zoom(alone), std::nullopt);
    const std::vector<const engine::Gamepad*> with_north{&idle, &north};
    EXPECT_TRUE(any_pad_pressed(with_north, engine::GamepadButton::North));
    EXPECT_FALSE(any_pad_pressed(with_north, engine::GamepadButton::East));
}

// The wanted far plane is three times the distance while the view is open, at least 1000, and 1000
// when it is closed. It is written only when it differs from the present one by more than 1.
TEST(BoardViewSteer, FarPlaneOnlyOnAChangeAboveOne) {
    engine::App app;
    app.insert_resource(show::Stage{});
    app.insert_resource(BoardView{});
    app.add_systems(engine::UPDATE, engine::sys<&camera_far_plane>());
    auto& w = app.world();
    // The `OrbitCamera` component is what makes the system take up a camera; `plain` below is
    // spawned without it and must keep its far plane of 40.
    const auto camera_with = [&](engine::render::Projection projection) {
        engine::render::Camera c;
        c.projection = projection;
        return w.spawn(c, quorvex_render::camera::OrbitCamera{});
    };
    const auto orbit = camera_with(engine::render::PerspectiveProjection{0.8f, 0.1f, 1000.5f});
    // An orbit camera without a perspective projection: the system has to pass it by. `far_of`
    // can't read it, since `std::get` throws on the other alternative, so its projection is
    // fetched separately before and after.
    const auto flat = camera_with(engine::render::OrthographicProjection{});
    engine::render::Camera near_camera;
    near_camera.projection = engine::render::PerspectiveProjection{0.8f, 0.1f, 40.0f};
    const auto plain = w.spawn(near_camera);
    const auto far_of = [&](engine::Entity e) {
        return std::get<engine::render::PerspectiveProjection>(w.get<engine::render::Camera>(e)->projection).far;
    };
    const auto flat_before = std::get<engine::render::OrthographicProjection>(w.get<engine::render::Camera>(flat)->projection);

    struct Step {
        bool open;
        float distance;
        float want;
    };
    // The steps share one world, so each starts from the far plane the last one left. 1000.5 stays
    // because 1000 is only 0.5 away; 500 gives 1500; 500.2 would give 1500.6 and is left alone;
    // 600 gives 1800; closing goes back to 1000. A NaN distance must not reach the camera.
    const Step steps[] = {{false, 0, 1000.5f}, {true, 75, 1000.5f}, {true, 500, 1500}, {true, 500.2f, 1500},
                          {true, 600, 1800}, {false, 600, 1000}, {true, NAN, 1000}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.distance);
        w.resource_ptr<show::Stage>()->overview = s.open;
        w.resource_ptr<BoardView>()->distance = s.distance;
        app.update();
        EXPECT_FLOAT_EQ(far_of(orbit), s.want);
    }
    EXPECT_FLOAT_EQ(far_of(plain), 40.0f);
    const auto flat_after = std::get<engine::render::OrthographicProjection>(w.get<engine::render::Camera>(flat)->projection);
    EXPECT_EQ(flat_after.far, flat_before.far);
}

// The system over a running board: a click on the label of a view button opens the view, and
// `clicked` is read and cleared.
TEST(BoardViewSteer, AClickOnAViewButtonOpensTheView) {
    engine::App app;
    app.insert_resource(engine::Time{});
    app.insert_resource(engine::ButtonInput<engine::KeyCode>{});
    app.insert_resource(engine::ButtonInput<engine::MouseButton>{});
    app.insert_resource(engine::AccumulatedMouseMotion{});
    app.insert_resource(engine::AccumulatedMouseScroll{});
    world::SetUpState setup;
    // Without a begun game a click would open nothing.
    setup.game_begun = true;
    app.insert_resource(setup);
    world::Board board;
    board.positions = BOARD;
    app.insert_resource(board);
    app.insert_resource(show::Stage{});
    app.insert_resource(BoardView{});
    app.add_observer(&on_view_button_click);
    app.add_systems(engine::UPDATE, engine::sys<&steer>());
    auto& w = app.world();
    quorvex_render::camera::OrbitCamera orbit;
    // The height 0 differs from the board's 12 on purpose of the check below: the opened view
    // takes x and z from the target and y from the board.
    orbit.target = {20, 0, 30};
    orbit.yaw = 1.1f;
    w.spawn(orbit, engine::render::Camera{});

    const auto button = w.spawn(ViewButton{});
    // The label has no `ViewButton` itself, so a click on it counts only by climbing to its
    // parent. `other` has no parent and no such component, so its click must leave `clicked`
    // unset.
    const auto label = w.spawn(engine::ChildOf{button});
    const auto other = w.spawn();
    // As the UI step delivers a click: at every step up, the node's and the global observers.
    const auto click = [&](engine::Entity target) {
        engine::ui::UiClick ev{target, target, engine::MouseButton::Left, {0.0f, 0.0f}};
        // Climbs until a handler stops the event or the root is passed. `current` names the node
        // reached, while the target stays the node that was clicked.
        for (engine::Entity p = target; ev.propagate && !p.is_null(); p = w.parent_of(p)) {
            ev.current = p;
            w.trigger_targets(ev, p);
        }
    };
    app.update();  // observers are in place from the first frame on
    click(other);
    EXPECT_FALSE(w.resource_ptr<BoardView>()->clicked);
    click(label);
    // The observer only records the click; the view opens when `steer` runs in the next update,
    // which also clears the flag so that one click can't toggle twice.
    EXPECT_TRUE(w.resource_ptr<BoardView>()->clicked);
    app.update();
    EXPECT_FALSE(w.resource_ptr<BoardView>()->clicked);
    EXPECT_TRUE(w.resource_ptr<show::Stage>()->overview);
    const BoardView& view = *w.resource_ptr<BoardView>();
    EXPECT_EQ(view.focus, vec3(20, CENTRE, 30));
    EXPECT_FLOAT_EQ(view.yaw, 1.1f);
    EXPECT_FLOAT_EQ(view.distance, 75.0f);

    // The game ends with the view open: the next frame closes it.
    w.resource_ptr<show::Stage>()->final_ranking = decltype(show::Stage::final_ranking)::value_type{0, 1, 2, 3};
    app.update();
    EXPECT_FALSE(w.resource_ptr<show::Stage>()->overview);
}

}  // namespace
}  // namespace vakle::boardview
