// Couch pads in minigames: the seats' input records written from their pads.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "screens/couch.hpp"
#include "engine/app.hpp"
#include "minigame/cannon/cannon.hpp"
#include "minigame/cleanup.hpp"
#include "minigame/control.hpp"
#include "minigame/control_system.hpp"
#include "minigame/setup.hpp"
#include "minigame_frames.hpp"

namespace vakle::couch {
namespace {

using engine::GamepadAxis;
using engine::GamepadButton;

// The local player's id, held by the keyboard seat. The constructor gives the other seats ME + 1 +
// s, so 2 to 5, which can never equal it.
constexpr std::uint64_t ME = 1;

// A leading couch match in a minigame: the keyboard on `keyboard`, a pad on every seat of
// `padded`; seats in `bots` are held by no player.
struct PadWorld {
    engine::App app;
    engine::World& w = app.world();
    std::array<std::optional<engine::Entity>, 4> pads{};

    // Seats in padded must be below 4, as they index both pad arrays. Bots are reset after the
    // players are filled in, so a seat may be padded and still count as a bot's.
    PadWorld(std::uint32_t keyboard, std::vector<std::uint32_t> padded, std::vector<std::uint32_t> bots = {},
             std::uint8_t phase = minigame::PHASE_PLAY) {
        Couch couch;
        couch.keyboard_seat = keyboard;
        // The Couch and the test's own array get the same entity: the system finds the pad through
        // the first, the helpers below through the second.
        for (std::uint32_t s : padded) couch.pads[s] = pads[s] = w.spawn(engine::Gamepad{});
        w.insert_resource(couch);
        net::Match match;
        match.leading = true;
        match.me = ME;
        for (std::uint32_t s = 0; s < 4; ++s) match.seats[s] = s == keyboard ? ME : ME + 1 + s;
        for (std::uint32_t s : bots) match.seats[s].reset();
        w.insert_resource(std::move(match));
        minigame::Minigame mg;
        mg.phase = phase;
        w.insert_resource(std::move(mg));
        app.add_systems(engine::UPDATE, engine::sys<&pad_minigame_input>());
    }
    engine::Gamepad& pad(std::uint32_t seat) { return *w.get_mut<engine::Gamepad>(*pads[seat]); }
    void stick(std::uint32_t seat, float x, float y) {
        pad(seat).axes[GamepadAxis::LeftStickX] = x;
        pad(seat).axes[GamepadAxis::LeftStickY] = y;
    }
    // One frame; the buttons pressed for it count as just pressed in it only.
    void frame(std::vector<std::pair<std::uint32_t, GamepadButton>> presses = {}) {
        for (auto [seat, button] : presses) pad(seat).digital.press(button);
        app.update();
        for (auto& p : pads)
            if (p) {
                // This app adds no input plugin to move the buttons on, so the helper lets them go
                // and drops their marks itself; a press left in place would be counted again in
                // the next frame. The axes stay as set, so a stick is held until stick() changes
                // it.
                auto& digital = w.get_mut<engine::Gamepad>(*p)->digital;
                digital.release_all();
                digital.clear();
            }
    }
    net::Match& match() { return *w.resource_ptr<net::Match>(); }
    const net::SeatInput& input(std::uint32_t seat) { return match().inputs[seat]; }
    glm::vec3 move(std::uint32_t seat) {
        const auto& s = input(seat).steer;
        return {s[0], s[1], s[2]};
    }
};

// y is compared exactly: the move stays on the ground plane, while x and z may carry rounding from
// the camera's rotation and the scaling.
void expect_near(glm::vec3 got, glm::vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_EQ(got.y, 0.0f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

TEST(CouchPads, SidewaysFlicksCountOncePerPush) {
    struct Case {
        const char* name;
        std::vector<float> xs;
        std::vector<std::uint32_t> left, right;  // counters after each frame
    };
    // The first row in numbers: 0.8 passes the limit of 0.6 and counts 1, 0.9 is still the same
    // push, 0.3 ends it and the next 0.8 counts 2. In the last row, going from -0.7 to 0.7 ends
    // the left push and starts the right one in a single frame, so no frame near the centre is
    // needed.
    const Case cases[] = {
        {"right, held, back, right again", {0.0f, 0.8f, 0.9f, 0.3f, 0.8f}, {0, 0, 0, 0, 0}, {0, 1, 1, 1, 2}},
        {"exactly 0.6 is no flick", {0.6f, -0.6f, 0.0f}, {0, 0, 0}, {0, 0, 0}},
        {"straight across counts both", {-0.7f, 0.7f, -0.7f}, {1, 1, 2}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadWorld p(0, {1});
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            p.stick(1, c.xs[i], 0.0f);
            p.frame();
            EXPECT_EQ(p.input(1).presses[minigame::PRESS_LEFT], c.left[i]) << "frame " << i + 1;
            EXPECT_EQ(p.input(1).presses[minigame::PRESS_RIGHT], c.right[i]) << "frame " << i + 1;
        }
    }
}

TEST(CouchPads, ButtonsCountInPlayOnly) {
    for (const std::uint8_t phase : {minigame::PHASE_INTRO, minigame::PHASE_COUNTDOWN, minigame::PHASE_PLAY}) {
        SCOPED_TRACE(static_cast<int>(phase));
        PadWorld p(0, {1}, {}, phase);
        p.stick(1, 0.0f, 1.0f);
        // Each frame holds one trigger and the D-pad side opposite to it, so a side's two buttons
        // are counted in different frames and add up to 2.
        p.frame({{1, GamepadButton::West},
                 {1, GamepadButton::South},
                 {1, GamepadButton::LeftTrigger},
                 {1, GamepadButton::DPadRight}});
        p.frame({{1, GamepadButton::DPadLeft}, {1, GamepadButton::RightTrigger}});
        // Before play the counters stay 0, yet the steer and the arrival stamp checked below are
        // written in those phases too.
        const std::uint32_t n = phase == minigame::PHASE_PLAY ? 1 : 0;
        const std::array<std::uint32_t, 4> want{n, n, 2 * n, 2 * n};
        EXPECT_EQ(p.input(1).presses, want);
        EXPECT_TRUE(p.input(1).received_at.has_value());
        // The stick was set once before the first frame and still holds. The digital D-pad presses
        // do not bend the move.
        expect_near(p.move(1), {0.0f, 0.0f, -1.0f});
    }
}

TEST(CouchPads, StickDpadAndCameraMakeTheMove) {
    const glm::quat level{1.0f, 0.0f, 0.0f, 0.0f};
    // Turning by +90 degrees about y carries -z, the way ahead, to -x.
    const glm::quat turned = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    // Pitched 60 degrees down: the way ahead then has a ground part of just cos 60 = 0.5, which is
    // what the tilted row puts to the test.
    const glm::quat tilted = glm::angleAxis(glm::radians(-60.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    // Exactly straight down (turned so that its right is +z): back = +y, side = +z.
    const glm::quat down{0.5f, -0.5f, -0.5f, -0.5f};
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* name;
        glm::vec2 stick;
        std::vector<GamepadButton> dpad;
        std::optional<glm::quat> camera;
        bool bot;
        glm::vec3 want;
    };
    // For a player's seat, up means -z or the camera's way ahead, and a move longer than 1 is
    // scaled back; a bot seat gets stick x and y unchanged as x and z. Tilted row: (0.5, 1) has
    // length 1.118, giving 0.447 and 0.894. Had the way ahead shrunk to 0.5, the result would be
    // (0.5, 0, -0.5).
    const Case cases[] = {
        {"no camera: up walks along -z", {0.0f, 1.0f}, {}, std::nullopt, false, {0.0f, 0.0f, -1.0f}},
        {"a bot seat takes the stick as it is", {0.0f, 1.0f}, {}, std::nullopt, true, {0.0f, 0.0f, 1.0f}},
        {"a level camera", {1.0f, 0.0f}, {}, level, false, {1.0f, 0.0f, 0.0f}},
        {"a camera turned left", {0.0f, 1.0f}, {}, turned, false, {-1.0f, 0.0f, 0.0f}},
        {"a camera straight down: up adds nothing", {0.5f, 1.0f}, {}, down, false, {0.0f, 0.0f, 0.5f}},
        // The ground directions keep their length under a tilt; the move is then scaled to 1.
        {"a camera tilted down", {0.5f, 1.0f}, {}, tilted, false, {0.4472136f, 0.0f, -0.8944272f}},
        {"a small stick gives way to the D-pad", {0.1f, 0.1f}, {GamepadButton::DPadUp}, std::nullopt, false,
         {0.0f, 0.0f, -1.0f}},
        {"a diagonal D-pad is scaled to length 1", {0.1f, 0.1f}, {GamepadButton::DPadUp, GamepadButton::DPadLeft},
         std::nullopt, false, {-h, 0.0f, -h}},
        {"but not for a bot seat", {0.1f, 0.1f}, {GamepadButton::DPadUp, GamepadButton::DPadLeft}, std::nullopt, true,
         {-1.0f, 0.0f, 1.0f}},
        {"a stick past its circle", {0.9f, 0.9f}, {}, std::nullopt, false, {h, 0.0f, -h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seat 2 keeps its pad in the bot rows; what changes is that no player holds it in the
        // match.
        PadWorld p(0, {2}, c.bot ? std::vector<std::uint32_t>{2} : std::vector<std::uint32_t>{});
        if (c.camera) {
            engine::Transform at;
            at.rotation = *c.camera;
            p.w.spawn(quorvex_render::camera::OrbitCamera{}, at);
        }
        p.stick(2, c.stick.x, c.stick.y);
        // The move reads the D-pad from its analog values, so these are set here instead of the
        // digital presses that frame() makes.
        for (GamepadButton b : c.dpad) p.pad(2).analog[b] = 1.0f;
        p.frame();
        expect_near(p.move(2), c.want);
    }
}

TEST(CouchPads, TheKeyboardSeatsRecordIsNotWritten) {
    struct Case {
        const char* name;
        std::uint32_t keyboard;
        std::vector<std::uint32_t> padded;
        std::array<bool, 4> written;
    };
    const Case cases[] = {
        {"keyboard on seat 0", 0, {1, 2, 3}, {false, true, true, true}},
        {"keyboard on seat 2: seat 0's pad moves figure 0", 2, {0, 3}, {true, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadWorld p(c.keyboard, c.padded);
        // A pad left on the keyboard seat's slot plays no part.
        Couch& couch = *p.w.resource_ptr<Couch>();
        couch.pads[c.keyboard] = p.w.spawn(engine::Gamepad{});
        // 0.9 is beyond the flick limit, so a written record shows both a stamp and one right
        // press. In the second row seat 1 has no pad and stays untouched as well.
        for (std::uint32_t s : c.padded) p.stick(s, 0.9f, 0.0f);
        p.frame();
        for (std::uint32_t s = 0; s < 4; ++s) {
            EXPECT_EQ(p.input(s).received_at.has_value(), c.written[s]) << "seat " << s;
            EXPECT_EQ(p.input(s).presses[minigame::PRESS_RIGHT], c.written[s] ? 1u : 0u) << "seat " << s;
        }
    }
}

TEST(CouchPads, NothingOutsideALeadingMinigameOrWithoutThePad) {
    struct Case {
        const char* name;
        bool minigame, match, leading, pad_gone;
        std::uint8_t phase;
    };
    const Case cases[] = {
        {"no minigame", false, true, true, false, minigame::PHASE_PLAY},
        {"no match", true, false, true, false, minigame::PHASE_PLAY},
        {"a following game", true, true, false, false, minigame::PHASE_PLAY},
        {"loading", true, true, true, false, minigame::PHASE_LOADING},
        {"results", true, true, true, false, minigame::PHASE_RESULTS},
        {"the pad is gone", true, true, true, true, minigame::PHASE_PLAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadWorld p(0, {1}, {}, c.phase);
        if (!c.minigame) (void)p.w.remove_resource<minigame::Minigame>();
        if (!c.match) (void)p.w.remove_resource<net::Match>();
        else p.match().leading = c.leading;
        // This stick, and South where there is a pad, would change the steer and the counters if
        // the record were written, so a record equal to the default shows that nothing was.
        p.stick(1, 0.9f, 0.5f);
        if (c.pad_gone) {
            p.w.despawn(*p.pads[1]);
            // The Couch still names the despawned entity, which is the point of this row. The
            // test's own slot is emptied, since frame() would otherwise look up a Gamepad that is
            // gone.
            p.pads[1].reset();
            p.frame();
        } else {
            p.frame({{1, GamepadButton::South}});
        }
        if (c.match) {
            EXPECT_EQ(p.input(1), net::SeatInput{});
        }
    }
}

// A pad on an aiming seat under a turned camera, read by the minigame that aims with it: the
// stick's x turns the seat alone, its y sets the cannon's range alone and turns no shooter.
TEST(CouchPads, AimingSeatsTakeTheStickAsItIs) {
    using minigame::MgKind;
    // Seconds of the one frame that runs; a rate of 2.2 per second gives a turn of 0.22.
    constexpr float DT = 0.1f;
    struct Case {
        const char* name;
        MgKind kind;
        glm::vec2 stick;
        float turn, range;  // the seat's change of yaw and of range over one frame
    };
    const Case cases[] = {
        {"cannon, right", MgKind::Kanone, {1.0f, 0.0f}, -minigame::cannon::TURN_SPEED * DT, 0.0f},
        {"cannon, up", MgKind::Kanone, {0.0f, 1.0f}, 0.0f, minigame::cannon::RANGE_SPEED * DT},
        {"cannon, down", MgKind::Kanone, {0.0f, -1.0f}, 0.0f, -minigame::cannon::RANGE_SPEED * DT},
        {"shooter, right", MgKind::Feuerball, {1.0f, 0.0f}, -2.2f * DT, 0.0f},
        {"shooter, left", MgKind::Feuerball, {-1.0f, 0.0f}, 2.2f * DT, 0.0f},
        {"shooter, up", MgKind::Feuerball, {0.0f, 1.0f}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::App app;
        engine::World& w = app.world();
        Couch couch;
        const engine::Entity pad = w.spawn(engine::Gamepad{}, Claimed{});
        couch.pads[1] = pad;
        w.insert_resource(couch);
        w.insert_resource(net::Match::for_couch(minigame::couch_slot_flags(couch), 0));
        engine::Transform camera;
        // One radian to the side: if the camera were applied, stick right would become about
        // (0.54, 0, -0.84), and the turn would come out at roughly half its size.
        camera.rotation = glm::angleAxis(1.0f, glm::vec3(0.0f, 1.0f, 0.0f));
        w.spawn(quorvex_render::camera::OrbitCamera{}, camera);
        w.insert_resource(engine::Time{minigame::frame(DT), {}});
        minigame::Minigame mg;
        mg.kind = c.kind;
        mg.phase = minigame::PHASE_PLAY;
        mg.in_play = true;
        mg.own_seat = minigame::Seat{0};
        if (c.kind == MgKind::Kanone) {
            mg.aim_yaw.fill(minigame::cannon::REST_YAW);
            minigame::cannon::Cannon cannon;
            cannon.built = true;
            cannon.range.fill(minigame::cannon::START_RANGE);
            for (minigame::cannon::Target& t : cannon.targets) t.wait = 100.0f;
            w.insert_resource(std::move(cannon));
            w.insert_resource(minigame::arcade::Arcade{});
        } else {
            mg.mode = minigame::TeamMode::OneVsThree;
            mg.teams = {{0}, {1, 2, 3}};
        }
        // Worked out from the mode and the teams, so these must be set first.
        mg.aiming_seats = minigame::aiming_seats_for(c.kind, mg.mode, mg.teams);
        // Read before mg is moved away; the rows compare the change from this start.
        const float yaw = mg.aim_yaw[1];
        w.insert_resource(std::move(mg));
        // The chain matters because one frame runs: the seat's record must be written before the
        // cannon and the pawns read it, or the change would be missing.
        app.add_systems(engine::UPDATE,
                        engine::group(engine::sys<&pad_minigame_input>(), engine::sys<&minigame::cannon::run_cannon>(),
                                      engine::sys<&minigame::control_pawns>())
                            .chain());
        auto& state = *w.get_mut<engine::Gamepad>(pad);
        state.axes[GamepadAxis::LeftStickX] = c.stick.x;
        state.axes[GamepadAxis::LeftStickY] = c.stick.y;
        app.update();
        EXPECT_NEAR(w.resource_ptr<minigame::Minigame>()->aim_yaw[1] - yaw, c.turn, 1e-5f);
        if (const auto* cannon = w.resource_ptr<minigame::cannon::Cannon>()) {
            EXPECT_NEAR(cannon->range[1] - minigame::cannon::START_RANGE, c.range, 1e-4f);
        }
    }
}

}  // namespace
}  // namespace vakle::couch
