// A board file given through VAKLE_BOARD_FILE that does not read: the start ends with the log
// written and named, and the reason logged once, naming the file, in the lines it has.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/boards.hpp"
#include "engine/embedded.hpp"
#include "run.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(BoardFileRun, CutFileEndsTheStartWithItsLogWrittenAndNamed) {
    RunFolder folder("board-file-cut");
    const auto builtin = engine::embedded::text(vakle::BUILTIN_BOARD);
    ASSERT_TRUE(builtin.has_value());
    const fs::path cut = folder.path() / "cut.toml";
    write_file(cut, std::string(builtin->substr(0, builtin->size() / 2)));
    RunOptions options;
    options.env = {{"VAKLE_BOARD_FILE", cut.string()}};
    options.limit = std::chrono::seconds(60);
    const e2e::Run run = run_game(folder.path(), options);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 1) << run.output;
    const fs::path log = folder.path() / "logs" / "kelvoru-vakle.log";
    EXPECT_TRUE(run.output.ends_with("\na board file does not read (see the log: " + log.string() + ")\n")) << run.output;
    // The log file holds what was logged before it opened: the reason once, naming the file, with
    // the file's line it quotes on a line of its own (no escaped line feed), and no other error.
    const auto errors = run.lines_with("] [error] ");
    ASSERT_EQ(errors.size(), 2u) << run.log;
    EXPECT_NE(errors[0].find("] [error] board file " + cut.string() + ": "), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("] [error]   | "), std::string::npos) << errors[1];
    for (const std::string& line : errors) EXPECT_EQ(line.find("\\n"), std::string::npos) << line;
}

TEST(BoardFileRun, MissingFileIsLoggedOnce) {
    RunFolder folder("board-file-missing");
    RunOptions options;
    // The game starts on the built-in board; without a display it ends where its window would open.
    options.env = {{"VAKLE_BOARD_FILE", (folder.path() / "missing.toml").string()}, {"DISPLAY", ""}};
    options.limit = std::chrono::seconds(120);
    const e2e::Run run = run_game(folder.path(), options);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 1) << run.output;
    EXPECT_EQ(run.lines_with("window: no display available").size(), 1u) << run.log;
    EXPECT_EQ(run.lines_with("missing.toml: No such file or directory").size(), 1u) << run.log;
}

}  // namespace
}  // namespace e2e
