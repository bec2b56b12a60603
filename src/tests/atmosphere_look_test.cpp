// The atmosphere's random numbers, the spark image, the plugin's start-up and the burst coins'
// flight.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atmosphere/coins.hpp"
#include "atmosphere/cries.hpp"
#include "atmosphere/look.hpp"
#include "atmosphere/moments.hpp"
#include "atmosphere/plugin.hpp"
#include "atmosphere/random.hpp"
#include "engine/app.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/schedule.hpp"
#include "quorvex_render/audio.hpp"

namespace vakle::atmosphere {
namespace {

// Each start value is walked through three draws on the same state, so one wrong step also spoils
// the draws after it. Both the returned unit and the state left behind are compared.
TEST(AtmosphereRandom, StepsTheStateAndGivesTwentyFourBits) {
    struct Case {
        std::uint64_t start;
        std::uint64_t states[3];
        std::uint32_t bits[3];
    };
    const Case cases[] = {
        {0, {0xd67411c46c86742dULL, 0xf4f8ec6883b0a9b2ULL, 0xb9c5a1c939854fcfULL}, {4686986, 2021189, 6707348}},
        {0x5EA51DE5,
         {0x1a72fe87318ae7aaULL, 0x61e50b37668af007ULL, 0x71b2658159e02c3cULL},
         {12826400, 8083120, 2462452}},
    };
    for (const Case& c : cases) {
        std::uint64_t s = c.start;
        for (int i = 0; i < 3; ++i) {
            // A draw is a 24-bit integer over 2^24, so it lies in [0, 1), and every such integer
            // fits a float exactly. The draw has to come before the state check, since it is what
            // moves s on.
            EXPECT_FLOAT_EQ(next_unit(s), static_cast<float>(c.bits[i]) / 16777216.0f) << c.start << " draw " << i;
            EXPECT_EQ(s, c.states[i]) << c.start << " draw " << i;
        }
    }
}

TEST(AtmosphereRandom, IndexAndPairDraws) {
    // From 0x5EA51DE5 the first draw is 12826400 / 2^24 = 0.7645.
    std::uint64_t s = 0x5EA51DE5;
    // With four entries the index is the whole part of 4 * 0.7645 = 3.058, so 3, the last valid
    // one.
    EXPECT_EQ(pick_index(s, 4), 3u);
    s = 0x5EA51DE5;
    EXPECT_EQ(pick_index(s, 1), 0u);
    s = 0x5EA51DE5;
    // The pair is a least and a greatest offset from the base: 10 + 2 + (6 - 2) * 0.7645 = 15.058.
    EXPECT_FLOAT_EQ(draw_within(s, 10.0f, {2.0f, 6.0f}), 10.0f + 2.0f + 4.0f * (12826400.0f / 16777216.0f));
    // Max below min behaves as min alone, and still takes its step.
    s = 0x5EA51DE5;
    EXPECT_FLOAT_EQ(draw_within(s, 10.0f, {5.0f, 3.0f}), 15.0f);
    // This is the first state of the 0x5EA51DE5 row above. A reversed pair uses up one draw like a
    // proper one, so the draws that follow it do not shift.
    EXPECT_EQ(s, 0x1a72fe87318ae7aaULL);
}

TEST(AtmosphereSpark, BrightCentreClearCornersAndSymmetric) {
    // The image is 32 pixels wide, so its middle falls between pixels 15 and 16 and both have to
    // reach full brightness.
    EXPECT_EQ(spark_alpha(15, 15), 255);
    EXPECT_EQ(spark_alpha(16, 16), 255);
    // A corner pixel's centre is sqrt(15.5^2 + 15.5^2) / 16 = 1.37 from the middle. Beyond 1 the
    // base 1 - r is negative, and a power of 2.2 has no real value there, so the result has to be
    // a plain 0.
    EXPECT_EQ(spark_alpha(0, 0), 0);
    EXPECT_EQ(spark_alpha(31, 31), 0);
    // Half way out: glow 0.5^2.2 and no core, cut to an integer.
    const float r = std::sqrt(8.5f * 8.5f + 0.5f * 0.5f) / 16.0f;
    // Pixel centres lie at +0.5, so (24, 16) is 8.5 and 0.5 away from the middle and r = 0.532.
    // The glow is 0.468^2.2 * 255 = 47.9, which the cast cuts to 47; rounding would give 48.
    EXPECT_EQ(spark_alpha(24, 16), static_cast<std::uint8_t>(std::pow(1.0f - r, 2.2f) * 255.0f));
    for (std::uint32_t y = 0; y < SPARK_SIZE; ++y)
        for (std::uint32_t x = 0; x < SPARK_SIZE; ++x) {
            const std::uint8_t a = spark_alpha(x, y);
            // The two mirrors and the swap of x and y together cover all eight symmetric places of
            // a pixel.
            EXPECT_EQ(a, spark_alpha(SPARK_SIZE - 1 - x, y)) << x << "," << y;
            EXPECT_EQ(a, spark_alpha(x, SPARK_SIZE - 1 - y)) << x << "," << y;
            EXPECT_EQ(a, spark_alpha(y, x)) << x << "," << y;
        }
    const auto pixels = spark_pixels();
    ASSERT_EQ(pixels.size(), std::size_t(SPARK_SIZE) * SPARK_SIZE * 4);
    // Pixels are stored row by row with four bytes each: (15 * 32 + 15) * 4 = 1980 is the first
    // byte of the centre pixel and 1983 its alpha.
    const std::size_t centre = (std::size_t(15) * SPARK_SIZE + 15) * 4;
    EXPECT_EQ(pixels[centre], std::byte{255});
    EXPECT_EQ(pixels[centre + 3], std::byte{255});
    EXPECT_EQ(pixels[3], std::byte{0});
}

TEST(AtmospherePlugin, FireworkLookFromTheFirstFrameAndResourcesKept) {
    auto made = engine::render::Renderer::create(engine::render::RendererOptions{});
    ASSERT_TRUE(made) << made.error().to_string();
    // The renderer is shared between the app's RenderContext and this test, which looks up the
    // spark image in it after the update.
    std::shared_ptr<engine::render::Renderer> renderer = std::move(*made);
    engine::App app;
    app.insert_resource(engine::render::RenderContext{renderer});
    BoardSound kept;
    kept.board = "kept";
    // A BoardSound that is already there when the plugin is added has to survive; the name "kept"
    // shows below whether it was replaced by a fresh one.
    app.insert_resource(kept);
    app.add_plugins(AtmospherePlugin{});
    // One update only: the look has to be there after the very first frame, not a frame later.
    app.update();
    engine::World& w = app.world();
    ASSERT_TRUE(w.has_resource<FireworkLook>());
    ASSERT_TRUE(w.has_resource<SparkAssets>());
    EXPECT_EQ(w.resource<BoardSound>()->board, "kept");
    EXPECT_TRUE(w.has_resource<Moments>());
    EXPECT_TRUE(w.has_resource<Cries>());
    const FireworkLook& look = *w.resource<FireworkLook>();
    // The look carries the same handles as SparkAssets, so there is one spark image and one mesh,
    // not a second upload.
    EXPECT_EQ(look.glow, w.resource<SparkAssets>()->image);
    EXPECT_EQ(look.spark_mesh, w.resource<SparkAssets>()->mesh);
    EXPECT_TRUE(look.materials.empty());
    const engine::render::Image* image = renderer->images().get(look.glow);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, SPARK_SIZE);
}

// The render library resets the players' volumes when a volume setting changes; the board audio
// sets its faded and ducked ones after that in the same frame, whichever plugin came first.
TEST(AtmospherePlugin, BoardAudioFollowsTheVolumeReset) {
    engine::App app;
    app.add_plugins(AtmospherePlugin{});
    // The volume reset is added after the plugin, so its earlier place in the order cannot come
    // from the order of adding.
    app.add_systems(engine::UPDATE, engine::sys<&quorvex_render::audio::apply_volumes>());
    engine::Schedule& update = app.schedule(engine::UPDATE);
    ASSERT_TRUE(update.build().ok());
    const std::vector<std::string> order = update.order();
    // A name that is not in the schedule gives order.size(). The assert below catches a missing
    // board system, and a missing reset then fails the last comparison, as order.size() is not
    // below board.
    const auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    const auto reset = at("quorvex_render::audio::apply_volumes"), board = at("vakle::atmosphere::board_audio");
    ASSERT_LT(board, static_cast<std::ptrdiff_t>(order.size()));
    EXPECT_LT(reset, board);
}

// The scale follows the age after the frame: it grows to 1.3 over 0.08 s, holds until 1.05 s and
// shrinks to nothing over the 0.3 s up to 1.35 s. The "shrinking" row ends at 1.2 s, so (1.35 -
// 1.2) / 0.3 leaves half.
TEST(AtmosphereCoins, BurstCoinFlight) {
    struct Case {
        const char* name;
        float age;     // before the frame
        float dt;
        bool alive;
        float scale;   // after the frame; negative: untouched
    };
    const Case cases[] = {
        {"waiting", -0.2f, 0.1f, true, -1.0f},
        {"growing", 0.0f, 0.04f, true, 1.3f * 0.5f},
        {"full at 0.08", 0.0f, 0.08f, true, 1.3f},
        {"full until 1.05", 1.0f, 0.05f, true, 1.3f},
        {"shrinking", 1.1f, 0.1f, true, 1.3f * 0.5f},
        {"nearly gone", 1.3f, 0.04f, true, 1.3f * (0.01f / 0.3f)},
        {"despawned after", 1.34f, 0.02f, false, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BurstCoin coin;
        coin.age = c.age;
        coin.velocity = {1.0f, 2.0f, 0.0f};
        coin.spin = {0.0f, 2.0f, 0.0f};
        // The floor is far out of reach, so no row meets the bounce and the speeds show gravity
        // alone.
        coin.floor = -100.0f;
        engine::Transform t = engine::Transform::from_xyz(0.0f, 0.0f, 0.0f);
        t.scale = glm::vec3(0.0f);
        EXPECT_EQ(fly_burst_coin(coin, t, c.dt), c.alive);
        // A coin whose age is still negative after the frame, and one past its end, leave the
        // transform as it was; the caller learns of the end from the returned false alone.
        if (c.scale < 0.0f) {
            EXPECT_EQ(t.translation, glm::vec3(0.0f));
            EXPECT_EQ(t.scale, glm::vec3(0.0f));
        } else {
            EXPECT_NEAR(t.scale.x, c.scale, 1e-3f);
            EXPECT_FLOAT_EQ(coin.velocity.y, 2.0f - 17.0f * c.dt);
            EXPECT_FLOAT_EQ(t.translation.x, c.dt);
        }
    }
}

TEST(AtmosphereCoins, BouncesOnceThenStopsDead) {
    BurstCoin coin;
    coin.velocity = {2.0f, -5.0f, 1.0f};
    coin.floor = 0.0f;
    engine::Transform t = engine::Transform::from_xyz(0.0f, 0.1f, 0.0f);
    // Gravity takes the fall to -5 - 17 * 0.1 = -6.7, which carries the coin from 0.1 to below the
    // floor. It is put back on the floor, rises at 6.7 * 0.32 = 2.144 and keeps 0.45 of its
    // sideways speed.
    ASSERT_TRUE(fly_burst_coin(coin, t, 0.1f));
    EXPECT_TRUE(coin.bounced);
    EXPECT_FLOAT_EQ(t.translation.y, 0.0f);
    EXPECT_FLOAT_EQ(coin.velocity.x, 0.9f);
    EXPECT_FLOAT_EQ(coin.velocity.y, (-5.0f - 1.7f) * -0.32f);
    EXPECT_FLOAT_EQ(coin.velocity.z, 0.45f);
    // Up and down again: the second touch stops it on the floor.
    for (int i = 0; i < 4 && coin.velocity != glm::vec3(0.0f); ++i) ASSERT_TRUE(fly_burst_coin(coin, t, 0.1f));
    EXPECT_EQ(coin.velocity, glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(t.translation.y, 0.0f);
    const glm::vec3 rest = t.translation;
    // A coin at rest stays alive until its age runs out; one more frame of gravity must neither
    // sink it nor let it slide.
    ASSERT_TRUE(fly_burst_coin(coin, t, 0.05f));
    EXPECT_FLOAT_EQ(t.translation.y, 0.0f);
    EXPECT_NEAR(t.translation.x, rest.x, 1e-6f);
}

}  // namespace
}  // namespace vakle::atmosphere
