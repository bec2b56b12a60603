// Opening a web address: the address reaches the opener as one argument; a missing opener warns.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include "browser.hpp"
#include "shell_env.hpp"
#include "support/workdir.hpp"

namespace {

namespace fs = std::filesystem;

using BrowserTest = support::workdir::IsolatedFolder;

std::string read_when_written(const fs::path& file) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("END\n") != std::string::npos) return text.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "(never written)";
}

TEST_F(BrowserTest, AddressArrivesAsOneArgument) {
    const fs::path bin = folder() / "bin";
    fs::create_directories(bin);
    const fs::path record = folder() / "args.txt";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; echo END; } > '"
               << record.string() << ".part' && mv '" << record.string() << ".part' '" << record.string() << "'\n";
    }
    ::chmod((bin / "xdg-open").c_str(), 0755);
    vakle::testing::EnvScope env;
    env.set("PATH", bin.string() + ":/usr/bin:/bin");

    const std::string address = "https://example.org/a b;touch pwned?x=1&y=2";
    EXPECT_TRUE(vakle::open_in_browser(address));
    EXPECT_EQ(read_when_written(record), "1\n[" + address + "]\nEND\n");
    EXPECT_FALSE(fs::exists(folder() / "pwned"));
}

TEST_F(BrowserTest, MissingOpenerWarnsUnderInstallTarget) {
    vakle::testing::EnvScope env;
    env.set("PATH", (folder() / "empty").string());
    vakle::testing::CaptureLog log;
    spdlog::drop("vakle::install");  // made again from the captured sinks
    EXPECT_FALSE(vakle::open_in_browser("https://example.org/"));
    spdlog::drop("vakle::install");
    EXPECT_NE(log.text().find("opening https://example.org/: xdg-open not found in PATH"), std::string::npos)
        << log.text();
}

}  // namespace
