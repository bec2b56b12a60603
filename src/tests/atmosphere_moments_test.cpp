// The moments over simulated frames: the baseline, moon, round and finale volleys, the occasion's
// life, the coin bursts and their draws, the developer switches and a new game.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "atmosphere/coins.hpp"
#include "atmosphere/moments.hpp"
#include "atmosphere/random.hpp"
#include "atmosphere_fixture.hpp"
#include "shell_env.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::atmosphere {
namespace {

// Puts one pawn per seat on the board and fixes gold and round before any frame runs, so that the
// first call of the moments system takes these as its baseline. Tests then change the game between
// frames and read the outcome from the resources and the spawned coins.
class MomentsRig : public testing::AtmoRig {
public:
    // The index is the seat.
    std::array<engine::Entity, 4> pawns{};
    MomentsRig() {
        world.insert_resource(dice::CoinLook{});
        for (std::size_t s = 0; s < 4; ++s) {
            engine::GlobalTransform at;
            // Column 3 of the matrix is the position. The pawns stand 10 apart along x, so the
            // place of a burst tells which pawn it came from.
            at.matrix[3] = glm::vec4(10.0f * float(s), 2.0f, 0.0f, 1.0f);
            pawns[s] = world.spawn(world::Pawn{s}, at, engine::Visibility::Visible);
        }
        for (auto& p : game().rules.players) p.gold = 10;
        game().rules.round = 3;
    }
    // The clock moves before the system runs, so a launch time is measured from the new elapsed
    // time. The step of 0.125 s is exact in binary, and sums of it stay exact.
    void frame(double dt = 0.125) {
        step(dt);
        run(&atmosphere::moments);
    }
    // The count is rounded to whole frames: 3.0 s gives 24 of them, and 0 s gives none.
    void frames(double seconds, double dt = 0.125) {
        for (int i = 0, n = int(std::lround(seconds / dt)); i < n; ++i) frame(dt);
    }
    // A purchase is one more entry in the stage's list. Entries are not removed here, so the
    // system has to tell new ones from those it has already seen.
    void buy() { stage().moments.push_back("bought"); }
    // Returns copies, so a later frame does not change what a test holds.
    std::vector<BurstCoin> coins() {
        std::vector<BurstCoin> out;
        for (engine::Entity e : all<BurstCoin>()) out.push_back(*world.get<BurstCoin>(e));
        return out;
    }
};

TEST(Moments, TheFirstFrameCelebratesNothing) {
    MomentsRig rig;
    // Both the purchase and the ranking are there before the first frame. They belong to the
    // baseline and must not set off a volley or a swell.
    rig.buy();
    rig.stage().final_ranking = std::vector<show::Seat>{0, 1, 2, 3};
    rig.frame();
    EXPECT_TRUE(rig.moments().launches.empty());
    EXPECT_EQ(rig.moments().pending, Occasion::None);
    EXPECT_TRUE(rig.coins().empty());
    EXPECT_FALSE(rig.sound().swell.has_value());
    EXPECT_TRUE(rig.moments().primed);
}

TEST(Moments, AMoonBoughtDuringAGroundWaitSwellsAtOnceAndFiresWhenClear) {
    world::fixtures::CaughtLog log;
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "cleared after 12 s" : "cleared soon");
        MomentsRig rig;
        rig.frame();
        // The wait holds the volley back but not the music: the swell starts in the frame of the
        // purchase while the occasion stays pending.
        rig.stage().begin_wait.first = true;
        rig.buy();
        rig.frame();
        EXPECT_EQ(rig.sound().swell, std::optional<float>(0.0f));
        EXPECT_EQ(rig.moments().pending, Occasion::Moon);
        EXPECT_TRUE(rig.moments().launches.empty());
        // 12.25 s are 98 frames, past the 12 s an occasion lives; 3.0 s are 24 frames, well within
        // it.
        rig.frames(late ? 12.25 : 3.0);
        rig.stage().begin_wait.first = false;
        // Copied before the frame that fires, so the test can repeat the system's draws from the
        // same start.
        std::uint64_t state = rig.moments().random_state;
        rig.frame();
        if (late) {
            EXPECT_TRUE(rig.moments().launches.empty());
            EXPECT_EQ(rig.moments().pending, Occasion::None);
            continue;
        }
        ASSERT_EQ(rig.moments().launches.size(), 3u);
        const float now = static_cast<float>(rig.elapsed);
        for (std::uint64_t i = 0; i < 3; ++i) {
            EXPECT_EQ(rig.moments().launches[i].rocket, i);
            // The rockets of a volley leave 0.8 s apart, each delayed by up to 0.15 s from a draw
            // of its own. Rocket 2 therefore leaves 1.6 to 1.75 s after the frame.
            EXPECT_NEAR(rig.moments().launches[i].at, now + float(i) * 0.8f + 0.15f * next_unit(state), 1e-4f);
        }
        // Equal states prove that the volley used exactly three draws.
        EXPECT_EQ(rig.moments().random_state, state);
    }
    // The log spans both passes: each swells, but only the pass that cleared in time fires.
    EXPECT_EQ(log.count("atmosphere: a moon bought, the music swells"), 2u);
    EXPECT_EQ(log.count("atmosphere: fireworks for Moon"), 1u);
}

TEST(Moments, OccasionsDuringAMinigameAreDroppedAfterTwelveSeconds) {
    for (const double held : {11.0, 12.5}) {
        SCOPED_TRACE(held);
        MomentsRig rig;
        rig.frame();
        // The mere presence of the Minigame resource holds the volley back, and removing it lets
        // the next frame fire.
        rig.world.insert_resource(minigame::Minigame{});
        rig.game().rules.round = 4;
        rig.frame();
        EXPECT_EQ(rig.moments().pending, Occasion::Round);
        rig.frames(held);
        rig.world.remove_resource<minigame::Minigame>();
        rig.frame();
        EXPECT_EQ(rig.moments().launches.size(), held < 12.0 ? 2u : 0u);
    }
}

TEST(Moments, VolleysQueueAfterTheLastEntryAndTheLaterOccasionWins) {
    MomentsRig rig;
    rig.frame();
    rig.buy();
    rig.game().rules.round = 4;  // the same frame: Round wins over Moon
    rig.frame();
    // Two launches are a round's volley and three would be a moon's. Only one occasion can be
    // pending, so the moon's volley is lost and not queued.
    ASSERT_EQ(rig.moments().launches.size(), 2u);
    const float last = rig.moments().launches.back().at;
    rig.frame();
    rig.buy();
    rig.frame();
    ASSERT_EQ(rig.moments().launches.size(), 5u);
    // The new volley is appended behind the last entry, while its rocket numbers start again at 0.
    EXPECT_GE(rig.moments().launches[2].at, last);
    EXPECT_EQ(rig.moments().launches[2].rocket, 0u);
}

// The finale has eight rockets. The cut releases them at once; without a podium a wait of 6 s
// does; with a podium the wait alone is not enough, an event has to come as well.
TEST(Moments, FinaleWaitsForTheCutOrThePodium) {
    struct Case {
        const char* name;
        bool cut;
        bool podium_ready;
        bool event;
        double wait;
        std::size_t launches;
    };
    const Case cases[] = {
        {"cut at once", true, false, false, 0.0, 8},
        {"no podium after 6 s", false, false, false, 6.25, 8},
        {"no podium before 6 s", false, false, false, 5.75, 0},
        {"podium without an event", false, true, false, 6.25, 0},
        {"podium with an event", false, true, true, 6.25, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MomentsRig rig;
        rig.frame();
        rig.cut().podium = c.cut;
        if (c.podium_ready) {
            rig.podium().centre = glm::vec3(0.0f, 20.0f, 0.0f);
            rig.podium().clock = 3.0f;
        }
        if (c.event) rig.stage().steps.push_back(show::step::Pause{});
        // Set after the baseline frame, so the ranking counts as new. In the first frame it would
        // be ignored.
        rig.stage().final_ranking = std::vector<show::Seat>{1, 0, 2, 3};
        rig.frame();
        rig.frames(c.wait);
        EXPECT_EQ(rig.moments().launches.size(), c.launches);
        if (c.launches) {
            // Eight rockets span seven gaps of 1 s. Each end may be delayed by up to 0.15 s, hence
            // the tolerance of 0.16.
            EXPECT_NEAR(rig.moments().launches[7].at - rig.moments().launches[0].at, 7.0f, 0.16f);
        }
    }
}

TEST(Moments, CoinBurstSizes) {
    // Left the gold gained, right the coins. The rows fit 6 + 2 per gold up to 26: 1 gives 8, 7
    // gives 20, 10 gives 26. A gain of 40 still bursts, 41 does not.
    const std::uint32_t cases[][2] = {{1, 8}, {7, 20}, {10, 26}, {40, 26}, {41, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        MomentsRig rig;
        rig.frame();
        rig.game().rules.players[2].gold += c[0];
        rig.frame();
        EXPECT_EQ(rig.coins().size(), c[1]);
        if (c[1]) {
            EXPECT_EQ(burst_size(c[0]), c[1]);
        }
    }
}

TEST(Moments, CoinsDrawTheTurnThenFiveUnitsPerCoin) {
    MomentsRig rig;
    rig.frame();
    // Seat 1 now has a hidden pawn and a second one with Inherited visibility at another place.
    // The burst has to start from the second.
    rig.world.insert(rig.pawns[1], engine::Visibility::Hidden);
    rig.world.spawn(world::Pawn{1}, engine::GlobalTransform{glm::translate(glm::mat4(1.0f), glm::vec3(5, 1, 7))},
                    engine::Visibility::Inherited);
    rig.game().rules.players[1].gold += 1;
    std::uint64_t state = rig.moments().random_state;
    rig.frame();
    ASSERT_EQ(rig.coins().size(), 8u);
    constexpr float TAU = 2.0f * std::numbers::pi_v<float>;
    // The first unit turns the whole ring of coins. After it each coin takes five, in the order
    // angle, speed, lift, spin about x, spin about z; any other order changes every coin that
    // follows.
    const float u0 = next_unit(state);
    std::vector<BurstCoin> expected;
    for (int i = 0; i < 8; ++i) {
        float u[5];
        for (float& x : u) x = next_unit(state);
        const float a = float(i) * TAU / 8.0f + TAU * u0 + 0.3f * u[0];
        const float v = 1.0f + 1.6f * u[1];
        BurstCoin c;
        c.velocity = {std::cos(a) * v, 5.2f + 2.4f * u[2], std::sin(a) * v};
        c.spin = {5.0f + 6.0f * u[3], 2.0f, 4.0f + 6.0f * u[4]};
        // The coins start one after the other: coin 4 begins at age -0.06 and so waits 0.06 s
        // before it shows.
        c.age = -0.12f * float(i) / 8.0f;
        expected.push_back(c);
    }
    std::vector<engine::Entity> coins = rig.all<BurstCoin>();
    // Coins are compared by index, so this relies on the query giving them in the order they were
    // spawned.
    for (std::size_t i = 0; i < coins.size(); ++i) {
        const BurstCoin& got = *rig.world.get<BurstCoin>(coins[i]);
        const BurstCoin& want = expected[i];
        EXPECT_NEAR(glm::distance(got.velocity, want.velocity), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(glm::distance(got.spin, want.spin), 0.0f, 1e-5f) << i;
        EXPECT_FLOAT_EQ(got.age, want.age) << i;
        // The floor is 0.05 above the height of the pawn, which stands at 1.
        EXPECT_FLOAT_EQ(got.floor, 1.05f);
        const engine::Transform& t = *rig.world.get<engine::Transform>(coins[i]);
        EXPECT_EQ(t.translation, glm::vec3(5.0f, 1.7f, 7.0f));  // the visible pawn, 0.7 up
        EXPECT_EQ(t.scale, glm::vec3(0.0f));
    }
    EXPECT_EQ(rig.moments().random_state, state);
}

TEST(Moments, DeveloperSwitches) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_DEV_FIREWORKS", "1").unset("VAKLE_DEV_COINS");
    {
        MomentsRig rig;
        rig.progress().game_begun = false;  // the board is ready: allowed with the switch
        rig.frame();
        // The switch fires even in the baseline frame, which otherwise celebrates nothing.
        EXPECT_EQ(rig.moments().launches.size(), 3u);
        rig.frames(2.5);
        EXPECT_EQ(rig.moments().launches.size(), 3u);  // the list is not empty yet
        rig.moments().launches.clear();
        rig.frame();
        EXPECT_EQ(rig.moments().launches.size(), 3u);
    }
    env.unset("VAKLE_DEV_FIREWORKS").set("VAKLE_DEV_COINS", "1");
    {
        MomentsRig rig;
        rig.stage().focus = 3;
        rig.frame();
        EXPECT_EQ(rig.coins().size(), 16u);
        // 2.875 s are 23 frames; the frame after them completes 3 s since the first burst and
        // brings the next 16. No system that flies or removes coins runs here, so the counts add
        // up.
        rig.frames(2.875);
        EXPECT_EQ(rig.coins().size(), 16u);
        rig.frame();
        EXPECT_EQ(rig.coins().size(), 32u);
    }
}

TEST(Moments, ANewGameRePrimes) {
    MomentsRig rig;
    rig.stage().clock = 50.0f;
    rig.frame();
    rig.buy();
    rig.frame();
    ASSERT_FALSE(rig.moments().launches.empty());
    rig.game().rules.round = 9;
    // A stage clock that falls from 50 to 0.5 is the sign of a new game: the queue is emptied and
    // the baseline taken again.
    rig.stage().clock = 0.5f;  // back to a start
    // With the wait set, a round change taken for an occasion would stay pending and show below.
    // None therefore means that it was never noted.
    rig.stage().begin_wait.first = true;
    rig.frame();
    EXPECT_TRUE(rig.moments().launches.empty());
    EXPECT_EQ(rig.moments().pending, Occasion::None);
    EXPECT_EQ(rig.moments().round_seen, 9u);
    // The list of purchases still holds its entry, so the new baseline counts it as seen.
    EXPECT_EQ(rig.moments().bought_seen, 1u);
}

}  // namespace
}  // namespace vakle::atmosphere
