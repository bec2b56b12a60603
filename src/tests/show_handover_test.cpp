/*
 * Checks how the show passes a round's minigame prompt on: to a carousel, to a running minigame,
 * to rolled places or out of the match, and what the game-over prompt does afterwards. Each test
 * builds a rig, sets resources and stage fields by hand and runs single show frames through
 * hand_over() or over(), then reads the world, the stage and the event list. HandRig stands at a
 * minigame prompt and OverRig at the end of a played game. Carousels, clocks and phases are
 * written directly rather than played through, so each frame starts from a known moment. Tests
 * that depend on a VAKLE_ variable set or unset it before their frames run.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "common/i18n.hpp"
#include "shell_env.hpp"
#include "show/handover.hpp"
#include "show_turn_fixture.hpp"

namespace vakle::show {
namespace {

using vakle::show::testing::play;
using vakle::show::testing::prompt_is;
using vakle::show::testing::ShowRig;
using ::vakle::testing::EnvScope;
namespace units = quorvex_render::units;

// Spelled out here instead of taken from the tested code, so the seed checks notice when either
// side changes. Products with it wrap modulo 2^64, as unsigned arithmetic does.
constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;

// A rig whose rules game waits for the round's minigame.
struct HandRig : ShowRig {
    // Plays the rules up to the minigame prompt, then empties the events, so that submitted()
    // finds only a result the hand-over itself adds. With game_data set, the hand-over may start a
    // minigame; without it, places would be rolled instead.
    explicit HandRig(std::optional<rules::Seat> local = 0) : ShowRig(10, local) {
        play(game().rules, prompt_is<rules::prompt::Minigame>);
        game().events.clear();
        game_data = true;
    }
    // Precondition: the rules still wait at the minigame prompt. std::get throws
    // std::bad_variant_access once the prompt has moved on, so tests that may have passed it ask
    // prompt_is instead.
    rules::prompt::Minigame prompt() { return std::get<rules::prompt::Minigame>(game().rules.prompt); }
    // The prompt is copied before the frame runs, so the hand-over can advance the rules without
    // changing the argument it is reading.
    void hand_over() {
        const auto p = prompt();
        frame([&](ShowFrame& f) { minigame_handover(f, p); });
    }
    // Puts a minigame straight into the world, bypassing the hand-over's start. The phase decides
    // whether the next hand-over leaves it alone or ends it, and absent places stand for a
    // minigame that ended without a ranking.
    void run_minigame(std::uint8_t phase, std::optional<std::vector<std::uint32_t>> places = std::nullopt) {
        minigame::Minigame mg;
        mg.round = game().rules.round;
        mg.phase = phase;
        mg.places = std::move(places);
        mg.ui_root = world.spawn_empty();
        world.insert_resource(std::move(mg));
    }
    // Null while no minigame runs, so tests use it as a yes or no. Fetch it anew after each
    // hand-over, which may have removed the resource.
    minigame::Minigame* minigame() { return world.resource_ptr<minigame::Minigame>(); }
    // The first result among the events, or nothing if none was handed on. It copies the places,
    // so the answer outlives later changes to the event list.
    std::optional<Places> submitted() {
        for (const auto& e : game().events)
            if (const auto* r = std::get_if<rules::event::MinigameResult>(&e)) return r->places;
        return std::nullopt;
    }
};

TEST(ShowHandover, TheForcedMinigameIdIsExact) {
    struct Row {
        std::optional<const char*> env;
        std::uint8_t given;
        std::uint8_t kind;
    };
    // An id that was given beats the variable: "bombe" alone yields 6, but "bombe" with 3 given
    // yields 3. Names must match in case as well, so "Bombe" forces nothing and NO_KIND comes
    // back.
    const Row rows[] = {
        {"bombe", NO_KIND, 6}, {"Bombe", NO_KIND, NO_KIND}, {"kanone", NO_KIND, 14},
        {std::nullopt, NO_KIND, NO_KIND}, {"bombe", 3, 3}, {"", NO_KIND, NO_KIND},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.env.value_or("unset"));
        EnvScope env;
        if (r.env) env.set("VAKLE_MINIGAME", *r.env);
        else env.unset("VAKLE_MINIGAME");
        EXPECT_EQ(forced_minigame(r.given), r.kind);
    }
}

TEST(ShowHandover, TheMinigameStartsWithTheRoundsSeedKindAndLevel) {
    // Round 0 multiplies the constant to 0, and XOR with 0 leaves the match seed as it is. From
    // round 1 on, each round mixes in its own multiple.
    EXPECT_EQ(minigame_seed(0xABCDEF, 0), 0xABCDEFu);
    EXPECT_EQ(minigame_seed(0xABCDEF, 1), 0xABCDEFu ^ GOLDEN);
    EXPECT_EQ(minigame_seed(7, 3), 7u ^ (GOLDEN * 3));

    struct Row {
        const char* what;
        std::optional<const char*> forced;
        bool self_bot;
        bool following;
        // Read only in the rows that follow a leader. Level 0 is a real level and differs from an
        // absent one: a set-up with 0 gives 0, a set-up without a level falls back to the 2 from
        // the settings.
        std::optional<std::uint8_t> setup_level;
        std::uint8_t level;
    };
    const Row rows[] = {
        {"offline, the round's kind", std::nullopt, false, false, std::nullopt, 2},
        {"forced bombe, self bot", "bombe", true, false, std::nullopt, 2},
        {"the case differs", "Bombe", false, false, std::nullopt, 2},
        {"following, the set-up's level", std::nullopt, false, true, 0, 0},
        {"following, no level in the set-up", std::nullopt, false, true, std::nullopt, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EnvScope env;
        if (r.forced) env.set("VAKLE_MINIGAME", *r.forced);
        else env.unset("VAKLE_MINIGAME");
        if (r.self_bot) env.set("VAKLE_DEV_SELF_BOT", "");
        else env.unset("VAKLE_DEV_SELF_BOT");
        HandRig rig;
        rig.world.resource_ptr<Settings>()->minigames = 2;
        if (r.following) {
            // The set-up has to exist before the level can be written through it on the next line.
            rig.join(false).setup = net::Setup{};
            rig.match()->setup->level = r.setup_level;
        }
        rig.world.insert_resource(snapshot::Snapshots{});
        carousel::Carousel shown;
        // The carousel is put in already at its full time, so one hand-over both removes it and
        // starts the minigame. With less time elapsed the frame would only keep it standing.
        shown.elapsed = CAROUSEL_SECONDS;
        shown.root = rig.world.spawn_empty();
        rig.world.insert_resource(shown);
        rig.hand_over();
        EXPECT_FALSE(rig.world.has_resource<carousel::Carousel>()) << "the carousel goes";
        ASSERT_TRUE(rig.minigame()) << "started in the same frame";
        const std::uint32_t round = rig.game().rules.round;
        // Only the exact name forces the kind. The "Bombe" row therefore expects the kind drawn
        // from the match seed and round, just as an unset variable does. The string_view makes
        // this compare characters, not pointers.
        const minigame::MgKind kind = r.forced && std::string_view(*r.forced) == "bombe"
                                          ? minigame::MgKind::Bombe
                                          : minigame::kind_for_round(vakle::show::testing::SEED, round);
        EXPECT_EQ(rig.minigame()->kind, kind);
        // The formula is written out instead of calling minigame_seed, so a mistake there cannot
        // confirm itself.
        EXPECT_EQ(rig.minigame()->seed, vakle::show::testing::SEED ^ (std::uint64_t{round} * GOLDEN));
        EXPECT_EQ(rig.minigame()->round, round);
        EXPECT_EQ(rig.minigame()->level, r.level);
        EXPECT_EQ(rig.minigame()->follower, r.following);
        // With the self bot on, no seat belongs to the player and own_seat is empty; otherwise it
        // is seat 0, the rig's default local seat.
        EXPECT_EQ(rig.minigame()->own_seat, r.self_bot ? std::nullopt : std::optional<minigame::Seat>(0));
        EXPECT_EQ(rig.minigame()->names[1], rig.game().rules.players[1].name);
    }
}

TEST(ShowHandover, TheCarouselComesFirstForFiveAndAHalfSeconds) {
    EnvScope env;
    env.unset("VAKLE_MINIGAME");
    HandRig rig;
    // Without a Snapshots resource the hand-over neither shows a carousel nor starts the minigame;
    // it simply waits for a later frame.
    rig.hand_over();
    EXPECT_FALSE(rig.world.has_resource<carousel::Carousel>()) << "no pictures, no carousel";
    EXPECT_FALSE(rig.minigame());

    rig.world.insert_resource(snapshot::Snapshots{});
    rig.hand_over();
    ASSERT_TRUE(rig.world.has_resource<carousel::Carousel>());
    EXPECT_EQ(rig.world.resource<carousel::Carousel>()->kind,
              minigame::kind_for_round(vakle::show::testing::SEED, rig.game().rules.round));
    EXPECT_FALSE(rig.minigame());
    // The elapsed time is set by hand to probe both sides of the limit: at 5.4 s the carousel
    // stays and no minigame exists, at 5.5 s it is gone and the minigame has started in that same
    // frame.
    rig.world.resource_ptr<carousel::Carousel>()->elapsed = 5.4f;
    rig.hand_over();
    EXPECT_TRUE(rig.world.has_resource<carousel::Carousel>());
    EXPECT_FALSE(rig.minigame());
    rig.world.resource_ptr<carousel::Carousel>()->elapsed = 5.5f;
    rig.hand_over();
    EXPECT_FALSE(rig.world.has_resource<carousel::Carousel>());
    EXPECT_TRUE(rig.minigame());
}

TEST(ShowHandover, WithoutGameDataThePlacesAreRolledAtOnceUnlessTheClientIsStillOpening) {
    // With no data and nothing opening, the places are submitted and the prompt moves on. While
    // the client is still opening, nothing is submitted and the prompt must stay, or the minigame
    // could not start later.
    for (const bool opening : {false, true}) {
        SCOPED_TRACE(opening ? "still opening" : "not to be opened");
        HandRig rig;
        rig.game_data = false;
        rig.install_opening = opening;
        rig.hand_over();
        EXPECT_EQ(rig.submitted().has_value(), !opening);
        EXPECT_FALSE(rig.minigame());
        EXPECT_EQ(prompt_is<rules::prompt::Minigame>(rig.game().rules), opening);
        if (!opening) continue;
        // Once the data is open the minigame starts.
        rig.install_opening = false;
        rig.game_data = true;
        // A single minigame skips the carousel. A board round would wait here, because this rig
        // has no Snapshots.
        rig.game().single = std::pair{std::uint8_t{6}, rules::TeamMode::FreeForAll};
        rig.hand_over();
        EXPECT_TRUE(rig.minigame());
        EXPECT_FALSE(rig.submitted());
    }
}

TEST(ShowHandover, TheMinigameWaitsForTheSeatsPawns) {
    HandRig rig;
    rig.game().single = std::pair{std::uint8_t{6}, rules::TeamMode::FreeForAll};
    // Taking away all four pawns blocks the start although the data is there. The hand-over must
    // hold the prompt and roll no places, since the pawns may still come.
    for (const engine::Entity pawn : rig.pawns) rig.world.despawn(pawn);
    rig.hand_over();
    EXPECT_FALSE(rig.minigame());
    EXPECT_FALSE(rig.submitted());
    EXPECT_TRUE(prompt_is<rules::prompt::Minigame>(rig.game().rules));
    // The set-up places them: the minigame starts.
    for (std::size_t s = 0; s < 4; ++s)
        rig.pawns[s] = rig.world.spawn(world::Pawn{s}, units::Unit{}, engine::Transform::from_xyz(50.0f, 5.0f, 50.0f),
                                       engine::Visibility::Visible);
    rig.hand_over();
    EXPECT_TRUE(rig.minigame());
}

TEST(ShowHandover, WhileTheInstallOpensTheMinigameWaitsForItsData) {
    HandRig rig;
    // Kind 3 is Gnoll, as the last check shows, so the chosen kind has to survive the frames spent
    // waiting.
    rig.game().single = std::pair{std::uint8_t{3}, rules::TeamMode::FreeForAll};
    rig.game_data = false;
    rig.install_opening = true;
    rig.hand_over();
    EXPECT_FALSE(rig.submitted());
    EXPECT_FALSE(rig.minigame());
    EXPECT_TRUE(prompt_is<rules::prompt::Minigame>(rig.game().rules));

    rig.install_opening = false;
    rig.game_data = true;
    rig.hand_over();
    ASSERT_TRUE(rig.minigame());
    EXPECT_EQ(rig.minigame()->kind, minigame::MgKind::Gnoll);
}

TEST(ShowHandover, ASingleMinigameEndsTheMatch) {
    struct Row {
        const char* what;
        std::optional<bool> local_only;  // none: offline
        bool lobby;
    };
    // Exactly one way out is taken per row. Only the online match goes back to the lobby; a couch
    // match has a Match resource too, but its local_only flag makes it leave like an offline game.
    for (const Row& r : {Row{"offline", std::nullopt, false}, Row{"online", false, true}, Row{"couch", true, false}}) {
        SCOPED_TRACE(r.what);
        HandRig rig;
        rig.game().single = std::pair{std::uint8_t{6}, rules::TeamMode::FreeForAll};
        if (r.local_only) rig.join(true).local_only = *r.local_only;
        // A leftover target, so that the check below proves it is cleared and was not merely empty
        // from the start.
        rig.stage().targets[2] = PawnTarget{};
        rig.run_minigame(minigame::PHASE_FINISHED, std::vector<std::uint32_t>{1, 2, 3, 4});
        rig.hand_over();
        EXPECT_FALSE(rig.minigame());
        EXPECT_EQ(rig.stage().to_lobby, r.lobby);
        EXPECT_EQ(rig.stage().leave, !r.lobby);
        EXPECT_FALSE(rig.stage().targets[2]);
        EXPECT_FALSE(rig.submitted()) << "no result for a single minigame";

        // Once leaving, nothing starts.
        rig.hand_over();
        EXPECT_FALSE(rig.minigame());
    }
}

TEST(ShowHandover, ASingleMinigameSkipsTheCarousel) {
    EnvScope env;
    env.unset("VAKLE_MINIGAME");
    HandRig rig;
    rig.game().single = std::pair{std::uint8_t{4}, rules::TeamMode::FreeForAll};
    // Pictures are available here, so the missing carousel is due to the single minigame and not
    // to a lack of snapshots.
    rig.world.insert_resource(snapshot::Snapshots{});
    rig.hand_over();
    EXPECT_FALSE(rig.world.has_resource<carousel::Carousel>());
    ASSERT_TRUE(rig.minigame());
    EXPECT_EQ(rig.minigame()->kind, minigame::MgKind::Schaf);
}

TEST(ShowHandover, AFinishedBoardMinigameHidesThePawnsAndHandsOnThePlaces) {
    struct Row {
        const char* what;
        std::optional<std::vector<std::uint32_t>> places;
        bool following;
    };
    const Row rows[] = {
        {"its own places", std::vector<std::uint32_t>{2, 1, 4, 3}, false},
        {"no places: rolled", std::nullopt, false},
        {"following: the leader's result awaited", std::vector<std::uint32_t>{2, 1, 4, 3}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        HandRig rig;
        if (r.following) rig.join(false);
        // Seat 3 is marked as jailed, yet its expected spot further down is worked out exactly
        // like the other seats'.
        rig.game().shown.jailed[3] = true;
        rig.run_minigame(minigame::PHASE_PLAY, r.places);
        rig.hand_over();
        EXPECT_TRUE(rig.minigame()) << "a running minigame is the framework's";
        EXPECT_FALSE(rig.submitted());

        rig.minigame()->phase = minigame::PHASE_FINISHED;
        // Seat 0 gets a target and seat 1 a path and a velocity, so the hand-over has leftover
        // motion to clear. Otherwise a pawn could walk away from the spot it is set on.
        rig.stage().targets[0] = PawnTarget{};
        rig.unit(1).path = {{1.0f, 2.0f, 3.0f}};
        rig.unit(1).velocity = {1.0f, 0.0f, 0.0f};
        rig.hand_over();
        EXPECT_FALSE(rig.minigame());
        EXPECT_FALSE(rig.stage().targets[0]);
        EXPECT_EQ(rig.stage().begin_wait, (std::pair{true, 0.0f}));
        // seat_spot takes the spaces of all four seats, so the array is filled completely before
        // the first spot is compared.
        world::SeatSpaces all;
        for (std::size_t s = 0; s < 4; ++s) all[s] = rig.game().shown.pos[s];
        for (std::size_t s = 0; s < 4; ++s) {
            EXPECT_EQ(rig.visibility(s), engine::Visibility::Hidden);
            EXPECT_EQ(rig.transform(s).translation,
                      world::seat_spot(rig.board(), rig.game().shown.pos[s], s, all));
        }
        EXPECT_TRUE(rig.unit(1).path.empty());
        EXPECT_EQ(rig.unit(1).velocity, glm::vec3(0.0f));
        // A follower knows the minigame's places but must not submit them: it marks itself as
        // awaiting the leader's result and leaves the rules' prompt unanswered.
        EXPECT_EQ(rig.stage().awaiting_result, r.following);
        const auto submitted = rig.submitted();
        if (r.following) {
            EXPECT_FALSE(submitted);
            EXPECT_TRUE(rig.world.resource<net::Match>()->received.empty());
        } else if (r.places) {
            ASSERT_TRUE(submitted);
            EXPECT_EQ(std::vector<std::uint32_t>(submitted->begin(), submitted->end()), *r.places);
        } else {
            ASSERT_TRUE(submitted);
            // Rolled places cannot be named in advance, so only their set is checked: sorted, they
            // must be 1, 2, 3, 4 with no duplicate or gap.
            Places sorted = *submitted;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, (Places{1, 2, 3, 4}));
        }
    }
}

TEST(ShowHandover, RolledPlaces) {
    using Teams = std::vector<rules::Team>;
    struct Row {
        const char* what;
        rules::TeamMode mode;
        Teams teams;
    };
    const Row rows[] = {
        {"free for all", rules::TeamMode::FreeForAll, Teams{{0}, {1}, {2}, {3}}},
        {"two against two", rules::TeamMode::TwoVsTwo, Teams{{0, 3}, {1, 2}}},
        {"one against three, seat 2 in no team", rules::TeamMode::OneVsThree, Teams{{1}, {0, 3}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::array<int, 4> firsts{};
        for (std::uint64_t seed = 0; seed < 64; ++seed) {
            // roll_places advances this state in place. The test keeps the seed apart to replay
            // the same number of draws on a second state.
            std::uint64_t rng = seed;
            const Places places = roll_places({r.teams, r.mode}, rng);
            std::uint64_t expected = seed;
            // Three draws shuffle four seats, while one draw settles which of two teams wins. One
            // draw too many or too few would shift every later draw from the same state.
            const std::uint64_t draws = r.mode == rules::TeamMode::FreeForAll ? 3 : 1;
            for (std::uint64_t i = 0; i < draws; ++i) (void)show_draw(expected);
            EXPECT_EQ(rng, expected) << "draws taken";
            Places sorted = places;
            std::sort(sorted.begin(), sorted.end());
            switch (r.mode) {
                case rules::TeamMode::FreeForAll: EXPECT_EQ(sorted, (Places{1, 2, 3, 4})); break;
                // Teammates share a place: seats 0 and 3 against 1 and 2 gives either 1, 2, 2, 1
                // or 2, 1, 1, 2 in seat order.
                case rules::TeamMode::TwoVsTwo:
                    EXPECT_EQ(sorted, (Places{1, 1, 2, 2}));
                    EXPECT_EQ(places[0], places[3]);
                    break;
                case rules::TeamMode::OneVsThree:
                    // Seat 2 belongs to neither team here and gets the last place whichever team
                    // wins.
                    EXPECT_EQ(places[2], 4u);
                    EXPECT_EQ(places[0], places[3]);
                    EXPECT_NE(places[0], places[1]);
                    break;
            }
            // The comparison adds 1 for a first place and 0 otherwise, counting each seat's wins
            // over the 64 seeds.
            for (std::size_t s = 0; s < 4; ++s) firsts[s] += places[s] == 1;
        }
        // Each seat that can win must do so at least once, which catches a roll that favours one
        // side. Seat 2 is left out in one against three, where it is fixed at 4.
        for (std::size_t s = 0; s < 4; ++s)
            if (r.mode != rules::TeamMode::OneVsThree || s != 2) {
                EXPECT_GT(firsts[s], 0) << "seat " << s << " never wins";
            }
    }
    // The shuffle itself: three draws, position i swapped with draw mod (i + 1).
    std::uint64_t rng = 5;
    std::uint64_t copy = 5;
    std::array<std::uint32_t, 4> order{0, 1, 2, 3};
    // i runs 3, 2, 1, so the draws are taken modulo 4, 3 and 2. Stopping at 1 also keeps the
    // unsigned index from wrapping below zero.
    for (std::size_t i = 3; i >= 1; --i) std::swap(order[i], order[show_draw(copy) % (i + 1)]);
    Places expected{};
    // order lists seats by rank, and this turns it into ranks by seat. An order of 2, 0, 3, 1
    // gives seat 2 place 1, seat 0 place 2, seat 3 place 3 and seat 1 place 4, so the places read
    // 2, 4, 1, 3.
    for (std::size_t k = 0; k < 4; ++k) expected[order[k]] = static_cast<std::uint32_t>(k + 1);
    EXPECT_EQ(roll_places({Teams{{0}, {1}, {2}, {3}}, rules::TeamMode::FreeForAll}, rng), expected);
}

// The game-over prompt, one frame with the given input.
void over(ShowRig& rig, DecisionInput input = {}) {
    rig.frame([&](ShowFrame& f) { game_over(f, input); });
}

DecisionInput stepping(int step) {
    DecisionInput in;
    in.step = step;
    return in;
}
DecisionInput confirming() {
    DecisionInput in;
    in.confirm = true;
    return in;
}
DecisionInput clicking(std::uint32_t c) {
    DecisionInput in;
    in.clicks.choice = c;
    return in;
}

// Plays the rules with no stopping condition, then plants traces of the old game: round 9, one
// feed line and pawns far off their spaces. A restart has to replace them all.
struct OverRig : ShowRig {
    OverRig() : ShowRig(1, 2) {
        play(game().rules);
        game().events.clear();
        game().shown.round = 9;
        stage().feed.push_back(FeedLine{"old", {}});
        for (std::size_t s = 0; s < 4; ++s) transform(s).translation = {99.0f, 9.0f, 99.0f};
    }
    // Both traces must be gone. Before a restart the round is 9 and the feed holds a line, so this
    // cannot be true by accident.
    bool restarted() { return game().shown.round == 1 && stage().feed.empty(); }
};

TEST(ShowHandover, OfflineGameOverChoices) {
    EnvScope env;
    env.unset("VAKLE_DEV_RESTART").unset("VAKLE_QUIT_AT_END");
    OverRig rig;
    over(rig, stepping(+1));
    EXPECT_EQ(rig.stage().selection, 1u);
    EXPECT_EQ(rig.stage().prompt_line, i18n::tr("board-over-choices"));
    // Two choices, and the selection wraps both ways: a step on from 1 gives 0, and a step back
    // from 0 gives 1.
    over(rig, stepping(+1));
    EXPECT_EQ(rig.stage().selection, 0u);
    over(rig, stepping(-1));
    EXPECT_EQ(rig.stage().selection, 1u);
    // Three frames of 0.1 s each have been counted. The sum of floats is not exact, hence the
    // tolerance.
    EXPECT_NEAR(rig.stage().over_time, 0.3f, 1e-6f);
    EXPECT_FALSE(rig.stage().leave);

    // Confirm on "leave".
    over(rig, confirming());
    EXPECT_TRUE(rig.stage().leave);
    EXPECT_TRUE(rig.stage().to_title);
    EXPECT_FALSE(rig.restarted());

    // A click on the first button: a new game.
    OverRig again;
    // The selection points at leaving, so the restart shows that a click outranks it.
    again.stage().selection = 1;
    over(again, clicking(0));
    EXPECT_TRUE(again.restarted());
    EXPECT_FALSE(again.stage().leave);
    // A click on any other button leaves.
    OverRig third;
    over(third, clicking(2));
    EXPECT_TRUE(third.stage().leave);
    // A click on 2 lies beyond the two choices and ends up as selection 1, the one that leaves.
    EXPECT_EQ(third.stage().selection, 1u);
}

TEST(ShowHandover, ANewGameKeepsTheTableAndStartsAnew) {
    OverRig rig;
    // A copy, not a reference: the restart overwrites the rig's game, and the old values are
    // needed for comparison afterwards.
    const BoardGame old = rig.game();
    std::uint64_t rng = old.rng;
    // The new seed is the next draw of the old game's generator. Drawing on a copied state
    // predicts it without disturbing the game.
    const std::uint64_t seed = show_draw(rng);
    rig.stage().selection = 0;
    rig.stage().wait = 4.0f;
    rig.world.insert(rig.pawns[1], units::Puppet{});
    over(rig, confirming());
    const BoardGame& now = rig.game();
    EXPECT_EQ(now.seed, seed);
    EXPECT_EQ(now.rng, seed ^ SHOW_SEED);
    EXPECT_EQ(now.heroes, old.heroes);
    EXPECT_EQ(now.local_seat, old.local_seat);
    EXPECT_EQ(now.rules.rounds, old.rules.rounds);
    EXPECT_EQ(now.rules.board.id, old.rules.board.id);
    EXPECT_EQ(now.rules.round, 1u);
    EXPECT_FALSE(now.events.empty()) << "the opening events wait";
    EXPECT_EQ(rig.stage().wait, 0.0f);
    const rules::SpaceIx start = now.rules.board.start;
    // In a new game all four seats share the start space, so each seat's spot is computed with
    // everyone there.
    const world::SeatSpaces all{start, start, start, start};
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(rig.transform(s).translation, world::seat_spot(rig.board(), start, s, all));
        EXPECT_EQ(rig.visibility(s), engine::Visibility::Inherited);
    }
}

TEST(ShowHandover, GameOverSwitches) {
    struct Row {
        const char* what;
        const char* env;
        bool online;
        DecisionInput input;
        // The game-over time reached after the tested frame, that frame included.
        float seconds;
        bool restarted, leave, lobby;
    };
    const Row rows[] = {
        {"restart: 3 s is not yet", "VAKLE_DEV_RESTART", false, {}, 3.0f, false, false, false},
        {"restart: after 3 s whatever is selected", "VAKLE_DEV_RESTART", false, {}, 3.1f, true, false, false},
        {"quit at end: confirm does nothing", "VAKLE_QUIT_AT_END", false, confirming(), 0.1f, false, false, false},
        {"quit at end: a click does nothing", "VAKLE_QUIT_AT_END", false, clicking(1), 0.1f, false, false, false},
        {"online: waits for confirm", "", true, {}, 10.0f, false, false, false},
        {"online: confirm", "", true, confirming(), 0.1f, false, false, true},
        {"relobby: 3 s is not yet", "VAKLE_DEV_RELOBBY", true, {}, 3.0f, false, false, false},
        {"relobby: after 3 s", "VAKLE_DEV_RELOBBY", true, {}, 3.1f, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EnvScope env;
        env.unset("VAKLE_DEV_RESTART").unset("VAKLE_QUIT_AT_END").unset("VAKLE_DEV_RELOBBY");
        if (*r.env) env.set(r.env, "1");
        OverRig rig;
        if (r.online) rig.join(false);
        // Leaving is selected in every row, so a restart or a return to the lobby cannot come from
        // the selection.
        rig.stage().selection = 1;
        // The one frame below adds the missing 0.1 s. A row with 3.0 goes from 2.9 to 3.0 and must
        // still wait; a row with 3.1 goes from 3.0 to 3.1 and ends.
        rig.stage().over_time = r.seconds - 0.1f;
        over(rig, r.input);
        EXPECT_EQ(rig.restarted(), r.restarted);
        EXPECT_EQ(rig.stage().leave, r.leave);
        EXPECT_EQ(rig.stage().to_lobby, r.lobby);
        if (r.online) {
            EXPECT_EQ(rig.stage().prompt_line, i18n::tr("board-over-to-lobby"));
        }
    }
}

// The automatic ends wait 3 s of the game clock: a fast show (board speed, Shift, VAKLE_FAST)
// does not cut the game-over screen short.
TEST(ShowHandover, GameOverWaitsTheGameClockWhateverThePace) {
    for (const char* name : {"VAKLE_DEV_RESTART", "VAKLE_DEV_RELOBBY"}) {
        SCOPED_TRACE(name);
        EnvScope env;
        env.unset("VAKLE_DEV_RESTART").unset("VAKLE_QUIT_AT_END").unset("VAKLE_DEV_RELOBBY");
        env.set(name, "1");
        const bool online = std::string_view(name) == "VAKLE_DEV_RELOBBY";
        OverRig rig;
        if (online) rig.join(false);
        rig.stage().selection = 1;
        rig.show_dt = 0.5f;  // the show runs four times as fast as the game clock
        rig.move_dt = 0.125f;
        const auto ended = [&] { return online ? rig.stage().to_lobby : rig.restarted(); };
        int frames = 0;
        // The cap lets a game that never ends fail the count below instead of hanging the test
        // run.
        while (!ended() && frames < 100) {
            over(rig);
            ++frames;
        }
        // 24 frames make exactly 3.0 s, which is not yet past the limit, and the 25th makes 3.125
        // s. An eighth of a second is exact in binary, so no rounding blurs the count. Counted in
        // the show's 0.5 s steps, it would have ended on frame 7.
        EXPECT_EQ(frames, 25) << "3 s of 0.125 s frames and the one that passes them";
    }
}

}  // namespace
}  // namespace vakle::show
