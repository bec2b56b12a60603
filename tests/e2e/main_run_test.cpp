// The whole game on the synthetic install: start, open the storage, set up the built-in board,
// play a one-round bot match with its minigame, and end by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/build_id.hpp"
#include "run.hpp"
#include "snapshot/snapshots.hpp"

namespace e2e {
namespace {

TEST(MainRun, BotMatchPlaysToItsEnd) {
    RunFolder folder("main");
    RunOptions options;
    const auto report = folder.path() / "audit.md";
    options.env = {{"VAKLE_AUTO", "1"},       {"VAKLE_SEED", "42"}, {"VAKLE_ROUNDS", "1"},
                   {"VAKLE_QUIT_AT_END", "1"}, {"VAKLE_FAST", "1"},  {"VAKLE_AUDIT", report.string()}};
    options.settings = "pace = 2\n";
    options.pin_minigame = true;
    options.limit = std::chrono::seconds(600);
    const e2e::Run run = run_game(folder.path(), options);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.tail() << "\nits output ends:\n"
                            << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);

    // The main road, in order.
    const std::string props = "board: " + std::to_string(run.manifest.props) + " props around the board";
    const std::vector<std::string> road{
        "vakle: Dunkelmond-Insel, seed 42, 1 rounds, ", "game data ready in", props, "vakle: the board is ready",
        "vakle: the game begins", "floe ready", "vakle: game over: "};
    const auto at = run.find_in_order(road);
    for (std::size_t i = 0; i < road.size(); ++i) EXPECT_NE(at[i], std::string::npos) << "missing or out of order: " << road[i];
    EXPECT_TRUE(run.lines_with("arena not ready").empty());

    // Every table the game read is one the install wrote, with its row count.
    EXPECT_FALSE(expect_tables_written(run).empty());

    // Nothing went wrong and nothing was missing.
    expect_quiet_log(run);
    // The community downloads never started.
    EXPECT_TRUE(run.lines_with("Dateiliste").empty());
    EXPECT_TRUE(run.lines_with("Tabellen-Definitionen").empty());

    // The update check asked the stub for its release list, as itself; the stub's 404 ends it.
    EXPECT_EQ(run.lines_with("update: release 1794862063, build " + std::string(vakle::built_stamp()) +
                             ", looking at " + run.update_url)
                  .size(),
              1u);
    const auto asked = std::find_if(run.update_requests.begin(), run.update_requests.end(),
                                    [](const support::http::Request& r) { return r.path == "/update.json"; });
    ASSERT_NE(asked, run.update_requests.end()) << run.update_requests.size() << " requests, none for /update.json";
    EXPECT_EQ(asked->method, "GET");
    EXPECT_EQ(asked->header("User-Agent"), "quorvex-update");

    // The minigame's place was painted once its intro began: a whole picture, not an empty target.
    const auto place = folder.path() / "cache" / "vakle" / vakle::snapshot::picture_path(run.manifest.minigame).filename();
    const auto picture = read_picture(place);
    ASSERT_TRUE(picture) << place.string() << " was not written or is not a picture";
    EXPECT_EQ(picture->width, 1600u);
    EXPECT_EQ(picture->height, 900u);
    EXPECT_FALSE(one_colour(*picture)) << place.string();

    // The terrain texture decoded to RGBA8 (odd-sized blocks) is in the decoded-texture cache; the
    // one that keeps its blocks is not.
    const auto textures = folder.path() / run.manifest.texture_cache / "textures";
    EXPECT_TRUE(std::filesystem::is_regular_file(textures / (std::to_string(run.manifest.decoded_terrain_texture) + ".rgba")))
        << textures.string();
    EXPECT_FALSE(std::filesystem::exists(textures / (std::to_string(run.manifest.block_terrain_texture) + ".rgba")))
        << textures.string();

    // The scene audit watched the board and the minigame.
    const std::string audit = read_file(report);
    EXPECT_TRUE(audit.starts_with("# Prüflauf\n")) << audit.substr(0, 400);
    for (const std::string& scene : {"brett-" + run.manifest.board, "spiel-" + run.manifest.minigame})
        EXPECT_NE(audit.find("\n## " + scene + " ("), std::string::npos) << scene << " missing from\n" << audit;

    std::cout << "game data ready after " << run.seconds_to("game data ready in").value_or(-1.0)
              << " s, the board ready after " << run.seconds_to("vakle: the board is ready").value_or(-1.0)
              << " s, the game over after " << run.seconds_to("vakle: game over: ").value_or(-1.0)
              << " s, the run ended after " << run.took.count() << " s\n";
}

}  // namespace
}  // namespace e2e
