// The swap, the rollback and the side files with Windows file semantics: a running program's file
// cannot be removed but can be renamed. The running programs are copies of the probe program
// built beside this test program (windows/probe.cpp).
#ifdef _WIN32

#include <windows.h>

#include <thread>

#include "platform/os/paths.hpp"
#include "platform/os/process.hpp"
#include "test_files.hpp"

using namespace update_test;
using quorvex_update::StartOutcome;
using quorvex_update::StartRole;
using quorvex_update::State;

namespace {

class WindowsSwap : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture logs;
    FakeClock clock;
    quorvex_update::SideFiles files = quorvex_update::side_files(dir.path() / "game.exe");
    std::vector<platform::os::Child> running;

    void TearDown() override {
        for (auto& c : running) c.kill();
        SetEnvironmentVariableW(L"PROBE_ARGS_FILE", nullptr);
    }

    static std::string probe_bytes() { return slurp(*platform::os::executable_dir() / "probe.exe"); }

    // A program file at `at` (the probe with a marker appended, which leaves it runnable).
    static std::string put_program(const fs::path& at, const std::string& marker) {
        const std::string bytes = probe_bytes() + marker;
        write(at, bytes);
        return bytes;
    }

    // Starts the program file and keeps it running until the test ends.
    void run(const fs::path& program) {
        platform::os::SpawnOptions opt;
        opt.program = program;
        opt.args = {"sleep", "60"};
        opt.null_stdio = true;
        auto child = platform::os::spawn(opt);
        ASSERT_TRUE(child.ok()) << child.error().message();
        ASSERT_FALSE(child->try_wait().has_value());
        running.push_back(std::move(*child));
    }

    void stop_all() {
        for (auto& c : running) c.kill();
        running.clear();
    }
};

bool wait_for(const fs::path& p) {
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(p)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace

TEST(SideFilesWindows, NamesOnAWindowsPath) {
    auto f = quorvex_update::side_files("C:\\Spiele\\Kelvoru Vakle\\game.exe");
    EXPECT_EQ(f.download, fs::path("C:\\Spiele\\Kelvoru Vakle\\game.exe.download"));
    EXPECT_EQ(f.came_back, fs::path("C:\\Spiele\\Kelvoru Vakle\\game.exe.came-back"));
    EXPECT_EQ(f.came_back.parent_path(), fs::path("C:\\Spiele\\Kelvoru Vakle"));
    EXPECT_EQ(quorvex_update::state_temp_path(f), fs::path("C:\\Spiele\\Kelvoru Vakle\\game.exe.update.tmp"));
}

// The running program becomes ".old"; it cannot be removed while it runs, so the confirmation
// leaves it and a later swap that needs it gone fails without touching the program.
TEST_F(WindowsSwap, RunningProgramIsRenamedNotRemoved) {
    put_program(files.program, "old");
    run(files.program);
    std::error_code ec;
    EXPECT_FALSE(fs::remove(files.program, ec));
    EXPECT_TRUE(ec) << "a running program's file cannot be removed";

    const std::string fresh = put_program(files.download, "new");
    const State state{OLD_BUILD, NEW_BUILD, "2.0.0", {"neu"}, 0};
    auto swapped = quorvex_update::swap_in(files, files.download, state, clock);
    ASSERT_TRUE(swapped.ok()) << swapped.error().to_string();
    EXPECT_EQ(slurp(files.program), fresh);
    EXPECT_FALSE(fs::exists(files.download));
    EXPECT_TRUE(fs::exists(files.old));
    EXPECT_EQ(quorvex_update::read_state(files.update), state);

    // A second release arrives while the replaced program still runs from ".old".
    const std::string newer = put_program(files.download, "newer");
    auto blocked = quorvex_update::swap_in(files, files.download, State{NEW_BUILD, NEW_BUILD + 1, "2.1.0", {}, 0}, clock);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().kind, quorvex_update::UpdateError::Kind::Io);
    EXPECT_EQ(slurp(files.program), fresh);
    EXPECT_EQ(quorvex_update::read_state(files.update), state);

    quorvex_update::confirm_new_version(files);
    EXPECT_FALSE(fs::exists(files.update));
    EXPECT_TRUE(fs::exists(files.old)) << "still running, so it stays";
    stop_all();
    quorvex_update::confirm_new_version(files);
    EXPECT_FALSE(fs::exists(files.old));
}

// The third start of a new version that never got going: the running new program is renamed to
// ".bad", the old one put back and started with this run's arguments; ".bad" goes at the first
// start of the old version after the failed program has ended.
TEST_F(WindowsSwap, RollbackWhileTheFailedProgramRuns) {
    const std::string old_bytes = put_program(files.old, "old");
    const std::string new_bytes = put_program(files.program, "new");
    ASSERT_TRUE(quorvex_update::write_state(files, {OLD_BUILD, NEW_BUILD, "2.0.0", {"neu"}, 2}).ok());
    run(files.program);
    const fs::path started = dir.path() / "started.txt";
    SetEnvironmentVariableW(L"PROBE_ARGS_FILE", started.c_str());

    EXPECT_EQ(quorvex_update::check_start(files, NEW_BUILD, StartRole::Player, clock),
              StartOutcome(StartOutcome::RolledBack{"2.0.0"}));
    EXPECT_EQ(slurp(files.program), old_bytes);
    EXPECT_EQ(slurp(files.bad), new_bytes);
    EXPECT_EQ(slurp(files.skip), "1794900000");
    EXPECT_EQ(slurp(files.came_back), "2.0.0");
    EXPECT_FALSE(fs::exists(files.update));
    EXPECT_FALSE(fs::exists(files.old));
    ASSERT_TRUE(wait_for(started));
    std::string lines;
    for (const auto& a : platform::os::own_arguments()) lines += a + "\n";
    EXPECT_EQ(slurp(started), lines);

    EXPECT_EQ(quorvex_update::check_start(files, OLD_BUILD, StartRole::Player, clock),
              StartOutcome(StartOutcome::CameBack{"2.0.0"}));
    EXPECT_TRUE(fs::exists(files.bad)) << "the failed program still runs";
    stop_all();
    EXPECT_EQ(quorvex_update::check_start(files, OLD_BUILD, StartRole::Player, clock),
              StartOutcome(StartOutcome::Nothing{}));
    EXPECT_FALSE(fs::exists(files.bad));
}

#endif  // _WIN32
