/*
 * Runs the bomb relay in a small world and checks who holds the bomb, how it is passed, when it
 * goes off and what is shown of it. `Relay` steps run_bomb with a fixed frame time after one intro
 * frame has created the bomb and picked a holder; tests then set seats, fuse and holder directly.
 * run_bomb only writes steering wishes, so seats stand still unless a test moves them. Passes and
 * explosions become visible one frame after the leader decides them. `Display` does the same for
 * the fuse bar, whose system reads the shared `Bomb` and `Minigame` resources.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/i18n.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/bomb/bomb.hpp"
#include "minigame/control.hpp"
#include "minigame/places.hpp"
#include "minigame_frames.hpp"
#include "minigame_sounds.hpp"

namespace vakle::minigame::bomb {
namespace {

namespace units = quorvex_render::units;
constexpr float DT = 1.0f / 64.0f;
const glm::vec3 MIDDLE{5.0f, 1.0f, 5.0f};

Minigame relay(TeamMode mode, bool follower, std::uint64_t seed) {
    Minigame mg;
    mg.kind = MgKind::Bombe;
    mg.mode = mode;
    // The order matters: a seat's team number is its team's index in this list. In one against
    // three, seat 2 is the lone one and team 0.
    mg.teams = mode == TeamMode::TwoVsTwo    ? std::vector<Team>{{0, 3}, {1, 2}}
               : mode == TeamMode::OneVsThree ? std::vector<Team>{{2}, {0, 1, 3}}
                                              : std::vector<Team>{{0}, {1}, {2}, {3}};
    mg.phase = PHASE_INTRO;
    mg.follower = follower;
    mg.middle = MIDDLE;
    mg.rng = seed;
    mg.level = 1;
    // The bracketed part of the first name lets the fuse display test check that it is dropped.
    mg.names = {"Ana (Gilneas)", "Bo", "Cy", "Di"};
    return mg;
}

struct Relay {
    engine::World world;
    std::array<engine::Entity, 4> pawns{};

    // The phase has to start as intro, since that is when the first step spawns the bomb.
    // Switching to play earlier would skip what the tests rely on.
    explicit Relay(TeamMode mode = TeamMode::FreeForAll, bool follower = false, std::uint64_t seed = 4) {
        world.insert_resource(engine::Time{frame(DT), {}});
        world.insert_resource(relay(mode, follower, seed));
        world.insert_resource(arcade::Arcade{});
        world.insert_resource(Bomb{});
        for (std::size_t s = 0; s < 4; ++s) {
            units::Unit unit;
            unit.mode = units::UnitMode::steer(1, {1, 0, 0});
            pawns[s] = world.spawn(world::Pawn{s}, unit,
                                   engine::Transform::from_translation(MIDDLE + glm::vec3(10.0f * s, 0.0f, -10.0f)),
                                   engine::Visibility::Inherited);
        }
        step();  // the bomb and the first holder come in the intro
        mg().phase = PHASE_PLAY;
    }
    Minigame& mg() { return *world.resource_ptr<Minigame>(); }
    Bomb& bomb() { return *world.resource_ptr<Bomb>(); }
    arcade::Arcade& arcade() { return *world.resource_ptr<arcade::Arcade>(); }
    glm::vec3& at(std::size_t s) { return world.get_mut<engine::Transform>(pawns[s])->translation; }
    void step(float dt = DT) {
        // run_bomb takes its frame length from the Time resource, so both delta and elapsed are
        // moved by hand before the call. The game's own timer follows afterwards, so an out time
        // equals the value set by the test.
        world.resource_ptr<engine::Time>()->delta = frame(dt);
        world.resource_ptr<engine::Time>()->elapsed += frame(dt);
        ASSERT_TRUE(engine::run_once(world, run_bomb).ok());
        mg().timer += dt;
    }
    // The holder at the middle, the others far apart unless placed.
    void hold(std::size_t holder) {
        bomb().holder = holder;
        // A difference between holder and last holder is what starts a flight. Setting both makes
        // this a placement and not a pass.
        bomb().last_holder = holder;
        // The seats line up at z −15, −5, 5 and 15 from the middle. The nearest are 5 away from
        // the holder, beyond the pass reach of 2.3.
        for (std::size_t s = 0; s < 4; ++s) at(s) = MIDDLE + glm::vec3(0.0f, 0.0f, 10.0f * s - 15.0f);
        at(holder) = MIDDLE;
    }
    std::size_t sounds(std::uint32_t kit) { return vakle::minigame::testing::sound_requests(world, kit); }
    const engine::Transform& model() { return *world.get<engine::Transform>(*bomb().model); }
};

TEST(MinigameBomb, TeamsAndTheFirstHolder) {
    struct Row {
        TeamMode mode;
        std::array<std::size_t, 4> teams;
    };
    for (const Row r : {Row{TeamMode::FreeForAll, {0, 1, 2, 3}}, Row{TeamMode::TwoVsTwo, {0, 1, 1, 0}},
                        Row{TeamMode::OneVsThree, {1, 1, 0, 1}}}) {
        const Minigame mg = relay(r.mode, false, 1);
        for (std::size_t s = 0; s < 4; ++s) EXPECT_EQ(team_of_seat(mg, s), r.teams[s]);
    }
    Minigame partial = relay(TeamMode::TwoVsTwo, false, 1);
    // With a single team listed, seat 3 belongs to none and falls back to its own number.
    partial.teams = {{1}};
    EXPECT_EQ(team_of_seat(partial, 3), 3u);  // in no team: its own

    // A lone seat always starts with the bomb, so the random state must stay at 99.
    Relay lone(TeamMode::OneVsThree, false, 99);
    EXPECT_EQ(lone.bomb().holder, 2u);
    EXPECT_EQ(lone.mg().rng, 99u);  // nothing drawn
    EXPECT_EQ(lone.arcade().ring, std::optional<float>(RING));
    EXPECT_EQ(lone.arcade().spawned, std::vector<engine::Entity>{*lone.bomb().model});
    EXPECT_EQ(lone.model().translation, lone.at(2) + glm::vec3(0.0f, 3.0f, 0.0f));
    EXPECT_FLOAT_EQ(lone.bomb().fuse_total, 13.0f);

    Relay ffa(TeamMode::FreeForAll, false, 99);
    // Repeats the draw on a copy of the seed: one draw, of which the lowest two bits give a seat
    // from 0 to 3.
    std::uint64_t rng = 99;
    EXPECT_EQ(ffa.bomb().holder, draw(rng) & 3);
}

TEST(MinigameBomb, TeammatesNeverTakeTheBomb) {
    Relay r(TeamMode::TwoVsTwo);
    r.hold(0);
    // At 0.5 the teammate is well within reach, so the team rule is what keeps the bomb with seat
    // 0.
    r.at(3) = MIDDLE + glm::vec3(0.5f, 0.0f, 0.0f);  // teammate, nearest
    r.step();
    EXPECT_EQ(r.bomb().holder, 0u);
    // The holder bot goes for the nearest opponent (seats 1 and 2 tie at 5 yards), not its teammate.
    EXPECT_NEAR(r.arcade().bot_steering[0].z, -1.0f, 1e-5f);
    // Seat 2 is twice as far away as the teammate but is an opponent, so it gets the bomb.
    r.at(2) = MIDDLE + glm::vec3(-1.0f, 0.0f, 0.0f);  // opponent, farther
    r.step();
    EXPECT_EQ(r.bomb().holder, 2u);
    EXPECT_EQ(r.sounds(TICK_KIT), 2u);  // the first tick and the pass
}

TEST(MinigameBomb, PassReachAndTies) {
    struct Row {
        glm::vec3 one, two;
        std::size_t holder;
    };
    // A pass needs less than 2.3 on the ground and less than 2.0 in height, both limits excluded.
    // Among those in reach the distance in all three axes decides: in the last row seat 1 is at √2
    // ≈ 1.41 and loses to seat 2 at 1.2, although it is nearer on the ground.
    const Row rows[] = {
        {{2.29f, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f}, 1},
        {{2.3f, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f}, 0},   // too far on the ground
        {{0.5f, 1.9f, 0.0f}, {30.0f, 0.0f, 0.0f}, 1},
        {{0.5f, 2.0f, 0.0f}, {30.0f, 0.0f, 0.0f}, 0},   // jumping over
        {{1.5f, 0.0f, 0.0f}, {-1.5f, 0.0f, 0.0f}, 1},   // a tie: the lower seat
        {{1.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.4f}, 2},    // the nearer one
        {{1.0f, 1.0f, 0.0f}, {1.2f, 0.0f, 0.0f}, 2},    // nearest in all three axes
    };
    for (const Row& row : rows) {
        Relay r;
        r.hold(0);
        r.at(1) = MIDDLE + row.one;
        r.at(2) = MIDDLE + row.two;
        r.step();
        EXPECT_EQ(r.bomb().holder, row.holder) << row.one.x << " " << row.one.y;
    }
}

TEST(MinigameBomb, NoHandingStraightBack) {
    Relay r;
    r.hold(0);
    r.at(1) = MIDDLE + glm::vec3(1.0f, 0.0f, 0.0f);
    r.step();
    ASSERT_EQ(r.bomb().holder, 1u);
    // The cooldown is put on the seat that gave the bomb away, not on the one that received it.
    EXPECT_FLOAT_EQ(r.bomb().pass_cooldown[0], PASS_COOLDOWN);
    float t = 0.0f;
    // Both seats stay within reach, so the bomb returns as soon as the cooldown of seat 0 has run
    // out. The 3 second bound keeps a missing pass from looping forever.
    while (r.bomb().holder == 1 && t < 3.0f) {
        r.step();
        t += DT;
    }
    EXPECT_EQ(r.bomb().holder, 0u);
    EXPECT_NEAR(t, PASS_COOLDOWN, DT);
    r.step();
    ASSERT_TRUE(r.bomb().flight);  // the pass back is in the air
    EXPECT_EQ(r.bomb().flight->first, 1u);
}

TEST(MinigameBomb, FuseSeriesByLevel) {
    // Each explosion takes 2 seconds off, down to 7. The level then scales the result by 1.25, 1
    // or 0.75, with levels 2 and 3 alike: the third fuse at level 0 lasts 9 · 1.25 = 11.25
    // seconds.
    const float series[] = {13.0f, 11.0f, 9.0f, 7.0f, 7.0f, 7.0f};
    for (const std::uint8_t level : {0, 1, 2, 3}) {
        const float factor = level == 0 ? 1.25f : level == 1 ? 1.0f : 0.75f;
        for (std::uint32_t n = 0; n < 6; ++n) EXPECT_FLOAT_EQ(fuse_length(n, level), series[n] * factor);
    }
    struct Tick {
        float left, every;
    };
    // The interval is 0.12 of the time left, held between 0.14 and 1. So 4 s gives 0.48, 8.34 s
    // gives 1.0008 cut to 1, and 1.16 s gives 0.1392 raised to 0.14. A negative time also ends at
    // 0.14.
    for (const Tick t : {Tick{13.0f, 1.0f}, Tick{8.34f, 1.0f}, Tick{4.0f, 0.48f}, Tick{1.17f, 0.1404f},
                         Tick{1.16f, 0.14f}, Tick{-1.0f, 0.14f}})
        EXPECT_NEAR(tick_interval(t.left), t.every, 1e-5f) << t.left;
}

TEST(MinigameBomb, AnExplosionPutsTheHolderOutAndLightsAShorterFuse) {
    Relay r;
    r.hold(1);
    // Half a frame of fuse makes the bomb go off in the next step.
    r.bomb().fuse_left = 0.5f * DT;
    // Cooldowns above zero, to see that the explosion clears them for all seats.
    r.bomb().pass_cooldown = {0.5f, 0.5f, 0.5f, 0.5f};
    r.mg().timer = 12.0f;
    r.step();
    EXPECT_FALSE(r.mg().alive[1]);
    EXPECT_FLOAT_EQ(r.mg().out_time[1], 12.0f);
    EXPECT_EQ(*r.world.get<engine::Visibility>(r.pawns[1]), engine::Visibility::Hidden);
    EXPECT_TRUE(r.world.get<units::Unit>(r.pawns[1])->mode.is(units::UnitMode::Tag::Idle));
    EXPECT_EQ(r.bomb().explosions, 1u);
    EXPECT_FLOAT_EQ(r.bomb().fuse_left, 11.0f);
    EXPECT_FLOAT_EQ(r.bomb().fuse_total, 11.0f);
    EXPECT_NE(r.bomb().holder, 1u);
    EXPECT_EQ(r.bomb().pass_cooldown, (std::array<float, 4>{}));
    // `extra` is what a follower reads: holder, time left and total, in that order.
    EXPECT_EQ(r.arcade().extra, (std::vector<float>{static_cast<float>(r.bomb().holder), 11.0f, 11.0f}));
    EXPECT_FALSE(r.bomb().flight);  // the new holder has it at once
    // The leader marks the seat as out in this frame, but sound and blast come from noticing the
    // change in the following one.
    EXPECT_EQ(r.sounds(OUT_KIT), 0u);
    r.step();  // the blast shows where the seat went out
    EXPECT_EQ(r.sounds(OUT_KIT), 1u);
    std::size_t blasts = 0;
    for (const auto e : r.world.entities())
        if (const auto* t = r.world.get<arcade::Timed>(e)) {
            ++blasts;
            EXPECT_FLOAT_EQ(t->left, BLAST_LIFE);
            EXPECT_EQ(r.world.get<engine::Transform>(e)->scale, glm::vec3(2.0f));
            EXPECT_EQ(r.world.get<engine::Transform>(e)->translation, r.at(1) + glm::vec3(0.0f, 1.0f, 0.0f));
        }
    EXPECT_EQ(blasts, 1u);
}

TEST(MinigameBomb, APassInTheLastFrameHandsOverTheBlast) {
    Relay r;
    r.hold(0);
    r.at(3) = MIDDLE + glm::vec3(0.0f, 0.0f, 1.0f);
    // Pass and explosion fall into the same frame. The pass is settled first, so seat 3 goes out
    // in place of seat 0.
    r.bomb().fuse_left = 0.5f * DT;
    r.step();
    EXPECT_TRUE(r.mg().alive[0]);
    EXPECT_FALSE(r.mg().alive[3]);
}

TEST(MinigameBomb, TicksQuickenAsTheFuseBurns) {
    Relay r;
    r.hold(0);
    std::vector<float> ticks;
    float t = 0.0f;
    // The sound requests stay in the world and add up, so a tick shows as a change from this
    // starting count. No seat is in reach, which keeps the pass sound, of the same kit, out of it.
    std::size_t heard = r.sounds(TICK_KIT);
    while (r.bomb().explosions == 0 && t < 20.0f) {
        r.step();
        t += DT;
        if (r.sounds(TICK_KIT) != heard) {
            heard = r.sounds(TICK_KIT);
            ticks.push_back(t);
        }
    }
    // The differences below need at least two ticks, so this check has to be a fatal one.
    ASSERT_GT(ticks.size(), 10u);
    EXPECT_NEAR(ticks[1] - ticks[0], 1.0f, DT);  // 13 s left: one a second
    EXPECT_NEAR(ticks[ticks.size() - 1] - ticks[ticks.size() - 2], 0.14f, DT);
}

TEST(MinigameBomb, TheHolderRanksBehindTheOthersAtTheTimeLimit) {
    Relay r;
    r.hold(2);
    // A long fuse keeps an explosion out of this test.
    r.bomb().fuse_left = 100.0f;
    r.step();
    // Holding the bomb counts as a score of 1, and here a lower score gives a better place.
    EXPECT_EQ(r.mg().score, (std::array<float, 4>{0.0f, 0.0f, 1.0f, 0.0f}));
    const std::vector<std::uint32_t> places = compute_places(r.mg());
    ASSERT_EQ(places.size(), 4u);
    for (std::size_t s : {0u, 1u, 3u}) EXPECT_LT(places[s], places[2]);
}

TEST(MinigameBomb, TheBombArcsOverAPassAndVanishesInTheResults) {
    Relay r;
    r.hold(0);
    r.step();
    r.at(1) = MIDDLE + glm::vec3(2.0f, 0.0f, 0.0f);
    r.step();  // the pass
    ASSERT_EQ(r.bomb().holder, 1u);
    // The leader compares holders before it settles passes, so the flight starts one frame after
    // the bomb has changed hands.
    r.step();  // the flight is seen
    ASSERT_TRUE(r.bomb().flight);
    float top = 0.0f, widest = 0.0f;
    while (r.bomb().flight) {
        // The bomb normally hangs 3 above its holder. Both seats stand at the same height, so what
        // remains after the subtraction is the arc alone.
        top = std::max(top, r.model().translation.y - MIDDLE.y - 3.0f);
        widest = std::max(widest, r.model().scale.x);
        r.step();
    }
    EXPECT_NEAR(top, 1.6f, 0.05f);
    EXPECT_NEAR(widest, 1.25f, 0.01f);
    EXPECT_EQ(r.model().scale, glm::vec3(1.0f));
    EXPECT_NEAR(r.model().translation.x, r.at(1).x, 0.081f);  // over the holder, give or take the sway
    // In the results the model is kept but scaled to nothing.
    r.mg().phase = PHASE_RESULTS;
    r.step();
    EXPECT_EQ(r.model().scale, glm::vec3(0.0f));
}

TEST(MinigameBomb, BotsChaseFleeAndComeBack) {
    Relay r;
    r.hold(0);
    // At 4 the seat is out of pass reach but is still the holder's nearest target.
    r.at(1) = MIDDLE + glm::vec3(4.0f, 0.0f, 0.0f);    // near: chased and fleeing
    r.at(2) = MIDDLE + glm::vec3(0.0f, 0.0f, -12.5f);  // beyond 10 from the middle
    r.step();
    EXPECT_NEAR(r.arcade().bot_steering[0].x, 1.0f, 1e-5f);  // the holder toward seat 1
    for (std::size_t s = 1; s < 4; ++s) {
        // Fleeing seats get 0.86 of full steering whatever mix of pulls sets their direction, so
        // the holder, at 1, is faster.
        EXPECT_NEAR(glm::length(r.arcade().bot_steering[s]), 0.86f, 1e-5f) << s;
        EXPECT_EQ(r.arcade().bot_steering[s].y, 0.0f);
    }
    // Seat 1 flees with 1.6 − 0.12·4 = 1.12 against a wander of 0.5: it moves away in x.
    EXPECT_GT(r.arcade().bot_steering[1].x, 0.0f);
    // Seat 2 is pulled back with 1.3 against the same wander: toward the middle.
    EXPECT_GT(r.arcade().bot_steering[2].z, 0.0f);
}

TEST(MinigameBomb, AFollowerShowsTheLeadersBombOnly) {
    Relay r(TeamMode::FreeForAll, true);
    r.hold(0);
    r.at(1) = MIDDLE + glm::vec3(1.0f, 0.0f, 0.0f);
    // The holder arrives as a float and is cut down to a whole seat, 2.7 to 2. A total of 0 is
    // raised to 0.1, so the remaining share can be divided by it.
    r.arcade().extra = {2.7f, 4.0f, 0.0f};
    r.step();
    EXPECT_EQ(r.bomb().holder, 2u);
    EXPECT_FLOAT_EQ(r.bomb().fuse_left, 4.0f);
    EXPECT_FLOAT_EQ(r.bomb().fuse_total, 0.1f);
    ASSERT_TRUE(r.bomb().flight);
    EXPECT_EQ(r.bomb().flight->first, 0u);
    // Seat 9 is limited to the last seat, 3. The fuse values missing from this short list leave
    // the earlier ones as they were.
    r.arcade().extra = {9.0f};
    r.step();
    EXPECT_EQ(r.bomb().holder, 3u);
    EXPECT_FLOAT_EQ(r.bomb().fuse_left, 4.0f);  // nothing burns here
    EXPECT_EQ(r.mg().score, (std::array<float, 4>{}));
    EXPECT_EQ(r.sounds(TICK_KIT), 0u);
    // A follower does not decide who is out; it reacts to the changed flag with the blast and one
    // message in the outbox.
    r.mg().alive[1] = false;  // the leader put seat 1 out
    r.step();
    EXPECT_EQ(r.sounds(OUT_KIT), 1u);
    EXPECT_EQ(r.mg().outbox.size(), 1u);
}

std::vector<float> leader_run(std::uint64_t seed) {
    Relay r(TeamMode::FreeForAll, false, seed);
    std::vector<float> trace;
    // At 45 seconds the run is longer than the first three fuses together, 13 + 11 + 9 = 33, so
    // explosions and new holders are part of the trace.
    for (int frame = 0; frame < 64 * 45; ++frame) {
        // Applies the wishes of the previous frame at speed 7, which brings seats within reach of
        // each other and lets passes happen.
        for (std::size_t s = 0; s < 4; ++s) r.at(s) += r.arcade().bot_steering[s] * 7.0f * DT;
        r.step();
        trace.push_back(static_cast<float>(r.bomb().holder));
        trace.push_back(r.bomb().fuse_left);
        for (std::size_t s = 0; s < 4; ++s) trace.push_back(r.arcade().bot_steering[s].x);
    }
    trace.push_back(static_cast<float>(r.bomb().explosions));
    return trace;
}

TEST(MinigameBomb, TheSameSeedGivesTheSameRelay) {
    const std::vector<float> a = leader_run(8);
    EXPECT_EQ(a, leader_run(8));
    EXPECT_NE(a, leader_run(9));
}

// ---- the fuse display ----

TEST(MinigameBombFuse, ColoursAndLines) {
    EXPECT_EQ(fuse_colour(1.0f), engine::ui::Color::srgb_u8(255, 198, 58));
    // The colour is the same at 1 and at 0.625, so the change toward red starts no earlier than
    // there.
    EXPECT_EQ(fuse_colour(0.625f), engine::ui::Color::srgb_u8(255, 198, 58));
    EXPECT_EQ(fuse_colour(0.5f), engine::ui::Color::srgb_u8(255, 177, 61));  // 80 % of the way to amber
    EXPECT_EQ(fuse_colour(0.0f), engine::ui::Color::srgb_u8(255, 91, 71));

    Minigame mg = relay(TeamMode::FreeForAll, false, 1);
    mg.own_seat = 0;
    EXPECT_EQ(holder_line(mg, 0), i18n::tr("mg-bomb-yours"));
    EXPECT_EQ(holder_line(mg, 1), i18n::tr("mg-bomb-holder", platform::fluent::Args{{"name", std::string("Bo")}}));
    // With no seat of one's own, seat 0 is named like the others, and its name loses the bracketed
    // part.
    mg.own_seat.reset();
    const std::string line = holder_line(mg, 0);
    EXPECT_EQ(line, i18n::tr("mg-bomb-holder", platform::fluent::Args{{"name", std::string("Ana")}}));
    EXPECT_EQ(line.find("Gilneas"), std::string::npos);
}

struct Display {
    engine::World world;
    Display() {
        Minigame mg = relay(TeamMode::FreeForAll, false, 1);
        // The display is already built while loading but stays hidden until the countdown.
        mg.phase = PHASE_LOADING;
        mg.own_seat = 3;
        world.insert_resource(std::move(mg));
        world.insert_resource(arcade::Arcade{});
        world.insert_resource(Bomb{});
        step();
    }
    void step() { ASSERT_TRUE(engine::run_once(world, fuse_display).ok()); }
    template <class Marker>
    engine::Entity find() {
        for (const auto e : world.entities())
            if (world.get<Marker>(e)) return e;
        // A function that returns a value cannot use a fatal check, so the failure is recorded and
        // an empty entity handed back.
        ADD_FAILURE() << "no node";
        return {};
    }
};

TEST(MinigameBombFuse, TheDisplayFollowsTheFuseInCountdownAndPlay) {
    Display d;
    Bomb& bomb = *d.world.resource_ptr<Bomb>();
    ASSERT_TRUE(bomb.fuse_display);
    EXPECT_EQ(d.world.resource_ptr<arcade::Arcade>()->spawned, std::vector<engine::Entity>{*bomb.fuse_display});
    const engine::Entity frame = *bomb.fuse_display;
    EXPECT_EQ(d.world.get<engine::ui::GlobalZIndex>(frame)->value, 31);
    EXPECT_EQ(d.world.get<engine::ui::Node>(frame)->bottom, engine::ui::Val::percent(7));
    const auto mode = [&] { return d.world.get<engine::ui::UiVisibility>(frame)->mode; };
    EXPECT_EQ(mode(), engine::ui::UiVisibility::Mode::Hidden);
    const engine::Entity fill = d.find<FuseFill>();
    const engine::Entity text = d.find<FuseText>();
    EXPECT_EQ(d.world.get<engine::ui::TextFont>(text)->size, 22.0f);

    struct Row {
        std::uint8_t phase;
        float left, total;
        std::size_t holder;
        bool shown;
        float width;
    };
    // The width is the time left over the total, kept between 0 and 100 percent: 0.05 over the
    // raised total of 0.1 gives 50, and −1 gives 0. Fill and text are also kept up to date in
    // phases where the display is hidden.
    const Row rows[] = {
        {PHASE_INTRO, 13.0f, 13.0f, 0, false, 100.0f},
        {PHASE_COUNTDOWN, 13.0f, 13.0f, 3, true, 100.0f},
        {PHASE_PLAY, 6.5f, 13.0f, 3, true, 50.0f},
        {PHASE_PLAY, 0.05f, 0.0f, 1, true, 50.0f},  // a total of 0 counts as 0.1
        {PHASE_PLAY, -1.0f, 9.0f, 1, true, 0.0f},
        {PHASE_RESULTS, 9.0f, 9.0f, 1, false, 100.0f},
    };
    for (const Row& r : rows) {
        d.world.resource_ptr<Minigame>()->phase = r.phase;
        bomb.fuse_left = r.left;
        bomb.fuse_total = r.total;
        bomb.holder = r.holder;
        d.step();
        SCOPED_TRACE(r.left);
        EXPECT_EQ(mode(), r.shown ? engine::ui::UiVisibility::Mode::Inherited : engine::ui::UiVisibility::Mode::Hidden);
        EXPECT_EQ(d.world.get<engine::ui::Node>(fill)->width.kind, engine::ui::Val::Kind::Percent);
        EXPECT_NEAR(d.world.get<engine::ui::Node>(fill)->width.value, r.width, 1e-4f);
        const float f = r.width / 100.0f;
        // The colour follows the same limited share as the width, so an overrun fuse has the
        // colour of an empty one.
        EXPECT_EQ(d.world.get<engine::ui::BackgroundColor>(fill)->color, fuse_colour(f));
        EXPECT_EQ(d.world.get<engine::ui::Text>(text)->text,
                  r.holder == 3 ? i18n::tr("mg-bomb-yours") : holder_line(*d.world.resource_ptr<Minigame>(), r.holder));
    }
    d.step();
    // The frame entity alone is listed as spawned, and further steps must reuse it instead of
    // adding another.
    EXPECT_EQ(d.world.resource_ptr<arcade::Arcade>()->spawned.size(), 1u);  // built once
}

}  // namespace
}  // namespace vakle::minigame::bomb
