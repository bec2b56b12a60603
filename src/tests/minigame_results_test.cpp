/*
 * Checks what the minigame's interface shows and what is left when it ends. The Card fixture
 * starts a real minigame through start_minigame, then sets phase, timer, scores and places by hand
 * and runs show_results for a frame, so each test reads finished text, colours and visibility from
 * the UI nodes. Further tests cover team totals, the clean-up in end_minigame, entities that
 * expire after a time, and the aim line. Expected texts mostly come from the same translation
 * lookup the interface uses, so they do not depend on the wording.
 */
#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "common/i18n.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/results.hpp"
#include "minigame/setup.hpp"
#include "minigame_fixture.hpp"
#include "quorvex_render/units.hpp"
#include "shell_env.hpp"

namespace vakle::minigame {
namespace {

using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::Text;
using engine::ui::TextColor;
using engine::ui::UiVisibility;
using K = MgUi::Kind;

// A started minigame with show_results as the system under test. Scores and places are taken as
// the test sets them; nothing here computes places from scores.
struct Card {
    engine::App app;
    // The first name carries a suffix in brackets because the interface is expected to drop it and
    // show plain "Anna".
    Card(MgKind kind, TeamMode mode, std::array<std::string, 4> names = {"Anna (Gast)", "Bob", "Cem", "Dora"}) {
        vakle::testing::EnvScope env;
        // Unset before start_minigame runs, so a value from the shell cannot influence the teams a
        // test asks for.
        env.unset("VAKLE_TEAMS");
        i18n::set_language(i18n::Language::German);
        const TeamsRecord teams = mode == TeamMode::TwoVsTwo   ? TeamsRecord{{{0, 3}, {1, 2}}, mode}
                                  : mode == TeamMode::OneVsThree ? TeamsRecord{{{0}, {1, 2, 3}}, mode}
                                                                 : TeamsRecord{{{0}, {1}, {2}, {3}}, mode};
        engine::CommandQueue queue;
        engine::Commands commands(app.world(), queue);
        start_minigame(commands, false, teams, Seat{0}, std::move(names), 5, 1, kind, 1);
        // start_minigame only queues its work. Until the queue is applied there is no Minigame
        // resource, and mg() would dereference null.
        app.world().apply_commands(queue);
        app.add_systems(engine::UPDATE, engine::sys<&show_results>());
    }
    Minigame& mg() { return *app.world().resource_ptr<Minigame>(); }
    // Finds a node by kind and index, as each interface entity carries both. The index is a seat
    // for chips but a line of the table for result rows. A missing node is recorded as a test
    // failure.
    engine::Entity node(K kind, std::uint8_t index = 0) {
        for (const auto e : app.world().entities())
            if (const auto* ui = app.world().get<MgUi>(e); ui && ui->kind == kind && ui->index == index) return e;
        ADD_FAILURE() << "no node " << int(kind);
        return {};
    }
    std::string text(K kind, std::uint8_t index = 0) { return app.world().get<Text>(node(kind, index))->text; }
    // Looks at the node's own mode and not at its parents, so use it for the nodes that
    // show_results switches themselves.
    bool shown(K kind) { return app.world().get<UiVisibility>(node(kind))->mode != UiVisibility::Mode::Hidden; }
    // Phase and timer are set before the update, so the texts already belong to the new state when
    // this returns.
    void at(std::uint8_t phase, float timer) {
        mg().phase = phase;
        mg().timer = timer;
        app.update();
    }
};

TEST(MinigameResults, CountdownNumbersAndWhatShows) {
    Card c(MgKind::Boden, TeamMode::FreeForAll);
    // The number is 3 minus the whole seconds passed: 0.99 still shows 3, 1.0 shows 2, and 2.999
    // still shows 1.
    for (const auto& [timer, number] : {std::pair{0.0f, "3"}, std::pair{0.99f, "3"}, std::pair{1.0f, "2"},
                                       std::pair{2.5f, "1"}, std::pair{2.999f, "1"}}) {
        c.at(PHASE_COUNTDOWN, timer);
        EXPECT_EQ(c.text(K::Countdown), number) << timer;
    }
    struct Case {
        std::uint8_t phase;
        float timer;
        std::array<bool, 4> intro_countdown_chips_results;
    };
    // The countdown line stays up for the start of play to show the go text, which is there at 0.5
    // s and gone by 0.9 s. The chips remain from play into the results, and the finished phase
    // hides all four.
    const Case cases[] = {
        {PHASE_LOADING, 1.0f, {false, false, false, false}}, {PHASE_INTRO, 1.0f, {true, false, false, false}},
        {PHASE_COUNTDOWN, 1.0f, {false, true, false, false}}, {PHASE_PLAY, 0.5f, {false, true, true, false}},
        {PHASE_PLAY, 0.9f, {false, false, true, false}},      {PHASE_RESULTS, 1.0f, {false, false, true, true}},
        {PHASE_FINISHED, 1.0f, {false, false, false, false}},
    };
    for (const Case& k : cases) {
        c.at(k.phase, k.timer);
        const std::array<bool, 4> got{c.shown(K::Intro), c.shown(K::Countdown), c.shown(K::ChipBar), c.shown(K::Results)};
        EXPECT_EQ(got, k.intro_countdown_chips_results) << int(k.phase) << " at " << k.timer;
    }
    // The table ended in the finished phase, so this goes back into play before reading the go
    // text.
    c.at(PHASE_PLAY, 0.5f);
    EXPECT_EQ(c.text(K::Countdown), i18n::tr("mg-go"));
    // A status line keeps the countdown line up in play, in its colour.
    arcade::Arcade record;
    record.status_key = "mg-giant-run";
    record.status_colour = engine::ui::Color::srgba(0.2f, 0.9f, 0.3f);
    c.app.world().insert_resource(record);
    // At 12 s the go text is long over, so the line can be visible only because of the status key.
    c.at(PHASE_PLAY, 12.0f);
    EXPECT_TRUE(c.shown(K::Countdown));
    EXPECT_EQ(c.text(K::Countdown), i18n::tr("mg-giant-run"));
    EXPECT_EQ(c.app.world().get<TextColor>(c.node(K::Countdown))->color, *record.status_colour);
}

TEST(MinigameResults, Clock) {
    Card c(MgKind::Boden, TeamMode::FreeForAll);
    // Before play starts, the clock shows the full 40 s, whatever the countdown timer says.
    c.at(PHASE_COUNTDOWN, 2.0f);
    EXPECT_EQ(c.text(K::Clock), "0:40");
    // 12.3 s are left and are rounded up to 13, so the clock reaches 0:00 only when the time is
    // really over. Past the end it stays at 0:00.
    c.at(PHASE_PLAY, 40.0f - 12.3f);
    EXPECT_EQ(c.text(K::Clock), "0:13");
    c.at(PHASE_PLAY, 45.0f);
    EXPECT_EQ(c.text(K::Clock), "0:00");
    EXPECT_EQ(clock_text(70.0f), "1:10");
    // Rounding up comes before the split into minutes: 59.01 becomes 60 and reads 1:00, not 0:60.
    EXPECT_EQ(clock_text(59.01f), "1:00");
}

TEST(MinigameResults, RowsRewardsAndHighlights) {
    Card c(MgKind::Murloc, TeamMode::FreeForAll);
    c.mg().score = {5, 5, 3, 1};
    // Deliberately out of step with the scores: seat 0 has 5 catches but place 3, so the row order
    // can come only from the places.
    c.mg().places = std::vector<std::uint32_t>{3, 1, 1, 4};
    c.at(PHASE_RESULTS, 1.0f);
    // Stable order by place: seats 1, 2, 0, 3.
    const std::array<std::string, 4> names{"Bob", "Cem", "Anna", "Dora"};
    const std::array<std::string, 4> places{"1.", "1.", "3.", "4."};
    // Gold follows the place, not the row: both first places get the full 10, then place 3 gets 2
    // and place 4 gets nothing.
    const std::array<std::int64_t, 4> gold{10, 10, 2, 0};
    for (std::uint8_t r = 0; r < 4; ++r) {
        EXPECT_EQ(c.text(K::RowName, r), names[r]);
        EXPECT_EQ(c.text(K::RowPlace, r), places[r]);
        EXPECT_EQ(c.text(K::RowReward, r), i18n::tr("mg-reward", platform::fluent::Args{{"gold", gold[r]}}));
        const auto* border = c.app.world().get<BorderColor>(c.node(K::Row, r));
        // Both rows that share place 1 get the gold border, not just the top one.
        EXPECT_EQ(border->sides[0] == gold_colour(), r < 2) << "row " << int(r);
        const auto* swatch = c.app.world().get<BackgroundColor>(c.node(K::RowSwatch, r));
        // The swatch keeps the colour of the seat shown in that row, so the expected colours
        // follow the sorted order 1, 2, 0, 3.
        EXPECT_EQ(swatch->color, seat_colour(std::array<Seat, 4>{1, 2, 0, 3}[r]));
    }
    EXPECT_EQ(c.text(K::RowScore, 0), i18n::tr("mg-score-catches", platform::fluent::Args{{"n", std::int64_t{5}}}));
    EXPECT_EQ(c.text(K::TeamScore), "") << "free-for-all";
    EXPECT_EQ(c.text(K::ResultTitle), i18n::tr("mg-result"));
    // Chips stay in seat order, so chip 0 is still seat 0 although its row is the third one.
    EXPECT_EQ(c.text(K::Chip, 0), i18n::tr("mg-chip-murlocs", platform::fluent::Args{{"name", "Anna"}, {"n", std::int64_t{5}}}));
}

TEST(MinigameResults, AFixedMatchShowsNoRewards) {
    Card c(MgKind::Murloc, TeamMode::FreeForAll);
    show::BoardGame game;
    // A set `single` marks the fixed match; the places are still filled, but the reward texts stay
    // empty.
    game.single = std::pair{std::uint8_t{2}, rules::TeamMode::FreeForAll};
    c.app.world().insert_resource(game);
    c.mg().places = std::vector<std::uint32_t>{1, 2, 3, 4};
    c.at(PHASE_RESULTS, 1.0f);
    for (std::uint8_t r = 0; r < 4; ++r) EXPECT_EQ(c.text(K::RowReward, r), "");
}

TEST(MinigameResults, TeamLine) {
    {
        Card c(MgKind::Murloc, TeamMode::TwoVsTwo);
        c.mg().score = {4, 3, 2, 3};
        c.mg().places = std::vector<std::uint32_t>{1, 2, 2, 1};
        c.at(PHASE_RESULTS, 1.0f);
        // Seats 0 and 3 make 4 + 3 = 7, seats 1 and 2 make 3 + 2 = 5. Names and totals mirror each
        // other around the colon.
        EXPECT_EQ(c.text(K::TeamScore), "Anna & Dora  7  :  5  Bob & Cem");
        // The two escaped bytes are the UTF-8 form of the middle dot that joins the title and the
        // team mode.
        EXPECT_EQ(c.text(K::ResultTitle), i18n::tr("mg-result") + "  \xC2\xB7  " + i18n::tr("teams-two-vs-two"));
    }
    Card c(MgKind::Sprint, TeamMode::TwoVsTwo);
    // In a race the score is a distance until the finish: 950 reads as finished, while 3 reads as
    // 3 metres. Adding such values up would mean nothing, so the team line and the row score stay
    // empty.
    c.mg().score = {950, 3, 2, 3};
    c.mg().places = std::vector<std::uint32_t>{1, 2, 2, 1};
    c.at(PHASE_RESULTS, 1.0f);
    EXPECT_EQ(c.text(K::TeamScore), "") << "a finished race";
    EXPECT_EQ(c.text(K::RowScore, 0), "");
    EXPECT_EQ(c.text(K::Chip, 0), i18n::tr("mg-chip-finished", platform::fluent::Args{{"name", "Anna"}, {"n", std::int64_t{950}}}));
    EXPECT_EQ(c.text(K::Chip, 1), "Bob  3 m");
}

TEST(MinigameResults, ChipTexts) {
    struct Case {
        MgKind kind;
        float score;
        bool alive;
        std::string expect;
    };
    using platform::fluent::Args;
    const Args args{{"name", "Bob"}, {"n", std::int64_t{3}}};
    i18n::set_language(i18n::Language::German);
    // Covers how the score is worded per kind: 42.4 is cut to a whole percentage, one kind shows
    // the name alone, and the bomb text appears at 0.7 but not at 0.2. Being out replaces the
    // score text altogether, as the last row shows with a score of 3.
    const Case cases[] = {
        {MgKind::Kloppe, 42.4f, true, "Bob  42 %"},
        {MgKind::Boden, 3.0f, true, "Bob"},
        {MgKind::Bombe, 0.7f, true, i18n::tr("mg-chip-bomb", args)},
        {MgKind::Bombe, 0.2f, true, "Bob"},
        {MgKind::Kanone, 3.0f, true, i18n::tr("mg-chip-points", args)},
        {MgKind::Feuerball, 3.0f, true, i18n::tr("mg-chip-hits", args)},
        {MgKind::Muenzen, 3.0f, true, i18n::tr("mg-chip-gold", args)},
        {MgKind::Schaf, 3.0f, true, i18n::tr("mg-chip-wool", args)},
        {MgKind::Walze, 3.0f, false, i18n::tr("mg-chip-out", args)},
    };
    for (const Case& k : cases) {
        Card c(k.kind, TeamMode::FreeForAll);
        c.mg().score[1] = k.score;
        c.mg().alive[1] = k.alive;
        c.at(PHASE_PLAY, 1.0f);
        EXPECT_EQ(c.text(K::Chip, 1), k.expect) << int(kind_byte(k.kind));
        const auto colour = c.app.world().get<TextColor>(c.node(K::Chip, 1))->color;
        // The colour follows the alive flag alone and not the kind.
        EXPECT_EQ(colour, k.alive ? cream_colour() : grey_blue_colour(0.6f));
    }
}

// Compares change ticks instead of values: rewriting an equal text would pass a value check but
// would still mark the component as changed in every frame.
TEST(MinigameResults, SteadyFramesWriteNothing) {
    Card c(MgKind::Murloc, TeamMode::TwoVsTwo);
    c.mg().places = std::vector<std::uint32_t>{1, 2, 2, 1};
    c.at(PHASE_RESULTS, 1.0f);
    // A second frame lets everything settle, so the ticks recorded below belong to an unchanged
    // state.
    c.app.update();
    std::vector<std::pair<engine::Entity, engine::Tick>> ticks;
    auto& w = c.app.world();
    for (const auto e : w.entities()) {
        if (!w.has<MgUi>(e)) continue;
        // A component the entity lacks is noted as 0, so each entity adds exactly three entries
        // and the second pass can compare by position.
        for (const auto tick : {w.has<Text>(e) ? w.get_mut<Text>(e).ticks().changed : 0,
                                w.has<UiVisibility>(e) ? w.get_mut<UiVisibility>(e).ticks().changed : 0,
                                w.has<BorderColor>(e) ? w.get_mut<BorderColor>(e).ticks().changed : 0})
            ticks.emplace_back(e, tick);
    }
    c.app.update();
    std::size_t k = 0;
    for (const auto e : w.entities()) {
        if (!w.has<MgUi>(e)) continue;
        for (const auto tick : {w.has<Text>(e) ? w.get_mut<Text>(e).ticks().changed : 0,
                                w.has<UiVisibility>(e) ? w.get_mut<UiVisibility>(e).ticks().changed : 0,
                                w.has<BorderColor>(e) ? w.get_mut<BorderColor>(e).ticks().changed : 0})
            EXPECT_EQ(tick, ticks[k++].second);
    }
    // Without this, a second pass that met fewer nodes would skip comparisons unnoticed.
    EXPECT_EQ(k, ticks.size());
}

TEST(MinigameResults, TeamTotals) {
    Minigame mg;
    mg.mode = TeamMode::OneVsThree;
    mg.kind = MgKind::Schnee;
    // The lone player is seat 2, so its score is the third entry: 4 * 2.5 = 10 against 1 + 2 + 3 =
    // 6. The totals keep the order of the teams, and the labels drop the bracketed suffix of "A
    // (x)".
    mg.teams = {{2}, {0, 1, 3}};
    mg.names = {"A (x)", "B", "C", "D"};
    mg.score = {1, 2, 4, 3};
    const auto totals = team_totals(mg);
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0].label, "C");
    EXPECT_EQ(totals[0].total, 10.0f);
    EXPECT_EQ(totals[1].label, "A & B & D");
    EXPECT_EQ(totals[1].total, 6.0f);
}

TEST(MinigameResults, NothingOfTheMinigameOutlivesItsEnd) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_TEAMS");
    engine::App app;
    auto& w = app.world();
    // Belongs to nobody in the minigame and has to survive, which catches a clean-up that removes
    // too much.
    const auto keep = w.spawn(engine::Transform{});
    {
        engine::CommandQueue queue;
        engine::Commands commands(w, queue);
        start_minigame(commands, false, TeamsRecord{{{0}, {1}, {2}, {3}}, TeamMode::FreeForAll}, std::nullopt,
                       {"a", "b", "c", "d"}, 1, 1, MgKind::Feuerball, 1);
        w.apply_commands(queue);
    }
    // This reference is valid only until the queue with end_minigame is applied, since the
    // resource is removed then. Do not use mg after that block.
    Minigame& mg = *w.resource_ptr<Minigame>();
    // Each field that can own entities gets one by hand, because a freshly started minigame has
    // not filled them yet. When a new field of that sort is added, add it here too.
    mg.floe_entity = w.spawn(engine::Transform{});
    mg.warn_ring = w.spawn(engine::Transform{});
    mg.warn_ring_mesh = engine::render::Handle<engine::render::Mesh>{};
    mg.prey.push_back({w.spawn(engine::Transform{}), 1, {}});
    mg.mirror_prey.emplace_back(2, w.spawn(engine::Transform{}));
    mg.extra_entities.push_back(w.spawn(engine::Transform{}));
    const std::size_t kept_before = 1;
    {
        engine::CommandQueue queue;
        engine::Commands commands(w, queue);
        end_minigame(commands, mg);
        w.apply_commands(queue);
    }
    EXPECT_EQ(w.resource_ptr<Minigame>(), nullptr);
    std::size_t left = 0;
    for (const auto e : w.entities()) {
        EXPECT_FALSE(w.has<MgUi>(e));
        EXPECT_FALSE(w.has<quorvex_render::loading::ModelRequest>(e));
        ++left;
    }
    // The start sound's entity waits for the sound system; everything else is gone.
    std::size_t sounds = 0;
    for (const auto e : w.entities()) sounds += w.has<quorvex_render::audio::PlaySound>(e) ? 1 : 0;
    // What remains has to be exactly the unrelated entity plus the entities that carry a sound;
    // any other leftover makes the count too high.
    EXPECT_EQ(left, kept_before + sounds);
    EXPECT_TRUE(w.contains(keep));
}

TEST(MinigameTimed, ExpiresAfterItsTime) {
    engine::App app;
    app.insert_resource(engine::Time{});
    app.add_systems(engine::UPDATE, engine::sys<&arcade::expire_timed>());
    auto& w = app.world();
    const auto now = w.spawn(arcade::Timed{0.0f});
    const auto a = w.spawn(arcade::Timed{0.5f});
    const auto b = w.spawn(arcade::Timed{0.5f});
    // NaN stays NaN whatever is subtracted and is never at or below zero, so such an entity does
    // not expire, not even after 100 s.
    const auto never = w.spawn(arcade::Timed{std::nanf("")});
    // Sets the delta by hand, so a step can last any time, including none at all.
    auto step = [&](double dt) {
        w.resource_ptr<engine::Time>()->delta =
            std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(dt));
        app.update();
    };
    step(0.0);
    EXPECT_FALSE(w.contains(now)) << "spawned at or below zero: gone after the first run";
    EXPECT_TRUE(w.contains(a));
    // Ten frames without time passing must not count as ten ticks of a lifetime.
    for (int i = 0; i < 10; ++i) step(0.0);
    EXPECT_TRUE(w.contains(a)) << "a paused clock expires nothing";
    step(0.25);
    EXPECT_TRUE(w.contains(a));
    // 0.25 and 0.5 are exact in binary, so the remaining time lands on exactly zero, which already
    // counts as expired.
    step(0.25);
    EXPECT_FALSE(w.contains(a));
    EXPECT_FALSE(w.contains(b)) << "equal lifetimes end in the same frame";
    step(100.0);
    EXPECT_TRUE(w.contains(never));
}

}  // namespace
}  // namespace vakle::minigame

namespace vakle::minigame {
namespace {

TEST(MinigameAimLine, OnlyTheOwnAimingSeatInCountdownAndPlay) {
    struct Case {
        const char* what;
        std::optional<Seat> own;
        std::uint8_t phase;
        bool drawn;
    };
    const Case cases[] = {
        {"own aiming seat in play", Seat{1}, PHASE_PLAY, true},
        {"own aiming seat in the countdown", Seat{1}, PHASE_COUNTDOWN, true},
        {"in the results", Seat{1}, PHASE_RESULTS, false},
        {"own seat does not aim", Seat{2}, PHASE_PLAY, false},
        {"no own seat (a bot or another machine aims)", std::nullopt, PHASE_PLAY, false},
    };
    for (const Case& c : cases) {
        // A new app for each case, so lines drawn in one cannot add to the count of the next.
        engine::App app;
        app.insert_resource(engine::render::GizmoBuffer{});
        app.add_systems(engine::UPDATE, engine::sys<&draw_aim_line>());
        Minigame mg;
        mg.own_seat = c.own;
        mg.phase = c.phase;
        // Seat 3 aims as well but is never the own seat here, so a second line would mean that
        // others' aim is drawn too.
        mg.aiming_seats = {1, 3};
        mg.aim_yaw[1] = 0.0f;
        // The pawns stand at height 6, one above this floor, so the two heights stay distinct.
        mg.floor = 5.0f;
        app.world().insert_resource(mg);
        for (std::size_t s = 0; s < 4; ++s)
            app.world().spawn(world::Pawn{s}, engine::Transform::from_xyz(static_cast<float>(s), 6.0f, 0.0f));
        app.update();
        const auto& g = app.world().resource_ptr<engine::render::GizmoBuffer>()->gizmos;
        EXPECT_EQ(g.line_count() > 0, c.drawn) << c.what;
        if (c.drawn) {
            // That makes 1 + 96 = 97 segments, enough for a single aiming seat.
            EXPECT_EQ(g.line_count(), 1u + 3u * 32u) << "the line and three circles of 32";
        }
    }
}

}  // namespace
}  // namespace vakle::minigame
