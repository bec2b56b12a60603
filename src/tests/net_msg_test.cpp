/*
 * Pins down the JSON form of the game messages: what is written, what is accepted on reading and
 * how a refusal is worded. The reading tests parse a literal text, hand it to Msg::deserialize and
 * look at the result, with read_ok for texts that must be accepted. The last test plays whole bot
 * games through the rules, gathers the acts in a Catchup and holds the size of the relayed text
 * against the client's frame limit. Apart from the small builders at the top, the tests share
 * nothing and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

#include "common/build_id.hpp"
#include "lobby/lobby.hpp"
#include "net/game_message.hpp"
#include "net/msg.hpp"
#include "net/text.hpp"
#include "quorvex_online/client.hpp"
#include "rules/bot.hpp"
#include "show/match.hpp"

using namespace vakle;
using net::Json;
using net::Msg;

namespace {

Msg read_ok(const std::string& text) {
    auto r = Msg::deserialize(Json::parse(text));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // Msg cannot do. After a failure the caller gets a default Msg and goes on.
    EXPECT_TRUE(r.ok()) << text << " -> " << (r.ok() ? "" : r.error().text);
    return r.ok() ? std::move(r).value() : Msg{};
}

net::Setup sample_setup() {
    net::Setup s;
    s.seed = 7;
    s.rounds = 10;
    s.board = "dunkelmond";
    s.heroes = {0, 1, 2, 3};
    // Seats 1 and 2 have no owner, so null owners go through the round trip next to real ids.
    s.owners = {12, std::nullopt, std::nullopt, 99};
    s.names = {"Durgan", "Thrognar", "Lyrissa", "Brombart"};
    s.build = "b1";
    s.single = "sprint";
    s.kind = 1;
    s.level = 2;
    return s;
}

}  // namespace

TEST(NetMsg, ActIsWrittenWithSortedKeys) {
    Msg act{net::msg::Act{17, 2, rules::action::Roll{}}};
    EXPECT_EQ(act.to_json().dump(), R"({"action":"Roll","k":"Act","n":17,"seat":2})");
    // The reader does not depend on the key order: here the tag comes third and is still found.
    EXPECT_EQ(read_ok(R"({"seat":2,"n":17,"k":"Act","action":"Roll"})"), act);
    // The wrapper adds the recipient and carries the same JSON unchanged, so both ways of sending
    // write one form.
    auto game = std::get<quorvex_online::to_server::Game>(net::game_message(act, 5));
    EXPECT_EQ(game.to, 5u);
    EXPECT_EQ(game.data, act.to_json());
}

TEST(NetMsg, EveryVariantRoundTrips) {
    net::Snap snap;
    snap.number = 3;
    snap.step = 2;
    snap.clock = 1.5f;
    snap.alive = {true, false, true, true};
    snap.damage = {0.0f, 0.25f, 1.0f, 0.5f};
    snap.pawns = {net::Body{{1, 2, 3}, 0.5f, {1, 0}, 7}};
    snap.prey = {{4, net::Body{{0, 0, 0}, 0, {0, 1}, 1}}};
    // Two of the four values are absent, which makes the round trip cover null inside a fixed-size
    // array. The floats in this snapshot are exact in binary, so comparing them with == after the
    // trip through text is sound.
    snap.pops = {net::Pop{1, 2, 0.5f, 0.75f, {1.0f, std::nullopt, 2.0f, std::nullopt}}};
    snap.lanes = {1, 2, 3, 4};
    snap.aim = {0.5f, 0, 0, 0};
    snap.extra = {9.5f};
    snap.wool = {net::Wool{5, {1, 1, 1}, true}};
    snap.sheep = {1, 2, 3, 4};
    snap.places = std::vector<std::uint32_t>{1, 0, 2, 3};
    // Optional parts appear both filled and empty: BuyItem with and without an item, Catchup with
    // and without a finish, and a default Snap beside the full one. The Gesture id 4294967295 is
    // the largest 32-bit value, so a reader that went through a signed 32-bit number would fail
    // here.
    const std::vector<Msg> all = {
        Msg{net::msg::Act{1, 0, rules::action::Steal{3}}},
        Msg{net::msg::Want{1, rules::action::BuyItem{rules::Item::Hearthstone}, 4}},
        Msg{net::msg::Want{1, rules::action::BuyItem{std::nullopt}, 0}},
        Msg{net::msg::Input{2, {0.5f, -1.0f}, {1, 2, 3, 4}}},
        Msg{snap},
        Msg{net::Snap{}},
        Msg{net::msg::Ball{{1, 2, 3}, {0, 0, 1}, 12.5f}},
        Msg{net::msg::Gesture{1, 5, 4294967295u}},
        Msg{net::msg::Done{2, {3, 2, 1, 4}}},
        Msg{net::msg::Rejoin{5}},
        Msg{net::msg::Catchup{sample_setup(), 3,
                              {{3, rules::action::Roll{}}, {4, rules::action::MinigameDone{{4, 1, 2, 3}}},
                               {5, rules::action::UseItem{1}}, {6, rules::action::Choose{12}},
                               {7, rules::action::Buy{true}}, {8, rules::action::Bail{false}}},
                              std::make_pair(2u, std::vector<std::uint32_t>{1, 2, 2, 4})}},
        Msg{net::msg::Catchup{sample_setup(), 0, {}, std::nullopt}},
        Msg{net::msg::Away{{1, 2}}},
    };
    for (const auto& m : all) {
        Json j = m.to_json();
        // The trip goes through dumped text and not just the Json object, so the reader meets
        // numbers with the types that a parser gives them.
        auto back = Msg::deserialize(Json::parse(j.dump()));
        ASSERT_TRUE(back.ok()) << j.dump() << " -> " << back.error().text;
        EXPECT_EQ(back.value(), m) << j.dump();
        EXPECT_EQ(j["k"], std::string(m.name()));
    }
}

TEST(NetMsg, MissingKeysTakeTheirValues) {
    // An absent `at` reads as 0.
    auto want = std::get<net::msg::Want>(read_ok(R"({"k":"Want","seat":1,"action":{"Buy":true}})").value);
    EXPECT_EQ(want.at, 0u);
    EXPECT_EQ(want.action, rules::Action(rules::action::Buy{true}));
    auto snap = std::get<net::Snap>(read_ok(
        R"({"k":"Snap","step":3,"clock":1.5,"alive":[true,true,false,true],"damage":[0,0,0.5,1],"pawns":[]})").value);
    // Whatever the text leaves out must equal a default Snap, so the expected value sets just the
    // four fields whose given values differ from the default or may do so.
    net::Snap expect;
    expect.step = 3;
    expect.clock = 1.5f;
    expect.alive = {true, true, false, true};
    expect.damage = {0, 0, 0.5f, 1};
    EXPECT_EQ(snap, expect);
    auto done = std::get<net::msg::Done>(read_ok(R"({"k":"Done","places":[1,1,3,4]})").value);
    EXPECT_EQ(done.number, 0u);
    // The set-up has no board, build, single, kind or level and the message has no `done`; it is
    // still readable.
    auto catchup = std::get<net::msg::Catchup>(read_ok(
        R"({"k":"Catchup","setup":{"seed":1,"rounds":2,"heroes":[0,0,0,0],"owners":[null,null,null,null],"names":["a","b","c","d"]},"from":0,"acts":[]})").value);
    EXPECT_FALSE(catchup.done);
    // Unknown keys are skipped, and of a doubled key the last value counts: 5 and then 6 gives 6.
    EXPECT_EQ(std::get<net::msg::Rejoin>(read_ok(R"({"k":"Rejoin","have":5,"extra":1})").value).have, 5u);
    EXPECT_EQ(std::get<net::msg::Rejoin>(read_ok(R"({"k":"Rejoin","have":5,"have":6})").value).have, 6u);
    // In the array form the tag comes first and the fields follow in declared order. A trailing
    // field with a default may be left off, as `at` is in the Want below.
    EXPECT_EQ(std::get<net::msg::Rejoin>(read_ok(R"(["Rejoin",5])").value).have, 5u);
    EXPECT_EQ(std::get<net::msg::Want>(read_ok(R"(["Want",1,"Roll"])").value).at, 0u);
    // The seat is read as a 64-bit number and not held against the table size: 4294967296 is 2 to
    // the 32nd and survives, and so does seat 9. Code that indexes by seat therefore cannot rely
    // on the reader for the range. An action without payload may also be written as a map holding
    // null or an empty map.
    EXPECT_EQ(std::get<net::msg::Act>(read_ok(R"({"k":"Act","n":1,"seat":4294967296,"action":{"Roll":null}})").value).seat, 4294967296u);
    EXPECT_EQ(std::get<net::msg::Act>(read_ok(R"({"k":"Act","n":1,"seat":9,"action":{"Roll":{}}})").value).seat, 9u);
    // Pops' optional floats read null as none; a huge float becomes infinite.
    auto pops = std::get<net::Snap>(read_ok(
        R"({"k":"Snap","step":0,"clock":1e300,"alive":[true,true,true,true],"damage":[0,0,0,0],"pawns":[],"pops":[[1,2,0,0,[null,1,null,2]]]})").value);
    EXPECT_TRUE(std::isinf(pops.clock));
    // Past the largest float but nearer to it than to infinity: rounds to it.
    auto near_max = std::get<net::Snap>(read_ok(
        R"({"k":"Snap","step":0,"clock":3.4028235e38,"alive":[true,true,true,true],"damage":[0,0,0,0],"pawns":[]})").value);
    EXPECT_EQ(near_max.clock, std::numeric_limits<float>::max());
    EXPECT_FALSE(pops.pops.at(0).values[0]);
    EXPECT_EQ(pops.pops.at(0).values[1], 1.0f);
}

TEST(NetMsg, Refusals) {
    // The texts break a number's kind (1.0 is refused for an integer although it is whole), its
    // range (256 in an 8-bit `kind`, 4294967296 in a 32-bit payload), a name (`roll` and `act`
    // differ from `Roll` and `Act` by case) or a shape (three flags where four belong, an action
    // map with two keys or none).
    const std::vector<std::string> bad = {
        R"({"k":"Act","n":1.0,"seat":0,"action":"Roll"})",
        R"({"k":"Act","n":-1,"seat":0,"action":"Roll"})",
        R"({"k":"Act","n":1,"seat":0,"action":"Steal"})",
        R"({"k":"Act","n":1,"seat":0,"action":{"Roll":1}})",
        R"({"k":"Act","n":1,"seat":0,"action":{"Buy":true,"Bail":true}})",
        R"({"k":"Act","n":1,"seat":0,"action":{}})",
        R"({"k":"Act","n":1,"seat":0,"action":{"roll":null}})",
        R"({"k":"Act","n":1,"seat":0,"action":{"Steal":4294967296}})",
        R"({"k":"Act","n":1,"seat":0,"action":{"BuyItem":"Sword"}})",
        R"({"k":"Act","n":1,"seat":0,"action":{"Buy":1}})",
        R"({"k":"Act","n":1,"seat":0,"action":5})",
        R"({"k":"Act","n":1,"seat":0})",
        R"({"k":"act","have":1})",
        R"({"k":3,"have":1})",
        R"({"have":1})",
        "{}",
        "[]",
        "5",
        R"(["Rejoin"])",
        R"(["Rejoin",5,6])",
        R"({"k":"Gesture","seat":1,"kind":256,"id":0})",
        R"({"k":"Snap","step":3,"clock":1.5,"alive":[true,true,false],"damage":[0,0,0.5,1],"pawns":[]})",
        R"({"k":"Snap","step":3,"clock":1.5,"alive":[true,true,false,true],"damage":[0,0,0.5,1],"pawns":[],"lanes":[0,0,-1,0]})",
        R"({"k":"Snap","step":3,"clock":null,"alive":[true,true,false,true],"damage":[0,0,0.5,1],"pawns":[]})",
        R"({"k":"Snap","step":3,"clock":1,"alive":[true,true,false,true],"damage":[0,0,0.5,1],"pawns":[],"prey":[{"id":1}]})",
        R"({"k":"Input","seat":0,"steer":[0,0,0],"presses":[0,0,0,0]})",
        R"({"k":"Catchup","setup":{"seed":1},"from":0,"acts":[]})",
        R"({"k":"Catchup","setup":[1,2,"",[0,0,0,0],[null,null,null,null],["a","b","c","d"]],"from":0,"acts":[{"n":1}]})",
        R"(["Catchup",[1,2,"",[0,0,0,0],[null,null,null,null],["a","b","c","d"]],0,[]])",
        R"({"k":"Away","players":[1,-2]})",
    };
    // EXPECT keeps the loop going, so one text that is wrongly accepted does not hide the ones
    // after it.
    for (const auto& text : bad) {
        auto r = Msg::deserialize(Json::parse(text));
        EXPECT_FALSE(r.ok()) << text;
    }
    // An unknown tag is answered with the list of known names; the search fixes both their
    // spelling and their order.
    auto unknown = Msg::deserialize(Json::parse(R"({"k":"act"})"));
    ASSERT_FALSE(unknown.ok());
    EXPECT_NE(unknown.error().text.find("`Act`, `Want`, `Input`, `Snap`, `Ball`, `Gesture`, `Done`, `Rejoin`, `Catchup`, `Away`"),
              std::string::npos);
    auto item = Msg::deserialize(Json::parse(R"({"k":"Want","seat":0,"action":{"BuyItem":"Sword"}})"));
    ASSERT_FALSE(item.ok());
    EXPECT_NE(item.error().text.find("`TrollDice`, `Hearthstone`, `LuckCard`"), std::string::npos);
    // The array Catchup needs its fifth element; null is none.
    EXPECT_TRUE(Msg::deserialize(Json::parse(
        R"(["Catchup",[1,2,"",[0,0,0,0],[null,null,null,null],["a","b","c","d"]],0,[[1,"Roll"]],null])")).ok());
}

TEST(NetMsg, NonFiniteFloatsAreWrittenAsNullAndRefused) {
    net::Snap snap;
    // JSON has no way to write NaN or infinity, so both become null. What null then means depends
    // on the field: the clock must be a number, so the message is refused, while a pop's value is
    // optional and comes back as none. An infinity there is thus lost without an error.
    snap.clock = std::nanf("");
    snap.pops = {net::Pop{1, 2, 0, 0, {std::numeric_limits<float>::infinity(), std::nullopt, 1.0f, std::nullopt}}};
    Json j = Msg{snap}.to_json();
    EXPECT_TRUE(j["clock"].is_null());
    EXPECT_TRUE(j["pops"][0][4][0].is_null());
    EXPECT_FALSE(Msg::deserialize(j).ok());
    // With a real number in the clock, the rest of the message has to be readable, null value
    // included.
    j["clock"] = 1.0;
    auto back = Msg::deserialize(j);
    ASSERT_TRUE(back.ok());
    EXPECT_FALSE(std::get<net::Snap>(back.value().value).pops[0].values[0]);
}

TEST(NetMsg, WholeRefusalTexts) {
    // A set-up in array form, cut off after the names; the trailing fields take their defaults. It
    // serves both the keyed and the positional Catchup cases.
    const std::string setup = R"([1,2,"",[0,0,0,0],[null,null,null,null],["a","b","c","d"]])";
    // The text is left open before the closing brace, so `more` has to be empty or begin with a
    // comma.
    const auto snap = [](const std::string& more) {
        return R"({"k":"Snap","step":3,"clock":1,"alive":[true,true,false,true],"damage":[0,0,0.5,1],"pawns":[])" + more + "}";
    };
    // `action` is pasted in as raw JSON, so a plain name must bring its own quotes.
    const auto act = [](const std::string& action) { return R"({"k":"Act","n":1,"seat":0,"action":)" + action + "}"; };
    struct Case {
        std::string text;
        std::string error;
    };
    // The wording follows the order of the checks. `steer` with ["x",0,0] complains of length 3
    // and not of the string, because the length is looked at first. A null clock is reported
    // before the bad pawn behind it, and the pawn shows up once the clock is 0. Lengths of
    // positional messages leave out the tag: ["Rejoin","x",6] counts as 2 and ["Snap"] as 0.
    const std::vector<Case> cases = {
        // fields are read in declared order, a missing one refused where it stands
        {R"({"k":"Act","seat":"x","action":5})", "missing field `n`"},
        {R"({"k":"Act","n":1,"seat":"x","action":5})", "invalid type: string \"x\", expected u64"},
        {R"({"k":"Rejoin","have":"a\"b"})", "invalid type: string \"a\\\"b\", expected u64"},
        {R"({"k":"Act","n":1.5,"seat":0,"action":"Roll"})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"k":"Act","n":1e5,"seat":0,"action":"Roll"})", "invalid type: floating point `100000.0`, expected u64"},
        {R"({"k":"Gesture","seat":1,"kind":256,"id":0})", "invalid value: integer `256`, expected u8"},
        {R"({"k":"Away","players":[1,-2]})", "invalid value: integer `-2`, expected u64"},
        // positional forms: too long is refused before any element
        {R"(["Rejoin","x",6])", "invalid length 2, expected struct variant Msg::Rejoin with 1 elements"},
        {R"(["Snap"])", "invalid length 0, expected struct variant Msg::Snap with 14 elements"},
        {R"(["Catchup",)" + setup + R"(,0,[]])", "invalid length 3, expected struct variant Msg::Catchup with 4 elements"},
        {R"({"k":"Catchup","setup":{"seed":1},"from":0,"acts":[]})", "missing field `rounds`"},
        {R"({"k":"Catchup","setup":)" + setup + R"(,"from":0,"acts":[],"done":[1]})",
         "invalid length 1, expected a tuple of size 2"},
        {R"({"k":"Input","seat":0,"steer":[0],"presses":[0,0,0,0]})", "invalid length 1, expected an array of 2"},
        {R"({"k":"Input","seat":0,"steer":["x",0,0],"presses":[0,0,0,0]})", "invalid length 3, expected an array of 2"},
        {R"({"k":"Input","seat":0,"steer":5,"presses":[0,0,0,0]})", "invalid type: integer `5`, expected an array of 2"},
        {snap(R"(,"prey":[["x",1,2]])"), "invalid length 3, expected a tuple of size 2"},
        {snap(R"(,"pops":[{"a":1}])"), "invalid type: map, expected a tuple of size 5"},
        {snap(R"(,"wool":[[1,[0,0,0]]])"), "invalid length 2, expected a tuple of size 3"},
        {snap(R"(,"places":5)"), "invalid type: integer `5`, expected a sequence"},
        {R"({"k":"Snap","step":0,"clock":null,"alive":[true,true,true,true],"damage":[0,0,0,0],"pawns":[5]})",
         "invalid type: null, expected f32"},
        {R"({"k":"Snap","step":0,"clock":0,"alive":[true,true,true,true],"damage":[0,0,0,0],"pawns":[5]})",
         "invalid type: integer `5`, expected struct Body"},
        {R"({"k":"Snap","step":0,"clock":0,"alive":[true,true,true,true],"damage":[0,0,0,0],"pawns":[[[0,0,0],1,[0,0]]]})",
         "invalid length 3, expected struct Body with 4 elements"},
        // actions
        {act(R"({"Steal":4294967296})"), "invalid value: integer `4294967296`, expected a number the rules can hold (u32)"},
        {act(R"("Steal")"), "invalid type: string \"Steal\", expected newtype variant Action::Steal"},
        {act(R"({"Roll":1})"), "invalid type: integer `1`, expected unit variant"},
        {act("{}"), "invalid value: map, expected map with a single key"},
        {act("5"), "invalid type: integer `5`, expected string or map"},
        {act(R"({"BuyItem":5})"), "invalid type: integer `5`, expected an item name"},
        {act(R"({"Buy":1})"), "invalid type: integer `1`, expected a boolean"},
        {act(R"({"MinigameDone":[1,"a",3,4]})"), "invalid type: string \"a\", expected u32"},
        // payloads the rules could never take
        {act(R"({"MinigameDone":[1,2]})"), "invalid length 2, expected four places"},
        {act(R"({"MinigameDone":[1,2,3,5]})"), "invalid value: integer `5`, expected a place from 1 to 4"},
        {act(R"({"MinigameDone":[0,1,2,3]})"), "invalid value: integer `0`, expected a place from 1 to 4"},
        {act(R"({"Steal":4})"), "invalid value: integer `4`, expected a seat from 0 to 3"},
        {act(R"({"UseItem":3})"), "invalid value: integer `3`, expected an item slot from 0 to 2"},
        // the tag
        {R"({"have":1})", "missing field `k`"},
        {"[]", "missing field `k`"},
        {"5", "invalid type: integer `5`, expected internally tagged enum Msg"},
        {R"({"k":3,"have":1})", "invalid type: integer `3`, expected variant identifier"},
    };
    for (const auto& c : cases) {
        auto r = Msg::deserialize(Json::parse(c.text));
        // ASSERT stops here when a text is accepted, since there would be no error to read in the
        // next line.
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().text, c.error) << c.text;
    }
}

// The largest message a game sends honestly is the full catch-up of a long match: the set-up and
// every act of twenty rounds played by bots on the built-in board, as the service relays it.
TEST(NetMsg, AFullCatchUpOfTwentyRoundsFitsTheFrameLimitWithRoom) {
    // The largest size over the five seeds counts, as the number and kind of acts differ from game
    // to game.
    std::size_t largest = 0;
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        show::BoardGame game = show::new_game(lobby::builtin_boards().front(), {0, 1, 2, 3}, std::nullopt, 20, seed);
        net::msg::Catchup c;
        c.setup = sample_setup();
        c.setup.rounds = 20;
        // This stands for a full board game, so the single minigame of the sample is removed.
        // Names are filled to their permitted length and the real build id is used, to bring the
        // set-up close to its largest.
        c.setup.single.reset();
        c.setup.build = build_id();
        for (auto& name : c.setup.names) name = std::string(net::NAME_CHARS, 'W');
        while (!std::holds_alternative<rules::prompt::GameOver>(game.rules.prompt)) {
            // Some prompts may name no seat; their act is booked under seat 0.
            const auto seat = rules::prompt_seat(game.rules.prompt).value_or(0);
            std::optional<rules::Action> action = rules::bot::choose(game.rules, seat);
            // A minigame is not played here: its prompt is answered with fixed places, replacing
            // whatever the bot chose.
            if (std::holds_alternative<rules::prompt::Minigame>(game.rules.prompt))
                action = rules::action::MinigameDone{{4, 3, 2, 1}};
            ASSERT_TRUE(action);
            // Applying the act is what brings up the next prompt. A refused act would leave the
            // loop where it is, so it ends the test at once.
            ASSERT_TRUE(rules::act(game.rules, seat, *action).ok());
            c.acts.emplace_back(seat, *action);
        }
        c.done = net::Done{20, {4, 3, 2, 1}};
        // The envelope is that of a relayed message. The sender id is the largest 64-bit number,
        // whose 20 digits are the most such an id can take up.
        const Json relayed{{"t", "Game"}, {"from", std::numeric_limits<std::uint64_t>::max()}, {"data", Msg{c}.to_json()}};
        largest = std::max(largest, relayed.dump().size());
    }
    std::cout << "the largest full catch-up of twenty rounds: " << largest << " bytes\n";
    // The room asked for is a factor of four: a catch-up of 50,000 bytes would need a limit of at
    // least 200,000.
    EXPECT_LE(largest * 4, quorvex_online::client::Limits{}.frame_bytes);
}
