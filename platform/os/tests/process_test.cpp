#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "child_test_support.hpp"
#include "platform/os/process.hpp"

using namespace child_test;

namespace {

fs::path script(const fs::path& at, const std::string& body) {
    std::ofstream(at) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(at, fs::perms::owner_all);
    return at;
}

}  // namespace

TEST(Process, StartDetachedPassesArgumentsAndReportsMissingProgram) {
    TempDir dir;
    fs::path out = dir.path() / "args.txt";
    fs::path prog = script(dir.path() / "prog.sh",
                           "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" + out.string() +
                               ".tmp\"; mv \"" + out.string() + ".tmp\" \"" + out.string() + "\"");
    ASSERT_TRUE(platform::os::start_detached(prog, {"a b", "", "--x=1"}).ok());
    ASSERT_TRUE(wait_for_file(out));
    EXPECT_EQ(slurp(out), "[a b][][--x=1]");

    auto missing = platform::os::start_detached(dir.path() / "nope", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

TEST(Process, SpawnWithEnvironmentPollAndKill) {
    TempDir dir;
    fs::path out = dir.path() / "env.txt";
    platform::os::SpawnOptions opt;
    opt.program = script(dir.path() / "env.sh", "printf '%s' \"$VAKLE_TEST_VALUE\" > \"" +
                                                  out.string() + "\"; echo noise; exit 7");
    opt.env = {{"VAKLE_TEST_VALUE", "seven"}};
    opt.null_stdio = true;
    opt.below_normal = true;
    auto child = platform::os::spawn(opt);
    ASSERT_TRUE(child.ok());
    std::optional<int> code = wait_exit(*child);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 7);
    EXPECT_EQ(slurp(out), "seven");

    platform::os::SpawnOptions sleeper;
    sleeper.program = script(dir.path() / "sleep.sh", "exec sleep 30");
    auto s = platform::os::spawn(sleeper);
    ASSERT_TRUE(s.ok());
    EXPECT_FALSE(s->try_wait().has_value());
    s->kill();
    ASSERT_TRUE(s->try_wait().has_value());
    EXPECT_GT(*s->try_wait(), 128);

    sleeper.program = dir.path() / "missing";
    EXPECT_FALSE(platform::os::spawn(sleeper).ok());
}

TEST(Process, SpawnInWorkingFolder) {
    TempDir dir;
    const fs::path inside = dir.path() / "work here";
    fs::create_directories(inside);
    platform::os::SpawnOptions opt;
    opt.program = script(dir.path() / "pwd.sh", "pwd > where.txt");
    opt.folder = inside;
    auto child = platform::os::spawn(opt);
    ASSERT_TRUE(child.ok());
    std::optional<int> code = wait_exit(*child);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(fs::path(slurp(inside / "where.txt").substr(0, slurp(inside / "where.txt").find('\n'))),
              fs::canonical(inside));
    EXPECT_FALSE(fs::exists(fs::current_path() / "where.txt"));

    // Output and error into a file, which replaces what it held.
    opt.program = script(dir.path() / "say.sh", "echo out; echo err >&2");
    opt.output = dir.path() / "said.txt";
    std::ofstream(opt.output) << "old text that is longer than the new";
    auto talker = platform::os::spawn(opt);
    ASSERT_TRUE(talker.ok());
    code = wait_exit(*talker);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(slurp(opt.output), "out\nerr\n");
    opt.output = dir.path() / "no such folder" / "said.txt";
    EXPECT_FALSE(platform::os::spawn(opt).ok());
    opt.output.clear();

    opt.folder = dir.path() / "no such folder";
    auto missing = platform::os::spawn(opt);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

// The inherited environment less the removed names and prefixes, the set variables on top; with a
// new session the child leads a session of its own (its session id is its own process id).
TEST(Process, SpawnLeavesOutRemovedVariablesInANewSession) {
    TempDir dir;
    fs::path out = dir.path() / "env.txt";
    ::setenv("VAKLE_DROP_ME", "1", 1);
    ::setenv("VAKLE_ALSO", "2", 1);
    ::setenv("VAKLEKEEP", "3", 1);
    ::setenv("EXACT_NAME", "4", 1);
    ::setenv("EXACT_NAME_LONGER", "5", 1);
    platform::os::SpawnOptions opt;
    opt.program = script(dir.path() / "env.sh",
                         "read -r pid comm state ppid pgrp session rest < /proc/$$/stat\n"
                         "{ env | grep -E '^(VAKLE|EXACT)' | sort; echo \"own=$((session == $$))\"; } > \"" +
                             out.string() + ".tmp\"; mv \"" + out.string() + ".tmp\" \"" + out.string() + "\"");
    opt.env_remove = {"EXACT_NAME"};
    opt.env_remove_prefixes = {"VAKLE_"};
    opt.env = {{"VAKLE_SET", "a"}, {"VAKLE_ALSO", "b"}};
    opt.null_stdio = true;
    opt.new_session = true;
    auto child = platform::os::spawn(opt);
    ::unsetenv("VAKLE_DROP_ME");
    ::unsetenv("VAKLE_ALSO");
    ::unsetenv("VAKLEKEEP");
    ::unsetenv("EXACT_NAME");
    ::unsetenv("EXACT_NAME_LONGER");
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(wait_for_file(out));
    EXPECT_EQ(slurp(out), "EXACT_NAME_LONGER=5\nVAKLEKEEP=3\nVAKLE_ALSO=b\nVAKLE_SET=a\nown=1\n");
    EXPECT_EQ(wait_exit(*child), std::optional<int>(0));
}
