// The built-in board file reads with the content the game relies on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "files/board.hpp"

namespace vakle::files {

// Pins the board file's content, so an intended edit to dunkelmond.toml that touches these values
// has to be made here too.
TEST(BuiltinBoard, DunkelmondReads) {
    // Binary mode passes the bytes on unchanged, without translating line ends on Windows.
    std::ifstream in(std::string(VAKLE_BOARDS_DIR) + "/dunkelmond.toml", std::ios::binary);
    // A tree without the board file skips the test instead of failing it, and the skip returns at
    // once, before the empty stream would be read.
    if (!in) GTEST_SKIP() << "no boards/dunkelmond.toml in this tree";
    std::stringstream text;
    text << in.rdbuf();
    auto r = read_board_file(text.str());
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    const BoardFile& b = r.value();
    EXPECT_EQ(b.id, "dunkelmond");
    EXPECT_EQ(b.name, "Dunkelmond-Insel");
    EXPECT_EQ(b.map, "darkmoonfaire");
    EXPECT_EQ(b.frame, (std::array<float, 4>{-3400.0f, 6950.0f, 1300.0f, 1250.0f}));
    EXPECT_EQ(b.time, 20.0f);
    EXPECT_EQ(b.spacing, 16.0f);
    // Compared with the shared constants, so these lines still hold after a change of the default
    // as long as the file leaves the keys out.
    EXPECT_EQ(b.floor, DEFAULT_FLOOR);
    EXPECT_EQ(b.banner, DEFAULT_BANNER);
    EXPECT_EQ(b.stands_in_play, 4u);
    EXPECT_TRUE(b.picture.has_value());
    EXPECT_EQ(b.facts.size(), 2u);

    // The size is asserted, not just expected, because the lines below index into the list and
    // must not run on a shorter one. The same goes for the stands, stalls and ambient groups.
    ASSERT_EQ(b.paths.size(), 3u);
    EXPECT_EQ(b.paths[0].id, "runde");
    EXPECT_EQ(b.paths[0].points.size(), 61u);
    EXPECT_EQ(b.paths[0].pattern, "BBRBETBWBRTBDBRE");
    // The keys are strings and the map sorts them as text, so "9" comes after "52". The order in
    // which the pairs are written here does not matter.
    EXPECT_EQ(b.paths[0].kinds,
              (std::map<std::string, std::string>{{"0", "start"}, {"9", "shop"}, {"30", "shop"}, {"52", "shop"}}));
    EXPECT_EQ(b.paths[1].id, "abzweig-a");
    EXPECT_EQ(b.paths[1].points.size(), 16u);
    EXPECT_EQ(b.paths[1].pattern, "BEBWBSBEBBDB");
    EXPECT_EQ(b.paths[2].id, "kanone");
    EXPECT_EQ(b.paths[2].points.size(), 2u);
    EXPECT_EQ(b.paths[2].cannons, std::vector<std::size_t>{0});
    EXPECT_EQ(b.paths[2].pattern, "B");

    ASSERT_EQ(b.stands.size(), 5u);
    // Names in file order; the loop indexes both lists together, so reordering the stands breaks
    // it.
    const char* names[] = {"Wahrsagerin", "Jahrmarktsplatz", "Weststrand", "Strandbude", "Hafen"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(b.stands[i].name, names[i]);
        EXPECT_FALSE(b.stands[i].vendor.has_value());
        EXPECT_FALSE(b.stands[i].by_water.has_value());
    }

    ASSERT_TRUE(b.vendor.has_value());
    EXPECT_TRUE(b.vendor->free);
    EXPECT_EQ(b.vendor->looks, (std::vector<std::array<std::uint32_t, 2>>{{9, 0}, {7, 1}, {1, 0}, {24, 1}}));
    EXPECT_EQ(b.vendor->items, (std::vector<std::uint32_t>{10034, 10035, 10036, 54451}));
    ASSERT_EQ(b.vendor->stalls.size(), 3u);
    // The closing empty braces are by_water, which has to be unset for all three stalls.
    EXPECT_EQ(b.vendor->stalls[0], (Stall{{6.4f, 5.2f}, {0.6f, 0.0f}, {StallPart{191021, {0, 0}, 0, 0.5f}}, {}}));
    EXPECT_EQ(b.vendor->stalls[1], (Stall{{5.2f, 4.2f}, {0.45f, 0.0f}, {StallPart{191021, {0, 0}, 0, 0.4f}}, {}}));
    EXPECT_EQ(b.vendor->stalls[2],
              (Stall{{2.2f, 3.0f}, {-1.03f, 0.0f}, {StallPart{1097682, {0.57f, 0.0f}, 0, 1.0f}}, {}}));

    ASSERT_EQ(b.ambient.size(), 3u);
    EXPECT_EQ(b.ambient[0].displays, (std::vector<std::uint32_t>{1560, 328, 4626}));
    EXPECT_EQ(b.ambient[0].count, 5u);
    EXPECT_EQ(b.ambient[0].walk, 1.4f);
    EXPECT_EQ(b.ambient[0].run, 6.0f);
    EXPECT_EQ(b.ambient[1].displays, std::vector<std::uint32_t>{134});
    EXPECT_EQ(b.ambient[1].count, 4u);
    EXPECT_EQ(b.ambient[2].near.size(), 2u);
    EXPECT_EQ(b.ambient[2].radius, 30.0f);
    EXPECT_EQ(b.ambient[2].rest, (std::vector<std::uint16_t>{97, 100}));

    const Atmosphere& a = b.atmosphere;
    // Order and repeats count: the kit 26536 comes back between the files as an entry of its own.
    // Each entry sets either a kit or a file and leaves the other at 0.
    const std::vector<Tune> music = {{26536, 0, 1.0f}, {0, 53256, 1.0f}, {26536, 0, 1.0f},
                                     {0, 772749, 0.55f}, {26536, 0, 1.0f}, {0, 53258, 1.0f}};
    EXPECT_EQ(a.music, music);
    EXPECT_EQ(a.music_pause, (std::array<float, 2>{6.0f, 16.0f}));
    // The inner parentheses shield the commas of Tune from the macro, which braces alone would not
    // do.
    EXPECT_EQ(a.ambience, std::vector<Tune>{(Tune{25536, 0, 1.0f})});
    EXPECT_EQ(a.sounds, std::vector<Tune>{(Tune{0, 1100031, 0.35f})});
    EXPECT_EQ(a.sounds_every, (std::array<float, 2>{30.0f, 60.0f}));
    EXPECT_EQ(a.fireworks.size(), 6u);
    ASSERT_EQ(a.bangs.size(), 6u);
    // Exact comparison works because the file's volume and the literal both become the float
    // nearest to 0.45.
    for (const Tune& t : a.bangs) EXPECT_EQ(t.volume, 0.45f);
    EXPECT_EQ(a.cries_moon.size(), 6u);
    EXPECT_EQ(a.cries.size(), 6u);
}

}  // namespace vakle::files
