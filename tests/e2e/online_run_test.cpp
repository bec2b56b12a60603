// Real games play one online match through the game-service double: one hosts, the other joins
// by the room code (both on a developer build id longer than a set-up carries), bots take the
// free seats, both play the same board turns and the pinned
// minigame (the following seat through its input to the leading game) and end with the same
// ranking; a following game killed mid-match comes back within the service's grace; a leading
// game killed mid-match leaves the other to lead the match to its end, the killed player's seat
// waited for only briefly while it is away; a leading game killed with no hand-over leaves the
// other waiting for it, saying so with the time the service keeps its place, then leading once it
// is gone, and a start of the killed game after that is told on the title that the game went on;
// the lead moves between two games that stay, on the board and in the minigame, after a third
// game left as the match started; three games play two rounds of the ice floe, the lead moving in
// its play and a follower killed on the board coming back.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <tuple>

#include "common/i18n.hpp"
#include "online_run.hpp"
#include "platform/os/paths.hpp"
#include "run.hpp"

namespace e2e::online {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* CODE = "KVR2E2";
constexpr auto GRACE = 12s;
// Longer than the wait for a player marked away (8 show seconds at the fast pace, 0.9 s) after the
// other game has caught up with the killed one's turn: on a loaded machine its show may still
// play the acts before that turn for a second or two.
constexpr auto AWAY_GRACE = 8s;
// Between the two waits for a remote seat's decision in real time: while its player is there
// at least 3.4 s (30 show seconds at the fast pace, and the game clock never runs ahead of the
// real one), while it is marked away 0.9 s and more on a loaded machine; the log's stamps may
// miss the frame in which the wait began.
constexpr double SHORT_WAIT_BELOW = 2.5;
// The leader's place kept after it went: long enough for the other to show its wait.
constexpr auto LEADER_GRACE = 6s;
constexpr auto LIMIT = std::chrono::seconds(480);

// The double with a member's grace and the first group's code.
ServiceOptions service_options(std::chrono::milliseconds grace) {
    ServiceOptions options;
    options.grace = grace;
    options.first_code = CODE;
    return options;
}

// The host: it makes the group, starts the match for two players once the other is ready and
// plays one round; both let the bot decide their board turns and quit at the end.
Env host_env() {
    return {{"VAKLE_DEV_HOST", "2"},     {"VAKLE_ROUNDS", "1"},    {"VAKLE_DEV_SELF_BOT", "1"},
            {"VAKLE_MINIGAME", "gnoll"}, {"VAKLE_QUIT_AT_END", "1"}, {"VAKLE_FAST", "1"}};
}
// The host whose own seat nobody plays: the match waits at its first turn.
Env idle_host_env() {
    Env env = host_env();
    std::erase_if(env, [](const auto& e) { return e.first == "VAKLE_DEV_SELF_BOT"; });
    return env;
}
// The other joins by the code and taps its minigame's action key.
Env guest_env() {
    return {{"VAKLE_DEV_JOIN", CODE},    {"VAKLE_DEV_TAP", "0.25"},  {"VAKLE_DEV_SELF_BOT", "1"},
            {"VAKLE_MINIGAME", "gnoll"}, {"VAKLE_QUIT_AT_END", "1"}, {"VAKLE_FAST", "1"}};
}

// A developer build id longer than a set-up carries; every game of the match runs it.
Env with_long_build(Env env) {
    env.emplace_back("VAKLE_DEV_BUILD", "developer-build-of-the-online-run-0123456789abcdef");
    return env;
}

// The messages of one kind a player's connections sent, in order.
std::vector<json> sent(const Service& service, const std::vector<std::size_t>& connections, const std::string& t) {
    std::vector<json> out;
    for (const Frame& f : service.frames())
        if (std::find(connections.begin(), connections.end(), f.connection) != connections.end() &&
            f.message.is_object() && f.message.value("t", "") == t)
            out.push_back(f.message);
    return out;
}
// The match messages of one kind ("k") a player's connections sent.
std::vector<json> sent_msgs(const Service& service, const std::vector<std::size_t>& connections, const std::string& k) {
    std::vector<json> out;
    for (const Frame& f : service.frames())
        if (std::find(connections.begin(), connections.end(), f.connection) != connections.end() &&
            f.data().is_object() && f.data().value("k", "") == k)
            out.push_back(f.data());
    return out;
}

// Both games have ended (or the limit passed: then both are killed and the test fails).
void wait_for_ends(std::vector<Game*> games) {
    const bool ended = wait_for([&] {
        return std::all_of(games.begin(), games.end(), [](Game* g) { return g->code().has_value(); });
    }, LIMIT);
    for (Game* g : games) {
        if (!ended) ADD_FAILURE() << g->name() << " did not end; its log ends:\n" << tail(g->log());
        g->kill();
    }
}

void expect_clean(const std::string& name, const std::string& log, const std::vector<std::string>& allowed = {}) {
    for (const std::string& line : unexpected_warnings(log, allowed)) ADD_FAILURE() << name << ": " << line;
}

// Whether `part` is the start of `whole`.
bool starts(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}
// Whether `part` is the start of `whole` followed by a non-empty end of it: a game that comes
// back stages the match's opening, takes the acts it missed without a word, and goes on.
bool opening_and_end(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    for (std::size_t k = 0; k < part.size(); ++k) {
        const std::size_t rest = part.size() - k;
        if (k + rest <= whole.size() && std::equal(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(k), whole.begin()) &&
            std::equal(part.begin() + static_cast<std::ptrdiff_t>(k), part.end(), whole.end() - static_cast<std::ptrdiff_t>(rest)))
            return true;
    }
    return false;
}

// The time of day of a log line ("[2026-12-29 07:03:15.480] ..."), in seconds.
double seconds_of_day(const std::string& line) {
    if (line.size() < 24) return -1.0;
    return std::stod(line.substr(12, 2)) * 3600.0 + std::stod(line.substr(15, 2)) * 60.0 + std::stod(line.substr(18, 6));
}

// The time of day of the log line that holds position `at`.
double seconds_of_day_at(const std::string& log, std::size_t at) {
    const std::size_t from = log.rfind('\n', at);
    return seconds_of_day(log.substr(from == std::string::npos ? 0 : from + 1, 24));
}

// A notice's German text for a player's name (and more arguments).
std::string notice_text(const char* key, const std::string& name, platform::fluent::Args args = {}) {
    args.set("name", name);
    auto text = vakle::i18n::bundle(vakle::i18n::Language::German).format(key, &args);
    return text ? text.value().text : std::string(key);
}

// Waits until the game's first turn waits for it, then kills it there.
::testing::AssertionResult killed_on_its_first_turn(Game& game) {
    if (!wait_for([&] { return !lines_with(game.log(), "feed: Du bist dran.").empty() || game.code(); }, LIMIT) || game.code())
        return ::testing::AssertionFailure() << tail(game.log());
    game.kill();
    return ::testing::AssertionSuccess();
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += "  " + l + "\n";
    return out;
}

void print_times(const char* run, std::chrono::steady_clock::time_point start) {
    std::cout << run << ": the run took " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
              << " s\n";
}

TEST(OnlineRun, TwoGamesPlayOneMatchJoinedByTheCode) {
    RunFolder folder("online-two");
    Machine machine;
    ASSERT_TRUE(machine.ok());
    Service service(folder.path(), service_options(0ms));
    ASSERT_TRUE(service.ok());
    const auto start = std::chrono::steady_clock::now();
    Game anna(machine, folder.path() / "anna", "Anna", service.url(), with_long_build(host_env()));
    Game bert(machine, folder.path() / "bert", "Bert", service.url(), with_long_build(guest_env()));
    ASSERT_TRUE(anna.started() && bert.started());
    wait_for_ends({&anna, &bert});
    print_times("two games", start);
    EXPECT_EQ(anna.code(), 0) << tail(anna.log());
    EXPECT_EQ(bert.code(), 0) << tail(bert.log());
    const std::string a = anna.log(), b = bert.log();

    // The host made the group with the code, the other joined by it.
    const auto of_anna = service.connections_of("Anna"), of_bert = service.connections_of("Bert");
    ASSERT_FALSE(of_anna.empty());
    ASSERT_FALSE(of_bert.empty());
    EXPECT_FALSE(sent(service, of_anna, "CreateGroup").empty());
    const auto joins = sent(service, of_bert, "JoinGroup");
    ASSERT_FALSE(joins.empty());
    EXPECT_EQ(joins.back()["code"], CODE);
    // The start: the host leads in seat 0, the other in seat 1, bots in seats 2 and 3.
    const auto starts = sent(service, of_anna, "Start");
    ASSERT_EQ(starts.size(), 1u);
    const json& setup = starts[0]["setup"];
    EXPECT_EQ(setup["rounds"], 1);
    EXPECT_EQ(setup["build"], "developer-build-of-the-online-run-0123456789abcdef");
    ASSERT_TRUE(setup["owners"].is_array());
    EXPECT_FALSE(setup["owners"][0].is_null());
    EXPECT_FALSE(setup["owners"][1].is_null());
    EXPECT_TRUE(setup["owners"][2].is_null() && setup["owners"][3].is_null()) << setup.dump();
    EXPECT_EQ(setup["names"][0], "Anna");
    EXPECT_EQ(setup["names"][1], "Bert");
    EXPECT_EQ(lines_with(a, "online: game begins, seat 0 (leader)").size(), 1u);
    EXPECT_EQ(lines_with(b, "online: game begins, seat 1 (player)").size(), 1u);

    // The same board turns: the other's decisions went to the leader as wishes, its acts came back.
    EXPECT_FALSE(sent_msgs(service, of_bert, "Want").empty());
    EXPECT_FALSE(sent_msgs(service, of_anna, "Act").empty());
    const auto feed_a = feed(a, "Anna"), feed_b = feed(b, "Bert");
    EXPECT_GE(feed_a.size(), 10u);
    EXPECT_EQ(feed_a, feed_b) << "the host's feed:\n" << joined(feed_a) << "the other's feed:\n" << joined(feed_b);

    // The minigame ran on both; the other's seat played on the leader through its input: its taps
    // counted, and the leader swung seat 1.
    EXPECT_FALSE(lines_with(a, "minigame 1: ").empty());
    EXPECT_FALSE(lines_with(b, "minigame 1: ").empty());
    std::uint32_t taps = 0;
    for (const json& input : sent_msgs(service, of_bert, "Input"))
        if (input["seat"] == 1) taps = std::max(taps, input["presses"][0].get<std::uint32_t>());
    EXPECT_GT(taps, 0u) << "no press of the other's reached the leader";
    const auto gestures = sent_msgs(service, of_anna, "Gesture");
    EXPECT_TRUE(std::any_of(gestures.begin(), gestures.end(), [](const json& g) { return g["seat"] == 1 && g["kind"] == 4; }))
        << "the leader never swung the other's seat";

    // The same ranking at the end.
    EXPECT_FALSE(ranking(a, "Anna").empty()) << tail(a);
    EXPECT_EQ(ranking(a, "Anna"), ranking(b, "Bert"));
    expect_clean("Anna", a);
    expect_clean("Bert", b);
}

TEST(OnlineRun, AFollowingGameKilledMidMatchComesBackWithinTheGrace) {
    RunFolder folder("online-follower");
    Machine machine;
    ASSERT_TRUE(machine.ok());
    Service service(folder.path(), service_options(GRACE));
    ASSERT_TRUE(service.ok());
    const auto start = std::chrono::steady_clock::now();
    Game anna(machine, folder.path() / "anna", "Anna", service.url(), host_env());
    std::optional<Game> bert(std::in_place, machine, folder.path() / "bert", "Bert", service.url(), guest_env());
    ASSERT_TRUE(anna.started() && bert->started());

    // Killed a few turns into the match, started again at once.
    ASSERT_TRUE(wait_for([&] { return feed(anna.log(), "Anna").size() >= 6 || anna.code(); }, LIMIT))
        << tail(anna.log());
    ASSERT_FALSE(anna.code()) << tail(anna.log());
    bert->kill();
    const std::string before = bert->log();
    bert.emplace(machine, folder.path() / "bert", "Bert", service.url(), guest_env(), true);
    ASSERT_TRUE(bert->started());
    wait_for_ends({&anna, &*bert});
    print_times("follower killed", start);
    EXPECT_EQ(anna.code(), 0) << tail(anna.log());
    EXPECT_EQ(bert->code(), 0) << tail(bert->log());
    const std::string a = anna.log(), b = bert->log();
    ASSERT_EQ(bert->old_log(), before) << "the first start's log is kept beside the second's";

    // The marker brought it back online; it asked the group and took the leader's catch-up.
    EXPECT_EQ(lines_with(b, "online: a game together was on a moment ago, connecting").size(), 1u) << tail(b);
    EXPECT_FALSE(lines_with(b, "online: a game is on in this group, asking to come back").empty());
    EXPECT_EQ(lines_with(b, "online: back in the game, ").size(), 1u) << tail(b);
    EXPECT_EQ(lines_with(b, "online: caught up with ").size(), 1u) << tail(b);
    EXPECT_EQ(lines_with(b, "online: game begins, seat 1 (player)").size(), 1u);
    EXPECT_TRUE(lines_with(a, "online: seat 1 left").empty()) << "the seat stayed the player's";
    // The service marked it away meanwhile, and back.
    EXPECT_FALSE(lines_with(a, "feed: " + notice_text("net-player-lost", "Bert")).empty()) << tail(a);
    EXPECT_FALSE(lines_with(a, "feed: " + notice_text("net-player-back", "Bert")).empty()) << tail(a);

    // Before the kill the two fed the same lines; after the catch-up the same end of the match.
    const auto feed_a = feed(a, "Anna"), first = feed(before, "Bert"), second = feed(b, "Bert");
    EXPECT_TRUE(starts(first, feed_a)) << "the host's feed:\n" << joined(feed_a) << "before the kill:\n" << joined(first);
    EXPECT_TRUE(opening_and_end(second, feed_a))
        << "the host's feed:\n" << joined(feed_a) << "after the catch-up:\n" << joined(second);
    EXPECT_FALSE(ranking(a, "Anna").empty()) << tail(a);
    EXPECT_EQ(ranking(a, "Anna"), ranking(b, "Bert"));
    expect_clean("Anna", a);
    expect_clean("Bert", b);
}

TEST(OnlineRun, TheLeadingGameKilledMidMatchTheOtherLeadsToTheEnd) {
    RunFolder folder("online-leader");
    Machine machine;
    ASSERT_TRUE(machine.ok());
    ServiceOptions options = service_options(AWAY_GRACE);
    options.lead_on_drop = true;
    Service service(folder.path(), options);
    ASSERT_TRUE(service.ok());
    const auto start = std::chrono::steady_clock::now();
    Game anna(machine, folder.path() / "anna", "Anna", service.url(), idle_host_env());
    Game bert(machine, folder.path() / "bert", "Bert", service.url(), guest_env());
    ASSERT_TRUE(anna.started() && bert.started());

    // Killed while its first turn waits for it.
    ASSERT_TRUE(killed_on_its_first_turn(anna));
    wait_for_ends({&bert});
    print_times("leader killed", start);
    EXPECT_EQ(bert.code(), 0) << tail(bert.log());
    const std::string a = anna.log(), b = bert.log();

    // The service hands the other the lead at once and marks the killed player away: the other
    // leads, says so, and lets the bot decide for the away seat after the short wait, before the
    // grace ends and the seat is the bot's for good.
    const auto led = lines_with(b, "online: leading this game now");
    ASSERT_EQ(led.size(), 1u) << tail(b);
    EXPECT_FALSE(lines_with(b, "feed: " + notice_text("net-player-lost", "Anna")).empty()) << tail(b);
    const std::size_t decided = b.find("online: seat 0 did not decide, a bot does");
    const std::size_t left = b.find("online: seat 0 left, a bot takes over");
    ASSERT_NE(left, std::string::npos) << tail(b);
    EXPECT_EQ(left, b.rfind("online: seat 0 left, a bot takes over"));
    ASSERT_LT(decided, left) << "the away seat was not decided for within the grace: " << tail(b);
    // The wait was the short one: from the moment the decision was this game's (it leads and the
    // away seat's turn is up) to the bot's, less than a present player is given.
    const std::size_t turn = b.rfind("feed: " + notice_text("board-feed-turn", "Anna"), decided);
    ASSERT_NE(turn, std::string::npos) << tail(b);
    const double waited = seconds_of_day_at(b, decided) -
                          std::max(seconds_of_day(led.front()), seconds_of_day_at(b, turn));
    EXPECT_LT(waited, SHORT_WAIT_BELOW) << "the bot waited as long as for a player still there: " << tail(b);

    // The feed up to the kill is the same on both (the last turn may not have reached the
    // other), and the other played the match to its end.
    const auto feed_a = feed(a, "Anna"), feed_b = feed(b, "Bert");
    std::size_t same = 0;
    while (same < feed_a.size() && same < feed_b.size() && feed_a[same] == feed_b[same]) ++same;
    EXPECT_GE(same + 6, feed_a.size()) << "the host's feed:\n" << joined(feed_a) << "the other's feed:\n" << joined(feed_b);
    EXPECT_GE(same, 1u);
    EXPECT_FALSE(ranking(b, "Bert").empty()) << tail(b);
    expect_clean("Bert", b);
}

TEST(OnlineRun, TheLeaderGoneTheOtherWaitsThenLeadsAndTheLateComeBackIsTold) {
    RunFolder folder("online-leader-gone");
    Machine machine;
    ASSERT_TRUE(machine.ok());
    Service service(folder.path(), service_options(LEADER_GRACE));
    ASSERT_TRUE(service.ok());
    const auto start = std::chrono::steady_clock::now();
    Game anna(machine, folder.path() / "anna", "Anna", service.url(), idle_host_env());
    Game bert(machine, folder.path() / "bert", "Bert", service.url(), guest_env());
    ASSERT_TRUE(anna.started() && bert.started());

    // Killed while its first turn waits for it; the service keeps its place for the grace.
    ASSERT_TRUE(killed_on_its_first_turn(anna));
    const std::string first = anna.log();
    const char* gone = "online: seat 0 left, a bot takes over";
    ASSERT_TRUE(wait_for([&] { return !lines_with(bert.log(), gone).empty() || bert.code(); }, LIMIT)) << tail(bert.log());
    // Started again once the grace is over, as a player would: on the title, with nothing switched.
    const fs::path title = folder.path() / "title.png";
    Game again(machine, folder.path() / "anna", "Anna", service.url(),
               {{"VAKLE_SHOT", title.string()}, {"VAKLE_SHOT_AT", "3"}, {"VAKLE_SHOT_SIZE", "1280 720"}}, true);
    ASSERT_TRUE(again.started());
    wait_for_ends({&bert, &again});
    print_times("leader gone", start);
    EXPECT_EQ(bert.code(), 0) << tail(bert.log());
    EXPECT_EQ(again.code(), 0) << tail(again.log());
    const std::string b = bert.log(), a = again.log();

    // Only the leader's game runs the bots: the other says that it waits for the leader, and for
    // how long, not that a bot plays for it; once the leader is gone it leads to the end.
    const std::string waits = notice_text("net-leader-lost", "Anna",
                                          {{"seconds", std::int64_t{std::chrono::seconds(LEADER_GRACE).count()}}});
    EXPECT_EQ(lines_with(b, "feed: " + waits).size(), 1u) << tail(b);
    EXPECT_TRUE(lines_with(b, "feed: " + notice_text("net-player-lost", "Anna")).empty()) << tail(b);
    const std::size_t waited = b.find("feed: " + waits);
    const std::size_t led = b.find("online: leading this game now");
    EXPECT_LT(waited, b.find(gone));
    EXPECT_NE(led, std::string::npos) << tail(b);
    EXPECT_LT(waited, led);
    EXPECT_FALSE(ranking(b, "Bert").empty()) << tail(b);
    expect_clean("Bert", b);

    // The killed game's marker brought the second start online; its group was gone, and the title
    // says so.
    EXPECT_EQ(lines_with(a, "online: a game together was on a moment ago, connecting").size(), 1u) << tail(a);
    EXPECT_EQ(lines_with(a, "online: no game to come back to").size(), 1u) << tail(a);
    EXPECT_EQ(lines_with(a, "title: notice: " + notice_text("net-come-back-gone", "Anna")).size(), 1u) << tail(a);
    EXPECT_TRUE(lines_with(a, "online: game begins").empty()) << tail(a);
    EXPECT_TRUE(read_picture(title)) << title.string() << " was not written";
    // Kept for a look beside the build's other pictures.
    const fs::path kept = platform::os::executable_dir().value_or(fs::temp_directory_path()) / "online";
    fs::create_directories(kept);
    std::error_code ec;
    fs::copy_file(title, kept / "late-come-back-title.png", fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(lines_with(first, "online: game begins, seat 0 (leader)").empty()) << tail(first);
    expect_clean("Anna", a);
}

// The seat a game's log says it plays ("online: game begins, seat 2 (player)"); none without it.
std::optional<std::uint64_t> own_seat(const std::string& log) {
    const auto begun = lines_with(log, "online: game begins, seat ");
    if (begun.empty()) return std::nullopt;
    const std::string& line = begun.front();
    return std::stoull(line.substr(line.find("seat ") + 5));
}

// Three games join; Cara leaves as the host starts: it drops the start, the others give its seat
// to the bot as their games begin. The service then hands the lead to Bert on the board and back
// to Anna in the minigame's play: each game that loses the lead takes the match anew from the
// new leader, and both end with the same ranking.
TEST(OnlineRun, TheLeadMovesBetweenTwoGamesThatStayAfterAThirdLeftAtTheStart) {
    RunFolder folder("online-lead");
    Machine machine;
    ASSERT_TRUE(machine.ok());
    ServiceOptions options = service_options(0ms);
    options.leave_at_start = "Cara";
    Service service(folder.path(), options);
    ASSERT_TRUE(service.ok());
    const auto start = std::chrono::steady_clock::now();
    Env host = host_env();
    for (auto& [key, value] : host)
        if (key == "VAKLE_DEV_HOST") value = "3";
    Game anna(machine, folder.path() / "anna", "Anna", service.url(), host);
    Game bert(machine, folder.path() / "bert", "Bert", service.url(), guest_env());
    Game cara(machine, folder.path() / "cara", "Cara", service.url(), guest_env());
    ASSERT_TRUE(anna.started() && bert.started() && cara.started());

    const char* dropped = "online: a game started after this player left the group";
    ASSERT_TRUE(wait_for([&] { return !lines_with(cara.log(), dropped).empty() || cara.code(); }, LIMIT)) << tail(cara.log());
    const std::string c = cara.log();
    cara.kill();
    EXPECT_TRUE(lines_with(c, "online: game begins").empty()) << tail(c);

    // On the board: the lead to Bert.
    ASSERT_TRUE(wait_for([&] { return feed(anna.log(), "Anna").size() >= 8 || anna.code(); }, LIMIT)) << tail(anna.log());
    ASSERT_FALSE(anna.code()) << tail(anna.log());
    service.hand_lead("Bert");
    // In the minigame's play, led by Bert: back to Anna.
    const auto of_bert = [&] { return service.connections_of("Bert"); };
    ASSERT_TRUE(wait_for([&] { return sent_msgs(service, of_bert(), "Snap").size() >= 40 || bert.code(); }, LIMIT))
        << tail(bert.log());
    ASSERT_FALSE(bert.code()) << tail(bert.log());
    service.hand_lead("Anna");
    wait_for_ends({&anna, &bert});
    print_times("lead moved", start);
    EXPECT_EQ(anna.code(), 0) << tail(anna.log());
    EXPECT_EQ(bert.code(), 0) << tail(bert.log());
    const std::string a = anna.log(), b = bert.log();

    // The seats follow the order the games joined in, which a busy machine can change: Cara's is
    // the one of the first three neither Anna nor Bert plays.
    const auto anna_seat = own_seat(a), bert_seat = own_seat(b);
    ASSERT_TRUE(anna_seat && bert_seat) << tail(a) << tail(b);
    ASSERT_NE(*anna_seat, *bert_seat);
    ASSERT_LT(*anna_seat + *bert_seat, 4u);
    const std::uint64_t cara_seat = 3 - *anna_seat - *bert_seat;

    // Cara's seat went to the bot as each game began (at the start and when it took the match
    // anew), and nobody waited for it.
    for (const auto& [name, log] : {std::pair{"Anna", a}, std::pair{"Bert", b}}) {
        SCOPED_TRACE(name);
        const auto begun = lines_with(log, "online: game begins, seat ");
        const auto freed = lines_with(log, fmt::format("online: seat {} left, a bot takes over", cara_seat));
        ASSERT_EQ(begun.size(), 2u) << tail(log);
        ASSERT_EQ(freed.size(), 2u) << tail(log);
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_LT(std::abs(seconds_of_day(freed[i]) - seconds_of_day(begun[i])), 0.1) << "with the begin: " << freed[i];
        EXPECT_TRUE(lines_with(log, fmt::format("online: seat {} did not decide", cara_seat)).empty()) << tail(log);
        // Each lost the lead once and took the match anew from the other, and led once, until the
        // match ended (the game that quits first afterwards hands the lead to the other).
        const std::string played = log.substr(0, log.find("vakle: game over: "));
        EXPECT_EQ(lines_with(played, "online: not leading any more, taking the game anew").size(), 1u) << tail(log);
        EXPECT_EQ(lines_with(played, "online: leading this game now").size(), 1u) << tail(log);
        EXPECT_EQ(lines_with(log, "online: back in the game, ").size(), 1u) << tail(log);
        expect_clean(name, log, {"online: not leading any more, taking the game anew"});
    }
    EXPECT_FALSE(ranking(a, "Anna").empty()) << tail(a);
    EXPECT_EQ(ranking(a, "Anna"), ranking(b, "Bert"));
}

// Three games play two rounds of the ice floe. The lead moves from Anna to Bert in the first
// minigame's play: Anna takes the match anew, Bert and Cara play the minigame again from its start.
// Cara is killed on the second round's board and comes back; her presses kick in the second
// minigame on Bert's game, and all three end with one ranking.
TEST(OnlineRun, TheLeadMovesOnTheFloeAndAFollowerKilledOnTheBoardComesBack) {
    RunFolder folder("online-floe");
    Machine machine;
    ASSERT_TRUE(machine.ok());
    Service service(folder.path(), service_options(GRACE));
    ASSERT_TRUE(service.ok());
    const auto start = std::chrono::steady_clock::now();
    const auto floe = [](Env env) {
        for (auto& [key, value] : env) {
            if (key == "VAKLE_MINIGAME") value = "kloppe";
            if (key == "VAKLE_ROUNDS") value = "2";
            if (key == "VAKLE_DEV_HOST") value = "3";
        }
        return env;
    };
    Game anna(machine, folder.path() / "anna", "Anna", service.url(), floe(host_env()));
    Game bert(machine, folder.path() / "bert", "Bert", service.url(), floe(guest_env()));
    std::optional<Game> cara(std::in_place, machine, folder.path() / "cara", "Cara", service.url(), floe(guest_env()));
    ASSERT_TRUE(anna.started() && bert.started() && cara->started());

    // Three seconds into the first minigame's play on Anna's game, the lead to Bert. (The lone seat
    // can be knocked off within seven seconds, before or as the floe first breaks at six: a move
    // that waited for the break could come after the minigame had ended.)
    const auto in_play = [&] {
        for (const json& snap : sent_msgs(service, service.connections_of("Anna"), "Snap"))
            if (snap["step"] == 3 && snap["clock"].get<double>() >= 3.0) return true;
        return false;
    };
    ASSERT_TRUE(wait_for([&] { return in_play() || anna.code(); }, LIMIT)) << tail(anna.log());
    ASSERT_FALSE(anna.code()) << tail(anna.log());
    service.hand_lead("Bert");

    // On the second round's board: Cara killed, started again at once.
    ASSERT_TRUE(wait_for([&] { return !lines_with(cara->log(), "vakle: round 2").empty() || cara->code(); }, LIMIT))
        << tail(cara->log());
    ASSERT_FALSE(cara->code()) << tail(cara->log());
    cara->kill();
    const std::string first = cara->log();
    cara.emplace(machine, folder.path() / "cara", "Cara", service.url(), floe(guest_env()), true);
    ASSERT_TRUE(cara->started());
    wait_for_ends({&anna, &bert, &*cara});
    print_times("lead moved on the floe, a follower back", start);
    for (Game* g : {&anna, &bert, &*cara}) EXPECT_EQ(g->code(), 0) << g->name() << ": " << tail(g->log());
    const std::string a = anna.log(), b = bert.log(), c = cara->log();

    // The lead moved in play: Anna took the match anew; Bert and Cara played the minigame again.
    // (The game that quits first after the end hands the lead on.)
    const auto played = [](const std::string& log) { return log.substr(0, log.find("vakle: game over: ")); };
    EXPECT_EQ(lines_with(played(a), "online: not leading any more, taking the game anew").size(), 1u) << tail(a);
    EXPECT_EQ(lines_with(played(b), "online: leading this game now").size(), 1u) << tail(b);
    EXPECT_EQ(lines_with(first, "online: the lead moved during the minigame, it starts again").size(), 1u) << tail(first);
    for (const auto& [name, log, line] :
         {std::tuple{"Bert", b, "online: leading this game now"}, std::tuple{"Cara", first, "online: the lead moved"}}) {
        const std::size_t moved = log.find(line);
        ASSERT_NE(moved, std::string::npos) << name;
        EXPECT_EQ(lines_with(log.substr(0, moved), "minigame 1: Kloppe").size(), 1u) << name;
        EXPECT_EQ(lines_with(log.substr(moved), "minigame 1: Kloppe").size(), 1u) << name << ": played again";
    }

    // Cara came back within the grace, her seat still hers, and took the leader's catch-up.
    EXPECT_EQ(cara->old_log(), first);
    EXPECT_EQ(lines_with(c, "online: back in the game, ").size(), 1u) << tail(c);
    const auto seat = own_seat(c);
    ASSERT_TRUE(seat) << tail(c);
    EXPECT_EQ(own_seat(first), seat);
    EXPECT_TRUE(lines_with(b, "online: seat " + std::to_string(*seat) + " left").empty()) << tail(b);
    EXPECT_FALSE(lines_with(b, "minigame 2: Kloppe").empty()) << tail(b);

    // In the second minigame, led by Bert, Cara's presses kicked from her first ones on: Bert counted
    // them anew, not only once her new game's count passed what her first game had sent.
    const auto of_cara = service.connections_of("Cara");
    const auto of_bert = service.connections_of("Bert");
    ASSERT_EQ(of_cara.size(), 2u);
    std::uint32_t before = 0, now = 0;
    std::optional<std::uint32_t> at_first_kick;
    for (const Frame& f : service.frames()) {
        const json& d = f.data();
        if (!d.is_object()) continue;
        if (d.value("k", "") == "Input" && d["seat"] == *seat) {
            const auto presses = d["presses"][0].get<std::uint32_t>();
            if (f.connection == of_cara[0]) before = std::max(before, presses);
            if (f.connection == of_cara[1]) now = presses;
        }
        const bool kick = d.value("k", "") == "Gesture" && d["seat"] == *seat && d["kind"] == 0 &&
                          std::find(of_bert.begin(), of_bert.end(), f.connection) != of_bert.end();
        if (kick && now > 0 && !at_first_kick) at_first_kick = now;
    }
    ASSERT_TRUE(at_first_kick) << "none of the returned player's presses kicked";
    EXPECT_LT(*at_first_kick, before) << "her presses acted only past the count her first game had sent";

    for (const auto& [name, log] : {std::pair{"Anna", a}, std::pair{"Bert", b}, std::pair{"Cara", c}}) {
        EXPECT_FALSE(ranking(log, name).empty()) << name << ": " << tail(log);
        EXPECT_EQ(ranking(log, name), ranking(a, "Anna")) << name;
    }
    expect_clean("Anna", a, {"online: not leading any more, taking the game anew"});
    expect_clean("Bert", b);
    expect_clean("Cara", c);
}

}  // namespace
}  // namespace e2e::online
