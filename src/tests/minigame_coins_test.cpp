/*
 * Exercises a game of falling coins, piles and bombs, from its single rules up to the whole system
 * in an engine world. The first tests call the game's functions directly on a Coins state and
 * compare the results with values worked out by hand. Later ones use the World helper, which runs
 * coin_game frame by frame on the same state held as resources. Time moves in steps of DT, and a
 * drop lands once its fall time has run out. Random choices come from the seed in Minigame::rng,
 * so a fixed seed allows exact comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/ecs.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/coins/coins.hpp"
#include "minigame/control.hpp"
#include "minigame_fixture.hpp"
#include "minigame_frames.hpp"
#include "quorvex_render/audio.hpp"

namespace vakle::minigame::coins {
namespace {

// One frame at 60 per second. A fall or drop timer set to DT / 2 therefore runs out within the
// next call.
constexpr float DT = 1.0f / 60.0f;
using Pawns = std::array<glm::vec3, 4>;

// A match already in play around the origin, with a fixed seed so that its draws repeat from run
// to run. The four bots get different horizons; BotTargets overwrites them with equal ones, so
// that there the seats differ by position alone.
Minigame shower() {
    Minigame mg = vakle::minigame::testing::minigame_at_origin(MgKind::Muenzen);
    mg.teams.clear();
    mg.middle = {0.0f, 0.0f, 0.0f};
    mg.phase = PHASE_PLAY;
    mg.rng = 9;
    mg.bot_horizon = {0.2f, 0.4f, 0.6f, 0.8f};
    return mg;
}

// Everyone far from the middle.
Pawns away() { return {glm::vec3{40, 0, 40}, glm::vec3{-40, 0, 40}, glm::vec3{40, 0, -40}, glm::vec3{-40, 0, -40}}; }

// The distance is taken in 3-D and must be strictly below 1.7. The jumper at (0.5, 3, 0) is
// sqrt(0.25 + 9) = 3.04 away and loses to seat 1 at 1.0, although its flat distance of 0.5 is the
// smaller one.
TEST(MinigameCoins, Catcher) {
    struct Row {
        const char* name;
        glm::vec3 a, b;  // seats 0 and 1; the coin lands at the origin
        std::optional<std::size_t> want;
    };
    const Row rows[] = {
        {"exactly 1.7 does not catch", {1.7f, 0, 0}, {40, 0, 0}, std::nullopt},
        {"1.69 catches", {1.69f, 0, 0}, {40, 0, 0}, 0},
        {"a jumper above the ring is farther in 3-D", {0.5f, 3.0f, 0}, {0, 0, 1.0f}, 1},
        {"equal distances: the lower seat", {0, 0, 1.0f}, {1.0f, 0, 0}, 0},
    };
    for (const Row& r : rows) {
        // Seats 2 and 3 stay about 56.6 from the origin (40 on both axes), so the row is decided
        // between a and b.
        Pawns pawns = away();
        pawns[0] = r.a;
        pawns[1] = r.b;
        EXPECT_EQ(catcher({0, 0, 0}, pawns), r.want) << r.name;
    }
}

// One slot landing at the origin this frame.
PlayEvents land(std::uint8_t kind, Pawns pawns, Minigame& mg, arcade::Arcade& ar) {
    // The slot has half a frame left to fall, so this single call lands it. The drop timer of 5 s
    // keeps a new drop from appearing in the same call and using up random numbers.
    Coins coins;
    coins.drop_timer = 5.0f;
    coins.slots[3] = {{0, 0, 0}, DT / 2, kind, true};
    return play_coins(coins, mg, ar, pawns, nullptr, DT);
}

TEST(MinigameCoins, LandingScores) {
    struct Row {
        const char* name;
        std::uint8_t kind;
        glm::vec3 a, b;
        std::array<float, 4> before, after;
    };
    // A coin gives 1 point and a pile 3. A bomb takes 2 points from a seat strictly closer than
    // 3.2: at 3.19 the score goes from 5 to 3, at exactly 3.2 it stays 5. In the last row 1 - 2 is
    // held at 0.
    const Row rows[] = {
        {"coin", COIN, {1, 0, 0}, {40, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"pile", PILE, {40, 0, 0}, {0, 0, 1}, {0, 0, 0, 0}, {0, 3, 0, 0}},
        {"nobody near: lost", COIN, {2, 0, 0}, {40, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"bomb at 3.19 and 3.2", BOMB, {3.19f, 0, 0}, {0, 0, 3.2f}, {5, 5, 0, 0}, {3, 5, 0, 0}},
        {"bomb never below 0", BOMB, {1, 0, 0}, {0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        Minigame mg = shower();
        mg.score = r.before;
        arcade::Arcade ar;
        Pawns pawns = away();
        pawns[0] = r.a;
        pawns[1] = r.b;
        const PlayEvents e = land(r.kind, pawns, mg, ar);
        EXPECT_EQ(mg.score, r.after) << r.name;
        // A landed bomb is reported as one blast, whether it costs one seat points or reaches two.
        EXPECT_EQ(e.blasts.size(), r.kind == BOMB ? 1u : 0u) << r.name;
    }
}

// Replays the expected draws on a copy of the seed and compares them with what play_coins did. The
// order of the draws is part of the contract: swapping two of them would change the drops that a
// given seed produces.
TEST(MinigameCoins, DropsComeOnTheirTimerAndSkipWhenFull) {
    Minigame mg = shower();
    mg.timer = 10.0f;
    arcade::Arcade ar;
    Coins coins;
    coins.drop_timer = DT / 2;
    // The drop is drawn as: angle, radius, kind.
    std::uint64_t rng = mg.rng;
    // Hundredths of a radian, 0 to 6.27, which is just short of a full turn.
    const float a = static_cast<float>(draw(rng) % 628) / 100.0f;
    // The square root spreads the drops evenly over the disc's area instead of crowding them at
    // the centre. A draw of 250 gives sqrt(0.25) * 13 = 6.5; the largest, 999, stays just under
    // 13.
    const float d = std::sqrt(static_cast<float>(draw(rng) % 1000) / 1000.0f) * 13.0f;
    const std::uint64_t r = draw(rng) % 100;
    play_coins(coins, mg, ar, away(), nullptr, DT);
    // Equal states show that the call took these three draws and no further one.
    EXPECT_EQ(mg.rng, rng);
    // The pause between drops shortens as the match goes on: 0.47 s at 10 s here, 0.24 s at 50 s
    // below.
    EXPECT_FLOAT_EQ(coins.drop_timer, 0.55f - 0.08f);
    const DropSlot& s = coins.slots[0];
    EXPECT_TRUE(s.active);
    EXPECT_NEAR(s.position.x, std::cos(a) * d, 1e-5f);
    EXPECT_NEAR(s.position.z, std::sin(a) * d, 1e-5f);
    EXPECT_EQ(s.position.y, 0.0f) << "no ground: the middle's height";
    EXPECT_EQ(s.kind, r < 16 ? BOMB : r < 30 ? PILE : COIN);  // floor(10 + 0.6 * 10) = 16
    // A new drop already falls during the frame in which it appears, hence one DT less than the
    // full time.
    EXPECT_FLOAT_EQ(s.fall, FALL_TIME - DT);
    // The published state is 14 slots of 6 floats each, as PartValuesLayout spells out.
    EXPECT_EQ(ar.extra.size(), 84u);

    // All fourteen in the air: the timer restarts, nothing is drawn.
    for (DropSlot& slot : coins.slots) slot = {{0, 0, 0}, 1.0f, COIN, true};
    // The timer runs out again, but with no free slot it must restart without touching the seed.
    coins.drop_timer = DT / 2;
    mg.timer = 50.0f;
    const std::uint64_t before = mg.rng;
    play_coins(coins, mg, ar, away(), nullptr, DT);
    EXPECT_EQ(mg.rng, before);
    EXPECT_FLOAT_EQ(coins.drop_timer, 0.24f);
}

// Six floats per slot, in the order active, kind, x, y, z, fall. An inactive slot is written out
// with its old values too, so a slot's place in the list is fixed by its index.
TEST(MinigameCoins, PartValuesLayout) {
    DropSlots slots{};
    slots[0] = {{1, 2, 3}, 0.75f, PILE, true};
    slots[13] = {{-1, -2, -3}, 0.0f, BOMB, false};
    const std::vector<float> v = part_values(slots);
    ASSERT_EQ(v.size(), 84u);
    EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 6), (std::vector<float>{1, 1, 1, 2, 3, 0.75f}));
    EXPECT_EQ(std::vector<float>(v.end() - 6, v.end()), (std::vector<float>{0, 2, -1, -2, -3, 0}));

    // A follower reads them back, keeps falling and tells when a bomb went.
    Coins coins;
    EXPECT_TRUE(mirror_drops(coins, {}, DT).empty());
    EXPECT_FALSE(coins.slots[0].active) << "before the first snapshot nothing shows";
    // The bomb has to be seen in the air first; its explosion is told by the change from active to
    // inactive between two snapshots.
    slots[13].active = true;
    mirror_drops(coins, part_values(slots), DT);
    EXPECT_FLOAT_EQ(coins.slots[0].fall, 0.75f - DT);
    // An empty list means no new snapshot. The follower then keeps counting down from its own last
    // value, so the fall has lost two DT by now.
    mirror_drops(coins, {}, DT);
    EXPECT_FLOAT_EQ(coins.slots[0].fall, 0.75f - 2 * DT);
    slots[13].active = false;
    const auto gone = mirror_drops(coins, part_values(slots), DT);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0], glm::vec3(-1, -2, -3));
}

// A target's cost is the distance, plus 5 if another seat has already chosen it, minus 6 for a
// pile; the cheapest one within reach wins. Seats choose in turn, so seat 0's choice of slot 0 is
// what pushes seat 1 on to slot 1, sqrt(1 + 4.5 * 4.5) = 4.6 away.
TEST(MinigameCoins, BotTargets) {
    Minigame mg = shower();
    mg.bot_horizon = {1.0f, 1.0f, 1.0f, 1.0f};
    arcade::Arcade ar;
    Coins coins;
    coins.slots[0] = {{0, 0, 0}, 1.0f, COIN, true};
    coins.slots[1] = {{0, 0, 4.5f}, 1.0f, COIN, true};
    Pawns pawns = away();
    pawns[0] = {-0.5f, 0, 0};
    pawns[1] = {1.0f, 0, 0};
    steer_bots(coins, mg, ar, pawns);
    EXPECT_EQ(coins.targets[0], std::optional<std::size_t>(0));
    // Seat 1: slot 0 costs 1 + 5 (seat 0's), slot 1 costs 4.6.
    EXPECT_EQ(coins.targets[1], std::optional<std::size_t>(1));
    EXPECT_GT(ar.bot_steering[1].z, 0.0f);
    EXPECT_EQ(ar.bot_steering[0], glm::vec3(0.0f)) << "within 0.8 it stands";
    EXPECT_EQ(coins.targets[2], std::nullopt) << "out of reach";

    // A target that can no longer be reached is given up that frame; a pile is worth 6 yards.
    coins.slots[1].fall = 0.3f;  // reach 3.4 < 4.6
    coins.slots[2] = {{7.0f, 0, 0}, 1.0f, PILE, true};
    steer_bots(coins, mg, ar, pawns);
    EXPECT_EQ(coins.targets[1], std::optional<std::size_t>(2));  // 6 - 6 = 0 against slot 0's 6

    // A bomb about to land within 4.2 is fled.
    coins.slots[5] = {{-1.0f, 0, 0}, 0.5f, BOMB, true};
    steer_bots(coins, mg, ar, pawns);
    // The bomb lies at x = -1 and seat 0 at -0.5, so fleeing means +x, at full speed.
    EXPECT_GT(ar.bot_steering[0].x, 0.0f);
    EXPECT_NEAR(glm::length(ar.bot_steering[0]), 1.0f, 1e-5f);
}

// Plays 1200 frames, 20 s, with pawns moved by their bots' steering at 8.5 per second. The log
// holds events in order: the seat for a catch, -1 for a lost drop, 100 plus the number of seats
// hit for a blast. These ranges don't overlap, so two different kinds of event can't look alike.
// The final scores come last.
std::vector<float> bot_match(std::uint64_t seed) {
    Minigame mg = shower();
    mg.rng = seed;
    arcade::Arcade ar;
    Coins coins;
    coins.drop_timer = FIRST_DROP;
    Pawns pawns{glm::vec3{-3, 0, 0}, glm::vec3{3, 0, 0}, glm::vec3{0, 0, 3}, glm::vec3{0, 0, -3}};
    std::vector<float> log;
    for (int i = 0; i < 1200; ++i) {
        mg.timer += DT;
        const PlayEvents e = play_coins(coins, mg, ar, pawns, nullptr, DT);
        for (std::size_t s = 0; s < 4; ++s) pawns[s] += ar.bot_steering[s] * 8.5f * DT;
        for (const Catch& c : e.catches) log.push_back(c.seat ? static_cast<float>(*c.seat) : -1.0f);
        for (const Blast& b : e.blasts) log.push_back(100.0f + static_cast<float>(b.seats.size()));
    }
    log.insert(log.end(), mg.score.begin(), mg.score.end());
    return log;
}

TEST(MinigameCoins, SameSeedSameEvents) {
    const auto first = bot_match(3);
    // Four entries are the scores, so this asks for more than 26 events. Without it, two nearly
    // empty logs would pass as equal.
    EXPECT_GT(first.size(), 30u);
    EXPECT_EQ(bot_match(3), first);
    EXPECT_NE(bot_match(4), first);
}

TEST(MinigameCoins, RingMeshAndMaterials) {
    const engine::render::Mesh mesh = ring_mesh();
    // 32 segments, each made of two triangles with three indices.
    EXPECT_EQ(mesh.indices().size(), 32u * 6u);
    const auto positions = mesh.vec3_values(engine::render::ATTRIBUTE_POSITION);
    ASSERT_FALSE(positions.empty());
    for (const glm::vec3& p : positions) {
        const float r = std::hypot(p.x, p.y);
        // The ring is flat in the xy plane, and a vertex lies either on the inner circle of 1.1 or
        // on the outer one of 1.5.
        EXPECT_TRUE(std::abs(r - 1.1f) < 1e-5f || std::abs(r - 1.5f) < 1e-5f) << r;
        EXPECT_EQ(p.z, 0.0f);
    }
    const engine::render::StandardMaterial gold = ring_material(255, 198, 58);
    EXPECT_NEAR(gold.base_color.a, 210.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(gold.base_color.g, 0.5647f, 1e-3f);  // sRGB 198 in linear
    EXPECT_NEAR(gold.emissive.g, gold.base_color.g * 1.2f, 1e-6f);
    EXPECT_EQ(gold.alpha_mode, engine::render::AlphaMode::blend());
}

// The system in a world: set-up, the bomb's blast and the follower's explosion.
struct World {
    engine::World world;
    explicit World(Minigame mg) {
        world.insert_resource(engine::Time{frame(DT), {}});
        world.insert_resource(std::move(mg));
        world.insert_resource(arcade::Arcade{});
        world.insert_resource(Coins{});
    }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves step but not the
    // calling test.
    void step() { ASSERT_TRUE(engine::run_once(world, coin_game).ok()); }
    Coins& coins() {
        Coins* coins = world.resource_ptr<Coins>();
        // A fatal assertion can't be used in a function that returns a reference, so a missing
        // resource throws and gtest reports the test as failed.
        if (!coins) throw std::logic_error("the coins game's state is gone");
        return *coins;
    }
    // Counts the entities with a Timed component and expects their full lifetime, so it has to be
    // called before anything ages them.
    std::size_t explosions() {
        std::size_t n = 0;
        for (const auto e : world.entities())
            if (const auto* t = world.get<arcade::Timed>(e)) {
                ++n;
                EXPECT_EQ(t->left, EXPLOSION_LIFE);
            }
        return n;
    }
};

TEST(MinigameCoins, SetUpMakesFiftySixHiddenParts) {
    Minigame mg = shower();
    mg.phase = PHASE_INTRO;
    World w(std::move(mg));
    w.step();
    // The second step shows that set-up happens once: the part count below would otherwise double.
    w.step();
    EXPECT_EQ(w.coins().rings.size(), SLOT_COUNT);
    EXPECT_EQ(w.coins().models.size(), SLOT_COUNT);
    // 14 slots with a ring and three models each, one model per kind.
    EXPECT_EQ(w.world.resource_ptr<arcade::Arcade>()->spawned.size(), 56u);
    EXPECT_FLOAT_EQ(w.coins().drop_timer, FIRST_DROP) << "nothing drops before play";
    for (const engine::Entity e : w.world.resource_ptr<arcade::Arcade>()->spawned)
        EXPECT_EQ(*w.world.get<engine::Visibility>(e), engine::Visibility::Hidden);
    EXPECT_EQ(w.world.get<engine::Transform>(w.coins().models[0][COIN])->scale, glm::vec3(1.3f));
}

// Seats 0 and 1 stand 2 and 1 from the bomb, inside its radius of 3.2; the other two stand 10
// away. The push is 6 along the flat direction away from the bomb and 5 upwards, whatever the
// distance.
TEST(MinigameCoins, BombBlastsPawnsAwayAndTellsTheOthers) {
    World w(shower());
    std::array<engine::Entity, 4> pawns{};
    const Pawns at{glm::vec3{2, 0, 0}, glm::vec3{0, 0, -1}, glm::vec3{10, 0, 0}, glm::vec3{-10, 0, 0}};
    for (std::size_t s = 0; s < 4; ++s)
        pawns[s] = w.world.spawn(world::Pawn{s}, quorvex_render::units::Unit{}, engine::Transform::from_translation(at[s]));
    // Set-up runs in this step, so the timer and slot written afterwards are what the next step
    // works on.
    w.step();
    w.coins().drop_timer = 5.0f;
    w.coins().slots[2] = {{0, 0, 0}, DT / 2, BOMB, true};
    w.step();
    EXPECT_EQ(w.explosions(), 1u);
    const auto& outbox = w.world.resource_ptr<Minigame>()->outbox;
    // One message goes out for the bomb, not one per pawn hit.
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0], (net::Msg{net::msg::Gesture{.seat = 0, .kind = 7, .id = BOMB_KIT}}));
    const auto* u0 = w.world.get<quorvex_render::units::Unit>(pawns[0]);
    EXPECT_TRUE(u0->airborne);
    EXPECT_EQ(u0->air_velocity, glm::vec3(6, 0, 0));
    EXPECT_EQ(u0->vertical_speed, 5.0f);
    EXPECT_EQ(w.world.get<quorvex_render::units::Unit>(pawns[1])->air_velocity, glm::vec3(0, 0, -6));
    EXPECT_FALSE(w.world.get<quorvex_render::units::Unit>(pawns[2])->airborne);
}

// The sounds of one frame's landings go out in slot order, for this game and the following ones.
TEST(MinigameCoins, SoundsOfOneFrameInSlotOrder) {
    struct Landing {
        std::size_t slot;
        std::uint8_t kind;
        glm::vec3 at;
    };
    struct Case {
        const char* name;
        std::vector<Landing> landings;
        std::vector<std::uint32_t> kits;
    };
    // The single pawn stands on the caught spot. The bomb lands 20 away from it, so it neither
    // moves the pawn nor changes who catches.
    const glm::vec3 caught{10, 0, 0}, lost{0, 0, 30}, bomb{-10, 0, 0};
    const Case cases[] = {
        {"a catch before a bomb", {{0, COIN, caught}, {5, BOMB, bomb}}, {CATCH_KIT, BOMB_KIT}},
        {"a bomb before a catch", {{1, BOMB, bomb}, {6, PILE, caught}}, {BOMB_KIT, CATCH_KIT}},
        {"a lost coin is silent", {{2, COIN, lost}, {3, BOMB, bomb}, {4, COIN, caught}}, {BOMB_KIT, CATCH_KIT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w(shower());
        w.world.spawn(world::Pawn{0}, quorvex_render::units::Unit{}, engine::Transform::from_translation(caught));
        w.step();
        w.coins().drop_timer = 5.0f;
        for (const Landing& l : c.landings) w.coins().slots[l.slot] = {l.at, DT / 2, l.kind, true};
        w.step();
        std::vector<std::uint32_t> kits;
        // Kind 7 gestures carry a sound kit in their id; other messages are left out of the
        // comparison.
        for (const net::Msg& m : w.world.resource_ptr<Minigame>()->outbox)
            if (const auto* g = std::get_if<net::msg::Gesture>(&m.value); g && g->kind == 7) kits.push_back(g->id);
        EXPECT_EQ(kits, c.kits);
        std::vector<std::uint32_t> played;
        for (const engine::Entity e : w.world.entities())
            if (const auto* sound = w.world.get<quorvex_render::audio::PlaySound>(e)) played.push_back(sound->kit);
        EXPECT_EQ(played, c.kits) << "the one-shot requests, in spawn order";
    }
}

// A follower takes the slots from Arcade::extra instead of deciding landings itself. When the
// bomb's slot turns inactive it shows the explosion, but it sends nothing and changes no score,
// since the leader already does both.
TEST(MinigameCoins, FollowerShowsTheExplosionOnly) {
    Minigame mg = shower();
    mg.follower = true;
    World w(std::move(mg));
    w.step();
    DropSlots slots{};
    slots[4] = {{1, 0, 1}, 0.2f, BOMB, true};
    w.world.resource_ptr<arcade::Arcade>()->extra = part_values(slots);
    w.step();
    EXPECT_EQ(*w.world.get<engine::Visibility>(w.coins().rings[4]), engine::Visibility::Inherited);
    EXPECT_EQ(*w.world.get<engine::Visibility>(w.coins().models[4][BOMB]), engine::Visibility::Inherited);
    EXPECT_EQ(*w.world.get<engine::Visibility>(w.coins().models[4][COIN]), engine::Visibility::Hidden);
    slots[4].active = false;
    w.world.resource_ptr<arcade::Arcade>()->extra = part_values(slots);
    w.step();
    EXPECT_EQ(w.explosions(), 1u);
    EXPECT_TRUE(w.world.resource_ptr<Minigame>()->outbox.empty());
    EXPECT_EQ(w.world.resource_ptr<Minigame>()->score, (std::array<float, 4>{}));
}

}  // namespace
}  // namespace vakle::minigame::coins
