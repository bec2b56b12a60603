/*
 * Checks how the session code of an online game reacts to server messages, connection changes and
 * the passing of time. The NetSession tests build the state of one player by hand, push events
 * through handle_event or seconds through run_session, and then read the stored match, group, chat
 * and notice. The NetSessionWired tests run connected clients against the Service double, so what
 * a game sends is recorded and the answers come back through the same frames. An online match is
 * led by one player: followers take acts and results from the leader, and the leader takes wishes
 * and inputs from the seats' players. Most expectations are therefore about who sent a message and
 * what the receiver held before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <thread>
#include <set>

#include "common/build_id.hpp"
#include "common/i18n.hpp"
#include "net/connect.hpp"
#include "net/session.hpp"
#include "net_fixture.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "support/gameservice/service.hpp"

namespace vakle::net {
namespace {

using vakle::testing::pick;

namespace qo = quorvex_online;
namespace ev = qo::client::event;
namespace fsv = qo::from_server;
using support::gameservice::Service;
using namespace std::chrono_literals;

// These ids also appear in the names group_of makes, so a notice about P3 means OTHER and one
// about P1 means LEADER. STRANGER is in neither the group nor the seats that Game sets up.
constexpr std::uint64_t ME = 2;
constexpr std::uint64_t LEADER = 1;
constexpr std::uint64_t OTHER = 3;
constexpr std::uint64_t STRANGER = 9;


// The place in owners is the seat number, and an empty entry is a seat no player holds. The build
// defaults to this game's own, so a test that wants a setup of another build passes a different
// string.
net::Setup setup_of(std::array<std::optional<std::uint64_t>, 4> owners, std::string build = build_id()) {
    net::Setup s;
    s.seed = 3;
    s.rounds = 5;
    s.board = "dunkelmond";
    s.heroes = {0, 1, 2, 3};
    s.owners = owners;
    s.names = {"A", "B", "C", "D"};
    s.build = std::move(build);
    return s;
}

// The code is the same for every group made here, so two updates count as one group unless the
// test changes the code. Names carry a tag such as P3#12, while the notices are expected to show
// only P3.
qo::Group group_of(std::uint64_t leader, std::vector<std::uint64_t> members, bool playing = true) {
    qo::Group g;
    g.code = "ABCDEF";
    g.leader = leader;
    for (auto id : members) g.members.push_back(qo::Member{qo::Player{id, "P" + std::to_string(id) + "#12"}, nullptr});
    g.playing = playing;
    return g;
}

// The message is turned into JSON here, so the handler has to read it back as it would one from
// the service. The sender stands beside the data, not inside it.
qo::client::Event game(std::uint64_t from, const Msg& m) { return ev::Server{fsv::Game{from, m.to_json()}}; }
qo::client::Event group_event(std::optional<qo::Group> g) { return ev::Server{fsv::Group{std::move(g)}}; }

// An online game of player ME following LEADER in a playing group of LEADER, ME and OTHER.
struct Game {
    Online online;
    std::optional<Match> match;
    // Stays set once a single call asked for the removal. The match itself is kept, so a test can
    // still look at its seats afterwards.
    bool removed = false;

    // Seat 0 goes to LEADER, seat 1 to ME, seat 2 to OTHER, and seat 3 has no player. Passing
    // LEADER as me gives the leading game instead of a following one. Without a match the group
    // still says that it is playing, which is the state of a game that may come back.
    explicit Game(bool with_match = true, std::uint64_t me = ME, std::uint64_t leader = LEADER) {
        online.state = state::Online{};
        online.me = qo::Player{me, "P" + std::to_string(me) + "#12"};
        online.group = group_of(leader, {LEADER, ME, OTHER});
        if (with_match) match = Match::begin(setup_of({LEADER, ME, OTHER, std::nullopt}), me, leader);
    }
    // Handles one event with no time passing, so timers and the notice's seconds are still whole
    // when the test reads them. A new SessionFrame is made for each call, and only its wish to
    // remove the match is carried over.
    void feed(const qo::client::Event& e) {
        SessionFrame f{online, match ? &*match : nullptr, 0.0f, std::chrono::steady_clock::now()};
        handle_event(f, e);
        removed = removed || f.remove_match;
    }
    // Lets delta seconds pass in one step. The test thus decides how far the timers run, without
    // waiting for the real clock.
    void frame(float delta) {
        SessionFrame f{online, match ? &*match : nullptr, delta, std::chrono::steady_clock::now()};
        run_session(f);
        removed = removed || f.remove_match;
    }
    // No notice reads as an empty text and as zero seconds, so comparing with an expected text
    // also fails when nothing was raised.
    std::string notice() const { return online.notice ? online.notice->text : ""; }
    float notice_seconds() const { return online.notice ? online.notice->seconds : 0.0f; }
};

// Expected texts go through the same translation lookup as the notices, so the tests hold no
// wording of their own.
std::string name_arg(const char* key, const std::string& name) {
    return i18n::tr(key, platform::fluent::Args{{"name", name}});
}

TEST(NetSession, AFollowerKeepsActsByNumber) {
    Game g;
    // Five acts are put in along with the number 5, so that acts 0 to 4 count as played and the
    // list's length agrees with next_act.
    g.match->next_act = 5;
    g.match->acts.resize(5, SeatAct{0, pick(0)});
    // Act 7 comes before act 5, and both are kept under their numbers. Taking 5 makes 6 the next
    // one, so 7 has to wait although it is there.
    g.feed(game(LEADER, Msg{msg::Act{7, 2, pick(7)}}));
    g.feed(game(LEADER, Msg{msg::Act{5, 1, pick(5)}}));
    EXPECT_EQ(g.match->received.size(), 2u);
    ASSERT_TRUE(take_next_act(*g.match));
    EXPECT_FALSE(next_act_ready(*g.match)) << "6 is missing, 7 waits";
    g.feed(game(LEADER, Msg{msg::Act{7, 3, pick(8)}}));
    EXPECT_EQ(g.match->received.at(7), (SeatAct{3, pick(8)})) << "the same number replaces";
}

// Every kind of match message from the leader, another member and someone outside the group,
// to a following game and to the leading game.
TEST(NetSession, WhoIsHeard) {
    const net::Setup s = setup_of({LEADER, ME, OTHER, std::nullopt});
    // A message that is taken but changes nothing would look ignored, so the contents are picked
    // to leave a trace: the Act has the number 0 the match waits for, and Away names a player who
    // has a seat.
    const std::vector<std::pair<const char*, Msg>> kinds = {
        {"Act", Msg{msg::Act{0, 0, pick(1)}}},
        {"Want", Msg{msg::Want{2, pick(1), 0}}},
        {"Input", Msg{msg::Input{2, {0.5f, 0.0f}, {1, 0, 0, 0}}}},
        {"Snap", Msg{Snap{}}},
        {"Ball", Msg{msg::Ball{}}},
        {"Gesture", Msg{msg::Gesture{1, 2, 3}}},
        {"Done", Msg{msg::Done{1, {4, 1, 2, 3}}}},
        {"Catchup", Msg{msg::Catchup{s, 0, {{0, pick(4)}}, std::nullopt}}},
        {"Away", Msg{msg::Away{{OTHER}}}},
    };
    // What a following game (ME, led by LEADER) and the leading game (LEADER itself, where the
    // Want and Input senders are seat 2's player OTHER) take.
    struct Row {
        std::uint64_t from;
        bool leads;
        std::vector<std::string> taken;
    };
    // ME is a member of the group, yet the leading game takes nothing from it here: the Want and
    // the Input speak for seat 2, which belongs to OTHER. Being in the group is not enough, the
    // sender must own the seat.
    const Row rows[] = {
        {LEADER, false, {"Act", "Snap", "Ball", "Gesture", "Done", "Catchup", "Away"}},
        {OTHER, false, {}},
        {STRANGER, false, {}},
        {OTHER, true, {"Want", "Input"}},
        {ME, true, {}},
        {STRANGER, true, {}},
    };
    for (const Row& row : rows) {
        for (const auto& [kind, m] : kinds) {
            // A new game for each pair of sender and kind, so that no message is judged by what an
            // earlier one left behind.
            Game g(true, row.leads ? LEADER : ME, LEADER);
            if (std::string_view(kind) == "Ball" || std::string_view(kind) == "Gesture") {
                // Taken only while this game mirrors the minigame of the snapshot it holds.
                g.match->snap = Snap{};
                g.match->mirror_round = 0;
            }
            // The whole match is copied before the event and compared after it. The players marked
            // away live in Online rather than in the match, so they are copied on their own.
            Match before = *g.match;
            const auto away_before = g.online.away;
            g.feed(game(row.from, m));
            // A difference in one of these places is enough to count as taken. The test asks only
            // whether the message was heard, not whether it was stored rightly.
            const bool changed = !(g.match->received == before.received && g.match->wishes == before.wishes &&
                                   g.match->inputs == before.inputs && g.match->snap == before.snap &&
                                   g.match->inbox == before.inbox && g.match->done == before.done &&
                                   g.online.away == away_before);
            const bool want = std::find(row.taken.begin(), row.taken.end(), kind) != row.taken.end();
            EXPECT_EQ(changed, want) << kind << " from " << row.from << (row.leads ? " to the leader" : " to a follower");
        }
    }
}

TEST(NetSession, CatchupMerge) {
    const net::Setup s = setup_of({LEADER, ME, OTHER, std::nullopt});
    // The list begins at act 3 and gets six acts, so it covers the numbers 3 to 8.
    msg::Catchup c{s, 3, {}, std::nullopt};
    for (std::uint32_t i = 0; i < 6; ++i) c.acts.emplace_back(i % 3, pick(3 + i));
    struct Case {
        std::uint64_t next_act;
        bool replaying;
    };
    // Acts the match has already played are left out. With next_act 5 the acts 5 to 8 remain, four
    // of them, and the match replays; with 6 only three remain and it does not; with 9 nothing is
    // new.
    for (const Case k : {Case{5, true}, Case{6, false}, Case{9, false}}) {
        Game g;
        g.match->next_act = k.next_act;
        g.feed(game(LEADER, Msg{c}));
        EXPECT_EQ(g.match->replaying, k.replaying) << k.next_act;
        ASSERT_EQ(g.match->received.size(), 9 - std::min<std::uint64_t>(9, k.next_act)) << k.next_act;
        if (!g.match->received.empty()) {
            EXPECT_EQ(g.match->received.begin()->first, k.next_act);
            // An act's place in the list is its number less the 3 the list starts at: act 5 is
            // found at place 2.
            EXPECT_EQ(g.match->received.at(k.next_act), c.acts[k.next_act - 3]);
        }
    }

    // Numbers beyond the 64-bit range are not taken.
    Game g;
    // The first act has the highest number there is, so the second one's would wrap around to 0.
    // The message is dropped as a whole: neither the first act nor the result is kept.
    msg::Catchup huge{s, std::numeric_limits<std::uint64_t>::max(), {{0, pick(1)}, {1, pick(2)}}, Done{1, {1, 2, 3, 4}}};
    g.feed(game(LEADER, Msg{huge}));
    EXPECT_TRUE(g.match->received.empty());
    EXPECT_FALSE(g.match->done);
}

// A catch-up is the leader's answer to a following game: after the lead moved, here or to a third
// game, the former leader's late answer to the last Rejoin stores nothing.
TEST(NetSession, ACatchupIsTakenOnlyFromTheLeader) {
    const net::Setup s = setup_of({LEADER, ME, OTHER, std::nullopt});
    msg::Catchup c{s, 0, {}, Done{1, {1, 2, 3, 4}}};
    for (std::uint32_t i = 0; i < 5; ++i) c.acts.emplace_back(i % 3, pick(i));
    struct Row {
        const char* what;
        // None leaves LEADER in the lead. Otherwise a group update names the new leader before the
        // catch-up arrives, while the members stay the same.
        std::optional<std::uint64_t> new_leader;
        std::uint64_t from;
        bool stored;
    };
    const Row rows[] = {
        {"from the leader", std::nullopt, LEADER, true},
        {"from another member", std::nullopt, OTHER, false},
        {"from someone outside", std::nullopt, STRANGER, false},
        {"from the former leader, the lead here now", ME, LEADER, false},
        {"from the former leader, the lead with a third", OTHER, LEADER, false},
        {"from the new leader", OTHER, OTHER, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Game g;
        g.frame(5.0f);  // asks the leader for what it missed
        if (r.new_leader) g.feed(group_event(group_of(*r.new_leader, {LEADER, ME, OTHER})));
        g.feed(game(r.from, Msg{c}));
        // Acts, replay and result go together: either all five acts are stored, the replay starts
        // and the result is kept, or none of it happens.
        EXPECT_EQ(g.match->received.size(), r.stored ? 5u : 0u);
        EXPECT_EQ(g.match->replaying, r.stored);
        EXPECT_EQ(g.match->done.has_value(), r.stored);
    }
}

// The couch match is this machine's alone: the session's events, notices, seat checks and its look
// for a running game pass it by as if no match ran.
TEST(NetSession, TheCouchMatchIsNoMatchToTheSession) {
    const auto couch = [] { return Match::for_couch(0x00010100u, 0); };  // pads in slots 1 and 2
    const Match made = couch();
    // The couch seat holds the number 2, which is also the online id of ME. This overlap gives the
    // cases below their point: a check that compared only numbers would take the input and the
    // wish of player 2 for this seat.
    ASSERT_EQ(made.seats[1], 2u);
    const std::vector<std::pair<const char*, qo::client::Event>> events = {
        {"lost", ev::Lost{qo::client::Reason{"gone", "the line went"}}},
        {"connected again", ev::Connected{qo::Player{ME, "P2#12"}}},
        {"refused", ev::Refused{qo::client::Reason{"full", "no room"}}},
        {"the group gone", group_event(std::nullopt)},
        {"another leader", group_event(group_of(OTHER, {OTHER, ME}))},
        {"players away", game(LEADER, Msg{msg::Away{{2, 3}}})},
        {"an input for a couch seat", game(2, Msg{msg::Input{1, {1.0f, 0.0f}, {4, 0, 0, 0}}})},
        {"a wish for a couch seat", game(2, Msg{msg::Want{1, pick(0), 0}})},
    };
    for (const auto& [what, event] : events) {
        SCOPED_TRACE(what);
        // The group around the couch match is a playing one with LEADER at its head, so the events
        // would have their usual effect if the match counted as an online one.
        Game g(false);
        g.match = couch();
        g.feed(event);
        ASSERT_TRUE(g.match);
        EXPECT_FALSE(g.removed);
        EXPECT_FALSE(g.online.notice) << g.notice();
        // The match is compared with an untouched one made the same way, as seats, leader and
        // inputs must come through each event unchanged.
        EXPECT_EQ(g.match->seats, made.seats);
        EXPECT_EQ(g.match->leader, made.leader);
        EXPECT_TRUE(g.match->leading);
        EXPECT_FALSE(g.match->alone);
        EXPECT_EQ(g.match->inputs, made.inputs);
        EXPECT_TRUE(g.match->wishes.empty());
    }

    // A pending come-back goes on while the couch match runs.
    Game g(false);
    g.match = couch();
    g.online.check_game = true;
    // At zero the request is due at once. The frame asks and sets the timer to 3 seconds until the
    // next request, which is how the test sees that it asked.
    g.online.come_back_timer = 0.0f;
    g.frame(0.1f);
    EXPECT_TRUE(g.online.check_game) << "the come-back was not given up";
    EXPECT_FLOAT_EQ(g.online.come_back_timer, 3.0f) << "it asked the group";
    EXPECT_FALSE(g.removed);
}

TEST(NetSession, InputSteering) {
    struct Case {
        double x, y;  // as sent; beyond the 32-bit range reads as infinite
        Vec3 out;
    };
    // A steer no longer than 1 is kept: 0.3 and -0.4 have the length 0.5. A longer one is scaled
    // to length 1, so 3 and 4 become 0.6 and 0.8. One infinite part makes the whole steer zero,
    // the finite 0.5 included. 3e38 still fits a 32-bit float but its square does not, and the
    // direction must come out right all the same. The second number sent becomes the third
    // component.
    const Case cases[] = {
        {0.3, -0.4, {0.3f, 0.0f, -0.4f}},
        {3.0, 4.0, {0.6f, 0.0f, 0.8f}},
        {1e39, 0.0, {0.0f, 0.0f, 0.0f}},
        {0.5, -1e39, {0.0f, 0.0f, 0.0f}},
        {3e38, 3e38, {0.70710678f, 0.0f, 0.70710678f}},
    };
    for (const Case& c : cases) {
        Game g(true, LEADER, LEADER);
        // The match starts with other press counts so that the outcome shows how they are stored:
        // the message's numbers replace them. Adding up would give 10, 1, 6, 0 instead of 5, 1, 4,
        // 0.
        g.match->inputs[2].presses = {5, 0, 2, 0};
        Json data = Msg{msg::Input{2, {0.0f, 0.0f}, {5, 1, 4, 0}}}.to_json();
        // The steer is written into the finished JSON as doubles, so that values past the 32-bit
        // range get as far as the reader.
        data["steer"] = Json::array({c.x, c.y});
        g.feed(ev::Server{fsv::Game{OTHER, data}});
        const SeatInput& in = g.match->inputs[2];
        // A message whose steer was set to zero still counts as received, and its presses are
        // used.
        EXPECT_TRUE(in.received_at) << c.x << " " << c.y;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(in.steer[i], c.out[i], 1e-6f) << c.x << " " << c.y;
        EXPECT_EQ(in.presses, (std::array<std::uint32_t, 4>{5, 1, 4, 0}));
    }
    Game g(true, LEADER, LEADER);
    // A match has four seats, so seat 7 does not exist. Its number must not be used to reach into
    // the seats or inputs, even though OTHER is a player of this match.
    g.feed(game(OTHER, Msg{msg::Input{7, {0.0f, 0.0f}, {}}}));
    g.feed(game(OTHER, Msg{msg::Want{7, pick(0), 0}}));
    EXPECT_TRUE(g.match->wishes.empty());
}

TEST(NetSession, GroupUpdates) {
    {
        // Becoming the leader.
        Game g;
        g.feed(group_event(group_of(ME, {ME, OTHER, LEADER})));
        EXPECT_TRUE(g.match->leading);
        EXPECT_TRUE(g.match->took_lead);
        EXPECT_EQ(g.notice(), i18n::tr("net-leading-now"));
        EXPECT_FLOAT_EQ(g.notice_seconds(), 8.0f);
        // Notice and flag are cleared by hand and the same update is sent again. Neither comes
        // back, since they belong to the change of the lead and not to having it.
        g.online.notice.reset();
        g.match->took_lead = false;
        g.feed(group_event(group_of(ME, {ME, OTHER, LEADER})));
        EXPECT_FALSE(g.match->took_lead);
        EXPECT_FALSE(g.online.notice);
        // Seat check: seat 2's player is gone.
        g.feed(group_event(group_of(ME, {ME, LEADER})));
        EXPECT_EQ(g.match->seats[2], std::nullopt);
        EXPECT_EQ(g.match->seats[0], LEADER);
        // The name has to come from the group as it was before the update: the new group lacks
        // OTHER, and the setup calls that seat C, not P3.
        EXPECT_EQ(g.notice(), name_arg("net-player-left", "P3"));
        EXPECT_FALSE(g.removed);
    }
    {
        // Losing the lead: the match goes and the game is taken anew.
        Game g(true, LEADER, LEADER);
        g.online.check_game = false;
        // The new group does not even contain ME. Seat 1 still keeps its player, because a match
        // that is about to go gets no seat check and so raises no notice about players who left.
        g.feed(group_event(group_of(OTHER, {OTHER})));
        EXPECT_TRUE(g.removed);
        EXPECT_TRUE(g.online.check_game);
        EXPECT_EQ(g.online.group->leader, OTHER);
        EXPECT_EQ(g.match->seats[1], ME) << "no seat check";
        EXPECT_FALSE(g.online.notice);
    }
    {
        // Neither before nor now: asks again.
        Game g;
        g.online.check_game = false;
        // The lead passes from LEADER to OTHER and this game follows both times. The match stays
        // and takes OTHER as its leader, and check_game makes the session ask the new one.
        g.feed(group_event(group_of(OTHER, {ME, OTHER, LEADER})));
        EXPECT_FALSE(g.removed);
        EXPECT_TRUE(g.online.check_game);
        EXPECT_EQ(g.match->leader, OTHER);
    }
    {
        // The group is gone.
        Game g;
        g.feed(group_event(std::nullopt));
        EXPECT_TRUE(g.match->alone);
        // Only the player's own seat is left. Seats 0 and 2 both lose their players, and the
        // notice that stands at the end is the one for seat 2.
        EXPECT_EQ(g.match->seats, (std::array<std::optional<std::uint64_t>, 4>{std::nullopt, ME, std::nullopt, std::nullopt}));
        EXPECT_EQ(g.notice(), name_arg("net-player-left", "P3")) << "the seat check comes after";
        g.frame(0.1f);
        EXPECT_TRUE(g.removed);
    }
}

TEST(NetSession, StayOut) {
    struct Case {
        // Staying out holds for one running game. It is kept while the group goes on playing, also
        // when no earlier group is known, as after a new connection. A group that was not playing
        // and now is has started another game, and a group that stopped or is gone ends it too.
        std::optional<bool> previous_playing;  // none: no previous group
        std::optional<bool> next_playing;
        bool kept;
    };
    for (const Case c : {Case{true, true, true}, Case{std::nullopt, true, true}, Case{false, true, false},
                         Case{true, false, false}, Case{true, std::nullopt, false}}) {
        Game g(false);
        // Game starts with a playing group, which must go so that a case can begin without one.
        g.online.group.reset();
        if (c.previous_playing) g.online.group = group_of(LEADER, {LEADER, ME}, *c.previous_playing);
        g.online.stay_out = true;
        std::optional<qo::Group> next;
        if (c.next_playing) next = group_of(LEADER, {LEADER, ME}, *c.next_playing);
        g.feed(group_event(next));
        EXPECT_EQ(g.online.stay_out, c.kept);
        EXPECT_EQ(g.online.group, next);
    }
}

TEST(NetSession, Away) {
    Game g;
    g.feed(game(LEADER, Msg{msg::Away{{OTHER}}}));
    EXPECT_EQ(g.notice(), name_arg("net-player-lost", "P3"));
    // A fourth player is added to the group and to seat 3, because an id without a seat in the
    // match would not be marked away.
    g.online.group->members.push_back(qo::Member{qo::Player{9, "Neun#1"}, nullptr});
    g.match->seats[3] = 9;
    g.online.notice.reset();
    // OTHER was marked away before, so only player 9 is news and gets the notice. Each message
    // holds the full list of those away, not just the changes.
    g.feed(game(LEADER, Msg{msg::Away{{OTHER, 9}}}));
    EXPECT_EQ(g.notice(), name_arg("net-player-lost", "Neun"));
    EXPECT_FLOAT_EQ(g.notice_seconds(), 8.0f);
    // An empty list means that both are back. The notice left standing names the later of the two
    // and lasts 6 seconds instead of 8.
    g.feed(game(LEADER, Msg{msg::Away{{}}}));
    EXPECT_EQ(g.notice(), name_arg("net-player-back", "Neun"));
    EXPECT_FLOAT_EQ(g.notice_seconds(), 6.0f);
    EXPECT_TRUE(g.online.away.empty());

    Game quiet(false);
    quiet.feed(game(LEADER, Msg{msg::Away{{OTHER}}}));
    EXPECT_EQ(quiet.online.away, std::set<std::uint64_t>{OTHER});
    EXPECT_FALSE(quiet.online.notice) << "without a match only stored";
    // If this empty list were heard, it would clear the stored set. That OTHER is still in it
    // shows that the sender was turned away.
    quiet.feed(game(OTHER, Msg{msg::Away{{}}}));
    EXPECT_EQ(quiet.online.away, std::set<std::uint64_t>{OTHER}) << "only the leader marks players away";
}

// Only the leader's game runs the bots: the leader away, a follower says that it waits for it, for
// the seconds the service keeps its place when they read as a wait, and a bot plays for nobody.
TEST(NetSession, TheLeaderAwayIsWaitedFor) {
    struct Case {
        const char* label;
        std::vector<double> left;
        std::optional<std::int64_t> seconds;  // none: the wait without its length
    };
    // Part of a second is rounded up, so 12.2 is told as 13 and 30.0 stays 30. Nothing, zero, a
    // negative number or more than an hour gives no sensible wait, and the text without a length
    // is used.
    for (const Case& c : {Case{"told", {12.2}, 13}, Case{"a whole second", {30.0}, 30}, Case{"not told", {}, std::nullopt},
                          Case{"none left", {0.0}, std::nullopt}, Case{"less than none", {-4.0}, std::nullopt},
                          Case{"past an hour", {1e9}, std::nullopt}}) {
        SCOPED_TRACE(c.label);
        Game g;
        g.feed(game(LEADER, Msg{msg::Away{{LEADER}, c.left}}));
        platform::fluent::Args args{{"name", "P1"}};
        if (c.seconds) args.set("seconds", *c.seconds);
        EXPECT_EQ(g.notice(), i18n::tr(c.seconds ? "net-leader-lost" : "net-leader-lost-wait", args));
        EXPECT_FLOAT_EQ(g.notice_seconds(), 8.0f);
    }
    // The seconds go by the players' order; another member away is one a bot plays for.
    Game g;
    g.feed(game(LEADER, Msg{msg::Away{{OTHER}, {3.0}}}));
    EXPECT_EQ(g.notice(), name_arg("net-player-lost", "P3"));
    // The seconds belong to the player at the same place in the list: 2.0 to OTHER and 20.0 to
    // LEADER. Taking the first entry would tell 2 instead of 20.
    g.feed(game(LEADER, Msg{msg::Away{{OTHER, LEADER}, {2.0, 20.0}}}));
    EXPECT_EQ(g.notice(), i18n::tr("net-leader-lost", platform::fluent::Args{{"name", "P1"}, {"seconds", std::int64_t{20}}}));
    // The leading game hears its own list too. OTHER's 20 seconds are not told, because a bot
    // takes that seat and nobody has to wait.
    Game led(true, LEADER, LEADER);
    led.feed(game(LEADER, Msg{msg::Away{{OTHER}, {20.0}}}));
    EXPECT_EQ(led.notice(), name_arg("net-player-lost", "P3"));
}

// A restart brought back online by its marker that finds no game says so once: the group gone,
// its game over, or the connection refused; one that finds its game says nothing of it.
TEST(NetSession, AComeBackThatFindsNoGameIsTold) {
    {
        Game g(false);
        g.online.group.reset();
        g.online.coming_back = true;
        g.online.check_game = true;
        // One second without a group is still within the wait. Together with the next step 3.5
        // seconds have passed, and the search is given up.
        g.frame(1.0f);
        EXPECT_FALSE(g.online.notice) << "the group may come in its own message";
        g.frame(2.5f);
        EXPECT_EQ(g.notice(), i18n::tr("net-come-back-gone"));
        EXPECT_FALSE(g.online.coming_back);
        g.online.notice.reset();
        // Looking again without coming_back set ends in silence, as the notice belongs to the
        // restart and not to the search.
        g.online.check_game = true;
        g.frame(4.0f);
        EXPECT_FALSE(g.online.notice) << "said once";
    }
    {
        Game g(false);
        // The group is there and says that it is not playing. That settles it, so the notice comes
        // with the first short frame and no wait.
        g.online.group->playing = false;
        g.online.coming_back = true;
        g.online.check_game = true;
        g.frame(0.1f);
        EXPECT_EQ(g.notice(), i18n::tr("net-come-back-over"));
    }
    {
        Game g(false);
        g.online.coming_back = true;
        g.feed(ev::Refused{qo::client::Reason{"signed-in-elsewhere", "anderswo angemeldet"}});
        EXPECT_EQ(g.notice(), i18n::tr("net-come-back-refused",
                                       platform::fluent::Args{{"why", i18n::server_text("signed-in-elsewhere", "anderswo angemeldet", {})}}));
    }
    {
        // Its game there: the catch-up is taken and the come-back is done.
        Game g(false);
        g.online.coming_back = true;
        g.online.check_game = true;
        // A catch-up without a single act still proves that the game is running. The session only
        // fills in online.start; the match itself is not begun here.
        g.feed(game(LEADER, Msg{msg::Catchup{setup_of({LEADER, ME, OTHER, std::nullopt}), 0, {}, std::nullopt}}));
        EXPECT_TRUE(g.online.start);
        EXPECT_FALSE(g.online.coming_back);
        EXPECT_FALSE(g.online.notice);
    }
}

// Only the players of the match's seats (without a match: the group's first four members) are
// marked away; a list of a million ids keeps those and counts the rest for the frame's debug line.
TEST(NetSession, AwayListsAreHeldToTheSeats) {
    std::vector<std::uint64_t> hostile;
    for (std::uint64_t id = 1000; id < 1'001'000; ++id) hostile.push_back(id);
    // OTHER stands behind a million unknown ids, so the list has to be read to its end. The second
    // entry for it is a repeat and not a dropped id, which is why the count is exactly one
    // million.
    hostile.push_back(OTHER);
    hostile.push_back(OTHER);
    Game g;
    // The frame is made by hand because feed throws its own away, and the number of dropped ids is
    // kept only there.
    SessionFrame f{g.online, &*g.match, 0.0f, std::chrono::steady_clock::now()};
    handle_event(f, game(LEADER, Msg{msg::Away{hostile}}));
    EXPECT_EQ(g.online.away, std::set<std::uint64_t>{OTHER});
    EXPECT_EQ(f.dropped_away, 1'000'000u);
    EXPECT_EQ(g.notice(), name_arg("net-player-lost", "P3")) << "one notice, for the seated player";

    Game quiet(false);
    // LEADER, ME and OTHER are the first three members, so player 4 takes the fourth place and
    // player 5 comes too late.
    quiet.online.group->members.push_back(qo::Member{qo::Player{4, "Vier#1"}, nullptr});
    quiet.online.group->members.push_back(qo::Member{qo::Player{5, "Fuenf#1"}, nullptr});
    quiet.feed(game(LEADER, Msg{msg::Away{{OTHER, 4, 5, 1000}}}));
    EXPECT_EQ(quiet.online.away, (std::set<std::uint64_t>{OTHER, 4})) << "the fifth member and a stranger are no seat's";
}

TEST(NetSession, Chat) {
    Game g(false);
    g.online.muted = {OTHER};
    g.feed(ev::Server{fsv::Chat{OTHER, "P3#1", "hallo"}});
    EXPECT_TRUE(g.online.chat.empty());
    std::string long_text;
    for (int i = 0; i < 199; ++i) long_text += "a";
    // The limit counts characters, not bytes: 199 letters and the first umlaut make 200 characters
    // in 201 bytes. The second umlaut is the 201st character and is cut off, and no character is
    // split.
    long_text += "\xc3\xa4\xc3\xb6";  // the 200th character is two bytes long
    g.feed(ev::Server{fsv::Chat{ME, "P2#12", long_text}});
    ASSERT_EQ(g.online.chat.size(), 1u);
    EXPECT_EQ(g.online.chat[0], (ChatLine{"P2", long_text.substr(0, 201), ME, true, 1}))
        << "numbered from 1, the muted player's line not counted";
    // With the line before, 51 lines have arrived and 50 are kept, so the oldest one goes. Numbers
    // count arrivals and do not follow the place in the list: the last line sits at index 49 and
    // has the number 51.
    for (int i = 1; i <= 50; ++i) g.feed(ev::Server{fsv::Chat{LEADER, "P1", std::to_string(i)}});
    ASSERT_EQ(g.online.chat.size(), 50u);
    EXPECT_EQ(g.online.chat.front().text, "1");
    EXPECT_EQ(g.online.chat.back().text, "50");
    EXPECT_EQ(g.online.chat.back().number, 51u);
    EXPECT_FALSE(g.online.chat.back().mine);
}

// A received line and name keep only what the player could type: control characters become
// blanks (no line of its own, no forged sender), other characters are dropped, the name is cut.
TEST(NetSession, ChatLinesAndNamesAreShownAsTyped) {
    struct Case {
        std::string name, text;
        std::string shown_name, shown_text;
    };
    // Line breaks, the line separator U+2028 and control characters such as 0x7f and U+0085 each
    // become one blank, so 200 line breaks give 200 blanks. The stray byte 0xff and the zero-width
    // U+200B vanish, which turns the third text into a blank, x, two blanks and y. Names lose
    // their tag and end after 16 characters.
    const Case cases[] = {
        {"Kai#2", "hi\nYou: I give up", "Kai", "hi You: I give up"},
        {"Kai\r\n#2", std::string(200, '\n'), "Kai  ", std::string(200, ' ')},
        {"K\u0416ai\u2028", "\xe2\x80\xa8x\x7f\xc2\x85y\xff\u200b", "K\u0416ai ", " x  y"},
        {std::string(40, 'W') + "#1", "\u00e4\u20ac\U0001F600", std::string(16, 'W'), "\u00e4\u20ac\U0001F600"},
    };
    for (const Case& c : cases) {
        Game g(false);
        g.feed(ev::Server{fsv::Chat{OTHER, c.name, c.text}});
        ASSERT_EQ(g.online.chat.size(), 1u);
        EXPECT_EQ(g.online.chat[0].name, c.shown_name) << c.name;
        EXPECT_EQ(g.online.chat[0].text, c.shown_text) << c.text;
    }
}

// The chat holds the lines of the group the player is in: another group's update empties it.
TEST(NetSession, ChatLinesBelongToTheGroup) {
    Game g(false);
    // Game puts its group in place directly. Sending it as an update first lets the session learn
    // which group the coming lines belong to.
    g.feed(group_event(g.online.group));
    g.feed(ev::Server{fsv::Chat{OTHER, "P3#1", "erste Gruppe"}});
    g.feed(group_event(g.online.group));
    EXPECT_EQ(g.online.chat.size(), 1u) << "the same group keeps its lines";
    g.feed(group_event(std::nullopt));
    EXPECT_EQ(g.online.chat.size(), 1u) << "out of a group nothing changes";
    qo::Group other = group_of(LEADER, {LEADER, ME});
    // group_of gives every group the same code, so the code is changed to make this another group.
    // The player may have been out of a group in between; the lines go only when the different one
    // arrives.
    other.code = "XYZ234";
    g.feed(group_event(other));
    EXPECT_TRUE(g.online.chat.empty());
    g.feed(ev::Server{fsv::Chat{LEADER, "P1#1", "zweite"}});
    ASSERT_EQ(g.online.chat.size(), 1u);
    EXPECT_EQ(g.online.chat[0].number, 2u) << "arrival numbers go on";
}

TEST(NetSession, StartsAndLobbies) {
    const std::string mine = "vakle@" + build_id();
    Game g(false);
    // The setups are refused one after another for different reasons: another build, unreadable
    // data, a hero number out of range, no seat for this player. The same game is used throughout,
    // so start staying empty up to the last one shows that no refused setup left anything behind.
    g.feed(ev::Server{fsv::Started{setup_of({LEADER, ME, std::nullopt, std::nullopt}, "other").to_json(), 0.0}});
    EXPECT_FALSE(g.online.start);
    EXPECT_EQ(g.notice(), i18n::tr("net-other-build"));
    g.feed(ev::Server{fsv::Started{nlohmann::json{{"seed", "x"}}, 0.0}});
    EXPECT_FALSE(g.online.start);
    net::Setup bad_hero = setup_of({LEADER, ME, std::nullopt, std::nullopt});
    bad_hero.heroes[1] = 16;
    g.feed(ev::Server{fsv::Started{bad_hero.to_json(), 0.0}});
    EXPECT_FALSE(g.online.start);
    g.feed(ev::Server{fsv::Started{setup_of({LEADER, OTHER, std::nullopt, std::nullopt}).to_json(), 0.0}});
    EXPECT_FALSE(g.online.start) << "no seat for this player";
    const net::Setup good = setup_of({LEADER, ME, std::nullopt, std::nullopt});
    g.feed(ev::Server{fsv::Started{good.to_json(), 0.0}});
    EXPECT_EQ(g.online.start, good);

    qo::LobbyInfo a, b, c;
    a.code = "A";
    a.listing.mode = mine;
    b.code = "B";
    b.listing.mode = "vakle@other";
    c.code = "C";
    c.listing.mode = mine;
    // The list starts with a lobby of another build. The update replaces the old list rather than
    // adding to it, and drops lobbies whose mode does not name this build, keeping the order of
    // the rest.
    g.online.lobbies = {b};
    g.feed(ev::Server{fsv::Lobbies{{a, b, c}}});
    ASSERT_EQ(g.online.lobbies.size(), 2u);
    EXPECT_EQ(g.online.lobbies[0].code, "A");
    EXPECT_EQ(g.online.lobbies[1].code, "C");
}

TEST(NetSession, FullCatchUpWithoutAMatch) {
    const net::Setup s = setup_of({LEADER, ME, std::nullopt, std::nullopt});
    const msg::Catchup full{s, 0, {{0, pick(1)}, {1, pick(2)}}, Done{2, {1, 4, 2, 3}}};
    struct Case {
        std::uint64_t from;
        std::uint64_t leader;
        bool check_game;
        bool taken;
    };
    // A catch-up without a match is taken only while the game is looking for one, and then only
    // from the leader. When this player leads the group itself there is no leader to ask, so
    // another member's answer will do, but not that of someone outside.
    const Case cases[] = {
        {LEADER, LEADER, true, true},   {LEADER, LEADER, false, false}, {OTHER, LEADER, true, false},
        {OTHER, ME, true, true},        {STRANGER, ME, true, false},
    };
    for (const Case& c : cases) {
        Game g(false, ME, c.leader);
        g.online.check_game = c.check_game;
        g.feed(game(c.from, Msg{full}));
        EXPECT_EQ(g.online.start.has_value(), c.taken) << c.from << " " << c.leader;
        if (c.taken) {
            EXPECT_EQ(g.online.catch_up, (CatchUp{full.acts, full.done}));
            // Finding the game ends the search, so a second answer would no longer be taken, as
            // the case with check_game off shows.
            EXPECT_FALSE(g.online.check_game);
        }
    }
    // A catch-up beyond what a match keeps of its acts: the new match starts from the first ones.
    msg::Catchup long_one{s, 0, {}, std::nullopt};
    for (std::uint32_t i = 0; i < ACTS_AHEAD + 10; ++i) long_one.acts.emplace_back(i % 4, pick(i));
    Game g_long(false);
    g_long.online.check_game = true;
    g_long.feed(game(LEADER, Msg{long_one}));
    ASSERT_TRUE(g_long.online.catch_up);
    // The acts 0 to ACTS_AHEAD are kept, which is one more than ACTS_AHEAD, and the remaining nine
    // are left out. The cut is at the end because a new match must begin with act 0.
    EXPECT_EQ(g_long.online.catch_up->acts.size(), ACTS_AHEAD + 1);
    EXPECT_EQ(g_long.online.catch_up->acts.back(), long_one.acts[ACTS_AHEAD]);
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    // The marker file's path depends on this variable, so it is set before the path is first asked
    // for. The test then works in its own folder and leaves the player's marker alone.
    env.set("LOCALAPPDATA", dir.path().string());
    std::filesystem::create_directories(online_game_path().parent_path());
    // The stream is a temporary and closes at the end of this statement, so the file is there when
    // the event is handled.
    std::ofstream(online_game_path()) << "on";
    Game g(false);
    g.online.check_game = true;
    // A running game of another build can't be joined. The session stays out of it, says why and
    // deletes the marker, so that the next start does not look for it again.
    g.feed(game(LEADER, Msg{msg::Catchup{setup_of({LEADER, ME, std::nullopt, std::nullopt}, "old"), 0, {}, std::nullopt}}));
    EXPECT_FALSE(g.online.start);
    EXPECT_TRUE(g.online.stay_out);
    EXPECT_EQ(g.notice(), i18n::tr("net-game-other-build"));
    EXPECT_FALSE(std::filesystem::exists(online_game_path()));
}

TEST(NetSession, ComingBackWaitsForTheGroupAfterConnecting) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string());
    std::filesystem::create_directories(online_game_path().parent_path());
    const qo::client::Event connected = ev::Connected{qo::Player{ME, "P2#12"}};
    struct Case {
        const char* name;
        std::optional<qo::Group> group;  // the group update after the connection, when any
        bool asks;                       // a come-back request goes out
        bool marker_kept;
        bool still_looking;              // check_game after 3 s
    };
    const Case cases[] = {
        {"the playing group comes a frame later", group_of(LEADER, {LEADER, ME}), true, true, true},
        {"the group is not playing", group_of(LEADER, {LEADER, ME}, false), false, true, false},
        {"no group comes", std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        // Written anew for each case, since the case before may have deleted it.
        std::ofstream(online_game_path()) << "on";
        Game g(false);
        g.online.group.reset();
        g.online.state = state::Connecting{};
        g.feed(connected);
        // The connection is there but the group is not known yet. Giving up in this frame would
        // delete the marker of a game that is still running.
        g.frame(0.016f);  // a frame between the connection and the group
        EXPECT_TRUE(g.online.check_game) << c.name;
        EXPECT_TRUE(std::filesystem::exists(online_game_path())) << c.name;
        if (c.group) g.feed(group_event(c.group));
        // At most 200 frames of 0.016 seconds, or 3.2 seconds in all. The loop stops at the first
        // notice, so it can be read before its time runs out.
        for (int i = 0; i < 200 && g.online.check_game && !g.online.notice; ++i) g.frame(0.016f);
        EXPECT_EQ(g.notice() == i18n::tr("net-rejoining"), c.asks) << c.name;
        // Another 3.2 seconds without an answer from the leader. With a playing group the game
        // keeps looking; otherwise the search has ended, and the marker is deleted only where no
        // group came.
        for (int i = 0; i < 200; ++i) g.frame(0.016f);
        EXPECT_EQ(std::filesystem::exists(online_game_path()), c.marker_kept) << c.name;
        EXPECT_EQ(g.online.check_game, c.still_looking) << c.name;
    }
}

TEST(NetSession, RefusalDuringAMatch) {
    Game g;
    g.feed(ev::Refused{qo::client::Reason{"banned", "gesperrt"}});
    // The reason is kept in the state, while the group is dropped and the match goes on alone.
    // Seats 0 and 2 belonged to others and no longer count as remote.
    EXPECT_EQ(g.online.state, OnlineState(state::Refused{qo::client::Reason{"banned", "gesperrt"}}));
    EXPECT_FALSE(g.online.group);
    EXPECT_TRUE(g.match->alone);
    EXPECT_FALSE(g.match->seat_is_remote(0));
    EXPECT_FALSE(g.match->seat_is_remote(2));
    EXPECT_EQ(g.notice(), name_arg("net-player-left", "P3"));

    Game insecure(false);
    insecure.feed(ev::Refused{qo::client::Reason{"insecure", "unsicher"}});
    // The reason insecure is treated apart from the others: it leads to the logged-out state
    // instead of the refused one.
    EXPECT_TRUE(is<state::LoggedOut>(insecure.online.state));
}

TEST(NetSession, NoticeCountsDown) {
    Game g(false);
    g.online.group.reset();
    raise_notice(g.online, "x", 1.0f);
    g.frame(0.6f);
    ASSERT_TRUE(g.online.notice);
    EXPECT_NEAR(g.notice_seconds(), 0.4f, 1e-6f);
    // About 0.4 seconds were left, so this step uses them up, and a notice with no time left is
    // removed.
    g.frame(0.4f);
    EXPECT_FALSE(g.online.notice);
}

// A game connected to the double, with the events it receives handled as they come.
struct Wired {
    Online online;
    std::optional<Match> match;
    bool removed = false;

    std::chrono::milliseconds later{0};  // added to the clock the session frames see

    // The client starts at once, but online.state and online.me change only when frames handle
    // what it received. A test must therefore pump before it reads them.
    Wired(Service& service, const std::string& name) {
        online.client = qo::client::Client::start(service.url(), "vakle", qo::Auth::dev(name));
        online.state = state::Connecting{};
    }
    // Unlike Game, this drops the match as soon as the session asks for it, so a later frame runs
    // without one.
    void frame(float delta = 0.1f) {
        SessionFrame f{online, match ? &*match : nullptr, delta, std::chrono::steady_clock::now() + later};
        run_session(f);
        removed = removed || f.remove_match;
        if (f.remove_match) match.reset();
    }
    // Each try runs one frame and then looks at the condition, for up to 5 seconds. Only this
    // client moves on; where two must answer each other, both have to be framed in the same loop.
    bool pump_until(const std::function<bool()>& done) {
        return Service::wait_until([&] {
            frame(0.05f);
            return done();
        }, 5000ms);
    }
};

// Goes through all that the service has received so far, so the counts only grow and the tests
// compare totals. Data that can't be read as a message is skipped.
std::vector<Msg> sent(const Service& service, const char* kind) {
    std::vector<Msg> out;
    for (const auto& r : service.received("Game")) {
        auto m = Msg::deserialize(r.json["data"]);
        if (m && m.value().name() == kind) out.push_back(m.value());
    }
    return out;
}

TEST(NetSessionWired, RejoinAnswers) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string());
    vakle::testing::CaptureLog log;
    // The lines about dropped requests are written at debug level and would otherwise not reach
    // the captured log.
    spdlog::default_logger()->set_level(spdlog::level::debug);
    Service service;
    Wired leader(service, "Leader#1");
    ASSERT_TRUE(leader.pump_until([&] { return is<state::Online>(leader.online.state); }));
    const std::uint64_t me = leader.online.me->id;
    leader.match = Match::begin(setup_of({me, 77, std::nullopt, std::nullopt}), me, me);
    ASSERT_TRUE(leader.match);
    // Makes the acts 0 to 9, taking turns between seats 0 and 1, and sends each of them out. These
    // are the ten Act messages counted at the end.
    for (std::uint32_t i = 0; i < 10; ++i) record_act(*leader.match, leader.online, i % 2, pick(i));
    leader.match->last_done = Done{1, {1, 4, 2, 3}};

    // Sends a request as if the service passed it on from another player, without a second client.
    // The number says how many acts the asker already has.
    auto rejoin = [&](std::uint64_t have, std::uint64_t from = 77) {
        service.send_text(nlohmann::json{{"t", "Game"}, {"from", from}, {"data", Msg{msg::Rejoin{have}}.to_json()}}.dump());
    };
    // The asker claims 12 acts where the leader has only 10. The answer must start at 10 with an
    // empty list instead of reaching past the end.
    rejoin(12);
    ASSERT_TRUE(leader.pump_until([&] { return sent(service, "Catchup").size() == 1; }));
    // One answer per player at a time: a player asking in a loop gets none until the gap passed;
    // another player's request is answered meanwhile.
    for (int i = 0; i < 200; ++i) rejoin(0);
    rejoin(10, 78);
    ASSERT_TRUE(leader.pump_until([&] { return sent(service, "Catchup").size() == 2; }));
    // Waits some 300 milliseconds of real time while running frames, so that an answer sent too
    // early would have time to show up.
    for (int i = 0; i < 6; ++i) {
        leader.frame(0.05f);
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(sent(service, "Catchup").size(), 2u);
    // Each frame says how many it dropped.
    std::uint64_t dropped = 0;
    static const std::regex line(R"(online: dropped (\d+) rejoins asked again too soon)");
    // The 200 requests may be spread over several frames, each with its own line, so the numbers
    // are added up.
    const std::string text_so_far = log.text();
    for (std::sregex_iterator it(text_so_far.begin(), text_so_far.end(), line), end; it != end; ++it)
        dropped += std::stoull((*it)[1].str());
    EXPECT_EQ(dropped, 200u) << text_so_far;
    // Moves the clock the session sees past the gap without waiting for it. Player 77 is then
    // answered again.
    leader.later = REJOIN_ANSWER_GAP;
    rejoin(7);
    ASSERT_TRUE(leader.pump_until([&] { return sent(service, "Catchup").size() == 3; }));

    const auto answers = sent(service, "Catchup");
    const auto& empty = std::get<msg::Catchup>(answers[0].value);
    EXPECT_EQ(empty.from, 10u);
    EXPECT_TRUE(empty.acts.empty());
    EXPECT_EQ(empty.done, leader.match->last_done);
    EXPECT_EQ(std::get<msg::Catchup>(answers[1].value).from, 10u);
    const auto& three = std::get<msg::Catchup>(answers[2].value);
    // With 7 acts known the answer begins at number 7 and holds the acts 7, 8 and 9.
    EXPECT_EQ(three.from, 7u);
    ASSERT_EQ(three.acts.size(), 3u);
    EXPECT_EQ(three.acts[0], leader.match->acts[7]);
    EXPECT_EQ(three.setup, *leader.match->setup);
    std::vector<nlohmann::json> to;
    for (const auto& r : service.received("Game"))
        if (r.json["data"]["k"] == "Catchup") to.push_back(r.json["to"]);
    // Each catch-up goes to the player who asked and not to the whole group, in the order of the
    // answered requests.
    EXPECT_EQ(to, (std::vector<nlohmann::json>{77, 78, 77}));
    EXPECT_EQ(sent(service, "Act").size(), 10u);
    const std::string text = log.text();
    // The first and the last find meet at the same place, so the word is there once: for the
    // request that lacked three acts, not for the two with nothing to send.
    EXPECT_EQ(text.find("missed"), text.rfind("missed")) << "no line for the game in step";
    EXPECT_NE(text.find("online: 77 missed 3 acts"), std::string::npos);
    EXPECT_NE(text.find("online: sending act 9 for seat 1: Choose(9)"), std::string::npos);
}

TEST(NetSessionWired, ComingBackAfterARestart) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string());
    Service service;
    Wired a(service, "Anna#1");
    Wired b(service, "Bert#2");
    ASSERT_TRUE(a.pump_until([&] { return a.online.me.has_value(); }));
    ASSERT_TRUE(b.pump_until([&] { return b.online.me.has_value(); }));
    const std::uint64_t ida = a.online.me->id, idb = b.online.me->id;
    a.online.send(qo::to_server::CreateGroup{});
    ASSERT_TRUE(a.pump_until([&] { return a.online.group.has_value(); }));
    // Bert can join only with the code that the service gave Anna's group, so her group must have
    // arrived first. As its founder she leads it, which later makes her game the one that records
    // the acts.
    b.online.send(qo::to_server::JoinGroup{a.online.group->code});
    ASSERT_TRUE(b.pump_until([&] { return b.online.group && b.online.group->members.size() == 2; }));
    const net::Setup s = setup_of({ida, idb, std::nullopt, std::nullopt});
    a.online.send(qo::to_server::Start{s.to_json()});
    ASSERT_TRUE(b.pump_until([&] { return b.online.start.has_value(); }));
    ASSERT_TRUE(a.pump_until([&] { return a.online.start.has_value(); }));
    a.match = Match::begin(*a.online.start, ida, a.online.group->leader);
    b.match = Match::begin(*b.online.start, idb, b.online.group->leader);
    ASSERT_TRUE(a.match && b.match);
    EXPECT_TRUE(a.match->leading);
    for (std::uint32_t i = 0; i < 6; ++i) record_act(*a.match, a.online, i % 2, pick(i));
    // The acts have arrived but are not played yet. The loop below takes them in order until none
    // is ready, and only then do both lists agree.
    ASSERT_TRUE(b.pump_until([&] { return b.match->received.size() == 6; }));
    while (take_next_act(*b.match)) {
    }
    EXPECT_EQ(b.match->acts, a.match->acts);

    // The follower's game lost its match: it asks the group and the leader answers in full.
    b.match.reset();
    // The first start has to be cleared, or the later comparison with the setup would pass without
    // an answer. The timer at zero makes the request go out in the next frame.
    b.online.start.reset();
    b.online.check_game = true;
    b.online.come_back_timer = 0.0f;
    // Both games run in the same loop, because the follower asks and the leader has to answer in
    // its own frames.
    ASSERT_TRUE(Service::wait_until([&] {
        a.frame(0.05f);
        b.frame(0.05f);
        return b.online.catch_up.has_value();
    }, 5000ms));
    EXPECT_EQ(b.online.catch_up->acts, a.match->acts);
    EXPECT_EQ(b.online.start, s);
    EXPECT_FALSE(b.online.check_game);
    // The new match gets the caught-up acts as waiting ones, just as if they had been received.
    // Taking them one by one leads to the same list the leader has.
    auto again = Match::begin(*b.online.start, idb, b.online.group->leader, b.online.catch_up);
    ASSERT_TRUE(again);
    while (take_next_act(*again)) {
    }
    EXPECT_EQ(again->acts, a.match->acts);
}

}  // namespace
}  // namespace vakle::net
