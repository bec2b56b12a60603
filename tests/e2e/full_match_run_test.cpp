// A whole bot match on the synthetic install, every round's minigame drawn as a player's match
// draws it, that does not quit at its end: the podium, the fireworks after it and the frame
// recorder's exit. Every file and table row the game reads is one the install holds. Two rounds:
// under the sanitizers a round with its minigame takes one to two minutes, and every minigame has
// a run of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "common/launch.hpp"
#include "run.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t ROUNDS = 2;

TEST(FullMatchRun, AMatchToItsEndReadsOnlyWhatTheInstallHolds) {
    RunFolder folder("full-match");
    RunOptions options;
    // Recording begins four seconds into the game-over prompt, after the podium's fireworks were
    // launched; the recorder ends the program 300 frames after its few pictures.
    options.env = {{"VAKLE_AUTO", "1"},         {"VAKLE_SEED", "7"},
                   {"VAKLE_ROUNDS", std::to_string(ROUNDS)}, {"VAKLE_FAST", "1"},
                   {"VAKLE_RECORD", (folder.path() / "recording").string()},
                   {"VAKLE_RECORD_AT", "over:4"}, {"VAKLE_RECORD_LEN", "0.1"}};
    options.settings = "pace = 2\n";
    options.limit = std::chrono::seconds(880);
    // The places' pictures are there already (the main run and a minigame run paint theirs).
    options.prepare = [](const fs::path& at) {
        for (const std::string_view kind : vakle::MINIGAME_IDS) store_place_picture(at, kind);
    };
    const e2e::Run run = run_game(folder.path(), options);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.tail();

    // The rounds with their minigames, the end, the recorder's pictures after it.
    const std::string rounds = std::to_string(ROUNDS);
    const auto at = run.find_in_order({"vakle: Dunkelmond-Insel, seed 7, " + rounds + " rounds, ", "vakle: the game begins",
                                       "minigame " + rounds + ": ", "vakle: game over: ", "record: "});
    for (const std::size_t a : at) EXPECT_NE(a, std::string::npos) << run.tail();
    std::set<std::string> kinds;
    static const std::regex start(R"(\] minigame (\d+): (\w+) (FreeForAll|TwoVsTwo|OneVsThree) )");
    for (const std::string& line : run.lines_with("] minigame ")) {
        std::smatch m;
        if (std::regex_search(line, m, start)) kinds.insert(m[2].str());
    }
    EXPECT_EQ(kinds.size(), ROUNDS) << "a cycle of fifteen rounds plays no kind twice";
    EXPECT_EQ(run.lines_with(" floe ready after ").size(), ROUNDS);
    EXPECT_TRUE(run.lines_with("arena not ready").empty());
    // The fireworks' models came.
    std::size_t fireworks = 0;
    for (const std::uint32_t id : run.manifest.firework_models)
        fireworks += run.lines_with("M2(" + std::to_string(id) + ") ready").size();
    EXPECT_GT(fireworks, 0u);

    // Nothing the game read was missing, and nothing went wrong.
    EXPECT_TRUE(run.lines_with("unknown FileDataID").empty());
    EXPECT_TRUE(run.lines_with("has no row").empty());
    EXPECT_FALSE(expect_tables_written(run).empty());
    expect_quiet_log(run);
    std::cout << "the game over after " << run.seconds_to("vakle: game over: ").value_or(-1.0)
              << " s, the run ended after " << run.took.count() << " s\n";
}

}  // namespace
}  // namespace e2e
