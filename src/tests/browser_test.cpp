// Opening a web address: the address reaches the opener as one argument; a missing opener warns.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "common/browser.hpp"
#include "fake_program.hpp"
#include "shell_env.hpp"
#include "support/workdir.hpp"

namespace {

namespace fs = std::filesystem;

using BrowserTest = support::workdir::IsolatedFolder;

// The address holds a space, semicolons and an ampersand, which a shell would split or run as
// commands. The record must show a count of 1 and the whole address inside one pair of brackets.
TEST_F(BrowserTest, AddressArrivesAsOneArgument) {
    const fs::path bin = folder() / "bin";
    fs::create_directories(bin);
    const fs::path record = folder() / "args.txt";
    vakle::testing::write_fake_program(bin / "xdg-open", record);
    vakle::testing::EnvScope env;
    // The fake program's folder comes first, so it is found before an installed `xdg-open`.
    env.set("PATH", bin.string() + ":/usr/bin:/bin");

    const std::string address = "https://example.org/a b;touch pwned;?q=1&r=2";
    EXPECT_TRUE(vakle::open_in_browser(address));
    EXPECT_EQ(vakle::testing::read_record(record), "1\n[" + address + "]\nEND\n");
    EXPECT_FALSE(fs::exists(folder() / "pwned"));
}

TEST_F(BrowserTest, MissingOpenerWarnsUnderInstallTarget) {
    vakle::testing::EnvScope env;
    // This folder isn't created here, so the search for the opener finds nothing.
    env.set("PATH", (folder() / "empty").string());
    vakle::testing::CaptureLog log;
    spdlog::drop("vakle::install");  // made again from the captured sinks
    EXPECT_FALSE(vakle::open_in_browser("https://example.org/"));
    // Dropped again so that later tests don't get a logger still tied to this test's capture.
    spdlog::drop("vakle::install");
    EXPECT_NE(log.text().find("opening https://example.org/: xdg-open not found in PATH"), std::string::npos)
        << log.text();
}

}  // namespace
