/*
 * Checks the reading and writing of the settings text, mostly by sending values through
 * read_settings and write_settings and back. Reading is lenient about absent and unknown keys, but
 * a wrong type or an unreadable number refuses the whole text. Writing puts out the full set of
 * keys in a fixed order, whatever the input looked like. Floats get the most attention, since
 * their shortest text must still restore the same bits.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "files/settings.hpp"

namespace vakle::files {

namespace {

// The exact output for default settings, which fixes the defaults, the order of the keys and the
// style of the numbers at once. A new or changed setting has to be reflected here and in the count
// of 14 lines in the last test.
const char* const DEFAULT_TEXT =
    "master = 0.8\n"
    "music = 0.7\n"
    "effects = 0.9\n"
    "ambience = 0.7\n"
    "fullscreen = true\n"
    "vsync = true\n"
    "shadows = true\n"
    "pace = 0\n"
    "board = \"\"\n"
    "news_read = 0\n"
    "minigames = 1\n"
    "muted = []\n"
    "seat = 0\n"
    "language = \"\"\n";

// Returns default settings after a failed read so that the caller can go on; the failure itself is
// already recorded.
Settings read_ok(std::string_view text) {
    auto r = read_settings(text);
    EXPECT_TRUE(r.ok()) << text << " -> " << (r.ok() ? "" : r.error().to_string());
    return r.ok() ? r.value() : Settings{};
}

}  // namespace

TEST(Settings, DefaultRecordAndItsText) {
    const Settings d;
    EXPECT_EQ(write_settings(d), DEFAULT_TEXT);
    EXPECT_EQ(read_ok(DEFAULT_TEXT), d);
    // Nothing to read, only a comment, and only unknown keys, one of them nested: none of these
    // changes a default.
    for (const char* text : {"", "# only a comment\n\n", "volume = 0.5\nother.deep = [1, 2]\n"}) {
        EXPECT_EQ(read_ok(text), d) << text;
    }
}

TEST(Settings, ReadsWhatTheFileSays) {
    Settings want;
    want.minigames = 2;
    EXPECT_EQ(read_ok("minigames = 2"), want);
    std::string text = DEFAULT_TEXT;
    // 13 is the length of `minigames = 1`. The rest of the text stays as it is, so the comparison
    // shows that one changed setting touches one line.
    text.replace(text.find("minigames = 1"), 13, "minigames = 2");
    EXPECT_EQ(write_settings(read_ok("minigames = 2")), text);

    // The keys are out of order on purpose of the later check on the written text. The integer 1
    // is accepted for a float, the repeated 3 in `muted` is kept, and 1e39 becomes infinity
    // because it exceeds the float range.
    const Settings s = read_ok(
        "language = \"en\"\nseat = 9\npace = 7\nmuted = [3, 3, 18446744073709551615]\nmaster = 1\n"
        "news_read = 18446744073709551615\nvsync = false\nboard = 'sturmwind'\nmusic = inf\neffects = 1e39\n"
        "ambience = nan\n");
    EXPECT_EQ(s.language, "en");
    EXPECT_EQ(s.seat, 9u);
    EXPECT_EQ(s.pace, 7u);
    EXPECT_EQ(s.muted, (std::vector<std::uint64_t>{3, 3, UINT64_MAX}));
    EXPECT_EQ(s.master, 1.0f);
    EXPECT_EQ(s.news_read, UINT64_MAX);
    EXPECT_FALSE(s.vsync);
    EXPECT_EQ(s.board, "sturmwind");
    EXPECT_EQ(s.music, std::numeric_limits<float>::infinity());
    EXPECT_EQ(s.effects, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(s.ambience));
    // Compared as text because `ambience` is NaN, which would make two equal settings differ under
    // ==. `effects` comes out as inf and not as the 1e39 it was read from.
    EXPECT_EQ(write_settings(s),
              "master = 1.0\nmusic = inf\neffects = inf\nambience = nan\nfullscreen = true\nvsync = false\n"
              "shadows = true\npace = 7\nboard = \"sturmwind\"\nnews_read = 18446744073709551615\nminigames = 1\n"
              "muted = [3, 3, 18446744073709551615]\nseat = 9\nlanguage = \"en\"\n");
    EXPECT_EQ(read_ok(write_settings(s)).news_read, UINT64_MAX);
}

TEST(Settings, Refusals) {
    struct Case {
        const char* text;
        const char* message;  // the message starts with this
    };
    // A valid `master` does not rescue a text with a wrong `vsync`. The unknown key `volume` is
    // ignored elsewhere, but its number is too large to parse and so fails the read.
    const Case cases[] = {
        {"master = 0.3\nvsync = \"false\"", "invalid type: string \"false\", expected a boolean"},
        {"fullscreen = 1", "invalid type: integer `1`, expected a boolean"},
        {"master = \"loud\"", "invalid type: string \"loud\", expected f32"},
        {"music = 2024-01-01", "invalid type: map, expected f32"},
        {"pace = -1", "invalid value: integer `-1`, expected usize"},
        {"pace = 1.0", "invalid type: floating point `1.0`, expected usize"},
        {"seat = 1e2", "invalid type: floating point `100.0`, expected usize"},
        {"news_read = -1", "invalid value: integer `-1`, expected u64"},
        {"news_read = 18446744073709551616", "invalid value: integer `18446744073709551616` as i128, expected u64"},
        {"board = 5", "invalid type: integer `5`, expected a string"},
        {"muted = 3", "invalid type: integer `3`, expected a sequence"},
        {"muted = [1, -2]", "invalid value: integer `-2`, expected u64"},
        {"muted = [1.5]", "invalid type: floating point `1.5`, expected u64"},
        {"volume = 99999999999999999999999999999999999999999", "integer number overflowed"},
        {"master = 1e400", "floating-point number overflowed"},
        {"master = 0.8\nmaster = 0.9", "duplicate key `master`"},
        {"master = ", "expected a value"},
    };
    for (const Case& c : cases) {
        auto r = read_settings(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        // Compares the start of the message only, as the field above says, so a parser message may
        // go on after it.
        EXPECT_EQ(r.error().message.rfind(c.message, 0), 0u) << c.text << " -> " << r.error().message;
    }
}

TEST(Settings, WrittenFormsOfFloatsAndTexts) {
    Settings s;
    // The float sum is not 0.9f but a neighbour of it, which needs the digits 0.90000004.
    s.master = 0.8f + 0.1f;
    s.music = -0.0f;
    s.effects = 0.0f;
    s.ambience = -std::numeric_limits<float>::infinity();
    const std::string text = write_settings(s);
    EXPECT_NE(text.find("master = 0.90000004\n"), std::string::npos);
    EXPECT_NE(text.find("music = -0.0\n"), std::string::npos);
    EXPECT_NE(text.find("effects = 0.0\n"), std::string::npos);
    EXPECT_NE(text.find("ambience = -inf\n"), std::string::npos);
    const Settings back = read_ok(text);
    EXPECT_EQ(back.master, s.master);
    // -0.0 == 0.0 is true, so a comparison could not notice a lost sign; signbit can.
    EXPECT_TRUE(std::signbit(back.music));

    struct Case {
        const char* board;
        const char* line;
    };
    // The quoting follows the content: double quotes alone give a single-quoted string, both kinds
    // of quote or a line break give the triple form, and a carriage return is escaped.
    const Case cases[] = {
        {"say \"hi\"", "board = 'say \"hi\"'\n"},
        {"it's \"x\"", "board = \"\"\"it's \"x\"\"\"\"\n"},
        {"cr\rhere", "board = \"cr\\rhere\"\n"},
        {"two\nlines", "board = \"\"\"two\nlines\"\"\"\n"},
    };
    for (const Case& c : cases) {
        Settings b;
        b.board = c.board;
        const std::string written = write_settings(b);
        EXPECT_NE(written.find(c.line), std::string::npos) << written;
        EXPECT_EQ(read_ok(written), b) << written;
    }
}

TEST(Settings, EveryFloatFieldIsWrittenShortestAndReadsBackToItsBits) {
    struct Field {
        const char* key;
        float Settings::*member;
    };
    const Field fields[] = {{"master", &Settings::master},
                            {"music", &Settings::music},
                            {"effects", &Settings::effects},
                            {"ambience", &Settings::ambience}};
    struct Case {
        float value;
        const char* text;
    };
    // Values at the edges of the format: 16777216 is 2^24, where floats stop holding each whole
    // number, and the smallest and largest floats are written out in full without an exponent.
    const Case cases[] = {
        {0.9f, "0.9"},
        {0.1f, "0.1"},
        {0.8f + 0.1f, "0.90000004"},  // another float than 0.9f
        {1.0f, "1.0"},
        {0.0000001f, "0.0000001"},
        {std::nextafter(1.0f, 0.0f), "0.99999994"},
        {16777216.0f, "16777216.0"},
        {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001"},
        {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000.0"},
    };
    for (const Field& f : fields)
        for (const Case& c : cases) {
            Settings s;
            s.*f.member = c.value;
            const std::string written = write_settings(s);
            // The line break at the end matters: without it, `0.9` would also be found inside
            // `0.90000004`.
            EXPECT_NE(written.find(std::string(f.key) + " = " + c.text + "\n"), std::string::npos) << written;
            const float back = read_ok(written).*f.member;
            // Compares the bit patterns, which is stricter than == and would also catch a changed
            // sign of zero.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(c.value)) << f.key << " " << c.text;
        }
}

TEST(Settings, KeyOrderIsRestoredOnWrite) {
    const Settings s = read_ok("language = \"de\"\nmuted = [7]\nmaster = 0.5\n");
    const std::string text = write_settings(s);
    // `master = 0.5` and its line break make 13 characters, and the `language` line makes 16, so
    // the two checks cover the first and the last line.
    EXPECT_EQ(text.substr(0, 13), "master = 0.5\n");
    EXPECT_EQ(text.substr(text.size() - 16), "language = \"de\"\n");
    std::size_t lines = 0;
    // Adds 1 for each line break. No string set here contains one, so the sum is the number of
    // keys written.
    for (const char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 14u);
}

}  // namespace vakle::files
