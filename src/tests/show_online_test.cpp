/*
 * Drives the online side of the board show: how a game follows a leader's acts, catches up, takes
 * over the lead, and how a leader decides for seats played elsewhere. A test sets up a ShowRig,
 * joins it to a match as leader or follower, queues acts or wishes, then steps single frames
 * through turn() or remote() and looks at rules, stage, pawns and log. Expected states come from a
 * copy of the rules, taken before the acts are played on it, so both sides start equal. Waits are
 * counted in show_dt, which the timing tests set to one second a frame.
 */
#include <gtest/gtest.h>

#include "carousel/carousel.hpp"
#include "minigame/kinds.hpp"
#include "minigame_balls.hpp"
#include "net/session.hpp"
#include "shell_env.hpp"
#include "show/handover.hpp"
#include "show/online_turn.hpp"
#include "show/rides.hpp"
#include "show/submit.hpp"
#include "show_turn_fixture.hpp"

namespace vakle::show {
namespace {

using vakle::show::testing::play;
using vakle::show::testing::prompt_is;
using vakle::show::testing::receive;
using vakle::show::testing::ShowRig;
using vakle::show::testing::Wire;
namespace units = quorvex_render::units;
namespace qo = quorvex_online;

// A minigame of `round` running in `phase`.
void run_minigame(ShowRig& rig, std::uint32_t round, std::uint8_t phase = minigame::PHASE_PLAY) {
    // The round decides whether a catch-up keeps this minigame, and the phase whether a follower's
    // wait for its end counts. The interface root is a real entity of this world, not an unset
    // one.
    minigame::Minigame mg;
    mg.round = round;
    mg.phase = phase;
    mg.ui_root = rig.world.spawn_empty();
    rig.world.insert_resource(std::move(mg));
}

// Runs one frame of online_turn and returns its answer: true means the frame is over, false that
// the runner goes on to the local decision, the hand-over or the game's end.
bool turn(ShowRig& rig) {
    bool ends = false;
    // A copy, because applying acts inside the frame replaces the game's own prompt.
    const rules::Prompt prompt = rig.game().rules.prompt;
    rig.frame([&](ShowFrame& f) { ends = online_turn(f, prompt); });
    return ends;
}

// One frame of the leader's handling of a seat that is played elsewhere; with show_dt at 1 each
// call adds one second to its wait.
void remote(ShowRig& rig) {
    const rules::Prompt prompt = rig.game().rules.prompt;
    rig.frame([&](ShowFrame& f) { remote_seat(f, prompt); });
}

// A match message from `from` through the session's receipt.
void deliver(ShowRig& rig, std::uint64_t from, const net::Msg& m) {
    net::SessionFrame f{rig.online(), rig.match(), 0.0f, rig.now};
    // The message goes in as JSON, wrapped as the server would send it, so parsing and the
    // session's own checks run as well.
    net::handle_event(f, qo::client::event::Server{qo::from_server::Game{from, m.to_json()}});
}

// The bot decides for whoever's turn it is, through the one door, as the runner lets it.
void bot_acts(ShowRig& rig) {
    rig.frame([](ShowFrame& f) {
        // Needs a prompt that belongs to a seat and for which the bot finds an action; both
        // results are dereferenced unchecked.
        const rules::Seat seat = *rules::prompt_seat(f.game.rules.prompt);
        submit_action(f, seat, *rules::bot::choose(f.game.rules, seat));
    });
}

// Counts places where the part begins, so a line holding it twice counts as two. The log checks
// pass parts that occur once in their line.
std::size_t lines_with(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Where the seat's pawn belongs by the shown state. Jailed seats are left out of the free seats,
// so they do not count as sharing the space.
Point spot(ShowRig& rig, std::size_t seat) {
    const ShownState& shown = rig.game().shown;
    return world::seat_spot(rig.board(), shown.pos[seat], seat, free_seats(shown));
}

TEST(ShowOnline, ACatchUpStagesOnlyTheGamesEnd) {
    ShowRig rig(1);
    // Copied before the acts are played, so the leader's game runs ahead while the rig's game
    // stays at the start and has to catch up.
    rules::Game leader = rig.game().rules;
    const auto acts = play(leader);
    ASSERT_GT(acts.size(), 4u);
    receive(rig.join(false), acts);
    rig.match()->replaying = true;
    rig.stage().wait = 3.0f;
    rig.stage().prompt_line = "old";
    // A puppet mark, an old prompt line and a running wait are left over on purpose; the catch-up
    // has to clear all three.
    rig.world.insert(rig.pawns[2], units::Puppet{});
    ::vakle::testing::CaptureLog log;

    EXPECT_TRUE(turn(rig));
    EXPECT_FALSE(rig.match()->replaying);
    EXPECT_EQ(rig.match()->next_act, acts.size());
    EXPECT_TRUE(rules::same_state(rig.game().rules, leader));
    // More than four acts were applied, yet one event remains: what happened on the way is not
    // staged, only the end.
    ASSERT_EQ(rig.game().events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<rules::event::GameOver>(rig.game().events.front()));
    EXPECT_NE(log.text().find(fmt::format("online: caught up with {} acts, round {}", acts.size(), leader.round)),
              std::string::npos)
        << log.text();
    // The shown values are taken straight from the final rules, as no staged event will bring them
    // there step by step.
    EXPECT_EQ(rig.game().shown, shown_from_rules(leader));
    EXPECT_EQ(rig.stage().wait, 0.0f);
    EXPECT_FALSE(rig.stage().prompt_line);
    EXPECT_FALSE(rig.stage().focus) << "no seat at the game's end";
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(rig.transform(s).translation, spot(rig, s)) << "seat " << s;
        EXPECT_EQ(rig.visibility(s), engine::Visibility::Inherited);
    }
    EXPECT_FALSE(rig.world.has<units::Puppet>(rig.pawns[2])) << "the pawns are released";
}

TEST(ShowOnline, ACatchUpKeepsOnlyTheRoundsOwnMinigame) {
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "this round's minigame" : "an earlier round's");
        ShowRig rig;
        rules::Game leader = rig.game().rules;
        // Plays up to the first minigame prompt, so the follower catches up to the point where
        // this round's minigame belongs.
        const auto acts = play(leader, prompt_is<rules::prompt::Minigame>);
        receive(rig.join(false), acts);
        rig.match()->replaying = true;
        // The catch-up compares the minigame's round with the one it reaches: equal keeps it, one
        // less ends it.
        run_minigame(rig, current ? leader.round : leader.round - 1);
        minigame::testing::throw_balls(rig.world);
        rig.world.insert(rig.pawns[1], units::Puppet{});

        EXPECT_TRUE(turn(rig));
        EXPECT_TRUE(prompt_is<rules::prompt::Minigame>(rig.game().rules));
        EXPECT_EQ(rig.world.has_resource<minigame::Minigame>(), current);
        EXPECT_EQ(minigame::testing::balls_in(rig.world), current ? 4u : 0u) << "balls go with their minigame";
        // While the minigame goes on, its pawns stay where they are and keep the puppet mark;
        // moving them to the board would tear them out of it.
        EXPECT_EQ(rig.transform(0).translation == spot(rig, 0), !current) << "pawns placed only after an end";
        EXPECT_EQ(rig.world.has<units::Puppet>(rig.pawns[1]), current);
        EXPECT_TRUE(rig.game().events.empty());
    }
}

TEST(ShowOnline, ACatchUpPlacesAJailedSeatOnItsSpace) {
    ShowRig rig;
    rig.game().rules.players[2].jail_rounds = 2;
    rig.game().rules.players[2].space = 3;
    // No acts are queued: even an empty catch-up must rebuild the shown state and place the pawns
    // from the rules.
    rig.join(false).replaying = true;
    EXPECT_TRUE(turn(rig));
    EXPECT_TRUE(rig.game().shown.jailed[2]);
    EXPECT_EQ(rig.game().shown.pos[2], 3u);
    const world::SeatSpaces seats = free_seats(rig.game().shown);
    // The jailed seat keeps its space in shown.pos but is not among the free seats, so its spot is
    // worked out with itself left out.
    EXPECT_FALSE(seats[2]);
    EXPECT_EQ(rig.transform(2).translation, world::seat_spot(rig.board(), 3, 2, seats));
    EXPECT_EQ(rig.stage().focus, rules::prompt_seat(rig.game().rules.prompt));
}

// A take-over applies the old leader's acts and ends the frame on them; a running minigame ends
// as a finished one does: the pawns back on their spaces, hidden until the ground is there.
TEST(ShowOnline, ATakeOverAppliesTheActsAndEndsARunningMinigame) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "minigame running" : "no minigame");
        ShowRig rig;
        rules::Game leader = rig.game().rules;
        // Stops as soon as the turn counter leaves 0, which gives a few acts to take over without
        // reaching the end.
        const auto acts = play(leader, [](const rules::Game& g) { return g.turn > 0; });
        net::Match& match = rig.join(true);
        receive(match, acts);
        match.took_lead = true;
        if (running) {
            run_minigame(rig, 1);
            minigame::testing::throw_balls(rig.world);
        }
        // A pending pawn target shows the difference: it is dropped with the minigame but survives
        // when none was running, since the staging still needs it.
        rig.stage().targets[1] = PawnTarget{{1.0f, 0.0f, 1.0f}, true};
        rig.world.insert(rig.pawns[0], units::Puppet{});

        EXPECT_TRUE(turn(rig)) << "the frame ends on the acts just applied";
        EXPECT_FALSE(rig.match()->took_lead);
        EXPECT_EQ(rig.match()->next_act, acts.size());
        EXPECT_TRUE(rules::same_state(rig.game().rules, leader));
        // Unlike a catch-up, a take-over keeps the events of the acts it applies, so the show can
        // still play them.
        EXPECT_GT(rig.game().events.size(), acts.size()) << "the acts' events wait to be staged";
        EXPECT_FALSE(rig.world.has_resource<minigame::Minigame>());
        EXPECT_EQ(minigame::testing::balls_in(rig.world), 0u);
        EXPECT_EQ(rig.stage().targets[1].has_value(), !running);
        EXPECT_EQ(rig.world.has<units::Puppet>(rig.pawns[0]), !running);
        // Set only after a minigame was ended; the pawns stay hidden meanwhile.
        EXPECT_EQ(rig.stage().begin_wait.first, running);
        for (std::size_t s = 0; s < 4; ++s) {
            EXPECT_EQ(rig.visibility(s), running ? engine::Visibility::Hidden : engine::Visibility::Visible) << s;
            if (!running) continue;
            const ShownState& shown = rig.game().shown;
            // Here all four seats count as standing on their spaces, jailed ones too, unlike in
            // spot().
            world::SeatSpaces all{};
            for (std::size_t k = 0; k < all.size(); ++k) all[k] = shown.pos[k];
            EXPECT_EQ(rig.transform(s).translation, world::seat_spot(rig.board(), shown.pos[s], s, all)) << s;
        }
    }
}

// A catch-up in the middle of a ride undoes all of it: the gryphon, the flying and jump flags of
// the rider and the boat shown for a course.
TEST(ShowOnline, ACatchUpInTheMiddleOfARideUndoesIt) {
    ShowRig rig;
    rig.join(false).replaying = true;
    Stage& stage = rig.stage();
    stage.ride = Ride{};
    stage.ride->seat = 1;
    // The ride is a flight, yet the boat below is visible too: the clean-up must not depend on the
    // kind of ride.
    stage.ride->kind = RideKind::Flight;
    stage.ride->phase = RidePhase::Travel;
    rig.world.insert(rig.pawns[1], units::Puppet{});
    rig.world.insert(rig.pawns[1], units::Mount{quorvex_render::loading::ModelRequest::creature(ride::GRYPHON),
                                                 std::nullopt});
    units::Unit& rider = rig.unit(1);
    rider.flies = true;
    rider.jumped = true;
    rider.airborne = true;
    rider.air_time = 1.5f;
    // The boat is hidden, not removed, so its entity must still be there to be asked after the
    // frame.
    const engine::Entity boat = rig.world.spawn(RideBoat{}, engine::Transform{}, engine::Visibility::Visible);

    EXPECT_TRUE(turn(rig));
    EXPECT_FALSE(rig.stage().ride);
    EXPECT_FALSE(rig.world.has<units::Puppet>(rig.pawns[1]));
    EXPECT_FALSE(rig.world.has<units::Mount>(rig.pawns[1]));
    EXPECT_FALSE(rig.unit(1).flies);
    EXPECT_FALSE(rig.unit(1).jumped);
    EXPECT_FALSE(rig.unit(1).airborne);
    EXPECT_EQ(*rig.world.get<engine::Visibility>(boat), engine::Visibility::Hidden);
}

TEST(ShowOnline, TheFollowerWaitsSixSecondsForItsMinigamesEnd) {
    ShowRig rig;
    // This variable shares the namespace's name; that works because a lookup in front of ::
    // ignores variables.
    rules::Game& rules = rig.game().rules;
    play(rules, prompt_is<rules::prompt::Minigame>);
    // The result has arrived while this game's own minigame is still being played, so applying it
    // at once would cut the minigame short.
    receive(rig.join(false), {{0, rules::action::MinigameDone{{1, 2, 3, 4}}}});
    run_minigame(rig, rules.round);
    rig.show_dt = 1.0f;
    ::vakle::testing::CaptureLog log;
    // After six frames the wait stands at 6.0, which is not yet too long. The seventh passes the
    // limit, resets the wait and switches to a catch-up.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FALSE(turn(rig)) << "on to the hand-over at " << i;
        EXPECT_FLOAT_EQ(rig.stage().result_wait, static_cast<float>(i));
    }
    EXPECT_TRUE(turn(rig));
    EXPECT_TRUE(rig.match()->replaying);
    EXPECT_EQ(rig.stage().result_wait, 0.0f);
    EXPECT_NE(log.text().find("online: the minigame's end never came, going on"), std::string::npos);

    // A finished minigame does not count.
    rig.match()->replaying = false;
    rig.stage().result_wait = 3.0f;
    // Once finished, the minigame is on its way to its normal end, so the wait starts over at 0
    // and the hand-over carries on.
    rig.world.resource_ptr<minigame::Minigame>()->phase = minigame::PHASE_FINISHED;
    EXPECT_FALSE(turn(rig));
    EXPECT_EQ(rig.stage().result_wait, 0.0f);
}

TEST(ShowOnline, TheFollowerAppliesActsAndWaitsForOthers) {
    ShowRig rig;
    const rules::Seat first = *rules::prompt_seat(rig.game().rules.prompt);
    // The match places this player on the seat now asked, so the first call meets a decision that
    // is the local player's own.
    rig.join(false, 1, first);
    rig.game().local_seat = first;
    rig.stage().awaiting_result = true;

    EXPECT_FALSE(turn(rig)) << "no act: the local seat decides";

    // The prompt stays the same; only the local seat changes, which makes it somebody else's
    // decision. The frame then ends there and the old prompt line goes.
    rig.game().local_seat = (first + 1) % 4;
    rig.stage().prompt_line = "old";
    EXPECT_TRUE(turn(rig)) << "no act: another's decision";
    EXPECT_FALSE(rig.stage().prompt_line);

    receive(*rig.match(), {{first, rules::action::Roll{}}});
    const auto events = rig.game().events.size();
    rig.stage().result_wait = 2.0f;
    ::vakle::testing::CaptureLog log;
    // Set after the capture begins, so that debug lines also reach the captured log; spdlog starts
    // at info.
    spdlog::default_logger()->set_level(spdlog::level::debug);
    EXPECT_TRUE(turn(rig));
    EXPECT_NE(log.text().find(fmt::format("online: applying act for seat {}: Roll", first)), std::string::npos);
    EXPECT_GT(rig.game().events.size(), events);
    EXPECT_FALSE(rig.stage().awaiting_result);
    EXPECT_EQ(rig.stage().result_wait, 0.0f);
    EXPECT_EQ(rig.match()->next_act, 1u);

    // With no act left and the game over, online_turn must not hold the frame back, or the end
    // would not be shown.
    rig.game().rules.prompt = rules::prompt::GameOver{};
    EXPECT_FALSE(turn(rig)) << "the game over is the runner's";
}

TEST(ShowOnline, TheLeaderTakesTheOldestFreshWishForTheSeat) {
    ShowRig rig;
    const rules::Seat seat = *rules::prompt_seat(rig.game().rules.prompt);
    net::Match& match = rig.join(true, 1, (seat + 1) % 4);
    // Act 5 is due. The wish for act 4 is stale and dropped, the first one for act 5 is taken, and
    // the second one for act 5 and the other seat's for act 6 stay in the queue.
    match.next_act = 5;
    const rules::Seat other = (seat + 2) % 4;
    match.wishes = {{rules::action::UseItem{0}, 9, seat, 4},
                    {rules::action::Roll{}, 9, seat, 5},
                    {rules::action::UseItem{1}, 9, seat, 5},
                    {rules::action::Roll{}, 9, other, 6}};
    // A wait already begun must go back to 0 when the wish is taken, or the next decision would
    // start with 12 seconds gone.
    rig.stage().remote_wait = 12.0f;
    remote(rig);
    EXPECT_EQ(rig.match()->next_act, 6u);
    ASSERT_EQ(rig.match()->acts.size(), 1u);
    EXPECT_EQ(rig.match()->acts[0], (net::SeatAct{seat, rules::action::Roll{}}));
    EXPECT_EQ(rig.stage().remote_wait, 0.0f);
    const std::deque<net::Wish> left{{rules::action::UseItem{1}, 9, seat, 5}, {rules::action::Roll{}, 9, other, 6}};
    EXPECT_EQ(rig.match()->wishes, left);
}

// A seat whose player is present gets 30 seconds, one whose player is away only 8. The bot acts on
// the frame that reaches the limit, so for 8 seconds seven frames change nothing and the eighth
// decides.
TEST(ShowOnline, TheLeadersBotDecidesForASeatThatWaitsTooLong) {
    struct Row {
        bool away;
        int seconds;
    };
    for (const Row r : {Row{false, 30}, Row{true, 8}}) {
        SCOPED_TRACE(r.seconds);
        ShowRig rig;
        const rules::Seat seat = *rules::prompt_seat(rig.game().rules.prompt);
        net::Match& match = rig.join(true, 1, (seat + 1) % 4);
        // Id 99 stands in both lists and owns no seat asked here: somebody else being away must
        // not shorten the wait.
        if (r.away) rig.online().away = {*match.seats[seat], 99};
        else rig.online().away = {99};
        rig.show_dt = 1.0f;
        for (int i = 1; i < r.seconds; ++i) remote(rig);
        EXPECT_EQ(rig.match()->next_act, 0u);
        EXPECT_FLOAT_EQ(rig.stage().remote_wait, static_cast<float>(r.seconds - 1));
        ::vakle::testing::CaptureLog log;
        remote(rig);
        EXPECT_EQ(rig.match()->next_act, 1u);
        EXPECT_EQ(rig.match()->acts[0].first, seat);
        EXPECT_EQ(rig.stage().remote_wait, 0.0f);
        EXPECT_NE(log.text().find(fmt::format("online: seat {} did not decide, a bot does", seat)), std::string::npos);
    }
}

// Following or catching up, a refused act means the two games have parted, so the match is
// dropped. The follower asks for the whole game again, unless it was replaying from act 0 already:
// the same log would be refused again.
TEST(ShowOnline, ARefusedActDropsOutOfStep) {
    struct Row {
        const char* what;
        bool replaying;
        std::uint64_t from;  // the first act's number
        bool stays_out;
    };
    const Row rows[] = {
        {"following", false, 0, false},
        {"a catch-up from act 3", true, 3, false},
        {"the full catch-up from act 0", true, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ShowRig rig;
        const rules::Seat seat = *rules::prompt_seat(rig.game().rules.prompt);
        net::Match& match = rig.join(false);
        match.next_act = r.from;
        match.replaying = r.replaying;
        // The first act is for the wrong seat and the second would be allowed. The unchanged rules
        // below prove that nothing after the refused act is applied.
        receive(match, {{(seat + 1) % 4, rules::action::Roll{}}, {seat, rules::action::Roll{}}}, r.from);
        rig.online().come_back_timer = 2.0f;
        const rules::Game before = rig.game().rules;
        ::vakle::testing::CaptureLog log;
        EXPECT_TRUE(turn(rig));
        // From here on the match reference above points to a match that is gone; only rig and the
        // copies may be used.
        EXPECT_FALSE(rig.match()) << "the match is dropped";
        EXPECT_TRUE(rules::same_state(before, rig.game().rules)) << "no act after the refused one";
        EXPECT_NE(log.text().find(r.replaying ? "catching up: an act refused: not this seat's turn"
                                              : "action refused: not this seat's turn"),
                  std::string::npos)
            << log.text();
        EXPECT_EQ(rig.online().stay_out, r.stays_out);
        EXPECT_EQ(rig.online().check_game, !r.stays_out) << "asks the leader for the whole game";
        // Going to 0 makes the follower come back at once instead of waiting out the 2 seconds;
        // when it stays out, the timer is left alone.
        EXPECT_EQ(rig.online().come_back_timer, r.stays_out ? 2.0f : 0.0f);
    }
}

// A wish the rules refuse moves nothing: however often the follower sends it again, the wait for
// the seat runs on to the bot's decision, and the refusal is logged once.
TEST(ShowOnline, RefusedWishesDoNotHoldTheLeadersWait) {
    struct Row {
        int every;  // show seconds between the follower's wishes
        bool away;
        int limit;
    };
    for (const Row r : {Row{4, false, 30}, Row{10, false, 30}, Row{4, true, 8}}) {
        SCOPED_TRACE(::testing::Message() << "every " << r.every << " s, limit " << r.limit);
        ShowRig rig;
        const rules::Seat seat = *rules::prompt_seat(rig.game().rules.prompt);
        net::Match& match = rig.join(true, 1, (seat + 1) % 4);
        const std::uint64_t owner = *match.seats[seat];
        if (r.away) rig.online().away = {owner};
        const rules::Action wrong = rules::action::Bail{true};
        // The test rests on this action being refused for the opening prompt, so that is checked
        // first.
        ASSERT_TRUE(rules::refusal(rig.game().rules, seat, wrong));
        rig.show_dt = 1.0f;
        ::vakle::testing::CaptureLog log;
        // With a wish every 4 s and a limit of 30, wishes arrive at 0, 4 and so on up to 28, eight
        // in all. None may restart the wait, so the act is still undecided before the 30th call
        // and decided after it.
        for (int t = 0; t < r.limit; ++t) {
            EXPECT_EQ(rig.match()->next_act, 0u) << "decided after " << t << " s";
            if (t % r.every == 0) deliver(rig, owner, net::Msg{net::msg::Want{seat, wrong, 0}});
            remote(rig);
        }
        ASSERT_EQ(rig.match()->next_act, 1u) << log.text();
        EXPECT_EQ(rig.match()->acts[0].first, seat);
        // The act in the log has to be the bot's own choice, not the refused wish.
        EXPECT_NE(rig.match()->acts[0].second, wrong);
        EXPECT_EQ(lines_with(log.text(), fmt::format("online: seat {}'s wish for act 0 refused", seat)), 1u) << log.text();
        // Nothing else may be refused either: repeats of the same wish stay silent.
        EXPECT_EQ(lines_with(log.text(), "refused"), 1u) << log.text();
        EXPECT_EQ(lines_with(log.text(), fmt::format("online: seat {} did not decide, a bot does", seat)), 1u);
    }
}

// Only a wish for the act now due is taken; one for a later act waits for it.
TEST(ShowOnline, TheLeaderTakesOnlyAWishForTheActDue) {
    ShowRig rig;
    const rules::Seat seat = *rules::prompt_seat(rig.game().rules.prompt);
    net::Match& match = rig.join(true, 1, (seat + 1) % 4);
    match.wishes = {{rules::action::Roll{}, 9, seat, 1}};
    remote(rig);
    EXPECT_EQ(rig.match()->next_act, 0u);
    EXPECT_EQ(rig.match()->wishes.size(), 1u);
}

// The wait is for one seat's one decision: a seat whose player left after 25 s goes to the bot,
// and the next remote player still gets the whole 30 s.
TEST(ShowOnline, TheNextRemoteSeatGetsItsWholeWait) {
    ShowRig rig;
    const rules::Seat first = *rules::prompt_seat(rig.game().rules.prompt);
    // The local player sits two seats on, so the seat asked first and the one after it are both
    // played elsewhere.
    net::Match& match = rig.join(true, 1, (first + 2) % 4);
    const std::uint64_t leaving = *match.seats[first];
    rig.show_dt = 1.0f;
    for (int t = 0; t < 25; ++t) remote(rig);
    ASSERT_EQ(rig.match()->next_act, 0u);

    // The server's new group lists all owners but the one leaving; the session then hands that
    // player's seat to the bot.
    qo::Group group;
    group.leader = 1;
    group.playing = true;
    for (const auto& owner : rig.match()->seats)
        if (owner && *owner != leaving) group.members.push_back(qo::Member{qo::Player{*owner, "P"}, nullptr});
    net::SessionFrame f{rig.online(), rig.match(), 0.0f, rig.now};
    net::handle_event(f, qo::client::event::Server{qo::from_server::Group{group}});
    ASSERT_FALSE(rig.match()->seat_is_remote(first)) << "the seat is the bot's";
    // Plays the bot's and the local seat's decisions until a remote seat is asked. A prompt
    // without a seat, such as a minigame's, fails the test instead of looping.
    for (;;) {
        const auto seat = rules::prompt_seat(rig.game().rules.prompt);
        ASSERT_TRUE(seat) << "no remote seat's turn came";
        if (rig.match()->seat_is_remote(*seat)) break;
        bot_acts(rig);
    }
    const std::uint64_t decided = rig.match()->next_act;
    ASSERT_GT(decided, 0u);

    // If the 25 seconds of the first seat still counted, the bot would step in at the fifth call.
    // So 29 calls must change nothing and the 30th must decide.
    for (int t = 1; t < 30; ++t) {
        remote(rig);
        ASSERT_EQ(rig.match()->next_act, decided) << "the bot decided after " << t << " s";
    }
    remote(rig);
    EXPECT_EQ(rig.match()->next_act, decided + 1);
}

// An act the leading game cannot apply (replayed from a catch-up, or taken over from the old
// leader) never enters its log, nor the acts numbered after it: a follower that rejoins from that
// log stays in step.
TEST(ShowOnline, ALeadingGamesLogHoldsOnlyActsItApplied) {
    for (const bool take_over : {false, true}) {
        SCOPED_TRACE(take_over ? "taking over" : "replaying");
        ShowRig rig;
        // Records what the leader sends, so that its answer to the follower can be read further
        // down.
        Wire wire(rig.online());
        ASSERT_TRUE(wire.connected);
        const rules::Seat seat = *rules::prompt_seat(rig.game().rules.prompt);
        const rules::Seat mine = (seat + 1) % 4;
        net::Match& match = rig.join(true, 1, mine);
        match.setup = net::Setup{};
        match.setup->owners = match.seats;
        // The refused act comes first and an allowed one after it. Neither may enter the log,
        // because the second is numbered after an act that never happened.
        receive(match, {{mine, rules::action::Roll{}}, {seat, rules::action::Roll{}}});
        (take_over ? match.took_lead : match.replaying) = true;
        const rules::Game before = rig.game().rules;
        {
            ::vakle::testing::CaptureLog log;
            turn(rig);
            EXPECT_EQ(lines_with(log.text(), "refused"), 1u) << log.text();
        }
        EXPECT_TRUE(rig.match()->acts.empty());
        // A leading game does not leave the match as a follower would. It drops what it received
        // and numbers its next act 0 again.
        EXPECT_EQ(rig.match()->next_act, 0u);
        EXPECT_TRUE(rig.match()->received.empty());
        EXPECT_TRUE(rules::same_state(before, rig.game().rules));
        // This act takes number 0, so the log holds exactly what the leading game has applied.
        bot_acts(rig);
        ASSERT_EQ(rig.match()->acts.size(), 1u);

        // A follower asks for the whole log and plays it.
        const std::uint64_t follower = *rig.match()->seats[seat];
        deliver(rig, follower, net::Msg{net::msg::Rejoin{0}});
        const auto answers = wire.sent(rig.online(), "Catchup");
        ASSERT_EQ(answers.size(), 1u);
        ShowRig other;
        net::Match& theirs = other.join(false, follower, seat);
        // The second game needs the same owners on the seats and player 1 as its leader, so that
        // it takes the answer as the leader's.
        theirs.seats = rig.match()->seats;
        theirs.leader = 1;
        deliver(other, 1, answers[0].first);
        // Three frames leave room for the catch-up to begin and run; the next act number shows
        // that one act was applied.
        for (int i = 0; i < 3; ++i) turn(other);
        ASSERT_TRUE(other.match()) << "the follower stayed in";
        EXPECT_EQ(other.match()->next_act, 1u);
        EXPECT_TRUE(rules::same_state(other.game().rules, rig.game().rules));
    }
}

// A catch-up that takes a following game past the minigame prompt while its carousel spins takes
// the carousel away: the next round's minigame prompt spins its own.
TEST(ShowOnline, ACatchUpPastTheMinigamePromptTakesTheCarouselAway) {
    ShowRig rig;
    rig.game_data = true;
    rig.world.insert_resource(snapshot::Snapshots{});
    play(rig.game().rules, prompt_is<rules::prompt::Minigame>);
    rules::Game leader = rig.game().rules;
    const std::uint32_t round = leader.round;
    // The leader goes past the minigame and on to the next round's prompt, while the rig still
    // stands at the first one.
    ASSERT_TRUE(rules::act(leader, 0, rules::action::MinigameDone{{1, 2, 3, 4}}));
    std::vector<net::SeatAct> acts{{0, rules::action::MinigameDone{{1, 2, 3, 4}}}};
    for (auto& act : play(leader, prompt_is<rules::prompt::Minigame>)) acts.push_back(std::move(act));
    ASSERT_EQ(leader.round, round + 1);
    receive(rig.join(false), acts);
    rig.frame([&](ShowFrame& f) {
        // The carousel is spawned for the round the rig shows, as if the hand-over had just
        // started it.
        carousel::spawn_carousel(f.commands, minigame::kind_for_round(rig.game().seed, round), nullptr);
    });
    ASSERT_TRUE(rig.world.has_resource<carousel::Carousel>());
    const engine::Entity spinning = rig.world.resource_ptr<carousel::Carousel>()->root;

    rig.show_dt = 1.0f;
    // Eight one-second frames are enough even if the follower first waits for its minigame: the
    // seventh passes the six seconds, the eighth applies the acts.
    for (int i = 0; i < 8 && rig.match()->acts.empty(); ++i) turn(rig);
    ASSERT_TRUE(rules::same_state(rig.game().rules, leader)) << "caught up";
    EXPECT_FALSE(rig.world.has_resource<carousel::Carousel>());
    // Removing the resource alone is not enough; the carousel's entity has to leave the world too.
    EXPECT_FALSE(rig.world.contains(spinning));

    const auto* prompt = std::get_if<rules::prompt::Minigame>(&rig.game().rules.prompt);
    ASSERT_TRUE(prompt);
    // The hand-over spawns a carousel only if none is left from before, so the kind checked below
    // must be that of the new round.
    rig.frame([&](ShowFrame& f) { minigame_handover(f, *prompt); });
    ASSERT_TRUE(rig.world.has_resource<carousel::Carousel>()) << "the next round spins its own";
    EXPECT_EQ(rig.world.resource_ptr<carousel::Carousel>()->kind,
              minigame::kind_for_round(rig.game().seed, round + 1));
    EXPECT_FALSE(rig.world.has_resource<minigame::Minigame>());
}

}  // namespace
}  // namespace vakle::show
