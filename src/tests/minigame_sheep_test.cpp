#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "engine/ecs.hpp"
#include "minigame/control.hpp"
#include "minigame/control_system.hpp"
#include "minigame/sheep/sheep.hpp"
#include "minigame_frames.hpp"
#include "minigame_remote.hpp"
#include "minigame_sounds.hpp"
#include "quorvex_render/unit_anim.hpp"
#include "sequence_models.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/see_through.hpp"

namespace vakle::minigame::sheep {
namespace {

constexpr float DT = 1.0f / 60.0f;

Minigame pasture() {
    Minigame mg;
    mg.kind = MgKind::Schaf;
    mg.phase = PHASE_PLAY;
    mg.rng = 17;
    mg.floor = 2.0f;
    mg.bot_horizon = {0.3f, 0.4f, 0.5f, 0.6f};
    return mg;
}

// Everyone apart, facing -z.
Facts apart() {
    return {SeatFacts{{-12, 0, -12}}, SeatFacts{{12, 0, -12}}, SeatFacts{{-12, 0, 12}}, SeatFacts{{12, 0, 12}}};
}
Sources humans() {
    Sources s{};
    for (SeatSource& x : s) x.kind = SeatSource::Kind::Own;
    return s;
}
YarnBall ball(std::uint32_t id, glm::vec3 at, bool golden = false) { return {engine::Entity{}, id, at, golden}; }

TEST(MinigameSheep, PickTuftSpot) {
    {
        // Nothing to keep away from: the first candidate, two draws.
        Minigame mg = pasture();
        std::uint64_t copy = mg.rng;
        const float a = static_cast<float>(draw(copy) % 628) / 100.0f;
        const float r = (std::sqrt(static_cast<float>(draw(copy) % 1000) / 1000.0f) * 0.85f + 0.15f) * 14.0f;
        const glm::vec3 spot = pick_tuft_spot(mg, nullptr, {}, {});
        EXPECT_EQ(mg.rng, copy);
        EXPECT_NEAR(spot.x, r * std::cos(a), 1e-4f);
        EXPECT_NEAR(spot.z, r * std::sin(a), 1e-4f);
        EXPECT_EQ(spot.y, 2.0f) << "no ground: the floor";
    }
    {
        // A pawn on every spot of the pasture keeps every score below 4: all twelve tries.
        Minigame mg = pasture();
        std::vector<glm::vec3> crowd;
        for (int x = -14; x <= 14; x += 2)
            for (int z = -14; z <= 14; z += 2) crowd.push_back({x, 0, z});
        std::uint64_t copy = mg.rng;
        for (int i = 0; i < 24; ++i) draw(copy);
        const glm::vec3 spot = pick_tuft_spot(mg, nullptr, crowd, {});
        EXPECT_EQ(mg.rng, copy);
        EXPECT_LE(std::hypot(spot.x, spot.z), 14.0f + 1e-3f);
    }
}

TEST(MinigameSheep, NearestTarget) {
    const std::array<int, 4> ffa{0, 1, 2, 3}, pairs{4, 4, 5, 5};
    struct Row {
        const char* name;
        std::array<int, 4> team;
        glm::vec3 other;  // seat 1; seat 0 at the origin facing -z
        float threshold;
        float polymorph, protect;
        std::optional<std::size_t> want;
    };
    const Row rows[] = {
        {"behind at 1.2 is taken", ffa, {0, 0, 1.2f}, PLAYER_FACING, 0, 0, 1},
        {"behind at 1.5 is not", ffa, {0, 0, 1.5f}, PLAYER_FACING, 0, 0, std::nullopt},
        {"ahead at 8.9", ffa, {0, 0, -8.9f}, PLAYER_FACING, 0, 0, 1},
        {"ahead at 9", ffa, {0, 0, -9.0f}, PLAYER_FACING, 0, 0, std::nullopt},
        {"a bot takes any direction", ffa, {1.0f, 0, 5.0f}, ANY_FACING, 0, 0, 1},
        {"but not dead behind beyond 1.5", ffa, {0, 0, 5.0f}, ANY_FACING, 0, 0, std::nullopt},
        {"a sheep is no target", ffa, {0, 0, -3.0f}, ANY_FACING, 1.0f, 0, std::nullopt},
        {"a protected seat is none", ffa, {0, 0, -3.0f}, ANY_FACING, 0, 0.5f, std::nullopt},
        {"a team mate is none", pairs, {0, 0, -3.0f}, ANY_FACING, 0, 0, std::nullopt},
    };
    for (const Row& r : rows) {
        Sheep sheep;
        sheep.polymorph[1] = r.polymorph;
        sheep.protect[1] = r.protect;
        Facts facts = apart();
        facts[0] = {{0, 0, 0}, {0, 0, -1}};
        facts[1].position = r.other;
        const auto got = nearest_target(0, r.team, sheep, facts, r.threshold);
        EXPECT_EQ(got ? std::optional<std::size_t>(got->first) : std::nullopt, r.want) << r.name;
    }
}

TEST(MinigameSheep, BestTuft) {
    Facts facts = apart();
    facts[0].position = {0, 0, 0};
    const std::array<std::optional<std::uint32_t>, 4> none{};
    // A golden ball 6 farther costs the same as a near one: the first keeps it.
    const std::vector<YarnBall> balls{ball(1, {2, 0, 0}), ball(2, {8, 0, 0}, true)};
    EXPECT_EQ(best_tuft(0, balls, none, facts, {1, 2.0f}).first, 1u);
    const std::vector<YarnBall> swapped{ball(2, {8, 0, 0}, true), ball(1, {2, 0, 0})};
    EXPECT_EQ(best_tuft(0, swapped, none, facts, {2, 2.0f}).first, 2u);
    // Another seat's target costs 5 more; the seat's own target does not.
    std::array<std::optional<std::uint32_t>, 4> targets{};
    targets[3] = 1;
    EXPECT_EQ(best_tuft(0, {ball(1, {2, 0, 0}), ball(3, {6, 0, 0})}, targets, facts, {1, 7.0f}).first, 3u);
    targets = {1u, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(best_tuft(0, {ball(1, {2, 0, 0}), ball(3, {6, 0, 0})}, targets, facts, {1, 2.0f}).first, 1u);
}

struct Field {
    Sheep sheep;
    Minigame mg = pasture();
    Facts facts = apart();
    Sources sources = humans();
    PlayEvents frame() {
        std::vector<glm::vec3> pawns;
        for (const SeatFacts& s : facts) pawns.push_back(s.position);
        return play_sheep(sheep, mg, facts, sources, pawns, nullptr, DT);
    }
};

TEST(MinigameSheep, PickUps) {
    {
        // Two seats on one ball: the lower takes it, the other the next ball in reach.
        Field f;
        f.facts[1].position = {0, 0, 0};
        f.facts[2].position = {0.5f, 0, 0};
        f.sheep.balls = {ball(10, {0.3f, 0, 0}, true), ball(11, {0.9f, 0, 0}), ball(12, {1.0f, 0, 0})};
        const PlayEvents e = f.frame();
        ASSERT_EQ(e.picks.size(), 2u);
        EXPECT_EQ(e.picks[0].seat, 1u);
        EXPECT_EQ(e.picks[0].ball.id, 10u);
        EXPECT_EQ(e.picks[1].seat, 2u);
        EXPECT_EQ(e.picks[1].ball.id, 11u);
        EXPECT_EQ(f.mg.score, (std::array<float, 4>{0, 3, 1, 0}));
        EXPECT_EQ(f.mg.outbox.back(), (net::Msg{net::msg::Gesture{.seat = 2, .kind = 6, .id = 11}}));
        // One ball per frame: the third goes the next frame.
        EXPECT_EQ(f.frame().picks.size(), 1u);
    }
    {
        // Reach: below 1.4 across and 2.5 up; a sheep picks nothing.
        Field f;
        f.facts[0].position = {0, 0, 0};
        f.facts[1].position = {5, 0, 0};
        f.facts[2].position = {-5, 0, 0};
        f.sheep.polymorph[2] = 2.0f;
        f.sheep.balls = {ball(1, {1.4f, 0, 0}), ball(2, {5, 2.5f, 0}), ball(3, {-5, 0, 0})};
        EXPECT_TRUE(f.frame().picks.empty());
    }
}

TEST(MinigameSheep, RespawnsCountDroppedBalls) {
    struct Row {
        std::size_t balls;  // on the field before the pick-up (dropped ones count too)
        std::size_t pending;
        bool respawn;
    };
    const Row rows[] = {{7, 0, true}, {5, 1, true}, {7, 1, false}, {9, 0, false}};
    for (const Row& r : rows) {
        Field f;
        f.facts[0].position = {0, 0, 0};
        for (std::uint32_t i = 0; i < r.balls; ++i) f.sheep.balls.push_back(ball(i, {30.0f + i, 0, 30}));
        f.sheep.balls[0].position = {0, 0, 0};
        f.sheep.respawns.assign(r.pending, 1.0f);
        f.frame();
        EXPECT_EQ(f.sheep.respawns.size(), r.pending + (r.respawn ? 1 : 0)) << r.balls << " " << r.pending;
    }
    // A respawn places a ball after 1.4 s.
    Field f;
    f.sheep.respawns = {DT / 2};
    const PlayEvents e = f.frame();
    ASSERT_EQ(e.placed.size(), 1u);
    EXPECT_EQ(f.sheep.balls.size(), 1u);
    EXPECT_TRUE(f.sheep.respawns.empty());
}

TEST(MinigameSheep, Casts) {
    {
        // A missed cast still tells the others, with id 4294967295, and costs 0.8 s.
        Field f;
        f.facts[0] = {{0, 0, 0}, {0, 0, -1}};
        f.sources[0].casts = true;
        const PlayEvents e = f.frame();
        ASSERT_EQ(e.casts.size(), 1u);
        EXPECT_EQ(e.casts[0].target, std::nullopt);
        EXPECT_EQ(f.mg.outbox.front(), (net::Msg{net::msg::Gesture{.seat = 0, .kind = 5, .id = MISSED}}));
        EXPECT_FLOAT_EQ(f.sheep.cooldown[0], MISS_COOLDOWN);
    }
    for (const float wool : {0.0f, 2.0f}) {
        // A hit: the victim turns into a sheep; with wool it loses one and drops a plain ball 2 away.
        Field f;
        f.facts[0] = {{0, 0, 0}, {0, 0, -1}};
        f.facts[1].position = {0, 0, -4};
        f.mg.score[1] = wool;
        f.sources[0].casts = true;
        const PlayEvents e = f.frame();
        ASSERT_EQ(e.casts.size(), 1u);
        EXPECT_EQ(e.casts[0].target, std::optional<std::size_t>(1));
        EXPECT_EQ(f.sheep.polymorph[1], POLYMORPH_TIME);
        EXPECT_EQ(f.sheep.cooldown[0], HIT_COOLDOWN);
        EXPECT_EQ(f.mg.score[1], wool > 0 ? wool - 1.0f : 0.0f);
        ASSERT_EQ(e.placed.size(), wool > 0 ? 1u : 0u);
        if (wool > 0) {
            EXPECT_NEAR(glm::distance(e.placed[0].position, glm::vec3(0, 0, -4)), 2.0f, 1e-4f);
            EXPECT_FALSE(e.placed[0].golden);
        }
    }
    {
        // A drop near the edge stays within 14 of the middle.
        Field f;
        f.facts[0] = {{0, 0, -11}, {0, 0, -1}};
        f.facts[1].position = {0, 0, -13.9f};
        f.mg.score[1] = 1.0f;
        f.sources[0].casts = true;
        const PlayEvents e = f.frame();
        ASSERT_EQ(e.placed.size(), 1u);
        EXPECT_LE(std::hypot(e.placed[0].position.x, e.placed[0].position.z), 14.0f + 1e-4f);
    }
}

TEST(MinigameSheep, SheepTimersAndWandering) {
    Field f;
    f.sheep.polymorph[2] = DT / 2;
    f.frame();
    EXPECT_EQ(f.sheep.polymorph[2], 0.0f);
    EXPECT_EQ(f.sheep.protect[2], PROTECT_TIME);
    EXPECT_NEAR(glm::length(f.sheep.wander[2]), 1.0f, 1e-5f);
    // Beyond 13 a sheep wandering outward turns toward the middle; at 13 it keeps going.
    for (const float r : {13.0f, 13.1f}) {
        Field g;
        g.facts[3].position = {r, 0, 0};
        g.sheep.polymorph[3] = 2.0f;
        g.sheep.wander_timer[3] = 5.0f;
        g.sheep.wander[3] = {1, 0, 0};
        g.frame();
        EXPECT_EQ(g.sheep.wander[3], r > 13.0f ? glm::vec3(-1, 0, 0) : glm::vec3(1, 0, 0)) << r;
    }
}

TEST(MinigameSheep, FrameworkWalksASheepAlongItsWander) {
    Minigame mg = pasture();
    mg.own_seat = 0;
    mg.alive = {true, true, true, true};
    Sheep sheep;
    sheep.polymorph[0] = 1.0f;
    sheep.wander[0] = {0, 0, 1};
    FrameInputs in;
    in.dt = DT;
    in.sheep = &sheep;
    in.local.axes = {1.0f, 0.0f};
    in.local.jump = true;
    SeatControls seats{};
    const SeatControls out = decide_seats(mg, in, seats, {});
    EXPECT_EQ(out[0].steer, glm::vec3(0, 0, 0.42f));
    EXPECT_FALSE(out[0].jump);
}

std::vector<std::size_t> bot_match(std::uint64_t seed) {
    Field f;
    f.mg.rng = seed;
    f.sources = Sources{};
    f.facts = {SeatFacts{{-3, 0, 0}}, SeatFacts{{3, 0, 0}}, SeatFacts{{0, 0, 3}}, SeatFacts{{0, 0, -3}}};
    for (std::size_t i = 0; i < START_BALLS; ++i) {
        std::vector<glm::vec3> at;
        for (const SeatFacts& s : f.facts) at.push_back(s.position);
        place_ball(f.sheep, f.mg, nullptr, at);
    }
    std::vector<std::size_t> log;
    for (int i = 0; i < 1200; ++i) {
        const PlayEvents e = f.frame();
        for (std::size_t s = 0; s < 4; ++s) {
            const glm::vec3 steer = f.sheep.polymorph[s] > 0.0f ? 0.42f * f.sheep.wander[s] : f.sheep.bot_steer[s];
            f.facts[s].position += steer * 8.5f * DT;
        }
        for (const CastEvent& c : e.casts) log.push_back(10 * c.caster + (c.target ? *c.target : 9));
        for (const PickEvent& p : e.picks) log.push_back(100 + p.ball.id);
    }
    return log;
}

TEST(MinigameSheep, SameSeedSameEvents) {
    const auto first = bot_match(5);
    EXPECT_GT(first.size(), 20u);
    EXPECT_EQ(bot_match(5), first);
    EXPECT_NE(bot_match(6), first);
}

// The system in a world.
struct World {
    engine::World world;
    std::array<engine::Entity, 4> pawns{};
    explicit World(Minigame mg) {
        world.insert_resource(engine::Time{frame(DT), {}});
        world.insert_resource(std::move(mg));
        world.insert_resource(Sheep{});
        for (std::size_t s = 0; s < 4; ++s)
            pawns[s] = world.spawn(world::Pawn{s}, quorvex_render::units::Unit{},
                                   engine::Transform::from_xyz(3.0f * static_cast<float>(s), 0.0f, 0.0f));
    }
    void step() { ASSERT_TRUE(engine::run_once(world, run_sheep).ok()); }
    Sheep& sheep() { return *world.resource_ptr<Sheep>(); }
};

// Another player's action presses come through the session and cast, one cast a press; an input
// 1.5 s old no longer counts: the press waits unspent and the bot casts for the seat.
TEST(MinigameSheep, RemotePressesCastUntilTheBotTakesOver) {
    using namespace std::chrono_literals;
    using vakle::minigame::testing::REMOTE_SEAT;
    Minigame mg = pasture();
    mg.own_seat = 0;
    World w(std::move(mg));
    vakle::minigame::testing::RemoteSeat remote(w.world);
    const auto casts = [&] {
        std::size_t n = 0;
        for (const net::Msg& m : w.world.resource_ptr<Minigame>()->outbox)
            if (const auto* g = std::get_if<net::msg::Gesture>(&m.value); g && g->seat == REMOTE_SEAT && g->kind == 5)
                ++n;
        return n;
    };
    remote.press(PRESS_ACTION, 1400ms);
    w.step();
    EXPECT_EQ(casts(), 1u);
    EXPECT_GT(w.sheep().cooldown[REMOTE_SEAT], 0.0f);
    EXPECT_EQ(remote.input().used[PRESS_ACTION], 1u);
    w.sheep().cooldown[REMOTE_SEAT] = 0.0f;
    w.step();
    EXPECT_EQ(casts(), 1u) << "one press, one cast";

    remote.press(PRESS_ACTION, 1600ms);
    w.sheep().cooldown[REMOTE_SEAT] = 0.0f;
    int frames = 0;
    while (casts() == 1 && frames < 600) {
        w.step();
        ++frames;
    }
    EXPECT_EQ(casts(), 2u) << "the bot casts";
    EXPECT_EQ(remote.input().used[PRESS_ACTION], 1u) << "the stale press is not spent";
}

TEST(MinigameSheep, IntroPlacesSevenBallsOnce) {
    Minigame mg = pasture();
    mg.phase = PHASE_INTRO;
    World w(std::move(mg));
    w.step();
    w.step();
    ASSERT_EQ(w.sheep().balls.size(), START_BALLS);
    for (const YarnBall& b : w.sheep().balls) {
        ASSERT_TRUE(w.world.contains(b.entity));
        EXPECT_FLOAT_EQ(w.world.get<TuftModel>(b.entity)->phase, static_cast<float>(b.id) * PHASE_PER_ID);
        // A yarn ball is a prop the see-through leaves whole, out of the collision world.
        EXPECT_TRUE(w.world.has<quorvex_render::see_through::KeepWhole>(b.entity));
        EXPECT_TRUE(w.world.has<quorvex_render::collision::NoCollision>(b.entity));
    }
}

TEST(MinigameSheep, SheepFiguresComeAndGoWithTheResults) {
    World w(pasture());
    const engine::Entity hero = w.world.spawn(engine::Visibility::Inherited);
    w.world.insert(w.pawns[1], quorvex_render::loading::ModelSpawned{hero});
    w.sheep().polymorph[1] = 2.0f;
    w.step();
    ASSERT_TRUE(w.sheep().forms[1]);
    const engine::Entity form = *w.sheep().forms[1];
    EXPECT_TRUE(w.world.has<SheepForm>(form));
    EXPECT_EQ(*w.world.get<engine::Visibility>(hero), engine::Visibility::Hidden);
    w.world.resource_ptr<Minigame>()->phase = PHASE_RESULTS;
    w.step();
    EXPECT_EQ(w.sheep().polymorph[1], 0.0f);
    EXPECT_FALSE(w.sheep().forms[1]);
    EXPECT_FALSE(w.world.contains(form));
    EXPECT_EQ(*w.world.get<engine::Visibility>(hero), engine::Visibility::Inherited);
}

// The sheep figure copies the hidden pawn's steering, and the render library's animation choice
// plays it: a sheep that moves walks or runs instead of sliding along standing.
TEST(MinigameSheep, AMovingSheepWalksOrRuns) {
    namespace units = quorvex_render::units;
    for (const std::uint8_t gait : {units::GAIT_WALK, units::GAIT_RUN}) {
        SCOPED_TRACE(static_cast<int>(gait));
        World w(pasture());
        w.sheep().polymorph[2] = 2.0f;
        w.world.get_mut<units::Unit>(w.pawns[2])->mode = units::UnitMode::steer(gait, {0, 0, -1});
        w.step();  // the figure comes
        w.step();  // and takes the pawn's steering
        ASSERT_TRUE(w.sheep().forms[2]);
        units::Unit figure = *w.world.get<units::Unit>(*w.sheep().forms[2]);
        auto animator = quorvex_render::model::new_animator(
            vakle::testing::model_with({{units::anim_ids::STAND, 0}, {units::anim_ids::WALK, 0}, {units::anim_ids::RUN, 0}}),
            false, {});
        units::choose_animation(figure, engine::Transform{}, animator, false, units::AnimFallbacks{}, DT);
        EXPECT_EQ(units::read_phase(figure.anim_phase), (units::UnitAnimState{units::AnimKind::Move, gait, 0}));
        EXPECT_EQ(animator.model->sequence_record(animator.sequence)->animation_id,
                  gait == units::GAIT_WALK ? units::anim_ids::WALK : units::anim_ids::RUN);
    }
}

// A ball put back during play keeps away from the pawns there are: a seat without a pawn is no
// pawn standing at the origin.
TEST(MinigameSheep, ARespawnedBallIgnoresASeatWithoutAPawn) {
    const std::vector<glm::vec3> there{{10, 0, 10}, {10, 0, -10}, {-10, 0, 10}};
    std::vector<glm::vec3> with_origin = there;
    with_origin.push_back({0, 0, 0});
    // A generator state whose ball spot a pawn at the origin would push elsewhere.
    Minigame mg = pasture();
    for (mg.rng = 1; mg.rng < 500; ++mg.rng) {
        Minigame a = mg, b = mg;
        if (pick_tuft_spot(a, nullptr, there, {}) != pick_tuft_spot(b, nullptr, with_origin, {})) break;
    }
    ASSERT_LT(mg.rng, 500u);
    Minigame copy = mg;
    const glm::vec3 wanted = pick_tuft_spot(copy, nullptr, there, {});

    World w(mg);
    for (std::size_t s = 0; s < there.size(); ++s) w.world.get_mut<engine::Transform>(w.pawns[s])->translation = there[s];
    w.world.despawn(w.pawns[3]);
    w.sheep().cooldown = {9.0f, 9.0f, 9.0f, 9.0f};  // no casts draw before the respawn
    w.sheep().respawns = {0.001f};
    w.step();
    ASSERT_EQ(w.sheep().balls.size(), 1u);
    EXPECT_EQ(w.sheep().balls[0].position, wanted);
}

// The local seat's cast in the running system: a hit plays the polymorph visual from the caster's
// pawn to the victim's, once the visual is known; a miss plays none.
TEST(MinigameSheep, AHitCastPlaysTheSpellVisualBetweenThePawns) {
    struct Case {
        const char* name;
        bool visual_found;
        glm::vec3 victim;
        bool effect;
    };
    for (const Case& c : {Case{"hit", true, {0, 0, -4}, true}, Case{"visual not loaded", false, {0, 0, -4}, false},
                          Case{"missed", true, {0, 0, 4}, false}}) {
        SCOPED_TRACE(c.name);
        Minigame mg = pasture();
        mg.own_seat = 0;
        World w(std::move(mg));
        w.world.get_mut<engine::Transform>(w.pawns[0])->translation = {0, 0, 0};
        w.world.get_mut<engine::Transform>(w.pawns[1])->translation = c.victim;
        w.world.get_mut<engine::Transform>(w.pawns[2])->translation = {-30, 0, 0};
        w.world.get_mut<engine::Transform>(w.pawns[3])->translation = {30, 0, 0};
        w.sheep().visual_found = c.visual_found;
        w.sheep().visual = 4242;
        engine::ButtonInput<engine::KeyCode> keys;
        keys.press(engine::KeyCode::KeyF);
        w.world.insert_resource(std::move(keys));
        w.step();
        const auto effects = testing::spell_effects(w.world);
        EXPECT_EQ(w.world.get<quorvex_render::units::Unit>(w.pawns[0])->pending_anims, CAST_ANIMS);
        ASSERT_EQ(effects.size(), c.effect ? 1u : 0u);
        if (!c.effect) continue;
        EXPECT_EQ(testing::spell_fields(effects[0]), testing::spell_fields({w.pawns[0], w.pawns[1], 4242, true}));
    }
}

// A ball the victim drops right at another seat's feet is picked up in the frame it drops: it
// scores, and no model is despawned before it exists nor left behind without its ball.
TEST(MinigameSheep, ABallPickedUpInTheFrameItDropsLeavesNoModel) {
    Minigame mg = pasture();
    mg.own_seat = 0;
    mg.score[1] = 1.0f;
    // The cast's drop direction is the frame's first draw.
    std::uint64_t rng = mg.rng;
    const float a = static_cast<float>(draw(rng) % 628) / 100.0f;
    World w(std::move(mg));
    const glm::vec3 victim{0, 0, -1};
    w.world.get_mut<engine::Transform>(w.pawns[0])->translation = {0, 0, 0};
    w.world.get_mut<engine::Transform>(w.pawns[1])->translation = victim;
    w.world.get_mut<engine::Transform>(w.pawns[2])->translation = victim + 2.0f * glm::vec3(std::cos(a), 0, std::sin(a));
    w.world.get_mut<engine::Transform>(w.pawns[3])->translation = {30, 0, 30};
    engine::ButtonInput<engine::KeyCode> keys;
    keys.press(engine::KeyCode::KeyF);
    w.world.insert_resource(std::move(keys));
    w.step();
    const Minigame& after = *w.world.resource_ptr<Minigame>();
    EXPECT_EQ(after.score[1], 0.0f);
    EXPECT_EQ(after.score[0] + after.score[2], 1.0f) << "the ball went to a seat beside it";
    EXPECT_TRUE(w.sheep().balls.empty());
    std::size_t tufts = 0;
    if (const auto* models = w.world.storage<TuftModel>()) tufts = models->entities().size();
    EXPECT_EQ(tufts, 0u);
}

TEST(MinigameSheep, ClearSheepShowsTheHeroesAgain) {
    engine::World world;
    Sheep sheep;
    const engine::Entity tuft = world.spawn(TuftModel{}), form = world.spawn(SheepForm{}),
                         hero = world.spawn(engine::Visibility::Hidden);
    sheep.balls = {{tuft, 0, {}, false}};
    sheep.forms[2] = form;
    sheep.hidden_models[2] = hero;
    clear_sheep(sheep, world);
    EXPECT_FALSE(world.contains(tuft));
    EXPECT_FALSE(world.contains(form));
    EXPECT_EQ(*world.get<engine::Visibility>(hero), engine::Visibility::Inherited);
}

}  // namespace
}  // namespace vakle::minigame::sheep
