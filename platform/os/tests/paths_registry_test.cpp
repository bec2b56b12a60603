// The per-user data folder lookup and the parsing of "reg query" output.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/paths.hpp"
#include "platform/os/registry.hpp"

namespace {

TEST(OsRegistry, ParsesRegSzValues) {
    const char* out =
        "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\World of Warcraft\r\n"
        "    InstallPath    REG_SZ    C:\\Program Files (x86)\\World of Warcraft\\_retail_\\  \r\n\r\n";
    EXPECT_EQ(platform::os::parse_reg_sz(out), "C:\\Program Files (x86)\\World of Warcraft\\_retail_\\");
    EXPECT_EQ(platform::os::parse_reg_sz("ERROR: The system was unable to find the specified registry key or value.\r\n"),
              std::nullopt);
    EXPECT_EQ(platform::os::parse_reg_sz("    Path    REG_EXPAND_SZ    %ProgramFiles%\r\n"), std::nullopt);
    EXPECT_EQ(platform::os::parse_reg_sz("    Path    REG_SZ    \r\n"), std::nullopt);
#ifndef _WIN32
    EXPECT_EQ(platform::os::registry_string("HKLM\\SOFTWARE\\Anything", "Value"), std::nullopt);
#endif
}

TEST(OsPaths, LocalDataFolderPrecedence) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* n : {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"}) {
        const char* v = std::getenv(n);
        saved.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
    }
    setenv("LOCALAPPDATA", "/l", 1);
    setenv("XDG_DATA_HOME", "/x", 1);
    setenv("HOME", "/h", 1);
    EXPECT_EQ(platform::os::local_data_dir(), std::filesystem::path("/l"));
    setenv("LOCALAPPDATA", "", 1);  // empty counts as unset
    EXPECT_EQ(platform::os::local_data_dir(), std::filesystem::path("/x"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::os::local_data_dir(), std::filesystem::path("/h/.local/share"));
    unsetenv("HOME");
    unsetenv("LOCALAPPDATA");
    EXPECT_EQ(platform::os::local_data_dir(), std::nullopt);
    for (const auto& s : saved) {
        if (s.value) setenv(s.name, s.value->c_str(), 1);
        else unsetenv(s.name);
    }
    auto exe = platform::os::executable_dir();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(std::filesystem::is_directory(*exe));
}

}  // namespace
