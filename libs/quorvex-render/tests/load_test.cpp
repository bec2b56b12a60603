// Loading M2 files from a synthetic storage: skins, .anim data, bones or skeletons, the merged
// sequences, textures and the failure messages.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/data.hpp"
#include "quorvex_render/model/displays.hpp"
#include "quorvex_render/model/load.hpp"
#include "support/data.hpp"
#include "support/db2.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/models.hpp"
#include "support/world.hpp"

namespace quorvex_render::model {
namespace {
namespace sm = support::models;
using support::ByteWriter;

// Assembles M2, skin, skeleton and .anim bytes by hand, stores them under fixed ids in a synthetic
// storage and checks what the loaders make of them, down to exact log lines and error texts. The
// ids tie the files together: an M2 names its skins, texture, skeleton and .anim files by id, and
// some ids have no file, to force a failure. Rig holds that storage and the captured log; extra
// files go into its writer before open(). The display test does the same through tables that lead
// from a display id to a model file.
std::vector<uint8_t> u32s(std::initializer_list<uint32_t> v) {
    ByteWriter w;
    for (uint32_t x : v) w.u32(x);
    return w.take();
}

// What sets one test model apart from the next. The defaults give a model that loads from the
// files in Rig; an empty skins list leaves the SFID chunk out altogether.
struct M2Shape {
    std::vector<uint32_t> skins = {2000, 2001};
    std::optional<uint32_t> skeleton{};
    bool external_walk = false;  // the walk sequence's keys live in .anim 5555 (absent)
    uint32_t texture = 100;
};

// Writes each payload through m.add, which returns its offset, and enters count and offset in the
// header: sequences at 28, bones at 44, textures at 80. The ids of other files go into separate
// chunks. The block is taken only at the end, once everything has been added to it.
std::vector<uint8_t> m2_file(const M2Shape& shape) {
    sm::Md20 m;
    ByteWriter seqs;
    // Flag 0x20 marks keys stored in the M2 itself. Without it the loader looks up the sequence's
    // animation and variation in AFID and reads the keys from the file named there.
    seqs.bytes(sm::sequence_record(0, 0, 0x20)).bytes(sm::sequence_record(4, 0, shape.external_walk ? 0 : 0x20));
    m.array(28, 2, m.add(seqs));
    auto bone = sm::bone_record(-1, 0, -1, m.track({}), m.track({}), m.track({}), {1, 2, 3});
    m.array(44, 1, m.add(bone));
    ByteWriter textures;
    textures.u32(0).u32(1).u32(0).u32(0);
    m.array(80, 1, m.add(textures));
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
    if (!shape.skins.empty()) {
        ByteWriter sfid;
        for (uint32_t s : shape.skins) sfid.u32(s);
        chunks.push_back({"SFID", sfid.take()});
    }
    chunks.push_back({"TXID", u32s({shape.texture})});
    if (shape.skeleton) chunks.push_back({"SKID", u32s({*shape.skeleton})});
    if (shape.external_walk) {
        ByteWriter afid;
        afid.u16(4).u16(0).u32(5555);
        chunks.push_back({"AFID", afid.take()});
    }
    return sm::md21(m.take(), chunks);
}

// The batch count is the only difference between the skins, so tests use it to tell which one was
// loaded.
std::vector<uint8_t> skin_with(std::size_t batches) {
    std::vector<sm::SkinBatch> list(batches);
    return sm::skin({0}, {0, 0, 0}, {sm::SkinSubmesh{}}, list);
}

// Three bones, animations 0 and 5 and attachment 11, where m2_file has one bone, animations 0 and
// 4 and no attachment, so a test can see which file the data came from.
std::vector<uint8_t> skeleton_file() {
    sm::Md20 block;
    ByteWriter records;
    for (int k = 0; k < 3; ++k) records.bytes(sm::bone_record(-1, 0, -1, block.track({}), block.track({}), block.track({}), {}));
    block.array(0, 3, block.add(records));
    ByteWriter sks1;
    // Six 32-bit words of header, 24 bytes, with the count 2 and the offset 24 in the middle: the
    // offset counts from the start of the chunk's data. SKA1 below works the same way with an
    // 8-byte header.
    sks1.u32(0).u32(0).u32(2).u32(24).u32(0).u32(0);
    sks1.bytes(sm::sequence_record(0, 0, 0x20)).bytes(sm::sequence_record(5, 0, 0x20));
    ByteWriter ska1;
    ska1.u32(1).u32(8).bytes(sm::attachment_record(11, 0, {0, 0, 0}));
    return sm::chunked({{"SKL1", {0, 0, 0, 0}}, {"SKA1", ska1.take()}, {"SKB1", block.take()}, {"SKS1", sks1.take()}});
}


struct Rig {
    support::casc::StorageWriter writer;
    support::casc::OpenedStorage opened;
    support::data::LogCapture log{"quorvex_render::model"};
    // 1001 has no listfile name, so its messages say "FileDataID 1001". Files 2999 and 5555 are
    // never added, which makes 1004 fail on its skin and leaves 1002 without its walk keys. 1005
    // holds four bytes that do not form a valid M2.
    Rig() {
        writer.add(1000, m2_file({}), "world/props/crate.m2");
        writer.add(1001, m2_file({.skins = {}}));
        writer.add(1002, m2_file({.external_walk = true}), "world/props/walker.m2");
        writer.add(1003, m2_file({.skeleton = 3000}), "creature/wolf/wolf.m2");
        writer.add(1004, m2_file({.skins = {2999}}), "world/props/skinless.m2");
        writer.add(1005, std::vector<uint8_t>{'M', 'D', '2', '9'}, "world/props/bad.m2");
        writer.add(2000, skin_with(1));
        writer.add(2001, skin_with(2));
        writer.add(3000, skeleton_file());
        writer.add(100, support::world::solid_dxt1_blp(4, 4, 255, 0, 0));
    }
    // The result refers into opened, so it is valid only while the Rig lives and until the next
    // open().
    const quorvex_casc::casc::Storage& open() {
        auto o = support::casc::open_storage(writer);
        EXPECT_TRUE(o.ok()) << (o.ok() ? "" : o.error());
        opened = std::move(*o);
        return *opened.storage;
    }
    std::vector<std::string> lines() const { return log.lines(); }
};

TEST(LoadM2, AModelWithItsOwnBones) {
    Rig rig;
    const auto& storage = rig.open();
    ModelOptions options;
    options.force_animated = true;
    options.only_submeshes = std::vector<uint16_t>{3};
    auto m = load_m2(storage, std::nullopt, 1000, options);
    ASSERT_TRUE(m.ok()) << m.error().to_string();
    EXPECT_EQ(m->file_data_id, 1000u);
    EXPECT_EQ(m->name, "world/props/crate.m2");
    EXPECT_EQ(m->skin.batches.size(), 1u);
    ASSERT_EQ(m->bones.size(), 1u);
    EXPECT_EQ(m->bones[0].pivot[2], 3.0f);
    ASSERT_EQ(m->sequence_sources.size(), 1u);
    EXPECT_TRUE(m->sequence_sources[0].bones.empty());
    // Pairs of source and index within it: both sequences come from source 0, the M2 itself.
    EXPECT_EQ(m->sequences, (std::vector<SequenceRef>{{0, 0}, {0, 1}}));
    auto textures = m->textures.take();
    ASSERT_EQ(textures.size(), 1u);
    ASSERT_TRUE(textures[0]);
    EXPECT_EQ(textures[0]->file_data_id, 100u);
    EXPECT_TRUE(textures[0]->wrap_s);
    EXPECT_TRUE(m->textures.take().empty());  // taken once
    EXPECT_EQ(m->texture_missing, (std::vector<bool>{false}));
    EXPECT_TRUE(m->force_animated);
    EXPECT_EQ(m->only_submeshes, options.only_submeshes);
    EXPECT_FALSE(m->creature_display);
    EXPECT_EQ(m->scale, 1.0f);
    EXPECT_EQ(rig.lines().back(),
              "debug world/props/crate.m2: v272, 0 vertices, 1 bones, 2 sequences from 1 source(s), 1 batches");

    // Skin index 1 takes the second skin; an index past the list the first.
    options.skin_index = 1;
    EXPECT_EQ(load_m2(storage, std::nullopt, 1000, options)->skin.batches.size(), 2u);
    options.skin_index = 3;
    EXPECT_EQ(load_m2(storage, std::nullopt, 1000, options)->skin.batches.size(), 1u);
}

TEST(LoadM2, SkeletonsAndAnimFiles) {
    Rig rig;
    const auto& storage = rig.open();
    auto wolf = load_m2(storage, std::nullopt, 1003, {});
    ASSERT_TRUE(wolf.ok()) << wolf.error().to_string();
    // The skeleton replaces the M2's own data: three bones instead of one, and animation 5 instead
    // of 4 as the second sequence. The M2 does not count as a second source.
    EXPECT_EQ(wolf->bones.size(), 3u);
    ASSERT_EQ(wolf->sequence_sources.size(), 1u);
    EXPECT_EQ(wolf->sequence_sources[0].sequences[1].animation_id, 5);
    ASSERT_EQ(wolf->attachments.size(), 1u);
    EXPECT_EQ(wolf->attachments[0].id, 11u);

    // An unreadable .anim file logs one warning and the model still loads.
    auto walker = load_m2(storage, std::nullopt, 1002, {});
    ASSERT_TRUE(walker.ok()) << walker.error().to_string();
    int warnings = 0;
    for (const auto& line : rig.lines())
        if (line.rfind("warning world/props/walker.m2: sequence 1 .anim 5555: ", 0) == 0) ++warnings;
    EXPECT_EQ(warnings, 1);
}

// A model of `sequences` sequences, each a variation of animation 4 named by the AFID table
// after .anim 6000, whose one bone's translation takes every sequence's keys from the same run of
// 500 keys in that file.
std::vector<uint8_t> drummer(uint32_t sequences) {
    sm::Md20 m;
    ByteWriter seqs, times, values;
    for (uint32_t s = 0; s < sequences; ++s) {
        seqs.bytes(sm::sequence_record(4, static_cast<uint16_t>(s), 0));
        // Per sequence: 500 times at offset 0 and 500 values at offset 2000 of the .anim payload.
        // The times take 500 * 4 = 2000 bytes, so the values start right behind them; the payload
        // built in the test below has to keep that layout.
        times.u32(500).u32(0);
        values.u32(500).u32(2000);
    }
    m.array(28, sequences, m.add(seqs));
    const uint32_t t = m.add(times), v = m.add(values);
    ByteWriter translation;
    // Track header: interpolation 0, 0xFFFF for no global sequence, then count and offset of the
    // per-sequence time ranges and of the per-sequence value ranges.
    translation.u16(0).u16(0xFFFF).u32(sequences).u32(t).u32(sequences).u32(v);
    m.array(44, 1, m.add(sm::bone_record(-1, 0, -1, translation, m.track({}), m.track({}), {})));
    ByteWriter afid;
    for (uint32_t s = 0; s < sequences; ++s) afid.u16(4).u16(static_cast<uint16_t>(s)).u32(6000);
    return sm::md21(m.take(), {{"SFID", u32s({2000})}, {"AFID", afid.take()}});
}

// Sequences naming one .anim file share its one payload, which the key budget counts once: a few
// sequences reading its run load; hundreds reading it again and again are refused, as the same
// run named hundreds of times from within the model would be.
TEST(LoadM2, SequencesNamingOneAnimFileShareIt) {
    // Times 0, 10 and so on up to 4990, then 500 three-float values: 2000 + 6000 = 8000 bytes, the
    // ranges drummer points at.
    ByteWriter run;
    for (uint32_t k = 0; k < 500; ++k) run.u32(10 * k);
    for (uint32_t k = 0; k < 500; ++k) run.f32(1).f32(2).f32(3);
    struct Case {
        uint32_t sequences;
        bool loads;
    };
    // Four sequences read 4 * 500 = 2000 keys from the file's 500 and load; 400 read 200000 and
    // are refused.
    for (const Case c : {Case{4, true}, Case{400, false}}) {
        SCOPED_TRACE(c.sequences);
        Rig rig;
        rig.writer.add(1010, drummer(c.sequences), "world/props/drummer.m2");
        rig.writer.add(6000, sm::afm2_anim(run.view()));
        const auto& storage = rig.open();
        auto m = load_m2(storage, std::nullopt, 1010, {});
        if (c.loads) {
            ASSERT_TRUE(m.ok()) << m.error().to_string();
            ASSERT_EQ(m->bones.size(), 1u);
            const auto& keys = m->bones[0].translation.keys;
            ASSERT_EQ(keys.size(), c.sequences);
            for (const auto& k : keys) EXPECT_EQ(k.values.size(), 500u);
        } else {
            ASSERT_FALSE(m.ok());
            const std::string text = m.error().to_string();
            EXPECT_EQ(text.rfind("world/props/drummer.m2 bones: M2: track at 0x", 0), 0u) << text;
            EXPECT_NE(text.find("the budget of its source"), std::string::npos) << text;
        }
    }
}

TEST(LoadM2, Failures) {
    Rig rig;
    const auto& storage = rig.open();
    struct Case {
        uint32_t id;
        std::string expected;
    };
    // The listfile name leads the message, or FileDataID and the number where there is none. The
    // tails for 1004, 1005 and 4242 are taken from the storage or the parser itself, so for those
    // the test fixes only what load_m2 puts in front.
    const std::vector<Case> cases = {
        {1001, "FileDataID 1001: no skin file (SFID chunk)"},
        {1004, "world/props/skinless.m2 skin 2999: " + storage.read(2999).error().text()},
        {1005, "world/props/bad.m2: " + quorvex_formats::m2::M2::parse(std::vector<uint8_t>{'M', 'D', '2', '9'})
                                            .error()
                                            .to_string()},
        {4242, "FileDataID 4242: " + storage.read(4242).error().text()},
    };
    for (const auto& c : cases) {
        auto m = load_m2(storage, std::nullopt, c.id, {});
        ASSERT_FALSE(m.ok()) << c.id;
        EXPECT_EQ(m.error().to_string(), c.expected);
    }
}

TEST(Displays, CreatureAndItemDisplays) {
    using support::db2::TableBuilder;
    using support::db2::Type;
    using support::db2::Value;
    support::data::DataFixture fx;
    fx.writer.add(1000, m2_file({}), "creature/bear/bear.m2");
    fx.writer.add(1002, m2_file({.skins = {2001}}), "item/shoulder/right.m2");
    fx.writer.add(2000, skin_with(1));
    fx.writer.add(2001, skin_with(2));
    fx.writer.add(100, support::world::solid_dxt1_blp(4, 4, 255, 0, 0));
    TableBuilder display("CreatureDisplayInfo");
    display.id().column("ModelID", Type::Int).column("TextureVariationFileDataID", Type::Int, {.array = 4})
        .column("CreatureModelScale", Type::Float);
    // Display 5 leads by ModelID 10 to file 1000. Display 6 names model 11, which has no row, and
    // display 7 reaches model 12, whose file 4242 is not in the storage.
    display.row(5, {10, Value::ints({0, 123, 0, 0}), 1.5f})
        .row(6, {11, Value::ints({0, 0, 0, 0}), 1.0f})
        .row(7, {12, Value::ints({0, 0, 0, 0}), 1.0f});
    TableBuilder model("CreatureModelData");
    model.id().column("FileDataID", Type::Int).row(10, {1000}).row(12, {4242});
    TableBuilder geosets("CreatureDisplayInfoGeosetData");
    geosets.id().column("CreatureDisplayInfoID", Type::Int).column("GeosetIndex", Type::Int)
        .column("GeosetValue", Type::Int);
    // The row belongs to display 99, so the table is there but holds nothing for display 5.
    geosets.row(1, {99, 1, 1});
    TableBuilder items("ItemDisplayInfo");
    items.id().column("ModelResourcesID", Type::Int, {.array = 2})
        .column("ModelMaterialResourcesID", Type::Int, {.array = 2});
    // Item 1 lists model resource 56 before 55, and 56 leads to file 1002, so the order in the row
    // decides and not the lowest id. Item 2 has only zeros, which count as no model.
    items.row(1, {Value::ints({56, 55}), Value::ints({9, 0})}).row(2, {Value::ints({0, 0}), Value::ints({0, 0})});
    TableBuilder model_files("ModelFileData");
    // Here the row id is the file id, and the resource id is the column searched: 56 finds file
    // 1002. TextureFileData is built the same way.
    model_files.id().column("ModelResourcesID", Type::Int).row(1000, {55}).row(1002, {56});
    TableBuilder texture_files("TextureFileData");
    texture_files.id().column("MaterialResourcesID", Type::Int).row(100, {9});
    for (const auto* t : {&display, &model, &geosets, &items, &model_files, &texture_files}) fx.add_table(*t);
    auto opened = fx.open();
    ASSERT_TRUE(opened.ok()) << opened.error();
    const quorvex_data::GameData& data = **opened;

    // A display without geoset rows still chooses geosets: an empty list.
    auto bear = load_creature_display(data, std::nullopt, 5);
    ASSERT_TRUE(bear.ok()) << bear.error().to_string();
    EXPECT_EQ(bear->file_data_id, 1000u);
    EXPECT_EQ(bear->creature_display, 5u);
    EXPECT_EQ(bear->scale, 1.5f);
    ASSERT_TRUE(bear->creature_geosets);
    EXPECT_TRUE(bear->creature_geosets->empty());
    EXPECT_EQ(load_creature_display(data, std::nullopt, 6).error().to_string(),
              "creature display 6: CreatureModelData has no row 11");
    EXPECT_EQ(load_creature_display(data, std::nullopt, 8).error().to_string(),
              "creature display 8: CreatureDisplayInfo has no row 8");
    // The model's own failure passes unchanged.
    EXPECT_EQ(load_creature_display(data, std::nullopt, 7).error().to_string(),
              "FileDataID 4242: " + data.storage().read(4242).error().text());

    // Only the first model entry is loaded, and nothing of a creature display is set.
    auto shoulder = load_item_display(data, std::nullopt, 1);
    ASSERT_TRUE(shoulder.ok()) << shoulder.error().to_string();
    EXPECT_EQ(shoulder->file_data_id, 1002u);
    EXPECT_EQ(shoulder->skin.batches.size(), 2u);
    EXPECT_FALSE(shoulder->creature_display);
    EXPECT_EQ(shoulder->scale, 1.0f);
    EXPECT_FALSE(shoulder->creature_geosets);
    EXPECT_EQ(load_item_display(data, std::nullopt, 2).error().to_string(), "item display 2 has no model");
    EXPECT_EQ(load_item_display(data, std::nullopt, 3).error().to_string(),
              "item display 3: ItemDisplayInfo has no row 3");
}

}  // namespace
}  // namespace quorvex_render::model
