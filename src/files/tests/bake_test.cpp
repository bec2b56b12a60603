/*
 * Checks how bakes are written as JSON, parsed back, refused and looked up by board and hash. One
 * fixed value from sample() runs through the tests: it is written and read back, damaged one key
 * at a time for the refusals, and compared with the embedded fixture text. A change to sample() or
 * to the written format therefore also needs a new fixture file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "files/bake.hpp"

namespace vakle::files::bake {

namespace {

Bake sample() {
    Bake b;
    b.board = "dunkelmond";
    b.hash = 0xcbf29ce484222325ull;
    b.wow_build = 57388;
    b.spaces = {{0.1f, 2.0f, -3.5f}, {4.0f, 5.0f, 6.0f}};
    // The second entry holds an empty inner list beside a filled one, so the round trip covers
    // both.
    b.routes = {{{{1, 2, 3}, {4, 5, 6}}}, {{}, {{7, 8, 9}}}};
    b.slots = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {{{2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}}};
    b.views = {View{0.5f, -3.1415927f}, std::nullopt};
    return b;
}

}  // namespace

// The table the build embeds from src/files/tests/fixtures: "written" is write_bake(sample())
// as a file, "absent" has no file.
const std::vector<std::pair<std::string_view, std::string_view>>& fixture_bakes();

TEST(Bake, WrittenTextAndReadBack) {
    const Bake b = sample();
    const std::string text = write_bake(b);
    // rfind with start position 0 can match at the very beginning alone, which makes this a prefix
    // test. The hash appears as an unsigned decimal number; it lies above the signed 64-bit range,
    // so a signed writer would show a negative one.
    EXPECT_EQ(text.rfind(R"({"board":"dunkelmond","hash":14695981039346656037,"routes":)", 0), 0u) << text;
    // Floats are written with their exact value as a double, so 0.1f becomes 0.10000000149011612
    // and narrows back to the same float. The whole number 2.0 keeps its decimal point.
    EXPECT_NE(text.find(R"("spaces":[[0.10000000149011612,2.0,-3.5],)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("views":[[0.5,-3.1415927410125732],null])"), std::string::npos) << text;
    // keys in ascending byte order
    const char* keys[] = {"\"board\"", "\"hash\"", "\"routes\"", "\"slots\"", "\"spaces\"", "\"views\"", "\"wow_build\""};
    // Holds the position of the previous key; a key found before it breaks the order.
    std::size_t at = 0;
    for (const char* k : keys) {
        const std::size_t p = text.find(k);
        ASSERT_NE(p, std::string::npos) << k;
        EXPECT_GE(p, at) << k;
        at = p;
    }
    auto back = parse_bake(text);
    ASSERT_TRUE(back.ok()) << back.error().to_string();
    EXPECT_EQ(back.value(), b);
}

TEST(Bake, Refusals) {
    const std::string good = write_bake(sample());
    struct Case {
        std::string text;
        const char* message;
    };
    // The good text is parsed afresh on each call, so one case cannot leak its change into the
    // next.
    auto without = [&](const std::string& key) {
        nlohmann::json j = nlohmann::json::parse(good);
        j.erase(key);
        return j.dump();
    };
    auto with = [&](const std::string& key, nlohmann::json v) {
        nlohmann::json j = nlohmann::json::parse(good);
        j[key] = std::move(v);
        return j.dump();
    };
    // Numbers sit just outside their range: 4294967296 is 2^32, one more than a u32 holds. Arrays
    // that are too short and too long give different messages. The text with two `board` keys also
    // lacks the other fields, so the duplicate has to be reported ahead of them.
    const Case cases[] = {
        {without("views"), "missing field `views`"},
        {without("board"), "missing field `board`"},
        {with("extra", 1), "unknown field `extra`, expected one of `board`, `hash`, `wow_build`, `spaces`, `routes`, `slots`, `views`"},
        {with("hash", -1), "invalid value: integer `-1`, expected u64"},
        {with("wow_build", 4294967296ull), "invalid value: integer `4294967296`, expected u32"},
        {with("spaces", nlohmann::json::parse("[[1, 2]]")), "invalid length 2, expected an array of length 3"},
        {with("spaces", nlohmann::json::parse("[[1, 2, 3, 4]]")), "invalid length 4, expected fewer elements in array"},
        {with("slots", nlohmann::json::parse("[[[1, 2, 3]]]")), "invalid length 1, expected an array of length 4"},
        {with("views", nlohmann::json::parse("[[1]]")), "invalid length 1, expected an array of length 2"},
        {with("views", nlohmann::json::parse("[true]")), "invalid type: boolean `true`, expected an array of length 2"},
        {"{\"board\": \"a\", \"board\": \"b\"}", "duplicate field `board`"},
        {"[\"dunkelmond\"", "[json.exception.parse_error"},
    };
    for (const Case& c : cases) {
        auto r = parse_bake(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        // The expected text is matched as a prefix, because the JSON library continues its parse
        // error with details of its own.
        EXPECT_EQ(r.error().message.rfind(c.message, 0), 0u) << c.text << " -> " << r.error().message;
    }
}

TEST(Bake, EmbeddedWrittenBakeReadsBack) {
    const auto& table = fixture_bakes();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].first, "written");
    EXPECT_EQ(table[0].second, write_bake(sample())) << "the fixture file is the written sample, byte for byte";
    auto parsed = parse_bake(table[0].second);
    ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
    EXPECT_EQ(parsed.value(), sample());
    EXPECT_EQ(table[1].first, "absent");
    // A bake without a file stays in the table with an empty text, and the lookup below has to
    // cope with that entry.
    EXPECT_TRUE(table[1].second.empty());
    auto found = find_bake(table, "dunkelmond", sample().hash);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, sample());
}

TEST(Bake, FindsTheMatchingBake) {
    // Both bakes share one hash, so the board name alone tells them apart.
    Bake other = sample();
    other.board = "sturmwind";
    const std::string a = write_bake(sample());
    const std::string b = write_bake(other);
    // The table holds views into a and b, which must outlive it. The unparsable and the empty text
    // come first, so the search has to pass over them to reach a match.
    const std::vector<std::pair<std::string_view, std::string_view>> texts = {
        {"broken", "{not json"}, {"none", ""}, {"dunkelmond", a}, {"sturmwind", b}};
    auto found = find_bake(texts, "sturmwind", sample().hash);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->board, "sturmwind");
    EXPECT_TRUE(find_bake(texts, "dunkelmond", sample().hash).has_value());
    EXPECT_FALSE(find_bake(texts, "dunkelmond", sample().hash + 1).has_value());
    // A name that merely begins with a known board's name must not match.
    EXPECT_FALSE(find_bake(texts, "sturmwind-hafen", sample().hash).has_value());
}

}  // namespace vakle::files::bake
