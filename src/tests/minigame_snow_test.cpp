/*
 * Checks the snowball game at three levels: the target search and ball encoding on their own, the
 * rules of a frame in play_snow, and the whole snow_game system in an ECS world. Lane owns the
 * game state and calls play_snow directly, so a test can place seats, preset cooldowns or balls
 * and read the returned throws and hits. World holds the same kinds of state as resources, spawns
 * four pawns and runs the system once per step, which brings in entities, sounds, remote input and
 * the outbox. State carries over between frames in both, so the order of presses, resets and steps
 * matters.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "engine/ecs.hpp"
#include "minigame/control.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/snow/snow.hpp"
#include "minigame_fixture.hpp"
#include "minigame_frames.hpp"
#include "minigame_sounds.hpp"
#include "quorvex_render/audio.hpp"

namespace vakle::minigame::snow {
namespace {

// Sixty frames a second, by which the frame counts below turn into time: fly(30) is 0.5 s and the
// 600 frames of a bot match are 10 s.
constexpr float DT = 1.0f / 60.0f;

// Starts directly in the play phase with a fixed random state, so a run can be repeated.
// Free-for-all empties the team list; two against two keeps the teams that minigame_at_origin
// made.
Minigame snowfight(TeamMode mode = TeamMode::FreeForAll) {
    Minigame mg = vakle::minigame::testing::minigame_at_origin(MgKind::Schnee, mode);
    if (mode == TeamMode::FreeForAll) mg.teams.clear();
    mg.middle = {0.0f, 0.0f, 0.0f};
    mg.phase = PHASE_PLAY;
    mg.rng = 5;
    mg.bot_horizon = {0.3f, 0.4f, 0.5f, 0.6f};
    return mg;
}

// Everyone far apart facing -z, humans that do not press.
Facts apart() {
    // Neighbours are 120 yards apart, far past the 18 yard range, so just the seats a test moves
    // closer can become targets.
    return {SeatFacts{{-60, 0, -60}}, SeatFacts{{60, 0, -60}}, SeatFacts{{-60, 0, 60}}, SeatFacts{{60, 0, 60}}};
}
Sources humans() {
    Sources s{};
    for (SeatSource& x : s) x.kind = SeatSource::Kind::Own;
    return s;
}

TEST(MinigameSnow, NearestOpponent) {
    // Equal numbers mean mates: in pairs seats 0 and 1 share 4, so seat 1 is passed over even two
    // yards ahead.
    const std::array<int, 4> ffa{0, 1, 2, 3}, pairs{4, 4, 5, 5};
    struct Row {
        const char* name;
        std::array<int, 4> team;
        glm::vec3 other;  // seat 1's place; seat 0 stands at the origin facing -z
        float min_dot;
        std::optional<std::size_t> want;
    };
    // The cone compares the facing with the normalised direction: (8, -10) gives 10 / sqrt(164) =
    // 0.78 and (10, -4) gives 4 / sqrt(116) = 0.37, so these two rows enclose HUMAN_CONE. The
    // range limit is exclusive, as 17.9 is found and 18.0 is not.
    const Row rows[] = {
        {"17.9 ahead", ffa, {0, 0, -17.9f}, HUMAN_CONE, 1},
        {"18 ahead is out of range", ffa, {0, 0, -18.0f}, HUMAN_CONE, std::nullopt},
        {"height does not count", ffa, {0, 30, -17.9f}, HUMAN_CONE, 1},
        {"inside the cone", ffa, {8.0f, 0, -10.0f}, HUMAN_CONE, 1},    // dot 0.78
        {"outside the cone", ffa, {10.0f, 0, -4.0f}, HUMAN_CONE, std::nullopt},  // dot 0.37
        {"behind at 0.5 with any direction", ffa, {0, 0, 0.5f}, ANY_DIRECTION, std::nullopt},
        {"team mate", pairs, {0, 0, -2.0f}, ANY_DIRECTION, std::nullopt},
    };
    for (const Row& r : rows) {
        Facts facts = apart();
        facts[0] = {{0, 0, 0}, {0, 0, -1}};
        facts[1].position = r.other;
        const auto got = nearest_opponent(0, r.team, facts, r.min_dot);
        EXPECT_EQ(got ? std::optional<std::size_t>(got->first) : std::nullopt, r.want) << r.name;
    }
    // Equal distances go to the lower seat; a strictly nearer one wins.
    Facts facts = apart();
    // Seats 1 and 2 both lie sqrt(3 * 3 + 4 * 4) = 5 yards away and seat 3 lies at 6. Moving seat
    // 3 to 4.9 lets it win in spite of its higher number.
    facts[0] = {{0, 0, 0}, {0, 0, -1}};
    facts[1].position = {3, 0, -4};
    facts[2].position = {-3, 0, -4};
    facts[3].position = {0, 0, -6};
    EXPECT_EQ(nearest_opponent(0, ffa, facts, ANY_DIRECTION)->first, 1u);
    facts[3].position = {0, 0, -4.9f};
    EXPECT_EQ(nearest_opponent(0, ffa, facts, ANY_DIRECTION)->first, 3u);
    EXPECT_FLOAT_EQ(nearest_opponent(0, ffa, facts, ANY_DIRECTION)->second, 4.9f);
}

// Four floats per slot, in slot order: the active flag as 1 or 0, then x, y and z. Ten slots make
// 40 values. An inactive slot still writes its position, while owner, direction and life are not
// in the list.
TEST(MinigameSnow, BallValuesLayout) {
    BallSlots slots{};
    slots[0] = {.owner = 2, .position = {1, 2, 3}, .direction = {1, 0, 0}, .life = 0.5f, .active = true};
    slots[9] = {.owner = 1, .position = {-4, 5, -6}, .active = false};
    const std::vector<float> v = ball_values(slots);
    ASSERT_EQ(v.size(), 40u);
    EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 4), (std::vector<float>{1, 1, 2, 3}));
    EXPECT_EQ(std::vector<float>(v.end() - 4, v.end()), (std::vector<float>{0, -4, 5, -6}));

    // A follower reads them back and counts the balls that went.
    Snow snow;
    // Slot 0 is active here and in the list, slot 3 only here, so reading the list switches one
    // ball off and returns 1.
    snow.slots[0].active = true;
    snow.slots[3].active = true;
    EXPECT_EQ(mirror_balls(snow, v), 1u);
    EXPECT_EQ(snow.slots[0].position, glm::vec3(1, 2, 3));
    EXPECT_FALSE(snow.slots[3].active);
    EXPECT_EQ(mirror_balls(snow, std::vector<float>(39, 0.0f)), 0u);
    EXPECT_TRUE(snow.slots[0].active) << "a list of the wrong length changes nothing";
}

// A thrower at the origin throwing along -z at a seat `ahead` yards away, with seat 2 `mate` yards
// ahead in between.
struct Lane {
    Snow snow;
    Minigame mg;
    arcade::Arcade arcade;
    Facts facts = apart();
    Sources sources = humans();
    explicit Lane(TeamMode mode) : mg(snowfight(mode)) { facts[0] = {{0, 0, 0}, {0, 0, -1}}; }
    // Writes the press of seat 0 anew on each call, so a press lasts one frame. The throws of the
    // other seats are left alone: a test that sets sources[1].throws has to clear it too.
    PlayEvents frame(bool press = false) {
        sources[0].throws = press;
        return play_snow(snow, mg, arcade, facts, sources, DT);
    }
    // Frames until no ball flies or the limit; collects the hits.
    std::vector<HitEvent> fly(int limit = 120) {
        std::vector<HitEvent> hits;
        // Runs all of the limit with seat 0 not pressing. The default of 120 frames is two
        // seconds, longer than the 18 / 22 s a thrown ball lives.
        for (int i = 0; i < limit; ++i) {
            const PlayEvents e = frame();
            hits.insert(hits.end(), e.hits.begin(), e.hits.end());
        }
        return hits;
    }
};

TEST(MinigameSnow, TeamsDecideWhoIsHit) {
    {
        // Free-for-all: a ball flying through its own thrower never hits it.
        Lane lane(TeamMode::FreeForAll);
        lane.facts[1].position = {0, 0, -8};
        // The ball starts two yards behind its owner and flies towards -z, so it has to cross the
        // origin, where seat 0 stands, before it reaches seat 1 at z = -8.
        lane.snow.slots[0] = {.owner = 0, .position = {0, 1, 2}, .direction = {0, 0, -1}, .life = 1.0f, .active = true};
        const auto hits = lane.fly();
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].seat, 1u);
        EXPECT_EQ(lane.mg.score, (std::array<float, 4>{1, 0, 0, 0}));
    }
    {
        // Two against two: the ball passes seat 3 (the mate) and hits seat 1 behind it.
        Lane lane(TeamMode::TwoVsTwo);
        lane.facts[3].position = {0, 0, -4};
        lane.facts[1].position = {0, 0, -10};
        ASSERT_EQ(lane.frame(true).throws.size(), 1u);
        EXPECT_EQ(lane.snow.slots[0].direction, glm::vec3(0, 0, -1)) << "aimed at the opponent";
        const auto hits = lane.fly();
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].seat, 1u);
    }
}

// Follows one hit through its stop time. The loop ends in the very frame of the hit, which is why
// the timer still holds the full HIT_STOP; the frames after it are counted from there.
TEST(MinigameSnow, HitSeatIsStoppedForItsTimer) {
    Lane lane(TeamMode::FreeForAll);
    lane.facts[1] = {{0, 0, -6}, {0, 0, 1}};
    lane.frame(true);
    // Dropping the cooldown by hand lets the next press through at once. The balls then fly one
    // frame apart, and the second arrives while seat 1 is already stopped.
    lane.snow.cooldown[0] = 0.0f;
    lane.frame(true);  // a second ball right behind the first
    int frames = 0;
    while (lane.snow.hit_timer[1] == 0.0f && frames++ < 60) lane.frame();
    ASSERT_EQ(lane.snow.hit_timer[1], HIT_STOP);
    // Stopped: locked, cannot throw, and the second ball flies through.
    lane.sources[1].throws = true;
    const PlayEvents e = lane.frame();
    EXPECT_TRUE(lane.arcade.seat_lock[1]);
    EXPECT_TRUE(e.throws.empty());
    EXPECT_TRUE(e.hits.empty());
    lane.sources[1].throws = false;
    // With the frame above this makes 31 / 60 = 0.52 s, still inside the 0.6 s stop; the ten
    // frames further down bring it to 0.68 s, past its end.
    EXPECT_TRUE(lane.fly(30).empty());
    EXPECT_EQ(lane.mg.score[0], 1.0f);
    // After 0.6 s the seat moves and throws again.
    lane.fly(10);
    EXPECT_FALSE(lane.arcade.seat_lock[1]);
    lane.sources[1].throws = true;
    EXPECT_EQ(lane.frame().throws.size(), 1u);
}

TEST(MinigameSnow, ThrowAimAndSlots) {
    {
        // Facing away from everyone a human throws straight ahead.
        Lane lane(TeamMode::FreeForAll);
        lane.facts[1].position = {0, 0, 5};
        const PlayEvents e = lane.frame(true);
        ASSERT_EQ(e.throws.size(), 1u);
        EXPECT_EQ(e.throws[0].direction, glm::vec3(0, 0, -1));
        const BallSlot& b = lane.snow.slots[0];
        EXPECT_NEAR(b.position.y, 1.3f, 1e-6f);
        EXPECT_NEAR(b.position.z, -0.8f - BALL_SPEED * DT, 1e-5f);  // started 0.8 ahead, then flew a frame
        // 18 / 22 s is about 0.82 s. The throw happens before the balls are moved, so position and
        // life are both one frame on when play_snow returns.
        EXPECT_FLOAT_EQ(b.life, 18.0f / 22.0f - DT);
        EXPECT_FLOAT_EQ(lane.snow.cooldown[0], THROW_COOLDOWN);
    }
    {
        // With all ten balls flying a press does nothing and starts no cooldown.
        Lane lane(TeamMode::FreeForAll);
        // A life of 5 s and a place far from the seats keep these balls flying, so no slot frees
        // itself by a hit or by running out.
        for (BallSlot& b : lane.snow.slots) b = {.owner = 3, .position = {90, 0, 90}, .life = 5.0f, .active = true};
        EXPECT_TRUE(lane.frame(true).throws.empty());
        EXPECT_EQ(lane.snow.cooldown[0], 0.0f);
        lane.snow.slots[4].active = false;
        lane.frame(true);
        EXPECT_EQ(lane.snow.slots[4].owner, 0u) << "the first free slot";
    }
    {
        // An opponent right in front is hit by the throw's own frame.
        Lane lane(TeamMode::FreeForAll);
        lane.facts[1].position = {0, 0, -0.8f};
        const PlayEvents e = lane.frame(true);
        ASSERT_EQ(e.hits.size(), 1u);
        EXPECT_EQ(e.hits[0].seat, 1u);
        EXPECT_FALSE(lane.snow.slots[0].active);
    }
    {
        // A ball runs out after 18 yards without a splash.
        Lane lane(TeamMode::FreeForAll);
        lane.frame(true);
        EXPECT_TRUE(lane.fly(50).empty());
        EXPECT_FALSE(lane.snow.slots[0].active);
    }
}

TEST(MinigameSnow, BotWithoutOpponentKeepsItsSteering) {
    Lane lane(TeamMode::FreeForAll);
    lane.sources[2].kind = SeatSource::Kind::Bot;
    // A value set beforehand shows that the steering is left alone and not reset to zero.
    lane.arcade.bot_steering[2] = {1, 0, 0};
    const std::uint64_t rng = lane.mg.rng;
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(lane.frame().throws.empty());
    EXPECT_EQ(lane.arcade.bot_steering[2], glm::vec3(1, 0, 0));
    EXPECT_EQ(lane.mg.rng, rng) << "no draws without a target";
    EXPECT_EQ(lane.snow.strafe[2], 0.0f);
}

TEST(MinigameSnow, BotSteeringBands) {
    struct Row {
        float distance;  // to the target along +x
        glm::vec3 own;
        float toward;  // sign of the steering's x
    };
    // At 12 yards the bot closes in, at 7 it goes neither nearer nor farther, at 3 it backs off.
    // Only x is checked, since the steering may also have a part across the line to the target.
    const Row rows[] = {{12.0f, {0, 0, 0}, 1.0f}, {7.0f, {0, 0, 0}, 0.0f}, {3.0f, {0, 0, 0}, -1.0f}};
    for (const Row& r : rows) {
        Lane lane(TeamMode::FreeForAll);
        lane.sources[0].kind = SeatSource::Kind::Bot;
        lane.facts[1].position = {r.distance, 0, 0};
        lane.snow.cooldown[0] = 5.0f;
        lane.frame();
        const glm::vec3 steer = lane.arcade.bot_steering[0];
        if (r.toward == 0.0f) EXPECT_NEAR(steer.x, 0.0f, 1e-6f) << r.distance;
        else EXPECT_GT(steer.x * r.toward, 0.0f) << r.distance;
    }
    // Beyond 10 from the middle it is pulled back inward.
    Lane lane(TeamMode::FreeForAll);
    lane.sources[0].kind = SeatSource::Kind::Bot;
    // The target is 7 yards away along x, the distance that gave no x steering above; the negative
    // z expected here points from 11.5 back to the middle.
    lane.facts[0].position = {0, 0, 11.5f};
    lane.facts[1].position = {7.0f, 0, 11.5f};
    lane.snow.cooldown[0] = 5.0f;
    lane.frame();
    EXPECT_LT(lane.arcade.bot_steering[0].z, 0.0f);
}

std::vector<std::pair<std::size_t, std::size_t>> bot_match(std::uint64_t seed) {
    Lane lane(TeamMode::FreeForAll);
    lane.mg.rng = seed;
    // Default-made sources replace the human ones, so the seats act without presses. They stand 8
    // yards apart along the sides and 11.3 across, all within range of one another.
    lane.sources = Sources{};
    lane.facts = {SeatFacts{{-4, 0, -4}}, SeatFacts{{4, 0, -4}}, SeatFacts{{-4, 0, 4}}, SeatFacts{{4, 0, 4}}};
    // Pairs of a tag and a seat, with 0 for a throw and 1 for a hit. No frame numbers are kept, so
    // two logs are equal when the same events come in the same order.
    std::vector<std::pair<std::size_t, std::size_t>> log;
    for (int i = 0; i < 600; ++i) {
        const PlayEvents e = lane.frame();
        for (const ThrowEvent& t : e.throws) log.push_back({0, t.seat});
        for (const HitEvent& h : e.hits) log.push_back({1, h.seat});
    }
    return log;
}

TEST(MinigameSnow, SameSeedSameEvents) {
    const auto first = bot_match(42);
    EXPECT_GT(first.size(), 10u);
    EXPECT_EQ(bot_match(42), first);
    EXPECT_NE(bot_match(43), first);
}

// The system in a world: ten hidden balls, remote seats, the follower's sounds.
struct World {
    engine::World world;
    explicit World(Minigame mg) {
        world.insert_resource(engine::Time{frame(DT), {}});
        world.insert_resource(std::move(mg));
        world.insert_resource(arcade::Arcade{});
        world.insert_resource(Snow{});
        // The pawns stand 3 yards apart along -z without rotation, which puts seat 1 straight
        // ahead of seat 0. In world::Pawn the name before :: means the namespace, as that lookup
        // ignores the member variable world.
        for (std::size_t s = 0; s < 4; ++s)
            world.spawn(world::Pawn{s}, quorvex_render::units::Unit{},
                        engine::Transform::from_xyz(0.0f, 0.0f, -3.0f * static_cast<float>(s)));
    }
    // Runs just snow_game. No other system moves units, ages splashes or uses up sounds between
    // steps, so what a step leaves behind can be counted later.
    void step() { ASSERT_TRUE(engine::run_once(world, snow_game).ok()); }
    Snow& snow() { return *world.resource_ptr<Snow>(); }
    std::size_t sounds(std::uint32_t kit) { return vakle::minigame::testing::sound_requests(world, kit); }
};

TEST(MinigameSnow, IntroSpawnsTheHiddenBallsOnce) {
    Minigame mg = snowfight();
    mg.phase = PHASE_INTRO;
    World w(std::move(mg));
    w.step();
    w.step();
    ASSERT_EQ(w.snow().balls.size(), BALL_COUNT);
    EXPECT_EQ(w.world.resource_ptr<arcade::Arcade>()->spawned, w.snow().balls);
    EXPECT_EQ(w.world.resource_ptr<arcade::Arcade>()->ring, std::optional<float>(ARENA_RING));
    for (const engine::Entity e : w.snow().balls) {
        EXPECT_EQ(*w.world.get<engine::Visibility>(e), engine::Visibility::Hidden);
        EXPECT_EQ(w.world.get<engine::Transform>(e)->scale, glm::vec3(BALL_SCALE));
    }
}

TEST(MinigameSnow, RemoteSeatThrowsByCounterUntilItGoesStale) {
    for (const bool fresh : {true, false}) {
        Minigame mg = snowfight();
        World w(std::move(mg));
        net::Match match;
        match.leading = true;
        match.me = 1;
        match.seats = {1, 2, 3, 4};
        w.world.resource_ptr<Minigame>()->own_seat = 0;
        for (std::size_t s = 1; s < 4; ++s)
            match.inputs[s].received_at = std::chrono::steady_clock::now() - std::chrono::milliseconds(fresh ? 100 : 1600);
        // Three presses have come in and none is used. The one throw settles all three, as used
        // goes straight to 3, so old presses do not turn into a row of later throws.
        match.inputs[1].presses[PRESS_ACTION] = 3;
        w.world.insert_resource(std::move(match));
        w.step();
        const auto& used = w.world.resource_ptr<net::Match>()->inputs[1].used;
        EXPECT_EQ(used[PRESS_ACTION], fresh ? 3u : 0u);
        // A fresh remote seat throws by its counter and is not steered; a stale one is the bot's.
        const arcade::Arcade& ar = *w.world.resource_ptr<arcade::Arcade>();
        if (fresh) {
            EXPECT_EQ(w.snow().cooldown[1], THROW_COOLDOWN);
            EXPECT_EQ(ar.bot_steering[1], glm::vec3(0.0f));
        } else {
            EXPECT_NE(ar.bot_steering[1], glm::vec3(0.0f));
        }
    }
}

TEST(MinigameSnow, FollowerHearsEveryBallThatGoes) {
    Minigame mg = snowfight();
    mg.follower = true;
    World w(std::move(mg));
    w.step();  // the balls come
    auto* ar = w.world.resource_ptr<arcade::Arcade>();
    BallSlots slots{};
    slots[2] = {.position = {1, 1, 1}, .active = true};
    ar->extra = ball_values(slots);
    w.step();
    EXPECT_EQ(w.sounds(HIT_KIT), 0u);
    EXPECT_EQ(*w.world.get<engine::Visibility>(w.snow().balls[2]), engine::Visibility::Inherited);
    EXPECT_EQ(w.world.get<engine::Transform>(w.snow().balls[2])->translation, glm::vec3(1, 1, 1));
    slots[2].active = false;  // ran out of life: nothing was hit
    ar->extra = ball_values(slots);
    w.step();
    // The list carries just the active flag and the place, so a follower cannot tell a hit from a
    // ball that ran out, and sounds both.
    EXPECT_EQ(w.sounds(HIT_KIT), 1u);
    EXPECT_EQ(*w.world.get<engine::Visibility>(w.snow().balls[2]), engine::Visibility::Hidden);
    EXPECT_TRUE(w.world.resource_ptr<Minigame>()->outbox.empty());
}

TEST(MinigameSnow, HitSplashesKnocksBackAndTellsTheOthers) {
    Minigame mg = snowfight();
    mg.own_seat = 0;
    World w(std::move(mg));
    w.world.insert_resource(engine::ButtonInput<engine::KeyCode>{});
    w.world.resource_ptr<engine::ButtonInput<engine::KeyCode>>()->press(engine::KeyCode::KeyF);
    // Seat 1 stands 3 yards ahead of seat 0; the bots cool down.
    w.snow().cooldown = {0, 5, 5, 5};
    for (int i = 0; i < 12; ++i) {
        w.step();
        // clear() ends the fresh press after the first step while the key stays held, so F counts
        // as one press.
        w.world.resource_ptr<engine::ButtonInput<engine::KeyCode>>()->clear();
    }
    Minigame& m = *w.world.resource_ptr<Minigame>();
    EXPECT_EQ(m.score[0], 1.0f);
    ASSERT_GE(m.outbox.size(), 2u);
    // The order is fixed: the sound gesture of the throw comes first, then its animation gesture.
    EXPECT_EQ(m.outbox[0], (net::Msg{net::msg::Gesture{.seat = 0, .kind = 7, .id = THROW_KIT}}));
    EXPECT_EQ(m.outbox[1], (net::Msg{net::msg::Gesture{.seat = 0, .kind = 2, .id = 0}}));
    EXPECT_EQ(w.sounds(HIT_KIT), 1u);
    std::size_t splashes = 0;
    for (const auto e : w.world.entities())
        if (const auto* t = w.world.get<arcade::Timed>(e)) {
            ++splashes;
            EXPECT_EQ(t->left, SPLASH_LIFE);
        }
    EXPECT_EQ(splashes, 1u);
    // Seat 1 flies off along the throw, locked against steering.
    const auto* unit = [&]() -> const quorvex_render::units::Unit* {
        for (const auto e : w.world.entities())
            if (const auto* p = w.world.get<world::Pawn>(e); p && p->seat == 1)
                return w.world.get<quorvex_render::units::Unit>(e);
        return nullptr;
    }();
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->airborne);
    EXPECT_EQ(unit->air_velocity, glm::vec3(0.0f, 0.0f, -3.0f));
    EXPECT_GE(unit->vertical_speed, 2.0f);
    EXPECT_EQ(unit->air_lock, 0.6f);
}

}  // namespace
}  // namespace vakle::minigame::snow
