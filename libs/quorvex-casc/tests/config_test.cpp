// Settings resolution, the data folder, install folder checks and storing the install folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "quorvex_casc/config.hpp"
#include "support/workdir.hpp"

namespace {

namespace fs = std::filesystem;
namespace cfg = quorvex_casc::config;

// Binary mode keeps line endings as stored, which the exact comparisons need. A file that cannot
// be opened reads as an empty string.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces an existing file, so one test can try several settings in turn. The temporary stream
// closes at the end of its statement, so the content is written out before the next line loads it.
void write(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

// Runs inside a temporary working folder with the settings environment cleared.
class CascConfig : public support::workdir::IsolatedFolder {
protected:
    void SetUp() override {
        IsolatedFolder::SetUp();
        for (const char* v : {"WOW_DIR", "QUORVEX_PRODUCT", "QUORVEX_LOCALE"}) unsetenv(v);
    }
    // Clears the variables again because a test may set them and they belong to the whole process;
    // a failed ASSERT leaves the test body early but still gets here.
    void TearDown() override {
        for (const char* v : {"WOW_DIR", "QUORVEX_PRODUCT", "QUORVEX_LOCALE"}) unsetenv(v);
        IsolatedFolder::TearDown();
    }
    const fs::path& root() const { return folder(); }
};

TEST_F(CascConfig, LoadsFromAncestorWithDefaultsAndOverrides) {
    write(root() / "quorvex.toml", "wow_dir = \"wow/_retail_\"\nlocale = \"deDE\"\nkey_file = \"/abs/keys.txt\"\n");
    fs::create_directories(root() / "a" / "b");
    // Loading starts two folders below the settings file. The paths expected next are under
    // root(), so relative values are joined to the folder of the file and not to the working
    // folder.
    fs::current_path(root() / "a" / "b");
    auto c = cfg::Config::load();
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->settings_file, root() / "quorvex.toml");
    EXPECT_EQ(c->wow_dir, root() / "wow/_retail_");
    EXPECT_EQ(c->locale, "deDE");
    EXPECT_EQ(c->product, std::nullopt);
    EXPECT_EQ(c->key_file, fs::path("/abs/keys.txt"));
    // This path and the two after it are not in the file; they are defaults, placed beside it as
    // well.
    EXPECT_EQ(c->listfile, root() / "community-listfile.csv");
    EXPECT_EQ(c->dbd_dir, root() / "dbd");
    EXPECT_EQ(c->cache_dir, root() / "cache");
    auto o = c->storage_options();
    EXPECT_EQ(o.wow_dir, c->wow_dir);
    EXPECT_EQ(o.locale, "deDE");
    EXPECT_EQ(o.key_file, c->key_file);

    // The file is still in place, so these values must win over wow_dir and locale from it and
    // fill in the product it leaves out.
    setenv("WOW_DIR", "/elsewhere", 1);
    setenv("QUORVEX_PRODUCT", "wowt", 1);
    setenv("QUORVEX_LOCALE", "frFR", 1);
    auto e = cfg::Config::load();
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(e->wow_dir, fs::path("/elsewhere"));
    EXPECT_EQ(e->product, "wowt");
    EXPECT_EQ(e->locale, "frFR");
}

TEST_F(CascConfig, ShippedExampleLoads) {
    fs::copy_file(QUORVEX_EXAMPLE_SETTINGS, root() / "quorvex.toml");
    auto c = cfg::Config::load();
    ASSERT_TRUE(c) << c.error();
    // A path with a drive letter is absolute only on Windows. Elsewhere it counts as relative and
    // is joined to the settings folder, so the expected value is chosen at run time.
    EXPECT_EQ(c->wow_dir, fs::path("C:/Program Files (x86)/World of Warcraft/_retail_").is_absolute()
                              ? fs::path("C:/Program Files (x86)/World of Warcraft/_retail_")
                              : root() / "C:/Program Files (x86)/World of Warcraft/_retail_");
    EXPECT_EQ(c->listfile, root() / "community-listfile.csv");
    EXPECT_EQ(c->dbd_dir, root() / "dbd");
    EXPECT_EQ(c->cache_dir, root() / "cache");
    EXPECT_EQ(c->product, std::nullopt);
    EXPECT_EQ(c->key_file, std::nullopt);
}

TEST_F(CascConfig, ErrorsOfTheSettingsFile) {
    // A file that parses but lacks wow_dir is a different kind of error from one with a wrong type
    // or broken syntax, so callers can tell "not set up yet" from "damaged".
    write(root() / "quorvex.toml", "listfile = \"x.csv\"\n");
    auto missing = cfg::Config::load();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, quorvex_casc::ErrorKind::NotConfigured);
    EXPECT_TRUE(missing.error().text().starts_with(
        "WoW path not configured: set the WOW_DIR environment variable or `wow_dir` in "))
        << missing.error();
    EXPECT_NE(missing.error().text().find("quorvex.toml"), std::string::npos);

    write(root() / "quorvex.toml", "wow_dir = 3\n");
    auto typed = cfg::Config::load();
    ASSERT_FALSE(typed);
    EXPECT_EQ(typed.error().kind, quorvex_casc::ErrorKind::Settings);

    write(root() / "quorvex.toml", "wow_dir = \"unterminated\n");
    auto broken = cfg::Config::load();
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, quorvex_casc::ErrorKind::Settings);
}

TEST_F(CascConfig, AppDirFollowsTheSettingsFile) {
    write(root() / "quorvex.toml", "wow_dir = \"w\"\n");
    EXPECT_EQ(cfg::app_dir("KelvoruVakleRodo"), root());
    fs::remove(root() / "quorvex.toml");
    // The search also climbs through parent folders, so this stops the test early if a settings
    // file above the temporary folder would be picked up instead of the fallback.
    ASSERT_FALSE(cfg::find_settings_file().has_value());
    const char* keep = std::getenv("LOCALAPPDATA");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards keep
    // only tells whether the variable was set.
    std::string saved = keep ? keep : "";
    setenv("LOCALAPPDATA", (root() / "local").c_str(), 1);
    EXPECT_EQ(cfg::app_dir("KelvoruVakleRodo"), root() / "local" / "KelvoruVakleRodo");
    // Asking for the folder must not create it.
    EXPECT_FALSE(fs::exists(root() / "local"));

    // load_for falls back to the application's own settings file.
    write(root() / "local" / "KelvoruVakleRodo" / "quorvex.toml", "wow_dir = \"game\"\n");
    auto c = cfg::Config::load_for("KelvoruVakleRodo");
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->wow_dir, root() / "local" / "KelvoruVakleRodo" / "game");
    if (keep) setenv("LOCALAPPDATA", saved.c_str(), 1);
    else unsetenv("LOCALAPPDATA");
}

TEST_F(CascConfig, RetailDirAcceptsTopAndProductFolders) {
    write(root() / "WoW" / ".build.info", "x\n");
    fs::create_directories(root() / "WoW" / "_retail_");
    // Has the marker file of an installation but no _retail_ folder, so there is nothing to
    // return; Other has neither.
    write(root() / "Bare" / ".build.info", "x\n");
    fs::create_directories(root() / "Other");
    EXPECT_EQ(cfg::retail_dir(root() / "WoW"), root() / "WoW" / "_retail_");
    EXPECT_EQ(cfg::retail_dir(root() / "WoW" / "_retail_"), root() / "WoW" / "_retail_");
    EXPECT_EQ(cfg::retail_dir(root() / "Bare"), std::nullopt);
    EXPECT_EQ(cfg::retail_dir(root() / "Other"), std::nullopt);
    EXPECT_EQ(cfg::find_install_in_registry(), std::nullopt);
}

TEST_F(CascConfig, SaveWowDirKeepsOtherLines) {
    // The key occurs twice, and only the one before any table header is the setting. The one under
    // [extra] must survive untouched.
    const std::string before =
        "# my settings\nlocale = \"deDE\"\nwow_dir = \"old\"  # comment kept\n\n[extra]\nwow_dir = \"not me\"\n";
    write(root() / "quorvex.toml", before);
    auto saved = cfg::save_wow_dir("KelvoruVakleRodo", "C:\\Games\\World of Warcraft\\_retail_");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, root() / "quorvex.toml");
    // The old line is replaced whole, together with its trailing comment, and each backslash is
    // doubled as a TOML basic string requires. Loading the file afterwards shows that the escaped
    // path reads back as given.
    EXPECT_EQ(read(*saved),
              "# my settings\nlocale = \"deDE\"\nwow_dir = \"C:\\\\Games\\\\World of Warcraft\\\\_retail_\"\n\n"
              "[extra]\nwow_dir = \"not me\"\n");
    auto c = cfg::Config::load();
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->wow_dir, fs::path("C:\\Games\\World of Warcraft\\_retail_").is_absolute()
                              ? fs::path("C:\\Games\\World of Warcraft\\_retail_")
                              : root() / "C:\\Games\\World of Warcraft\\_retail_");

    // Added before the first table when the key is missing.
    write(root() / "quorvex.toml", "locale = \"enUS\"\n[t]\nx = 1\n");
    ASSERT_TRUE(cfg::save_wow_dir("KelvoruVakleRodo", "/games/wow"));
    // A line appended at the end would belong to [t] and become t.wow_dir, which is why the
    // position matters here.
    EXPECT_EQ(read(root() / "quorvex.toml"), "locale = \"enUS\"\nwow_dir = \"/games/wow\"\n[t]\nx = 1\n");
}

}  // namespace
