/*
 * Checks the reader for board files against two texts: FAIR, a full hand-written board, and
 * MINIMAL, the least that reads. The tests cover the values and defaults that come out, the exact
 * refusal messages, the list forms of records, and the way back through TOML and JSON. Most cases
 * are built by putting text before or after MINIMAL, so its layout matters to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "files/board.hpp"
#include "files/board_records.hpp"

namespace vakle::files {

namespace {

// A board written the way an author writes one, in the order the built-in board uses.
const char* const FAIR = R"(id = "jahrmarkt"
name = "Jahrmarkt-Insel"
map = "darkmoonfaire"
frame = [-3400.0, 6950, 1300.0, 1250.0]
time = 20
spacing = 16.0
stands_in_play = 4
picture = { eye = [-3900.5, 6300.0, 40.0], look = [-4000, 6200, 12.5] }
arrival = "Der Jahrmarkt baut seine Zelte auf"
facts = ["Eins.", "Zwei."]
editor = { zoom = 3 }   # a key of another tool

[[paths]]
id = "runde"
points = [[-4010.0, 6240.0], [-4020.0, 6260.0, 14.5], [-4030, 6280]]
pattern = "BBRBETBWBRTBDBRE"
kinds = { 0 = "start", "9" = "shop" }
stops = [1]

[[paths]]
id = "kanone"
points = [[-4020.0, 6260.0], [-4100.0, 6300.0]]
cannons = [0]
spacing = 12
vary = false

[atmosphere]
music = [{ kit = 26536 }, { file = 772749, volume = 0.55 }]
sounds = [{ file = 1100031, volume = 0.35 }]
sounds_every = [30, 60]
fireworks = [[255, 198, 58, 1], [90, 200, 255]]
bangs = [{ file = 1, volume = 0.45 }]
cries_moon = ["Hier gibt's den Mond!"]
cries = ["Kommt n\u00e4her!"]

[vendor]
looks = [[9, 0], [7, 1]]
items = [10034, 54451]
free = true

[[vendor.stalls]]
size = [6.4, 5.2]
vendor = [0.6, 0.0]
parts = [{ model = 191021, scale = 0.5 }]

[[vendor.stalls]]
size = [2.2, 3.0]
parts = [{ model = 1097682, at = [0.57, 0.0] }]
by_water = true

[[stands]]
name = "Wahrsagerin"
at = [-4012.0, 6250.0]

[[stands]]
name = "Hafen"
at = [-4101, 6301]
vendor = [-4105.0, 6305.0]
by_water = false

[[ambient]]
displays = [1560, 328, 4626]
count = 5
walk = 1.4
run = 6.0

[[ambient]]
displays = [5554, 5556]
count = 2
kind = "bird"
near = [[-4000.0, 6200.0], [-4050.0, 6210.0, 99.0]]
radius = 30.0
rest = [97, 100]
shore = true
)";

// Gives the bare message without its position. An accepted text yields "(read)", which equals no
// expected message, so a case that should be refused but reads fails visibly.
std::string refusal(std::string_view text) {
    auto r = read_board_file(text);
    return r.ok() ? "(read)" : r.error().message;
}

// The text ends inside the [[paths]] table. A key appended to it, such as `pattern = 5`, therefore
// belongs to the path, while a top-level key has to be put in front. An appended header such as
// [[ambient]] leaves the path and starts a new table.
const char* const MINIMAL = "name = \"N\"\nmap = \"m\"\n[[paths]]\nid = \"p\"\npoints = []\n";

}  // namespace

TEST(BoardFile, HandWrittenBoardReads) {
    // FAIR carries an `editor` table that belongs to no field, so this also shows that board files
    // accept unknown keys.
    auto r = read_board_file(FAIR);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    const BoardFile& b = r.value();
    EXPECT_EQ(b.id, "jahrmarkt");
    EXPECT_EQ(b.name, "Jahrmarkt-Insel");
    EXPECT_EQ(b.map, "darkmoonfaire");
    // The outer parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ(b.frame, (std::array<float, 4>{-3400.0f, 6950.0f, 1300.0f, 1250.0f}));
    // Neither `floor` nor `banner` stands in FAIR, so these two are the defaults.
    EXPECT_EQ(b.floor, 13.0f);
    EXPECT_EQ(b.banner, "world/environment/doodad/carnival/carnival_banner01.m2");
    // The text has the integer 20; whole numbers are accepted for float fields. The reverse does
    // not hold: the refusals below include 4.0 for a count.
    EXPECT_EQ(b.time, 20.0f);
    EXPECT_EQ(b.spacing, 16.0f);
    EXPECT_EQ(b.stands_in_play, 4u);
    ASSERT_TRUE(b.picture.has_value());
    EXPECT_EQ(b.picture->look, (std::array<float, 3>{-4000.0f, 6200.0f, 12.5f}));
    EXPECT_EQ(b.facts.size(), 2u);

    ASSERT_EQ(b.paths.size(), 2u);
    const PathFile& runde = b.paths[0];
    EXPECT_EQ(runde.points.size(), 3u);
    // Path points are lists of free length, so the third number is kept here and the neighbouring
    // points have two.
    EXPECT_EQ(runde.points[1], (std::vector<float>{-4020.0f, 6260.0f, 14.5f}));
    // The bare key 0 and the quoted key "9" both arrive as strings.
    EXPECT_EQ(runde.kinds, (std::map<std::string, std::string>{{"0", "start"}, {"9", "shop"}}));
    EXPECT_EQ(runde.stops, std::vector<std::size_t>{1});
    // A path without its own spacing stays unset and does not take on the board's 16, so the two
    // cases remain distinguishable for the caller.
    EXPECT_FALSE(runde.spacing.has_value());
    EXPECT_TRUE(runde.vary);
    const PathFile& kanone = b.paths[1];
    // This path gives no pattern and gets the default "B".
    EXPECT_EQ(kanone.pattern, "B");
    EXPECT_EQ(kanone.cannons, std::vector<std::size_t>{0});
    EXPECT_EQ(kanone.spacing, 12.0f);
    EXPECT_FALSE(kanone.vary);

    const Atmosphere& a = b.atmosphere;
    ASSERT_EQ(a.music.size(), 2u);
    // The members of Tune are kit, file and volume in this order. A tune that names just a kit has
    // file 0 and full volume.
    EXPECT_EQ(a.music[0], (Tune{26536, 0, 1.0f}));
    EXPECT_EQ(a.music[1], (Tune{0, 772749, 0.55f}));
    EXPECT_EQ(a.music_pause, (std::array<float, 2>{6.0f, 16.0f}));
    EXPECT_EQ(a.sounds_every, (std::array<float, 2>{30.0f, 60.0f}));
    // The first colour has four numbers in the text, [255, 198, 58, 1]; the fourth is dropped.
    // Surplus array elements are ignored in board files, whereas the bake reader refuses them.
    EXPECT_EQ(a.fireworks, (std::vector<std::array<std::uint8_t, 3>>{{255, 198, 58}, {90, 200, 255}}));
    EXPECT_TRUE(a.ambience.empty());
    EXPECT_EQ(a.cries[0], "Kommt n\xC3\xA4her!");

    ASSERT_TRUE(b.vendor.has_value());
    const Vendor& v = *b.vendor;
    EXPECT_EQ(v.looks, (std::vector<std::array<std::uint32_t, 2>>{{9, 0}, {7, 1}}));
    EXPECT_TRUE(v.free);
    ASSERT_EQ(v.stalls.size(), 2u);
    EXPECT_EQ(v.stalls[0].parts[0], (StallPart{191021, {0.0f, 0.0f}, 0.0f, 0.5f}));
    // by_water has three states: unset, true and false. An absent key must stay unset and not turn
    // into false.
    EXPECT_FALSE(v.stalls[0].by_water.has_value());
    EXPECT_EQ(v.stalls[1].vendor, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(v.stalls[1].by_water, true);

    ASSERT_EQ(b.stands.size(), 2u);
    EXPECT_FALSE(b.stands[0].vendor.has_value());
    EXPECT_FALSE(b.stands[0].by_water.has_value());
    EXPECT_EQ(b.stands[1].vendor, (std::array<float, 2>{-4105.0f, 6305.0f}));
    EXPECT_EQ(b.stands[1].by_water, false);

    ASSERT_EQ(b.ambient.size(), 2u);
    EXPECT_EQ(b.ambient[0].kind, AmbientKind::Wander);
    EXPECT_EQ(b.ambient[0].radius, 14.0f);
    EXPECT_EQ(b.ambient[1].kind, AmbientKind::Bird);
    // The text gives [-4050.0, 6210.0, 99.0]; unlike path points, these are arrays of two, so the
    // 99 is lost.
    EXPECT_EQ(b.ambient[1].near[1], (std::array<float, 2>{-4050.0f, 6210.0f}));
    EXPECT_EQ(b.ambient[1].rest, (std::vector<std::uint16_t>{97, 100}));
    EXPECT_TRUE(b.ambient[1].shore);
}

// Compares whole records, so a default that the reader fills in differently from the member
// initialisers is caught in whichever field it sits.
TEST(BoardFile, MinimalBoardTakesEveryDefault) {
    auto r = read_board_file(MINIMAL);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    BoardFile want;
    want.name = "N";
    want.map = "m";
    want.paths.push_back(PathFile{});
    want.paths[0].id = "p";
    EXPECT_EQ(r.value(), want);
    EXPECT_EQ(r.value().atmosphere, Atmosphere{});
    EXPECT_FALSE(r.value().vendor.has_value());
    // `paths` must be present but may be empty.
    EXPECT_TRUE(read_board_file("name = \"N\"\nmap = \"m\"\npaths = []\n").ok());
    // an ambient group with only its displays
    auto amb = read_board_file(std::string(MINIMAL) + "[[ambient]]\ndisplays = [1]\n");
    ASSERT_TRUE(amb.ok());
    // The values follow the member order of Ambient, so inserting a member there shifts them here.
    // From `displays` alone come one walker of kind Wander, radius 14, walk 1.2 and run 4.5.
    EXPECT_EQ(amb.value().ambient[0], (Ambient{{1}, 1, AmbientKind::Wander, 1.0f, {}, 14.0f, 1.2f, 4.5f, {}, false}));
}

TEST(BoardFile, Refusals) {
    const std::string base = MINIMAL;
    struct Case {
        std::string text;
        const char* message;
    };
    // For list forms the reported length is the position of the first required field that is
    // missing, not the length of the list. The stall [[1, 2]] has one element, its size; the
    // vendor position at index 1 has a default, and `parts` at index 2 is missing, hence "invalid
    // length 2". In `vendor = [[]]` the inner list counts as `looks`, so the length is 1, while
    // `ambient = [[]]` is a list with one empty group and gives 0.
    const Case cases[] = {
        {"map = \"m\"\npaths = []", "missing field `name`"},
        {"name = \"N\"\npaths = []", "missing field `map`"},
        {"name = \"N\"\nmap = \"m\"", "missing field `paths`"},
        {"name = \"N\"\nmap = \"m\"\n[[paths]]\npoints = []", "missing field `id`"},
        {"name = \"N\"\nmap = \"m\"\n[[paths]]\nid = \"p\"", "missing field `points`"},
        {"picture = { eye = [1, 2, 3] }\n" + base, "missing field `look`"},
        {"picture = { eye = [1, 2], look = [1, 2, 3] }\n" + base, "invalid length 2, expected an array of length 3"},
        {"picture = 5\n" + base, "invalid type: integer `5`, expected struct Picture"},
        {"stands_in_play = 4.0\n" + base, "invalid type: floating point `4.0`, expected usize"},
        {"stands_in_play = -1\n" + base, "invalid value: integer `-1`, expected usize"},
        {"frame = [1, 2, 3]\n" + base, "invalid length 3, expected an array of length 4"},
        {"time = \"late\"\n" + base, "invalid type: string \"late\", expected f32"},
        {"facts = \"one\"\n" + base, "invalid type: string \"one\", expected a sequence"},
        {base + "pattern = 5", "invalid type: integer `5`, expected a string"},
        {base + "vary = \"no\"", "invalid type: string \"no\", expected a boolean"},
        {base + "rides = [1.0]", "invalid type: floating point `1.0`, expected usize"},
        {base + "kinds = [\"start\"]", "invalid type: sequence, expected a map"},
        {base + "[[stands]]\nname = \"S\"", "missing field `at`"},
        {base + "[[stands]]\nat = [1, 2]", "missing field `name`"},
        {base + "[[stands]]\nname = \"S\"\nat = [1]", "invalid length 1, expected an array of length 2"},
        {base + "[vendor]\nitems = []", "missing field `looks`"},
        {base + "[vendor]\nlooks = []", "missing field `items`"},
        {base + "[vendor]\nlooks = [[1, -1]]\nitems = []", "invalid value: integer `-1`, expected u32"},
        {base + "[vendor]\nlooks = []\nitems = [1.5]", "invalid type: floating point `1.5`, expected u32"},
        {base + "[[vendor.stalls]]\nparts = []", "missing field `size`"},
        {base + "[[vendor.stalls]]\nsize = [1, 2]", "missing field `parts`"},
        {base + "[[vendor.stalls]]\nsize = [1, 2]\nparts = [{ at = [1, 2] }]", "missing field `model`"},
        {base + "[[ambient]]\ncount = 2", "missing field `displays`"},
        {base + "[[ambient]]\ndisplays = [4294967296]", "invalid value: integer `4294967296`, expected u32"},
        {base + "[[ambient]]\ndisplays = []\nrest = [65536]", "invalid value: integer `65536`, expected u16"},
        {base + "[[ambient]]\ndisplays = []\nkind = \"eagle\"",
         "unknown variant `eagle`, expected one of `wander`, `bird`, `soar`"},
        {base + "[[ambient]]\ndisplays = []\nkind = 1", "wanted string or table"},
        {base + "[atmosphere]\nfireworks = [[300, 0, 0]]", "invalid value: integer `300`, expected u8"},
        {base + "[atmosphere]\nfireworks = [[1, 2]]", "invalid length 2, expected an array of length 3"},
        {base + "[atmosphere]\nmusic_pause = [1]", "invalid length 1, expected an array of length 2"},
        {base + "[atmosphere]\nmusic = [{ kit = -5 }]", "invalid value: integer `-5`, expected u32"},
        {base + "[atmosphere]\nmusic = [5]", "invalid type: integer `5`, expected struct Tune"},
        // the positional forms
        {"picture = [[1, 2, 3]]\n" + base, "invalid length 1, expected struct Picture with 2 elements"},
        {"name = \"N\"\nmap = \"m\"\npaths = [[\"p\"]]", "invalid length 1, expected struct PathFile with 13 elements"},
        {"stands = [[\"S\"]]\n" + base, "invalid length 1, expected struct StandFile with 4 elements"},
        {"vendor = [[]]\n" + base, "invalid length 1, expected struct Vendor with 4 elements"},
        {base + "[vendor]\nlooks = []\nitems = []\nstalls = [[[1, 2]]]", "invalid length 2, expected struct Stall with 4 elements"},
        {base + "[[vendor.stalls]]\nsize = [1, 2]\nparts = [[]]", "invalid length 0, expected struct StallPart with 4 elements"},
        {"ambient = [[]]\n" + base, "invalid length 0, expected struct Ambient with 10 elements"},
        // number literals out of range refuse the file even under keys nobody reads
        {base + "[paths.notes]\nbig = 1234567890123456789012345678901234567890", "integer number overflowed"},
        {"extra = [1e999]\n" + base, "floating-point number overflowed"},
    };
    // Messages are compared whole, so any change to their wording shows up here.
    for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.text;
}

TEST(BoardFile, PositionalAndLooseForms) {
    const std::string base = MINIMAL;
    // A record may be given as a list in field order. The first stand stops after its required
    // fields and leaves the optional ones unset. The second goes too far twice: [3, 4, 5] is cut
    // to two numbers, and the fifth element "x" is ignored.
    auto stand = read_board_file("stands = [[\"S\", [1, 2]], [\"T\", [3, 4, 5], [6, 7], true, \"x\"]]\n" + base);
    ASSERT_TRUE(stand.ok()) << stand.error().to_string();
    EXPECT_EQ(stand->stands[0], (StandFile{"S", {1.0f, 2.0f}, std::nullopt, std::nullopt}));
    EXPECT_EQ(stand->stands[1], (StandFile{"T", {3.0f, 4.0f}, std::array<float, 2>{6.0f, 7.0f}, true}));
    // No field of a tune is required, so both [] and {} read as kit 0, file 0 and volume 1. The
    // list [5] fills just the first field, the kit.
    auto tunes = read_board_file(base + "[atmosphere]\nmusic = [[], [5], [0, 7, 0.5]]\nsounds = [{}]");
    ASSERT_TRUE(tunes.ok()) << tunes.error().to_string();
    EXPECT_EQ(tunes->atmosphere.music, (std::vector<Tune>{{0, 0, 1.0f}, {5, 0, 1.0f}, {0, 7, 0.5f}}));
    EXPECT_EQ(tunes->atmosphere.sounds, (std::vector<Tune>{{0, 0, 1.0f}}));
    // The outer list is the picture itself: its first element is the eye, cut to three numbers,
    // and its second the look.
    auto picture = read_board_file("picture = [[1, 2, 3, 4], [5, 6, 7]]\n" + base);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture->picture, (Picture{{1, 2, 3}, {5, 6, 7}}));
    // Two of the thirteen path fields are enough, as the rest have defaults.
    auto path = read_board_file("name = \"N\"\nmap = \"m\"\npaths = [[\"p\", [[1, 2]]]]");
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(path->paths[0].pattern, "B");
    EXPECT_TRUE(path->paths[0].vary);
    // The header [ambient.kind.soar] makes `kind` a table whose single key names the variant, an
    // alternative to the plain string "soar".
    auto kind_table = read_board_file(base + "[[ambient]]\ndisplays = [1]\n[ambient.kind.soar]\n");
    ASSERT_TRUE(kind_table.ok()) << kind_table.error().to_string();
    EXPECT_EQ(kind_table->ambient[0].kind, AmbientKind::Soar);
}

TEST(BoardFile, RoundTripsThroughTomlAndJson) {
    // FAIR mixes set and unset optionals, so the round trip has to preserve both. TOML has no
    // null: the spacing that the first path lacks must come back from an absent key.
    auto r = read_board_file(FAIR);
    ASSERT_TRUE(r.ok());
    const BoardFile& b = r.value();
    const std::string text = to_toml(b);
    auto again = read_board_file(text);
    ASSERT_TRUE(again.ok()) << text << "\n" << again.error().to_string();
    EXPECT_EQ(again.value(), b);
    // Reads the value tree directly; the next step sends the same tree through its text form as
    // well.
    auto json = read_json_value<BoardFile>(to_json(b));
    ASSERT_TRUE(json.ok()) << json.error().to_string();
    EXPECT_EQ(json.value(), b);
    auto json_text = read_json<BoardFile>(to_json(b).dump());
    ASSERT_TRUE(json_text.ok());
    EXPECT_EQ(json_text.value(), b);
    // absent optional records are written as null in the value tree
    auto minimal = read_board_file(MINIMAL);
    ASSERT_TRUE(minimal.ok());
    const nlohmann::json j = to_json(minimal.value());
    EXPECT_TRUE(j.at("vendor").is_null());
    // `frame` is null here and not four zeros, so a board without a frame can be told from one
    // with a zero frame. Lists differ from this: an absent `ambient` is written as an empty array.
    EXPECT_TRUE(j.at("frame").is_null());
    EXPECT_TRUE(j.at("paths")[0].at("spacing").is_null());
    EXPECT_EQ(j.at("ambient"), nlohmann::json::array());
}

}  // namespace vakle::files
