/*
 * Checks reading of shot files, which hold a board and a list of shots, from hand-written TOML,
 * through refusals, to a round trip over TOML and JSON. Unknown keys are refused at the file, shot
 * and street level. Fields left out get their defaults or stay empty, and a street may also be
 * given as an array.
 */
#include <gtest/gtest.h>

#include "files/shot.hpp"
#include "files/shot_records.hpp"

namespace vakle::files::shot {

namespace {

// Returns "(read)" for a text that was accepted, so a missing refusal appears as a plain mismatch
// in the table below.
std::string refusal(std::string_view text) {
    auto r = read_shot_file(text);
    return r.ok() ? "(read)" : r.error().message;
}

}  // namespace

TEST(ShotFile, HandWrittenFlight) {
    auto r = read_shot_file(R"(board = "dunkelmond"

[[shot]]
secs = 6
rail = [[-4000, 6200, 40], [-4020.5, 6210, 35]]
follow = "turn"
ease = "in"
fov = [[0, 50], [6, 35]]

[[shot]]
secs = 4.5
street = { from = [1, 2, 3], to = [4, 5, 6], height = 2.5 }
around = "seat:2"
look = [0, 0, 1.5]
cross = 1
tempo = [[0, 0], [0.5, 0.8], [1, 1]]
)");
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    const File& f = r.value();
    EXPECT_EQ(f.board, "dunkelmond");
    // ASSERT, because both shots are indexed below.
    ASSERT_EQ(f.shot.size(), 2u);
    const ShotSpec& a = f.shot[0];
    EXPECT_EQ(a.secs, 6.0f);
    EXPECT_EQ(a.rail.size(), 2u);
    EXPECT_EQ(a.follow, "turn");
    EXPECT_EQ(a.ease, "in");
    // The text gives neither this height nor the lag, so these two are defaults, while the
    // optional parts that follow stay empty.
    EXPECT_EQ(a.follow_height, 1.2f);
    EXPECT_EQ(a.lag, 0.35f);
    EXPECT_FALSE(a.street.has_value());
    EXPECT_FALSE(a.around.has_value());
    EXPECT_FALSE(a.look.has_value());
    EXPECT_EQ(a.fov, (std::vector<Key>{{0, 50}, {6, 35}}));
    const ShotSpec& b = f.shot[1];
    ASSERT_TRUE(b.street.has_value());
    // The fourth value, 6.0, is the default spacing; the text sets the height only.
    EXPECT_EQ(*b.street, (Street{{1, 2, 3}, {4, 5, 6}, 2.5f, 6.0f}));
    EXPECT_EQ(b.around, "seat:2");
    EXPECT_EQ(b.look, (Point{0, 0, 1.5f}));
    EXPECT_EQ(b.cross, 1.0f);
    EXPECT_EQ(b.tempo.size(), 3u);

    auto empty = read_shot_file("");
    ASSERT_TRUE(empty.ok());
    // No key is required at the top level, but a shot that is present must give `secs`.
    EXPECT_EQ(empty.value(), File{});
}

TEST(ShotFile, Refusals) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The length in a refused array is the index of the first field that could not be left out.
    // `[[5.0]]` gives `secs`, then `rail` and `closed` take their defaults, and `street`, at index
    // 3, cannot be omitted: hence length 3 of 19.
    const Case cases[] = {
        {"boards = \"x\"", "unknown field `boards`, expected `board` or `shot`"},
        {"[[shot]]\nrail = []", "missing field `secs`"},
        {"[[shot]]\nsecs = 1\nspeed = 2",
         "unknown field `speed`, expected one of `secs`, `rail`, `closed`, `street`, `around`, `facing`, `track`, "
         "`look`, `look_rail`, `follow`, `follow_height`, `lag`, `ease`, `tempo`, `fov`, `roll`, `cross`, "
         "`fade_in`, `fade_out`"},
        {"[[shot]]\nsecs = 1\nstreet = { from = [1, 2, 3] }", "missing field `to`"},
        {"[[shot]]\nsecs = 1\nstreet = { from = [1, 2, 3], to = [1, 2, 3], speed = 1 }",
         "unknown field `speed`, expected one of `from`, `to`, `height`, `spacing`"},
        {"[[shot]]\nsecs = 1\nstreet = [[1, 2, 3]]", "invalid length 1, expected struct Street with 4 elements"},
        {"[[shot]]\nsecs = 1\nstreet = { from = [1, 2], to = [1, 2, 3] }",
         "invalid length 2, expected an array of length 3"},
        {"shot = [[5.0]]", "invalid length 3, expected struct ShotSpec with 19 elements"},
        {"shot = [[]]", "invalid length 0, expected struct ShotSpec with 19 elements"},
        {"[[shot]]\nsecs = 1\nfov = [[1]]", "invalid length 1, expected an array of length 2"},
        {"[[shot]]\nsecs = 1\nclosed = 1", "invalid type: integer `1`, expected a boolean"},
        {"board = 5", "invalid type: integer `5`, expected a string"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.text;
}

TEST(ShotFile, PositionalStreetAndRoundTrip) {
    auto r = read_shot_file("[[shot]]\nsecs = 2\nstreet = [[1, 2, 3], [4, 5, 6]]\n");
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    // Two points are enough in the array form: height and spacing have the defaults 3.0 and 6.0.
    EXPECT_EQ(*r->shot[0].street, (Street{{1, 2, 3}, {4, 5, 6}, 3.0f, 6.0f}));

    File f;
    f.board = "sturmwind";
    ShotSpec s;
    s.secs = 3.5f;
    s.rail = {{1, 2, 3}};
    s.street = Street{{1, 2, 3}, {4, 5, 6}, 2.0f, 5.0f};
    s.around = "moon";
    s.look = Point{0.1f, 0.2f, 0.3f};
    s.ease = "linear";
    s.roll = {{0, 10}};
    s.fade_out = 0.5f;
    // The second shot is untouched, so its empty optionals and its `secs` must survive writing as
    // well; a written shot without `secs` would be refused on reading.
    f.shot = {s, ShotSpec{}};
    auto toml = read_shot_file(to_toml(f));
    ASSERT_TRUE(toml.ok()) << to_toml(f) << toml.error().to_string();
    EXPECT_EQ(toml.value(), f);
    // Takes the value tree directly, without a detour through JSON text.
    auto json = read_json_value<File>(to_json(f));
    ASSERT_TRUE(json.ok()) << json.error().to_string();
    EXPECT_EQ(json.value(), f);
}

}  // namespace vakle::files::shot
