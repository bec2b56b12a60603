// A single minigame at start (VAKLE_AUTO with VAKLE_SINGLE, as the picture helper runs start):
// its hand-over comes in the first frames, before the install has opened; it waits for the game
// data and plays the minigame's place instead of drawing places at once.
#include <gtest/gtest.h>

#include <string>

#include "run.hpp"

namespace e2e {
namespace {

TEST(SingleStartRun, TheMinigameWaitsForTheInstallAndLoadsItsPlace) {
    RunFolder folder("single-start");
    RunOptions options;
    options.env = {{"VAKLE_AUTO", "1"}, {"VAKLE_SINGLE", "gnoll"}, {"VAKLE_SEED", "42"}};
    options.limit = std::chrono::seconds(300);
    // The place is ready, or the minigame was given up for places drawn by lot.
    options.stop_when = [](const std::string& log) {
        return log.find("floe ready after") != std::string::npos || log.find("feed: ") != std::string::npos;
    };
    const e2e::Run run = run_game(folder.path(), options);
    EXPECT_TRUE(run.stopped) << run.tail();
    const auto at = run.find_in_order({"game data ready in", ": Gnoll FreeForAll [[0], [1], [2], [3]]", "floe ready after"});
    for (const std::size_t a : at) EXPECT_NE(a, std::string::npos) << run.tail();
    EXPECT_TRUE(run.lines_with("feed: ").empty()) << "places drawn without the minigame:\n" << run.tail();
    for (const std::string& line : run.faults()) ADD_FAILURE() << line;
    std::cout << "the single start run ended after " << run.took.count() << " s\n";
}

}  // namespace
}  // namespace e2e
