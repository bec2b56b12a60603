// The top-down map of a board given by file: a copy of the built-in board with a small frame
// replaces it, and the picture covers that frame at two pixels a yard.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "run.hpp"

namespace e2e {
namespace {

TEST(TopDownRun, MapsTheFrameOfTheBoardFile) {
    RunFolder folder("topdown");
    const std::string board = small_board();
    ASSERT_FALSE(board.empty()) << "the built-in board has no frame line";
    const auto picture_file = folder.path() / "topdown.png";
    RunOptions options;
    options.prepare = [&](const std::filesystem::path& at) { write_file(at / "small-board.toml", board); };
    options.env = {{"VAKLE_TOPDOWN", picture_file.string()},
                   {"VAKLE_BOARD_FILE", (folder.path() / "small-board.toml").string()}};
    options.limit = std::chrono::seconds(480);
    const e2e::Run run = run_game(folder.path(), options);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.tail();
    EXPECT_EQ(run.lines_with("topdown: 480×400 px over the frame (-6400, 3900)..(-6160, 4100)").size(), 1u)
        << run.tail();
    for (const std::string& line : run.lines_with("] [error] ")) ADD_FAILURE() << line;

    const auto picture = read_picture(picture_file);
    ASSERT_TRUE(picture) << picture_file.string() << " was not written or is not a picture";
    EXPECT_EQ(picture->width, 480u);
    EXPECT_EQ(picture->height, 400u);
    EXPECT_FALSE(one_colour(*picture));
    // From above, both of the ground's layers show lit: the open ground and the path's (without the
    // sky's light, the ground a little darker than under the show's camera).
    std::array<std::size_t, 2> seen{};
    for (std::uint32_t y = 0; y < picture->height; ++y)
        for (std::uint32_t x = 0; x < picture->width; ++x)
            for (std::size_t c = 0; c < 2; ++c)
                if (lit_colour(pixel(*picture, x, y), run.manifest.terrain_colours[c], 0.3)) {
                    ++seen[c];
                    break;
                }
    const double pixels = static_cast<double>(picture->width) * picture->height;
    EXPECT_GT(static_cast<double>(seen[0]) / pixels, 0.02) << "ground " << seen[0] << ", path " << seen[1];
    EXPECT_GT(static_cast<double>(seen[1]) / pixels, 0.02) << "ground " << seen[0] << ", path " << seen[1];
    std::cout << "the top-down run ended after " << run.took.count() << " s\n";
}

}  // namespace
}  // namespace e2e
