/*
 * Checks the HUD's per-frame logic without drawing. A Scene holds game, stage and board, and its
 * frame method bundles them with a time step for the functions under test. step_counting carries
 * the running gold count, highlight and banner age in a Counting from frame to frame, and
 * label_look and banner_scale turn that state into text, colour and size, so a test has to step
 * before it looks. The last test runs update_hud as a system and watches change ticks to see what
 * is written.
 */
#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "hud/texts.hpp"
#include "common/i18n.hpp"

namespace vakle::hud {
namespace {

using namespace engine::ui;

struct Scene {
    show::BoardGame game;
    show::Stage stage;
    world::SetUpState board;
    // Panels other than the results stay hidden until the game has begun, so the tests start with
    // it begun.
    Scene() { board.game_begun = true; }
    HudFrame frame(float dt, bool minigame = false) const { return {game, stage, board, dt, minigame}; }
};

TEST(HudCounting, GoldCountsUpAndFlashesUntilHalfASecondAfter) {
    Scene s;
    Counting c;
    c.shown_gold[1] = 10;
    s.game.shown.gold[1] = 30;
    const float dt = 1.0f / 60.0f;
    step_counting(c, s.frame(dt));
    EXPECT_NEAR(c.shown_gold[1], 12.0f, 1e-4);  // max(6 * 20 / 60, 14 / 60) = 2
    EXPECT_FLOAT_EQ(c.flash[1], 0.5f);
    EXPECT_EQ(label_look({Label::Kind::Gold, 1}, c, s.frame(dt)).colour, gold());
    int frames = 1;
    // Each frame closes a tenth of the gap until 14 gold a second is the faster rate: about 21
    // frames bring the gap of 20 down to 2.2, and about 10 more finish it. The limit of 600 ends
    // the loop if the count never arrives.
    while (std::abs(c.shown_gold[1] - 30.0f) > 0.01f && frames < 600) {
        step_counting(c, s.frame(dt));
        ++frames;
    }
    EXPECT_GT(frames, 30);
    EXPECT_LT(frames, 120);
    EXPECT_EQ(label_look({Label::Kind::Gold, 1}, c, s.frame(dt)).text, "30");
    // 0.5 s of highlight after arrival: 30 frames, then cream.
    for (int k = 0; k < 29; ++k) step_counting(c, s.frame(dt));
    EXPECT_GT(c.flash[1], 0.0f);
    step_counting(c, s.frame(dt));
    // 29 steps leave 1/60 s. The thirtieth may leave a rounding remainder, so one more step is
    // taken before the comparison with exactly 0.
    step_counting(c, s.frame(dt));
    EXPECT_EQ(c.flash[1], 0.0f);
    EXPECT_EQ(label_look({Label::Kind::Gold, 1}, c, s.frame(dt)).colour, cream());
}

TEST(HudCounting, SmallDifferencesSnapNothing) {
    Scene s;
    Counting c;
    s.game.shown.gold[0] = 5;
    // A gap of 0.005 already counts as arrived: the shown value is left as it is, and the
    // highlight runs down by dt, 0.3 to 0.2, instead of being set to 0.5 again.
    c.shown_gold[0] = 4.995f;
    c.flash[0] = 0.3f;
    step_counting(c, s.frame(0.1f));
    EXPECT_FLOAT_EQ(c.shown_gold[0], 4.995f);
    EXPECT_NEAR(c.flash[0], 0.2f, 1e-6);
    c.shown_gold[2] = -3;
    EXPECT_EQ(label_look({Label::Kind::Gold, 2}, c, s.frame(0)).text, "0");
}

TEST(HudCounting, BannerPopsAndRestartsOnANewTitle) {
    Scene s;
    Counting c;
    s.stage.card = show::Card{"Moon!", "text", show::colours::BANNER_GOLD, 2.0f};
    step_counting(c, s.frame(0.05f));
    EXPECT_EQ(c.banner_key, "Moon!");
    EXPECT_FLOAT_EQ(banner_scale(c.banner_age), 1.08f);
    // The pop lasts 0.18 s, and three steps of 0.06 reach its end. Halfway, at 0.09, a quarter of
    // the extra 0.08 is left, 0.02, so the banner shrinks fast at first and then slowly.
    for (int k = 0; k < 3; ++k) step_counting(c, s.frame(0.06f));
    EXPECT_NEAR(banner_scale(c.banner_age), 1.0f, 1e-6);
    EXPECT_NEAR(banner_scale(0.09f), 1.02f, 1e-6);
    // The title is the key, so a new one restarts the pop; the age is then 0 and not dt, because
    // that step only resets it.
    s.stage.card->title = "Other";
    step_counting(c, s.frame(0.05f));
    EXPECT_FLOAT_EQ(c.banner_age, 0.0f);
    s.stage.card.reset();
    step_counting(c, s.frame(0.05f));
    EXPECT_EQ(c.banner_key, "");
}

struct LanguageScope {
    // Initialised before the constructor body runs, so it holds the language from before the
    // switch.
    std::uint8_t saved = i18n::current_language.load();
    explicit LanguageScope(i18n::Language l) { i18n::set_language(l); }
    ~LanguageScope() { i18n::set_language(static_cast<i18n::Language>(saved)); }
};

TEST(HudLabels, CardLinesFeedAndResults) {
    LanguageScope english(i18n::Language::English);
    Scene s;
    Counting c;
    s.game.heroes = {0, 5, 15, 3};
    s.game.shown.items[1] = {rules::Item::TrollDice, rules::Item::LuckCard};
    s.game.shown.jailed[2] = true;
    s.game.shown.jail[2] = 1;
    s.game.shown.jailed[3] = true;
    s.game.shown.jail[3] = 2;
    struct Case {
        Label label;
        std::string text;
    };
    // A jailed seat shows the Stockade in place of hero and items, and the number of rounds is
    // added for 2 but not for 1.
    const Case cases[] = {
        {{Label::Kind::CardLine, 0}, "Dwarf"},
        {{Label::Kind::CardLine, 1}, "Orc  \xC2\xB7  Worn Troll Dice, Luck Card"},
        {{Label::Kind::CardLine, 2}, "In the Stockade"},
        {{Label::Kind::CardLine, 3}, "In the Stockade  \xC2\xB7  2 rounds"},
        {{Label::Kind::Round, 0}, "ROUND 1 / 1"},
        {{Label::Kind::FeedLine, 3}, ""},
        {{Label::Kind::Title, 0}, ""},
        {{Label::Kind::Results, 0}, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(label_look(k.label, c, s.frame(0)).text, k.text) << int(k.label.kind);
    EXPECT_EQ(label_look({Label::Kind::CardLine, 3}, c, s.frame(0)).colour, Color::srgba(0.745f, 0.780f, 0.859f));
    EXPECT_EQ(label_look({Label::Kind::CardLine, 0}, c, s.frame(0)).colour, slate());

    s.stage.feed = {{"a", show::colours::FEED_CREAM}, {"b", show::colours::LOSS_RED}};
    const auto second = label_look({Label::Kind::FeedLine, 1}, c, s.frame(0));
    EXPECT_EQ(second.text, "b");
    EXPECT_FLOAT_EQ(second.colour->linear.a, 0.84f);

    s.game.rules.players[0].name = "Mira (2)";
    s.game.rules.players[1].name = "Kazzik";
    s.game.local_seat = 0;
    s.stage.final_ranking = std::vector<show::Seat>{0, 1};
    EXPECT_EQ(label_look({Label::Kind::Title, 0}, c, s.frame(0)).text, "You win!");
    // Seat 0 is first in the ranking. Its own player reads "You win!", while another seat reads
    // the winner's name without the "(2)".
    s.game.local_seat = 1;
    EXPECT_EQ(label_look({Label::Kind::Title, 0}, c, s.frame(0)).text, "Mira wins!");
    s.stage.prizes = {{"Gold hoarder", "Mira"}};
    EXPECT_EQ(label_look({Label::Kind::Results, 0}, c, s.frame(0)).text,
              "1.   Mira      0 moons  \xC2\xB7  0 gold\n2.   Kazzik      0 moons  \xC2\xB7  0 gold\n\nGold hoarder: Mira");
}

TEST(HudPanels, VisibilityTable) {
    Scene s;
    using K = Panel::Kind;
    struct Case {
        bool begun, minigame, feed, overview, prompt, banner, over;
        std::array<bool, 6> seat_top_feed_banner_prompt_results;
    };
    // Seats show once the game has begun and no minigame runs; the top bar also needs the game not
    // to be over. Feed, banner and prompt further need their content, and an overview hides the
    // feed. The results need a final ranking but not a begun game, as the last row shows.
    const Case cases[] = {
        {false, false, true, false, true, true, false, {false, false, false, false, false, false}},
        {true, false, false, false, false, false, false, {true, true, false, false, false, false}},
        {true, false, true, false, true, true, false, {true, true, true, true, true, false}},
        {true, false, true, true, false, false, false, {true, true, false, false, false, false}},
        {true, true, true, false, true, true, false, {false, false, false, false, false, false}},
        {true, false, true, false, false, true, true, {true, false, false, false, false, true}},
        {false, false, false, false, false, false, true, {false, false, false, false, false, true}},
    };
    // One Scene serves all rows, so each pass sets or clears every field the row names.
    for (const Case& c : cases) {
        s.board.game_begun = c.begun;
        s.stage.feed.clear();
        if (c.feed) s.stage.feed.push_back({"x", show::colours::FEED_CREAM});
        s.stage.overview = c.overview;
        s.stage.prompt_line = c.prompt ? std::optional<std::string>("p") : std::nullopt;
        s.stage.card = c.banner ? std::optional(show::Card{"t", "b", show::colours::BANNER_GOLD, 1}) : std::nullopt;
        s.stage.final_ranking = c.over ? std::optional(std::vector<show::Seat>{0, 1, 2, 3}) : std::nullopt;
        const std::array<K, 6> kinds{K::Seat, K::TopBar, K::Feed, K::Banner, K::Prompt, K::Results};
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_EQ(panel_visible({kinds[k]}, s.frame(0, c.minigame)), c.seat_top_feed_banner_prompt_results[k])
                << "panel " << k << " begun " << c.begun << " over " << c.over;
    }
}

TEST(HudUpdate, SteadyFramesWriteNothingAndTheTurnSeatIsLit) {
    engine::App app;
    Scene s;
    s.game.shown.turn_seat = 2;
    app.insert_resource(s.game);
    app.insert_resource(s.stage);
    app.insert_resource(s.board);
    app.insert_resource(Counting{});
    app.insert_resource(engine::Time{std::chrono::milliseconds(16), {}});
    app.add_systems(engine::UPDATE, engine::sys<&update_hud>());
    auto& w = app.world();
    const auto card = w.spawn(Panel{Panel::Kind::Seat, 2}, UiVisibility{}, BorderColor{});
    const auto other = w.spawn(Panel{Panel::Kind::Seat, 1}, UiVisibility{}, BorderColor{});
    const auto name = w.spawn(Label{Label::Kind::Name, 2}, Text{"old"}, TextColor{});
    app.update();
    // A second frame lets the first writes settle, so that the ticks taken below belong to a
    // steady state.
    app.update();
    EXPECT_EQ(w.get<BorderColor>(card)->sides[0], seat_colour(2));
    EXPECT_EQ(w.get<BorderColor>(other)->sides[0], gold(70.0f / 255.0f));
    EXPECT_EQ(w.get<UiVisibility>(card)->mode, UiVisibility::Mode::Visible);
    EXPECT_EQ(w.get<Text>(name)->text, "");
    const auto text_tick = w.get_mut<Text>(name).ticks().changed;
    const auto vis_tick = w.get_mut<UiVisibility>(card).ticks().changed;
    const auto border_tick = w.get_mut<BorderColor>(card).ticks().changed;
    // The inputs are unchanged here, so a rewrite of equal values would show as a newer tick.
    app.update();
    EXPECT_EQ(w.get_mut<Text>(name).ticks().changed, text_tick);
    EXPECT_EQ(w.get_mut<UiVisibility>(card).ticks().changed, vis_tick);
    EXPECT_EQ(w.get_mut<BorderColor>(card).ticks().changed, border_tick);

    // A running minigame hides the board's cards.
    app.insert_resource(minigame::Minigame{});
    app.update();
    EXPECT_EQ(w.get<UiVisibility>(card)->mode, UiVisibility::Mode::Hidden);
    w.remove_resource<minigame::Minigame>();
    app.update();
    EXPECT_EQ(w.get<UiVisibility>(card)->mode, UiVisibility::Mode::Visible);
}

}  // namespace
}  // namespace vakle::hud
