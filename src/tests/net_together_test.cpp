// Games playing together through the game-service double: the connect system and the session of
// each game run frame by frame; the board show's part (applying acts, sending wishes) is scripted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include <spdlog/spdlog.h>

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
using support::gameservice::Service;
using namespace std::chrono_literals;


// One player's game: its online resource, its connect state and its match.
struct Player {
    std::string name;
    Online online;
    ConnectState own;
    OnlineServices services{vakle::testing::quiet_services(vakle::testing::no_account), "http://127.0.0.1:9", {}};
    std::optional<Match> match;
    float elapsed = 0.0f;
    bool removed = false;

    explicit Player(std::string n) : name(std::move(n)) {}

    void frame(float delta = 0.05f) {
        elapsed += delta;
        run_connect(online, own, services, delta, elapsed);
        SessionFrame f{online, match ? &*match : nullptr, delta, std::chrono::steady_clock::now()};
        run_session(f);
        if (f.remove_match) {
            match.reset();
            removed = true;
        }
    }
    std::uint64_t id() const { return online.me->id; }
    // Takes a start as the lobby does: the match is made from it and the pending catch-up.
    void begin() {
        ASSERT_TRUE(online.start);
        const std::optional<std::uint64_t> leader = online.group ? std::optional(online.group->leader) : std::nullopt;
        match = Match::begin(*online.start, id(), leader, online.catch_up);
        ASSERT_TRUE(match);
        online.start.reset();
        online.catch_up.reset();
    }
    // Applies every act that has arrived, as the board show does.
    void apply() {
        if (!match) return;
        while (take_next_act(*match)) {
        }
        match->replaying = false;
        match->took_lead = false;
    }
    std::string notice() const { return online.notice ? online.notice->text : ""; }
};

// The double and the games at one table, sharing one data folder (and so one marker file).
struct Table {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    Service service;
    std::vector<std::unique_ptr<Player>> players;

    Table() {
        env.set("LOCALAPPDATA", dir.path().string()).unset("VAKLE_DEV_BLIP").set("VAKLE_ONLINE", service.url());
    }

    // Every game runs frames until `done` holds.
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
        return Service::wait_until([&] {
            for (auto& p : players)
                if (p) p->frame();
            return done();
        }, limit);
    }

    // A game that signs in with its developer name as soon as it is wanted.
    Player& join(const std::string& name, bool wanted = true) {
        players.push_back(std::make_unique<Player>(name));
        Player& p = *players.back();
        env.set("VAKLE_DEV_NAME", name);
        p.online.want_online = wanted;
        p.frame();  // the connect system starts the client with the name set now
        return p;
    }
    bool online(const Player& p) {
        return pump([&] { return is<state::Online>(p.online.state) && p.online.me; });
    }

    // A creates the group, the others join it, A starts the game and every game begins it.
    Setup start_game(Player& a, const std::vector<Player*>& others) {
        a.online.send(qo::to_server::CreateGroup{});
        EXPECT_TRUE(pump([&] { return a.online.group.has_value(); }));
        for (Player* p : others) p->online.send(qo::to_server::JoinGroup{a.online.group->code});
        const std::size_t size = others.size() + 1;
        EXPECT_TRUE(pump([&] {
            for (auto& p : players)
                if (!p->online.group || p->online.group->members.size() != size) return false;
            return true;
        }));
        Setup s;
        s.seed = 11;
        s.rounds = 5;
        s.board = "dunkelmond";
        s.heroes = {0, 5, 9, 15};
        s.owners = {a.id(), std::nullopt, std::nullopt, std::nullopt};
        for (std::size_t i = 0; i < others.size(); ++i) s.owners[i + 1] = others[i]->id();
        s.names = {"A", "B", "C", "D"};
        s.build = build_id();
        std::filesystem::create_directories(online_game_path().parent_path());
        std::ofstream(online_game_path()) << "on";  // as the lobby does when a game together starts
        a.online.send(qo::to_server::Start{s.to_json()});
        EXPECT_TRUE(pump([&] {
            for (auto& p : players)
                if (!p->online.start) return false;
            return true;
        }));
        for (auto& p : players) p->begin();
        return s;
    }

    Player* by_id(std::uint64_t id) {
        for (auto& p : players)
            if (p && p->online.me && p->id() == id && p->match) return p.get();
        return nullptr;
    }
    Player& leader() {
        for (auto& p : players)
            if (p && p->match && p->match->leading) return *p;
        throw std::runtime_error("no leading game");
    }

    // One act: the seat's own game wishes it (or the leader decides for its own and bot seats),
    // the leader records it and every following game applies it.
    void act(std::uint64_t seat, const rules::Action& action) {
        Player& lead = leader();
        const auto owner = lead.match->seats[seat];
        Player* wisher = owner && *owner != lead.id() ? by_id(*owner) : nullptr;
        if (wisher) {
            Match& m = *wisher->match;
            m.pending_wish = PendingWish{action, seat, m.next_act, std::chrono::steady_clock::now()};
            wisher->online.send_msg(Msg{msg::Want{seat, action, m.next_act}}, m.leader);
            ASSERT_TRUE(pump([&] { return !lead.match->wishes.empty(); })) << "the wish reaches the leader";
            const Wish wish = lead.match->wishes.front();
            lead.match->wishes.pop_front();
            EXPECT_EQ(wish.from, *owner);
            EXPECT_EQ(wish.seat, seat);
            EXPECT_EQ(wish.at, lead.match->next_act);
            record_act(*lead.match, lead.online, wish.seat, wish.action);
        } else {
            record_act(*lead.match, lead.online, seat, action);
        }
        const std::uint64_t n = lead.match->next_act;
        ASSERT_TRUE(pump([&] {
            for (auto& p : players) {
                if (!p || !p->match || p->match->leading) continue;
                p->apply();
                if (p->match->next_act != n) return false;
            }
            return true;
        })) << "act " << n - 1 << " reaches every game";
        if (wisher) {
            EXPECT_FALSE(wisher->match->pending_wish->sent_at) << "the wish may go out again at once";
        }
    }
    // Acts for seats 0, 1, 2, ... in turn.
    void play(std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t i = first; i < first + count; ++i) act(i % 4, pick(i));
    }
};

// Anna, Bert and Cleo online, in Anna's group, their games begun from Anna's start.
class NetTogether : public ::testing::Test {
protected:
    Table t;
    Player& a = t.join("Anna#1");
    Player& b = t.join("Bert#2");
    Player& c = t.join("Cleo#3");
    net::Setup s;

    void SetUp() override {
        for (Player* p : {&a, &b, &c}) ASSERT_TRUE(t.online(*p)) << p->name;
        s = t.start_game(a, {&b, &c});
    }
};

TEST_F(NetTogether, ThreeGamesPlayOneMatch) {
    EXPECT_TRUE(a.match->leading);
    EXPECT_FALSE(b.match->leading);
    EXPECT_EQ(b.match->my_seat, 1);
    EXPECT_EQ(c.match->my_seat, 2);
    EXPECT_TRUE(b.match->seat_is_remote(0));
    EXPECT_FALSE(b.match->seat_is_remote(3)) << "the bot's seat";

    t.play(0, 12);
    ASSERT_EQ(a.match->acts.size(), 12u);
    EXPECT_EQ(b.match->acts, a.match->acts);
    EXPECT_EQ(c.match->acts, a.match->acts);
    EXPECT_EQ(b.match->acts[5], (SeatAct{1, pick(5)}));
    EXPECT_TRUE(b.match->received.empty());
    EXPECT_EQ(b.match->setup, s);
    // The following games keep asking the leader every 4 s; a game in step gets an empty answer.
    auto asked = [&](const char* kind, std::uint64_t to) {
        std::vector<Msg> out;
        for (const auto& r : t.service.received("Game")) {
            auto m = Msg::deserialize(r.json["data"]);
            if (m && m.value().name() == kind && r.json["to"] == to) out.push_back(m.value());
        }
        return out;
    };
    auto answers_in_step = [&] {
        std::vector<msg::Catchup> out;
        for (const auto& m : asked("Catchup", b.id()))
            if (std::get<msg::Catchup>(m.value).from == 12) out.push_back(std::get<msg::Catchup>(m.value));
        return out;
    };
    ASSERT_TRUE(t.pump([&] { return !answers_in_step().empty(); }, 10000ms));
    for (const auto& answer : answers_in_step()) {
        EXPECT_TRUE(answer.acts.empty());
        EXPECT_EQ(answer.setup, s);
    }
    EXPECT_TRUE(b.match->received.empty());
    EXPECT_FALSE(b.match->replaying);
}

TEST_F(NetTogether, TheLeaderRestartsFromItsMarker) {
    t.service.keep_dropped_members(10000ms);
    t.play(0, 7);
    const std::uint64_t leader_id = a.id();
    const auto acts = b.match->acts;

    // The leader's game ends without a word; the service keeps it in the group for a while.
    t.players[0].reset();
    ASSERT_TRUE(std::filesystem::exists(online_game_path()));
    t.pump([] { return false; }, 200ms);
    ASSERT_TRUE(b.match && c.match);
    EXPECT_EQ(b.match->leader, leader_id);

    // Started again, the game finds the marker, connects by itself and asks its followers.
    Player& again = t.join("Anna#1", false);
    EXPECT_TRUE(again.online.want_online) << "the marker is recent";
    ASSERT_TRUE(again.online.client);
    ASSERT_TRUE(t.pump([&] { return again.online.catch_up.has_value(); }));
    EXPECT_EQ(again.id(), leader_id) << "the same player";
    ASSERT_TRUE(again.online.group);
    EXPECT_EQ(again.online.group->leader, leader_id);
    ASSERT_TRUE(again.online.start);
    EXPECT_EQ(*again.online.start, s);
    EXPECT_EQ(again.online.catch_up->acts, acts);
    EXPECT_FALSE(again.online.check_game);

    // The match made from them leads and replays the log, then the game goes on.
    again.begin();
    EXPECT_TRUE(again.match->leading);
    EXPECT_TRUE(again.match->replaying);
    EXPECT_EQ(again.match->received.size(), acts.size());
    again.apply();
    EXPECT_EQ(again.match->acts, acts);
    t.play(7, 5);
    EXPECT_EQ(b.match->acts, again.match->acts);
    EXPECT_EQ(c.match->acts, again.match->acts);
}

TEST_F(NetTogether, TheLeadIsHandedOver) {
    t.play(0, 6);

    a.online.send(qo::to_server::LeaveGroup{});
    // The service names one of the others; that game keeps its match and leads.
    auto new_leader = [&]() -> Player* {
        for (Player* p : {&b, &c})
            if (p->match && p->match->took_lead) return p;
        return nullptr;
    };
    ASSERT_TRUE(t.pump([&] { return new_leader() && !a.match; }));
    Player& lead = *new_leader();
    Player& follower = &lead == &b ? c : b;
    EXPECT_TRUE(a.removed) << "alone, its match ends";
    EXPECT_FALSE(a.online.group);
    EXPECT_TRUE(lead.match->leading);
    EXPECT_EQ(lead.match->leader, lead.id());
    EXPECT_EQ(lead.notice(), i18n::tr("net-player-left", platform::fluent::Args{{"name", "Anna"}}));
    ASSERT_TRUE(t.pump([&] { return follower.match->leader == lead.id(); }));
    EXPECT_FALSE(follower.match->leading);
    EXPECT_FALSE(follower.match->took_lead);
    EXPECT_FALSE(lead.match->seats[0]) << "the seat of the player who left goes to the bot";
    EXPECT_FALSE(follower.match->seats[0]);

    // The new leader applies what it holds and leads from there.
    lead.apply();
    t.play(6, 6);
    EXPECT_EQ(follower.match->acts, lead.match->acts);
    EXPECT_EQ(lead.match->acts.size(), 12u);
}

TEST_F(NetTogether, ALeaderThatLosesTheLeadTakesTheGameAnewFromTheNewLeader) {
    t.play(0, 6);
    vakle::testing::CaptureLog log;

    // The service names another member leader; the old leader stays in the group.
    t.service.make_leader(b.id());
    ASSERT_TRUE(t.pump([&] { return a.removed && b.match->took_lead; }));
    b.apply();
    // The game that lost the lead asks the group and takes the new leader's full catch-up.
    ASSERT_TRUE(t.pump([&] { return a.online.catch_up.has_value(); }))
        << "no catch-up came back; the log:\n" << log.text();
    EXPECT_NE(log.text().find("online: a game is on in this group, asking to come back"), std::string::npos);
    ASSERT_TRUE(a.online.start);
    EXPECT_EQ(*a.online.start, s);
    EXPECT_EQ(a.online.catch_up->acts, b.match->acts);
    ASSERT_TRUE(a.online.group);
    EXPECT_EQ(a.online.group->leader, b.id());

    // Begun from it, the game follows the new leader and stays in step.
    a.begin();
    EXPECT_FALSE(a.match->leading);
    EXPECT_EQ(a.match->leader, b.id());
    a.apply();
    EXPECT_EQ(a.match->acts, b.match->acts);
    t.play(6, 6);
    EXPECT_EQ(a.match->acts, b.match->acts);
    EXPECT_EQ(c.match->acts, b.match->acts);
    EXPECT_EQ(b.match->acts.size(), 12u);
}

TEST_F(NetTogether, ActsAndWishesThatCannotBeUsedAreDroppedAndCounted) {
    t.play(0, 6);
    vakle::testing::CaptureLog log;
    spdlog::default_logger()->set_level(spdlog::level::debug);
    // A flood: the leader's acts long applied, and a follower's wishes for acts long past, far
    // ahead, and one for the next act sent three times.
    constexpr std::uint64_t FLOOD = 200;
    for (std::uint64_t i = 0; i < FLOOD; ++i) {
        a.online.send_msg(Msg{msg::Act{i % 6, 0, pick(40)}}, std::nullopt);
        b.online.send_msg(Msg{msg::Want{1, pick(41), i % 6}}, a.id());
        b.online.send_msg(Msg{msg::Want{1, pick(42), 1000 + i * 1000}}, a.id());
    }
    for (int i = 0; i < 3; ++i) b.online.send_msg(Msg{msg::Want{1, pick(43), 6}}, a.id());

    // Each frame that dropped something says how much, in one debug line.
    static const std::regex line(R"(online: dropped (\d+) acts and (\d+) wishes that could not be used)");
    auto dropped = [&] {
        std::pair<std::uint64_t, std::uint64_t> sum{0, 0};
        const std::string text = log.text();
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
            sum.first += std::stoull((*it)[1].str());
            sum.second += std::stoull((*it)[2].str());
        }
        return sum;
    };
    const std::pair<std::uint64_t, std::uint64_t> all{2 * FLOOD, 2 * FLOOD + 2};
    ASSERT_TRUE(t.pump([&] { return dropped() == all; }, 10000ms))
        << dropped().first << " acts and " << dropped().second << " wishes dropped";
    for (Player* p : {&b, &c}) {
        EXPECT_TRUE(p->match->received.empty()) << p->name;
        EXPECT_EQ(p->match->next_act, 6u) << p->name;
    }
    ASSERT_EQ(a.match->wishes.size(), 1u);
    EXPECT_EQ(a.match->wishes.front(), (Wish{pick(43), b.id(), 1, 6}));
}

TEST_F(NetTogether, AFollowerRestarts) {
    t.service.keep_dropped_members(10000ms);
    t.play(0, 5);
    a.match->last_done = Done{2, {1, 4, 2, 3}};
    const std::uint64_t bert = b.id();

    t.players[1].reset();
    // The service marks it away for the grace, in the leader's name, to every game.
    ASSERT_TRUE(t.pump([&] { return a.online.away.contains(bert) && c.online.away.contains(bert); }));
    t.play(5, 3);  // seat 1 is skipped by the script's owner lookup: the leader records it
    Player& again = t.join("Bert#2", false);
    ASSERT_TRUE(again.online.want_online);
    ASSERT_TRUE(t.pump([&] { return again.online.catch_up.has_value(); }));
    ASSERT_TRUE(t.pump([&] { return a.online.away.empty() && c.online.away.empty(); })) << "and back";
    EXPECT_EQ(again.id(), bert);
    EXPECT_EQ(*again.online.start, s);
    EXPECT_EQ(again.online.catch_up->acts, a.match->acts);
    EXPECT_EQ(again.online.catch_up->done, a.match->last_done);
    EXPECT_TRUE(c.match && !c.match->leading);

    again.begin();
    EXPECT_FALSE(again.match->leading);
    EXPECT_EQ(again.match->done, a.match->last_done);
    again.apply();
    EXPECT_EQ(again.match->acts, a.match->acts);
    t.play(8, 6);
    EXPECT_EQ(again.match->acts, a.match->acts);
    EXPECT_EQ(c.match->acts, a.match->acts);
}

TEST_F(NetTogether, ARefusalMidMatchPlaysOnAlone) {
    t.play(0, 4);
    vakle::testing::CaptureLog log;

    t.service.send_text_to(c.id(), R"({"t":"Refused","reason":"Gesperrt","code":"banned"})");
    ASSERT_TRUE(t.pump([&] { return c.removed; }));
    EXPECT_EQ(c.online.state, OnlineState(state::Refused{Reason{"banned", "Gesperrt"}}));
    EXPECT_FALSE(c.online.client);
    EXPECT_FALSE(c.online.group);
    EXPECT_NE(log.text().find("online: no group any more, playing on alone"), std::string::npos);

    // The others see the player go: its seat passes to the bot, played by the leader.
    ASSERT_TRUE(t.pump([&] { return !a.match->seats[2] && !b.match->seats[2]; }));
    EXPECT_EQ(b.notice(), i18n::tr("net-player-left", platform::fluent::Args{{"name", "Cleo"}}));
    t.players[2].reset();
    t.play(4, 8);
    EXPECT_EQ(b.match->acts, a.match->acts);
    EXPECT_EQ(a.match->acts[6], (SeatAct{2, pick(6)}));
}

TEST_F(NetTogether, ActsMissedWhileTheConnectionWasDownComeBack) {
    t.service.keep_dropped_members(10000ms);
    t.play(0, 3);
    t.service.drop_all();
    ASSERT_TRUE(t.pump([&] {
        return is<state::Lost>(a.online.state) && is<state::Lost>(b.online.state) && is<state::Lost>(c.online.state);
    }));
    EXPECT_EQ(b.notice(), i18n::tr("net-lost"));
    EXPECT_GT(b.online.notice->seconds, 20.0f) << "shown for 30 s";
    ASSERT_TRUE(b.match && c.match) << "a lost connection keeps the match";

    // The leader goes on for its own seat and the bot's; those acts reach nobody.
    record_act(*a.match, a.online, 3, pick(30));
    record_act(*a.match, a.online, 0, pick(31));
    ASSERT_TRUE(t.pump([&] {
        return is<state::Online>(a.online.state) && is<state::Online>(b.online.state) && is<state::Online>(c.online.state);
    }, 10000ms));
    ASSERT_TRUE(t.pump([&] {
        for (Player* p : {&b, &c}) {
            p->apply();
            if (p->match->next_act != 5) return false;
        }
        return true;
    }, 10000ms)) << "the followers ask the leader for what they missed";
    EXPECT_EQ(b.match->acts, a.match->acts);
    EXPECT_EQ(c.match->acts, a.match->acts);
    EXPECT_EQ(b.match->acts[4], (SeatAct{0, pick(31)}));
    t.play(5, 4);
    EXPECT_EQ(c.match->acts, a.match->acts);
}

}  // namespace
}  // namespace vakle::net
