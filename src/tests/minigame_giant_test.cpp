/*
 * Runs the giant's race in a bare world where run_giant is the only system, so the tests move the
 * pawns themselves, by hand or from the steering the bots ask for. A Race sets up the resources
 * and four pawns, takes one countdown step so that the giant exists, and then switches to play.
 * Tests write positions, timers or states straight into the shared Giant, Arcade and Minigame
 * resources, step a frame, and read back freezes, scores, locks and sound requests. Order matters:
 * a pawn must be moved before the step that is to judge it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "minigame/arcade/timed.hpp"
#include "minigame/giant/giant.hpp"
#include "minigame_frames.hpp"
#include "minigame_sounds.hpp"
#include "quorvex_render/model/request.hpp"

namespace vakle::minigame::giant {
namespace {

namespace units = quorvex_render::units;
constexpr float DT = 0.01f;
const glm::vec3 MIDDLE{-30.0f, 2.0f, 40.0f};

// One race with its own world, so nothing carries over between tests or table rows. The accessors
// look resources and components up anew on each call, so no reference is kept across a step, which
// can spawn entities.
struct Race {
    engine::World world;
    std::array<engine::Entity, 4> pawns{};

    explicit Race(bool follower = false, std::uint64_t seed = 9) {
        Minigame mg;
        mg.kind = MgKind::Riese;
        // The first step must run in the countdown: it spawns the giant while his state timer
        // still holds FIRST_RUN, so a test's first own step is also the first frame of play.
        mg.phase = PHASE_COUNTDOWN;
        mg.follower = follower;
        mg.middle = MIDDLE;
        mg.rng = seed;
        world.insert_resource(engine::Time{frame(DT), {}});
        world.insert_resource(std::move(mg));
        world.insert_resource(arcade::Arcade{});
        world.insert_resource(Giant{});
        for (std::size_t s = 0; s < 4; ++s) {
            units::Unit unit;
            unit.run_speed = 8.5f;
            pawns[s] = world.spawn(world::Pawn{s}, unit, engine::Transform::from_translation(start_point(MIDDLE, s)));
        }
        step();  // the giant arrives before play
        mg_().phase = PHASE_PLAY;
    }
    Minigame& mg_() { return *world.resource_ptr<Minigame>(); }
    Giant& giant() { return *world.resource_ptr<Giant>(); }
    arcade::Arcade& arcade() { return *world.resource_ptr<arcade::Arcade>(); }
    units::Unit& unit(std::size_t s) { return *world.get_mut<units::Unit>(pawns[s]); }
    glm::vec3& at(std::size_t s) { return world.get_mut<engine::Transform>(pawns[s])->translation; }
    void step(float dt = DT) {
        world.resource_ptr<engine::Time>()->delta = frame(dt);
        // A fatal assertion leaves only this function: if the system fails, the timer stays put
        // and the calling test carries on.
        ASSERT_TRUE(engine::run_once(world, run_giant).ok());
        mg_().timer += dt;
    }
    // Moves the seat along the track at `speed` yards per second for one frame, then steps.
    void walk(std::size_t s, float speed) {
        // The shift comes before the step, so the system sees it as this frame's movement. At 5
        // yards per second it is 5 * 0.01 = 0.05 yards.
        at(s) += TRACK * speed * DT;
        step();
    }
    // Requests stay in the world once made, so this counts from the start of the race, not for the
    // last frame.
    std::size_t sounds(std::uint32_t kit) { return vakle::minigame::testing::sound_requests(world, kit); }
    std::vector<engine::Entity> effects() {
        std::vector<engine::Entity> out;
        for (const auto e : world.entities())
            if (world.get<arcade::Timed>(e)) out.push_back(e);
        return out;
    }
    // Straight into the stop state with a long stop ahead.
    void stop_now() {
        // Skips the careful state and the turn. With 100 s on the timer, no test that calls this
        // can run out of the stop.
        giant().state = STOP;
        giant().state_timer = 100.0f;
    }
};

TEST(MinigameGiant, TheGiantStandsAtTheEndOfTheLaneWithHisBackTurned) {
    Race r;
    const Giant& g = r.giant();
    ASSERT_TRUE(g.model);
    EXPECT_EQ(r.arcade().spawned, std::vector<engine::Entity>{*g.model});
    const auto* t = r.world.get<engine::Transform>(*g.model);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(glm::distance(t->translation, MIDDLE + 23.0f * TRACK), 0.0f, 1e-4f);
    // A turn about the upright axis by -2.6416 radians: y is sin(-1.3208) = -0.9689 and w is
    // cos(-1.3208) = 0.2474.
    EXPECT_NEAR(t->rotation.y, -0.9689124f, 1e-6f);
    EXPECT_NEAR(t->rotation.w, 0.24740404f, 1e-6f);
    EXPECT_NE(r.world.get<quorvex_render::collision::NoCollision>(*g.model), nullptr);
    EXPECT_NE(r.world.get<quorvex_render::loading::ModelRequest>(*g.model), nullptr);
    ASSERT_TRUE(r.arcade().box_walls);
    EXPECT_EQ(r.arcade().box_walls->half_width, 8.4f);
    EXPECT_FALSE(r.arcade().status_colour);  // no status line before play
    EXPECT_FLOAT_EQ(g.state_timer, FIRST_RUN);
    EXPECT_NEAR(progress(start_point(MIDDLE, 2), MIDDLE, 2), 0.0f, 1e-5f);
    // The middle lies 17 yards past the start and the giant 23 yards past the middle, so he stands
    // at 40 yards of progress.
    EXPECT_NEAR(progress(MIDDLE, MIDDLE, 0), 17.0f, 1e-4f);
}

TEST(MinigameGiant, TheFirstStopComesAfterTheRunAndTheCarefulState) {
    Race r;
    // 1/64 has an exact binary form, so 192 steps add up to exactly 3 s. The careful state's end
    // at 3.65 s falls between two steps, is seen at 42 steps more, 3.65625 s, and so gets one step
    // of tolerance.
    constexpr float dt = 1.0f / 64.0f;  // exact steps: the states change on the frame their time is up
    float t = 0.0f, careful = -1.0f;
    while (r.giant().state != STOP && t < 10.0f) {
        EXPECT_FALSE(r.arcade().no_push);
        r.step(dt);
        t += dt;
        if (careful < 0.0f && r.giant().state == WATCHFUL) careful = t;
    }
    EXPECT_FLOAT_EQ(careful, 3.0f);
    EXPECT_NEAR(t, 3.65f, dt);
    EXPECT_EQ(r.sounds(TURN_KIT), 1u);
    r.step(dt);
    EXPECT_TRUE(r.arcade().no_push);
    EXPECT_EQ(r.arcade().status_key, "mg-giant-stop");
    EXPECT_EQ(*r.arcade().status_colour, engine::ui::Color::srgb_u8(255, 91, 71));
    EXPECT_GT(r.giant().facing, 0.9f);
    EXPECT_GE(r.giant().state_timer, 1.3f - DT);
    EXPECT_LE(r.giant().state_timer, 2.389f);
}

TEST(MinigameGiant, MovingFasterThanTheThresholdDuringStopIsCaught) {
    struct Row {
        float speed;
        bool caught;
    };
    // The rows at 0.59 and 0.61 yards per second close in on the threshold from both sides. Each
    // row takes a fresh race, since a catch leaves a freeze, a sound and an effect behind.
    for (const Row row : {Row{0.0f, false}, Row{0.59f, false}, Row{0.61f, true}, Row{5.0f, true}}) {
        Race r;
        r.step();
        r.stop_now();
        r.walk(1, row.speed);
        SCOPED_TRACE(row.speed);
        EXPECT_EQ(r.giant().frozen[1] > 0.0f, row.caught);
        EXPECT_FALSE(r.arcade().seat_lock[1]);  // the lock follows from the next frame on
        r.step();
        EXPECT_EQ(r.arcade().seat_lock[1], row.caught);
        EXPECT_EQ(r.sounds(CAUGHT_KIT), row.caught ? 1u : 0u);
        EXPECT_EQ(r.unit(1).airborne, row.caught);
        if (!row.caught) continue;
        // The two parts make a level speed of 8, as 3.835² + 7.021² = 64. No movement system runs
        // here, so the launch values are still whole a frame after the catch.
        EXPECT_NEAR(r.unit(1).air_velocity.x, -3.8354049f, 1e-5f);
        EXPECT_NEAR(r.unit(1).air_velocity.z, -7.0206599f, 1e-5f);
        EXPECT_FLOAT_EQ(r.unit(1).vertical_speed, 3.5f);
        EXPECT_FLOAT_EQ(r.unit(1).air_lock, 0.6f);
        const auto effects = r.effects();
        ASSERT_EQ(effects.size(), 1u);
        EXPECT_EQ(r.world.get<engine::Transform>(effects[0])->translation, r.at(1));
        EXPECT_NEAR(r.world.get<arcade::Timed>(effects[0])->left, CAUGHT_EFFECT_LIFE, 1e-6f);
    }
}

TEST(MinigameGiant, FrozenOrAirbornePawnsAreNotCaughtAgain) {
    Race r;
    r.step();
    r.stop_now();
    r.walk(0, 3.0f);
    ASSERT_GT(r.giant().frozen[0], 0.0f);
    r.walk(0, 3.0f);  // still frozen and in the air
    // The catching frame sets the full FREEZE and the next one takes off the first DT; a new catch
    // would have set it back to the full value.
    EXPECT_NEAR(r.giant().frozen[0], FREEZE - DT, 1e-5f);
    // Putting the pawn on the ground leaves the freeze as its only protection. Further down it is
    // the other way round: the freeze is over and only being airborne spares it.
    r.unit(0).airborne = false;
    // These frames bring the time since the catch to 1.01 s, and the 40 airborne ones to 1.41 s.
    // The test holds only while FREEZE ends between the two.
    for (int i = 0; i < 100; ++i) r.walk(0, 3.0f);  // frozen throughout: never caught anew
    EXPECT_EQ(r.sounds(CAUGHT_KIT), 1u);
    r.unit(0).airborne = true;
    for (int i = 0; i < 40; ++i) r.walk(0, 3.0f);  // the freeze ran out, but the pawn is in the air
    EXPECT_EQ(r.giant().frozen[0], 0.0f);
    EXPECT_EQ(r.sounds(CAUGHT_KIT), 1u);
    r.unit(0).airborne = false;
    r.walk(0, 3.0f);
    EXPECT_EQ(r.sounds(CAUGHT_KIT), 2u);
}

TEST(MinigameGiant, ScoresAreWholeYardsNeverBelowZero) {
    Race r;
    // Fractions are cut, not rounded: 5.5 yards score 5 and 12.99 score 12, while 3 yards behind
    // the start score 0 instead of -3.
    r.at(0) = start_point(MIDDLE, 0) - 3.0f * TRACK;
    r.at(1) = start_point(MIDDLE, 1) + 5.5f * TRACK;
    r.at(2) = start_point(MIDDLE, 2) + glm::vec3(0.0f, 7.0f, 0.0f) + 12.99f * TRACK;  // height does not count
    r.step();
    EXPECT_EQ(r.mg_().score[0], 0.0f);
    EXPECT_EQ(r.mg_().score[1], 5.0f);
    EXPECT_EQ(r.mg_().score[2], 12.0f);
}

TEST(MinigameGiant, FinishersInOrderAndTheEndOfPlay) {
    Race r;
    // Both pawns finish in the same frame, and seat 0 comes first although seat 2 is a yard
    // further on: within one frame the seat order decides, not the distance.
    r.at(0) = start_point(MIDDLE, 0) + 34.0f * TRACK;
    r.at(2) = start_point(MIDDLE, 2) + 35.0f * TRACK;
    r.step();
    EXPECT_EQ(r.mg_().score[0], 990.0f);
    EXPECT_EQ(r.mg_().score[2], 980.0f);
    EXPECT_EQ(r.giant().finishers, 2u);
    EXPECT_EQ(r.sounds(FINISH_KIT), 2u);
    EXPECT_EQ(r.unit(0).stand_anim, std::optional<std::uint16_t>(FINISH_ANIM));
    EXPECT_EQ(r.arcade().bot_steering[0], glm::vec3(0.0f));
    EXPECT_NE(r.arcade().bot_steering[1], glm::vec3(0.0f));
    r.at(0) += 50.0f * TRACK;  // a finished pawn's score stays
    r.step();
    EXPECT_TRUE(r.arcade().seat_lock[0]);
    // Two steps have already run since the finish, so the clock starts at two frames.
    float t = 2.0f * DT;
    while (!r.mg_().end_request && t < 10.0f) {
        r.step();
        t += DT;
    }
    EXPECT_NEAR(t, FINISH_COUNTDOWN, 1.5f * DT);
    EXPECT_EQ(r.mg_().score[0], 990.0f);

    Race all;
    // Three finishers leave the race open. The fourth ends it in the same frame, without waiting
    // for the countdown, and scores 990 - 3 * 10 = 960.
    for (std::size_t s = 0; s < 3; ++s) all.at(s) = start_point(MIDDLE, s) + 40.0f * TRACK;
    all.step();
    EXPECT_FALSE(all.mg_().end_request);
    all.at(3) = start_point(MIDDLE, 3) + 40.0f * TRACK;
    all.step();
    EXPECT_TRUE(all.mg_().end_request);
    EXPECT_EQ(all.mg_().score[3], 960.0f);
}

TEST(MinigameGiant, BotsReactWithinTheCarefulStateByTheirSkill) {
    struct Row {
        float skill, lo, hi, e;
    };
    // One skill for each seat, with the bounds of its reaction time and its steering length e. The
    // values fit 0.8 + 0.45 * skill for e, capped at 1: skill 0.25 gives 0.9125. The reaction
    // window is 0.24 s wide and starts at 0.38 - 0.6 * skill, but not below 0.08.
    const Row rows[] = {{0.0f, 0.38f, 0.62f, 0.8f}, {0.25f, 0.23f, 0.47f, 0.9125f}, {0.5f, 0.08f, 0.32f, 1.0f},
                        {1.0f, 0.08f, 0.32f, 1.0f}};
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        Race r(false, seed);
        for (std::size_t s = 0; s < 4; ++s) r.mg_().bot_horizon[s] = rows[s].skill;
        r.step();
        for (std::size_t s = 0; s < 4; ++s)
            EXPECT_NEAR(glm::length(r.arcade().bot_steering[s]), rows[s].e, 1e-5f) << s;
        // Less than one frame is left, so the next step enters the careful state, where the
        // reactions are drawn.
        r.giant().state_timer = 0.001f;
        r.step();
        ASSERT_EQ(r.giant().state, WATCHFUL);
        for (std::size_t s = 0; s < 4; ++s) {
            const float reaction = r.giant().reaction[s] + DT;  // before this frame's count-down
            EXPECT_GE(reaction, rows[s].lo - 1e-5f) << s;
            EXPECT_LE(reaction, rows[s].hi + 1e-5f) << s;
            EXPECT_LT(reaction, CAREFUL);
        }
        while (r.giant().state == WATCHFUL) r.step();
        // Every reaction is shorter than the careful state, so by its end a bot still steers only
        // if it was drawn to overrun.
        for (std::size_t s = 0; s < 4; ++s)
            EXPECT_EQ(r.arcade().bot_steering[s] != glm::vec3(0.0f), r.giant().overrun[s]) << seed << " " << s;
    }
}

TEST(MinigameGiant, AnOverrunningBotIsCaught) {
    Race r;
    r.giant().state_timer = 0.001f;
    r.step();
    ASSERT_EQ(r.giant().state, WATCHFUL);
    // Replaces the drawn values, so that seat 0 alone runs on into the stop whatever the seed
    // gave.
    r.giant().overrun = {true, false, false, false};
    // 200 frames are 2 s, well past the careful state; the limit keeps a missing catch from
    // looping forever.
    for (int i = 0; i < 200 && r.giant().frozen[0] == 0.0f; ++i) {
        for (std::size_t s = 0; s < 4; ++s) r.at(s) += r.arcade().bot_steering[s] * RUN_SPEED * DT;
        r.step();
    }
    EXPECT_EQ(r.giant().state, STOP);
    EXPECT_GT(r.giant().frozen[0], 0.0f);
    for (std::size_t s = 1; s < 4; ++s) EXPECT_EQ(r.giant().frozen[s], 0.0f);
}

TEST(MinigameGiant, AFollowerTurnsTheGiantAndTheStatusLineOnly) {
    Race r(true);
    // A follower reads the giant's state and facing from here instead of working them out: 2 is
    // STOP, and a facing of 0.7 turns him 0.7 of a half circle from his starting angle.
    r.arcade().extra = {2.0f, 0.7f};
    // For a leader, this jump during a stop would be a catch and a score of 20. With the second
    // jump the pawn stands at 40 yards, past the finish, yet scores, freezes and the end request
    // must stay untouched.
    r.at(0) += 20.0f * TRACK;
    r.step();
    EXPECT_EQ(r.giant().state, STOP);
    EXPECT_EQ(r.arcade().status_key, "mg-giant-stop");
    const glm::quat turned = r.world.get<engine::Transform>(*r.giant().model)->rotation;
    const glm::quat wanted = glm::angleAxis(0.7f * 3.14159265f - 2.6415925f, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(turned.y, wanted.y, 1e-6f);
    EXPECT_NEAR(turned.w, wanted.w, 1e-6f);
    r.arcade().extra = {0.0f, 0.1f};
    r.at(0) += 20.0f * TRACK;
    r.step();
    EXPECT_EQ(r.arcade().status_key, "mg-giant-run");
    EXPECT_EQ(*r.arcade().status_colour, engine::ui::Color::srgb_u8(120, 220, 110));
    EXPECT_EQ(r.mg_().score, (std::array<float, 4>{}));
    EXPECT_EQ(r.giant().frozen, (std::array<float, 4>{}));
    EXPECT_FALSE(r.mg_().end_request);
    EXPECT_TRUE(r.mg_().outbox.empty());
    r.mg_().phase = PHASE_RESULTS;
    r.step();
    EXPECT_FALSE(r.arcade().status_colour);
}

// The leader's states, freezes, scores and steering over a race of four bots.
std::vector<float> leader_run(std::uint64_t seed) {
    Race r(false, seed);
    // Skills of 0, 0.3, 0.6 and 0.9, so the bots differ in speed and reaction.
    for (std::size_t s = 0; s < 4; ++s) r.mg_().bot_horizon[s] = 0.3f * static_cast<float>(s);
    std::vector<float> trace;
    // Stops after 20 s of race if no end was requested. Each frame adds nine numbers, so races of
    // different length also compare as unequal.
    for (int frame = 0; frame < 2000 && !r.mg_().end_request; ++frame) {
        for (std::size_t s = 0; s < 4; ++s)
            if (!r.arcade().seat_lock[s]) r.at(s) += r.arcade().bot_steering[s] * RUN_SPEED * DT;
        r.step();
        trace.push_back(static_cast<float>(r.giant().state));
        for (std::size_t s = 0; s < 4; ++s) trace.insert(trace.end(), {r.giant().frozen[s], r.mg_().score[s]});
    }
    return trace;
}

TEST(MinigameGiant, TheSameSeedGivesTheSameRace) {
    const std::vector<float> a = leader_run(5);
    // Compared bit for bit without tolerance: a draw from anything but the race's own seed would
    // show up here.
    EXPECT_EQ(a, leader_run(5));
    EXPECT_NE(a, leader_run(6));
}

}  // namespace
}  // namespace vakle::minigame::giant
