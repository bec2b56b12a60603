/*
 * Checks how GameData opens a storage and how table() finds, loads, caches and reports tables. The
 * tests build tables in memory, put them into a DataFixture, open it and compare results, error
 * texts and captured log lines. Loaded tables must be shared between look-ups and threads, while
 * failed look-ups must be tried afresh. Where a LogCapture is created matters: before open() it
 * sees the opening messages, after open() only those of the look-ups. The last test covers
 * OnceCell and the duration text on their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/data.hpp"

using namespace quorvex_data;
using support::data::DataFixture;
using support::data::LogCapture;
using support::data::write_file;
using support::db2::TableBuilder;
using support::db2::Type;

namespace {

// Two rows with ids 1 and 2. Tests depend on the details: layout 0000ABCD shows up in the log
// line, and the third GameCoords value of row 2 is 6.
TableBuilder light_table() {
    TableBuilder b("Light", 0x0000ABCD);
    b.id().column("ContinentID", Type::Int, {.bits = 16}).column("GameCoords", Type::Float, {.array = 3});
    b.row(1, {0, support::db2::Value::floats({1, 2, 3})}).row(2, {1, support::db2::Value::floats({4, 5, 6})});
    return b;
}

// A listfile problem must not stop open(): all four cases open, and the trouble only shows when a
// table is looked up. The warning and the failed look-up are checked separately because an empty
// listfile gives the second without the first.
TEST(GameDataOpen, ListfileCases) {
    struct Case {
        const char* name;
        std::function<void(DataFixture&)> setup;
        bool warns;
        bool tables_found;
    };
    const std::vector<Case> cases = {
        {"written listfile", [](DataFixture&) {}, false, true},
        {"no listfile", [](DataFixture& f) { f.write_listfile = false; }, true, false},
        {"listfile is a folder",
         [](DataFixture& f) {
             // The path exists but cannot be read as a file; it has to be treated like a missing
             // listfile, with a warning and not an error.
             f.listfile_override = f.dir.path() / "folder.csv";
             std::filesystem::create_directories(f.listfile_override);
         },
         true, false},
        {"empty listfile",
         [](DataFixture& f) {
             // An empty file is a readable listfile, so no warning is due, yet Light still cannot
             // be found through it.
             f.listfile_override = f.dir.path() / "empty.csv";
             write_file(f.listfile_override, "");
         },
         false, false},
    };
    for (const auto& c : cases) {
        // Created before open() so that it catches the opening messages, and anew in each case so
        // that counts start from zero.
        LogCapture log;
        DataFixture fx;
        fx.add_table(light_table());
        c.setup(fx);
        auto data = fx.open();
        ASSERT_TRUE(data.ok()) << c.name << ": " << data.error();
        EXPECT_EQ(log.count_prefix("warning no listfile at "), c.warns ? 1u : 0u) << c.name << "\n" << log.joined();
        EXPECT_EQ(log.count_prefix("info game data ready in "), 1u) << c.name;
        auto t = (*data)->table("Light");
        EXPECT_EQ(t.ok(), c.tables_found) << c.name;
        if (!c.tables_found) {
            EXPECT_EQ(t.error().kind, ErrorKind::NotInListfile);
            EXPECT_EQ(t.error().to_string(),
                      "dbfilesclient/light.db2 not in the listfile - a listfile is needed to find DB2 files");
        }
    }
}

// A listfile that exists but has invalid content is an error, unlike a missing one. Both blocks
// expect the same error kind, so the text has to show which problem was reported.
TEST(GameDataOpen, Failures) {
    {
        DataFixture fx;
        fx.listfile_override = fx.dir.path() / "bad.csv";
        // The bytes FF and FE never occur in valid UTF-8, so decoding this line must fail.
        write_file(fx.listfile_override, "1;a\xFF\xFE.m2\n");
        auto cfg = fx.config();
        ASSERT_TRUE(cfg.ok()) << cfg.error();
        auto data = GameData::open(*cfg);
        ASSERT_FALSE(data.ok());
        EXPECT_EQ(data.error().kind, ErrorKind::Storage);
        EXPECT_EQ(data.error().to_string(),
                  fx.listfile_override.string() + ": I/O error: stream did not contain valid UTF-8");
    }
    {
        // The storage error wins even when the listfile is broken too.
        DataFixture fx;
        auto cfg_r = fx.config();
        ASSERT_TRUE(cfg_r.ok()) << cfg_r.error();
        auto cfg = *cfg_r;
        // Breaks the install path after the fixture has written a good storage, so two things are
        // wrong at once: the folder and, below, the listfile.
        cfg.wow_dir = fx.dir.path() / "nowhere";
        cfg.listfile = fx.dir.path() / "bad.csv";
        write_file(cfg.listfile, "\xFF");
        auto data = GameData::open(cfg);
        ASSERT_FALSE(data.ok());
        EXPECT_EQ(data.error().kind, ErrorKind::Storage);
        EXPECT_TRUE(data.error().to_string().starts_with("opening the install: ")) << data.error();
    }
}

TEST(TableCache, LoadsOnceAndShares) {
    DataFixture fx;
    fx.add_table(light_table());
    auto data = fx.open();
    ASSERT_TRUE(data.ok()) << data.error();
    // Starts after open(), so the single line expected below can only come from the look-ups.
    LogCapture log;
    auto a = (*data)->table("Light");
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ((*a)->len(), 2u);
    // row_index takes a row id while row takes a position: id 2 is the second row, whose
    // GameCoords are 4, 5, 6, and index 2 picks 6.
    EXPECT_EQ((*a)->row_index(2)->get_f32("GameCoords", 2), 6.0f);
    auto b = (*data)->table("Light");
    ASSERT_TRUE(b.ok());
    // Equal pointers show that the second look-up returned the same table and not an equal copy.
    EXPECT_EQ(a->get(), b->get());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << log.joined();
    EXPECT_TRUE(lines[0].starts_with("info Light: 2 rows, layout 0000ABCD (")) << lines[0];
    // The text between the parentheses is not compared; only the start and the closing one are
    // fixed.
    EXPECT_TRUE(lines[0].ends_with(")"));
    // Names are case-sensitive: "light" looks for light.dbd, which does not exist.
    auto c = (*data)->table("light");
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().kind, ErrorKind::MissingDefinition);
    // The table outlives its game data.
    std::shared_ptr<const quorvex_formats::db2::Table> keep = *a;
    // Drops the GameData reference held by the result. The table is kept alive by its own
    // shared_ptr, so reading row 0 must still work.
    data->reset();
    EXPECT_EQ(keep->row(0).get_int("ContinentID"), 0);
}

// Each table is broken at a different stage: no definition, a bad definition, a bad DB2 file, no
// stored data, or no listfile entry. Each must give its own error, again on a repeated call.
TEST(TableCache, ErrorsAreNotCached) {
    DataFixture fx;
    fx.add_table(light_table());
    TableBuilder broken_def("BrokenDef");
    broken_def.id().row(1, {});
    fx.add_db2("BrokenDef", broken_def.db2());
    // The DB2 file is sound; only the definition is bad, because 'bool' is not a known column
    // type.
    write_file(fx.dbd_dir() / "BrokenDef.dbd", "COLUMNS\nbool X\n");
    TableBuilder bad_db2("BadDb2");
    bad_db2.id().column("V", Type::Int).row(1, {1});
    write_file(fx.dbd_dir() / "BadDb2.dbd", bad_db2.dbd());
    // Four bytes are enough, since the magic is checked first and WDC4 is not the expected WDC5.
    fx.add_db2("BadDb2", {'W', 'D', 'C', '4'});
    TableBuilder absent("Absent");
    absent.id().column("V", Type::Int).row(1, {1});
    write_file(fx.dbd_dir() / "Absent.dbd", absent.dbd());
    fx.add_db2("Absent", absent.db2()).stored = false;  // listed, but no local copy
    TableBuilder unlisted("Unlisted");
    unlisted.id().row(1, {});
    // Only the definition is written. No DB2 file is added, so the listfile has no entry for the
    // table.
    write_file(fx.dbd_dir() / "Unlisted.dbd", unlisted.dbd());
    auto data = fx.open();
    ASSERT_TRUE(data.ok()) << data.error();
    const std::string dbd = fx.dbd_dir().string();
    struct Case {
        const char* table;
        ErrorKind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"Missing", ErrorKind::MissingDefinition,
         "no WoWDBDefs definition " + dbd + "/Missing.dbd - download https://github.com/wowdev/WoWDBDefs into dbd_dir (see quorvex.example.toml)"},
        {"BrokenDef", ErrorKind::Format, dbd + "/BrokenDef.dbd: dbd: unknown column type 'bool'"},
        {"BadDb2", ErrorKind::Format, "dbfilesclient/baddb2.db2: DB2: bad magic \"WDC4\", expected \"WDC5\""},
        {"Absent", ErrorKind::Storage, ""},
        {"Unlisted", ErrorKind::NotInListfile,
         "dbfilesclient/unlisted.db2 not in the listfile - a listfile is needed to find DB2 files"},
    };
    LogCapture log;
    for (const auto& c : cases) {
        // The second attempt must fail with the same kind and text as the first.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto t = (*data)->table(c.table);
            ASSERT_FALSE(t.ok()) << c.table;
            EXPECT_EQ(t.error().kind, c.kind) << c.table;
            // An empty text marks the case where only the start of the message is checked, here
            // the path of the DB2 file.
            if (c.text.empty()) EXPECT_TRUE(t.error().to_string().starts_with("dbfilesclient/absent.db2: ")) << t.error();
            else EXPECT_EQ(t.error().to_string(), c.text);
        }
    }
    // Failed look-ups are reported through the returned error alone and leave nothing in the log.
    EXPECT_TRUE(log.lines().empty()) << log.joined();
    // A definition that appears later is picked up by the next call.
    write_file(fx.dbd_dir() / "Missing.dbd", light_table().dbd());
    auto again = (*data)->table("Missing");
    // An unexpected success is mapped to Storage, so the comparison fails cleanly without reading
    // an error from a successful result.
    EXPECT_EQ(again.ok() ? ErrorKind::Storage : again.error().kind, ErrorKind::NotInListfile);
}

TEST(TableCache, EncryptedSectionWarnsOnce) {
    DataFixture fx;
    TableBuilder b("SoundKit", 0x00C0FFEE);
    // Rows 1 and 2 lie in the first section and row 3 in a second, encrypted one. Two readable
    // rows are therefore expected.
    b.id().column("Volume", Type::Float).row(1, {0.5f}).row(2, {0.25f}).new_section().encrypted().row(3, {1.0f});
    // The file is written directly, not through add_table, because the section offsets are needed
    // to place the chunks below.
    const auto written = support::db2::write_wdc5(b.shape());
    write_file(fx.dbd_dir() / "SoundKit.dbd", b.dbd());
    auto& file = fx.add_db2("SoundKit", written.bytes);
    const uint64_t key = 0x1122334455667788ull;
    // The storage is encrypted with this key, but the key file does not list it, so the reader
    // cannot decrypt the block.
    fx.writer.add_key(key, support::casc::Key{1, 2, 3}, /*in_key_file=*/false);
    // The split follows the start of the second section's records: what comes before is stored
    // plain, the rest is encrypted. That one encrypted chunk is the "1 BLTE blocks" in the
    // warning.
    file.blte.chunks = {support::casc::chunk(support::casc::Mode::N, written.sections[1].records),
                        support::casc::encrypted(support::casc::Mode::N, key)};
    auto data = fx.open();
    ASSERT_TRUE(data.ok()) << data.error();
    LogCapture log;
    auto t = (*data)->table("SoundKit");
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ((*t)->len(), 2u);
    EXPECT_EQ((*t)->row(1).get_f32("Volume"), 0.25f);
    // A second look-up comes from the cache, so the warning and the info line must each still be
    // counted once.
    ASSERT_TRUE((*data)->table("SoundKit").ok());
    EXPECT_EQ(log.count_prefix("warning SoundKit: 1 encrypted section(s) skipped (1 BLTE blocks without key)"), 1u)
        << log.joined();
    EXPECT_EQ(log.count_prefix("info SoundKit: 2 rows, layout 00C0FFEE ("), 1u) << log.joined();
}

TEST(TableCache, ConcurrentLookUps) {
    DataFixture fx;
    const std::vector<std::string> names = {"Light", "LightParams", "LightData", "Map", "AreaTable", "SoundKit"};
    for (const auto& n : names) {
        TableBuilder b(n);
        b.id().column("V", Type::Int);
        // V is three times the row id, so the threads can check row 7 against 21.
        for (uint32_t i = 1; i <= 50; ++i) b.row(i, {static_cast<int>(i * 3)});
        fx.add_table(b);
    }
    auto data = fx.open();
    ASSERT_TRUE(data.ok()) << data.error();
    std::shared_ptr<GameData> gd = *data;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 60; ++k) {
                // Each thread starts one name further on, and with six names threads 0 and 6 start
                // on the same one. So both the same table and different tables are requested at
                // the same time; 60 rounds visit each name ten times.
                const std::string& n = names[(t + k) % names.size()];
                auto r = gd->table(n);
                // Failures are counted in an atomic and checked after the join. r.ok() is tested
                // first, because a failed result holds no table to read.
                if (!r.ok() || (*r)->name != n || (*r)->row_index(7)->get_int("V") != 21) ++failures;
                // Mixes failing look-ups into the successful ones; a table without a definition
                // must never be found.
                if (gd->table("Nope").ok()) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // Once settled, every look-up returns the cached table.
    for (const auto& n : names) EXPECT_EQ(gd->table(n)->get(), gd->table(n)->get());
}

// Eight threads race to fill one cell. All must get a reference to the same stored value,
// whichever thread's value was kept.
TEST(GameDataParts, OnceCellKeepsFirstValueAndDurationText) {
    OnceCell<RowGroups> cell;
    std::atomic<int> built{0};
    std::vector<const RowGroups*> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Each thread writes only its own element of seen, so no lock is needed; the vector
            // already has its full size.
            seen[t] = &cell.get_or_init([&] {
                ++built;
                return RowGroups{{static_cast<uint32_t>(t), {1}}};
            });
        });
    }
    for (auto& th : threads) th.join();
    for (const RowGroups* p : seen) EXPECT_EQ(p, cell.get());
    // At least one build, not exactly one: the check allows several threads to build a value as
    // long as a single one is kept.
    EXPECT_GE(built.load(), 1);
    EXPECT_EQ(cell.get()->size(), 1u);

    using namespace std::chrono;
    // The unit follows the size of the value and the second argument gives the decimals: 1370 ms
    // becomes 1.37s, and 12400 µs with none becomes 12ms. The bytes C2 B5 are the micro sign in
    // UTF-8.
    EXPECT_EQ(format_duration(milliseconds(1370), 2), "1.37s");
    EXPECT_EQ(format_duration(microseconds(12400), 0), "12ms");
    EXPECT_EQ(format_duration(nanoseconds(3500), 2), "3.50\xC2\xB5s");
    EXPECT_EQ(format_duration(nanoseconds(0), 2), "0.00ns");
    // A negative duration is shown as zero.
    EXPECT_EQ(format_duration(nanoseconds(-5), 0), "0ns");
}

}  // namespace
