/*
 * Runs load_zone_music and sound_kit over small tables that each test builds itself. The zone
 * tests follow ParentAreaID links through AreaTable and check which area supplies music, ambience
 * and silence. The kit tests join SoundKit rows to SoundKitEntry rows through an index that is
 * stored on the GameData and shared between calls and threads. Tables go into the fixture before
 * open(), and the GameData reference it returns lives no longer than that fixture object.
 */
#include "quorvex_data/sounds.hpp"

#include <atomic>
#include <thread>

#include "lookup_fixture.hpp"

using namespace quorvex_data;
using namespace lookup_test;

namespace {

// One AreaTable row. A 0 in music or ambience leaves that part to the parent, and a 0 in parent
// ends the chain.
struct Area {
    uint32_t id;
    int64_t music, ambience, parent;
};

void add_zone_tables(Tables& t, const std::vector<Area>& areas) {
    TableBuilder area("AreaTable");
    area.id().column("ZoneMusic", Type::Int).column("AmbienceID", Type::Int).column("ParentAreaID", Type::Int);
    for (const auto& a : areas) area.row(a.id, {a.music, a.ambience, a.parent});
    TableBuilder music("ZoneMusic");
    music.id().column("Sounds", Type::Int, {.array = 2}).column("SilenceIntervalMin", Type::Int)
        .column("SilenceIntervalMax", Type::Int);
    // The silence intervals differ in each row, so a result shows which row it came from. Row 2
    // has no sounds but still has an interval, and row 3 fills just the second sound slot.
    music.row(1, {ints({101, 102}), 1000, 2000}).row(2, {ints({0, 0}), 5, 6}).row(3, {ints({0, 301}), 7, 8});
    TableBuilder ambience("SoundAmbience");
    ambience.id().column("AmbienceID", Type::Int, {.array = 2});
    ambience.row(1, {ints({201, 202})}).row(2, {ints({0, 0})});
    t.add(area).add(music).add(ambience);
}

TEST(ZoneMusic, InheritsFromParents) {
    Tables t;
    add_zone_tables(t, {
                           {10, 1, 1, 0},    // both on its own
                           {11, 0, 1, 12},   // music from the parent
                           {12, 1, 0, 0},
                           {20, 2, 0, 21},   // silent music row: the parent's replaces its silence
                           {21, 3, 2, 0},
                           {30, 0, 0, 31},   // five nested areas, music only on the outermost
                           {31, 0, 0, 32},
                           {32, 0, 0, 33},
                           {33, 0, 0, 34},
                           {34, 1, 1, 0},
                           {40, 0, 0, 99},   // parent without a row
                       });
    const GameData& data = t.open();
    struct Case {
        uint32_t area;
        std::pair<uint32_t, uint32_t> music, ambience, silence;
    };
    // The search covers four areas including the first: area 31 reaches 34 in three steps and gets
    // its sounds, while area 30 would need four and gets zeros. Area 20 skips music row 2, whose
    // sounds are both 0, and takes sounds and silence together from row 3 of its parent. Area 40
    // has a parent without a row and 77 has no row itself; both give zeros, not an error.
    const std::vector<Case> cases = {
        {10, {101, 102}, {201, 202}, {1000, 2000}},
        {11, {101, 102}, {201, 202}, {1000, 2000}},
        {20, {0, 301}, {0, 0}, {7, 8}},
        {30, {0, 0}, {0, 0}, {0, 0}},
        {31, {101, 102}, {201, 202}, {1000, 2000}},
        {40, {0, 0}, {0, 0}, {0, 0}},
        {77, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        auto z = load_zone_music(data, c.area);
        ASSERT_TRUE(z.ok()) << error_text(z);
        // The id stays that of the requested area even when the sounds come from a parent.
        EXPECT_EQ(z->area_id, c.area);
        EXPECT_EQ(z->music, c.music) << c.area;
        EXPECT_EQ(z->ambience, c.ambience) << c.area;
        EXPECT_EQ(z->music_silence, c.silence) << c.area;
    }
}

TEST(ZoneMusic, DefaultsAndMissingTables) {
    Tables t;
    TableBuilder area("AreaTable");
    area.id().column("ZoneMusic", Type::Int).row(1, {4}).row(2, {0});
    TableBuilder music("ZoneMusic");
    music.id().column("Sounds", Type::Int, {.array = 2}).row(4, {ints({5, 6})});
    // SoundAmbience has no rows here but must exist, because the load fails without the table.
    t.add(area).add(music).add_ids("SoundAmbience");
    const GameData& data = t.open();
    auto z = load_zone_music(data, 1);
    ASSERT_TRUE(z.ok()) << error_text(z);
    EXPECT_EQ(z->music, (std::pair<uint32_t, uint32_t>{5, 6}));
    // A music row was found but its interval columns are absent, so the defaults apply. Area 2
    // below finds no music and gets 0 and 0 instead.
    EXPECT_EQ(z->music_silence, (std::pair<uint32_t, uint32_t>{180000, 300000}));
    EXPECT_EQ(z->ambience, (std::pair<uint32_t, uint32_t>{0, 0}));
    // No ParentAreaID column: stops after the area itself.
    EXPECT_EQ(load_zone_music(data, 2)->music_silence, (std::pair<uint32_t, uint32_t>{0, 0}));

    for (const char* missing : {"AreaTable", "ZoneMusic", "SoundAmbience"}) {
        Tables m;
        add_zone_tables(m, {{1, 1, 1, 0}});
        // The definition file has to go before open() is called below.
        std::filesystem::remove(m.fx.dbd_dir() / (std::string(missing) + ".dbd"));
        auto r = load_zone_music(m.open(), 1);
        ASSERT_FALSE(r.ok()) << missing;
        // The leading slash makes the match cover the whole file name, not just the end of a
        // longer one.
        EXPECT_NE(r.error().to_string().find(std::string("/") + missing + ".dbd"), std::string::npos) << r.error();
    }
}

void add_sound_kit_tables(Tables& t) {
    TableBuilder kit("SoundKit");
    kit.id().column("VolumeFloat", Type::Float).column("Flags", Type::Int).column("SoundType", Type::Int);
    kit.row(1, {0.5f, 0x20, 3}).row(2, {1.0f, 0, 0});
    TableBuilder entry("SoundKitEntry");
    entry.id().column("SoundKitID", Type::Int).column("FileDataID", Type::Int).column("Volume", Type::Float)
        .column("Frequency", Type::Int);
    // Entries of kit 1 are rows 1, 3 and 4, with one of kit 3 between them, so grouping can't rely
    // on neighbouring rows. Kit 3 has no SoundKit row.
    entry.row(1, {1, 9001, 0.8f, 5}).row(2, {3, 9009, 1.0f, 1}).row(3, {1, 9002, 1.0f, -3}).row(4, {1, 9003, 0.1f, 0});
    t.add(kit).add(entry);
}

TEST(SoundKits, FilesAndDefaults) {
    Tables t;
    add_sound_kit_tables(t);
    const GameData& data = t.open();
    auto k = sound_kit(data, 1);
    ASSERT_TRUE(k.ok()) << error_text(k);
    EXPECT_EQ(k->id, 1u);
    EXPECT_EQ(k->volume, 0.5f);
    EXPECT_EQ(k->flags, 0x20u);
    EXPECT_EQ(k->sound_type, 3u);
    // The table has neither distance column, so both distances are defaults.
    EXPECT_EQ(k->min_distance, 8.0f);
    EXPECT_EQ(k->distance_cutoff, 45.0f);
    // Files keep the row order of the entry table: 9001, 9002, 9003.
    ASSERT_EQ(k->files.size(), 3u);
    EXPECT_EQ(k->files[0].file_data_id, 9001u);
    EXPECT_EQ(k->files[0].volume, 0.8f);
    EXPECT_EQ(k->files[0].frequency, 5u);
    EXPECT_EQ(k->files[1].frequency, 0u);  // -3
    EXPECT_EQ(k->files[2].frequency, 0u);
    auto empty = sound_kit(data, 2);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->files.empty());
    // An entry alone doesn't make a kit: kit 3 has one, but the missing SoundKit row decides.
    EXPECT_EQ(error_text(sound_kit(data, 3)), "SoundKit has no row 3");
    // The index built by the first call serves the later ones.
    const SoundKitEntryIndex* built = data.sound_kit_entry_index.get();
    ASSERT_NE(built, nullptr);
    // The index is built from the entry table alone, so it also holds kit 3.
    EXPECT_EQ(built->at(3).size(), 1u);
    EXPECT_TRUE(sound_kit(data, 1).ok());
    EXPECT_EQ(data.sound_kit_entry_index.get(), built);

    // Without columns: every default.
    Tables bare;
    TableBuilder kit("SoundKit");
    kit.id().row(5, {});
    TableBuilder entry("SoundKitEntry");
    entry.id().row(1, {});
    bare.add(kit).add(entry);
    const GameData& bd = bare.open();
    auto none = sound_kit(bd, 5);
    ASSERT_TRUE(none.ok()) << error_text(none);
    EXPECT_EQ(none->volume, 1.0f);
    EXPECT_EQ(none->min_distance, 8.0f);
    EXPECT_EQ(none->distance_cutoff, 45.0f);
    EXPECT_TRUE(none->files.empty());
    // The entry without a SoundKitID belongs to kit 0, with volume 1 and frequency 1.
    const SoundKitEntryIndex* index = bd.sound_kit_entry_index.get();
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->at(0).size(), 1u);
    EXPECT_EQ(index->at(0)[0].volume, 1.0f);
    EXPECT_EQ(index->at(0)[0].frequency, 1u);
}

// No call is made before the threads start, so all six can meet the missing index at once. Each
// result must still list the three files of kit 1.
TEST(SoundKits, IndexBuiltOnceAcrossThreads) {
    Tables t;
    add_sound_kit_tables(t);
    const GameData& data = t.open();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 20; ++k) {
                auto r = sound_kit(data, 1);
                if (!r.ok() || r->files.size() != 3) ++wrong;
            }
        });
    }
    // The workers use data and wrong by reference, so they must end before the count is read and
    // before either goes out of scope.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    // Without the entry table the kit fails only while the index is missing.
    Tables m;
    TableBuilder kit("SoundKit");
    kit.id().row(1, {});
    m.add(kit);
    // Kit row 1 exists, so the error comes from the entry table needed to build the index.
    EXPECT_NE(error_text(sound_kit(m.open(), 1)).find("SoundKitEntry.dbd"), std::string::npos);
}

}  // namespace
