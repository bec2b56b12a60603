// The Windows side of the child processes, through the probe program built beside this test
// program (windows/probe.cpp): the same behaviours the POSIX tests check with shell scripts.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "child_test_support.hpp"
#include "platform/os/paths.hpp"
#include "platform/os/process.hpp"

using namespace child_test;

namespace {

fs::path probe() { return *platform::os::executable_dir() / "probe.exe"; }

std::string utf8(const fs::path& p) {
    const auto u = p.u8string();
    return std::string(u.begin(), u.end());
}

void set_env(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

}  // namespace

// Arguments travel through one command line and must come back whole: blanks, empty ones,
// quotes and trailing backslashes.
TEST(Process, StartDetachedPassesArgumentsAndReportsMissingProgram) {
    TempDir dir;
    const fs::path out = dir.path() / "args.txt";
    ASSERT_TRUE(platform::os::start_detached(
                    probe(), {"args", utf8(out), "a b", "", "--x=1", "say \"hi\"", "end\\", "tab\there", "Grüße"})
                    .ok());
    ASSERT_TRUE(wait_for_file(out));
    EXPECT_EQ(slurp(out), "[a b][][--x=1][say \"hi\"][end\\][tab\there][Grüße]");

    auto missing = platform::os::start_detached(dir.path() / "nope.exe", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

TEST(Process, RunForOutputAndFindInPath) {
    auto run = platform::os::run_for_output(probe(), {"print", "hello there", "exit", "3"});
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->exit_code, 3);
    EXPECT_EQ(run->output, "hello there");

    const std::string saved = platform::os::env_var("PATH").value_or("");
    set_env("PATH", ("C:\\nowhere;" + utf8(probe().parent_path())).c_str());
    const fs::path found = platform::os::find_in_path("probe");
    const fs::path none = platform::os::find_in_path("no-such-program");
    set_env("PATH", saved.c_str());
    EXPECT_EQ(found, probe());
    EXPECT_TRUE(none.empty());
}

TEST(Process, SpawnWithEnvironmentPollAndKill) {
    TempDir dir;
    const fs::path out = dir.path() / "env.txt";
    platform::os::SpawnOptions opt;
    opt.program = probe();
    opt.args = {"env", utf8(out), "VAKLE_TEST", "say", "exit", "7"};
    opt.env = {{"VAKLE_TEST_VALUE", "seven"}};
    opt.null_stdio = true;
    opt.below_normal = true;
    auto child = platform::os::spawn(opt);
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(wait_exit(*child), std::optional<int>(7));
    EXPECT_EQ(slurp(out), "VAKLE_TEST_VALUE=seven\n");

    platform::os::SpawnOptions sleeper;
    sleeper.program = probe();
    sleeper.args = {"sleep", "30"};
    auto s = platform::os::spawn(sleeper);
    ASSERT_TRUE(s.ok());
    EXPECT_FALSE(s->try_wait().has_value());
    s->kill();
    // TerminateProcess with exit code 1.
    EXPECT_EQ(s->try_wait(), std::optional<int>(1));

    sleeper.program = dir.path() / "missing.exe";
    EXPECT_FALSE(platform::os::spawn(sleeper).ok());
}

TEST(Process, SpawnInWorkingFolder) {
    TempDir dir;
    const fs::path inside = dir.path() / "work here";
    fs::create_directories(inside);
    platform::os::SpawnOptions opt;
    opt.program = probe();
    opt.args = {"cwd", "where.txt"};
    opt.folder = inside;
    auto child = platform::os::spawn(opt);
    ASSERT_TRUE(child.ok());
    ASSERT_EQ(wait_exit(*child), 0);
    EXPECT_TRUE(fs::equivalent(fs::path(slurp(inside / "where.txt")), inside));
    EXPECT_FALSE(fs::exists(fs::current_path() / "where.txt"));

    // Output and error into a file, which replaces what it held.
    opt.args = {"say"};
    opt.output = dir.path() / "said.txt";
    std::ofstream(opt.output) << "old text that is longer than the new";
    auto talker = platform::os::spawn(opt);
    ASSERT_TRUE(talker.ok());
    ASSERT_EQ(wait_exit(*talker), 0);
    EXPECT_EQ(slurp(opt.output), "out\nerr\n");
    opt.output = dir.path() / "no such folder" / "said.txt";
    EXPECT_FALSE(platform::os::spawn(opt).ok());
    opt.output.clear();

    opt.folder = dir.path() / "no such folder";
    auto missing = platform::os::spawn(opt);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

// The inherited environment less the removed names and prefixes (compared without case, as
// Windows compares variable names), the set variables on top, replacing an inherited one whatever
// the case of its name.
TEST(Process, SpawnLeavesOutRemovedVariables) {
    TempDir dir;
    const fs::path out = dir.path() / "env.txt";
    set_env("VAKLE_DROP_ME", "1");
    set_env("VAKLE_ALSO", "2");
    set_env("VAKLEKEEP", "3");
    set_env("EXACT_NAME", "4");
    set_env("EXACT_NAME_LONGER", "5");
    set_env("Vakle_Mixed", "6");
    platform::os::SpawnOptions opt;
    opt.program = probe();
    opt.args = {"env", utf8(out), ""};
    opt.env_remove = {"exact_name"};
    opt.env_remove_prefixes = {"VAKLE_"};
    opt.env = {{"VAKLE_SET", "a"}, {"VAKLE_ALSO", "b"}, {"vaklekeep", "30"}};
    opt.null_stdio = true;
    auto child = platform::os::spawn(opt);
    for (const char* n : {"VAKLE_DROP_ME", "VAKLE_ALSO", "VAKLEKEEP", "EXACT_NAME", "EXACT_NAME_LONGER", "Vakle_Mixed"})
        SetEnvironmentVariableA(n, nullptr);
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(wait_exit(*child), std::optional<int>(0));
    const std::string env = slurp(out);
    for (const char* kept : {"EXACT_NAME_LONGER=5\n", "VAKLEKEEP=30\n", "VAKLE_ALSO=b\n", "VAKLE_SET=a\n"})
        EXPECT_NE(env.find(kept), std::string::npos) << kept << " in\n" << env;
    for (const char* gone : {"VAKLE_DROP_ME", "EXACT_NAME=", "Vakle_Mixed", "VAKLE_ALSO=2", "VAKLEKEEP=3\n", "vaklekeep"})
        EXPECT_EQ(env.find(gone), std::string::npos) << gone << " in\n" << env;
}

// With new_session the child runs in a job (and a process group) of its own, and killing it
// ends the job.
TEST(Process, SpawnInAJobOfItsOwn) {
    TempDir dir;
    BOOL parent_in_job = TRUE;
    ASSERT_TRUE(IsProcessInJob(GetCurrentProcess(), nullptr, &parent_in_job));
    ASSERT_FALSE(parent_in_job) << "the test program must run outside any job";
    const fs::path out = dir.path() / "job.txt";
    platform::os::SpawnOptions opt;
    opt.program = probe();
    opt.args = {"injob", utf8(out)};
    opt.null_stdio = true;
    opt.new_session = true;
    auto child = platform::os::spawn(opt);
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(wait_exit(*child), std::optional<int>(0));
    EXPECT_EQ(slurp(out), "yes");

    opt.args = {"sleep", "30"};
    auto sleeper = platform::os::spawn(opt);
    ASSERT_TRUE(sleeper.ok());
    EXPECT_FALSE(sleeper->try_wait().has_value());
    sleeper->kill();
    EXPECT_EQ(sleeper->try_wait(), std::optional<int>(1));
}

// Needs QueryInformationJobObject(NULL, JobObjectBasicProcessIdList): a null handle names the
// caller's own job, which wine 8 refuses (ERROR_INVALID_HANDLE). Runs on Windows itself
// (ctest -L windows_only), where the test program may well run inside a job of its runner.
TEST(WindowsOnly, SpawnedJobHoldsTheChildAlone) {
    TempDir dir;
    const fs::path out = dir.path() / "job.txt";
    platform::os::SpawnOptions opt;
    opt.program = probe();
    opt.args = {"job", utf8(out)};
    opt.null_stdio = true;
    opt.new_session = true;
    auto child = platform::os::spawn(opt);
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(wait_exit(*child), std::optional<int>(0));
    EXPECT_EQ(slurp(out), "own");
}

#endif  // _WIN32
