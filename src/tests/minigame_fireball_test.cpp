/*
 * Checks the fireball game from the throw to the hit: when volleys come and how many balls they
 * hold, the shooter's cooldown, the bot's dodge, the hit test and what a hit does to a seat. dodge
 * builds the shared starting state, and the tests either call the rules directly on it or put it
 * in a small world and run volley, shoot or control_pawns for single frames. Thrown balls are
 * counted through the Ball messages left in the outbox, so a test that wants the count of one
 * frame has to clear the outbox first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "minigame/control_system.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/fireball.hpp"
#include "minigame_frames.hpp"
#include "frame_step.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/see_through.hpp"

namespace vakle::minigame {
namespace {

namespace units = quorvex_render::units;

// A game already in the play phase with four one-seat teams. The four totems are default handles
// that no test here spawns, and the tests that run control_pawns clear them first. The rng seed
// makes the draws repeatable.
Minigame dodge(std::uint64_t rng) {
    Minigame mg;
    mg.kind = MgKind::Feuerball;
    mg.phase = PHASE_PLAY;
    mg.rng = rng;
    mg.teams = {{0}, {1}, {2}, {3}};
    mg.totems = {engine::Entity{}, engine::Entity{}, engine::Entity{}, engine::Entity{}};
    return mg;
}

std::size_t balls_in(const Minigame& mg) {
    std::size_t n = 0;
    // The bool adds 0 or 1. Messages pile up over frames, so the result covers all throws since
    // the outbox was last cleared.
    for (const net::Msg& m : mg.outbox) n += std::holds_alternative<net::msg::Ball>(m.value);
    return n;
}

// Volleys over play time: (time, balls) of each.
std::vector<std::pair<float, std::size_t>> volleys(std::uint64_t seed, float until) {
    engine::World world;
    world.insert_resource(dodge(seed));
    std::vector<std::pair<float, std::size_t>> out;
    const std::array<glm::vec3, 4> positions{glm::vec3(1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(-1, 0, 0), glm::vec3(0, 0, -1)};
    for (float t = DT; t < until; t += DT) {
        EXPECT_TRUE(engine::run_once(world, [&](engine::Commands commands, engine::ResMut<Minigame> mg) {
                        // Without this, a frame that throws nothing would still count the balls of
                        // earlier volleys and be recorded as a volley.
                        mg->outbox.clear();
                        volley(commands, *mg, DT, t, positions);
                        if (const std::size_t n = balls_in(*mg)) out.push_back({t, n});
                    }).ok());
    }
    return out;
}

TEST(MinigameFireball, VolleysOverTime) {
    // Which volleys hold two balls depends on the draws, so the flag gathers over all twenty seeds
    // and is checked once at the end.
    bool two_totems = false;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const auto shots = volleys(seed, 30.0f);
        ASSERT_FALSE(shots.empty());
        // A timer can only run out on a frame, so the times are allowed one and a half frames of
        // slack.
        EXPECT_NEAR(shots.front().first, 2.0f, 1.5f * DT);
        for (const auto& [t, n] : shots) {
            // Two balls at once may only appear from 8 seconds on; earlier volleys hold one or
            // three.
            if (t < 8.0f) {
                EXPECT_TRUE(n == 1 || n == 3) << t;
            } else {
                EXPECT_TRUE(n >= 1 && n <= 3);
            }
            two_totems |= n == 2;
        }
        for (std::size_t i = 1; i < shots.size(); ++i) {
            const float gap = shots[i].first - shots[i - 1].first;
            // The wait follows from the time of the volley before: after one at 2 s it is 1.8 -
            // 0.09 = 1.71 s, and from about 26.7 s on it stays at 0.6 s.
            EXPECT_NEAR(gap, std::max(1.8f - 0.045f * shots[i - 1].first, 0.6f), 1.5f * DT);
        }
    }
    EXPECT_TRUE(two_totems);
}

// Every fireball of a volley and the burst of a seat put out are props the see-through leaves
// whole, kept out of the collision world.
TEST(MinigameFireball, BallsAndBurstAreKeptWhole) {
    engine::World world;
    world.insert_resource(dodge(3));
    const std::array<glm::vec3, 4> positions{glm::vec3(1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(-1, 0, 0),
                                             glm::vec3(0, 0, -1)};
    // The first volley comes at about 2 s and the next at about 3.7 s, so stopping at 2.5 s leaves
    // the balls of one volley. Only volley runs here, so nothing moves or removes them before they
    // are examined.
    for (float t = DT; t < 2.5f; t += DT)
        ASSERT_TRUE(engine::run_once(world, [&](engine::Commands commands, engine::ResMut<Minigame> mg) {
                        volley(commands, *mg, DT, t, positions);
                    }).ok());
    std::size_t balls = 0;
    for (const engine::Entity e : world.entities()) {
        if (!world.has<Fireball>(e)) continue;
        ++balls;
        EXPECT_TRUE(world.has<quorvex_render::see_through::KeepWhole>(e));
        EXPECT_TRUE(world.has<quorvex_render::collision::NoCollision>(e));
        const auto* request = world.get<quorvex_render::loading::ModelRequest>(e);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(std::get<quorvex_render::loading::ModelRequest::M2>(request->value).file_data_id, FIREBALL_MODEL);
        EXPECT_EQ(world.get<engine::Transform>(e)->scale, glm::vec3(1.2f));
    }
    EXPECT_GE(balls, 1u);

    // The third hit of a pawn inside the pawn control system.
    engine::World hit;
    hit.insert_resource(engine::Time{frame(DT), {}});
    Minigame mg = dodge(1);
    mg.totems.clear();
    mg.in_play = true;
    // Two hits are already on the score, which makes the coming one the third.
    mg.score[3] = 2.0f;
    hit.insert_resource(std::move(mg));
    units::Unit unit;
    unit.mode = units::UnitMode::idle();
    // The pawn stands where a ball of speed 14 arrives after one frame, and the ball flies 0.9
    // above its feet, so a single run is enough for the hit.
    hit.spawn(world::Pawn{3}, unit, engine::Transform::from_xyz(10.0f + 14.0f * DT, 0.0f, 0.0f),
              engine::Visibility::Inherited);
    hit.spawn(Fireball{{1.0f, 0.0f, 0.0f}, 14.0f}, engine::Transform::from_xyz(10.0f, 0.9f, 0.0f));
    ASSERT_TRUE(engine::run_once(hit, control_pawns).ok());
    ASSERT_FALSE(hit.resource_ptr<Minigame>()->alive[3]);
    std::size_t bursts = 0;
    for (const engine::Entity e : hit.entities()) {
        const auto* request = hit.get<quorvex_render::loading::ModelRequest>(e);
        // Other entities have no request, or one of another kind; both give null here and are
        // passed over.
        const auto* m2 = request ? std::get_if<quorvex_render::loading::ModelRequest::M2>(&request->value) : nullptr;
        if (!m2 || m2->file_data_id != BURST_MODEL) continue;
        ++bursts;
        EXPECT_TRUE(hit.has<quorvex_render::see_through::KeepWhole>(e));
        EXPECT_TRUE(hit.has<arcade::Timed>(e));
    }
    EXPECT_EQ(bursts, 1u);
}

TEST(MinigameFireball, HitAcrossAndAbove) {
    struct Row {
        float across, lift;
        bool hit;
    };
    // Both limits are exclusive: 1.09 across hits and 1.1 misses, a lift of 0.99 hits and 1.0
    // misses. At lift 0 the ball is 0.9 above the feet.
    const Row rows[] = {{1.09f, 0.0f, true}, {1.1f, 0.0f, false}, {0.0f, 0.99f, true}, {0.0f, 1.0f, false}};
    const glm::vec3 ball{0.0f, 10.9f, 0.0f};
    for (const Row& r : rows)
        EXPECT_EQ(ball_hits(ball, {r.across, 10.0f + r.lift, 0.0f}), r.hit) << r.across << " " << r.lift;
}

TEST(MinigameFireball, ThirdHitPutsOutButNeverTheLoneSeat) {
    Minigame mg = dodge(1);
    units::Unit unit;
    EXPECT_FALSE(fireball_hit(mg, 2, {1, 0, 0}, unit));
    EXPECT_FLOAT_EQ(unit.air_velocity.x, 6.0f);
    EXPECT_FLOAT_EQ(unit.vertical_speed, 4.0f);
    EXPECT_FLOAT_EQ(mg.invulnerable[2], 0.9f);
    // The second call counts although invulnerable[2] is still 0.9, so fireball_hit does not look
    // at that time itself. The push grows from 6 to 8 with the hits already taken.
    EXPECT_FALSE(fireball_hit(mg, 2, {1, 0, 0}, unit));
    EXPECT_FLOAT_EQ(unit.air_velocity.x, 8.0f);
    EXPECT_TRUE(fireball_hit(mg, 2, {1, 0, 0}, unit));

    Minigame lone = dodge(1);
    // The mode matters along with the team size: in the first half seat 2 is also alone in its
    // team and is still put out.
    lone.mode = TeamMode::OneVsThree;
    lone.teams = {{1}, {0, 2, 3}};
    for (int hit = 0; hit < 20; ++hit) {
        // A fresh unit for each hit, so the velocity read below is the push of that hit alone. It
        // starts at 3.5 and is capped at 7.5.
        units::Unit u;
        EXPECT_FALSE(fireball_hit(lone, 1, {0, 0, 1}, u));
        EXPECT_LE(u.air_velocity.z, 7.5f);
        if (hit == 0) {
            EXPECT_FLOAT_EQ(u.air_velocity.z, 3.5f);
        }
        if (hit == 19) {
            EXPECT_FLOAT_EQ(u.air_velocity.z, 7.5f);
        }
    }
    EXPECT_FLOAT_EQ(lone.invulnerable[1], 1.4f);
    // The score goes on counting past three hits for the lone seat.
    EXPECT_FLOAT_EQ(lone.score[1], 20.0f);
}

TEST(MinigameFireball, ShooterCooldown) {
    engine::World world;
    Minigame mg = dodge(4);
    mg.mode = TeamMode::OneVsThree;
    mg.teams = {{0}, {1, 2, 3}};
    mg.aiming_seats = {1, 2, 3};
    world.insert_resource(std::move(mg));
    const std::array<glm::vec3, 4> positions{glm::vec3(0), glm::vec3(6.5f, 0, 0), glm::vec3(0), glm::vec3(0)};
    const auto fire = [&] {
        bool threw = false;
        EXPECT_TRUE(engine::run_once(world, [&](engine::Commands commands, engine::ResMut<Minigame> m) {
                        threw = shoot(commands, *m, 1, {0.0f, true, true}, DT, positions, nullptr);
                    }).ok());
        return threw;
    };
    EXPECT_TRUE(fire());
    Minigame& m = *world.resource_ptr<Minigame>();
    EXPECT_FLOAT_EQ(m.cooldown[1], 1.0f);
    // The bot's next wait is drawn at random, so only its range can be checked; the small margin
    // covers float rounding.
    EXPECT_GE(m.bot_timer[1], 0.2f);
    EXPECT_LE(m.bot_timer[1], 0.79f + 1e-5f);
    EXPECT_FALSE(fire());
    // Clearing the cooldown alone is enough to throw again, while the bot timer keeps its value.
    m.cooldown[1] = 0.0f;
    EXPECT_TRUE(fire());
    // The outbox is not cleared between the calls, so two messages also show that the refused call
    // sent none.
    EXPECT_EQ(balls_in(m), 2u);
}

TEST(MinigameFireball, DodgeBotStandsThenJumps) {
    std::uint64_t rng = 9;
    float aux = 0.0f, timer = 0.0f;
    const BallSeen coming{{-1.0f, 0.9f, 0.0f}, {1.0f, 0.0f, 0.0f}, 14.0f};
    // The ball is two units away and flies straight at the bot. The first call only notes it in
    // aux and stands still; the caller has to pass the same aux on for the jump to follow.
    const DodgeBot first = dodge_bot({1.0f, 0.0f, 0.0f}, 0.5f, std::span(&coming, 1), {}, aux, timer, rng);
    EXPECT_EQ(first.steer, glm::vec3(0.0f));
    EXPECT_FALSE(first.jump);
    EXPECT_FLOAT_EQ(aux, 1.0f);
    // The jump comes although no ball is seen any more, and it uses up the note in aux.
    const DodgeBot second = dodge_bot({1.0f, 0.0f, 0.0f}, 0.5f, {}, {}, aux, timer, rng);
    EXPECT_TRUE(second.jump);
    EXPECT_FLOAT_EQ(aux, 0.0f);
}

// The flight inside the pawn control system: the fake pawn stands on the ball's path.
TEST(MinigameFireball, FlightDespawnsBeyondTheRangeAndHitsOnce) {
    struct Row {
        float from;
        bool hit;
    };
    // In both rows the pawn stands where the ball arrives after one frame. The score of 0 in the
    // far row therefore comes from the ball leaving its range, not from missing the pawn. The ball
    // is gone either way.
    for (const Row r : {Row{21.45f, false}, Row{10.0f, true}}) {
        engine::World world;
        world.insert_resource(engine::Time{frame(DT), {}});
        Minigame mg = dodge(1);
        mg.totems.clear();
        mg.in_play = true;  // as the flow marks a play frame
        world.insert_resource(std::move(mg));
        units::Unit unit;
        unit.mode = units::UnitMode::idle();
        const glm::vec3 feet{r.from + 14.0f * DT, 0.0f, 0.0f};
        world.spawn(world::Pawn{3}, unit, engine::Transform::from_translation(feet), engine::Visibility::Inherited);
        const engine::Entity ball =
            world.spawn(Fireball{{1.0f, 0.0f, 0.0f}, 14.0f}, engine::Transform::from_xyz(r.from, 0.9f, 0.0f));
        ASSERT_TRUE(engine::run_once(world, control_pawns).ok());
        EXPECT_FALSE(world.contains(ball));
        EXPECT_FLOAT_EQ(world.resource_ptr<Minigame>()->score[3], r.hit ? 1.0f : 0.0f);
    }
}

}  // namespace
}  // namespace vakle::minigame
