#include <gtest/gtest.h>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "crash_hook.hpp"
#include "error_handler.hpp"
#include "logfile.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"

namespace vakle {
namespace {

namespace fs = std::filesystem;
using vakle::testing::read_file;

void log_line(const std::shared_ptr<spdlog::sinks::sink>& sink, const std::string& text) {
    spdlog::logger logger("vakle", sink);
    logger.info("{}", text);
    logger.flush();
}

TEST(ShellLog, RunsRotateAndThePreviousRunIsKept) {
    vakle::testing::TempDir dir;
    const fs::path folder = dir.path() / "KelvoruVakleRodo" / "logs";
    {
        auto first = logfile::open_log_file(folder, "kelvoru-vakle");
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->path, folder / "kelvoru-vakle.log");
        EXPECT_FALSE(fs::exists(folder / "kelvoru-vakle.old.log"));
        log_line(first->sink, "first run");
    }
    {
        auto second = logfile::open_log_file(folder, "kelvoru-vakle");
        ASSERT_TRUE(second.has_value());
        log_line(second->sink, "second run");
    }
    auto third = logfile::open_log_file(folder, "kelvoru-vakle");
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(read_file(folder / "kelvoru-vakle.log"), "");
    const std::string old = read_file(folder / "kelvoru-vakle.old.log");
    EXPECT_NE(old.find("second run"), std::string::npos);
    EXPECT_EQ(old.find("first run"), std::string::npos);
    // The default line format: time, level, target, message; no colour escapes.
    EXPECT_NE(old.find("[vakle] [info] second run"), std::string::npos) << old;
    EXPECT_EQ(old.find('\x1b'), std::string::npos);
}

TEST(ShellLog, NoFileWhenTheFolderCannotBeMade) {
    vakle::testing::TempDir dir;
    vakle::testing::write_file(dir.path() / "logs", "a file in the folder's place");
    EXPECT_FALSE(logfile::open_log_file(dir.path() / "logs", "kelvoru-vakle").has_value());
}

TEST(ShellLog, NameOfThePictureHelpersLog) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_SNAP_HELPER");
    EXPECT_EQ(logfile::log_name(), "kelvoru-vakle");
    env.set("VAKLE_SNAP_HELPER", "");
    EXPECT_EQ(logfile::log_name(), "place-picture");
    env.set("LOCALAPPDATA", "/somewhere");
    EXPECT_EQ(logfile::log_folder().filename(), "logs");
}

engine::PanicInfo sample_panic() {
    return engine::PanicInfo{"index out of range", "src/show.cpp:12", "  0: frame one\n  1: frame two\n", "main"};
}

TEST(ShellLog, CrashBlockFormat) {
    EXPECT_EQ(crashreport::crash_block(sample_panic(), "  0: frame one\n  1: frame two\n"),
              "\nABSTURZ: index out of range at src/show.cpp:12\n  0: frame one\n  1: frame two\n\n");
}

TEST(ShellLog, PanicHookAppendsShowsTheBoxAndChains) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    env.unset("VAKLE_SNAP_HELPER");
    const fs::path log = dir.path() / "kelvoru-vakle.log";
    vakle::testing::write_file(log, "[info] a line\n");

    std::vector<std::pair<std::string, std::string>> boxes;
    int previous_calls = 0;
    const engine::PanicHook previous = [&](const engine::PanicInfo& info) {
        ++previous_calls;
        EXPECT_EQ(info.message, "index out of range");
    };
    const crashreport::ErrorBox box = [&](const std::string& title, const std::string& text) {
        boxes.emplace_back(title, text);
    };
    crashreport::write_crash_text(sample_panic(), log, previous, box);
    EXPECT_EQ(read_file(log),
              "[info] a line\n\nABSTURZ: index out of range at src/show.cpp:12\n  0: frame one\n  1: frame two\n\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Kelvoru Vakle");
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
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("vakle", file->sink));
    spdlog::info("before the crash");  // still buffered by the file layer

    int before = 0;
    engine::set_panic_hook([&](const engine::PanicInfo&) { ++before; });
    crashreport::install_crash_hook(file->path);
    std::string message;
    EXPECT_FALSE(engine::catch_panic([] { engine::panic("boom"); }, "test", &message));
    engine::take_panic_hook();
    spdlog::set_default_logger(previous_logger);

    EXPECT_EQ(message, "boom");
    EXPECT_EQ(before, 1);
    const std::string text = read_file(file->path);
    const auto line = text.find("before the crash\n");
    const auto block = text.find("\nABSTURZ: boom at ");
    ASSERT_NE(line, std::string::npos) << text;
    ASSERT_NE(block, std::string::npos) << text;
    EXPECT_LT(line, block);
    EXPECT_GT(std::count(text.begin() + static_cast<std::ptrdiff_t>(block), text.end(), '\n'), 3);  // backtrace lines
}

TEST(ShellLog, ErrorHandlerWarnsAndGoesOn) {
    testing::CaptureLog log;
    error_handler(engine::Error("no such entity"), engine::ErrorContext{engine::ErrorKind::System, "vakle::show::run_stage"});
    error_handler(engine::Error("Panicked in a word"), engine::ErrorContext{engine::ErrorKind::Observer, "click"});
    EXPECT_EQ(log.text(),
              "Encountered an error in system `vakle::show::run_stage`: no such entity\n"
              "Encountered an error in observer `click`: Panicked in a word\n");
}

TEST(ShellLogDeathTest, PanickedSystemEndsTheGame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto panicked = [] {
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("death", std::make_shared<spdlog::sinks::stderr_sink_mt>()));
        error_handler(engine::Error("panicked at src/x.cpp:3: boom"),
                      engine::ErrorContext{engine::ErrorKind::System, "vakle::show::run_stage"});
    };
    EXPECT_EXIT(panicked(),
                ::testing::ExitedWithCode(101), "a system panicked \\(system `vakle::show::run_stage`\\): the game ends");
}

}  // namespace
}  // namespace vakle
