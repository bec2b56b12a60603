/*
 * Checks how a rules event becomes what the players see: a card, a feed line, sounds, moments, a
 * wait, figure animations and the shown copy of the game state. Most tests are tables of
 * StagingCase rows; run builds a fresh Fixture for each row, applies its set-up, stages the event
 * through Fixture::stage_it and compares the Stage with the row. Expected cards and feed lines are
 * functions, since they depend on the fixture and are worked out after staging. Staging may change
 * the shown state, the stage and the pawns, but not the rules. The last test repeats a few events
 * with pawns held in an engine world.
 */
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/i18n.hpp"
#include "shell_env.hpp"
#include "show/online_turn.hpp"
#include "show/staging.hpp"
#include "support/board.hpp"
#include "world/queries.hpp"
#include "world/running.hpp"

namespace vakle::show {
namespace {

using platform::fluent::Args;
using support::board::BoardBuilder;
namespace ev = rules::event;
using Kind = rules::board::LinkKind;

using quorvex_render::units::Unit;
using quorvex_render::units::UnitMode;
using Tag = UnitMode::Tag;

// The figure's one-shot request, animation list and stand animation, as plain numbers.
std::vector<std::uint32_t> once_of(const Unit& u) {
    // A figure without a pending request reads as an empty list, so a row can write {} for "no
    // one-shot animation".
    return u.pending_anims ? std::vector<std::uint32_t>(u.pending_anims->begin(), u.pending_anims->end())
                           : std::vector<std::uint32_t>{};
}
std::vector<std::uint32_t> loops_of(const Unit& u) { return std::vector<std::uint32_t>(u.anims.begin(), u.anims.end()); }
// A missing stand animation reads as 0 here. Where the difference between missing and 0 matters, a
// test has to look at stand_anim itself.
std::uint32_t pose_of(const Unit& u) { return u.stand_anim.value_or(0); }

// Spaces (world x, z, height): 0 start, 1 lucky, 2 boat 70 away, 3 cannon 300 on, 4 flight
// 30 on, 5 12 from 4, 6 12.01 from 4 (through a passage from 5).
rules::board::BoardModel test_model() {
    // Only the leg from 0 to 1 has route points, and only there do the heights differ, 10 against
    // 20. Spaces 5 and 6 lie on either side of space 4, at 82 - 70 = 12 and 70 - 57.99 = 12.01,
    // which puts one on each side of the limit the theft rows test. Moving a space changes the
    // distances and spots that the rows below rely on.
    auto model = BoardBuilder()
                     .space_at(0.0f, 0.0f, 10.0f)
                     .space_at(20.0f, 0.0f, 20.0f)
                     .space_at(20.0f, 70.0f, 20.0f)
                     .space_at(320.0f, 70.0f, 20.0f)
                     .space_at(350.0f, 70.0f, 20.0f)
                     .space_at(350.0f, 82.0f, 20.0f)
                     .space_at(350.0f, 58.0f - 0.01f, 20.0f)
                     .leg(0, 1, {{5.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {15.0f, 0.0f, 0.0f}})
                     .leg(1, 2, {}, true, Kind::Plain)
                     .leg(2, 3, {}, true, Kind::Cannon)
                     .leg(3, 4, {}, true, Kind::Flight)
                     .leg(4, 5)
                     .leg(5, 6, {}, true, Kind::Passage)
                     .leg(6, 0)
                     .stand(1, 0.0f, 0.0f)
                     .stand(3, 0.0f, 0.0f)
                     .stand(5, 0.0f, 0.0f)
                     .build();
    const std::array<rules::SpaceKind, 7> kinds{rules::SpaceKind::Start,   rules::SpaceKind::Lucky,
                                                rules::SpaceKind::Unlucky, rules::SpaceKind::Merchant,
                                                rules::SpaceKind::Duel,    rules::SpaceKind::Thief,
                                                rules::SpaceKind::Stockade};
    // The loop writes one kind per space by index, so the model needs at least as many spaces as
    // the kinds array has entries.
    for (std::size_t i = 0; i < kinds.size(); ++i) model.spaces[i].kind = kinds[i];
    return model;
}

// A four-seat game ready for staging, built anew for each table row so that nothing carries over
// from one to the next. Seat 0 is the local player, the pawns stand at x = seat number, and 10
// gold is shown for every seat. Rows change only what they need.
struct Fixture {
    BoardGame game;
    Stage stage;
    world::Board board;
    PawnTable pawns;

    Fixture() {
        game.rules.board = test_model();
        // The board is built from the rules' model, so the model must be in place first. The spots
        // expected by the rows are computed from this same board.
        board = world::build_board(game.rules.board, std::nullopt);
        // One name has a bracketed addition, which lets the rows tell texts that use the full name
        // from texts that use the short one: the minigame line expects "Ada", the tie texts expect
        // "Ada (Gast)".
        const std::array<std::string, 4> names{"Ada (Gast)", "Bo", "Cy", "Di"};
        for (std::size_t i = 0; i < 4; ++i) {
            game.rules.players[i].name = names[i];
            pawns.pawns[i] = PawnTable::Entry{glm::vec3(static_cast<float>(i), 0.5f, 0.0f), {}, false};
        }
        game.rules.rounds = 10;
        game.local_seat = 0;
        game.shown.gold.fill(10);
    }
    std::string name(std::size_t s) const { return game.rules.players[s].name; }
    // An empty local_seat compares unequal to every seat number, so a game without a local player
    // gives "no" throughout.
    std::string you(std::size_t s) const { return game.local_seat == s ? "yes" : "no"; }
    Args args(std::size_t s) const { return Args{{"name", name(s)}, {"you", you(s)}}; }
    // Staging goes through here so that the rules are compared before and after. An event
    // describes something the rules have already done; changing them again while showing it would
    // apply it twice.
    void stage_it(rules::Event e) {
        const rules::Game before = game.rules;
        stage_event(std::move(e), game, stage, board, pawns);
        EXPECT_TRUE(rules::same_state(before, game.rules)) << "staging changed the rules";
    }
};

Card card_of(std::string title, std::string text, Colour c, float d) { return Card{std::move(title), std::move(text), c, d}; }
// The expected text is made by the same translation call as the staged one, so rewording a message
// does not break the rows. What they pin down is the key, the arguments and the colour.
FeedLine line(std::string key, const Args& a, Colour c) { return FeedLine{i18n::tr(key, a), c}; }

// One staging case: the set-up before, the event, and what the Stage must hold afterwards.
struct StagingCase {
    const char* what;
    // May be null when the fixture's defaults will do; run tests it before calling.
    std::function<void(Fixture&)> before;
    rules::Event event;
    // Called after staging, so it may read the stage as well as the fixture's names. The theft
    // rows use that to compare the card's text with the feed line.
    std::function<std::optional<Card>(const Fixture&)> card;
    std::function<std::optional<FeedLine>(const Fixture&)> feed;
    std::vector<std::uint32_t> sounds;
    std::vector<std::string> moments;
    float wait;
    // Extra checks for one row. The default does nothing, so short rows can leave it out, but run
    // calls it without a null test: a row that passes nullptr here would throw
    // std::bad_function_call.
    std::function<void(const Fixture&)> more = [](const Fixture&) {};
};

void run(const std::vector<StagingCase>& cases) {
    for (const StagingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Sounds, moments and the wait are compared as whole values, so they must start from an
        // untouched stage.
        Fixture f;
        if (c.before) c.before(f);
        f.stage_it(c.event);
        EXPECT_EQ(f.stage.card, c.card(f));
        const auto feed = c.feed(f);
        // A row that expects a line is compared with the newest one only. A row that expects none
        // requires the whole feed to be empty.
        if (feed) {
            ASSERT_FALSE(f.stage.feed.empty());
            EXPECT_EQ(f.stage.feed.front(), *feed);
        } else {
            // The streamed text is evaluated only when the expectation fails, and then the feed
            // has at least one line, so front() is valid.
            EXPECT_TRUE(f.stage.feed.empty()) << f.stage.feed.front().text;
        }
        EXPECT_EQ(f.stage.sounds, c.sounds);
        EXPECT_EQ(std::vector<std::string>(f.stage.moments.begin(), f.stage.moments.end()), c.moments);
        EXPECT_FLOAT_EQ(f.stage.wait, c.wait);
        c.more(f);
    }
}

// Named empty answers for rows without a card or a feed line. They return typed optionals, as the
// function fields of StagingCase require.
const auto no_card = [](const Fixture&) { return std::optional<Card>(); };
const auto no_feed = [](const Fixture&) { return std::optional<FeedLine>(); };

TEST(ShowStaging, TurnRoundAndDice) {
    const auto round = [](std::uint32_t r, std::uint32_t total, const char* body, Colour c) {
        return [=](const Fixture&) {
            // The event carries the round and the finale flag but not the number of rounds, so the
            // total on the card has to come from the rules. That is why the rounds helper sets it
            // there before staging.
            return std::optional(card_of(i18n::tr("board-round", Args{{"round", std::int64_t{r}}, {"total", std::int64_t{total}}}),
                                         i18n::tr(body), c, 1.8f));
        };
    };
    const auto rounds = [](std::uint32_t n) { return [n](Fixture& f) { f.game.rules.rounds = n; }; };
    // The finale flag alone does not choose the text. Rounds 8, 9 and 10 of 10 all carry it, but
    // only round 8 announces that the finale starts. A game of 2 rounds is shorter than the usual
    // three-round finale, so there round 1 is the starting one and round 2 gets the plain finale
    // text.
    std::vector<StagingCase> cases{
        {"round 7 of 10", rounds(10), ev::RoundStarted{7, false}, round(7, 10, "board-round-text", colours::BANNER_GOLD),
         no_feed, {878}, {}, 1.8f,
         [](const Fixture& f) {
             EXPECT_EQ(f.game.shown.round, 7u);
             EXPECT_FALSE(f.game.shown.finale);
         }},
        {"round 8 of 10", rounds(10), ev::RoundStarted{8, true}, round(8, 10, "board-round-finale-starts", colours::LOSS_RED),
         no_feed, {878}, {}, 1.8f, [](const Fixture& f) { EXPECT_TRUE(f.game.shown.finale); }},
        {"round 9 of 10", rounds(10), ev::RoundStarted{9, true}, round(9, 10, "board-round-finale", colours::LOSS_RED),
         no_feed, {878}, {}, 1.8f},
        {"round 10 of 10", rounds(10), ev::RoundStarted{10, true}, round(10, 10, "board-round-finale", colours::LOSS_RED),
         no_feed, {878}, {}, 1.8f},
        {"round 1 of 2", rounds(2), ev::RoundStarted{1, true}, round(1, 2, "board-round-finale-starts", colours::LOSS_RED),
         no_feed, {878}, {}, 1.8f},
        {"round 2 of 2", rounds(2), ev::RoundStarted{2, true}, round(2, 2, "board-round-finale", colours::LOSS_RED),
         no_feed, {878}, {}, 1.8f},
        {"local turn: the card runs past the wait",
         [](Fixture& f) {
             // Steps and dice left over from the turn before; the start of a turn must clear both,
             // or the old count would stay on show until the next roll.
             f.game.shown.steps_left = 3;
             f.stage.dice = DiceShow{};
         },
         ev::TurnStarted{0},
         [](const Fixture&) {
             return std::optional(card_of(i18n::tr("board-your-turn"), i18n::tr("board-your-turn-text"), colours::BANNER_GOLD, 1.2f));
         },
         [](const Fixture& f) { return std::optional(line("board-feed-turn", f.args(0), colours::FEED_CREAM)); }, {18019}, {},
         0.9f,
         [](const Fixture& f) {
             EXPECT_EQ(f.game.shown.turn_seat, 0u);
             EXPECT_EQ(f.game.shown.steps_left, std::nullopt);
             EXPECT_EQ(f.stage.focus, 0u);
             EXPECT_FALSE(f.stage.dice.has_value());
         }},
        {"bot turn", nullptr, ev::TurnStarted{2}, no_card,
         [](const Fixture& f) { return std::optional(line("board-feed-turn", f.args(2), colours::FEED_CREAM)); }, {}, {}, 0.9f},
        {"all bots: no card and you = no", [](Fixture& f) { f.game.local_seat.reset(); }, ev::TurnStarted{0}, no_card,
         [](const Fixture& f) {
             // The arguments are written out here, so the row pins the literal "no" without going
             // through Fixture::you.
             return std::optional(line("board-feed-turn", Args{{"name", f.name(0)}, {"you", "no"}}, colours::FEED_CREAM));
         },
         {}, {}, 0.9f},
        {"troll dice", nullptr, ev::Rolled{{3, 7}, 1, 10}, no_card,
         [](const Fixture& f) {
             // Two dice use their own message with the sum spelled out, "3 + 7" and 10. A single
             // die, as in the next row, uses a shorter message with just the total.
             return std::optional(line("board-feed-rolled-sum", Args(f.args(1)).set("dice", "3 + 7").set("total", std::int64_t{10}),
                                       colours::FEED_CREAM));
         },
         {852}, {"rolled"}, 1.7f,
         [](const Fixture& f) {
             // The result is known at once, so the face already shows the total of 10. In upkeep a
             // dice show with a result no longer changes its face.
             EXPECT_EQ(f.stage.dice, (DiceShow{{3, 7}, 10u, 1, 10, 0.0f}));
             EXPECT_EQ(f.game.shown.steps_left, 10u);
             EXPECT_EQ(once_of(f.pawns.pawns[1]->figure), (std::vector<std::uint32_t>{53, 54, 16}));
         }},
        {"one die", nullptr, ev::Rolled{{4}, 0, 4}, no_card,
         [](const Fixture& f) {
             return std::optional(line("board-feed-rolled", Args(f.args(0)).set("total", std::int64_t{4}), colours::FEED_CREAM));
         },
         {852}, {"rolled"}, 1.7f},
        {"round over", [](Fixture& f) { f.game.shown.turn_seat = 2; }, ev::RoundOver{3}, no_card, no_feed, {}, {}, 0.6f,
         [](const Fixture& f) { EXPECT_EQ(f.game.shown.turn_seat, std::nullopt); }},
        {"minigame teams", nullptr, ev::MinigameTeams{rules::solo_teams(0, 4), rules::TeamMode::FreeForAll}, no_card, no_feed,
         {}, {}, 0.3f},
    };
    run(cases);
}

TEST(ShowStaging, LiftRouteBlendsHeights) {
    // Three points split the climb from 10 to 20 into four equal parts, so point k gets 10 + 10 *
    // (k + 1) / 4: 12.5, 15 and 17.5. The points' own heights, such as 99 and -1, are thrown away,
    // and x stays as given.
    const auto lifted = lift_route({{1.0f, 0.0f, 2.0f}, {3.0f, 99.0f, 4.0f}, {5.0f, -1.0f, 6.0f}}, 10.0f, 20.0f);
    ASSERT_EQ(lifted.size(), 3u);
    const std::array<float, 3> heights{12.5f, 15.0f, 17.5f};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(lifted[k].y, heights[k]);
        EXPECT_FLOAT_EQ(lifted[k].x, 1.0f + 2.0f * static_cast<float>(k));
    }
}

TEST(ShowStaging, LinkRideKinds) {
    const auto model = test_model();
    // 255 is the answer for "no ride". It covers an ordinary walking leg as well as a target the
    // space has no link to, so a caller cannot tell the two apart by this value.
    EXPECT_EQ(link_ride_kind(model.spaces[0], 1), 255);  // a walk
    EXPECT_EQ(link_ride_kind(model.spaces[0], 3), 255);  // no such link
    EXPECT_EQ(link_ride_kind(model.spaces[1], 2), 0);
    EXPECT_EQ(link_ride_kind(model.spaces[2], 3), 3);
    // A copy, so the shared model keeps its kinds. The link from 2 to 3 is still listed but its
    // kind is not, and a link without a kind counts as 0 rather than as no ride.
    auto short_kinds = model.spaces[2];
    short_kinds.link_kinds.clear();
    EXPECT_EQ(link_ride_kind(short_kinds, 3), 0);
}

TEST(ShowStaging, MovesAndRides) {
    // The pawn starts `length` before its spot (and 5 lower: only the ground distance counts).
    const auto start_of = [](const Fixture& f, rules::SpaceIx to, float length) {
        // The seats passed in are the shown spaces as they are after the step: seat 1 on the
        // target, the others on space 0. The spot depends on who shares the space, so a different
        // set could give another place and another distance.
        return world::seat_spot(f.board, to, 1, {0u, to, 0u, 0u}) - glm::vec3(0.0f, 5.0f, length);
    };
    // Builds a row for a ride over a special link. Duration and wait are separate: the cannon,
    // flight and passage rows wait 0.9 longer than the ride takes (3.6 and 4.5 for the cannon),
    // the boat row 2.9 longer (2.0 and 4.9).
    const auto ride_case = [=](const char* what, rules::SpaceIx from, rules::SpaceIx to, float length, RideKind kind,
                               float duration, float wait, const char* feed_key, const char* title, const char* text,
                               Colour c, std::vector<std::uint32_t> sounds) {
        return StagingCase{what, [=](Fixture& f) {
                        f.pawns.pawns[1]->translation = start_of(f, to, length);
                        f.game.shown.pos[1] = from;
                        // An old walking target and an old ride are left on the stage. The target
                        // must go, since it would pull the pawn away from the ride; the old ride
                        // is replaced, but its level of 4.5 must be carried into the new one.
                        f.stage.targets[1] = PawnTarget{};
                        f.stage.ride = Ride{};
                        f.stage.ride->level = 4.5f;
                    },
                    ev::Step{1, to, 2},
                    [=](const Fixture& f) {
                        return std::optional(card_of(i18n::tr(title, f.args(1)), i18n::tr(text, f.args(1)), c, 1.2f));
                    },
                    [=](const Fixture& f) { return std::optional(line(feed_key, f.args(1), c)); }, sounds, {"ride"}, wait,
                    [=](const Fixture& f) {
                        ASSERT_TRUE(f.stage.ride.has_value());
                        const Ride& r = *f.stage.ride;
                        EXPECT_EQ(r.kind, kind);
                        // Distances are float sums of board coordinates, so the duration gets a
                        // small tolerance, while the start and end points must match exactly.
                        EXPECT_NEAR(r.duration, duration, 1e-4f);
                        EXPECT_EQ(r.from, start_of(f, to, length));  // the pawn's own translation
                        world::SeatSpaces seats{0u, to, 0u, 0u};
                        EXPECT_EQ(r.to, world::seat_spot(f.board, to, 1, seats));
                        EXPECT_FLOAT_EQ(r.hop, kind == RideKind::Boat ? 1.0f : 0.0f);
                        EXPECT_FLOAT_EQ(r.level, 4.5f);
                        EXPECT_EQ(r.phase, RidePhase::Start);
                        EXPECT_FALSE(r.course.has_value());
                        EXPECT_FALSE(f.stage.targets[1].has_value());
                        // The shown space changes as soon as the ride is staged, although the ride
                        // itself is still in its Start phase.
                        EXPECT_EQ(f.game.shown.pos[1], to);
                        EXPECT_EQ(f.game.shown.steps_left, 2u);
                        EXPECT_FALSE(f.stage.walk.has_value());
                    }};
    };
    std::vector<StagingCase> cases{
        {"walk along a stored route",
         [](Fixture& f) { f.game.shown.jailed[2] = true; },  // seats 0, 2, 3 on space 0; 2 jailed
         ev::Step{1, 1, 4}, no_card, no_feed, {}, {}, 0.0f,
         [](const Fixture& f) {
             ASSERT_TRUE(f.stage.walk.has_value());
             const Walk& w = *f.stage.walk;
             ASSERT_EQ(w.points.size(), 3u);
             // These are the heights worked out for LiftRouteBlendsHeights, here from the real
             // spaces: 10 at the start and 20 at the lucky space.
             EXPECT_FLOAT_EQ(w.points[0].y, 12.5f);
             EXPECT_FLOAT_EQ(w.points[2].y, 17.5f);
             EXPECT_EQ(w.seat, 1u);
             EXPECT_EQ(w.best, std::numeric_limits<float>::max());
             EXPECT_EQ(w.back_to, f.board.positions[0]);
             // A jailed seat is passed as nullopt, so it takes no place on the space. The goal is
             // kept in the walk, while the pawn's current target is only the first route point.
             EXPECT_EQ(w.goal, world::seat_spot(f.board, 1, 1, {0u, 1u, std::nullopt, 0u}));
             EXPECT_EQ(f.stage.targets[1], (PawnTarget{w.points[0], true}));
             EXPECT_EQ(f.game.shown.pos[1], 1u);
             EXPECT_EQ(f.game.shown.steps_left, 4u);
         }},
        {"walk without route points",
         [](Fixture& f) {
             // Seat 3 sits jailed on space 5, the very space seat 0 walks to, so counting it by
             // mistake would shift seat 0's spot.
             f.game.shown.pos = {4, 4, 4, 5};
             f.game.shown.jailed[3] = true;
         },
         ev::Step{0, 5, 0}, no_card, no_feed, {}, {}, 0.0f,
         [](const Fixture& f) {
             const glm::vec3 spot = world::seat_spot(f.board, 5, 0, {5u, 4u, 4u, std::nullopt});
             // Guards the set-up: if both seat lists gave the same spot, the target check below
             // could not show that the jailed seat is left out.
             EXPECT_NE(spot, world::seat_spot(f.board, 5, 0, {5u, 4u, 4u, 5u}));
             EXPECT_TRUE(f.stage.walk->points.empty());
             // Without route points the walk has nothing to pass through, so the target is the
             // seat's spot on the new space straight away.
             EXPECT_EQ(f.stage.targets[0], (PawnTarget{spot, true}));
         }},
        ride_case("boat of 70", 1, 2, 70.0f, RideKind::Boat, 2.0f, 4.9f, "board-feed-boat", "board-boat", "board-boat-text",
                  colours::BOAT_BLUE, {51039}),
        ride_case("cannon of 300", 2, 3, 300.0f, RideKind::Cannon, 3.6f, 4.5f, "board-feed-cannon", "board-cannon",
                  "board-cannon-text", colours::CANNON_RED, {}),
        ride_case("flight of 30", 3, 4, 30.0f, RideKind::Flight, 2.6f, 3.5f, "board-feed-flight", "board-flight",
                  "board-flight-text", colours::FLIGHT_WHITE, {}),
        ride_case("passage of 20", 5, 6, 20.0f, RideKind::Passage, 1.6f, 2.5f, "board-feed-passage", "board-passage",
                  "board-passage-text", colours::PASSAGE_TEAL, {}),
        {"teleport", [](Fixture& f) { f.pawns.pawns[2]->figure.mode = UnitMode::steer(1, {1.0f, 0.0f, 0.0f}); }, ev::Teleported{2, 4}, no_card, no_feed, {}, {},
         1.2f,
         [](const Fixture& f) {
             EXPECT_EQ(f.game.shown.pos[2], 4u);
             // A teleport puts the pawn on its spot at once instead of giving it a target to walk
             // to. The seat list already has seat 2 on space 4.
             EXPECT_EQ(f.pawns.pawns[2]->translation, world::seat_spot(f.board, 4, 2, {0u, 0u, 4u, 0u}));
             // The set-up left the figure steering in a direction. Unless that is stopped, it
             // would keep moving away from the spot it was just placed on.
             EXPECT_EQ(f.pawns.pawns[2]->figure.mode.tag(), Tag::Idle);
             EXPECT_EQ(f.stage.floats, (std::vector<Float>{{i18n::tr("board-whoosh"), 2, colours::ITEM_VIOLET, 0.0f}}));
         }},
        {"landing beside a jailed seat",
         [](Fixture& f) {
             // Seat 0 is still shown on space 0 while the event says it landed on 1, and the
             // jailed seat 3 shares that space with seat 2.
             f.game.shown.pos = {0, 0, 1, 1};
             f.game.shown.jailed[3] = true;
             f.game.shown.steps_left = 1;
             f.stage.dice = DiceShow{};
         },
         ev::Landed{0, 1}, no_card,
         [](const Fixture& f) {
             return std::optional(line("board-feed-landed", Args(f.args(0)).set("space", world::space_kind_text(1)),
                                       Colour{0.243f, 0.557f, 0.969f, 1.0f}));
         },
         {}, {}, 0.5f,
         [](const Fixture& f) {
             // Seat 0 counts as standing on space 1 for its spot, even though its shown space is
             // not changed by this event. As in the walk above, the second spot shows that leaving
             // out the jailed seat makes a difference.
             const glm::vec3 spot = world::seat_spot(f.board, 1, 0, {1u, 0u, 1u, std::nullopt});
             EXPECT_NE(spot, world::seat_spot(f.board, 1, 0, {1u, 0u, 1u, 1u}));
             // The second value is false here, while the walking rows expect true.
             EXPECT_EQ(f.stage.targets[0], (PawnTarget{spot, false}));
             EXPECT_EQ(f.game.shown.pos[0], 0u);  // the steps move the shown space
             EXPECT_EQ(f.game.shown.steps_left, std::nullopt);
             EXPECT_FALSE(f.stage.dice.has_value());
         }},
        {"swap",
         [](Fixture& f) {
             f.game.shown.pos = {1, 0, 4, 0};
             // The two pawns start in different modes: seat 3 is carried, seat 1 is following a
             // path. Staging must stop the path, but a held figure stays held.
             f.pawns.pawns[3]->figure.mode = UnitMode::held();
             f.pawns.pawns[1]->figure.mode = UnitMode::path(1, {});
             f.stage.targets[1] = PawnTarget{};
         },
         ev::Swap{1, 3},
         [](const Fixture& f) {
             return std::optional(card_of(i18n::tr("board-swap"),
                                          i18n::tr("board-swap-text", Args{{"name", f.name(1)}, {"other", f.name(3)}}),
                                          colours::ITEM_VIOLET, 2.25f));
         },
         [](const Fixture& f) {
             return std::optional(line("board-feed-swap", Args{{"name", f.name(1)}, {"other", f.name(3)}}, colours::ITEM_VIOLET));
         },
         {}, {}, 2.55f,
         [](const Fixture& f) {
             ASSERT_TRUE(f.stage.swap.has_value());
             const SwapFlight& s = *f.stage.swap;
             // The flight starts from the pawns' current places, which the fixture set to x = seat
             // number, and not from the spots of their spaces.
             EXPECT_EQ(s.from_a, glm::vec3(1.0f, 0.5f, 0.0f));
             EXPECT_EQ(s.from_b, glm::vec3(3.0f, 0.5f, 0.0f));
             const world::SeatSpaces seats{1u, 0u, 4u, 0u};
             EXPECT_EQ(s.to_a, world::seat_spot(f.board, 0, 1, seats));
             EXPECT_EQ(s.to_b, world::seat_spot(f.board, 0, 3, seats));
             // The shown spaces stay as they were when the swap is staged; only the flight with
             // its two ends is set up, and the old walking target of seat 1 is dropped.
             EXPECT_EQ(f.game.shown.pos, (std::array<rules::SpaceIx, 4>{1, 0, 4, 0}));
             EXPECT_EQ(f.pawns.pawns[1]->figure.mode.tag(), Tag::Idle);
             EXPECT_EQ(f.pawns.pawns[3]->figure.mode.tag(), Tag::Held);
             EXPECT_FALSE(f.stage.targets[1].has_value());
             EXPECT_EQ(f.stage.focus, 1u);
         }},
    };
    run(cases);
}

TEST(ShowStaging, GoldAndItems) {
    // Sign and amount are separate arguments, so the amount is always passed as a positive number
    // here and the sign decides how the text reads.
    const auto gold_float = [](std::size_t seat, const char* sign, std::int64_t gold, Colour c) {
        return Float{i18n::tr("board-gold-float", Args{{"sign", sign}, {"gold", gold}}), seat, c, 0.0f};
    };
    const auto gold_case = [&](const char* what, std::int32_t delta, rules::GoldReason reason, float wait,
                               std::uint32_t shown_after, std::vector<std::uint32_t> once, std::optional<std::uint32_t> pose) {
        // Only gold for passing start adds a feed line. The explicit std::function gives both
        // branches of the conditional one common type; the lambda and no_feed have unrelated types
        // of their own.
        return StagingCase{what, [](Fixture& f) { f.game.shown.gold[2] = 4; }, ev::Gold{2, delta, reason}, no_card,
                    reason == rules::GoldReason::Start
                        ? std::function<std::optional<FeedLine>(const Fixture&)>([delta](const Fixture& f) {
                              return std::optional(line("board-feed-start", Args(f.args(2)).set("gold", std::int64_t{delta}),
                                                        colours::BANNER_GOLD));
                          })
                        : no_feed,
                    {delta > 0 ? 120u : 847u}, {}, wait,
                    [=](const Fixture& f) {
                        // The shown gold starts at 4 and stops at 0 instead of wrapping below it:
                        // 4 - 6 gives 0, 4 - 3 gives 1, 4 + 5 gives 9.
                        EXPECT_EQ(f.game.shown.gold[2], shown_after);
                        const bool gain = delta > 0;
                        // The float names the full change, not the part that could be taken: a
                        // loss of 6 from 4 still reads 6. The sign is the real minus character
                        // U+2212, not a hyphen, so the text must be compared with that one.
                        EXPECT_EQ(f.stage.floats, (std::vector<Float>{gold_float(2, gain ? "+" : "\u2212", delta < 0 ? -delta : delta,
                                                                                  gain ? colours::BANNER_GOLD : colours::LOSS_RED)}));
                        EXPECT_EQ(once_of(f.pawns.pawns[2]->figure), once);
                        EXPECT_EQ(loops_of(f.pawns.pawns[2]->figure),
                                  pose ? std::vector<std::uint32_t>{*pose} : std::vector<std::uint32_t>{});
                    }};
    };
    using R = rules::GoldReason;
    // The reason decides how the pawn reacts and how long the show waits. Unlucky, Steal and Bail
    // losses give a one-shot request, while paying for a moon or in the shop does not. Lucky and
    // Duel gains change the looping animation; passing start, a minigame reward and a card gain of
    // 2 leave it alone. The shortest wait is 0.15 for minigame rewards, the longest 1.0 for theft.
    std::vector<StagingCase> cases{
        gold_case("a 6-gold loss from 4", -6, R::Unlucky, 0.7f, 0, {9, 10}, std::nullopt),
        gold_case("passing start", 5, R::Start, 0.7f, 9, {}, std::nullopt),
        gold_case("lucky space", 3, R::Lucky, 0.7f, 7, {}, 68),
        gold_case("lucky finale space", 6, R::Lucky, 0.7f, 10, {}, 68),
        gold_case("duel win", 5, R::Duel, 0.7f, 9, {}, 68),
        gold_case("card gain of 2 leaves the pawn", 2, R::Card, 0.7f, 6, {}, std::nullopt),
        gold_case("theft", -3, R::Steal, 1.0f, 1, {9, 10}, std::nullopt),
        gold_case("moon price", -4, R::Moon, 0.3f, 0, {}, std::nullopt),
        gold_case("shop", -3, R::Shop, 0.3f, 1, {}, std::nullopt),
        gold_case("minigame reward", 10, R::Minigame, 0.15f, 14, {}, std::nullopt),
        gold_case("bail", -5, R::Bail, 0.7f, 0, {9, 10}, std::nullopt),
        {"too poor", nullptr, ev::TooPoor{1}, no_card,
         [](const Fixture& f) {
             // The event names only the seat, so the amount of 20 in the text is not something the
             // event brought along.
             return std::optional(line("board-feed-too-poor", Args(f.args(1)).set("gold", std::int64_t{20}), colours::LOSS_RED));
         },
         {}, {}, 1.0f,
         [](const Fixture& f) {
             EXPECT_EQ(f.stage.floats, (std::vector<Float>{{i18n::tr("board-too-poor"), 1, colours::LOSS_RED, 0.0f}}));
         }},
        {"item used: the first equal entry goes",
         [](Fixture& f) {
             // Two equal cards are held, so the row can see that using one removes a single entry
             // and not every match.
             f.game.shown.items[0] = {rules::Item::LuckCard, rules::Item::TrollDice, rules::Item::TrollDice};
         },
         ev::ItemUsed{0, rules::Item::TrollDice}, no_card,
         [](const Fixture& f) {
             return std::optional(line("board-feed-item-used", Args(f.args(0)).set("item", i18n::tr("item-troll-dice")),
                                       colours::ITEM_VIOLET));
         },
         {}, {}, 1.1f,
         [](const Fixture& f) {
             EXPECT_EQ(f.game.shown.items[0], (std::vector<rules::Item>{rules::Item::LuckCard, rules::Item::TrollDice}));
             EXPECT_EQ(f.stage.floats, (std::vector<Float>{{i18n::tr("item-troll-dice"), 0, colours::ITEM_VIOLET, 0.0f}}));
         }},
        {"item used that is not shown", nullptr, ev::ItemUsed{3, rules::Item::Hearthstone}, no_card,
         [](const Fixture& f) {
             // Seat 3 shows no items, so there is nothing to remove. That must not stop the
             // staging: the feed line and the float appear just the same.
             return std::optional(line("board-feed-item-used", Args(f.args(3)).set("item", i18n::tr("item-hearthstone")),
                                       colours::ITEM_VIOLET));
         },
         {}, {}, 1.1f, [](const Fixture& f) { EXPECT_EQ(f.stage.floats.size(), 1u); }},
        {"item got", [](Fixture& f) { f.game.shown.items[1] = {rules::Item::TrollDice}; },
         ev::ItemGot{1, rules::Item::LuckCard}, no_card,
         [](const Fixture& f) {
             return std::optional(line("board-feed-item-bought", Args(f.args(1)).set("item", i18n::tr("item-luck-card")),
                                       colours::BANNER_GOLD));
         },
         {}, {}, 1.0f,
         [](const Fixture& f) {
             // A new item goes to the end of the list, so the order in which items are shown is
             // the order in which they came.
             EXPECT_EQ(f.game.shown.items[1], (std::vector<rules::Item>{rules::Item::TrollDice, rules::Item::LuckCard}));
             EXPECT_EQ(f.stage.floats, (std::vector<Float>{{i18n::tr("item-luck-card"), 1, colours::BANNER_GOLD, 0.0f}}));
         }},
    };
    run(cases);
}

// Turns the queued steps into names, so a failed comparison prints a readable sequence.
std::vector<std::string> step_names(const Stage& stage) {
    // The names follow the order of the alternatives in the step variant, because index() picks
    // from them. If an alternative is added or moved, this list must change with it, or the names
    // will be wrong or the index will run past the end.
    static constexpr std::array<const char*, 5> NAMES{"Roll", "Pause", "Card", "Cheer", "TieRolls"};
    std::vector<std::string> out;
    for (const auto& s : stage.steps) out.push_back(NAMES[s.index()]);
    return out;
}

TEST(ShowStaging, CardsWheelDuelAndTheft) {
    const auto duel_card = [](const Fixture& f) {
        // This card only announces the duel, so it has the two names and the stake but not the
        // rolls.
        return std::optional(card_of(i18n::tr("board-duel"),
                                     i18n::tr("board-duel-text", Args{{"name", f.name(1)}, {"rival", f.name(2)}, {"gold", std::int64_t{5}}}),
                                     colours::DUEL_ORANGE, 1.8f));
    };
    // The "you" argument has three values for a duel: "seat" when the local player started it,
    // "rival" when the local player was challenged, and "no" when the local player is neither. The
    // rows below try one of each.
    const auto duel_feed = [](const char* you) {
        return [you](const Fixture& f) {
            return std::optional(line("board-feed-duel",
                                      Args{{"name", f.name(1)}, {"rival", f.name(2)}, {"roll", std::int64_t{3}},
                                           {"rival_roll", std::int64_t{9}}, {"gold", std::int64_t{5}}, {"you", you}},
                                      colours::DUEL_ORANGE));
        };
    };
    const auto theft = [](const char* what, rules::SpaceIx victim_space, float wait, bool far) {
        return StagingCase{what,
                    [=](Fixture& f) {
                        // The thief stands on space 4 and only the victim's space varies. Exactly
                        // 12 away still counts as near; 12.01 counts as far and raises the wait
                        // from 1.3 to 4.65.
                        f.game.shown.pos[0] = 4;
                        f.game.shown.pos[3] = victim_space;
                    },
                    ev::Stolen{0, 3, 6},
                    [](const Fixture& f) {
                        // The card repeats the text of the feed line. This works because run asks
                        // for the card after staging, when the line has been pushed; on an empty
                        // feed front() would be undefined.
                        return std::optional(card_of(i18n::tr("board-stolen"), f.stage.feed.front().text, colours::THIEF_TEAL, 2.6f));
                    },
                    [](const Fixture& f) {
                        // Seat 0 is both the thief and the local player, so "you" is "thief" and
                        // not a plain yes or no.
                        return std::optional(line("board-stolen-text",
                                                  Args{{"thief", f.name(0)}, {"victim", f.name(3)}, {"gold", std::int64_t{6}},
                                                       {"you", "thief"}},
                                                  colours::THIEF_TEAL));
                    },
                    {}, {"stolen"}, wait,
                    [=](const Fixture& f) { EXPECT_EQ(f.stage.theft, (Theft{0, 3, 0.0f, 0, far})); }};
    };
    std::vector<StagingCase> cases{
        {"fortune teller", nullptr, ev::CardDrawn{1, rules::Card::Fame},
         [](const Fixture&) {
             return std::optional(card_of(i18n::tr("board-card", Args{{"card", i18n::tr("card-fame")}}), i18n::tr("card-fame-text"),
                                          colours::ITEM_VIOLET, 2.6f));
         },
         [](const Fixture&) { return std::optional(FeedLine{"Bo: " + i18n::tr("card-fame"), colours::ITEM_VIOLET}); }, {850}, {},
         2.6f},
        {"wheel gift", nullptr, ev::Wheel{2, {rules::WheelOutcome::Kind::Gift, rules::Item::Hearthstone}},
         [](const Fixture&) {
             return std::optional(card_of(i18n::tr("board-wheel"),
                                          i18n::tr("board-wheel-gift", Args{{"item", i18n::tr("item-hearthstone")}}),
                                          colours::WHEEL_GREEN, 2.2f));
         },
         [](const Fixture& f) {
             // The feed line nests the card's text: the item's name goes into the gift message,
             // and that message goes in as the "what" of the feed message. A lost spin has no
             // item, so there the nested message takes no arguments.
             return std::optional(line("board-feed-wheel",
                                       Args(f.args(2)).set("what", i18n::tr("board-wheel-gift", Args{{"item", i18n::tr("item-hearthstone")}})),
                                       colours::WHEEL_GREEN));
         },
         {850}, {}, 2.2f},
        {"wheel lose", nullptr, ev::Wheel{0, {rules::WheelOutcome::Kind::Lose, std::nullopt}},
         [](const Fixture&) {
             return std::optional(card_of(i18n::tr("board-wheel"), i18n::tr("board-wheel-lose"), colours::WHEEL_GREEN, 2.2f));
         },
         [](const Fixture& f) {
             return std::optional(line("board-feed-wheel", Args(f.args(0)).set("what", i18n::tr("board-wheel-lose")), colours::WHEEL_GREEN));
         },
         {850}, {}, 2.2f},
        {"duel 3 against 9, the local seat is the rival", [](Fixture& f) { f.game.local_seat = 2; },
         ev::Duel{1, 2, 3, 9, 5}, duel_card, duel_feed("rival"), {850}, {}, 1.6f,
         [](const Fixture& f) {
             // The announcing card is on the stage at once, while the outcome waits in the queue.
             // Both rolls and a pause come first, so the winner is named only after the dice have
             // been seen.
             EXPECT_EQ(step_names(f.stage), (std::vector<std::string>{"Roll", "Roll", "Pause", "Card", "Cheer"}));
             EXPECT_EQ(std::get<step::Roll>(f.stage.steps[1]), (step::Roll{2, 9}));
             // The title is about the winner, so "you" compares the local seat with the winner,
             // seat 2, and not with the seat that started the duel. The body lists the rolls in
             // the order challenger, rival: 3 and 9.
             EXPECT_EQ(std::get<step::Card>(f.stage.steps[3]),
                       (step::Card{i18n::tr("board-duel-wins", Args{{"name", f.name(2)}, {"you", "yes"}}),
                                   i18n::tr("board-duel-rolls", Args{{"roll", std::int64_t{3}}, {"rival_roll", std::int64_t{9}}}),
                                   colours::DUEL_ORANGE, 1.8f}));
             EXPECT_EQ(std::get<step::Cheer>(f.stage.steps[4]).seat, 2u);
         }},
        {"duel started by the local seat", [](Fixture& f) { f.game.local_seat = 1; }, ev::Duel{1, 2, 3, 9, 5}, duel_card,
         duel_feed("seat"), {850}, {}, 1.6f,
         [](const Fixture& f) {
             // Same duel, but the local player is now the losing challenger, so the title's "you"
             // is "no" although the feed line says "seat".
             EXPECT_EQ(std::get<step::Card>(f.stage.steps[3]).title,
                       i18n::tr("board-duel-wins", Args{{"name", f.name(2)}, {"you", "no"}}));
         }},
        {"duel tie", [](Fixture& f) { f.game.local_seat = 3; }, ev::Duel{1, 2, 7, 7, 5}, duel_card,
         [](const Fixture& f) {
             return std::optional(line("board-feed-duel",
                                       Args{{"name", f.name(1)}, {"rival", f.name(2)}, {"roll", std::int64_t{7}},
                                            {"rival_roll", std::int64_t{7}}, {"gold", std::int64_t{5}}, {"you", "no"}},
                                       colours::DUEL_ORANGE));
         },
         {850}, {}, 1.6f,
         [](const Fixture& f) {
             // Equal rolls have no winner, so the Cheer step is left out and the result card is
             // the last step.
             EXPECT_EQ(step_names(f.stage), (std::vector<std::string>{"Roll", "Roll", "Pause", "Card"}));
             EXPECT_EQ(std::get<step::Card>(f.stage.steps[3]).title, i18n::tr("board-duel-tie"));
         }},
        theft("theft at 12", 5, 1.3f, false),
        theft("theft at 12.01", 6, 4.65f, true),
    };
    run(cases);
}

TEST(ShowStaging, Stockade) {
    // Adds the roll to the usual name and "you" arguments. It returns a new set, so a row can put
    // in more, as the sat-out row does with the rounds.
    const auto jail_args = [](const Fixture& f, std::uint32_t roll) { return Args(f.args(1)).set("roll", std::int64_t{roll}); };
    std::vector<StagingCase> cases{
        {"jailed", nullptr, ev::Jailed{1},
         [](const Fixture& f) {
             // The event carries only the seat. The 2 rounds, the 5 gold for bail and the roll of
             // 8 in the text therefore have to come from elsewhere than the event.
             return std::optional(card_of(i18n::tr("board-jailed"),
                                          i18n::tr("board-jailed-text", Args(f.args(1))
                                                                            .set("rounds", std::int64_t{2})
                                                                            .set("gold", std::int64_t{5})
                                                                            .set("roll", std::int64_t{8})),
                                          colours::STOCKADE_GREY, 4.2f));
         },
         [](const Fixture& f) { return std::optional(line("board-feed-jailed", f.args(1), colours::STOCKADE_GREY)); }, {},
         {"jailed"}, 4.2f,
         [](const Fixture& f) {
             EXPECT_EQ(f.stage.focus, 1u);
             EXPECT_FLOAT_EQ(f.stage.close_up, 1.4f);
             // The seat is stored with a timer that starts at 0. The focus and the close-up are
             // set by the same event.
             EXPECT_EQ(f.stage.jail_cut, (std::pair<Seat, float>{1, 0.0f}));
             EXPECT_EQ(once_of(f.pawns.pawns[1]->figure), (std::vector<std::uint32_t>{9, 10, 68}));
         }},
        {"bailed", [](Fixture& f) { f.game.shown.jail[1] = 2; }, ev::Bailed{1},
         [](const Fixture&) {
             return std::optional(card_of(i18n::tr("board-bailed"), i18n::tr("board-bailed-text", Args{{"gold", std::int64_t{5}}}),
                                          colours::BANNER_GOLD, 1.4f));
         },
         [](const Fixture& f) { return std::optional(line("board-feed-bailed", f.args(1), colours::BANNER_GOLD)); }, {10836}, {},
         2.0f,
         [](const Fixture& f) {
             // Bail ends the sentence whatever was left of it: the 2 rounds of the set-up become
             // 0.
             EXPECT_EQ(f.game.shown.jail[1], 0u);
             // The seat is stored with a delay before it leaves the cell. The delay of 1.3 is
             // shorter than the wait of 2.0, so the pawn starts to leave while the show is still
             // held.
             EXPECT_EQ(f.stage.leave_cell, (std::pair<Seat, float>{1, 1.3f}));
             EXPECT_EQ(loops_of(f.pawns.pawns[1]->figure), (std::vector<std::uint32_t>{68}));
         }},
        {"a roll of 9 breaks out", [](Fixture& f) { f.game.shown.jail[1] = 2; }, ev::JailRoll{1, 9, 1, true},
         [=](const Fixture& f) {
             return std::optional(card_of(i18n::tr("board-broke-out"), i18n::tr("board-broke-out-text", jail_args(f, 9)),
                                          colours::WHEEL_GREEN, 2.3f));
         },
         [](const Fixture& f) { return std::optional(line("board-feed-broke-out", f.args(1), colours::WHEEL_GREEN)); },
         {852, 10836}, {}, 2.9f,
         [](const Fixture& f) {
             // A roll that breaks out is also the move of that turn, so its 9 becomes the steps
             // left. The rows where the roll fails leave the steps empty.
             EXPECT_EQ(f.game.shown.steps_left, 9u);
             // The shown rounds are taken from the event, which says 1 here, and not set to 0
             // because the seat got out.
             EXPECT_EQ(f.game.shown.jail[1], 1u);
             // The delay is 2.0 here and 1.3 after bail. This row and the next also play the dice,
             // which bail does not.
             EXPECT_EQ(f.stage.leave_cell, (std::pair<Seat, float>{1, 2.0f}));
             EXPECT_EQ(f.stage.dice, (DiceShow{{9}, 9u, 1, 9, 0.0f}));
         }},
        {"a roll of 4 with one round left", [](Fixture& f) { f.game.shown.jail[1] = 1; }, ev::JailRoll{1, 4, 0, false},
         [=](const Fixture& f) {
             return std::optional(card_of(i18n::tr("board-served"), i18n::tr("board-served-text", jail_args(f, 4)),
                                          colours::STOCKADE_GREY, 2.9f));
         },
         [](const Fixture& f) { return std::optional(line("board-feed-served", f.args(1), colours::STOCKADE_GREY)); }, {852}, {},
         2.9f,
         [](const Fixture& f) {
             // The roll of 4 fails, but no round is left, so the seat leaves the cell all the
             // same. It gets no steps from that roll.
             EXPECT_EQ(f.stage.leave_cell, (std::pair<Seat, float>{1, 2.0f}));
             EXPECT_EQ(f.game.shown.jail[1], 0u);
             EXPECT_EQ(f.game.shown.steps_left, std::nullopt);
         }},
        {"a roll of 4 with two rounds left", [](Fixture& f) { f.game.shown.jail[1] = 2; }, ev::JailRoll{1, 4, 1, false},
         [=](const Fixture& f) {
             // The rounds in the text are those still to serve after this roll, 1, and not the 2
             // that were shown before it.
             return std::optional(card_of(i18n::tr("board-sat-out"),
                                          i18n::tr("board-sat-out-text", jail_args(f, 4).set("rounds", std::int64_t{1})),
                                          colours::STOCKADE_GREY, 2.3f));
         },
         [](const Fixture& f) { return std::optional(line("board-feed-sat-out", f.args(1), colours::STOCKADE_GREY)); }, {852}, {},
         2.3f,
         [](const Fixture& f) {
             EXPECT_EQ(f.game.shown.jail[1], 1u);
             EXPECT_FALSE(f.stage.leave_cell.has_value());
             const Unit& fig = f.pawns.pawns[1]->figure;
             // Two reactions meet on one figure: the one-shot request of the dice roll is still
             // pending while the stand and looping animations are already those of a seat that
             // stays in the cell. The later one must not wipe out the earlier.
             EXPECT_EQ(once_of(fig), (std::vector<std::uint32_t>{53, 54, 16}));
             EXPECT_EQ(pose_of(fig), 97u);
             EXPECT_EQ(loops_of(fig), (std::vector<std::uint32_t>{97, 75}));
             EXPECT_EQ(fig.mode.tag(), Tag::Idle);
         }},
    };
    run(cases);
}

// A catch-up starts the stage over while the shown state already holds both moons: the moon a
// seat then buys is the one whose marker the board hides until the stand shot, whichever moon
// moved last.
TEST(ShowStaging, AMoonBoughtAfterACatchUpHidesTheBoughtMoonsMarker) {
    struct Case {
        const char* name;
        rules::StandIx stand;  // where the buyer stands
        // The flag says which moon is hidden: true for the second, false for the first, unset for
        // neither.
        std::optional<bool> hidden;
        bool first_marked, second_marked;
    };
    const Case cases[] = {
        {"at the second moon", 2, true, true, false},
        {"at the first moon", 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The reference has the same name as the namespace. Names in front of :: are looked up
        // among namespaces and types only, so rules::stands_in_play below still finds the
        // function.
        rules::Game& rules = f.game.rules;
        rules.moon = 0;
        rules.second_moon = 2;
        rules.prophecy = 1;
        // The buyer is put on the space of the stand in question, because the event does not say
        // which moon was bought. The at() call throws if the stand index is out of range.
        rules.players[3].space = rules::stands_in_play(rules).at(c.stand).space;
        // Copies the finished rules into the shown state, so it has to come after the moons and
        // the buyer's space are set. Both moons are then on show without any move having been
        // staged.
        f.game.shown = shown_from_rules(rules);
        // Leaves moon_hidden unset, so its value after the purchase can only come from the
        // purchase itself.
        f.stage.reset();
        f.stage_it(ev::MoonBought{3});
        EXPECT_EQ(f.stage.moon_hidden, c.hidden);
        // The marked spaces follow from the shown state and the stage together: the moon named by
        // the flag has no space, the other keeps its own. Hiding the wrong one would leave a
        // marker at the stand that was just bought out.
        const world::MoonSpaces marked = world::moon_spaces(f.game, f.stage);
        EXPECT_EQ(marked.moon.has_value(), c.first_marked);
        EXPECT_EQ(marked.second.has_value(), c.second_marked);
    }
}

TEST(ShowStaging, MoonsAndPrizes) {
    const Args stands_0_2{{"at", "stand 0"}, {"next", "stand 2"}};
    std::vector<StagingCase> cases{
        {"opening moon move", nullptr, ev::MoonMoves{0, 2, false}, no_card,
         [=](const Fixture&) { return std::optional(line("board-feed-moon", stands_0_2, colours::ITEM_VIOLET)); }, {}, {}, 0.0f,
         [](const Fixture& f) {
             // No moon was shown before, so this is its first placing and not a move: the state
             // and the feed change, but there is no card, no camera view and no wait.
             EXPECT_EQ(f.game.shown.moon, 0u);
             EXPECT_EQ(f.game.shown.next_stand, 2u);
             EXPECT_FALSE(f.stage.moon_view.has_value());
             EXPECT_FALSE(f.stage.moon_hidden.has_value());
         }},
        {"later moon move",
         [](Fixture& f) {
             // A moon already on show turns the same event into a later move, and the old flag of
             // true must be replaced by false because the first moon has moved.
             f.game.shown.moon = 1;
             f.stage.moon_hidden = true;
         },
         ev::MoonMoves{0, 2, false},
         [=](const Fixture&) {
             return std::optional(card_of(i18n::tr("board-moon-moves"), i18n::tr("board-moon-moves-text", stands_0_2),
                                          colours::ITEM_VIOLET, 2.2f));
         },
         [=](const Fixture&) { return std::optional(line("board-feed-moon", stands_0_2, colours::ITEM_VIOLET)); }, {}, {}, 3.4f,
         [](const Fixture& f) {
             // The view holds the stand the moon moved to, 0, and a timer at its start. The card
             // lasts 2.2 but the wait is 3.4, so the view goes on after the card has gone.
             EXPECT_EQ(f.stage.moon_view, (std::pair<std::size_t, float>{0, 0.0f}));
             EXPECT_EQ(f.stage.moon_hidden, false);
         }},
        {"second moon's first move", [](Fixture& f) { f.game.shown.moon = 1; }, ev::MoonMoves{0, 2, true},
         [](const Fixture&) {
             // The second moon's first move is announced even though the first moon's is not, with
             // its own card, sound and moment. Whether it is the first is judged by the shown
             // second moon, which is still empty here.
             return std::optional(card_of(i18n::tr("board-moon2"), i18n::tr("board-moon2-text", Args{{"at", "stand 0"}}),
                                          colours::BANNER_GOLD, 2.6f));
         },
         [=](const Fixture&) { return std::optional(line("board-feed-moon2", stands_0_2, colours::ITEM_VIOLET)); }, {888},
         {"moon2"}, 3.4f,
         [](const Fixture& f) {
             EXPECT_EQ(f.game.shown.second_moon, 0u);
             // The two moons are tracked apart: moving the second leaves the first at stand 1.
             EXPECT_EQ(f.game.shown.moon, 1u);
             EXPECT_EQ(f.stage.moon_hidden, true);
             EXPECT_EQ(f.stage.moon_view, (std::pair<std::size_t, float>{0, 0.0f}));
         }},
        {"later second-moon move",
         [](Fixture& f) {
             f.game.shown.moon = 1;
             f.game.shown.second_moon = 2;
             f.stage.moon_hidden = false;
         },
         ev::MoonMoves{0, 2, true},
         [=](const Fixture&) {
             return std::optional(card_of(i18n::tr("board-moon-moves"), i18n::tr("board-moon-moves-text", stands_0_2),
                                          colours::ITEM_VIOLET, 2.2f));
         },
         [=](const Fixture&) { return std::optional(line("board-feed-moon", stands_0_2, colours::ITEM_VIOLET)); }, {}, {}, 3.4f,
         [](const Fixture& f) {
             // The second moon was already shown at stand 2, so this row gets the ordinary moving
             // card and no sound, and the flag turns from false to true.
             EXPECT_EQ(f.game.shown.second_moon, 0u);
             EXPECT_EQ(f.game.shown.moon, 1u);
             EXPECT_EQ(f.stage.moon_hidden, true);
         }},
        {"moon bought", [](Fixture& f) { f.game.shown.moons[3] = 1; }, ev::MoonBought{3},
         [](const Fixture& f) {
             // The text gives the count after the purchase: 1 shown before plus the new one makes
             // 2.
             return std::optional(card_of(i18n::tr("board-moon-bought"),
                                          i18n::tr("board-moon-bought-text", Args(f.args(3)).set("moons", std::int64_t{2})),
                                          colours::BANNER_GOLD, 2.4f));
         },
         no_feed, {888}, {"bought"}, 2.4f,
         [](const Fixture& f) {
             EXPECT_EQ(f.game.shown.moons[3], 2u);
             EXPECT_EQ(f.stage.moon_cheer, 3u);
             // The flag was unset before, and with no second moon on show the purchase hides the
             // first.
             EXPECT_EQ(f.stage.moon_hidden, false);
             EXPECT_FLOAT_EQ(f.stage.close_up, 3.0f);
             EXPECT_EQ(f.stage.focus, 3u);
         }},
        {"moon bought keeps the second moon's flag", [](Fixture& f) { f.stage.moon_hidden = true; }, ev::MoonBought{0},
         [](const Fixture& f) {
             // Seat 0 had no moons, so the text says 1. With the flag already true, the purchase
             // must not turn it back to false.
             return std::optional(card_of(i18n::tr("board-moon-bought"),
                                          i18n::tr("board-moon-bought-text", Args(f.args(0)).set("moons", std::int64_t{1})),
                                          colours::BANNER_GOLD, 2.4f));
         },
         no_feed, {888}, {"bought"}, 2.4f, [](const Fixture& f) { EXPECT_EQ(f.stage.moon_hidden, true); }},
        {"shared bonus prize", nullptr, ev::BonusPrize{{1, 3}, rules::Prize::LuckyDuck},
         [](const Fixture&) {
             return std::optional(card_of(i18n::tr("board-prize", Args{{"prize", i18n::tr("prize-lucky-duck")}}),
                                          i18n::tr("board-prize-text", Args{{"names", "Bo, Di"}}), colours::BANNER_GOLD, 2.8f));
         },
         no_feed, {}, {}, 2.8f,
         [](const Fixture& f) {
             // A shared prize is not split: seats 1 and 3 get a full moon each. The names are
             // joined into one text, which the card and the stage's list of prizes both use.
             EXPECT_EQ(f.game.shown.moons, (std::array<std::uint32_t, 4>{0, 1, 0, 1}));
             EXPECT_EQ(f.stage.prizes, (std::vector<Prize>{{i18n::tr("prize-lucky-duck"), "Bo, Di"}}));
         }},
    };
    run(cases);
}

TEST(ShowStaging, OrderResultTieAndGameOver) {
    // The separator is a middle dot, U+00B7, with two blanks on each side. The ranked texts below
    // are compared character by character, blanks included.
    const std::string sep = "  \u00B7  ";
    std::vector<StagingCase> cases{
        {"start order 2, 0, 3, 1", nullptr, ev::StartOrder{{2, 0, 3, 1}, {7, 3, 9, 5}},
         [](const Fixture&) {
             return std::optional(card_of(i18n::tr("board-order-title"), i18n::tr("board-order-text"), colours::BANNER_GOLD, 1.8f));
         },
         no_feed, {}, {}, 1.8f,
         [=](const Fixture& f) {
             // The rolls are shown in seat order, 0 to 3, which does not give away the result.
             // Only the card after the pause lists the seats in starting order.
             EXPECT_EQ(step_names(f.stage), (std::vector<std::string>{"Roll", "Roll", "Roll", "Roll", "Pause", "Card", "Cheer"}));
             for (std::size_t s = 0; s < 4; ++s)
                 EXPECT_EQ(std::get<step::Roll>(f.stage.steps[s]), (step::Roll{s, std::array<std::uint32_t, 4>{7, 3, 9, 5}[s]}));
             // The order {2, 0, 3, 1} picks from rolls indexed by seat, {7, 3, 9, 5}: seat 2 has
             // 9, seat 0 has 7, seat 3 has 5 and seat 1 has 3.
             EXPECT_EQ(std::get<step::Card>(f.stage.steps[5]),
                       (step::Card{i18n::tr("board-order"), "Cy (9)" + sep + "Ada (Gast) (7)" + sep + "Di (5)" + sep + "Bo (3)",
                                   colours::BANNER_GOLD, 2.6f}));
             EXPECT_EQ(std::get<step::Cheer>(f.stage.steps[6]).seat, 2u);
         }},
        {"minigame won by two", nullptr, ev::MinigameResult{{1, 3, 1, 2}}, no_card,
         [](const Fixture&) {
             // This line uses the short names, so "Ada (Gast)" appears as "Ada". Seats 0 and 2 are
             // listed because both have place 1.
             return std::optional(line("board-feed-minigame-won", Args{{"names", "Ada, Cy"}}, colours::WIN_RED));
         },
         {}, {}, 0.8f,
         [](const Fixture& f) {
             // The poses are indexed by seat. Places {1, 3, 1, 2} make seats 0 and 2 the winners
             // with 68; second and third place share 77.
             const std::array<std::uint32_t, 4> poses{68, 77, 68, 77};
             for (std::size_t s = 0; s < 4; ++s) EXPECT_EQ(pose_of(f.pawns.pawns[s]->figure), poses[s]) << s;
         }},
        {"three-seat tie for place 2", nullptr, ev::TieRoll{{0, 1, 3}, {4, 10, 6}, 2},
         [](const Fixture&) {
             // Names before the last are joined by commas and the last one is added through the
             // "and" message, which leaves the joining word to the translation. Unlike the
             // minigame line, this text keeps the full names.
             return std::optional(card_of(
                 i18n::tr("board-tie-title"),
                 i18n::tr("board-tie-text", Args{{"names", i18n::tr("board-and", Args{{"first", "Ada (Gast), Bo"}, {"last", "Di"}})},
                                                 {"place", std::int64_t{2}}}),
                 colours::BANNER_GOLD, 2.2f));
         },
         [](const Fixture&) {
             return std::optional(line("board-feed-tie",
                                       Args{{"names", i18n::tr("board-and", Args{{"first", "Ada (Gast), Bo"}, {"last", "Di"}})},
                                            {"place", std::int64_t{2}}},
                                       colours::BANNER_GOLD));
         },
         {}, {}, 2.2f,
         [=](const Fixture& f) {
             EXPECT_EQ(step_names(f.stage),
                       (std::vector<std::string>{"Roll", "Roll", "Roll", "Pause", "TieRolls", "Cheer", "Card"}));
             // Rolls are matched to the tied seats by position and not by seat number, since only
             // some seats take part: seat 3 has the third value, 6. The step keeps the order of
             // the event; sorting is left to the card.
             EXPECT_EQ(std::get<step::TieRolls>(f.stage.steps[4]), (step::TieRolls{{0, 1, 3}, {4, 10, 6}}));
             EXPECT_EQ(std::get<step::Cheer>(f.stage.steps[5]).seat, 1u);
             // Sorted from the highest roll down: 10, 6, 4. The first of them is also the seat in
             // the Cheer step and the name in the title. Here the cheer comes before the result
             // card, while the start order queues it after.
             EXPECT_EQ(std::get<step::Card>(f.stage.steps[6]),
                       (step::Card{i18n::tr("board-tie-result", Args{{"name", "Bo"}, {"place", std::int64_t{2}}}),
                                   "Bo (10)" + sep + "Di (6)" + sep + "Ada (Gast) (4)", colours::BANNER_GOLD, 2.6f}));
         }},
        {"two-seat tie keeps equal rolls in order", nullptr, ev::TieRoll{{3, 2}, {5, 5}, 1},
         [](const Fixture&) {
             // Both seats rolled 5, so sorting must keep the event's order: seat 3 is listed
             // before seat 2 and gets the cheer. With two rolls, a pause and the tie step in
             // front, that cheer is step 4.
             return std::optional(card_of(
                 i18n::tr("board-tie-title"),
                 i18n::tr("board-tie-text", Args{{"names", i18n::tr("board-and", Args{{"first", "Di"}, {"last", "Cy"}})},
                                                 {"place", std::int64_t{1}}}),
                 colours::BANNER_GOLD, 2.2f));
         },
         [](const Fixture&) {
             return std::optional(line("board-feed-tie",
                                       Args{{"names", i18n::tr("board-and", Args{{"first", "Di"}, {"last", "Cy"}})},
                                            {"place", std::int64_t{1}}},
                                       colours::BANNER_GOLD));
         },
         {}, {}, 2.2f, [](const Fixture& f) { EXPECT_EQ(std::get<step::Cheer>(f.stage.steps[4]).seat, 3u); }},
        {"game over", [](Fixture& f) { f.stage.final_ranking = std::vector<Seat>{0}; }, ev::GameOver{{2, 0, 1, 3}}, no_card,
         no_feed, {878}, {}, 0.0f,
         [](const Fixture& f) {
             // The ranking set up before, with seat 0 alone, is replaced and not added to.
             EXPECT_EQ(f.stage.final_ranking, (std::vector<Seat>{2, 0, 1, 3}));
             EXPECT_EQ(f.stage.focus, 2u);
             // Indexed by seat again, not by rank: the winner, seat 2, has 69 and the other three
             // have 68, the last place included.
             const std::array<std::uint32_t, 4> poses{68, 68, 69, 68};
             for (std::size_t s = 0; s < 4; ++s) EXPECT_EQ(pose_of(f.pawns.pawns[s]->figure), poses[s]) << s;
         }},
    };
    run(cases);
}

TEST(ShowStaging, GameOverLogLine) {
    Fixture f;
    // Only seat 2 gets moons and gold, so the other three must be logged with zeros. The order in
    // the line is the event's ranking, and the names keep their bracketed additions.
    f.game.rules.players[2].moons = 3;
    f.game.rules.players[2].gold = 41;
    // Has to exist before the event is staged to catch the line.
    vakle::testing::CaptureLog log;
    f.stage_it(ev::GameOver{{2, 0, 1, 3}});
    EXPECT_NE(log.text().find("vakle: game over: Cy (3 Monde, 41 Gold), Ada (Gast) (0 Monde, 0 Gold), Bo (0 Monde, 0 Gold), "
                              "Di (0 Monde, 0 Gold)"),
              std::string::npos)
        << log.text();
}

TEST(ShowStaging, CarriedFiguresIgnoreReactionsAndMissingPawnsAreSkipped) {
    // The figure starts with settings that none of the reactions would produce, so a change by any
    // of them would show in the pose or the loop.
    Unit carried;
    carried.mode = UnitMode::held();
    carried.stand_anim = 5;
    carried.anims = {5};
    for (const Reaction& r : {reaction::hop(), reaction::cheer(), reaction::sulk(), reaction::final_pose(0)}) {
        apply_reaction(carried, r);
        EXPECT_EQ(carried.mode.tag(), Tag::Held);
        EXPECT_EQ(pose_of(carried), 5u);
        EXPECT_EQ(loops_of(carried), (std::vector<std::uint32_t>{5}));
        EXPECT_FALSE(carried.pending_anims.has_value());
    }
    Unit walking;
    // A figure that walks by itself may be interrupted: the cheer stops the path and sets both the
    // stand and the looping animation. Only a held figure is left alone.
    walking.mode = UnitMode::path(1, {2.0f, 0.0f, 0.0f});
    apply_reaction(walking, reaction::cheer());
    EXPECT_EQ(walking.mode.tag(), Tag::Idle);
    EXPECT_EQ(pose_of(walking), 68u);
    EXPECT_EQ(loops_of(walking), (std::vector<std::uint32_t>{68}));
    apply_reaction(walking, reaction::gold(2));  // a small gain leaves the figure
    EXPECT_FALSE(walking.pending_anims.has_value());

    Fixture f;
    // The pawn entry is empty from here on, so code that staged a hop or read a translation
    // without testing for it would touch an empty optional.
    f.pawns.pawns[1].reset();
    f.game.shown.pos[1] = 1;
    f.stage_it(ev::Step{1, 2, 0});  // a ride without a pawn starts from the space
    EXPECT_EQ(f.stage.ride->from, f.board.positions[1]);
    // The hop has no figure to act on and is skipped, but the dice must still show the result of
    // 2.
    f.stage_it(ev::Rolled{{2}, 1, 2});
    EXPECT_EQ(f.stage.dice->result, 2u);
}

TEST(ShowStaging, EnginePawnQuery) {
    Fixture f;
    engine::World world;
    Unit held;
    held.mode = UnitMode::held();
    const engine::Entity one = world.spawn(world::Pawn{1}, Unit{}, engine::Transform::from_xyz(1.0f, 2.0f, 3.0f));
    const engine::Entity three = world.spawn(world::Pawn{3}, held, engine::Transform{});
    // Runs one event with the pawns read from the engine world. QueryPawns gives stage_event the
    // same access to a query that PawnTable gives to plain values in the other tests. The query is
    // valid only inside run_once, so it is not kept between events. The game and the stage do
    // carry over from one call to the next.
    const auto stage = [&](rules::Event e) {
        ASSERT_TRUE(engine::run_once(world, [&](PawnQuery pawns) {
                        QueryPawns access(pawns);
                        stage_event(e, f.game, f.stage, f.board, access);
                    }).ok());
    };
    f.game.shown.pos[1] = 1;
    stage(ev::Step{1, 2, 0});  // a ride starts from the pawn's translation
    EXPECT_EQ(f.stage.ride->from, glm::vec3(1.0f, 2.0f, 3.0f));
    stage(ev::Teleported{1, 4});
    // The spot is written to the entity's own Transform, so it can be read back from the world
    // after the query has ended.
    EXPECT_EQ(world.get<engine::Transform>(one)->translation, world::seat_spot(f.board, 4, 1, {0u, 4u, 0u, 0u}));
    stage(ev::Rolled{{5}, 1, 5});
    EXPECT_EQ(once_of(*world.get<Unit>(one)), (std::vector<std::uint32_t>{53, 54, 16}));
    stage(ev::MoonBought{3});  // held: the cheer is ignored
    EXPECT_EQ(world.get<Unit>(three)->mode.tag(), Tag::Held);
    // Looks at the optional itself, since pose_of would read both "missing" and a pose of 0 as 0.
    EXPECT_FALSE(world.get<Unit>(three)->stand_anim.has_value());
    stage(ev::Rolled{{5}, 0, 5});  // seat 0 has no pawn
    EXPECT_EQ(f.stage.dice->seat, 0u);
}

}  // namespace
}  // namespace vakle::show
