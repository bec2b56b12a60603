// Ending the run after a failed frame: the restart decision, the relaunch and the exit.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/message.hpp"
#include "engine/time.hpp"
#include "engine/world.hpp"
#include "fake_program.hpp"
#include "platform/os/process.hpp"
#include "recover/recover.hpp"
#include "shell_env.hpp"
#include "support/workdir.hpp"

namespace vakle::recover {
namespace {

namespace fs = std::filesystem;

const char* const SWITCHES[] = {"VAKLE_RECORD", "VAKLE_AUDIT", "VAKLE_HIDDEN"};

struct RestartCase {
    const char* name;
    ErrorKind kind;
    float elapsed;
    std::optional<std::string> counter;  // VAKLE_GPU_RESTARTS; none: unset
    const char* mode_switch;             // one of SWITCHES or nullptr
    std::optional<std::uint32_t> next;   // the new run's counter; none: no restart
};

TEST(RenderErrorRestart, DecidesByKindRunTimeCounterAndModes) {
    const RestartCase cases[] = {
        {"lost after 59.9 s", ErrorKind::DeviceLost, 59.9f, std::nullopt, nullptr, std::nullopt},
        {"lost after exactly 60 s", ErrorKind::DeviceLost, 60.0f, std::nullopt, nullptr, 1u},
        {"lost after 61 s, no counter", ErrorKind::DeviceLost, 61.0f, std::nullopt, nullptr, 1u},
        {"counter 2", ErrorKind::DeviceLost, 61.0f, "2", nullptr, 3u},
        {"counter 3", ErrorKind::DeviceLost, 61.0f, "3", nullptr, std::nullopt},
        {"counter abc", ErrorKind::DeviceLost, 61.0f, "abc", nullptr, 1u},
        {"counter empty", ErrorKind::DeviceLost, 61.0f, "", nullptr, 1u},
        {"counter blank 2", ErrorKind::DeviceLost, 61.0f, " 2", nullptr, 1u},
        {"counter past u32", ErrorKind::DeviceLost, 61.0f, "4294967296", nullptr, 1u},
        {"counter +2", ErrorKind::DeviceLost, 61.0f, "+2", nullptr, 3u},
        {"validation after ten minutes", ErrorKind::Validation, 600.0f, std::nullopt, nullptr, std::nullopt},
        {"out of memory after ten minutes", ErrorKind::OutOfMemory, 600.0f, std::nullopt, nullptr, std::nullopt},
        {"internal after ten minutes", ErrorKind::Internal, 600.0f, std::nullopt, nullptr, std::nullopt},
        {"hidden window", ErrorKind::DeviceLost, 600.0f, std::nullopt, "VAKLE_HIDDEN", std::nullopt},
        {"recording", ErrorKind::DeviceLost, 600.0f, std::nullopt, "VAKLE_RECORD", std::nullopt},
        {"scene audit, empty value", ErrorKind::DeviceLost, 600.0f, std::nullopt, "VAKLE_AUDIT", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vakle::testing::EnvScope env;
        for (const char* s : SWITCHES) env.unset(s);
        if (c.mode_switch) env.set(c.mode_switch, std::string(c.mode_switch) == "VAKLE_AUDIT" ? "" : "1");
        if (c.counter) env.set("VAKLE_GPU_RESTARTS", *c.counter);
        else env.unset("VAKLE_GPU_RESTARTS");
        EXPECT_EQ(restart_counter(c.kind, c.elapsed), c.next);
    }
}

TEST(RenderErrorRestart, FrameFailureKindsMapToTheLoggedKinds) {
    using engine::render::RenderErrorKind;
    const std::pair<RenderErrorKind, const char*> cases[] = {
        {RenderErrorKind::DeviceLost, "DeviceLost"},
        {RenderErrorKind::OutOfMemory, "OutOfMemory"},
        {RenderErrorKind::Surface, "Internal"},
        {RenderErrorKind::Vulkan, "Internal"},
    };
    for (const auto& [kind, name] : cases) EXPECT_EQ(kind_name(kind_of(kind)), name) << name;
    EXPECT_EQ(kind_name(ErrorKind::Validation), "Validation");
}

// Every frame failure ends the run with exit code 1 (rows that do not restart, so the test
// program is never started again) and logs the kind and message.
TEST(RenderErrorRestart, EveryFailureEndsTheRunWithCodeOne) {
    struct ExitCase {
        engine::render::RenderErrorKind kind;
        float elapsed;
        const char* line;
    };
    const ExitCase cases[] = {
        {engine::render::RenderErrorKind::DeviceLost, 59.9f, "render error DeviceLost: device gone"},
        {engine::render::RenderErrorKind::OutOfMemory, 600.0f, "render error OutOfMemory: device gone"},
        {engine::render::RenderErrorKind::Surface, 600.0f, "render error Internal: device gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        vakle::testing::EnvScope env;
        env.unset("VAKLE_GPU_RESTARTS");
        engine::World world;
        engine::RealTime clock;
        clock.elapsed = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(c.elapsed));
        world.insert_resource(clock);
        world.insert_resource(engine::Messages<engine::AppExit>{});
        vakle::testing::CaptureLog log;
        on_render_error(engine::render::RenderError{c.kind, "device gone"}, world);
        std::vector<int> codes;
        for (const auto& e : world.resource<engine::Messages<engine::AppExit>>()->read_from(0)) codes.push_back(e.code);
        EXPECT_EQ(codes, std::vector<int>{1});
        EXPECT_EQ(log.text(), std::string(c.line) + "\n");
    }
}

TEST(RenderErrorRestart, MarkerIsThePresenceOfTheCounter) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_GPU_RESTARTS");
    EXPECT_FALSE(restarted_after_render_error());
    for (const char* value : {"", "0", "3", "abc"}) {
        env.set("VAKLE_GPU_RESTARTS", value);
        EXPECT_TRUE(restarted_after_render_error()) << value;
    }
}

using RelaunchTest = support::workdir::IsolatedFolder;

TEST_F(RelaunchTest, NewRunGetsArgumentsFolderEnvironmentAndCounter) {
    const fs::path record = folder() / "relaunch.txt";
    const fs::path program = folder() / "fake-vakle";
    vakle::testing::write_fake_program(program, record,
                                "echo \"restarts=$VAKLE_GPU_RESTARTS\"; echo \"kept=$VAKLE_KEPT_FOR_TEST\"; echo \"pwd=$(pwd)\"");
    vakle::testing::EnvScope env;
    env.set("VAKLE_GPU_RESTARTS", "1");
    env.set("VAKLE_KEPT_FOR_TEST", "yes");
    ASSERT_TRUE(start_again(program, 2));
    std::string want = "restarts=2\nkept=yes\npwd=" + folder().string() + "\n";
    const auto args = platform::os::own_arguments();
    want += std::to_string(args.size()) + "\n";
    for (const auto& a : args) want += "[" + a + "]\n";
    EXPECT_EQ(vakle::testing::read_record(record), want + "END\n");
}

TEST_F(RelaunchTest, FailedStartLogsTheWarning) {
    vakle::testing::CaptureLog log;
    EXPECT_FALSE(start_again(folder() / "no-such-program", 1));
    EXPECT_EQ(log.text().rfind("could not start again: ", 0), 0u) << log.text();
}

}  // namespace
}  // namespace vakle::recover
