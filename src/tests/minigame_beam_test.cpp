/*
 * Drives the rotating-bar minigame one frame at a time in a small hand-built world and checks its
 * hits, reversals and bot wishes. `Roller` inserts the resources and four pawns, has build_beam
 * make the bar, then steps play_beam. Between steps the tests write angles, timers and positions
 * straight into that shared state and read the outcome back. No movement system runs, so a
 * steering or jump wish moves a pawn only where a test applies it. Floor measure, bar speed and
 * hit band are checked as plain functions without a world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "minigame/arcade/timed.hpp"
#include "minigame/beam/beam.hpp"
#include "minigame/control.hpp"
#include "minigame_frames.hpp"
#include "minigame_sounds.hpp"
#include "quorvex_render/model/request.hpp"

namespace vakle::minigame::beam {
namespace {

namespace units = quorvex_render::units;
constexpr float DT = 1.0f / 64.0f;
constexpr float F = 3.0f;  // the floor
const glm::vec3 MIDDLE{-12.0f, F, 7.0f};

TEST(MinigameBeam, ThePlatformMeasureSetsTheBarLength) {
    // A probe for a round platform: a height inside the radius, no value outside. The third
    // argument is ignored, so the result depends on the place alone.
    const auto disc = [](float radius, float height) {
        return [=](float x, float z, float) -> std::optional<float> {
            if (std::hypot(x - MIDDLE.x, z - MIDDLE.z) < radius) return height;
            return std::nullopt;
        };
    };
    struct Row {
        FloorProbe probe;
        float half_length;
    };
    // The half length is the last radius found on the floor plus 1, so a disc of 12 gives 11.8 + 1
    // = 12.8. If even 8.5 finds no floor, 8.5 + 1 = 9.5 remains. Floor 1.5 higher still counts,
    // floor 1.6 lower does not.
    const Row rows[] = {
        {[](float, float, float) { return std::optional<float>(); }, 9.5f},  // no floor at all
        {disc(12.0f, F), 12.8f},                                              // 11.8 is the last radius on it
        {disc(12.0f, F + 1.5f), 12.8f},
        {disc(12.0f, F - 1.6f), 9.5f},                                        // too far below
        {disc(5.0f, F), 9.5f},                                                // narrower than 8.5
        {disc(100.0f, F), 30.8f},                                             // the last radius is 29.8
    };
    for (const Row& r : rows) EXPECT_NEAR(measure_half_length(r.probe, MIDDLE, F), r.half_length, 1e-4f);
}

TEST(MinigameBeam, SpeedAndBand) {
    // Speed climbs linearly from 1.05 to 3.1 over the time given second. Halfway that is 1.05 +
    // 0.5 · 2.05 = 2.075, for 20 of 40 as for 15 of 30.
    EXPECT_FLOAT_EQ(beam_speed(0.0f, 40.0f), 1.05f);
    EXPECT_FLOAT_EQ(beam_speed(20.0f, 40.0f), 2.075f);
    EXPECT_FLOAT_EQ(beam_speed(40.0f, 40.0f), 3.1f);
    EXPECT_FLOAT_EQ(beam_speed(55.0f, 40.0f), 3.1f);  // capped
    EXPECT_FLOAT_EQ(beam_speed(15.0f, 30.0f), 2.075f);
    // The half width is 0.3 · radius · speed, capped at 0.6. Radius 1 at 1.05 gives 0.315; radius
    // 5 would give 1.575 and is cut to 0.6.
    EXPECT_EQ(band_half_width(0.0f, 3.1f), 0.0f);
    EXPECT_FLOAT_EQ(band_half_width(1.0f, 1.05f), 0.315f);
    EXPECT_FLOAT_EQ(band_half_width(5.0f, 1.05f), 0.6f);
    EXPECT_FLOAT_EQ(band_half_width(30.0f, 3.1f), 0.6f);
}

struct Roller {
    engine::World world;
    // build_beam fills these stores, and they outlive it so that a test can read the bar's mesh
    // back.
    engine::render::Assets<engine::render::Mesh> meshes;
    engine::render::Assets<engine::render::Material> materials;
    engine::render::Assets<engine::render::Image> images;
    std::array<engine::Entity, 4> pawns{};

    // Without `follower` this world is the leader, which decides hits and bot wishes itself. The
    // seed fixes the random draws, so a run can be repeated.
    explicit Roller(bool follower = false, std::uint64_t seed = 2) {
        Minigame mg;
        mg.kind = MgKind::Walze;
        mg.phase = PHASE_PLAY;
        mg.follower = follower;
        mg.middle = MIDDLE;
        mg.floor = F;
        mg.rng = seed;
        world.insert_resource(std::move(mg));
        world.insert_resource(arcade::Arcade{});
        world.insert_resource(Beam{});
        for (std::size_t s = 0; s < 4; ++s) {
            units::Unit unit;
            unit.mode = units::UnitMode::steer(1, {1, 0, 0});
            // Pawns start on the home points, so a bot has no reason to steer until a test moves
            // it.
            pawns[s] = world.spawn(world::Pawn{s}, unit, engine::Transform::from_translation(home(s)),
                                   engine::Visibility::Inherited);
        }
        // A fatal ASSERT returns from its function and cannot be used in a constructor, hence the
        // non-fatal check.
        EXPECT_TRUE(engine::run_once(world, [&](engine::Commands c, engine::ResMut<Beam> b,
                                                engine::ResMut<arcade::Arcade> a, engine::Res<Minigame> m) {
                        build_beam(c, *b, *a, *m, 9.5f, std::nullopt, floe::Stores{meshes, materials, images});
                    }).ok());
    }
    static glm::vec3 home(std::size_t s) {
        // The seats stand at 45°, 135°, 225° and 315°, 3.4 from the middle, so seat 0 is 3.4 · cos
        // 45° ≈ 2.404 away in both x and z.
        const float theta = 0.7853982f + static_cast<float>(s) * 1.5707964f;
        return MIDDLE + 3.4f * glm::vec3(std::cos(theta), 0.0f, std::sin(theta));
    }
    Minigame& mg() { return *world.resource_ptr<Minigame>(); }
    Beam& beam() { return *world.resource_ptr<Beam>(); }
    arcade::Arcade& arcade() { return *world.resource_ptr<arcade::Arcade>(); }
    units::Unit& unit(std::size_t s) { return *world.get_mut<units::Unit>(pawns[s]); }
    glm::vec3& at(std::size_t s) { return world.get_mut<engine::Transform>(pawns[s])->translation; }
    void step(float dt = DT) {
        ASSERT_TRUE(engine::run_once(world, [&](engine::Commands c, engine::ResMut<Minigame> m,
                                                engine::ResMut<arcade::Arcade> a, engine::ResMut<Beam> b,
                                                BeamPawns p, BeamTransforms bar) {
                        play_beam(c, dt, *m, *a, *b, p, bar);
                    }).ok());
        // The clock moves after the frame, so play_beam sees exactly the time a test has set.
        mg().timer += dt;
    }
    // The bar held still along +x for a long while.
    void hold_still() {
        beam().angle = 0.0f;
        // A paused bar still hits. That lets a test place a pawn against a bar whose position it
        // knows.
        beam().pause_timer = 1000.0f;
    }
    std::size_t sounds(std::uint32_t kit) { return vakle::minigame::testing::sound_requests(world, kit); }
};

TEST(MinigameBeam, TheBarWithItsFlamesAndTheHomePoints) {
    Roller r;
    const Beam& b = r.beam();
    ASSERT_TRUE(b.bar);
    EXPECT_EQ(r.arcade().spawned, std::vector<engine::Entity>{*b.bar});
    EXPECT_EQ(r.world.get<engine::Transform>(*b.bar)->translation, glm::vec3(MIDDLE.x, F + 0.4f, MIDDLE.z));
    std::vector<float> flames;
    // The flames are recognised by their model requests. As children of the bar they have
    // positions relative to its middle, hence −9.5 and 9.5 rather than world coordinates.
    for (const auto e : r.world.entities())
        if (r.world.get<quorvex_render::loading::ModelRequest>(e)) {
            flames.push_back(r.world.get<engine::Transform>(e)->translation.x);
            EXPECT_EQ(r.world.get<engine::Transform>(e)->scale, glm::vec3(1.5f));
            EXPECT_EQ(r.world.get<engine::ChildOf>(e)->parent, *b.bar);
        }
    // The order in which the world lists its entities should not matter to the comparison.
    std::sort(flames.begin(), flames.end());
    EXPECT_EQ(flames, (std::vector<float>{-9.5f, 9.5f}));
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& p : r.meshes.get(r.world.get<engine::render::Mesh3d>(*b.bar)->handle)
                                  ->vec3_values(engine::render::ATTRIBUTE_POSITION)) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // The length is twice the half length of 9.5. With the centre 0.4 above the floor and a
    // thickness of 0.5, the top lies at 0.4 + 0.25 = 0.65, which the jump rows below depend on.
    EXPECT_EQ(hi - lo, glm::vec3(19.0f, 0.5f, 0.5f));
    EXPECT_NEAR(b.home[0].x - MIDDLE.x, 2.4041631f, 1e-5f);
    EXPECT_NEAR(b.home[2].z - MIDDLE.z, -2.4041636f, 1e-5f);
    EXPECT_EQ(b.home[1].y, F);
    EXPECT_FLOAT_EQ(b.reverse_timer, 11.0f);
    EXPECT_EQ(b.direction, 1.0f);
}

TEST(MinigameBeam, WhoTheBarHits) {
    struct Row {
        glm::vec3 offset;
        bool airborne;
        bool hit;
    };
    // At radius 5 and the starting speed the band has its full half width of 0.6. Height decides
    // for airborne pawns: 0.64 is still below the bar's top of 0.65, while 0.65 clears it.
    const Row rows[] = {
        {{5.0f, 0.0f, 0.5f}, false, true},
        {{5.0f, 0.0f, 0.61f}, false, false},   // outside the band
        {{0.0f, 0.0f, 0.0f}, false, false},    // the middle: no band at all
        {{9.5f, 0.0f, 0.1f}, false, true},     // the bar's end
        {{9.6f, 0.0f, 0.1f}, false, false},
        {{5.0f, 0.64f, 0.1f}, true, true},     // feet just under the top
        {{5.0f, 0.65f, 0.1f}, true, false},    // jumping clear
        {{5.0f, -1.9f, 0.1f}, true, false},    // falling below it
        {{5.0f, -1.9f, 0.1f}, false, true},    // standing: always
    };
    for (const Row& row : rows) {
        // A new world for each row keeps the score and the hit cooldown from carrying over.
        Roller r;
        r.hold_still();
        r.at(1) = MIDDLE + row.offset;
        r.unit(1).airborne = row.airborne;
        r.step();
        SCOPED_TRACE(row.offset.x);
        SCOPED_TRACE(row.offset.y);
        EXPECT_EQ(r.mg().score[1], row.hit ? 1.0f : 0.0f);
        // The other seats stand on the diagonals, about 2.4 from the bar's line and well outside
        // its band.
        for (const std::size_t s : {0u, 2u, 3u}) EXPECT_EQ(r.mg().score[s], 0.0f);
        if (!row.hit) continue;
        EXPECT_EQ(r.sounds(HIT_KIT), 1u);
        EXPECT_TRUE(r.unit(1).airborne);
        // The knock is 2.5 plus 1.2 for each hit taken so far. It points to +z because a growing
        // angle moves the +x half of the bar that way.
        EXPECT_NEAR(r.unit(1).air_velocity.z, 3.7f, 1e-5f);  // along the sweep, 1.2 + 2.5
        EXPECT_NEAR(r.unit(1).air_velocity.x, 0.0f, 1e-5f);
        EXPECT_GE(r.unit(1).vertical_speed, 3.0f);
        EXPECT_EQ(r.unit(1).pending_anims, std::optional<std::vector<std::uint16_t>>(HIT_ANIMS));
    }
}

TEST(MinigameBeam, OneHitPerSweepAndOutAtTheThirdInMidAir) {
    Roller r;
    r.hold_still();
    r.at(1) = MIDDLE + glm::vec3(-5.0f, 0.0f, 0.2f);
    r.step();
    EXPECT_EQ(r.mg().score[1], 1.0f);
    EXPECT_NEAR(r.unit(1).air_velocity.z, -3.7f, 1e-5f);  // the far side sweeps the other way
    float safe = 0.0f;
    // The pawn is put back at the bar every frame, so the cooldown alone delays the second hit.
    // The 3 second bound ends the loop if that hit never comes.
    while (r.mg().score[1] == 1.0f && safe < 3.0f) {
        r.at(1) = MIDDLE + glm::vec3(-5.0f, 0.0f, 0.2f);
        r.step();
        safe += DT;
    }
    EXPECT_NEAR(safe, HIT_COOLDOWN, DT);
    // Second hit: 2 · 1.2 + 2.5 = 4.9.
    EXPECT_NEAR(r.unit(1).air_velocity.z, -4.9f, 1e-5f);
    // Clearing the cooldown lets the third hit land on the next step. Feet 0.3 above the floor are
    // still below the bar's top.
    r.beam().hit_cooldown[1] = 0.0f;
    r.unit(1).airborne = true;
    r.at(1) = MIDDLE + glm::vec3(-5.0f, 0.3f, 0.2f);
    r.mg().timer = 21.0f;
    r.step();
    EXPECT_EQ(r.mg().score[1], 3.0f);
    EXPECT_FALSE(r.mg().alive[1]);
    EXPECT_FLOAT_EQ(r.mg().out_time[1], 21.0f);
    EXPECT_EQ(*r.world.get<engine::Visibility>(r.pawns[1]), engine::Visibility::Hidden);
    // The burn effect is found by its Timed component. Nothing in `step` counts that down, so the
    // full 2 seconds are still left.
    std::size_t burns = 0;
    for (const auto e : r.world.entities())
        if (const auto* t = r.world.get<arcade::Timed>(e)) {
            ++burns;
            EXPECT_FLOAT_EQ(t->left, 2.0f);
            EXPECT_EQ(r.world.get<engine::Transform>(e)->scale, glm::vec3(1.6f));
            EXPECT_EQ(r.world.get<engine::Transform>(e)->translation, r.at(1) + glm::vec3(0.0f, 1.0f, 0.0f));
        }
    EXPECT_EQ(burns, 1u);
    // With the cooldown cleared again, being out is what prevents a fourth hit.
    r.beam().hit_cooldown[1] = 0.0f;
    r.step();
    EXPECT_EQ(r.mg().score[1], 3.0f);  // out: no more hits
}

TEST(MinigameBeam, TheStopBeforeAReversal) {
    Roller r;
    // Half a frame is left, so the timer runs out within the first step.
    r.beam().reverse_timer = 0.5f * DT;
    r.beam().angle = 1.0f;
    // Seat 0 stands where the bar is about to arrive.
    r.at(0) = MIDDLE + 4.0f * glm::vec3(std::cos(1.05f), 0.0f, std::sin(1.05f));
    r.step();
    ASSERT_GT(r.beam().pause_timer, 0.0f);
    const float angle = r.beam().angle;
    float paused = 0.0f;
    // The angle must not drift at all during the stop, and no bot may ask to jump, although seat 0
    // has the bar right in front of it.
    while (r.beam().pause_timer > 0.0f) {
        r.step();
        EXPECT_EQ(r.beam().angle, angle);
        paused += DT;
        if (r.beam().pause_timer <= 0.0f) break;  // the turn back: the bots may jump again
        for (std::size_t s = 0; s < 4; ++s) EXPECT_FALSE(r.arcade().jump_request[s]);
    }
    EXPECT_NEAR(paused, PAUSE, DT);
    EXPECT_EQ(r.beam().direction, -1.0f);
    // The wait for the next reversal is at least 6 and less than 11 seconds.
    EXPECT_GE(r.beam().reverse_timer, 6.0f);
    EXPECT_LT(r.beam().reverse_timer, 11.0f);
    r.step();
    EXPECT_LT(r.beam().angle, angle);  // back the other way
}

TEST(MinigameBeam, BotsWaitAtHomeAndJumpAsTheBarArrives) {
    // The airborne pass checks the opposite: a bot already in the air is not asked to jump for a
    // whole second while the bar comes by.
    for (const bool airborne : {false, true}) {
        Roller r;
        r.at(0) = MIDDLE + glm::vec3(6.0f, 0.0f, 0.0f);
        r.unit(0).airborne = airborne;
        r.beam().angle = -0.5f;  // about 0.46 s away at 1.05 rad/s
        r.step();
        // Away from home a bot walks toward its home point at 0.6 of full steering.
        const glm::vec3 v = flat_unit(r.beam().home[0] - r.at(0));
        EXPECT_NEAR(glm::distance(r.arcade().bot_steering[0], 0.6f * v), 0.0f, 1e-5f);
        EXPECT_FALSE(r.arcade().jump_request[0]);
        float t = 0.0f;
        while (!r.arcade().jump_request[0] && t < 1.0f) {
            r.step();
            t += DT;
        }
        EXPECT_EQ(r.arcade().jump_request[0], !airborne);
        if (airborne) continue;
        // It jumps on the first frame the bar is due within (0.6 / 6) / 1.05 + 0.2 seconds.
        const float arrives = -r.beam().angle / 1.05f;
        // At radius 6 the band covers 0.6 / 6 = 0.1 rad, about 0.095 s at this speed. With the 0.2
        // s lead the window is about 0.295 s. The lower bound, one frame less, shows that the
        // request did not come late.
        const float window = 0.6f / 6.0f / 1.05f + 0.2f;
        EXPECT_LT(arrives, window);
        EXPECT_GT(arrives, window - DT);
        const float offset = r.beam().jump_offset[0];
        EXPECT_TRUE(std::abs(offset) <= 0.07f || offset == -0.3f) << offset;
    }
    Roller home;
    home.at(1) = home.beam().home[1] + glm::vec3(0.3f, 0.0f, 0.0f);
    home.step();
    EXPECT_EQ(home.arcade().bot_steering[1], glm::vec3(0.0f));  // home within 0.5
}

TEST(MinigameBeam, AFollowerTurnsTheBarOnly) {
    Roller r(true);
    r.at(1) = MIDDLE + glm::vec3(5.0f, 0.0f, 0.1f);
    // A follower takes the angle from `extra`. Turning from +x toward +z is a negative rotation
    // about y, and a quaternion holds half the angle, so 1.2 appears as −0.6.
    r.arcade().extra = {1.2f};
    r.step();
    const glm::quat turned = r.world.get<engine::Transform>(*r.beam().bar)->rotation;
    EXPECT_NEAR(turned.y, std::sin(-0.6f), 1e-6f);
    EXPECT_NEAR(turned.w, std::cos(-0.6f), 1e-6f);
    // Angle 0 lays the bar over seat 1, 0.1 from its line. A leader would count a hit there.
    r.arcade().extra = {0.0f};
    for (int i = 0; i < 10; ++i) r.step();
    EXPECT_EQ(r.mg().score, (std::array<float, 4>{}));
    EXPECT_EQ(r.sounds(HIT_KIT), 0u);
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(r.arcade().bot_steering[s], glm::vec3(0.0f));
        EXPECT_FALSE(r.arcade().jump_request[s]);
    }
    // The reversal timer has not run, and below, `extra` still holds what was received: a follower
    // does not write it.
    EXPECT_EQ(r.beam().reverse_timer, 11.0f);
    EXPECT_EQ(r.arcade().extra, std::vector<float>{0.0f});
}

// The leader's angle, hits and bot wishes over a whole play of bots that jump when asked.
std::vector<float> leader_run(std::uint64_t seed) {
    Roller r(false, seed);
    std::array<float, 4> air{};
    std::vector<float> trace;
    // Forty seconds at 64 frames a second.
    for (int frame = 0; frame < 64 * 40; ++frame) {
        for (std::size_t s = 0; s < 4; ++s) {
            // A simple jump driven by the previous frame's request: about half a second at height
            // 1, which clears the bar's top at 0.65.
            if (r.arcade().jump_request[s]) air[s] = 0.5f;
            air[s] = std::max(air[s] - DT, 0.0f);
            r.unit(s).airborne = air[s] > 0.0f;
            r.at(s).y = F + (air[s] > 0.0f ? 1.0f : 0.0f);
            r.at(s) += r.arcade().bot_steering[s] * 5.0f * DT;
        }
        r.step();
        trace.push_back(r.beam().angle);
        for (std::size_t s = 0; s < 4; ++s) trace.insert(trace.end(), {r.mg().score[s], r.arcade().jump_request[s] ? 1.0f : 0.0f});
    }
    return trace;
}

TEST(MinigameBeam, TheSameSeedGivesTheSamePlay) {
    const std::vector<float> a = leader_run(3);
    // The floats are compared exactly on purpose: equal seeds must repeat each value, and one
    // differing draw is enough to tell two seeds apart.
    EXPECT_EQ(a, leader_run(3));
    EXPECT_NE(a, leader_run(4));
}

}  // namespace
}  // namespace vakle::minigame::beam
