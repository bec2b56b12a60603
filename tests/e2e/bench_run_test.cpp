// The picture benches on the synthetic install: the space bench pictures two spaces and ends; the
// stand bench's plan mode draws the board's plan and ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

#include "lobby/lobby.hpp"
#include "run.hpp"
#include "world/board.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Runs the space bench for two spaces that are not neighbours in number, then checks the log and
// the picture files.
TEST(BenchRun, SpaceBenchPicturesTheListedSpaces) {
    RunFolder folder("bench-spaces");
    RunOptions options;
    options.env = {{"VAKLE_BENCH", "spaces"}, {"VAKLE_BENCH_SPACES", "0,3"}};
    options.limit = std::chrono::seconds(240);
    const e2e::Run run = run_game(folder.path(), options);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.tail();
    const auto at = run.find_in_order({"vakle: the board is ready", "bench: space 0 camera ", "bench: space 3 camera ",
                                       "bench: pictures done"});
    for (const std::size_t p : at) EXPECT_NE(p, std::string::npos) << run.tail();
    // Space 1 lies between the listed ones, so a bench that ran through the whole range would show
    // up here. The blank after the number keeps 10 and above from matching.
    EXPECT_TRUE(run.lines_with("bench: space 1 ").empty());
    // Each error line in the log becomes a failure of its own, and the test still goes on to the
    // pictures.
    for (const std::string& line : run.lines_with("] [error] ")) ADD_FAILURE() << line;
    for (const int space : {0, 3}) {
        const fs::path file = folder.path() / "cache" / "bench" / ("dunkelmond-space-" + std::to_string(space) + ".png");
        const auto picture = read_picture(file);
        // Has to stop the test, since the picture is dereferenced right after.
        ASSERT_TRUE(picture) << file.string() << " was not written or is not a picture";
        EXPECT_EQ(picture->width, 480u);
        EXPECT_EQ(picture->height, 270u);
        // A picture of the right size can still be blank, which the size checks would not notice.
        EXPECT_FALSE(one_colour(*picture)) << file.string();
    }
    std::cout << "the space bench run ended after " << run.took.count() << " s\n";
}

// The plan's size: the spaces' extent in world x and z, 20 yards more on every side, 4 pixels a
// yard, cut to whole pixels.
std::pair<std::uint32_t, std::uint32_t> plan_size(const vakle::world::Board& board) {
    // The minima start at plus infinity and the maxima at minus infinity, so the first position
    // sets all four. The board needs at least one position, or the extent stays infinite and
    // cannot be converted to a pixel count.
    float min_x = std::numeric_limits<float>::infinity(), min_z = min_x, max_x = -min_x, max_z = -min_x;
    for (const glm::vec3& p : board.positions) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_z = std::min(min_z, p.z);
        max_z = std::max(max_z, p.z);
    }
    // The 40 is the margin of both sides together. An extent of 60.1 gives 100.1 x 4 = 400.4, cut
    // to 400 pixels.
    return {static_cast<std::uint32_t>((max_x - min_x + 40.0f) * 4.0f),
            static_cast<std::uint32_t>((max_z - min_z + 40.0f) * 4.0f)};
}

// Compares the plan picture with a size worked out here from the board's positions, so the test
// follows the board if its layout changes.
TEST(BenchRun, PlanBenchDrawsTheBoardPlan) {
    RunFolder folder("bench-plan");
    RunOptions options;
    options.env = {{"VAKLE_BENCH", "plan"}};
    options.limit = std::chrono::seconds(240);
    const e2e::Run run = run_game(folder.path(), options);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.tail();
    const auto at = run.find_in_order(
        {"vakle: the board is ready", "bench: plan cache/bench/dunkelmond-plan.png", "bench: done in "});
    for (const std::size_t p : at) EXPECT_NE(p, std::string::npos) << run.tail();
    for (const std::string& line : run.lines_with("] [error] ")) ADD_FAILURE() << line;

    const auto model = vakle::lobby::builtin_board("dunkelmond");
    ASSERT_TRUE(model.has_value());
    // The Board is built from the model alone, without a bake, so the expected size comes from
    // those positions.
    const auto [width, height] = plan_size(vakle::world::build_board(*model));
    const fs::path file = folder.path() / "cache" / "bench" / "dunkelmond-plan.png";
    const auto picture = read_picture(file);
    ASSERT_TRUE(picture) << file.string() << " was not written or is not a picture";
    EXPECT_EQ(picture->width, width);
    EXPECT_EQ(picture->height, height);
    EXPECT_FALSE(one_colour(*picture));
    std::cout << "the plan bench run ended after " << run.took.count() << " s\n";
}

}  // namespace
}  // namespace e2e
