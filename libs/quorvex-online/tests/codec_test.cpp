/*
 * Pins down the JSON wire format of the online client by feeding literal texts and values through
 * its codec and comparing the results. Server messages go from text through decode_message into a
 * FromServer variant, and client messages go from a ToServer value through encode_message into
 * text; both hand back a result that holds either a value or an error text. Two small helpers
 * unwrap the results that must succeed, while tests of failures call the codec directly and look
 * at the error. The last tests cover group codes typed by hand and the clock offset worked out
 * from pongs. Apart from the clock test, whose calls build on each other, the inputs are
 * independent.
 */
#include <gtest/gtest.h>

#include "quorvex_online/client.hpp"

using namespace quorvex_online;
using client::decode_message;
using client::encode_message;

namespace {

// Records a failure with EXPECT, since gtest's ASSERT macros need a function returning void. After
// a failed decode the caller gets a default FromServer, which holds the first alternative at index
// 0, so a later std::get for another alternative throws and ends that test.
FromServer decode_ok(const std::string& text) {
    auto r = decode_message(text);
    EXPECT_TRUE(r.ok()) << text << " -> " << (r.ok() ? "" : r.error().text);
    return r.ok() ? std::move(r).value() : FromServer{};
}

// Returns an empty string when encoding fails, so a comparison with the expected text fails as
// well and the remaining cases still run.
std::string encode_ok(const ToServer& m) {
    auto r = encode_message(m);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text);
    return r.ok() ? r.value() : std::string();
}

}  // namespace

// The row number is the expected variant index, so the rows must stand in the order of the
// alternatives in FromServer: Welcome is row 0, Group row 8, Chat row 17. Each row holds the
// object form first and the array form second. The two need not carry the same data, because only
// the index is compared.
TEST(OnlineDecode, ReadsEveryVariantInObjectAndArrayForm) {
    const std::string player = R"({"id":7,"name":"Ann"})";
    // Difficulty 255 is the largest value its u8 field takes.
    const std::string track = R"({"id":1,"title":"T","site":"s","author":{"id":2,"name":"B"},"tags":["x"],"difficulty":255,"created":1,"updated":2.5,"version":3,"likes":4,"plays":5,"liked":true})";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"t":"Welcome","me":)" + player + "}", R"(["Welcome",[7,"Ann"]])"},
        {R"({"t":"Rating","rating":{"rating":-5,"games":1,"wins":0},"brackets":[{"bracket":4,"rating":[1,2,3]}]})", R"(["Rating",[-5,1,0]])"},
        {R"({"t":"Ranked","results":[{"player":)" + player + R"(,"place":1,"before":-3,"after":4}]})", R"(["Ranked",[]])"},
        {R"({"t":"Refused","reason":"nein","code":"login-invalid"})", R"(["Refused","nein"])"},
        {R"({"t":"TryAgain","reason":"später"})", R"(["TryAgain","später","server-full"])"},
        {R"({"t":"Friends","friends":[{"player":)" + player + R"(,"presence":"InGroup"}],"incoming":[],"outgoing":[)" + player + "]}", R"(["Friends",[],[],[]])"},
        {R"({"t":"Notice","text":"hallo"})", R"(["Notice","hallo","friend-now",[["name","Bo"]]])"},
        {R"({"t":"Invited","by":)" + player + R"(,"code":"ABCDEF"})", R"(["Invited",[7,"Ann"],"ABCDEF"])"},
        {R"({"t":"Group"})", R"(["Group",null])"},
        {R"({"t":"Started","setup":null,"at":5})", R"(["Started",{"b":1},2.5])"},
        {R"({"t":"Game","from":3,"data":{"k":"Rejoin","have":0}})", R"(["Game",3,[1,2]])"},
        {R"({"t":"Pong","client":1,"server":2})", R"(["Pong",1,2])"},
        {R"({"t":"Lobbies","lobbies":[]})", R"(["Lobbies",[]])"},
        {R"({"t":"Searching","search":null})", R"(["Searching",["m",[1,2],5,0]])"},
        {R"({"t":"Tracks","tracks":[)" + track + R"(],"page":4294967295,"more":false})", R"(["Tracks",[],0,true])"},
        {R"({"t":"Track","info":)" + track + R"(,"level":"L","best":[{"player":)" + player + R"(,"seconds":3}]})", R"(["Track",)" + track + R"(,"L",[]])"},
        {R"({"t":"TrackSaved","info":)" + track + "}", R"(["TrackSaved",)" + track + "]"},
        {R"({"t":"Chat","from":9,"name":"Zed","text":"gg"})", R"(["Chat",9,"Zed","gg"])"},
    };
    // A missing row would shift the rows after it and give misleading index errors, so the count
    // is checked first. A new message kind needs a row at its own position and a new count here.
    ASSERT_EQ(cases.size(), 18u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(decode_ok(cases[i].first).index(), i) << cases[i].first;
        EXPECT_EQ(decode_ok(cases[i].second).index(), i) << cases[i].second;
    }
}

TEST(OnlineDecode, ObjectFormIgnoresOrderAndUnknownMembers) {
    // "me" stands before "t", so the decoder can't rely on the tag coming first. "Me" differs only
    // in case and counts as an unknown member; if names matched loosely, its 5 would be refused as
    // a Player or clash with "me". Unknown members are skipped whatever they nest.
    auto a = decode_ok(R"({"me":{"name":"Ann","id":7},"Me":5,"t":"Welcome","extra":{"deep":[1,{"x":null}]}})");
    auto b = decode_ok(R"(["Welcome",[7,"Ann"]])");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::get<from_server::Welcome>(a).me, (Player{7, "Ann"}));
}

// A member left out takes its default, but an explicit null is a different case: it is accepted
// for "group" and "search", while "code", "args" and "brackets" refuse it, as RefusesBadMessages
// shows.
TEST(OnlineDecode, DefaultsForMembersLeftOut) {
    auto refused = std::get<from_server::Refused>(decode_ok(R"({"t":"Refused","reason":"r"})"));
    EXPECT_EQ(refused.code, "");
    auto notice = std::get<from_server::Notice>(decode_ok(R"({"t":"Notice","text":"x"})"));
    EXPECT_EQ(notice.code, "");
    EXPECT_TRUE(notice.args.empty());
    EXPECT_FALSE(std::get<from_server::Group>(decode_ok(R"({"t":"Group","group":null})")).group);
    EXPECT_FALSE(std::get<from_server::Group>(decode_ok(R"({"t":"Group"})")).group);
    // The array form may stop early too: with nothing after the tag, the group is empty just as
    // with null.
    EXPECT_FALSE(std::get<from_server::Group>(decode_ok(R"(["Group"])")).group);
    EXPECT_FALSE(std::get<from_server::Searching>(decode_ok(R"({"t":"Searching","unrelated":1})")).search);
    // Object and array forms can be mixed by level: here an object message holds its rating record
    // as an array.
    auto rating = std::get<from_server::Rating>(decode_ok(R"({"t":"Rating","rating":[1,2,3]})"));
    EXPECT_TRUE(rating.brackets.empty());
    auto pong = std::get<from_server::Pong>(decode_ok(R"(["Pong",1,2])"));
    EXPECT_EQ(pong.client, 1.0);
    EXPECT_EQ(pong.server, 2.0);
    auto search = std::get<from_server::Searching>(decode_ok(R"({"t":"Searching","search":{"mode":"m","brackets":[],"since":5,"waiting":1}})"));
    ASSERT_TRUE(search.search);
    EXPECT_EQ(search.search->since, 5.0);
    // Whitespace after the message is allowed, while other trailing characters are an error. Index
    // 8 is Group.
    auto ws = decode_ok("{\"t\":\"Group\"} \t\r\n");
    EXPECT_EQ(ws.index(), 8u);
}

TEST(OnlineDecode, GroupRecordForms) {
    const std::string member = R"({"player":{"id":1,"name":"A"},"state":{"z":1,"a":[2.5,-1]}})";
    // Four elements, without the fifth one, info. It then reads as JSON null, which the check on
    // info below relies on.
    const std::string listing4 = R"(["T","vakle@1",4,0])";
    auto g = std::get<from_server::Group>(decode_ok(R"({"t":"Group","group":{"code":"ABCDEF","leader":1,"members":[)" + member +
                                                      R"(],"settings":null,"playing":false,"public":)" + listing4 + "}}"));
    ASSERT_TRUE(g.group);
    // The state is kept as raw JSON, and the order of object keys plays no part in the comparison,
    // so z before a equals a before z.
    EXPECT_EQ(g.group->members.at(0).state, Json::parse(R"({"a":[2.5,-1],"z":1})"));
    // Json compares an integer and a float by numeric value, so the kind of number is checked
    // separately.
    EXPECT_TRUE(g.group->members.at(0).state["a"][0].is_number_float());
    ASSERT_TRUE(g.group->public_);
    EXPECT_TRUE(g.group->public_->info.is_null());
    EXPECT_EQ(g.group->public_->mode, "vakle@1");

    // Array forms: five elements (no public), six with null, seven and four fail.
    auto five = decode_ok(R"(["Group",["ABCDEF",1,[],null,true]])");
    EXPECT_FALSE(std::get<from_server::Group>(five).group->public_);
    auto six = decode_ok(R"(["Group",["ABCDEF",1,[],null,true,null]])");
    EXPECT_FALSE(std::get<from_server::Group>(six).group->public_);
    EXPECT_FALSE(decode_message(R"(["Group",["ABCDEF",1,[],null,true,null,1]])").ok());
    auto four = decode_message(R"(["Group",["ABCDEF",1,[],null]])");
    ASSERT_FALSE(four.ok());
    // The message names the full count of 6, although 5 elements are accepted because the last may
    // be left out.
    EXPECT_NE(four.error().text.find("struct Group with 6 elements"), std::string::npos) << four.error().text;
    // A present public of the wrong kind fails even though absence would be fine.
    EXPECT_FALSE(decode_message(R"({"t":"Group","group":{"code":"A","leader":1,"members":[],"settings":1,"playing":true,"public":3}})").ok());
    // A listing of three elements fails.
    EXPECT_FALSE(decode_message(R"({"t":"Group","group":{"code":"A","leader":1,"members":[],"settings":1,"playing":true,"public":["T","m",4]}})").ok());
    // Duplicate keys inside a raw value keep the last one.
    auto dup = decode_ok(R"({"t":"Started","setup":{"a":1,"a":2},"at":0})");
    EXPECT_EQ(std::get<from_server::Started>(dup).setup, Json::parse(R"({"a":2})"));
}

// A presence is a plain name or a map with that name as its single key and null or an empty map as
// its value. Names are matched exactly, so "online" is refused.
TEST(OnlineDecode, PresenceForms) {
    auto presence = [](const std::string& p) {
        return decode_message(R"({"t":"Friends","friends":[{"player":[1,"A"],"presence":)" + p + R"(}],"incoming":[],"outgoing":[]})");
    };
    for (const char* good : {R"("Online")", R"({"Online":null})", R"({"Online":{}})"}) {
        auto r = presence(good);
        ASSERT_TRUE(r.ok()) << good;
        EXPECT_EQ(std::get<from_server::Friends>(r.value()).friends.at(0).presence, Presence::Online);
    }
    for (const char* bad : {R"({"Online":1})", R"({"Online":null,"Offline":null})", "{}", R"("online")", "3", "null"}) {
        EXPECT_FALSE(presence(bad).ok()) << bad;
    }
    // The error for an unknown name has to list the accepted names in this order.
    auto unknown = presence(R"("Away")");
    ASSERT_FALSE(unknown.ok());
    EXPECT_NE(unknown.error().text.find("`Offline`, `Online`, `InGroup`, `Playing`"), std::string::npos);
}

TEST(OnlineDecode, RefusesBadMessages) {
    // Integer fields go by how the number is written: 7.0 and 7e0 are refused although they equal
    // 7. The range limits are tried one step past the end: 18446744073709551616 is 2^64, too large
    // for u64, and 4294967296 is 2^32, too large for the u32 page, whose maximum 4294967295 is
    // accepted in the first test.
    const std::vector<std::string> bad = {
        "",                                                     // no value
        "{\"t\":\"Group\"} x",                                  // trailing characters
        R"({"group":null})",                                    // no "t"
        R"({"t":"Group","t":"Group"})",                         // "t" twice
        R"({"t":"Nope"})",                                      // unknown kind
        R"({"t":"group"})",                                     // names are exact
        R"({"t":7})",                                           // tag not a string
        "[]",                                                   // empty array
        "\"Welcome\"",                                          // not an object or array
        R"({"t":"Welcome"})",                                   // missing me
        R"(["Welcome"])",                                       // too short
        R"(["Welcome",[1,"A"],2])",                             // too long
        R"({"t":"Refused"})",                                   // missing reason
        R"({"t":"Refused","reason":"r","code":null})",          // a defaulted member given as null
        R"({"t":"Notice","text":"x","args":null})",
        R"({"t":"Notice","text":"x","args":[["a"]]})",          // pair of one
        R"({"t":"Notice","text":"x","args":[["a","b","c"]]})",  // pair of three
        R"({"t":"Notice","text":"x","args":[["a",1]]})",        // number in a pair
        R"({"t":"Rating","rating":[1,2,3],"brackets":null})",
        R"({"t":"Chat","from":1,"from":1,"name":"a","text":"b"})",  // member twice
        R"({"t":"Chat","from":"1","name":"a","text":"b"})",
        R"({"t":"Game","from":7.0,"data":null})",
        R"({"t":"Game","from":7e0,"data":null})",
        R"({"t":"Game","from":-7,"data":null})",
        R"({"t":"Game","from":18446744073709551616,"data":null})",
        R"({"t":"Tracks","tracks":[],"page":4294967296,"more":false})",
        R"({"t":"Tracks","tracks":[],"page":1,"more":0})",
        R"({"t":"Welcome","me":{"ID":7,"name":"A"}})",          // key case matters
        R"({"t":"Welcome","me":{"id":7,"id":7,"name":"A"}})",   // duplicate even when equal
        R"({"t":"Welcome","me":{"id":1.5,"name":"A"}})",
        R"({"t":"Welcome","me":null})",
        R"({"t":"Rating","rating":{"rating":1,"games":-1,"wins":0}})",
        R"({"t":"Rating","rating":[1,2,3],"brackets":[{"bracket":1,"rating":5}]})",  // rating must be a record
        R"({"t":"Lobbies","lobbies":[{"code":"A","leader":5,"listing":["t","m",1,0],"players":1,"free":3,"rating":0,"playing":false}]})",
        R"({"t":"Friends","friends":[{"player":[1,"A"],"presence":"Online"},{"player":[2,"B"],"presence":"Gone"}],"incoming":[],"outgoing":[]})",
    };
    for (const auto& text : bad) {
        auto r = decode_message(text);
        EXPECT_FALSE(r.ok()) << text;
        // The error may be read only from a failed result, hence the guard after a non-fatal
        // check.
        if (!r.ok()) {
            EXPECT_FALSE(r.error().text.empty()) << text;
        }
    }
}

TEST(OnlineDecode, ErrorTexts) {
    // The expected text is a fragment that may stand anywhere in the error; WholeErrorTexts
    // compares complete messages.
    struct Case {
        std::string text;
        std::string expect;
    };
    // Lengths count the elements after the tag, so ["Welcome"] has length 0. The Chat row also
    // lacks name and text, yet the repeated "from" is what gets reported, so duplicates must be
    // noticed before missing members. In the cut-off text the five characters are used up, which
    // puts the end of input at column 6.
    const std::vector<Case> cases = {
        {R"(["Welcome"])", "invalid length 0, expected struct variant FromServer::Welcome with 1 element"},
        {R"(["Pong",1])", "expected struct variant FromServer::Pong with 2 elements"},
        {R"({"t":"Welcome"})", "missing field `me`"},
        {R"({"t":"Chat","from":1,"from":1})", "duplicate field `from`"},
        {R"({"t":"Nope"})", "unknown variant `Nope`, expected one of `Welcome`, `Rating`"},
        {"{\"t\":\"Group\"} x", "trailing characters at line 1"},
        {"{\"t\":", "parse error at line 1, column 6: syntax error while parsing value - unexpected end of input"},
        {"5", "expected internally tagged enum FromServer"},
        {R"({"t":"Welcome","me":5})", "expected struct Player"},
        {R"({"t":"Welcome","me":[1]})", "struct Player with 2 elements"},
        {R"({"t":"Welcome","me":[-1,"a"]})", "expected u64"},
        {R"({"t":"Chat","from":1,"name":2,"text":""})", "expected a string"},
    };
    for (const auto& c : cases) {
        auto r = decode_message(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error().text.find(c.expect), std::string::npos) << c.text << " -> " << r.error().text;
    }
    // Very deep input must come back as an ordinary error.
    std::string deep(200, '[');
    EXPECT_FALSE(decode_message(deep + std::string(200, ']')).ok());
    // Here 120 levels sit inside the raw setup value, 121 with the message's own array, and must
    // decode. A depth limit therefore can't be lower than 121.
    std::string fine = "[\"Started\"," + std::string(120, '[') + std::string(120, ']') + ",1]";
    EXPECT_TRUE(decode_message(fine).ok());
}

// Compares errors in full, so changing any wording in the decoder means changing it here as well.
TEST(OnlineDecode, WholeErrorTexts) {
    const auto friend_with = [](const std::string& presence) {
        return R"({"t":"Friends","friends":[{"player":[1,"A"],"presence":)" + presence + R"(}],"incoming":[],"outgoing":[]})";
    };
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {R"({"t":"Game","from":"x\"y\u00e4","data":null})", "invalid type: string \"x\\\"y\xC3\xA4\", expected u64"},
        {R"({"t":"Game","from":7.50,"data":null})", "invalid type: floating point `7.50`, expected u64"},
        {R"({"t":"Game","from":1.0E2,"data":null})", "invalid type: floating point `1.0E2`, expected u64"},
        {R"(["Pong",1,2,3])", "invalid length 3, expected 2 elements"},
        {R"(["Welcome",[1,"A"],2])", "invalid length 2, expected 1 element"},
        {R"(["Pong"])", "invalid length 0, expected struct variant FromServer::Pong with 2 elements"},
        {R"({"t":"Pong","server":1})", "missing field `client`"},
        {R"({"t":"Pong","server":1,"client":"a"})", "invalid type: string \"a\", expected f64"},
        {R"({"t":"Notice","text":"x","args":[[1,"b","c"]]})", "invalid type: integer `1`, expected a string"},
        {R"({"t":"Notice","text":"x","args":[["a","b","c"]]})", "invalid length 3, expected fewer elements in tuple"},
        {R"({"t":"Notice","text":"x","args":[["a"]]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"t":"Notice","text":"x","args":["a"]})", "invalid type: string \"a\", expected a tuple of size 2"},
        {R"({"t":"Rating","rating":{"rating":1,"games":-1,"wins":0}})", "invalid value: integer `-1`, expected u32"},
        {R"({"t":"Rating","rating":[2147483648,1,0]})", "invalid value: integer `2147483648`, expected i32"},
        {R"({"t":"Rating","rating":[-2147483649,1,0]})", "invalid value: integer `-2147483649`, expected i32"},
        {R"({"t":"TrackSaved","info":[1,"t","s",[1,"a"],[],256,0,0,0,0,0,false]})",
         "invalid value: integer `256`, expected u8"},
        {R"({"t":"Welcome","me":true})", "invalid type: boolean `true`, expected struct Player"},
        {R"({"t":"Lobbies","lobbies":{}})", "invalid type: map, expected a sequence"},
        {friend_with(R"({"Online":1})"), "invalid type: integer `1`, expected unit variant"},
        {friend_with("{}"), "invalid value: map, expected map with a single key"},
        {friend_with("3"), "invalid type: integer `3`, expected string or map"},
        {friend_with(R"({"Away":{}})"), "unknown variant `Away`, expected one of `Offline`, `Online`, `InGroup`, `Playing`"},
        {R"({"t":5})", "invalid type: integer `5`, expected variant identifier"},
        {"{\"t\":", "parse error at line 1, column 6: syntax error while parsing value - unexpected end of input; "
                    "expected '[', '{', or a literal"},
        {"{\"t\":\"Pong\"} x", "trailing characters at line 1, column 14"},
    };
    for (const auto& c : cases) {
        auto r = decode_message(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().text, c.error) << c.text;
    }
}

TEST(OnlineDecode, IntegerWidths) {
    // Builds the track as a 12-element array in which difficulty is the sixth, so only the tested
    // number varies.
    auto track = [](const std::string& difficulty) {
        return decode_message(R"({"t":"TrackSaved","info":[1,"t","s",[1,"a"],[],)" + difficulty + R"(,0,0,0,0,0,false]})");
    };
    EXPECT_TRUE(track("255").ok());
    EXPECT_FALSE(track("256").ok());
    EXPECT_FALSE(track("-1").ok());
    // Puts the number into the i32 rating, whose ends are -2147483648 and 2147483647; one step
    // beyond either must fail.
    auto rating = [](const std::string& v) {
        return decode_message(R"({"t":"Rating","rating":[)" + v + ",0,0]}");
    };
    EXPECT_TRUE(rating("-2147483648").ok());
    EXPECT_TRUE(rating("2147483647").ok());
    EXPECT_FALSE(rating("2147483648").ok());
    EXPECT_FALSE(rating("-2147483649").ok());
    // The largest u64 must arrive exactly. Passing it through a double would round it up to 2^64.
    auto chat = decode_ok(R"({"t":"Chat","from":18446744073709551615,"name":"","text":""})");
    EXPECT_EQ(std::get<from_server::Chat>(chat).from, UINT64_MAX);
}

// Compares the text itself rather than parsed JSON, because parsing would hide the order of
// members.
TEST(OnlineEncode, WritesMembersInDeclaredOrder) {
    struct Case {
        ToServer message;
        std::string text;
    };
    // Message members keep their declared order, but keys inside raw JSON come out sorted: seed,
    // board is written as board, seed. Empty optionals are written as null and not left out. A
    // whole double keeps its fraction, 3.0, and infinity becomes null since JSON has no such
    // number. Non-ASCII text stays as UTF-8, while quotes and newlines are escaped.
    const std::vector<Case> cases = {
        {to_server::Hello{2, "vakle", Auth::dev("Ann")}, R"({"t":"Hello","protocol":2,"game":"vakle","auth":{"Dev":{"name":"Ann"}}})"},
        {to_server::Hello{2, "vakle", Auth::battle_net("tok")}, R"({"t":"Hello","protocol":2,"game":"vakle","auth":{"BattleNet":{"token":"tok"}}})"},
        {to_server::CreateGroup{}, R"({"t":"CreateGroup"})"},
        {to_server::Ping{1.5}, R"({"t":"Ping","client":1.5})"},
        {to_server::Ping{std::numeric_limits<double>::infinity()}, R"({"t":"Ping","client":null})"},
        {to_server::Ping{3.0}, R"({"t":"Ping","client":3.0})"},
        {to_server::Game{Json::parse(R"({"seed":1,"board":"x"})"), std::nullopt}, R"({"t":"Game","data":{"board":"x","seed":1},"to":null})"},
        {to_server::Game{Json(5), 42}, R"({"t":"Game","data":5,"to":42})"},
        {to_server::ListLobbies{std::string("vakle@1"), std::nullopt}, R"({"t":"ListLobbies","mode":"vakle@1","bracket":null})"},
        {to_server::SetPublic{Listing{"Ann", "vakle@1", 4, 0, Json::parse(R"({"single":null,"host":"Ann"})")}},
         R"({"t":"SetPublic","listing":{"title":"Ann","mode":"vakle@1","bracket":4,"bots":0,"info":{"host":"Ann","single":null}}})"},
        {to_server::SetPublic{std::nullopt}, R"({"t":"SetPublic","listing":null})"},
        {to_server::Report{-0.5, {{3, 1.0}}}, R"({"t":"Report","score":-0.5,"seen":[{"id":3,"score":1.0}]})"},
        {to_server::UploadTrack{std::nullopt, "T", "s", {"a", "b"}, 7, "L"},
         R"({"t":"UploadTrack","id":null,"title":"T","site":"s","tags":["a","b"],"difficulty":7,"level":"L"})"},
        {to_server::ListTracks{std::nullopt, std::string("s"), TrackSort::MostPlayed, 2, true},
         R"({"t":"ListTracks","query":null,"site":"s","sort":"MostPlayed","page":2,"mine":true})"},
        {to_server::Chat{"Grüße \"du\"\n"}, R"({"t":"Chat","text":"Grüße \"du\"\n"})"},
        {to_server::ReportPlayer{9, "Beleidigung oder Hass"}, R"({"t":"ReportPlayer","id":9,"reason":"Beleidigung oder Hass"})"},
        {to_server::AnswerFriend{5, true}, R"({"t":"AnswerFriend","id":5,"accept":true})"},
        {to_server::TrackTime{5, 12.25}, R"({"t":"TrackTime","id":5,"seconds":12.25})"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_ok(c.message), c.text);
    // Every variant writes its own name as "t".
    ToServer all[] = {to_server::AddFriend{}, to_server::RemoveFriend{}, to_server::JoinGroup{}, to_server::LeaveGroup{},
                      to_server::Invite{}, to_server::Kick{}, to_server::SetMember{}, to_server::SetGroup{}, to_server::Start{},
                      to_server::Finish{}, to_server::JoinLobby{}, to_server::Search{}, to_server::CancelSearch{},
                      to_server::GetTrack{}, to_server::LikeTrack{}, to_server::ReportTrack{}, to_server::DeleteTrack{},
                      to_server::TrackPlayed{}};
    for (const auto& m : all) {
        // Only the tag is compared, against message_name, so the two sources of the name can't
        // drift apart unnoticed.
        auto j = Json::parse(encode_ok(m));
        EXPECT_EQ(j["t"], std::string(message_name(m)));
    }
}

// The bytes ff and fe never occur in UTF-8, and c3 alone is a lead byte without its continuation.
// A Json string can hold such bytes, so the problem shows up only on writing and must come back as
// a failed result.
TEST(OnlineEncode, InvalidTextHasNoJsonForm) {
    EXPECT_FALSE(encode_message(to_server::Chat{"\xff\xfe"}).ok());
    EXPECT_FALSE(encode_message(to_server::SetMember{Json(std::string("\xc3"))}).ok());
}

// check_code accepts what a person may type: lower case, hyphens and spaces are normalised first,
// and then exactly six characters of the code alphabet must remain. " ab c\t2-3 4 " becomes
// ABC234, while five or seven letters give nullopt.
TEST(OnlineCheckCode, NormalisesAndChecksTheAlphabet) {
    struct Case {
        std::string typed;
        std::optional<std::string> code;
    };
    const std::vector<Case> cases = {
        {"abc-def", std::string("ABCDEF")},
        {" ab c\t2-3 4 ", std::string("ABC234")},
        {"\xe3\x80\x80" "ab\xc2\xa0" "cdef\xe2\x80\x8a", std::string("ABCDEF")},  // ideographic, no-break and hair spaces
        {"ABCDE1", std::nullopt},  // digit 1
        {"ABCDEO", std::nullopt},  // letter O
        {"abcde", std::nullopt},
        {"abcdefg", std::nullopt},
        {"ABCDE\xc3\x84", std::nullopt},  // non-ASCII letter
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(check_code(c.typed), c.code) << c.typed;
    // Normalising upper-cases ASCII letters only and passes the bytes of ä through unchanged;
    // turning down such characters is left to check_code.
    EXPECT_EQ(normalise_code("a-b c\xc3\xa4"), "ABC\xc3\xa4");
}

// The arguments after the clock are the local send time, the server's time and the local receive
// time. All calls share one clock, and each is judged against the smallest round trip so far, so
// their order matters.
TEST(OnlineClock, PongSamples) {
    client::Clock clock;
    // The round trip is 100.2 - 100.0 = 0.2. The server's time is taken to be half of that old on
    // arrival, so the offset is 200.0 + 0.1 - 100.2 = 99.9. The comparisons allow a tolerance
    // because these decimals aren't exact in binary.
    client::update_clock(clock, 100.0, 200.0, 100.2);
    ASSERT_TRUE(clock.offset);
    EXPECT_NEAR(clock.round_trip, 0.2, 1e-9);
    EXPECT_NEAR(*clock.offset, 200.0 + 0.1 - 100.2, 1e-9);
    // The round trip of 0.35 is above the limit of 0.3. Had the sample counted, the offset would
    // have jumped to 888.825.
    client::update_clock(clock, 110.0, 999.0, 110.35);  // not less than 1.5 x 0.2: dropped
    EXPECT_NEAR(*clock.offset, 99.9, 1e-9);
    // A round trip of 0.25 is under 0.3, so the offset is replaced, not averaged, and becomes
    // 179.875. Keeping 0.2 as the round trip stops the limit from creeping up with each slower
    // sample.
    client::update_clock(clock, 120.0, 300.0, 120.25);  // kept; the round trip stays the smallest
    EXPECT_NEAR(clock.round_trip, 0.2, 1e-9);
    EXPECT_NEAR(*clock.offset, 300.0 + 0.125 - 120.25, 1e-9);
}
