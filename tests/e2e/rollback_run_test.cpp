// The rollback start: a new version that never got going is replaced by the old one at its third
// start. That start writes no log of its own, so the failed run's log is the one the old version
// keeps as its previous run's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os/process.hpp"
#include "run.hpp"
#include "update/start.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(RollbackRun, TheFailedRunsLogIsKeptAndTheOldVersionStarts) {
    RunFolder folder("rollback");
    const fs::path program = folder.path() / "vakle";
    std::error_code ec;
    fs::create_hard_link(VAKLE_PROGRAM, program, ec);
    if (ec) fs::copy_file(VAKLE_PROGRAM, program);
    // The old version: rotates the log as every start does and notes its start.
    write_file(program.string() + ".old",
               "#!/bin/sh\nmv logs/kelvoru-vakle.log logs/kelvoru-vakle.old.log\necho \"$@\" > old-started.tmp\n"
               "mv old-started.tmp old-started\n");
    fs::permissions(program.string() + ".old", fs::perms::owner_all);
    write_file(program.string() + ".update", "{\"from\":1,\"to\":" + std::to_string(vakle::update::RELEASE) +
                                                 ",\"version\":\"9.9.9\",\"notes\":[],\"tries\":2}");
    write_file(folder.path() / "quorvex.toml", "wow_dir = \"" + (folder.path() / "no-client").string() + "\"\n");
    const std::string failed_run = "the log of the run that did not get going\n";
    write_file(folder.path() / "logs" / "kelvoru-vakle.log", failed_run);

    platform::os::SpawnOptions spawn = game_spawn(folder.path(), "", "", "http://127.0.0.1:9");
    spawn.program = program;
    auto child = platform::os::spawn(spawn);
    ASSERT_TRUE(child.ok()) << child.error().message();
    std::optional<int> code;
    for (int i = 0; i < 1200 && !(code = child->try_wait()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(code.has_value()) << "the rollback start did not end";
    EXPECT_EQ(*code, 0) << read_file(folder.path() / "output.txt");
    for (int i = 0; i < 200 && !fs::exists(folder.path() / "old-started"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(folder.path() / "old-started")) << "the old version was not started";

    EXPECT_EQ(read_file(folder.path() / "logs" / "kelvoru-vakle.old.log"), failed_run);
    EXPECT_FALSE(fs::exists(folder.path() / "logs" / "kelvoru-vakle.log")) << "the rollback start wrote a log";
    EXPECT_EQ(read_file(program.string() + ".came-back"), "9.9.9");
    EXPECT_TRUE(fs::exists(program.string() + ".bad"));
}

}  // namespace
}  // namespace e2e
