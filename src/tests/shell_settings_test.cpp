#include <gtest/gtest.h>

#include "quorvex_casc/config.hpp"
#include "common/settings.hpp"
#include "common/text_file.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "support/workdir.hpp"

namespace vakle::settings {
namespace {

namespace fs = std::filesystem;
using vakle::testing::read_file;
using vakle::testing::write_file;

Settings changed() {
    Settings s;
    s.master = 0.25f;
    s.fullscreen = false;
    s.pace = 2;
    s.board = "sturmwind";
    s.news_read = 1794862063;
    s.muted = {7, 18446744073709551615ull};
    s.seat = 3;
    s.language = "en";
    return s;
}

class ShellSettings : public support::workdir::IsolatedFolder {};

TEST_F(ShellSettings, PathInTheDataFolder) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string());
    const fs::path path = settings_path();
    EXPECT_EQ(path, quorvex_casc::config::app_dir("KelvoruVakleRodo") / "saves" / "vakle-settings.toml");
    // Without a quorvex.toml on the search path the data folder is the local one joined with the name.
    EXPECT_EQ(path, dir.path() / "KelvoruVakleRodo" / "saves" / "vakle-settings.toml");
}

TEST_F(ShellSettings, MissingFileGivesDefaultsAndCreatesNothing) {
    vakle::testing::TempDir dir;
    const fs::path path = dir.path() / "saves" / "vakle-settings.toml";
    vakle::testing::CaptureLog log;
    EXPECT_EQ(load_settings_from(path), Settings{});
    EXPECT_FALSE(fs::exists(dir.path() / "saves"));
    EXPECT_EQ(log.text(), "");
}

TEST_F(ShellSettings, SaveCreatesTheFolderAndRoundTrips) {
    vakle::testing::TempDir dir;
    const fs::path path = dir.path() / "saves" / "vakle-settings.toml";
    save_settings_to(path, changed());
    EXPECT_EQ(load_settings_from(path), changed());
    const std::string text = read_file(path);
    EXPECT_EQ(text, files::write_settings(changed()));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 14);  // every key, whole
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
    EXPECT_FALSE(fs::exists(path.string() + ".bad"));

    Settings next = changed();
    next.board = "dunkelmond";
    save_settings_to(path, next);
    EXPECT_EQ(load_settings_from(path), next);
}

TEST_F(ShellSettings, UnreadableFileGivesDefaultsSilentlyAndIsKeptOnceAsBad) {
    const std::string broken[] = {
        "master = \n",                 // syntax
        "pace = \"fast\"\n",           // wrong type
        "seat = -1\n",                 // out of range
        "board = \"\xff\"\n",          // not UTF-8
        "seat = 2\n#" + std::string(SETTINGS_FILE_LIMIT, 'x') + "\n",  // larger than any honest one
    };
    for (const auto& text : broken) {
        vakle::testing::TempDir dir;
        const fs::path path = dir.path() / "vakle-settings.toml";
        const fs::path bad = dir.path() / "vakle-settings.toml.bad";
        write_file(path, text);
        vakle::testing::CaptureLog log;
        EXPECT_EQ(load_settings_from(path), Settings{}) << text;
        EXPECT_EQ(read_file(path), text) << "loading leaves the file alone";

        save_settings_to(path, changed());
        EXPECT_EQ(log.text(), "") << text;
        EXPECT_EQ(read_file(bad), text) << "the refused file is kept beside the new one";
        EXPECT_EQ(load_settings_from(path), changed());

        // Once: later saves leave the kept copy alone.
        Settings later = changed();
        later.seat = 1;
        save_settings_to(path, later);
        EXPECT_EQ(read_file(bad), text);
        EXPECT_EQ(load_settings_from(path), later);
    }
}

TEST_F(ShellSettings, FileMendedBeforeTheSaveIsNotKeptAsBad) {
    vakle::testing::TempDir dir;
    const fs::path path = dir.path() / "vakle-settings.toml";
    write_file(path, "master = oops\n");
    EXPECT_EQ(load_settings_from(path), Settings{});
    write_file(path, "seat = 2\n");
    save_settings_to(path, changed());
    EXPECT_FALSE(fs::exists(dir.path() / "vakle-settings.toml.bad"));
    EXPECT_EQ(load_settings_from(path), changed());
}

TEST_F(ShellSettings, ReadOnlyFileIsNotReplaced) {
    vakle::testing::TempDir dir;
    const fs::path path = dir.path() / "vakle-settings.toml";
    save_settings_to(path, Settings{});
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    vakle::testing::CaptureLog log;
    save_settings_to(path, changed());
    save_settings_to(path, changed());
    const std::string line = "settings: not saved (Permission denied)\n";
    EXPECT_EQ(log.text(), line + line);
    EXPECT_EQ(load_settings_from(path), Settings{});
}

TEST_F(ShellSettings, FolderThatCannotBeMadeIsAWarning) {
    vakle::testing::TempDir dir;
    write_file(dir.path() / "saves", "a file where the folder should be");
    vakle::testing::CaptureLog log;
    save_settings_to(dir.path() / "saves" / "vakle-settings.toml", changed());
    EXPECT_EQ(log.text().rfind("settings: not saved (", 0), 0u) << log.text();
}

}  // namespace
}  // namespace vakle::settings
