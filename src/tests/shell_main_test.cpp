#include <gtest/gtest.h>

#include "build_id.hpp"
#include "logfile.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "startup.hpp"
#include "support/workdir.hpp"

namespace vakle {
namespace {

class ShellMain : public support::workdir::IsolatedFolder {};

TEST_F(ShellMain, BuildIdPrintsTheStampAndEndsFirst) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    // Everything a start would touch points into an empty folder that must stay empty.
    env.set("LOCALAPPDATA", dir.path().string()).set("VAKLE_BOARD_FILE", (dir.path() / "nope.toml").string());
    const std::vector<std::string> args{"vakle", "--other", "--build-id", "more"};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = vakle::main(args);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, build_id() + "\n");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    EXPECT_FALSE(asks_build_id(std::vector<std::string>{"vakle", "--build-id=1", "build-id", "--BUILD-ID"}));
}

TEST_F(ShellMain, BoardThatDoesNotReadStopsTheStartWithItsReasonLogged) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    const auto bad = dir.path() / "kaputt.toml";
    vakle::testing::write_file(bad, "id = \"kaputt\"\n");  // text, but not a whole board
    env.set("LOCALAPPDATA", dir.path().string()).set("VAKLE_BOARD_FILE", bad.string());
    testing::CaptureLog log;
    ::testing::internal::CaptureStderr();
    const int code = vakle::main(std::vector<std::string>{"vakle"});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, "a board file does not read (see the log)\n");
    const std::string text = log.text();
    EXPECT_NE(text.find("a board file does not read: "), std::string::npos) << text;

    // The lines were kept for the log file, which never opened: they go first into one now.
    vakle::testing::TempDir logs;
    auto file = logfile::open_log_file(logs.path(), "kelvoru-vakle");
    ASSERT_TRUE(file.has_value());
    EXPECT_GE(logfile::write_early_lines(file->sink), 1u);
    const std::string written = vakle::testing::read_file(file->path);
    EXPECT_NE(written.find("[error] a board file does not read: "), std::string::npos) << written;
}

TEST_F(ShellMain, BuildStamp) {
    const std::string stamp = built_stamp();
    EXPECT_EQ(stamp.size(), 12u);
    EXPECT_EQ(stamp.find_first_not_of("0123456789abcdef"), std::string::npos) << stamp;
}

TEST_F(ShellMain, StartBoardFallsBackWithoutAMessage) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string()).unset("VAKLE_BOARD");
    const std::vector<BoardModel> boards(BOARDS.begin(), BOARDS.end());
    ASSERT_FALSE(boards.empty());
    (void)start_board(boards);  // the text bundles are built by the first look-up
    {
        testing::CaptureLog log;
        env.set("VAKLE_BOARD", "nirgendwo");
        const auto board = start_board(boards);
        ASSERT_TRUE(board.has_value());
        EXPECT_EQ(board->id, "dunkelmond");
        EXPECT_EQ(log.text(), "");
    }
    {
        env.set("VAKLE_BOARD", "dunkelmond");
        const auto board = start_board(boards);
        ASSERT_TRUE(board.has_value());
        EXPECT_EQ(board->id, "dunkelmond");
    }
    {
        // The settings' board when VAKLE_BOARD names none: a second model under another id.
        std::vector<BoardModel> two = boards;
        two.push_back(boards[0]);
        two.back().id = "zweite";
        env.unset("VAKLE_BOARD");
        Settings s;
        s.board = "zweite";
        const auto path = dir.path() / "KelvoruVakleRodo" / "saves" / "vakle-settings.toml";
        vakle::testing::write_file(path, files::write_settings(s));
        ASSERT_EQ(settings::settings_path(), path);
        EXPECT_EQ(start_board(two)->id, "zweite");
        env.set("VAKLE_BOARD", "dunkelmond");
        EXPECT_EQ(start_board(two)->id, "dunkelmond");
    }
    EXPECT_FALSE(start_board({}).has_value());
}

}  // namespace
}  // namespace vakle
