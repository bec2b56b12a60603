/*
 * Checks the stage's own bookkeeping without staging events: feed, card and wait, ageing by
 * upkeep, and the return to defaults. Two helpers are covered as well, the scaling of frame time
 * to show time and the shortening of player names. The tests build plain Stage values and pass
 * time steps by hand, so no clock or window is needed. Show time also depends on an environment
 * variable, which its test sets and unsets itself.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "hud/display_name.hpp"
#include "shell_env.hpp"
#include "show/stage.hpp"

namespace vakle::show {
namespace {

TEST(ShowStage, FeedKeepsTheSixNewestAndLogsEachLine) {
    Stage stage;
    vakle::testing::CaptureLog log;
    for (int i = 1; i <= 7; ++i) stage.push_feed("line " + std::to_string(i), colours::FEED_CREAM);
    ASSERT_EQ(stage.feed.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(stage.feed[k].text, "line " + std::to_string(7 - k));
    EXPECT_NE(log.text().find("feed: line 7"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("feed: line 1"), std::string::npos) << log.text();
}

TEST(ShowStage, CardsOnlyRaiseTheWait) {
    struct Row {
        float wait, duration, expected;
    };
    // The wait becomes the larger of the old wait and the card's duration: 2 and 1 give 2, 1 and
    // 2.5 give 2.5. A NaN duration compares false with everything, so 1.5 stays.
    const Row rows[] = {{2.0f, 1.0f, 2.0f}, {1.0f, 2.5f, 2.5f}, {1.5f, std::numeric_limits<float>::quiet_NaN(), 1.5f}};
    for (const Row& r : rows) {
        Stage stage;
        stage.card = Card{"old", "old", colours::LOSS_RED, 9.0f};
        stage.wait = r.wait;
        stage.show_card("t", "b", colours::BANNER_GOLD, r.duration);
        ASSERT_TRUE(stage.card.has_value());
        EXPECT_EQ(stage.card->title, "t");
        EXPECT_EQ(stage.card->colour, colours::BANNER_GOLD);
        EXPECT_FLOAT_EQ(stage.wait, r.expected);
    }
}

TEST(ShowStage, ShowTimeByPaceAndFastForward) {
    vakle::testing::EnvScope env;
    // A value left in the surrounding environment would speed up the rows below.
    env.unset("VAKLE_FAST");
    struct Row {
        std::size_t pace;
        bool shift;
        float per_second;
    };
    // The paces give 1, 1.5 and 2.2, and an index past the last, such as 5, uses the last. Shift
    // multiplies by 4, so 2.2 becomes 8.8.
    const Row rows[] = {{0, false, 1.0f}, {1, false, 1.5f}, {2, false, 2.2f}, {5, false, 2.2f}, {5, true, 8.8f}, {0, true, 4.0f}};
    for (const Row& r : rows) EXPECT_FLOAT_EQ(show_seconds(1.0f, r.pace, r.shift), r.per_second) << r.pace << r.shift;
    engine::ButtonInput<engine::KeyCode> keys;
    EXPECT_FLOAT_EQ(show_seconds(1.0f, 2, &keys), 2.2f);
    keys.press(engine::KeyCode::ShiftRight);
    EXPECT_FLOAT_EQ(show_seconds(1.0f, 2, &keys), 8.8f);
    keys.release(engine::KeyCode::ShiftRight);
    keys.press(engine::KeyCode::ShiftLeft);
    EXPECT_FLOAT_EQ(show_seconds(0.5f, 0, &keys), 2.0f);
    keys.press(engine::KeyCode::ControlLeft);
    keys.release(engine::KeyCode::ShiftLeft);
    EXPECT_FLOAT_EQ(show_seconds(0.5f, 0, &keys), 0.5f);
    EXPECT_FLOAT_EQ(show_seconds(0.5f, 0, nullptr), 0.5f);
    env.set("VAKLE_FAST", "");
    // With the variable set, the factor 4 applies without shift: 0.5 * 1.5 * 4 = 3.
    EXPECT_FLOAT_EQ(show_seconds(0.5f, 1, false), 3.0f);
    EXPECT_FLOAT_EQ(fast_factor(false), 4.0f);
}

TEST(ShowStage, UpkeepAgesCardsFloatsAndDice) {
    Stage stage;
    stage.card = Card{"t", "b", colours::BANNER_GOLD, 0.25f};
    stage.floats = {{"a", 0, colours::BANNER_GOLD, 1.5f}, {"b", 1, colours::BANNER_GOLD, 0.0f}, {"c", 2, colours::BANNER_GOLD, 1.2f}};
    stage.dice = DiceShow{{}, std::nullopt, 0, 10, 0.0f};
    upkeep(stage, 0.1f);
    ASSERT_TRUE(stage.card.has_value());
    EXPECT_FLOAT_EQ(stage.card->timer, 0.15f);
    // 1.5 + 0.1 reaches 1.6 exactly as a float sum: gone; the others keep their order.
    ASSERT_EQ(stage.floats.size(), 2u);
    EXPECT_EQ(stage.floats[0].text, "b");
    EXPECT_EQ(stage.floats[1].text, "c");
    EXPECT_EQ(stage.dice->face, 1u);  // 10 wraps to 1
    EXPECT_FLOAT_EQ(stage.dice->t, 0.0f);
    upkeep(stage, 0.1f);
    EXPECT_EQ(stage.dice->face, 2u);
    // The card's 0.25 is used up here, since 0.1 + 0.1 + 0.2 is 0.4.
    upkeep(stage, 0.2f);
    EXPECT_FALSE(stage.card.has_value());

    Stage rolled;
    // With a result present the face stays put and t runs on instead of restarting.
    rolled.dice = DiceShow{{6}, 6u, 0, 6, 0.0f};
    for (int i = 0; i < 3; ++i) upkeep(rolled, 0.1f);
    EXPECT_EQ(rolled.dice->face, 6u);
    EXPECT_NEAR(rolled.dice->t, 0.3f, 1e-6f);

    Stage slow;
    slow.dice = DiceShow{{}, std::nullopt, 0, 3, 0.0f};
    upkeep(slow, 0.07f);  // not past 0.07 yet
    EXPECT_EQ(slow.dice->face, 3u);
}

TEST(ShowStage, FloatAtExactlyTheLifeIsRemoved) {
    Stage stage;
    stage.floats = {{"x", 0, colours::BANNER_GOLD, 1.6f}};
    upkeep(stage, 0.0f);
    EXPECT_TRUE(stage.floats.empty());
}

TEST(ShowStage, ResetRestoresTheDefaults) {
    Stage stage;
    stage.push_feed("x", colours::FEED_CREAM);
    stage.wait = 3.0f;
    stage.begin_wait = {true, 2.0f};
    stage.moon_hidden = true;
    stage.leave = true;
    stage.reset();
    EXPECT_TRUE(stage.feed.empty());
    EXPECT_EQ(stage.wait, 0.0f);
    EXPECT_FALSE(stage.begin_wait.first);
    // The flag has three states, and the default is unset, not false.
    EXPECT_FALSE(stage.moon_hidden.has_value());
    EXPECT_FALSE(stage.leave);
}

TEST(HudDisplayName, CutsAtTheFirstBracketAfterABlank) {
    // The bracket counts only with a blank before it, and the cut is at the first such pair.
    const std::pair<const char*, const char*> rows[] = {
        {"Mira (Gast)", "Mira"}, {"Mira(Gast)", "Mira(Gast)"}, {"Mira ", "Mira "}, {"A (b) (c)", "A"}, {" (x)", ""}, {"", ""}};
    for (const auto& [in, out] : rows) EXPECT_EQ(hud::display_name(in), out) << in;
}

}  // namespace
}  // namespace vakle::show
