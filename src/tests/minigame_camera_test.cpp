/*
 * Checks where the camera goes during a minigame, at two levels. The first test runs whole frames
 * of a scene and reads the orbit camera back from the world, so it covers the first-frame jump and
 * the easing over time. The others call the framing functions directly with a hand-built Minigame
 * and pawn list and check one answer at a time. The minigame's kind and phase choose the framing,
 * so tests change those two fields between calls and compare the results against distances worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "minigame/camera.hpp"
#include "minigame_fixture.hpp"
#include "shell_env.hpp"

namespace vakle::minigame {
namespace {

using vakle::minigame::testing::minigame_at_origin;

constexpr float PI = 3.14159265358979f;

// With all four pawns on one point their mean is that point and their spread is zero, which keeps
// the expected numbers easy to derive.
std::vector<FramedPawn> four_at(glm::vec3 p) { return {{p}, {p}, {p}, {p}}; }

TEST(MinigameCamera, FirstFrameJumpsToTheDefaultViewThenEases) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEBUG");
    for (const float start_yaw : {0.3f, -3.0f}) {
        vakle::minigame::testing::Scene s(false);  // stays in loading
        s.app.world().get_mut<quorvex_render::camera::OrbitCamera>(s.camera)->yaw = start_yaw;
        s.start(minigame_at_origin(MgKind::Boden));
        s.step(0.25);
        // A frame closes 1 - exp(-2 * dt) of the gap. For 0.25 seconds that is about 0.393, so the
        // distance goes from 32 to about 36.7 on its way to 44.
        const float a = 1.0f - std::exp(-0.5f);
        const auto* cam = s.app.world().get<quorvex_render::camera::OrbitCamera>(s.camera);
        EXPECT_NEAR(cam->distance, 32.0f + a * 12.0f, 1e-4);
        EXPECT_NEAR(cam->pitch, 0.82f + a * (0.8f - 0.82f), 1e-5);
        EXPECT_NEAR(cam->target.y, 11.0f, 1e-5);
        // Wraps the yaw difference into -pi to pi. From -3.0 the values run 7.71, 1.43 and finally
        // -1.71, so the camera turns downward. fmod keeps the sign of its first argument, hence
        // the extra turn added to negative results.
        float delta = std::fmod(PI / 2.0f - start_yaw + PI, 2.0f * PI);
        if (delta < 0.0f) delta += 2.0f * PI;
        delta -= PI;
        EXPECT_NEAR(cam->yaw, start_yaw + a * delta, 1e-4) << start_yaw;
        if (start_yaw < 0.0f) {
            EXPECT_LT(cam->yaw, start_yaw) << "the short way round";
        }
        EXPECT_FALSE(cam->user_control);
        // Further frames keep closing in.
        for (int i = 0; i < 40; ++i) s.step(0.25);
        cam = s.app.world().get<quorvex_render::camera::OrbitCamera>(s.camera);
        EXPECT_NEAR(cam->distance, 44.0f, 1e-3);
        // The eased yaw itself is not wrapped. From -3.0 it settles near -4.71, a full turn below
        // pi / 2, so the comparison has to be modulo 2 pi.
        EXPECT_NEAR(std::remainder(cam->yaw - PI / 2.0f, 2.0f * PI), 0.0f, 1e-3);
    }
}

TEST(MinigameCamera, OnlyShownStandingPawnsWidenTheView) {
    Minigame mg = minigame_at_origin(MgKind::Walze);
    mg.phase = PHASE_PLAY;
    const std::vector<FramedPawn> near = four_at({0.0f, 10.0f, 0.0f});
    EXPECT_FLOAT_EQ(framed_target(mg, near, 0.0f).distance, 32.0f);
    struct Case {
        const char* what;
        FramedPawn far;
        bool widens;
    };
    // Each row replaces pawn 1 while the other three stay put. A height of 5.9 is 4.1 below their
    // 10, and 300 lies far past the limit of 1.8 * 32 = 57.6.
    const Case cases[] = {
        {"a pawn off to the side", {{15.0f, 10.0f, 0.0f}, false}, true},
        {"fallen more than 4 below", {{15.0f, 5.9f, 0.0f}, false}, false},
        {"hidden", {{15.0f, 10.0f, 0.0f}, true}, false},
        {"beyond 1.8 times the distance", {{300.0f, 10.0f, 0.0f}, false}, false},
    };
    for (const Case& c : cases) {
        auto pawns = near;
        pawns[1] = c.far;
        const float d = framed_target(mg, pawns, 0.0f).distance;
        EXPECT_EQ(d > 32.0f, c.widens) << c.what << ": " << d;
        EXPECT_LE(d, 32.0f * 1.8f + 1.0f);
    }
    mg.phase = PHASE_LOADING;
    auto pawns = near;
    pawns[1] = {{25.0f, 10.0f, 0.0f}, false};
    EXPECT_FLOAT_EQ(framed_target(mg, pawns, 0.0f).distance, 32.0f) << "no fit while loading";
}

TEST(MinigameCamera, FitStopsAtTheFirstFittingDistance) {
    // A point straight ahead of the eye at depth 0.4 fits once the eye is far enough back.
    const glm::vec3 look{0.0f};
    const std::vector<glm::vec3> points{{0.0f, 0.0f, 0.0f}};
    // The look-at point itself is in view from the start, so the starting distance comes back
    // unchanged.
    EXPECT_FLOAT_EQ(fit_distance(look, 10.0f, 0.5f, 0.0f, points), 10.0f);
    // Right offset 5 at depth d: fits when 5 / d <= 0.35622367, that is d >= 14.04: asks 15.
    const std::vector<glm::vec3> side{{5.0f, 0.0f, 0.0f}};
    EXPECT_FLOAT_EQ(fit_distance(look, 10.0f, 0.0f, 0.0f, side), 15.0f);
}

TEST(MinigameCamera, CrowdFramingMovesAtMostElevenYards) {
    Minigame mg = minigame_at_origin(MgKind::Murloc);
    mg.phase = PHASE_PLAY;
    const CameraTarget t = camera_target(mg, four_at({30.0f, 10.0f, 0.0f}));
    // The pawns' mean is 30 yards out but the look-at stops at 11. The remaining 19 yards ask for
    // 19 * 1.2 + 16 = 38.8, which is cut to 38.
    EXPECT_NEAR(t.look_at.x, 11.0f, 1e-4);
    EXPECT_NEAR(t.look_at.z, 0.0f, 1e-4);
    EXPECT_FLOAT_EQ(t.look_at.y, 11.0f);
    EXPECT_FLOAT_EQ(t.distance, std::clamp(19.0f * 1.2f + 16.0f, 24.0f, 38.0f));
    EXPECT_FLOAT_EQ(t.pitch, 1.0f);
    mg.prey.push_back({engine::Entity{}, 1, {-4.0f, 10.0f, 0.0f}});
    const CameraTarget close = camera_target(mg, four_at({4.0f, 10.0f, 0.0f}));
    // Four pawns at 4 and one prey at -4 give 12 / 5 = 2.4. Even the prey, 6.4 yards from there,
    // would ask for only 23.68, so the lower bound of 24 holds.
    EXPECT_NEAR(close.look_at.x, 2.4f, 1e-4) << "the prey count in the mean";
    EXPECT_FLOAT_EQ(close.distance, 24.0f);
    mg.phase = PHASE_LOADING;
    EXPECT_FLOAT_EQ(camera_target(mg, four_at({30.0f, 10.0f, 0.0f})).distance, 32.0f);
}

TEST(MinigameCamera, FollowAndRaceFraming) {
    Minigame mg = minigame_at_origin(MgKind::Sprint);
    const auto pawns = four_at({-20.0f, 12.0f, 6.0f});
    EXPECT_EQ(camera_target(mg, pawns).look_at, glm::vec3(0.0f, 11.0f, 0.0f)) << "loading: the default view";
    mg.phase = PHASE_INTRO;
    CameraTarget t = camera_target(mg, pawns);
    EXPECT_EQ(t.look_at, glm::vec3(-20.0f, 13.0f, 6.0f));
    EXPECT_EQ(t.distance, 24.0f);
    EXPECT_EQ(t.yaw, -0.55f);
    mg.kind = MgKind::Riese;
    mg.phase = PHASE_LOADING;
    t = camera_target(mg, pawns);
    // p = m while loading: 17 yards from the goal.
    EXPECT_NEAR(t.distance, 17.0f * 0.6f + 22.0f, 1e-3);
    EXPECT_NEAR(t.pitch, (t.distance - 26.0f) / 14.0f * 0.16f + 0.42f, 1e-5);
    // 8.150235 is 17 * sin(0.5), the goal's x offset, so the camera looks halfway between the
    // middle and the goal. The yaw below is pi + 0.5.
    EXPECT_NEAR(t.look_at.x, 8.150235f / 2.0f, 1e-4);
    EXPECT_NEAR(t.look_at.y, 12.0f, 1e-5);
    EXPECT_NEAR(*t.yaw, 3.6415927f, 1e-6);
}

}  // namespace
}  // namespace vakle::minigame
