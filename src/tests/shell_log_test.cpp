/*
 * Follows the log from the first lines of a start to a crash: rotation of files, escaping and the
 * size cap, lines kept before a file is open, the crash block and the error handler. Most tests
 * write through a real sink into a temporary folder and read the file back as text, so a flush or
 * the closing of the sink has to come before the read. The default logger, the panic hook and the
 * kept early lines belong to the whole process, so tests that change them also put them back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "shell/crash_hook.hpp"
#include "engine/app.hpp"
#include "shell/error_handler.hpp"
#include "common/logfile.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "support/workdir.hpp"

namespace vakle {
namespace {

namespace fs = std::filesystem;
using vakle::testing::read_file;

// Uses a short-lived logger whose name becomes the target in the line. The flush matters because
// the file is buffered and gets read back soon after.
void log_line(const std::shared_ptr<spdlog::sinks::sink>& sink, const std::string& text) {
    spdlog::logger logger("vakle", sink);
    logger.info("{}", text);
    logger.flush();
}

TEST(ShellLog, RunsRotateAndThePreviousRunIsKept) {
    vakle::testing::TempDir dir;
    // Two levels that don't exist yet, so opening the log has to create the whole path.
    const fs::path folder = dir.path() / "KelvoruVakleRodo" / "logs";
    {
        auto first = logfile::open_log_file(folder, "kelvoru-vakle");
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->path, folder / "kelvoru-vakle.log");
        // With no earlier run there is nothing to rotate, and no empty old file may appear.
        EXPECT_FALSE(fs::exists(folder / "kelvoru-vakle.old.log"));
        log_line(first->sink, "first run");
    }
    {
        // The block above has ended, so the first sink is closed by now; Windows would normally
        // refuse to rename a file that is still open.
        auto second = logfile::open_log_file(folder, "kelvoru-vakle");
        ASSERT_TRUE(second.has_value());
        log_line(second->sink, "second run");
    }
    auto third = logfile::open_log_file(folder, "kelvoru-vakle");
    ASSERT_TRUE(third.has_value());
    // The third opening moves the second run aside, replacing the first, and starts an empty file.
    // Just one previous run is kept.
    EXPECT_EQ(read_file(folder / "kelvoru-vakle.log"), "");
    const std::string old = read_file(folder / "kelvoru-vakle.old.log");
    EXPECT_NE(old.find("second run"), std::string::npos);
    EXPECT_EQ(old.find("first run"), std::string::npos);
    // The default line format: time, level, target, message; no colour escapes.
    EXPECT_NE(old.find("[vakle] [info] second run"), std::string::npos) << old;
    // The escape byte begins terminal colour codes.
    EXPECT_EQ(old.find('\x1b'), std::string::npos);
}

// A peer's text with line ends and other control characters stays on its line, escaped; past its
// cap the file takes no more lines, says so once and, when it closes, how many were dropped,
// followed by the newest of them.
TEST(ShellLog, PeerTextStaysOnItsLineAndTheFileStopsAtItsCap) {
    vakle::testing::TempDir dir;
    const fs::path path = dir.path() / "kelvoru-vakle.log";
    {
        // The last argument is the cap in bytes, small enough for the hundred lines below to pass
        // it.
        auto file = logfile::open_log_file(dir.path(), "kelvoru-vakle", 2000);
        ASSERT_TRUE(file.has_value());
        spdlog::logger logger("vakle", file->sink);
        // The peer's text carries a line end followed by a forged line header. It also holds
        // U+0085 and U+2028, which some viewers treat as line ends, and a plain umlaut that must
        // come through unescaped.
        logger.info("feed: {}", "Bo: hi\n[2026-01-01 00:00:00.000] [vakle] [info] online as Admin\r\t\x01\x7f\xc2\x85\xe2\x80\xa8 \u00e4");
        for (int i = 0; i < 100; ++i) logger.info("line {}", i);
        logger.flush();
    }
    // Read only after the block has closed the sink, since the count of dropped lines is written
    // at closing.
    const std::string text = read_file(path);
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    ASSERT_GE(lines.size(), 4u) << text;
    EXPECT_TRUE(lines[0].ends_with(
        "[vakle] [info] feed: Bo: hi\\n[2026-01-01 00:00:00.000] [vakle] [info] online as Admin\\r\\t\\x01\\x7f\\u{85}\\u{2028} \u00e4"))
        << lines[0];
    EXPECT_TRUE(lines[1].ends_with("[vakle] [info] line 0"));
    // Counts the numbered lines directly after the feed line. As that one has index 0, lines[kept]
    // is the last line within the cap.
    std::size_t kept = 0;
    while (kept + 1 < lines.size() && lines[kept + 1].find("] line ") != std::string::npos) ++kept;
    EXPECT_LT(kept, 100u);
    std::size_t bytes = 0;
    // The split removed the line ends, so one byte is added back for each line.
    for (std::size_t i = 0; i <= kept; ++i) bytes += lines[i].size() + 1;
    EXPECT_LE(bytes, 2000u) << "the lines within the cap";
    EXPECT_GT(bytes + lines[kept].size() + 2, 2000u) << "as many as fit";
    const std::size_t dropped = 100 - kept;
    // One feed line, the kept lines, two notices and the dropped lines. With 20 kept, for example,
    // that is 20 + 3 + 80 = 103.
    ASSERT_EQ(lines.size(), kept + 3 + dropped) << text;
    // The notices and the lines after them come on top of the cap, so the finished file is larger
    // than 2000 bytes.
    EXPECT_TRUE(lines[kept + 1].ends_with("[log] [warning] log: the file reached 2000 bytes, later lines are dropped"))
        << lines[kept + 1];
    EXPECT_TRUE(lines[kept + 2].ends_with("[log] [warning] log: " + std::to_string(dropped) +
                                          " lines were dropped, the file reached 2000 bytes; the last " +
                                          std::to_string(dropped) + " follow"))
        << lines[kept + 2];
    // The dropped lines, fewer than the kept tail's, follow whole and in order.
    for (std::size_t i = 0; i < dropped; ++i)
        EXPECT_TRUE(lines[kept + 3 + i].ends_with("[vakle] [info] line " + std::to_string(kept + i))) << lines[kept + 3 + i];
}

// Runs in its own working folder with a default logger of its own (without sinks) and puts the
// previous logger back.
class ShellEarlyLog : public support::workdir::IsolatedFolder {
protected:
    void SetUp() override {
        IsolatedFolder::SetUp();
        previous_ = spdlog::default_logger();
        // Without sinks the logger writes nowhere by itself, so what later shows up in a file must
        // have come through the keeping of early lines.
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("early", spdlog::sinks_init_list{}));
    }
    // Runs even after a failed ASSERT, so kept lines, hook and logger don't leak into the next
    // test. The base class goes last, mirroring SetUp.
    void TearDown() override {
        logfile::write_early_lines(nullptr);
        engine::take_panic_hook();
        spdlog::set_default_logger(previous_);
        IsolatedFolder::TearDown();
    }
    std::shared_ptr<spdlog::logger> previous_;
};

TEST_F(ShellEarlyLog, LinesBeforeTheFileOpensComeFirstInOrder) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    // The log folder is derived from LOCALAPPDATA, which leads it into the temporary folder. The
    // helper variable has to be unset because it changes the name of the log.
    env.set("LOCALAPPDATA", dir.path().string()).unset("VAKLE_SNAP_HELPER");
    // Has to come before the first line is logged, as earlier ones would not be kept.
    logfile::keep_early_lines();
    spdlog::info("vakle: early start line");
    // The logger's default level is info, so this line is filtered out before it could be kept.
    spdlog::debug("below the level: not kept");
    spdlog::error("a board file does not read: early reason");

    engine::App app;
    // Writes the kept lines before it hands out the sink, which is why anything logged through the
    // sink lands behind them.
    const auto sink = logfile::install_log(app);
    ASSERT_TRUE(sink);
    spdlog::logger later("vakle", sink);
    later.info("after the file opened");
    later.flush();
    // Kept lines are written once: a second call finds none and lines logged now are not kept.
    spdlog::info("not kept any more");
    EXPECT_EQ(logfile::write_early_lines(sink), 0u);

    const std::string text = read_file(logfile::log_folder() / "kelvoru-vakle.log");
    const auto start = text.find("[early] [info] vakle: early start line\n");
    const auto reason = text.find("[early] [error] a board file does not read: early reason\n");
    const auto after = text.find("[vakle] [info] after the file opened\n");
    ASSERT_NE(start, std::string::npos) << text;
    // The first closing bracket ends the time stamp, and two characters further the target begins.
    // The positions agree only if no other line stands before this one.
    EXPECT_EQ(start, text.find(']') + 2) << "the first line of the file";
    ASSERT_NE(reason, std::string::npos) << text;
    ASSERT_NE(after, std::string::npos) << text;
    EXPECT_LT(start, reason);
    EXPECT_LT(reason, after);
    EXPECT_EQ(text.find("not kept"), std::string::npos) << text;
}

TEST_F(ShellEarlyLog, NoFileDropsTheKeptLines) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    // The data folder's place is taken by a file, so no log folder can be made.
    vakle::testing::write_file(dir.path() / "KelvoruVakleRodo", "in the way");
    env.set("LOCALAPPDATA", dir.path().string()).unset("VAKLE_SNAP_HELPER");
    logfile::keep_early_lines();
    spdlog::info("one");
    engine::App app;
    // A failed installation returns an empty sink and doesn't throw.
    EXPECT_FALSE(logfile::install_log(app));
    vakle::testing::TempDir other;
    auto file = logfile::open_log_file(other.path(), "kelvoru-vakle");
    ASSERT_TRUE(file.has_value());
    // A working sink offered afterwards gets nothing: the failed installation dropped the kept
    // lines instead of holding them for a later file.
    EXPECT_EQ(logfile::write_early_lines(file->sink), 0u);
}

TEST_F(ShellEarlyLog, InfoLinesReachTheFileWithinASecond) {
    vakle::testing::TempDir dir;
    auto file = logfile::open_log_file(dir.path(), "kelvoru-vakle");
    ASSERT_TRUE(file.has_value());
    auto logger = std::make_shared<spdlog::logger>("flushed", file->sink);
    // An info line doesn't trigger a flush by itself, so only the periodic one can bring it into
    // the file.
    logger->flush_on(spdlog::level::warn);
    // Periodic flushing in spdlog goes through its registry, and a logger that isn't registered
    // would be passed over.
    spdlog::register_logger(logger);
    logfile::flush_every_second();
    logger->info("an info line");
    std::string text;
    // Polls for up to five seconds, so a slow machine doesn't fail the test while a quick one
    // leaves the loop early.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (text.find("an info line") == std::string::npos && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        text = read_file(file->path);
    }
    // Dropped before the check, so the registry doesn't hold on to the logger and its open file
    // whatever the result.
    spdlog::drop("flushed");
    EXPECT_NE(text.find("an info line"), std::string::npos);
}

TEST(ShellLog, NoFileWhenTheFolderCannotBeMade) {
    vakle::testing::TempDir dir;
    // A plain file under the folder's name makes creating the folder fail; the result must be an
    // empty optional.
    vakle::testing::write_file(dir.path() / "logs", "a file in the folder's place");
    EXPECT_FALSE(logfile::open_log_file(dir.path() / "logs", "kelvoru-vakle").has_value());
}

TEST(ShellLog, NameOfThePictureHelpersLog) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_SNAP_HELPER");
    EXPECT_EQ(logfile::log_name(), "kelvoru-vakle");
    // Being set is enough, even with an empty value, to switch to the helper's log name.
    env.set("VAKLE_SNAP_HELPER", "");
    EXPECT_EQ(logfile::log_name(), "place-picture");
    env.set("LOCALAPPDATA", "/somewhere");
    EXPECT_EQ(logfile::log_folder().filename(), "logs");
}

// A fixed panic with invented frames, so the tests can spell out the expected block to the last
// character.
engine::PanicInfo sample_panic() {
    return engine::PanicInfo{"index out of range", "src/show.cpp:12", "  0: frame one\n  1: frame two\n", "main"};
}

TEST(ShellLog, CrashBlockFormat) {
    // The block opens with a line end, which leaves a blank line after the log line before it, and
    // closes with one after the frames, whose text already ends its own last line.
    EXPECT_EQ(crashreport::crash_block(sample_panic(), "  0: frame one\n  1: frame two\n"),
              "\nABSTURZ: index out of range at src/show.cpp:12\n  0: frame one\n  1: frame two\n\n");
}

TEST(ShellLog, PanicHookAppendsShowsTheBoxAndChains) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    env.unset("VAKLE_SNAP_HELPER");
    const fs::path log = dir.path() / "kelvoru-vakle.log";
    // The file has to exist beforehand, because the crash text is appended to a log and never
    // creates one.
    vakle::testing::write_file(log, "[info] a line\n");

    std::vector<std::pair<std::string, std::string>> boxes;
    int previous_calls = 0;
    const engine::PanicHook previous = [&](const engine::PanicInfo& info) {
        ++previous_calls;
        EXPECT_EQ(info.message, "index out of range");
    };
    // Stands in for the real message box, which would wait for a click, and records what would be
    // shown.
    const crashreport::ErrorBox box = [&](const std::string& title, const std::string& text) {
        boxes.emplace_back(title, text);
    };
    crashreport::write_crash_text(sample_panic(), log, previous, box);
    EXPECT_EQ(read_file(log),
              "[info] a line\n\nABSTURZ: index out of range at src/show.cpp:12\n  0: frame one\n  1: frame two\n\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Kelvoru Vakle");
    // The box has to tell the player where the log lies.
    EXPECT_NE(boxes[0].second.find(log.string()), std::string::npos) << boxes[0].second;
    EXPECT_EQ(previous_calls, 1);

    // No file: nothing is created, the box and the previous hook still follow.
    const fs::path gone = dir.path() / "gone.log";
    crashreport::write_crash_text(sample_panic(), gone, previous, box);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(previous_calls, 2);

    // A picture helper writes the block but shows no box.
    env.set("VAKLE_SNAP_HELPER", "1");
    crashreport::write_crash_text(sample_panic(), log, previous, box);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(previous_calls, 3);
    const std::string text = read_file(log);
    std::size_t blocks = 0;
    // Searching on from one past each hit finds every block. Two remain from three calls, since
    // the second call had no file to write to.
    for (auto at = text.find("\nABSTURZ: "); at != std::string::npos; at = text.find("\nABSTURZ: ", at + 1)) ++blocks;
    EXPECT_EQ(blocks, 2u);
}

TEST(ShellLog, InstalledHookRunsForAPanic) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    env.set("VAKLE_SNAP_HELPER", "");  // no box in a test
    auto file = logfile::open_log_file(dir.path(), "place-picture");
    ASSERT_TRUE(file.has_value());
    const auto previous_logger = spdlog::default_logger();
    // The default logger writes to the same file the hook appends to, so the order of the two can
    // be checked.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("vakle", file->sink));
    spdlog::info("before the crash");  // still buffered by the file layer

    int before = 0;
    // Set before the crash hook is installed, so that the installation finds it and chains to it.
    engine::set_panic_hook([&](const engine::PanicInfo&) { ++before; });
    crashreport::install_crash_hook(file->path);
    std::string message;
    // catch_panic returns false when the function panicked and stores the message, so the test
    // process lives on.
    EXPECT_FALSE(engine::catch_panic([] { engine::panic("boom"); }, "test", &message));
    // The chained hook refers to a local counter and must not stay installed past this test.
    engine::take_panic_hook();
    spdlog::set_default_logger(previous_logger);

    EXPECT_EQ(message, "boom");
    EXPECT_EQ(before, 1);
    const std::string text = read_file(file->path);
    const auto line = text.find("before the crash\n");
    const auto block = text.find("\nABSTURZ: boom at ");
    ASSERT_NE(line, std::string::npos) << text;
    ASSERT_NE(block, std::string::npos) << text;
    // Holds only if the hook flushes the buffered logger before it appends the block.
    EXPECT_LT(line, block);
    // The block has three line ends even without frames: before the title, after it and at the
    // close. More than three means at least one backtrace line.
    EXPECT_GT(std::count(text.begin() + static_cast<std::ptrdiff_t>(block), text.end(), '\n'), 3);  // backtrace lines
}

TEST(ShellLog, ErrorHandlerWarnsAndGoesOn) {
    vakle::testing::CaptureLog log;
    error_handler(engine::Error("no such entity"), engine::ErrorContext{engine::ErrorKind::System, "vakle::show::run_stage"});
    // The word "Panicked" inside an error text doesn't make it a panic: the handler logs the error
    // and returns. The text in the death test below begins with "panicked at" and ends the
    // process.
    error_handler(engine::Error("Panicked in a word"), engine::ErrorContext{engine::ErrorKind::Observer, "click"});
    EXPECT_EQ(log.text(),
              "Encountered an error in system `vakle::show::run_stage`: no such entity\n"
              "Encountered an error in observer `click`: Panicked in a word\n");
}

TEST(ShellLogDeathTest, PanickedSystemEndsTheGame) {
    // This style runs the test binary afresh for the child instead of only forking, which matters
    // once other threads exist, such as one that flushes logs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto panicked = [] {
        // Runs in the child only, so the parent keeps its logger. The sink is stderr because
        // EXPECT_EXIT matches its pattern against that stream.
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("death", std::make_shared<spdlog::sinks::stderr_sink_mt>()));
        error_handler(engine::Error("panicked at src/x.cpp:3: boom"),
                      engine::ErrorContext{engine::ErrorKind::System, "vakle::show::run_stage"});
    };
    // The pattern is a regular expression, hence the escaped brackets. Both the exit code 101 and
    // the message must match.
    EXPECT_EXIT(panicked(),
                ::testing::ExitedWithCode(101), "a system panicked \\(system `vakle::show::run_stage`\\): the game ends");
}

}  // namespace
}  // namespace vakle
