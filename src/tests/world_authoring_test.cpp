/*
 * Checks the map authoring helpers against numbers worked out by hand: which points of a line
 * survive thinning, the bytes of a BMP picture, the size of a tool grid, and the colours of the
 * board map. The later tests build on the earlier ones, since the painted map is a grid of colours
 * that ends up as such a BMP file. Their fixture publishes wall boxes, water and the board area in
 * shared statics before painting, and resets the water and the area afterwards.
 */
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell_env.hpp"
#include "support/board.hpp"
#include "support/casc/storage_writer.hpp"
#include "world/authoring_lines.hpp"
#include "world/board_map.hpp"
#include "world/statics.hpp"

namespace vakle::world {
namespace {

using glm::vec3;

TEST(WorldThinning, KeepsTheShapeWithinTheTolerance) {
    struct Case {
        const char* name;
        std::vector<GroundPoint> points;
        float tolerance;
        // A start index can repeat. {0, 0, 2} reads as the start of the whole range, then the
        // starts of its two halves after the split at 2.
        std::vector<std::size_t> want;  // the caller's last index not included
    };
    // With both ends on one spot there is no chord to measure from, and the range stays whole
    // although its inner points lie 5 and 6 away.
    const Case cases[] = {
        {"two points", {{0, 0}, {5, 0}}, 0.6f, {0}},
        {"a straight line", {{0, 0}, {1, 0.1f}, {2, -0.1f}, {3, 0}}, 0.6f, {0}},
        {"ends on one spot", {{0, 0}, {3, 4}, {6, 0}, {0, 0}}, 0.6f, {0}},
        // The corner at index 2 lies 4 off the chord; both halves are straight.
        {"one corner", {{0, 0}, {2, 2}, {4, 4}, {6, 2}, {8, 0}}, 0.6f, {0, 0, 2}},
        // Indices 1 and 3 lie equally far off: the earlier splits, then 3 splits the rest.
        {"two equal farthest", {{0, 0}, {1, 2}, {2, 0}, {3, 2}, {4, 0}}, 0.6f, {0, 0, 1, 1, 2, 2, 3}},
        {"within a wide tolerance", {{0, 0}, {1, 2}, {2, 0}, {3, 2}, {4, 0}}, 2.5f, {0}},
    };
    // The list for two equal farthest points reads as 0 to 4 split at 1, 1 to 4 split at 2, and 2
    // to 4 split at 3. In the middle step, points 2 and 3 both lie about 1.11 off the chord, and
    // again the earlier one is taken.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> out;
        thin_polyline(c.points, c.tolerance, 0, c.points.size() - 1, out);
        EXPECT_EQ(out, c.want);
    }
    // A range inside a longer list leaves the points outside it alone and appends to the output.
    std::vector<std::size_t> out{7};
    // The points (9, 9) at indices 1 and 5 lie outside the range 2 to 4 and must not count. Inside
    // it, index 3 is 3 off the chord, so 2, 2, 3 follow the 7 already in the output.
    const std::vector<GroundPoint> points{{0, 0}, {9, 9}, {0, 0}, {1, 3}, {2, 0}, {9, 9}};
    thin_polyline(points, 0.6f, 2, 4, out);
    EXPECT_EQ(out, (std::vector<std::size_t>{7, 2, 2, 3}));
}

std::uint32_t bmp_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Little-endian, as BMP stores its numbers. The top byte is widened to unsigned first, since a
    // byte of 128 or more shifted by 24 would not fit a signed int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(WorldGridBmp, HeaderOfAThreeByTwoPicture) {
    const std::vector<std::uint8_t> pixels(3 * 2 * 3, 7);
    const std::vector<std::uint8_t> bytes = grid_bmp_bytes(3, 2, pixels);
    // A row of 3 pixels takes 9 bytes and is padded to 12, so two rows make 24 bytes of picture.
    // With the 54 bytes of header that gives the file size of 78.
    const std::vector<std::uint8_t> header{
        'B', 'M', 78, 0, 0, 0,  0, 0, 0, 0,  54, 0, 0, 0,  40, 0, 0, 0,  3, 0, 0, 0,  2, 0, 0, 0,  1, 0,  24, 0,
        0, 0, 0, 0,  24, 0, 0, 0,  0x13, 0x0B, 0, 0,  0x13, 0x0B, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0};
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 54), header);
}

TEST(WorldGridBmp, RowsBottomUpInBlueGreenRedPadded) {
    struct Case {
        std::uint32_t width;
        // Bytes of one stored row: three per pixel, rounded up to a multiple of 4. Width 1 gives
        // 4, width 2 gives 8, and width 4 gives 12 with no padding.
        std::size_t row;
    };
    for (const Case c : {Case{1, 4}, Case{4, 12}, Case{2, 8}}) {
        SCOPED_TRACE(c.width);
        // Row 0 starts with pure red, row 1 is all (1, 2, 3).
        std::vector<std::uint8_t> pixels;
        for (std::uint32_t i = 0; i < c.width; ++i) pixels.insert(pixels.end(), {i == 0 ? std::uint8_t{255} : std::uint8_t{9}, 0, 0});
        for (std::uint32_t i = 0; i < c.width; ++i) pixels.insert(pixels.end(), {1, 2, 3});
        const std::vector<std::uint8_t> bytes = grid_bmp_bytes(c.width, 2, pixels);
        ASSERT_EQ(bytes.size(), 54 + 2 * c.row);
        // The picture size field at offset 34 counts the padding too, but not the header.
        EXPECT_EQ(bmp_u32(bytes, 34), 2 * c.row);
        // The file's first row is the grid's last.
        EXPECT_EQ(bytes[54], 3);
        EXPECT_EQ(bytes[55], 2);
        EXPECT_EQ(bytes[56], 1);
        // For width 4 the loop has no passes, as the 12 colour bytes already fill the row.
        for (std::size_t pad = 3 * c.width; pad < c.row; ++pad) EXPECT_EQ(bytes[54 + pad], 0) << pad;
        // The red first cell opens the last row.
        EXPECT_EQ(bytes[54 + c.row], 0);
        EXPECT_EQ(bytes[54 + c.row + 1], 0);
        EXPECT_EQ(bytes[54 + c.row + 2], 255);
    }
}

TEST(WorldGridBmp, WritesTheFileOrWarns) {
    support::casc::TempDir dir;
    const std::filesystem::path file = dir.path() / "grid.bmp";
    const std::vector<std::uint8_t> pixels{10, 20, 30};
    write_grid_bmp(file.string(), 1, 1, pixels);
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> read{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(read, grid_bmp_bytes(1, 1, pixels));

    vakle::testing::CaptureLog log;
    // The folder "missing" was not created, so the file cannot be opened. The call has to come
    // back with a warning in the log and not throw.
    write_grid_bmp((dir.path() / "missing" / "grid.bmp").string(), 1, 1, pixels);
    EXPECT_NE(log.text().find("board map: "), std::string::npos) << log.text();
}

TEST(WorldToolGrid, TruncatesAndRefusesHugeAreas) {
    struct Case {
        BoardArea area;
        std::optional<std::uint32_t> width, height;
    };
    // The fraction is dropped before the limit is applied, so 4096.9 still passes and 4097 does
    // not. Negative and NaN sizes become 0. Neither NaN nor 1e30 may reach a plain cast to an
    // integer, whose result would be undefined.
    const Case cases[] = {
        {{0, 0, 280.9f, 321.0f}, 280, 321},
        {{0, 0, -5.0f, std::nanf("")}, 0, 0},
        {{0, 0, 4096.0f, 4096.9f}, 4096, 4096},
        {{0, 0, 4097.0f, 10.0f}, std::nullopt, std::nullopt},
        {{0, 0, 10.0f, 1e30f}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area[2]);
        vakle::testing::CaptureLog log;
        const auto grid = tool_grid(c.area, "board map");
        ASSERT_EQ(grid.has_value(), c.width.has_value());
        if (grid) {
            EXPECT_EQ(grid->width, *c.width);
            EXPECT_EQ(grid->height, *c.height);
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_NE(log.text().find("board map: the board area is"), std::string::npos) << log.text();
        }
    }
}

TEST(WorldBoardMap, BandsAndGroundColours) {
    struct BandCase {
        const char* text;
        std::optional<std::array<float, 3>> want;
    };
    // Exactly three numbers between blanks are wanted. A word among them is skipped, but "1,2,3"
    // is a single piece that is not a number, and two or four numbers give nothing.
    const BandCase band_cases[] = {
        {"1 2 3", std::array<float, 3>{1, 2, 3}},
        {" 1\t2 word 3 ", std::array<float, 3>{1, 2, 3}},
        {"1 2", std::nullopt},
        {"1 2 3 4", std::nullopt},
        {"1,2,3", std::nullopt},
        {"", std::nullopt},
    };
    for (const BandCase& c : band_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(map_bands_of(c.text), c.want);
    }

    const std::array<float, 3> bands{0.0f, 1.0f, 2.0f};
    struct Case {
        const char* name;
        float ground;
        std::optional<float> water;
        bool fits;
        std::optional<std::array<float, 3>> bands;
        MapColour want;
    };
    // Water above the ground decides before lack of room: the second case does not fit and still
    // gets the water colour. A height equal to a limit belongs to the band above it. Without
    // bands, ground that fits has the same colour as ground between b1 and b2.
    const Case cases[] = {
        {"fits, no bands", 0.0f, std::nullopt, true, std::nullopt, {40, 140, 60}},
        {"water above", 0.0f, 0.1f, false, bands, {30, 60, 170}},
        {"water below", 0.2f, 0.1f, true, std::nullopt, {40, 140, 60}},
        {"water level with the ground", 0.1f, 0.1f, true, std::nullopt, {40, 140, 60}},
        {"no room", 0.0f, std::nullopt, false, bands, {110, 30, 40}},
        {"below b0", -0.5f, std::nullopt, true, bands, {40, 70, 200}},
        {"exactly on b0", 0.0f, std::nullopt, true, bands, {40, 170, 190}},
        {"below b2", 1.5f, std::nullopt, true, bands, {40, 140, 60}},
        {"exactly on b2", 2.0f, std::nullopt, true, bands, {150, 220, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ground_colour(c.ground, c.water, c.fits, c.bands), c.want);
    }
}

class WorldBoardMapPicture : public ::testing::Test {
protected:
    void SetUp() override {
        publish_wall_boxes({});
        mirror_water(zone_.water);
        env_.unset("VAKLE_MAP_BANDS");
        // Columns c stand for x = c - 1.5, rows r for z = r + 0.5.
        area_ = BoardArea{0.0f, 2.0f, 32.0f, 24.0f};
        // `paint()` hands the area over itself, while `map_bands` is called without one and still
        // has to report this corner and size.
        BOARD_AREA.write([&](BoardArea& a) { a = area_; });
        board_.positions = {vec3(4, 0, 12), vec3(10, 0, 12), vec3(20, 0, 6), vec3(28, 0, 6), vec3(-3, 0, 20)};
        board_.next = {{1}, {}, {3}, {}, {}};
        // Runs parallel to `next`: `travel[s][k]` is the kind of the leg to `next[s][k]`, where 1
        // marks a ride. The two must keep the same shape.
        board_.travel = {{0}, {}, {0}, {}, {}};
    }
    void TearDown() override {
        WATER_MIRROR.write([](auto& m) { m.reset(); });
        BOARD_AREA.write([](BoardArea& a) { a = INITIAL_BOARD_AREA; });
    }
    MapColour at(const BoardPicture& p, std::uint32_t c, std::uint32_t r) const {
        // Rows follow one another with three bytes per cell. Column 22 in row 12 starts at (12 *
        // 32 + 22) * 3 = 1218.
        const std::size_t i = (static_cast<std::size_t>(r) * p.width + c) * 3;
        return {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2]};
    }
    BoardPicture paint() {
        auto p = paint_board_map(zone_.terrain, zone_.collision, board_, area_);
        // GoogleTest's ASSERT macros need a function that returns void, so a missing picture ends
        // the test by an exception.
        if (!p) throw std::runtime_error("no picture");
        return std::move(*p);
    }

    const support::board::Zone zone_ = support::board::standard_zone();
    vakle::testing::EnvScope env_;
    BoardArea area_{};
    Board board_;
};

TEST_F(WorldBoardMapPicture, PaintsGroundLegsSpacesAndStands) {
    const BoardPicture p = paint();
    ASSERT_EQ(p.width, 32u);
    ASSERT_EQ(p.height, 24u);
    EXPECT_EQ(at(p, 0, 2), (MapColour{20, 14, 36})) << "no terrain west of x 0";
    EXPECT_EQ(at(p, 14, 6), (MapColour{30, 60, 170})) << "open water at (12.5, 6.5)";
    EXPECT_EQ(at(p, 22, 12), (MapColour{40, 140, 60})) << "open ground at (20.5, 12.5)";
    EXPECT_EQ(at(p, 8, 12), (MapColour{240, 210, 80})) << "a clear leg at x 6.5";
    EXPECT_EQ(at(p, 26, 6), (MapColour{255, 40, 40})) << "a leg through the wall at x 24";
    // The space at x 4 falls in column 6 and covers columns 5 to 7 and rows 11 to 13; this cell is
    // a corner of that block.
    EXPECT_EQ(at(p, 7, 13), (MapColour{255, 255, 255})) << "the block of a space that fits";
    // The space at x -3 has its block at columns -2..0: only column 0 is in the picture, and
    // there is no ground to stand on.
    for (std::uint32_t r = 19; r <= 21; ++r) EXPECT_EQ(at(p, 0, r), (MapColour{255, 60, 60})) << r;
    EXPECT_EQ(at(p, 1, 20), (MapColour{20, 14, 36}));
    EXPECT_EQ(at(p, 0, 18), (MapColour{20, 14, 36}));
}

TEST_F(WorldBoardMapPicture, RidesStandsAndBands) {
    board_.travel[2][0] = 1;
    // The stand's block covers columns 12 to 14 and the block of the space at x 10 covers 11 to
    // 13. Column 12 therefore shows which is drawn on top, and column 11 belongs to the space
    // alone.
    board_.stand_spots = {vec3(11, 0, 12)};
    env_.set("VAKLE_MAP_BANDS", "0 1 2");
    const BoardPicture p = paint();
    EXPECT_EQ(at(p, 26, 6), (MapColour{120, 210, 255})) << "a ride leg drawn even through the wall";
    EXPECT_EQ(at(p, 12, 12), (MapColour{80, 160, 255})) << "the stand over the space";
    EXPECT_EQ(at(p, 11, 12), (MapColour{255, 255, 255})) << "the space's block beside the stand's";
    EXPECT_EQ(at(p, 22, 12), (MapColour{40, 170, 190})) << "ground at 0, exactly on b0";
}

TEST_F(WorldBoardMapPicture, WritesThePictureAndItsLine) {
    support::casc::TempDir dir;
    const std::string file = (dir.path() / "map.bmp").string();
    vakle::testing::CaptureLog log;
    map_bands(zone_.terrain, zone_.collision, board_, file);
    // A row of 32 pixels is 96 bytes, already a multiple of 4, so the file has 54 + 2304 = 2358
    // bytes.
    EXPECT_EQ(std::filesystem::file_size(file), 54u + 96u * 24u);
    EXPECT_NE(log.text().find("board map " + file +
                              ": 32×24 yd, top left = WoW (0.0, 2.0), 1 px = 1 yd, right = east (-y), down = south (-x)"),
              std::string::npos)
        << log.text();
}

}  // namespace
}  // namespace vakle::world
