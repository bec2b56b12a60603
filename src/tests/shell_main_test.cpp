/*
 * Runs the program's start inside the test process and checks what comes out: exit code, console
 * text, the log file, the chosen board and the first match. The inputs are environment variables
 * and files in a temporary folder, so a test sets both before it calls into the start-up code. The
 * first suite goes through vakle::main and start_board; the second chains the same start-up
 * helpers through started(), which reads the environment anew on each call. A variable set for one
 * step therefore stays in force for the next until it is changed or unset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/build_id.hpp"
#include "common/env.hpp"
#include "common/logfile.hpp"
#include "rules/board.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "shell/startup.hpp"
#include "support/workdir.hpp"

namespace vakle {
namespace {

class ShellMain : public support::workdir::IsolatedFolder {};

TEST_F(ShellMain, BuildIdPrintsTheStampAndEndsFirst) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    // Everything a start would touch points into an empty folder that must stay empty.
    env.set("LOCALAPPDATA", dir.path().string()).set("VAKLE_BOARD_FILE", (dir.path() / "nope.toml").string());
    // The flag stands behind another option and before a stray word, so it has to be found at any
    // position, not just as the first argument.
    const std::vector<std::string> args{"vakle", "--other", "--build-id", "more"};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = vakle::main(args);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, build_id() + "\n");
    EXPECT_EQ(err, "");
    // LOCALAPPDATA points here, so even a log or settings folder created on the way would fail the
    // test.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // Only the exact argument counts: a value attached with "=", missing dashes or upper case do
    // not ask for the stamp.
    EXPECT_FALSE(asks_build_id(std::vector<std::string>{"vakle", "--build-id=1", "build-id", "--BUILD-ID"}));
}

TEST_F(ShellMain, BoardThatDoesNotReadStopsTheStartWithItsReasonInTheLogFile) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    const auto bad = dir.path() / "kaputt.toml";
    vakle::testing::write_file(bad, "id = \"kaputt\"\n");  // text, but not a whole board
    env.set("LOCALAPPDATA", dir.path().string()).set("VAKLE_BOARD_FILE", bad.string());
    const auto log_path = dir.path() / "KelvoruVakleRodo" / "logs" / "kelvoru-vakle.log";
    vakle::testing::CaptureLog log;
    ::testing::internal::CaptureStderr();
    const int code = vakle::main(std::vector<std::string>{"vakle"});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    // The console gets one short sentence with the log's path; the reason itself is expected only
    // in the log.
    EXPECT_EQ(err, "a board file does not read (see the log: " + log_path.string() + ")\n");

    // The log file holds the lines kept since the start and the reason once: its first line naming
    // the file, the file's quoted line under it as a line of its own.
    const auto refused = rules::board::read_board("id = \"kaputt\"\n");
    // The expected reason comes from reading the same text again, so the test follows the reader's
    // wording. It must be a failure before error() is used.
    ASSERT_FALSE(refused.ok());
    const std::string reason = "board file " + bad.string() + ": " + refused.error().to_string();
    // With a one-line reason the loop below would run once and prove nothing about order or
    // separate lines.
    ASSERT_NE(reason.find('\n'), std::string::npos) << "the reason quotes the file's line";
    const std::string written = vakle::testing::read_file(log_path);
    // End of the last line found. Each search starts here, so the lines must appear in the
    // reason's order.
    std::size_t after = 0;
    for (std::size_t from = 0; from < reason.size();) {
        // The last line has no line break, so find gives npos and min turns it into the size. For
        // "ab\ncd" the ends are 2 and 5, and from goes 0, 3, 6, which stops the loop.
        const std::size_t end = std::min(reason.find('\n', from), reason.size());
        // Escaping comes after the split, so the line breaks between the lines are not escaped and
        // each line carries its own "[error] " prefix.
        const std::string line = "[error] " + logfile::escape_controls(reason.substr(from, end - from)) + "\n";
        from = end + 1;
        const auto at = written.find(line, after);
        ASSERT_NE(at, std::string::npos) << line << " not in order in\n" << written;
        EXPECT_EQ(written.find(line, at + line.size()), std::string::npos) << line << " twice in\n" << written;
        after = at + line.size();
    }
}

TEST_F(ShellMain, BuildStamp) {
    const std::string stamp = built_stamp();
    EXPECT_EQ(stamp.size(), 12u);
    // npos means no character outside lower-case hex. An empty stamp would pass this too, so the
    // length check is needed as well.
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
        // Capturing starts after the first look-up, so only what the fallback itself logs can show
        // up.
        vakle::testing::CaptureLog log;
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
        // The copy differs from the first board in its id alone, so the id tells which one was
        // picked.
        two.push_back(boards[0]);
        two.back().id = "zweite";
        env.unset("VAKLE_BOARD");
        Settings s;
        s.board = "zweite";
        const auto path = dir.path() / "KelvoruVakleRodo" / "saves" / "vakle-settings.toml";
        vakle::testing::write_file(path, files::write_settings(s));
        // If the settings were looked for elsewhere, the file just written would have no effect on
        // the choice below.
        ASSERT_EQ(settings::settings_path(), path);
        EXPECT_EQ(start_board(two)->id, "zweite");
        // The settings file still names "zweite"; the environment variable wins over it.
        env.set("VAKLE_BOARD", "dunkelmond");
        EXPECT_EQ(start_board(two)->id, "dunkelmond");
    }
    // The fallback needs a board to fall back to: an empty list gives none, although VAKLE_BOARD
    // is still set.
    EXPECT_FALSE(start_board({}).has_value());
}

}  // namespace
}  // namespace vakle

namespace vakle {
namespace {

class ShellStartMatch : public support::workdir::IsolatedFolder {};

// The first match as the start-up builds it from the environment.
StartedMatch started(const BoardModel& board) {
    // Read once and used for both the match and its heroes, so the two always belong to the same
    // seed.
    const std::uint64_t seed = match_seed();
    return start_match(board, seed, start_heroes(seed), env_set("VAKLE_AUTO"), start_rounds(), single_match());
}

TEST_F(ShellStartMatch, MatchAndBoardWorldFromTheEnvironment) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string()).set("VAKLE_SEED", "42");
    // Values left over from the developer's own shell would change the match, so the defaults
    // checked below need these cleared.
    for (const char* name : {"VAKLE_AUTO", "VAKLE_SINGLE", "VAKLE_SINGLE_KIND", "VAKLE_DEV_TIE", "VAKLE_ROUNDS",
                             "VAKLE_DEV_SPACE", "VAKLE_DEV_KIND", "VAKLE_DEV_ROLLS", "VAKLE_DEV_MOON", "VAKLE_DEV_GOLD",
                             "VAKLE_DEV_JAIL"})
        env.unset(name);
    const std::vector<BoardModel> boards(BOARDS.begin(), BOARDS.end());
    const auto board = start_board(boards);
    ASSERT_TRUE(board.has_value());

    // Two builds from one unchanged environment must agree in their whole rules state.
    const StartedMatch a = started(*board);
    const StartedMatch b = started(*board);
    EXPECT_TRUE(rules::same_state(a.game.rules, b.game.rules));
    EXPECT_EQ(a.game.seed, 42u);
    EXPECT_EQ(a.game.local_seat, 0u);
    EXPECT_EQ(a.game.heroes, start_heroes(42));
    EXPECT_EQ(a.game.rules.rounds, 10u);
    EXPECT_FALSE(a.game.rules.forced_tie);
    EXPECT_FALSE(a.game.single.has_value());
    EXPECT_EQ(a.board.positions.size(), a.game.rules.board.spaces.size());
    EXPECT_EQ(a.board.positions.size(), board->spaces.size());
    // Two empty layouts would also be equal, so the next line checks that there is one.
    EXPECT_EQ(a.setup.layout, a.game.rules.board.laid_out);
    EXPECT_TRUE(a.setup.layout.has_value());
    EXPECT_EQ(a.setup.id, board->id);

    // Being set is enough: an empty value already forces the tie.
    env.set("VAKLE_DEV_TIE", "");
    EXPECT_TRUE(started(*board).game.rules.forced_tie);
    env.unset("VAKLE_DEV_TIE");

    env.set("VAKLE_SINGLE", "schaf").set("VAKLE_AUTO", "1").set("VAKLE_SINGLE_KIND", "5");
    const StartedMatch single = started(*board);
    EXPECT_EQ(single.game.single, (std::pair<std::uint8_t, rules::TeamMode>{4, rules::TeamMode::OneVsThree}));
    EXPECT_EQ(single.game.local_seat, std::nullopt);
    const auto* prompt = std::get_if<rules::prompt::Minigame>(&single.game.rules.prompt);
    // get_if gives null when another prompt is pending, so this must hold before the prompt is
    // read.
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->mode, rules::TeamMode::OneVsThree);
    EXPECT_EQ(prompt->teams.size(), 2u);
    EXPECT_TRUE(single.game.events.empty());

    env.unset("VAKLE_SINGLE");  // auto play alone: a whole match without a local seat
    const StartedMatch bots = started(*board);
    EXPECT_FALSE(bots.game.single.has_value());
    EXPECT_EQ(bots.game.local_seat, std::nullopt);
}

}  // namespace
}  // namespace vakle
