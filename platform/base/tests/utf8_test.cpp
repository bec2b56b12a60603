#include <gtest/gtest.h>

#include "platform/utf8.hpp"

using namespace platform::utf8;

TEST(Utf8, FirstInvalidSequence) {
    struct Case {
        std::string text;
        std::size_t at;
    };
    const Case cases[] = {
        {"plain", VALID},
        {"Grüße €", VALID},
        {"\xF0\x9F\x98\x80", VALID},     // U+1F600
        {"a\x80", 1},                    // stray continuation byte
        {"ab\xC3", 2},                   // cut off
        {"\xC0\xAF", 0},                 // overlong
        {"x\xED\xA0\x80", 1},            // surrogate
        {"\xF4\x90\x80\x80", 0},         // above U+10FFFF
        {"\xE2\x82\x41", 0},             // bad continuation
    };
    for (const Case& c : cases) EXPECT_EQ(first_invalid(c.text), c.at) << c.text;
}

TEST(Utf8, AppendRoundTrips) {
    std::string out;
    for (std::uint32_t cp : {0x41u, 0xE4u, 0x20ACu, 0x1F600u}) append(out, cp);
    EXPECT_EQ(out, "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_TRUE(is_valid(out));
}

#include "platform/json_string.hpp"

TEST(JsonString, EscapesWhatJsonRequires) {
    std::string out;
    platform::json::append_string(out, std::string("a\"b\\c\n\t\x01\x1f\xC3\xA4", 11));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\t\\u0001\\u001f\xC3\xA4\"");
}
