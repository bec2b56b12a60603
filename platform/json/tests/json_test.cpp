/*
 * Parses short JSON texts with the exact reader and the library reader and compares the resulting
 * value trees, error texts and depth limits. Options choose the reader, the error style and the
 * limit, and a failed parse carries its message in the result. Byte offsets are checked for the
 * exact reader alone, while error wording is pinned separately for each reader. The last tests
 * cover converting an existing nlohmann value and turning an offset into a line and column.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/json.hpp"

using namespace platform::json;

namespace {

Options exact() {
    Options o;
    o.reader = Reader::Exact;
    return o;
}

// Leaves `reader` at its default, so the tests built on this rely on the library reader being that
// default.
Options library(bool short_errors) {
    Options o;
    o.short_errors = short_errors;
    return o;
}

}  // namespace

TEST(Json, BothReadersBuildTheSameTree) {
    const std::string text = R"({"a": [1, -2, 2.5, "x\u00e4\ud83d\ude00", true, null], "a": {}, "b": 18446744073709551615})";
    for (const Options& o : {exact(), library(false)}) {
        auto r = parse(text, o);
        ASSERT_TRUE(r.ok()) << r.error();
        const Value& v = r.value();
        ASSERT_EQ(v.kind, Value::Kind::Object);
        ASSERT_EQ(v.members.size(), 3u);  // the repeated key is kept
        EXPECT_EQ(v.members[0].key, "a");
        EXPECT_EQ(v.members[1].key, "a");
        EXPECT_EQ(v.members[1].value.kind, Value::Kind::Object);
        const auto& items = v.members[0].value.items;
        ASSERT_EQ(items.size(), 6u);
        EXPECT_EQ(items[0].kind, Value::Kind::Unsigned);
        EXPECT_EQ(items[0].u, 1u);
        EXPECT_EQ(items[1].kind, Value::Kind::Signed);
        EXPECT_EQ(items[1].i, -2);
        EXPECT_EQ(items[2].kind, Value::Kind::Float);
        EXPECT_EQ(items[2].f, 2.5);
        EXPECT_EQ(items[2].s, "2.5");
        EXPECT_EQ(items[3].s, "x\xC3\xA4\xF0\x9F\x98\x80");
        EXPECT_TRUE(items[4].boolean);
        EXPECT_EQ(items[5].kind, Value::Kind::Null);
        EXPECT_EQ(v.members[2].value.u, UINT64_MAX);
    }
}

TEST(Json, ExactReaderKeepsOffsetsAndWrittenNumbers) {
    const std::string text = "{\n \"k\": -0,\n \"big\": 18446744073709551616, \"n\": -9223372036854775808}";
    auto r = parse(text, exact());
    ASSERT_TRUE(r.ok()) << r.error();
    const Value& v = r.value();
    EXPECT_EQ(v.begin, 0u);
    EXPECT_EQ(v.end, text.size());
    const Member& k = v.members[0];
    // `key_end` lies just past the closing quote: the key's quotes are at offsets 3 and 5, the
    // colon at 6.
    EXPECT_EQ(k.key_end, text.find(':'));
    EXPECT_EQ(k.value.kind, Value::Kind::Unsigned);  // "-0" is zero
    EXPECT_EQ(k.value.s, "-0");
    EXPECT_EQ(text.substr(k.value.begin, k.value.end - k.value.begin), "-0");
    const Value& big = v.members[1].value;
    EXPECT_EQ(big.kind, Value::Kind::Float);
    // 2^64 is one too large for Unsigned, so the kind falls to Float; `integral()` and the kept
    // text still show that an integer was written.
    EXPECT_TRUE(big.integral());
    EXPECT_EQ(big.s, "18446744073709551616");
    EXPECT_EQ(v.members[2].value.kind, Value::Kind::Signed);
    EXPECT_EQ(v.members[2].value.i, INT64_MIN);
}

TEST(Json, ExactReaderErrorTexts) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count bytes from 1, and an error at the end of input names the last byte read, hence
    // column 0 for empty text.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"a\":1} x", "trailing characters at line 1 column 9"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1,\n2", "EOF while parsing a list at line 2 column 1"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 2"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"[\"\xC3\"]", "invalid UTF-8 at line 1 column 3"},
        {"nul", "expected value at line 1 column 1"},
    };
    for (const Case& c : cases) {
        auto r = parse(c.text, exact());
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(Json, LibraryReaderErrorTexts) {
    auto full = parse("{\"a\": 1,}", library(false));
    ASSERT_FALSE(full.ok());
    // `rfind(prefix, 0) == 0` means "starts with", which leaves the rest of the library's wording
    // free to vary.
    EXPECT_EQ(full.error().rfind("[json.exception.parse_error.101] parse error at line 1, column 9", 0), 0u) << full.error();
    auto trailing = parse("{\"t\":1} x", library(true));
    ASSERT_FALSE(trailing.ok());
    EXPECT_EQ(trailing.error(), "trailing characters at line 1, column 9");
    // Texts cut off midway must not be mistaken for a complete value with something after it.
    for (const char* cut : {"{\"t\":", "[1,", "{\"t\""}) {
        auto r = parse(cut, library(true));
        ASSERT_FALSE(r.ok()) << cut;
        EXPECT_EQ(r.error().find("trailing"), std::string::npos) << cut << " -> " << r.error();
        EXPECT_NE(r.error().find("unexpected end of input"), std::string::npos) << cut << " -> " << r.error();
    }
    auto comma = parse("[1,]", library(true));
    ASSERT_FALSE(comma.ok());
    EXPECT_EQ(comma.error().rfind("parse error at line 1, column 4: syntax error while parsing value", 0), 0u)
        << comma.error();
}

TEST(Json, DepthLimitCountsContainers) {
    for (Options o : {exact(), library(false)}) {
        o.max_depth = 4;
        o.too_deep = "too deep";
        // Three arrays and one object make exactly 4; the number inside adds no level, but the
        // `[]` in the next text is a fifth container.
        EXPECT_TRUE(parse("[[[{\"a\":1}]]]", o).ok());
        auto deeper = parse("[[[{\"a\":[]}]]]", o);
        ASSERT_FALSE(deeper.ok());
        EXPECT_EQ(deeper.error().rfind("too deep", 0), 0u) << deeper.error();
    }
    Options o = exact();
    o.max_depth = 1;
    EXPECT_EQ(parse("[[]]", o).error(), "recursion limit exceeded at line 1 column 2");
    // far past the stack's reach
    const std::string hostile(100000, '[');
    // Unclosed brackets fail in any case; the point is that the default depth limit returns an
    // error before recursion exhausts the stack.
    EXPECT_FALSE(parse(hostile, exact()).ok());
    EXPECT_FALSE(parse(hostile, library(false)).ok());
}

TEST(Json, FromLibraryValue) {
    Options o;
    o.max_depth = 3;
    o.too_deep = "too deep";
    auto r = from_library(nlohmann::json{{"a", 5}, {"b", -5}, {"c", {1.5, "x"}}}, o);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->members.size(), 3u);
    // The library stores the int 5 as a signed number, so the kind here follows the value's sign,
    // not the library's storage type.
    EXPECT_EQ(r->members[0].value.kind, Value::Kind::Unsigned);
    EXPECT_EQ(r->members[1].value.kind, Value::Kind::Signed);
    EXPECT_EQ(r->members[2].value.items[1].s, "x");
    nlohmann::json deep = nlohmann::json::array();
    // Wrapping the empty array three times gives four levels, one over the limit of 3.
    for (int i = 0; i < 3; ++i) deep = nlohmann::json::array({deep});
    auto refused = from_library(deep, o);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "too deep");
    EXPECT_TRUE(from_library(nlohmann::json::array({nlohmann::json::array({nlohmann::json::array()})}), o).ok());
}

TEST(Json, PositionClampsToTheText) {
    EXPECT_EQ(position("ab\ncd", 4), " at line 2 column 2");
    // An offset past the end falls back to the last byte, so 99 in "ab" reads as column 2, not 3.
    EXPECT_EQ(position("ab", 99), " at line 1 column 2");
    EXPECT_EQ(position("", 3), " at line 1 column 0");
}
