// The per-user data folder lookup and the parsing of "reg query" output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/os/paths.hpp"
#include "platform/os/process.hpp"
#include "platform/os/registry.hpp"

namespace {

void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

void unset_env(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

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
    set_env("LOCALAPPDATA", "/l");
    set_env("XDG_DATA_HOME", "/x");
    set_env("HOME", "/h");
    EXPECT_EQ(platform::os::local_data_dir(), std::filesystem::path("/l"));
#ifdef _WIN32
    // Without LOCALAPPDATA the known folder of the user's local application data.
    unset_env("LOCALAPPDATA");
    const auto known = platform::os::local_data_dir();
    ASSERT_TRUE(known);
    EXPECT_TRUE(known->is_absolute());
    EXPECT_TRUE(std::filesystem::is_directory(*known));
    EXPECT_EQ(known->filename(), "Local");
    EXPECT_EQ(known->parent_path().filename(), "AppData");
#else
    set_env("LOCALAPPDATA", "");  // empty counts as unset
    EXPECT_EQ(platform::os::local_data_dir(), std::filesystem::path("/x"));
    unset_env("XDG_DATA_HOME");
    EXPECT_EQ(platform::os::local_data_dir(), std::filesystem::path("/h/.local/share"));
    unset_env("HOME");
    unset_env("LOCALAPPDATA");
    EXPECT_EQ(platform::os::local_data_dir(), std::nullopt);
#endif
    for (const auto& s : saved) {
        if (s.value) set_env(s.name, s.value->c_str());
        else unset_env(s.name);
    }
    auto exe = platform::os::executable_dir();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(std::filesystem::is_directory(*exe));
}

TEST(Process, OwnFileAndArguments) {
    auto exe = platform::os::current_exe();
    ASSERT_TRUE(exe.ok());
    EXPECT_TRUE(exe->is_absolute());
    EXPECT_EQ(exe->stem(), "platform_os_tests");
    // gtest keeps the command line it was started with.
    auto argv = ::testing::internal::GetArgvs();
    ASSERT_FALSE(argv.empty());
    argv.erase(argv.begin());
    EXPECT_EQ(platform::os::own_arguments(), argv);
}

#ifdef _WIN32
// Variables hold UTF-16 on Windows: a folder named outside the ANSI code page comes back whole.
TEST(OsPaths, VariablesAreReadAsUnicode) {
    const std::wstring folder = L"C:\\Daten\\\u0141\u00f3d\u017a \u65e5\u672c";
    const auto saved = platform::os::env_var("LOCALAPPDATA");
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", folder.c_str()));
    const auto got = platform::os::local_data_dir();
    const auto text = platform::os::env_var("LOCALAPPDATA");
    SetEnvironmentVariableW(L"LOCALAPPDATA", saved ? std::filesystem::path(std::u8string(saved->begin(), saved->end())).c_str() : nullptr);
    EXPECT_EQ(got, std::filesystem::path(folder));
    const std::u8string expected = u8"C:\\Daten\\Łódź 日本";
    EXPECT_EQ(text, std::string(expected.begin(), expected.end()));
}

// The registry read goes through the system's "reg" tool: a value written with "reg add" reads
// back, trimmed; a missing value or key reads as none.
TEST(OsRegistry, ReadsStringValuesThroughReg) {
    wchar_t system_dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system_dir, MAX_PATH);
    ASSERT_GT(n, 0u);
    const std::filesystem::path reg = std::filesystem::path(system_dir) / L"reg.exe";
    const std::string key = "HKCU\\Software\\Kelvoru Vakle Test " + std::to_string(GetCurrentProcessId());
    auto added = platform::os::run_for_output(
        reg, {"add", key, "/v", "InstallPath", "/t", "REG_SZ", "/d", "C:\\Games\\World of Warcraft\\_retail_", "/f"});
    ASSERT_TRUE(added.ok());
    ASSERT_EQ(added->exit_code, 0) << added->output;
    EXPECT_EQ(platform::os::registry_string(key, "InstallPath"), "C:\\Games\\World of Warcraft\\_retail_");
    EXPECT_EQ(platform::os::registry_string(key, "NoSuchValue"), std::nullopt);
    EXPECT_EQ(platform::os::registry_string(key + "\\NoSuchKey", "InstallPath"), std::nullopt);
    EXPECT_EQ(platform::os::registry_string(key, "Install\"Path"), std::nullopt);
    auto removed = platform::os::run_for_output(reg, {"delete", key, "/f"});
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(removed->exit_code, 0);
    EXPECT_EQ(platform::os::registry_string(key, "InstallPath"), std::nullopt);
}
#endif

}  // namespace
