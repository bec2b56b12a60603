// The board path tool on the synthetic install: a check run leaves the board's walk map in the
// cache, then the tool lays the built-in board's paths on it and writes a board file that reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/boards.hpp"
#include "engine/embedded.hpp"
#include "rules/board.hpp"
#include "run.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(FairRun, LaysTheBoardPathsOnTheWalkMap) {
    RunFolder folder("fair");
    RunOptions check;
    // As the tool's own advice has it: the stairs check builds the walk map and keeps it.
    check.env = {{"VAKLE_CHECK", "1"}, {"VAKLE_STAIRS", "1"}, {"VAKLE_BOARD", "dunkelmond"}};
    check.limit = std::chrono::seconds(300);
    const e2e::Run checked = run_game(folder.path(), check);
    ASSERT_TRUE(checked.code.has_value());
    EXPECT_EQ(*checked.code, 0) << checked.tail();
    EXPECT_TRUE(checked.lines_with("stairs: no walk map").empty()) << checked.tail();
    ASSERT_TRUE(fs::is_regular_file(folder.path() / "cache" / "vakle" / "walk-dunkelmond.bin")) << checked.tail();

    const auto builtin = engine::embedded::text(vakle::BUILTIN_BOARD);
    ASSERT_TRUE(builtin.has_value());
    write_file(folder.path() / "boards" / "dunkelmond.toml", std::string(*builtin));
    RunOptions tool;
    tool.write_install = false;
    tool.env = {{"VAKLE_FAIR", "1"}, {"VAKLE_BOARD", "dunkelmond"}};
    tool.limit = std::chrono::seconds(120);
    const e2e::Run laid = run_game(folder.path(), tool);
    ASSERT_TRUE(laid.code.has_value());
    EXPECT_EQ(*laid.code, 0) << laid.output;
    EXPECT_NE(laid.output.find("\nfair: wrote cache/vakle/fair-dunkelmond.toml\n"), std::string::npos) << laid.output;
    EXPECT_NE(laid.output.find("fair: after path 0: "), std::string::npos) << laid.output;

    const std::string written = read_file(folder.path() / "cache" / "vakle" / "fair-dunkelmond.toml");
    ASSERT_FALSE(written.empty());
    const auto board = vakle::rules::board::read_board(written);
    ASSERT_TRUE(board.ok()) << board.error().to_string();
    EXPECT_EQ(board.value().id, "dunkelmond");
    EXPECT_TRUE(fs::is_regular_file(folder.path() / "cache" / "vakle" / "fair-dunkelmond.png"));
    std::cout << "the check run ended after " << checked.took.count() << " s, the path tool after "
              << laid.took.count() << " s\n";
}

}  // namespace
}  // namespace e2e
