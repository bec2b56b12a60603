/*
 * Checks how settings live on disk: loading falls back to defaults when the file is missing or
 * refused, and saving either replaces the record or leaves the old file and reports why. The tests
 * compare whole records, file text, captured log lines and folder listings. Two pieces of state
 * outlive a single save, the flush hook and the kept reason for a failed save, so the fixture
 * clears both.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/os/files.hpp"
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

// A record that differs from Settings{}, which the tests use as the old state. The second muted
// entry is 2^64 - 1, the largest unsigned 64-bit value, so a detour through a signed or floating
// type would show. 0.25 is exact in binary, so master can be compared for equality after the round
// trip.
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

class ShellSettings : public support::workdir::IsolatedFolder {
protected:
    void SetUp() override {
        IsolatedFolder::SetUp();
        forget_unsaved_reason();
    }
    // The hook goes first because a test's lambda may refer to locals that are gone once the body
    // returns, also when an ASSERT ends it early. A later save would still call it.
    void TearDown() override {
        platform::os::set_flush_hook({});
        forget_unsaved_reason();
        IsolatedFolder::TearDown();
    }
};

// Runs `body` on a thread of its own that, like a player's own account, is held back by file
// permissions: for root the thread drops the capabilities that override them.
template <class Body>
void as_the_files_owner(Body body) {
    std::thread([&] {
#ifdef __linux__
        if (::geteuid() == 0) {
            // The pid 0 means the calling thread, and version 3 of this interface splits each set
            // into two 32-bit words, hence two data elements.
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2]{};
            // Reading the present sets first lets the write below clear two bits and hand the rest
            // back unchanged. A failed ASSERT returns from this lambda alone, skipping body, and
            // the caller carries on.
            ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
            // The number picks word and bit: CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is 2,
            // so word 0 loses bits 1 and 2. The kernel checks the effective set, so the permitted
            // one can stay.
            for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
            ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
        }
#endif
        body();
    }).join();
}

// directory_iterator gives entries in no set order, so the names are sorted to compare with a
// fixed list. A folder that does not exist makes it throw.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
    EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"vakle-settings.toml"}) << "no temporary left";

    Settings next = changed();
    next.board = "dunkelmond";
    save_settings_to(path, next);
    EXPECT_EQ(load_settings_from(path), next);
}

TEST_F(ShellSettings, UnreadableFileGivesDefaultsSilentlyAndIsKeptOnceAsBad) {
    // The last entry is valid TOML, a good key and a long comment. Its 9 bytes of first line, the
    // hash sign, SETTINGS_FILE_LIMIT x's and a newline come to 11 bytes over the limit, so its
    // size alone refuses it.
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

        // The save, not the load, sets the refused text aside: the .bad file is checked after this
        // call.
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

// The save goes through a temporary beside the file, flushed to the disk before it replaces the
// file: a flush that fails leaves the old file and says so.
TEST_F(ShellSettings, TheSaveIsFlushedBeforeItReplacesTheFile) {
    vakle::testing::TempDir dir;
    const fs::path path = dir.path() / "vakle-settings.toml";
    save_settings_to(path, Settings{});
    std::vector<fs::path> flushed;
    // The hook runs in the middle of the save, when the temporary already holds the complete new
    // text and path still loads as the old record. An empty error_code reports success and lets
    // the save go on.
    platform::os::set_flush_hook([&](const fs::path& temporary) {
        flushed.push_back(temporary);
        EXPECT_EQ(read_file(temporary), files::write_settings(changed()));
        EXPECT_EQ(load_settings_from(path), Settings{}) << "the file is replaced only after the flush";
        return std::error_code{};
    });
    EXPECT_EQ(save_settings_to(path, changed()), std::nullopt);
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].parent_path(), dir.path());
    EXPECT_EQ(load_settings_from(path), changed());

    platform::os::set_flush_hook([](const fs::path&) { return std::make_error_code(std::errc::io_error); });
    vakle::testing::CaptureLog log;
    Settings later = changed();
    later.seat = 1;
    // The failure shows in the returned error and in one log line, while the old record stays and
    // no temporary is left in the folder.
    const auto failed = save_settings_to(path, later);
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(*failed == std::errc::io_error) << failed->message();
    EXPECT_EQ(log.text(), "settings: not saved (" + std::make_error_code(std::errc::io_error).message() + ")\n");
    EXPECT_EQ(load_settings_from(path), changed());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"vakle-settings.toml"});
}

// Two copies of the game saving at once (as two seats of one online match do when the board
// switches): every file a reader meets in between reads, as one copy's record or the other's.
TEST_F(ShellSettings, TwoWritersAtOnceNeverTearTheFile) {
    vakle::testing::TempDir dir;
    const fs::path path = dir.path() / "vakle-settings.toml";
    Settings other;
    other.board = "sturmwind-hafen";
    other.muted = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The file has to exist before the reader starts, or its first read could find nothing.
    save_settings_to(path, other);
    vakle::testing::CaptureLog log;
    std::atomic<bool> writing{true};
    const auto writer = [&](const Settings& record) {
        for (int i = 0; i < 1500; ++i) save_settings_to(path, record);
    };
    std::thread first(writer, changed());
    std::thread second(writer, other);
    int torn = 0;
    int reads = 0;
    std::thread reader([&] {
        while (writing.load()) {
            // Parses the raw text, because load_settings_from would hide a broken file behind
            // defaults. ok() is tested first so that a failed parse is not dereferenced.
            const auto record = files::read_settings(read_file(path));
            ++reads;
            if (!record.ok() || (*record != changed() && *record != other)) ++torn;
        }
    });
    first.join();
    second.join();
    // Cleared after both writers are joined, so the reader does not stop while saves are still
    // going on. The check on reads catches a run in which it never got a turn.
    writing = false;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(log.text(), "") << "no save failed";
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"vakle-settings.toml"});
}

// A settings file that is there but does not open (its owner may not read it) is no missing file:
// the defaults are used, and the save declines to replace the player's file, saying why.
TEST_F(ShellSettings, AFileThatDoesNotOpenIsNotTakenAsMissing) {
    vakle::testing::TempDir dir;
    const fs::path path = dir.path() / "vakle-settings.toml";
    const std::string players = "master = 0.3\nboard = \"sturmwind\"\n";
    write_file(path, players);
    fs::permissions(path, fs::perms::owner_write);
    // Carried out of the body so that the ASSERT below ends the test itself and not just the
    // lambda.
    std::string logged;
    std::optional<std::error_code> failed;
    as_the_files_owner([&] {
        vakle::testing::CaptureLog log;
        EXPECT_EQ(load_settings_from(path), Settings{});
        failed = save_settings_to(path, changed());
        logged = log.text();
    });
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(path), players) << "the player's file is left as it is";
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(*failed == std::errc::permission_denied) << failed->message();
    EXPECT_EQ(logged, "settings: not saved (Permission denied)\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"vakle-settings.toml"});
    // Readable again, it is read.
    EXPECT_EQ(load_settings_from(path).master, 0.3f);
}

// A minigame level out of range reads as normal wherever the settings are used.
TEST_F(ShellSettings, AMinigameLevelOutOfRangeIsNormal) {
    vakle::testing::TempDir dir;
    const fs::path path = dir.path() / "vakle-settings.toml";
    // 0 to 2 are kept and the rest become 1. The last is 2^64 - 1, which still fits an unsigned
    // 64-bit number, so the level's range refuses it and not the type. seat must survive: a bad
    // level does not discard the whole file as a bad seat does.
    const std::pair<const char*, std::size_t> cases[] = {
        {"0", 0}, {"1", 1}, {"2", 2}, {"3", 1}, {"5", 1}, {"18446744073709551615", 1}};
    for (const auto& [written, level] : cases) {
        write_file(path, std::string("minigames = ") + written + "\nseat = 2\n");
        const Settings loaded = load_settings_from(path);
        EXPECT_EQ(loaded.minigames, level) << written;
        EXPECT_EQ(loaded.seat, 2u) << written;
    }
}

// The run's first failed save is kept for the screen, and handed out once.
TEST_F(ShellSettings, TheFirstFailedSaveIsKeptForTheScreenOnce) {
    vakle::testing::TempDir dir;
    const fs::path path = dir.path() / "vakle-settings.toml";
    save_settings_to(path, Settings{});
    EXPECT_EQ(take_unsaved_reason(), std::nullopt);
    fs::permissions(path, fs::perms::owner_read);
    vakle::testing::CaptureLog log;
    save_settings_to(path, changed());
    // A second failure of another kind, as a file has taken the folder's name. The reason taken
    // below must still be the first one.
    write_file(dir.path() / "saves", "a file where the folder should be");
    save_settings_to(dir.path() / "saves" / "vakle-settings.toml", changed());
    const auto kept = take_unsaved_reason();
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(*kept == std::errc::permission_denied) << kept->message();
    EXPECT_EQ(take_unsaved_reason(), std::nullopt);
    // path is still read-only, so this save fails as well, but the reason was already handed out
    // and no new one is kept.
    save_settings_to(path, changed());
    EXPECT_EQ(take_unsaved_reason(), std::nullopt) << "once a run";
}

TEST_F(ShellSettings, FileMendedBeforeTheSaveIsNotKeptAsBad) {
    vakle::testing::TempDir dir;
    const fs::path path = dir.path() / "vakle-settings.toml";
    write_file(path, "master = oops\n");
    EXPECT_EQ(load_settings_from(path), Settings{});
    // What counts is the text found when saving, not the earlier refused load: the file is valid
    // by now, so no .bad copy is made.
    write_file(path, "seat = 2\n");
    save_settings_to(path, changed());
    EXPECT_FALSE(fs::exists(dir.path() / "vakle-settings.toml.bad"));
    EXPECT_EQ(load_settings_from(path), changed());
}

TEST_F(ShellSettings, ReadOnlyFileIsNotReplaced) {
    vakle::testing::TempDir dir;
    const fs::path path = dir.path() / "vakle-settings.toml";
    save_settings_to(path, Settings{});
    // On POSIX, renaming over a file asks for write permission on the folder and not on the file,
    // so the folder alone would allow the replacement. The save has to honour the read-only mark
    // itself.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    vakle::testing::CaptureLog log;
    save_settings_to(path, changed());
    save_settings_to(path, changed());
    // Each failed save logs its line, unlike the reason for the screen, which is kept once.
    const std::string line = "settings: not saved (Permission denied)\n";
    EXPECT_EQ(log.text(), line + line);
    EXPECT_EQ(load_settings_from(path), Settings{});
}

TEST_F(ShellSettings, FolderThatCannotBeMadeIsAWarning) {
    vakle::testing::TempDir dir;
    write_file(dir.path() / "saves", "a file where the folder should be");
    vakle::testing::CaptureLog log;
    save_settings_to(dir.path() / "saves" / "vakle-settings.toml", changed());
    // rfind from position 0 can match at the start alone, so 0 means the log begins with this
    // prefix. The reason after it is left open.
    EXPECT_EQ(log.text().rfind("settings: not saved (", 0), 0u) << log.text();
}

}  // namespace
}  // namespace vakle::settings
