/*
 * Pins how text from environment variables turns into numbers, flags and strings, and checks the
 * small helpers for profile lines, file names and farthest points. The parsers are fed tables of
 * text and wanted result, then real variables that an EnvScope puts back when the test ends. A
 * failed parse is an empty optional, so it stays distinct from a parsed zero.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

#include "common/env.hpp"
#include "shell_env.hpp"

namespace vakle {
namespace {

TEST(ShellEnv, WholeNumbers) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> want;
    };
    // The whole text has to be a number: at most one leading plus, then decimal digits. Blanks are
    // not trimmed, and a value past 64 bits is refused, not clamped: ...615 is the largest taken,
    // ...616 gives nothing.
    const Case cases[] = {
        {"42", 42},
        {"+42", 42},
        {"0", 0},
        {"007", 7},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {"++1", std::nullopt},
        {" 42", std::nullopt},
        {"42 ", std::nullopt},
        {"4 2", std::nullopt},
        {"7x", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_u64(c.text), c.want) << "'" << c.text << "'";
    EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
    // One past the 32-bit maximum is refused; a plain cast would have wrapped it to 0.
    EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
}

TEST(ShellEnv, FloatingPoint) {
    struct Case {
        const char* text;
        std::optional<double> want;
    };
    // One side of the point may be empty but not both, and an exponent needs digits. Hex floats
    // and "nan(1)", which strtod accepts, are refused here.
    const Case cases[] = {
        {"5", 5.0},     {"+5.25", 5.25}, {"-0.5", -0.5}, {".5", 0.5},     {"5.", 5.0},
        {"1e3", 1000.0}, {"2.5E-1", 0.25}, {"inf", INFINITY}, {"-Infinity", -INFINITY},
        {" 5", std::nullopt}, {"5 ", std::nullopt}, {"", std::nullopt}, {".", std::nullopt},
        {"1e", std::nullopt}, {"0x1p3", std::nullopt}, {"nan(1)", std::nullopt}, {"infinit", std::nullopt},
        {"5ms", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_f64(c.text), c.want) << "'" << c.text << "'";
    // NaN is unequal to itself, so it can't stand in the table and is checked with isnan.
    const auto nan = parse_f32("NaN");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    EXPECT_EQ(parse_f32("0.1"), 0.1f);  // rounded straight to f32
}

TEST(ShellEnv, VariablesSetEmptyAndNotUnicode) {
    vakle::testing::EnvScope env;
    // The bytes ff fe never occur in valid UTF-8, so this variable is set yet has no text.
    env.set("VAKLE_TEST_NUMBER", "+17").set("VAKLE_TEST_EMPTY", "").set("VAKLE_TEST_BAD", "\xff\xfe").unset(
        "VAKLE_TEST_UNSET");
    EXPECT_EQ(env_number("VAKLE_TEST_NUMBER"), 17u);
    EXPECT_TRUE(env_set("VAKLE_TEST_EMPTY"));
    EXPECT_EQ(env_text("VAKLE_TEST_EMPTY"), "");
    EXPECT_EQ(env_number("VAKLE_TEST_EMPTY"), std::nullopt);
    EXPECT_TRUE(env_set("VAKLE_TEST_BAD"));
    EXPECT_EQ(env_text("VAKLE_TEST_BAD"), std::nullopt);
    EXPECT_FALSE(env_set("VAKLE_TEST_UNSET"));
    env.set("VAKLE_RECORD_HZ", "29.97");
    EXPECT_EQ(env_f64(), 29.97);
    // env_f32 doesn't trim either, so the leading blank makes the value unreadable.
    env.set("VAKLE_TEST_F", " 5");
    EXPECT_EQ(env_f32("VAKLE_TEST_F"), std::nullopt);
}

TEST(ShellEnv, Utf8Check) {
    EXPECT_TRUE(is_utf8("Dunkelmond-Insel \xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xaa"));
    // In order: a lead byte alone, an overlong slash, a surrogate, a code point above U+10FFFF, a
    // stray continuation byte and a sequence cut short.
    for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "\xe2\x82"})
        EXPECT_FALSE(is_utf8(bad)) << bad;
}

TEST(ShellEnv, NumbersInAList) {
    // Unlike parse_u64, the list trims blanks around each piece; pieces that still don't parse are
    // skipped without ending the list.
    EXPECT_EQ(numbers_in("4, x, ,12,+7", ','), (std::vector<std::uint64_t>{4, 12, 7}));
    EXPECT_EQ(numbers_in("", ','), std::vector<std::uint64_t>{});
    EXPECT_EQ(numbers_in(" 3 ; -1 ; 18446744073709551616;5", ';'), (std::vector<std::uint64_t>{3, 5}));
}

TEST(ShellEnv, ProfileLine) {
    using namespace std::chrono;
    const auto t0 = steady_clock::now();
    const ProfileScope scope{"run_stage", t0};
    vakle::testing::CaptureLog log;
    // The limit itself is not enough: exactly 5 ms against 5.0 prints nothing, while 5.2 ms below
    // does.
    EXPECT_FALSE(print_profile_at(scope, 5.0f, t0 + microseconds(5000)));
    EXPECT_FALSE(print_profile_at(scope, std::nullopt, t0 + seconds(3)));
    EXPECT_FALSE(print_profile_at(ProfileScope{"later", t0 + seconds(1)}, 0.0f, t0));  // start ahead: 0 ms
    EXPECT_TRUE(print_profile_at(scope, 5.0f, t0 + microseconds(5200)));
    // Times are rounded to whole milliseconds: 1500.6 becomes 1501, and 5.2 became 5.
    EXPECT_TRUE(print_profile_at(scope, 0.0f, t0 + milliseconds(1500) + microseconds(600)));
    EXPECT_EQ(log.text(), "profile: run_stage took 5 ms\nprofile: run_stage took 1501 ms\n");
}

TEST(ShellEnv, SpaceBenchHelpers) {
    EXPECT_EQ(file_safe_name(std::nullopt, "bench"), "bench");
    EXPECT_EQ(file_safe_name(std::string("Weststrand am Abend"), "bench"), "Weststrand_am_Abend");
    EXPECT_EQ(file_safe_name(std::string("a\tb"), "bench"), "a_b");

    using P = std::array<float, 3>;
    // The distances by index are 5, 5, 1 and 0.
    const std::vector<P> a{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}};
    const std::vector<P> b{{3, 4, 0}, {0, 0, 5}, {1, 0, 0}, {1, 1, 1}};
    const std::vector<int> entries{10, 11, 12, 13};
    const auto far = farthest_of<int>(a, b, entries, 0, 4);
    ASSERT_TRUE(far.has_value());
    EXPECT_EQ(far->first, 11);  // 5 at index 0 and 1: the later wins
    EXPECT_FLOAT_EQ(far->second, 5.0f);
    // The end index is exclusive, so 2 to 2 is an empty range and has no farthest entry.
    EXPECT_EQ(farthest_of<int>(a, b, entries, 2, 2), std::nullopt);
    const auto tail = farthest_of<int>(a, b, entries, 2, 4);
    ASSERT_TRUE(tail.has_value());
    EXPECT_EQ(tail->first, 12);
    // A plain less-than is false for both pairs; the total order puts -0 below +0 and NaN above
    // infinity.
    EXPECT_TRUE(total_less(-0.0f, 0.0f));
    EXPECT_TRUE(total_less(INFINITY, NAN));
}

}  // namespace
}  // namespace vakle
