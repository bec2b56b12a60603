/*
 * Checks the files the updater keeps beside the program: how their paths are built, how the trial
 * record is written and read, and when a start clears a partial download. side_files derives the
 * paths from the program's path, write_state stores a State at the update path by way of a
 * temporary file, and read_state returns it or nothing. The tests that touch the disk work in
 * their own TempDir, so none depends on what another left. The last one runs check_start with a
 * fake clock over files it has laid out itself.
 */
#include "test_files.hpp"

using namespace update_test;
using quorvex_update::State;

// The suffix is appended, it does not replace the extension: game.exe becomes game.exe.old, not
// game.old.
TEST(SideFiles, SuffixFollowsTheWholeFileName) {
    auto f = quorvex_update::side_files("/games/vakle/game.exe");
    EXPECT_EQ(f.program, fs::path("/games/vakle/game.exe"));
    EXPECT_EQ(f.download, fs::path("/games/vakle/game.exe.download"));
    EXPECT_EQ(f.old, fs::path("/games/vakle/game.exe.old"));
    EXPECT_EQ(f.bad, fs::path("/games/vakle/game.exe.bad"));
    EXPECT_EQ(f.update, fs::path("/games/vakle/game.exe.update"));
    EXPECT_EQ(f.lock, fs::path("/games/vakle/game.exe.lock"));
    EXPECT_EQ(f.skip, fs::path("/games/vakle/game.exe.skip"));
    EXPECT_EQ(f.came_back, fs::path("/games/vakle/game.exe.came-back"));
}

TEST(StateRecord, WritesCompactJsonAndReadsItBack) {
    TempDir dir;
    auto files = quorvex_update::side_files(dir.path() / "game.exe");
    State s{1794862063, 1794900000, "1.1.0", {"Zweite \"Zeile\"", "ä\tb", "c\\d"}, 2};
    // Compared byte for byte, so the key order, the missing spaces and the empty list written as
    // [] are all part of the format.
    EXPECT_EQ(quorvex_update::state_json(State{1, 2, "v", {}, 0}),
              R"({"from":1,"to":2,"version":"v","notes":[],"tries":0})");
    ASSERT_TRUE(quorvex_update::write_state(files, s).ok());
    EXPECT_EQ(slurp(files.update),
              R"({"from":1794862063,"to":1794900000,"version":"1.1.0","notes":["Zweite \"Zeile\"","ä\tb","c\\d"],"tries":2})");
    // Read back, the notes keep the release's rules: the line with a tab is left out.
    auto back = quorvex_update::read_state(files.update);
    ASSERT_TRUE(back.has_value());
    State kept = s;
    kept.notes = {"Zweite \"Zeile\"", "c\\d"};
    EXPECT_EQ(*back, kept);
    EXPECT_FALSE(fs::exists(quorvex_update::state_temp_path(files)));

    // Rewriting replaces the record whole.
    s.tries = 3;
    // Without notes the second record is shorter than the first. Bytes left from an overwrite in
    // place would follow the closing brace, and read_state refuses trailing text.
    s.notes.clear();
    ASSERT_TRUE(quorvex_update::write_state(files, s).ok());
    EXPECT_EQ(quorvex_update::read_state(files.update), s);
}

TEST(StateRecord, ReadingRules) {
    TempDir dir;
    auto path = dir.path() / "game.exe.update";
    // Key order is free, unknown keys are ignored, a plain array in field order is accepted and
    // notes may be absent. A missing tries, a repeated key, text after the record or a cut record
    // make it unreadable. 4294967296 is 2^32, one more than a 32-bit count holds.
    struct Case {
        const char* text;
        bool reads;
    } cases[] = {
        {R"({"from":1,"to":2,"version":"v","tries":0})", true},
        {R"({"tries":1,"version":"v","to":2,"from":1,"extra":{"a":[]}})", true},
        {R"([1,2,"v",["n"],0])", true},
        {R"({"from":1,"to":2,"version":"v","notes":[]})", false},
        {R"({"from":1,"to":2,"version":"v","tries":0}{"from":1,"to":2,"version":"v","tries":0})", false},
        {R"({"from":1,"to":2,"version":"v","tries":0} x)", false},
        {R"({"from":1,"to":2,"version":"v","tries":4294967296})", false},
        {R"({"from":1,"to":2,"version":"v","tries":0,"tries":1})", false},
        {R"({"from":1,"to":2,"version":"v","tr)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        write(path, c.text);
        EXPECT_EQ(quorvex_update::read_state(path).has_value(), c.reads) << c.text;
    }
    write(path, R"({"from":1,"to":2,"version":"v","tries":0})");
    auto s = quorvex_update::read_state(path);
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->notes.empty());
    EXPECT_FALSE(quorvex_update::read_state(dir.path() / "missing").has_value());
}

TEST(StateRecord, FailedWriteKeepsThePreviousRecord) {
    TempDir dir;
    auto files = quorvex_update::side_files(dir.path() / "game.exe");
    State first{1, 2, "2.0", {}, 1};
    ASSERT_TRUE(quorvex_update::write_state(files, first).ok());
    // The temporary file cannot be created: a folder with content stands in its place.
    fs::create_directories(quorvex_update::state_temp_path(files) / "x");
    // The temporary file comes first, so the failure happens before the real record is touched:
    // the read below finds tries 1, not 2.
    auto w = quorvex_update::write_state(files, State{1, 2, "2.0", {}, 2});
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(quorvex_update::read_state(files.update), first);
}

// A ".lock" counts as young between 0 and 1200 s old (by its last-write time); the start check
// keeps the download only then.
TEST(StartCheckLock, YoungLockKeepsTheDownload) {
    TempDir dir;
    LogCapture logs;
    FakeClock clock;
    auto files = quorvex_update::side_files(dir.path() / "game.exe");
    struct Case {
        // How far back the lock's last-write time is set. A negative age puts it in the future,
        // which does not count as young.
        std::chrono::seconds lock_age;
        bool lock;
        bool keeps;
    } cases[] = {
        {600s, true, true},
        {1300s, true, false},
        {-600s, true, false},
        {0s, false, false},
    };
    for (const auto& c : cases) {
        write(files.download, "partial");
        // Clears the lock of the round before, otherwise the case without a lock would find one.
        quorvex_update::remove_quietly(files.lock);
        if (c.lock) {
            write(files.lock, "");
            age_file(files.lock, c.lock_age);
        }
        EXPECT_EQ(quorvex_update::check_start(files, 1794862063, quorvex_update::StartRole::Player, clock),
                  quorvex_update::StartOutcome(quorvex_update::StartOutcome::Nothing{}));
        EXPECT_EQ(fs::exists(files.download), c.keeps) << c.lock_age.count();
    }
}
