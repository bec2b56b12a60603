/*
 * Pins down how set-ups, group settings and member states are read from JSON and written back, and
 * what each reader does with missing or malformed input. A set-up is strict: its reader returns a
 * result that must be checked with ok() before value() is used. Settings and member states have no
 * error path and fall back to a whole value instead. The last test feeds member states into the
 * lobby's check for differing builds.
 */
#include <gtest/gtest.h>

#include "lobby/records.hpp"
#include "net/msg.hpp"
#include "net/setup.hpp"

using namespace vakle;
using net::Json;

TEST(NetSetup, ReadsAndWrites) {
    // Only the five keys without a default are given; board, build, kind, single and level must
    // come out as their defaults.
    auto r = net::Setup::deserialize(Json::parse(
        R"({"seed":7,"rounds":10,"heroes":[0,1,2,3],"owners":[12,null,null,null],"names":["Durgan","Thrognar","Lyrissa","Brombart"]})"));
    ASSERT_TRUE(r.ok()) << r.error().text;
    const auto& s = r.value();
    EXPECT_EQ(s.seed, 7u);
    EXPECT_EQ(s.board, "");
    EXPECT_EQ(s.build, "");
    EXPECT_EQ(s.kind, 0u);
    EXPECT_FALSE(s.single);
    EXPECT_FALSE(s.level);
    EXPECT_EQ(s.owners[0], 12u);
    EXPECT_FALSE(s.owners[1]);

    Json written = s.to_json();
    // Compares exact text: keys come out in alphabetical order, and defaulted fields are written
    // too, with an unset optional as null.
    EXPECT_EQ(written.dump(),
              R"({"board":"","build":"","heroes":[0,1,2,3],"kind":0,"level":null,"names":["Durgan","Thrognar","Lyrissa","Brombart"],"owners":[12,null,null,null],"rounds":10,"seed":7,"single":null})");
    EXPECT_EQ(net::Setup::deserialize(written).value(), s);
    // The array form: declaration order, trailing defaulted keys may be left out.
    auto arr = net::Setup::deserialize(Json::parse(R"([7,10,"",[0,1,2,3],[12,null,null,null],["Durgan","Thrognar","Lyrissa","Brombart"]])"));
    // The six values fill seed, rounds, board, heroes, owners and names. The empty board has to be
    // spelled out because values are matched by position, so only keys at the end can be dropped.
    ASSERT_TRUE(arr.ok()) << arr.error().text;
    EXPECT_EQ(arr.value(), s);

    // One defect per entry: three heroes, a fractional hero, three owners, a null name, no rounds,
    // a level of 256 (one past what 8 bits hold), and two values that are neither object nor
    // array.
    for (const char* bad : {
             R"({"seed":7,"rounds":10,"heroes":[0,1,2],"owners":[null,null,null,null],"names":["a","b","c","d"]})",
             R"({"seed":7,"rounds":10,"heroes":[0,1,2.5,3],"owners":[null,null,null,null],"names":["a","b","c","d"]})",
             R"({"seed":7,"rounds":10,"heroes":[0,1,2,3],"owners":[null,null,null],"names":["a","b","c","d"]})",
             R"({"seed":7,"rounds":10,"heroes":[0,1,2,3],"owners":[null,null,null,null],"names":["a",null,"c","d"]})",
             R"({"seed":7,"heroes":[0,1,2,3],"owners":[null,null,null,null],"names":["a","b","c","d"]})",
             R"({"seed":7,"rounds":10,"heroes":[0,1,2,3],"owners":[null,null,null,null],"names":["a","b","c","d"],"level":256})",
             "null", "5"}) {
        EXPECT_FALSE(net::Setup::deserialize(Json::parse(bad)).ok()) << bad;
    }
}

// A set-up's names and build come as the interface shows them, whether the set-up starts a game
// or rides in a catch-up: no control characters, at most 16 and 40 characters.
TEST(NetSetup, NamesAndBuildAreHeldToWhatIsShown) {
    net::Setup sent;
    sent.names = {std::string(100000, 'A'), "Bo\n[info] online as Admin", "Cy", "\u0416"};
    sent.build = std::string(100000, 'f') + "\n";
    net::Setup shown = sent;
    // The line break becomes a space and the cut falls after 16 characters: "Bo", a space,
    // "[info]", a space and "online" make 2+1+6+1+6.
    shown.names = {std::string(16, 'A'), "Bo [info] online", "Cy", "\u0416"};
    shown.build = std::string(40, 'f');
    auto read = net::Setup::deserialize(sent.to_json());
    ASSERT_TRUE(read.ok()) << read.error().text;
    EXPECT_EQ(read.value(), shown);
    // The same limits must hold for a set-up nested in a message, not just for one read directly.
    auto carried = net::Msg::deserialize(net::Msg{net::msg::Catchup{sent, 0, {}, std::nullopt}}.to_json());
    ASSERT_TRUE(carried.ok()) << carried.error().text;
    EXPECT_EQ(std::get<net::msg::Catchup>(carried.value().value).setup, shown);
}

TEST(NetSetup, SettingsFromTheGroup) {
    auto group_with = [](Json settings) {
        quorvex_online::Group g;
        g.code = "ABCDEF";
        g.settings = std::move(settings);
        return std::optional<quorvex_online::Group>(std::move(g));
    };
    net::Settings given{15, "sturmwind", std::string("sprint"), 1, 2};
    // Without a group the settings passed in survive; with a group they are ignored, even when its
    // settings are null.
    EXPECT_EQ(net::Settings::deserialize(std::nullopt, given), given);
    EXPECT_EQ(net::Settings::deserialize(group_with(nullptr), given), net::Settings{});
    // A missing rounds rejects the object as a whole, so the board it names is not kept either.
    EXPECT_EQ(net::Settings::deserialize(group_with(Json::parse(R"({"board":"sturmwind"})")), given), net::Settings{});
    EXPECT_EQ(net::Settings::deserialize(group_with(Json::parse(R"({"rounds":15,"board":"dunkelmond","single":null,"kind":1,"level":2})")), given),
              (net::Settings{15, "dunkelmond", std::nullopt, 1, 2}));
    EXPECT_EQ(net::Settings::deserialize(group_with(Json::parse(R"({"rounds":15})")), given), (net::Settings{15, "", std::nullopt, 0, std::nullopt}));
    // The fallback here is the default, so equality can only come from the JSON itself.
    EXPECT_EQ(net::Settings::deserialize(group_with(given.to_json()), {}), given);
    EXPECT_EQ(net::Settings{}.rounds, 10u);
}

TEST(NetSetup, MemberStatesAndBuilds) {
    EXPECT_EQ(net::MemberState::deserialize(Json::parse(R"({"hero":3,"ready":true})")), (net::MemberState{3, true, "", std::nullopt}));
    // Without hero the whole state falls back to the default.
    EXPECT_EQ(net::MemberState::deserialize(Json::parse(R"({"ready":true})")), net::MemberState{});
    EXPECT_EQ(net::MemberState::deserialize(Json(nullptr)), net::MemberState{});
    net::MemberState full{5, true, "b1", 2};
    EXPECT_EQ(full.to_json().dump(), R"({"hero":5,"ready":true,"seat":2,"v":"b1"})");
    EXPECT_EQ(net::MemberState::deserialize(full.to_json()), full);

    auto member = [](Json state) { return quorvex_online::Member{{1, "a"}, std::move(state)}; };
    EXPECT_FALSE(lobby::any_member_on_other_build({member(nullptr), member(nullptr)}, "b1"));
    EXPECT_FALSE(lobby::any_member_on_other_build({member(full.to_json()), member(nullptr)}, "b1"));
    // An object without "v" reads as an empty build, which differs from "b1"; a null state, as
    // above, is not counted.
    EXPECT_TRUE(lobby::any_member_on_other_build({member(full.to_json()), member(Json::parse(R"({"hero":1,"ready":false})"))}, "b1"));
    EXPECT_TRUE(lobby::any_member_on_other_build({member(Json(5))}, "b1"));
    EXPECT_TRUE(lobby::any_member_on_other_build({member(full.to_json())}, "b2"));
    EXPECT_FALSE(lobby::any_member_on_other_build({}, "b1"));
}
