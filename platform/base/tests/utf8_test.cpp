/*
 * Runs the UTF-8 helpers and the JSON string writer over small inputs with known results. The
 * tables for finding, decoding and trimming share one theme: how many bytes an invalid sequence
 * takes, since trimming and lossy replacement both rest on what decode reports. Failing table rows
 * print their input text.
 */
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
    // The offset is where the bad sequence starts, not the byte that breaks it: E2 82 41 gives 0
    // although 41 is at 2.
    for (const Case& c : cases) EXPECT_EQ(first_invalid(c.text), c.at) << c.text;
}

TEST(Utf8, DecodeTakesTheMaximalValidStart) {
    struct Case {
        std::string text;
        std::uint32_t cp;
        std::size_t length;
        bool valid;
    };
    // A rejected byte is not counted, so decoding resumes on it: E2 80 41 takes 2 bytes and leaves
    // 41 to be read as "A". E0 80 80 takes only 1, because after E0 the second byte must be at
    // least A0.
    const Case cases[] = {
        {"A", 0x41, 1, true},
        {"\xC3\xA4x", 0xE4, 2, true},
        {"\xE2\x82\xAC", 0x20AC, 3, true},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
        {"\xCA", REPLACEMENT, 1, false},              // lead byte at the end
        {"\xE2\x80", REPLACEMENT, 2, false},         // cut after two of three
        {"\xE2\x80\x41", REPLACEMENT, 2, false},     // bad third byte
        {"\x80", REPLACEMENT, 1, false},              // continuation byte
        {"\xC0\xAF", REPLACEMENT, 1, false},          // overlong lead
        {"\xE0\x80\x80", REPLACEMENT, 1, false},     // overlong three-byte form
        {"\xED\xA0\x80", REPLACEMENT, 1, false},     // surrogate
        {"\xF4\x90\x80\x80", REPLACEMENT, 1, false}, // above U+10FFFF
        {"\xFF", REPLACEMENT, 1, false},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(c.text, 0);
        EXPECT_EQ(d.cp, c.cp) << c.text;
        EXPECT_EQ(d.length, c.length) << c.text;
        EXPECT_EQ(d.valid, c.valid) << c.text;
    }
}

TEST(Utf8, TrimsWhiteSpaceAndKeepsInvalidBytes) {
    struct Case {
        std::string text;
        std::string start, end, both;
    };
    // In "x\x85" trim_end steps back from 85 to "x", decodes one byte where two remain, and so
    // stops without cutting anything.
    const Case cases[] = {
        {"\u2028 a b\u00a0\n", "a b\u00a0\n", "\u2028 a b", "a b"},
        {"\u3000\u205f", "", "", ""},
        {"\xCA", "\xCA", "\xCA", "\xCA"},
        {" \xCB ", "\xCB ", " \xCB", "\xCB"},
        {"\xE2\x80 ", "\xE2\x80 ", "\xE2\x80", "\xE2\x80"},
        {"x\x85", "x\x85", "x\x85", "x\x85"},  // a lone continuation byte is not U+0085
        {"\u00e4", "\u00e4", "\u00e4", "\u00e4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_start(c.text), c.start) << c.text;
        EXPECT_EQ(trim_end(c.text), c.end) << c.text;
        EXPECT_EQ(trim(c.text), c.both) << c.text;
    }
    EXPECT_TRUE(is_white_space(0x85));
    // U+200B lies just past the range U+2000 to U+200A.
    EXPECT_FALSE(is_white_space(0x200B));
}

TEST(Utf8, LossyReplacesEachInvalidSequence) {
    // A cut-off sequence gives one replacement however many bytes it has: E2 82 becomes a single
    // U+FFFD. The literals are split because a hex escape would otherwise swallow the following
    // "b" or "c".
    EXPECT_EQ(lossy("a\x80" "b\xE2\x82" "c\xF0"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD");
    EXPECT_EQ(lossy("Gr\xC3\xBC\xC3\x9F" "e"), "Gr\xC3\xBC\xC3\x9F" "e");
    // ED allows a second byte only up to 9F, so ED is replaced alone, then A0 and 80 as stray
    // continuation bytes: three replacements.
    EXPECT_EQ(lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // The ASCII start is skipped eight bytes at a time: a bad byte in, after or at the edge of
    // such a word is still found.
    EXPECT_EQ(lossy("abcdefg\x80"), "abcdefg\xEF\xBF\xBD");
    EXPECT_EQ(lossy("abcdefgh\x80"), "abcdefgh\xEF\xBF\xBD");
    // Two whole words are skipped, then the valid C3 BC is copied unchanged and only FF is
    // replaced.
    EXPECT_EQ(lossy("abcdefghijklmnop\xC3\xBCq\xFF"), "abcdefghijklmnop\xC3\xBCq\xEF\xBF\xBD");
    EXPECT_EQ(lossy("\x80" "bcdefghijklmnop"), "\xEF\xBF\xBD" "bcdefghijklmnop");
    EXPECT_EQ(lossy("abcdefghijklmnop"), "abcdefghijklmnop");
}

// One code point for each encoded length, from one to four bytes.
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
