// A timed picture of the board five seconds after it is ready, in the main run's match; the
// program ends by itself shortly after the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>

#include "run.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(BoardPictureRun, TimedPictureShowsTheGround) {
    RunFolder folder("board-picture");
    const fs::path picture_file = folder.path() / "board.png";
    RunOptions options;
    options.env = {{"VAKLE_AUTO", "1"}, {"VAKLE_SEED", "42"},  {"VAKLE_ROUNDS", "1"},
                   {"VAKLE_FAST", "1"}, {"VAKLE_SHOT", picture_file.string()}, {"VAKLE_SHOT_AT", "5"}};
    options.settings = "pace = 2\n";
    options.pin_minigame = true;
    options.limit = std::chrono::seconds(300);
    const e2e::Run run = run_game(folder.path(), options);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.tail();
    const auto picture = read_picture(picture_file);
    ASSERT_TRUE(picture) << picture_file.string() << " was not written or is not a picture";
    EXPECT_EQ(picture->width, 480u);
    EXPECT_EQ(picture->height, 270u);
    EXPECT_FALSE(one_colour(*picture));
    EXPECT_EQ(run.lines_with("render: screenshot saved to " + picture_file.string()).size(), 1u) << run.tail();
    // The program ended by the picture's countdown, not by the match. (How long the countdown's
    // frames take depends on the machine's load; the gap is printed, not checked.)
    EXPECT_TRUE(run.lines_with("vakle: game over: ").empty()) << run.tail();
    const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(picture_file));
    const std::chrono::duration<double> after = run.ended - written;

    // Below the horizon the lit ground is most of what the interface's panels (about a third of
    // that half) leave free. Which of its two layers shows depends on where the show's camera has
    // got by the picture's second, which a loaded machine slows (close over a space the path
    // fills the view): the top-down run checks both.
    std::array<std::size_t, 2> seen{};
    std::size_t pixels = 0;
    for (std::uint32_t y = picture->height / 2; y < picture->height; ++y)
        for (std::uint32_t x = 0; x < picture->width; ++x, ++pixels)
            for (std::size_t c = 0; c < 2; ++c)
                if (lit_colour(pixel(*picture, x, y), run.manifest.terrain_colours[c])) {
                    ++seen[c];
                    break;
                }
    const double ground = static_cast<double>(seen[0]) / static_cast<double>(pixels);
    const double path = static_cast<double>(seen[1]) / static_cast<double>(pixels);
    EXPECT_GT(ground + path, 0.4) << "ground " << ground << ", path " << path;
    std::cout << "the lower half: ground " << ground << ", path " << path << "; the exit " << after.count()
              << " s after the picture\n";
    std::cout << "the board picture run ended after " << run.took.count() << " s\n";
}

}  // namespace
}  // namespace e2e
