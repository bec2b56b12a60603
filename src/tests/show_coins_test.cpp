/*
 * Checks the flight of a stolen coin: fly_coin adds the time step to the coin's age, places,
 * scales and turns its transform, and returns false once the flight is over. The system fly_coins
 * does this with the frame clock and despawns finished coins.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "show/coins.hpp"
#include "vec_expect.hpp"

namespace vakle::show {
namespace {

constexpr glm::vec3 FROM{0.0f, 0.0f, 0.0f}, VIA{2.0f, 4.0f, 0.0f}, TO{4.0f, 0.0f, 2.0f};

using vakle::testing::expect_near;

TEST(ShowCoins, FlightAlongTheCurve) {
    struct Row {
        float age_after;
        glm::vec3 at;
        float scale;
    };
    // The path is a quadratic curve: halfway the weights are 0.25, 0.5 and 0.25, which gives (2,
    // 2, 0.5). The scale is 8 times the nearer end's share of the flight, at most 1, so 1/16 gives
    // 0.5.
    const Row rows[] = {
        {0.35f, 0.25f * FROM + 0.5f * VIA + 0.25f * TO, 1.0f},
        {1e-4f, FROM, 8.0f * 1e-4f / COIN_FLIGHT},        // as it starts: at from, tiny
        {0.7f - 1e-4f, TO, 8.0f * 1e-4f / COIN_FLIGHT},  // as it vanishes: at to, tiny
        {0.7f / 16.0f, (1 - 1.0f / 16) * (1 - 1.0f / 16) * FROM + 2 * (1.0f / 16) * (15.0f / 16) * VIA + (1.0f / 256) * TO, 0.5f},
    };
    for (const Row& r : rows) {
        StolenCoin coin{FROM, TO, VIA, 0.0f, {0.0f, 3.0f, 0.0f}};
        engine::Transform t;
        EXPECT_TRUE(fly_coin(coin, t, r.age_after));
        expect_near(t.translation, r.at, 2e-3f);
        EXPECT_NEAR(t.scale.x, r.scale, 1e-3f);
        EXPECT_EQ(t.scale.x, t.scale.z);
        const glm::quat expected = glm::angleAxis(3.0f * r.age_after, glm::vec3(0.0f, 1.0f, 0.0f));
        // A quaternion and its negative are the same rotation, hence the absolute value.
        EXPECT_NEAR(std::abs(glm::dot(t.rotation, expected)), 1.0f, 1e-5f);
    }
}

TEST(ShowCoins, WaitsWhileNegativeAndEndsAtTheFlightTime) {
    StolenCoin waiting{FROM, TO, VIA, -0.5f, {1.0f, 0.0f, 0.0f}};
    engine::Transform t = engine::Transform::from_xyz(9.0f, 9.0f, 9.0f);
    EXPECT_TRUE(fly_coin(waiting, t, 0.2f));
    EXPECT_EQ(t.translation, glm::vec3(9.0f));
    EXPECT_FLOAT_EQ(waiting.age, -0.3f);

    // A zero spin has no axis to normalise and must still give the identity rotation.
    StolenCoin still{FROM, TO, VIA, 0.0f, {0.0f, 0.0f, 0.0f}};
    EXPECT_TRUE(fly_coin(still, t, 0.2f));
    EXPECT_EQ(t.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

    StolenCoin done{FROM, TO, VIA, 0.0f, {}};
    EXPECT_FALSE(fly_coin(done, t, 0.7f));
}

TEST(ShowCoins, SystemDespawnsFinishedCoinsByTheFrameClock) {
    engine::World world;
    engine::Time time;
    time.delta = std::chrono::milliseconds(400);
    world.insert_resource(time);
    const engine::Entity early = world.spawn(StolenCoin{FROM, TO, VIA, 0.0f, {}}, engine::Transform{});
    // 0.35 + 0.4 = 0.75 passes the flight time of 0.7, while the early coin reaches 0.4.
    const engine::Entity late = world.spawn(StolenCoin{FROM, TO, VIA, 0.35f, {}}, engine::Transform{});
    ASSERT_TRUE(engine::run_once(world, fly_coins).ok());
    EXPECT_TRUE(world.contains(early));
    EXPECT_FALSE(world.contains(late));
    EXPECT_FLOAT_EQ(world.get<StolenCoin>(early)->age, 0.4f);
}

}  // namespace
}  // namespace vakle::show
