// The folder dialog through a fake "zenity" on PATH: its arguments, and how each end reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/os/folder_picker.hpp"
#include "platform/os/process.hpp"

namespace fs = std::filesystem;

namespace {

class FolderPicker : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vakle-picker-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        ::setenv("PATH", (dir_ / "bin").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A "zenity" that records its arguments, one a line, and then runs the body.
    void fake_zenity(const std::string& body) {
        const fs::path at = dir_ / "bin" / "zenity";
        std::ofstream(at) << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" << (dir_ / "args.txt").string()
                          << "'\n" << body << "\n";
        fs::permissions(at, fs::perms::owner_all);
    }
    std::string recorded_args() const {
        std::ifstream in(dir_ / "args.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
    std::string saved_path_;
};

TEST_F(FolderPicker, EachEndOfTheDialogReads) {
    struct Case {
        const char* name;
        const char* body;
        std::optional<fs::path> chosen;
    };
    const Case cases[] = {
        {"chosen", "printf '/games/World of Warcraft\\n'; exit 0", fs::path("/games/World of Warcraft")},
        {"chosen without a line break", "printf '/a\"b;c'; exit 0", fs::path("/a\"b;c")},
        {"cancelled", "exit 1", std::nullopt},
        {"path but failed", "echo /games; exit 5", std::nullopt},
        {"nothing chosen", "exit 0", std::nullopt},
        {"killed", "kill -9 $$", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_zenity(c.body);
        auto picked = platform::os::pick_folder("Choose the World of Warcraft folder; \"now\"");
        ASSERT_TRUE(picked.ok()) << picked.error();
        EXPECT_EQ(*picked, c.chosen);
        EXPECT_EQ(recorded_args(), "[--file-selection]\n[--directory]\n[--title=Choose the World of Warcraft folder; \"now\"]\n");
    }
}

TEST_F(FolderPicker, MissingProgramIsNoDialog) {
    auto picked = platform::os::pick_folder("title");
    ASSERT_FALSE(picked.ok());
    EXPECT_EQ(picked.error(), "zenity not found in PATH");
}

TEST_F(FolderPicker, RunForOutputReadsAllOutputAndTheExitCode) {
    const fs::path at = dir_ / "bin" / "talk";
    // More than a pipe holds (64 KiB), written by shell built-ins only (PATH holds just bin/).
    std::ofstream(at) << "#!/bin/sh\ni=0\nwhile [ $i -lt 2000 ]; do printf '%050d' 0; i=$((i+1)); done\n"
                         "echo \" $1\"\nexit 3\n";
    fs::permissions(at, fs::perms::owner_all);
    EXPECT_EQ(platform::os::find_in_path("talk"), at);
    auto run = platform::os::run_for_output(at, {"a b"});
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->exit_code, 3);
    const bool whole = run->output == std::string(100000, '0') + " a b\n";
    EXPECT_TRUE(whole) << run->output.size() << " bytes, ending " << run->output.substr(run->output.size() - 10);
    EXPECT_FALSE(platform::os::run_for_output(dir_ / "bin" / "missing", {}).ok());
    EXPECT_TRUE(platform::os::find_in_path("missing").empty());
}

}  // namespace
