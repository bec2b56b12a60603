/*
 * Checks the look-ups built on top of the tables: maps, liquids, item displays, component files,
 * creature displays and animation fallbacks. Each test fills a Tables object with small hand-made
 * tables, opens it and follows ids from one table to the next through the function under test.
 * Much of the data is there for edge cases: ties, zero or negative ids, missing rows and missing
 * columns. Several look-ups keep an index inside GameData, so tests also check that it is shared
 * once built and stays empty after a failure. One test compares the indexed item look-up with a
 * plain scan over random data.
 */
#include "quorvex_data/items.hpp"

#include <random>

#include "lookup_fixture.hpp"
#include "quorvex_data/creatures.hpp"
#include "quorvex_data/maps.hpp"
#include "quorvex_data/resources.hpp"

using namespace quorvex_data;
using namespace lookup_test;

namespace {

TEST(Maps, MapIdByDirectory) {
    Tables t;
    TableBuilder map("Map");
    map.id().column("Directory", Type::String);
    // Rows 2 and 3 differ only in case, so a look-up that ignores case matches both and must
    // return the earlier one, 2. Kalimdor2 guards against matching by prefix.
    map.row(1, {"Azeroth"}).row(2, {"Kalimdor"}).row(3, {"kalimdor"}).row(4, {"Kalimdor2"}).row(5, {"Ädland"});
    t.add(map);
    const GameData& data = t.open();
    struct Case {
        const char* name;
        std::optional<uint32_t> id;
    };
    // Case is ignored for ASCII letters only: "äDLAND" does not find "Ädland", because the first
    // letter differs in its UTF-8 bytes. A shortened name and an empty one find nothing.
    for (auto [name, id] : std::vector<Case>{{"KALIMDOR", 2},
                                             {"kalimdor", 2},
                                             {"azeroth", 1},
                                             {"Kalimdor2", 4},
                                             {"Kalimdo", {}},
                                             {"Ädland", 5},
                                             {"äDLAND", {}},
                                             {"", {}}}) {
        auto r = map_id(data, name);
        if (id) {
            ASSERT_TRUE(r.ok()) << name << ": " << error_text(r);
            EXPECT_EQ(*r, *id) << name;
        } else {
            ASSERT_FALSE(r.ok()) << name;
            EXPECT_EQ(r.error().kind, ErrorKind::NotInListfile) << name;
            // The requested name appears in the message as the caller spelled it.
            EXPECT_EQ(r.error().to_string(), std::string("map directory '") + name +
                                                 "' not in the listfile - a listfile is needed to find DB2 files");
        }
    }
}

// The rows cover a normal liquid, one with an empty texture and an unknown material, and one with
// a negative frame count.
TableBuilder liquid_types() {
    TableBuilder b("LiquidType");
    b.id().column("Name", Type::String).column("Texture", Type::String, {.array = 6})
        .column("FrameCountTexture", Type::Int, {.array = 6}).column("SoundBank", Type::Int)
        .column("MaterialID", Type::Int);
    // SoundBank 0x102 does not fit in a byte: only the low byte, 2, is expected back. Of the six
    // textures and frame counts the first is used.
    b.row(1, {"Water", "XTextures\\water.%d.blp", ints({30, 1, 0, 0, 0, 0}), 0x102, 4});
    b.row(2, {"Slime", "", ints({1, 0, 0, 0, 0, 0}), 3, 99});
    b.row(3, {"Lava", "lava.blp", ints({-2, 0, 0, 0, 0, 0}), 0, 5});
    return b;
}

TEST(Maps, LiquidTypesAndVertexFormats) {
    Tables t;
    TableBuilder material("LiquidMaterial");
    // 0x101 is likewise expected back as its low byte, 1.
    material.id().column("LVF", Type::Int).row(4, {0x101}).row(5, {2});
    TableBuilder object("LiquidObject");
    // Object 42 leads to liquid type 3, then to material 5 and so to format 2. Object 43 names
    // type 77, which does not exist.
    object.id().column("LiquidTypeID", Type::Int).row(42, {3}).row(43, {77});
    t.add(liquid_types()).add(material).add(object);
    const GameData& data = t.open();

    auto water = liquid_type(data, 1);
    ASSERT_TRUE(water.ok()) << error_text(water);
    EXPECT_EQ(water->name, "Water");
    EXPECT_EQ(water->texture, "XTextures\\water.%d.blp");
    EXPECT_EQ(water->id, 1u);
    EXPECT_EQ(water->frame_count, 30u);
    EXPECT_EQ(water->sound_bank, 2u);
    EXPECT_EQ(water->vertex_format, 1u);
    auto slime = liquid_type(data, 2);
    ASSERT_TRUE(slime.ok());
    // An empty texture name is reported as no texture, not as an empty string.
    EXPECT_FALSE(slime->texture);
    EXPECT_EQ(slime->frame_count, 1u);
    EXPECT_EQ(slime->vertex_format, 0u);  // no LiquidMaterial row 99
    // The stored -2 is no usable frame count, so 1 takes its place.
    EXPECT_EQ(liquid_type(data, 3)->frame_count, 1u);
    EXPECT_EQ(error_text(liquid_type(data, 9)), "LiquidType has no row 9");

    EXPECT_EQ(*liquid_vertex_format(data, 0), 0u);
    // Marks the border: 41 is still returned as the format itself, while 42 is looked up as a
    // LiquidObject row.
    EXPECT_EQ(*liquid_vertex_format(data, 41), 41u);
    EXPECT_EQ(*liquid_vertex_format(data, 42), 2u);
    EXPECT_EQ(error_text(liquid_vertex_format(data, 43)), "LiquidType has no row 77");
    EXPECT_EQ(error_text(liquid_vertex_format(data, 44)), "LiquidObject has no row 44");

    // Small values need no LiquidObject table; absent columns give the defaults.
    Tables bare;
    TableBuilder plain("LiquidType");
    // The row has an id and no other columns, so every field read from it has to fall back to its
    // default.
    plain.id().row(6, {});
    bare.add(plain).add_ids("LiquidMaterial");
    const GameData& bd = bare.open();
    EXPECT_EQ(*liquid_vertex_format(bd, 41), 41u);
    EXPECT_EQ(liquid_vertex_format(bd, 42).error().kind, ErrorKind::MissingDefinition);
    auto defaults = liquid_type(bd, 6);
    ASSERT_TRUE(defaults.ok()) << error_text(defaults);
    EXPECT_EQ(defaults->name, "");
    EXPECT_FALSE(defaults->texture);
    EXPECT_EQ(defaults->frame_count, 1u);
    EXPECT_EQ(defaults->sound_bank, 0u);
}

// Maps inventory types to slots. Several types can share one slot, such as 5 and 20 for slot 3,
// and others have none. Zero, negative, too large and missing types must also give no slot.
TEST(Items, SlotTable) {
    struct Case {
        std::optional<int64_t> type;
        std::optional<uint8_t> slot;
    };
    const std::vector<Case> cases = {
        {1, 0},   {2, {}},  {3, 1},   {4, 2},   {5, 3},   {6, 4},   {7, 5},   {8, 6},   {9, 7},
        {10, 8},  {11, {}}, {12, {}}, {13, 11}, {14, 13}, {15, 11}, {16, 9},  {17, 11}, {18, {}},
        {19, 10}, {20, 3},  {21, 11}, {22, 12}, {23, 12}, {24, {}}, {25, 11}, {26, 11}, {27, {}},
        {0, {}},  {-1, {}}, {{}, {}},
    };
    // -999 only stands for a missing type in the failure message.
    for (const auto& c : cases) EXPECT_EQ(item_slot(c.type), c.slot) << (c.type ? *c.type : -999);
}

// Item 1..n with appearances; the scan the index replaces.
std::optional<std::pair<uint8_t, uint32_t>> linear_display(const GameData& data, uint32_t item_id) {
    // Any failure ends in nullopt, so the caller can compare success and value with the indexed
    // look-up, but not the error text.
    auto items = data.table("Item");
    auto mods = data.table("ItemModifiedAppearance");
    auto appearances = data.table("ItemAppearance");
    if (!items.ok() || !mods.ok() || !appearances.ok()) return std::nullopt;
    auto item = (*items)->row_index(item_id);
    if (!item) return std::nullopt;
    auto slot = item_slot(item->get_int("InventoryType"));
    if (!slot) return std::nullopt;
    std::optional<quorvex_formats::db2::Row> chosen;
    int64_t lowest = 0;
    for (size_t i = 0; i < (*mods)->len(); ++i) {
        const auto r = (*mods)->row(i);
        if (r.get_int("ItemID") != static_cast<int64_t>(item_id)) continue;
        const int64_t order = r.get_int("OrderIndex").value_or(0);
        // The strict comparison keeps the first row among equal OrderIndex values; the indexed
        // look-up must break ties the same way. The comma sets the row and its order together.
        if (!chosen || order < lowest) chosen = r, lowest = order;
    }
    if (!chosen || !chosen->get_int("ItemAppearanceID")) return std::nullopt;
    auto app = (*appearances)->row_index(static_cast<uint32_t>(*chosen->get_int("ItemAppearanceID")));
    if (!app || !app->get_int("ItemDisplayInfoID")) return std::nullopt;
    return std::pair<uint8_t, uint32_t>{*slot, static_cast<uint32_t>(*app->get_int("ItemDisplayInfoID"))};
}

// An item leads to its modified appearance with the lowest OrderIndex, then to the appearance and
// its display id.
TEST(Items, DisplayInfoIdThroughLowestOrderIndex) {
    Tables t;
    TableBuilder item("Item");
    item.id().column("InventoryType", Type::Int);
    item.row(1, {5}).row(2, {20}).row(3, {2}).row(4, {1}).row(5, {7}).row(6, {8}).row(7, {16});
    TableBuilder mods("ItemModifiedAppearance");
    mods.id().column("ItemID", Type::Int).column("OrderIndex", Type::Int).column("ItemAppearanceID", Type::Int);
    // Rows 11 and 12 tie at OrderIndex 1. Row 11 comes first, so item 1 gets appearance 101 and
    // display 5001; row 10 loses with 3.
    mods.row(10, {1, 3, 100}).row(11, {1, 1, 101}).row(12, {1, 1, 102})  // item 1: the first OrderIndex 1
        .row(13, {2, 0, 103})
        .row(14, {4, 5, 104})
        .row(15, {6, 0, 999});  // no ItemAppearance row
    TableBuilder apps("ItemAppearance");
    apps.id().column("ItemDisplayInfoID", Type::Int);
    apps.row(100, {5000}).row(101, {5001}).row(102, {5002}).row(103, {5003}).row(104, {5004});
    t.add(item).add(mods).add(apps);
    const GameData& data = t.open();
    struct Case {
        uint32_t item;
        std::string result;  // "slot/display" or the error text
    };
    // The failing items stop one table later each time: 9 has no Item row, 3 has a type without a
    // slot, 5 has no modified appearance, and 6 points to a missing appearance. The message names
    // the id looked up at that step, so item 6 reports 999.
    const std::vector<Case> cases = {
        {1, "3/5001"},
        {2, "3/5003"},
        {4, "0/5004"},
        {3, "Item (wearable) has no row 3"},
        {5, "ItemModifiedAppearance has no row 5"},
        {6, "ItemAppearance has no row 999"},
        {9, "Item has no row 9"},
    };
    for (const auto& c : cases) {
        auto r = item_display_info_id(data, c.item);
        const std::string got =
            r.ok() ? std::to_string(r->first) + "/" + std::to_string(r->second) : r.error().to_string();
        EXPECT_EQ(got, c.result) << c.item;
    }
}

TEST(Items, DisplayInfoIdDefaultsAndMissingColumns) {
    Tables t;
    TableBuilder item("Item");
    // Without an InventoryType column the item has no slot, which is reported like an item that
    // cannot be worn.
    item.id().column("Other", Type::Int).row(1, {5});
    TableBuilder wearable("ItemModifiedAppearance");
    wearable.id().column("ItemID", Type::Int).column("ItemAppearanceID", Type::Int).row(1, {2, 7});
    t.add(item).add(wearable).add_ids("ItemAppearance", {7});
    const GameData& data = t.open();
    EXPECT_EQ(error_text(item_display_info_id(data, 1)), "Item (wearable) has no row 1");

    Tables u;
    TableBuilder item2("Item");
    // Type 10 gives slot 8, so the look-up gets past the first step and reaches the appearance
    // tables.
    item2.id().column("InventoryType", Type::Int).row(2, {10});
    u.add(item2).add(wearable).add_ids("ItemAppearance", {7});
    // A single row without OrderIndex is chosen; ItemAppearance lacks ItemDisplayInfoID.
    EXPECT_EQ(error_text(item_display_info_id(u.open(), 2)), "ItemAppearance has no row 7");
}

// The once-built ItemID index returns what the scan of every row returns.
TEST(Items, IndexedDisplayInfoIdMatchesScan) {
    Tables t;
    // A fixed seed makes mt19937 give the same numbers in each run, so a mismatch can be
    // reproduced.
    std::mt19937 rng(11);
    TableBuilder item("Item");
    item.id().column("InventoryType", Type::Int);
    // Types run from 0 to 27, which includes those without a slot.
    for (uint32_t i = 1; i <= 300; ++i) item.row(i, {static_cast<int>(rng() % 28)});
    TableBuilder mods("ItemModifiedAppearance");
    mods.id().column("ItemID", Type::Int).column("OrderIndex", Type::Int).column("ItemAppearanceID", Type::Int);
    for (uint32_t i = 1; i <= 2000; ++i) {
        // The ranges overshoot on purpose: item ids reach 319 with only 300 items, and appearance
        // ids reach 59 where the last row is 54. OrderIndex runs from -1 to 3 with about six rows
        // per item, so ties and negative values are common.
        mods.row(i, {static_cast<int>(rng() % 320), static_cast<int>(rng() % 5) - 1, static_cast<int>(rng() % 60)});
    }
    TableBuilder apps("ItemAppearance");
    apps.id().column("ItemDisplayInfoID", Type::Int);
    for (uint32_t i = 0; i < 55; ++i) apps.row(i, {static_cast<int>(i * 7 + 1)});
    t.add(item).add(mods).add(apps);
    const GameData& data = t.open();
    int found = 0;
    // Id 0 and those above 300 have no Item row, so both ways must fail for them.
    for (uint32_t id = 0; id <= 320; ++id) {
        auto indexed = item_display_info_id(data, id);
        const auto linear = linear_display(data, id);
        ASSERT_EQ(indexed.ok(), linear.has_value()) << id << ": " << error_text(indexed);
        if (linear) {
            EXPECT_EQ(*indexed, *linear) << id;
            ++found;
        }
    }
    // Guards against a test that passes because nearly all look-ups fail on both sides.
    EXPECT_GT(found, 50);
}

// Resource 55 has two files, to show that the first is taken. File 1004 belongs to resource 0,
// which shows that a display entry of 0 means no model and is not looked up.
TableBuilder model_files() {
    TableBuilder b("ModelFileData");
    b.id().column("ModelResourcesID", Type::Int);
    b.row(1001, {55}).row(1002, {55}).row(1003, {56}).row(1004, {0});
    return b;
}

TableBuilder texture_files() {
    TableBuilder b("TextureFileData");
    b.id().column("MaterialResourcesID", Type::Int);
    b.row(2001, {9}).row(2002, {9}).row(2003, {10});
    return b;
}

TEST(Items, DisplayModelTakesFirstFiles) {
    Tables t;
    TableBuilder display("ItemDisplayInfo");
    display.id().column("ModelResourcesID", Type::Int, {.array = 2})
        .column("ModelMaterialResourcesID", Type::Int, {.array = 2});
    // Models and materials are paired by position. In row 1 the first model is 0, so the pair is
    // dropped together with its material 9; the second gives file 1001 without a texture. In row
    // 3, 77 has no files and -1 is no valid id.
    display.row(1, {ints({0, 55}), ints({9, 0})})
        .row(2, {ints({55, 56}), ints({9, 10})})
        .row(3, {ints({77, -1}), ints({9, 9})});
    t.add(display).add(model_files()).add(texture_files());
    const GameData& data = t.open();
    auto one = item_display_model(data, 1);
    ASSERT_TRUE(one.ok()) << error_text(one);
    EXPECT_EQ(one->display_id, 1u);
    ASSERT_EQ(one->models.size(), 1u);
    EXPECT_EQ(one->models[0].model, 1001u);
    EXPECT_FALSE(one->models[0].texture);
    auto two = item_display_model(data, 2);
    ASSERT_EQ(two->models.size(), 2u);
    EXPECT_EQ(two->models[0].model, 1001u);
    EXPECT_EQ(two->models[0].texture, 2001u);
    EXPECT_EQ(two->models[1].model, 1003u);
    EXPECT_EQ(two->models[1].texture, 2003u);
    // A display whose models cannot be found is still a success with an empty list; only a missing
    // display row is an error.
    EXPECT_TRUE(item_display_model(data, 3)->models.empty());
    EXPECT_EQ(error_text(item_display_model(data, 4)), "ItemDisplayInfo has no row 4");
}

// Textures are optional and models are not: without TextureFileData the model comes back with no
// texture, but without ModelFileData the whole look-up fails.
TEST(Items, DisplayModelWithoutTextureTable) {
    Tables t;
    TableBuilder display("ItemDisplayInfo");
    display.id().column("ModelResourcesID", Type::Int, {.array = 1})
        .column("ModelMaterialResourcesID", Type::Int, {.array = 1});
    display.row(1, {ints({55}), ints({9})});
    t.add(display).add(model_files());
    auto r = item_display_model(t.open(), 1);
    ASSERT_TRUE(r.ok()) << error_text(r);
    ASSERT_EQ(r->models.size(), 1u);
    EXPECT_EQ(r->models[0].model, 1001u);
    EXPECT_FALSE(r->models[0].texture);

    Tables no_models;
    no_models.add(display);
    EXPECT_NE(error_text(item_display_model(no_models.open(), 1)).find("ModelFileData.dbd"), std::string::npos);
}

// Race 0 with GenderIndex 2 fits everybody. File 3001 is only for race 2 sex 0, and 3004 only for
// race 7 sex 1.
TableBuilder component_textures() {
    TableBuilder b("ComponentTextureFileData");
    b.id().column("RaceID", Type::Int).column("GenderIndex", Type::Int);
    b.row(3001, {2, 0}).row(3002, {0, 2}).row(3003, {0, 2}).row(3004, {7, 1});
    return b;
}

TEST(Resources, ComponentTextureScores) {
    Tables t;
    TableBuilder files("TextureFileData");
    files.id().column("MaterialResourcesID", Type::Int);
    // File 3002 is listed under resources 1 and 2, so one file id can occur in several groups of
    // the index.
    files.row(3001, {1}).row(3002, {1})   // A (race 2, sex 0), B (everybody)
        .row(3003, {2}).row(3002, {2})    // equal scores: the later
        .row(3004, {3})                   // only another race's file
        .row(3099, {4});                  // no component row: score 0
    t.add(files).add(component_textures());
    const GameData& data = t.open();
    struct Case {
        uint32_t resource, race, sex;
        std::optional<uint32_t> file;
    };
    // For resource 1, race 2 sex 0 gets its exact file 3001; race 2 sex 1 does not fit it and
    // falls back to 3002. Resource 3 has a single file, which is used although it is for another
    // race. Resource 5 has no files, which gives an empty result and not an error.
    const std::vector<Case> cases = {
        {1, 2, 0, 3001}, {1, 5, 1, 3002}, {1, 2, 1, 3002}, {2, 1, 0, 3002},
        {3, 1, 0, 3004}, {4, 1, 0, 3099}, {5, 1, 0, {}},
    };
    for (const auto& c : cases) {
        auto r = component_texture(data, c.resource, c.race, c.sex);
        ASSERT_TRUE(r.ok()) << error_text(r);
        EXPECT_EQ(*r, c.file) << c.resource << " race " << c.race << " sex " << c.sex;
    }
    // The index is built once and shared.
    auto a = texture_resource_index(data);
    auto b = texture_resource_index(data);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(*a, *b);
    // The files keep their table order and are not sorted by id. This order decides ties, where
    // the later file wins.
    EXPECT_EQ((*a)->at(2), (std::vector<uint32_t>{3003, 3002}));
}

TEST(Resources, ComponentTableOnlyWhenResourceHasFiles) {
    Tables t;
    t.add(texture_files());
    const GameData& data = t.open();
    // Resource 12 has no files, so the answer is known before the missing component table is
    // needed. Resource 9 below does have files and must report that table.
    auto none = component_texture(data, 12, 1, 0);
    ASSERT_TRUE(none.ok()) << error_text(none);
    EXPECT_FALSE(*none);
    auto needs = component_texture(data, 9, 1, 0);
    ASSERT_FALSE(needs.ok());
    EXPECT_NE(needs.error().to_string().find("ComponentTextureFileData.dbd"), std::string::npos);
    // A failed index build leaves the slot empty for a later caller.
    Tables empty;
    const GameData& ed = empty.open();
    EXPECT_FALSE(texture_resource_index(ed).ok());
    // Only a successful build fills the cell, so a failure is not remembered.
    EXPECT_EQ(ed.texture_resource_index.get(), nullptr);
}

TEST(Resources, BestComponentModelByPosition) {
    Tables t;
    TableBuilder models("ComponentModelFileData");
    models.id().column("RaceID", Type::Int).column("GenderIndex", Type::Int).column("PositionIndex", Type::Int);
    models.row(1, {0, 2, 0}).row(2, {0, 2, 1}).row(3, {4, 1, -1}).row(4, {0, 0, 1});
    TableBuilder bare("ComponentTextureFileData");
    bare.id().row(1, {});
    t.add(models).add(bare);
    const GameData& data = t.open();
    const auto& table = **data.table("ComponentModelFileData");
    // Both files fit every race and sex and differ only in PositionIndex, so the requested
    // position, the last argument, decides between them.
    const std::vector<uint32_t> shoulders = {1, 2};
    EXPECT_EQ(best_component_model(table, shoulders, 1, 0, 1), 2u);
    EXPECT_EQ(best_component_model(table, shoulders, 1, 0, 0), 1u);
    // A single candidate scores 0 (no position penalty) and is chosen.
    EXPECT_EQ(best_component_model(table, std::vector<uint32_t>{1}, 1, 0, 1), 1u);
    // Race 4 sex 1 exact: 12 beats 2 and 1 - 1.
    EXPECT_EQ(best_component_model(table, std::vector<uint32_t>{3, 2, 1}, 4, 1, 1), 3u);
    // GenderIndex 0 for sex 1 scores -100; the others win.
    EXPECT_EQ(best_component_model(table, std::vector<uint32_t>{1, 4}, 1, 1, 1), 1u);
    // Files without component rows tie at 0: the last.
    EXPECT_EQ(best_component_model(table, std::vector<uint32_t>{90, 91}, 1, 1, 1), 91u);
    // No RaceID and GenderIndex columns: every file is for everybody.
    const auto& bare_table = **data.table("ComponentTextureFileData");
    EXPECT_EQ(best_component_model(bare_table, std::vector<uint32_t>{1, 5}, 3, 1, 0), 5u);
}

// Follows a display to its model file and collects its textures, scale and geosets.
TEST(Creatures, DisplayWithModelTexturesAndGeosets) {
    Tables t;
    TableBuilder display("CreatureDisplayInfo");
    display.id().column("ModelID", Type::Int).column("TextureVariationFileDataID", Type::Int, {.array = 4})
        .column("CreatureModelScale", Type::Float);
    // The column has four entries but only the first three are kept, so 789 is dropped. An entry
    // of 0 or below, like the -1 in row 2, means no texture, and a scale of 0 becomes 1.
    display.row(1, {10, ints({0, 123, 456, 789}), 2.5f})
        .row(2, {10, ints({77, 0, -1, 0}), 0.0f})
        .row(3, {11, ints({0, 0, 0, 0}), -1.0f});
    TableBuilder model("CreatureModelData");
    model.id().column("FileDataID", Type::Int).row(10, {123456});
    TableBuilder geosets("CreatureDisplayInfoGeosetData");
    geosets.id().column("CreatureDisplayInfoID", Type::Int).column("GeosetIndex", Type::Int)
        .column("GeosetValue", Type::Int);
    // Rows 1, 3 and 4 belong to display 1 and keep their table order. The value 300 is cut to one
    // byte: 300 - 256 = 44.
    geosets.row(1, {1, 3, 2}).row(2, {2, 1, 1}).row(3, {1, 0, 300}).row(4, {1, 5, 1});
    t.add(display).add(model).add(geosets);
    const GameData& data = t.open();
    auto one = creature_display(data, 1);
    ASSERT_TRUE(one.ok()) << error_text(one);
    EXPECT_EQ(one->display_id, 1u);
    EXPECT_EQ(one->model_data_id, 10u);
    EXPECT_EQ(one->model_file, 123456u);
    EXPECT_EQ(one->texture_variations, (std::array<std::optional<uint32_t>, 3>{std::nullopt, 123, 456}));
    EXPECT_EQ(one->scale, 2.5f);
    EXPECT_EQ(one->geosets, (std::vector<std::pair<uint8_t, uint8_t>>{{3, 2}, {0, 44}, {5, 1}}));
    auto two = creature_display(data, 2);
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(two->texture_variations, (std::array<std::optional<uint32_t>, 3>{77, std::nullopt, std::nullopt}));
    EXPECT_EQ(two->scale, 1.0f);
    EXPECT_EQ(two->geosets.size(), 1u);
    // Display 3 exists but its model row does not, which is an error and not a display without a
    // model.
    EXPECT_EQ(error_text(creature_display(data, 3)), "CreatureModelData has no row 11");
    EXPECT_EQ(error_text(creature_display(data, 4)), "CreatureDisplayInfo has no row 4");
    ASSERT_NE(data.creature_geoset_index.get(), nullptr);
    // The index has one entry per display that owns geosets, here 1 and 2, not one per row.
    EXPECT_EQ(data.creature_geoset_index.get()->size(), 2u);
}

TEST(Creatures, DefaultsAndGeosetTableErrors) {
    Tables t;
    TableBuilder display("CreatureDisplayInfo");
    // ModelID 0 is looked up like any other id, which is why the model table below has a row 0.
    display.id().column("ModelID", Type::Int).row(1, {0});
    TableBuilder model("CreatureModelData");
    model.id().row(0, {});
    t.add(display).add(model);
    const GameData& data = t.open();
    auto r = creature_display(data, 1);
    ASSERT_FALSE(r.ok());
    // The geoset table is required even for a display without geosets, and the failure must leave
    // the index cell empty.
    EXPECT_NE(r.error().to_string().find("CreatureDisplayInfoGeosetData.dbd"), std::string::npos);
    EXPECT_EQ(data.creature_geoset_index.get(), nullptr);

    Tables u;
    // Now the geoset table exists, but its row has only an id. It belongs to no display, so the
    // look-up succeeds with no geosets and with defaults in the other fields.
    u.add(display).add(model).add_ids("CreatureDisplayInfoGeosetData", {1});
    auto ok = creature_display(u.open(), 1);
    ASSERT_TRUE(ok.ok()) << error_text(ok);
    EXPECT_EQ(ok->model_file, 0u);
    EXPECT_EQ(ok->scale, 1.0f);
    EXPECT_EQ(ok->texture_variations, (std::array<std::optional<uint32_t>, 3>{}));
    EXPECT_TRUE(ok->geosets.empty());
}

TEST(Creatures, AnimationFallbacks) {
    Tables t;
    TableBuilder anims("AnimationData");
    anims.id().column("Fallback", Type::Int);
    // Ids and fallbacks are cut to 16 bits: 65536 + 3 becomes 3, -1 becomes 0xFFFF, and row 65536
    // + 5 counts as 5. Rows 0 and 6 fall back to themselves and are left out, which leaves 5, 7
    // and 8.
    anims.row(0, {0}).row(5, {0}).row(6, {6}).row(7, {65536 + 3}).row(65536 + 5, {9}).row(8, {-1});
    t.add(anims);
    auto r = load_animation_data(t.open());
    ASSERT_TRUE(r.ok()) << error_text(r);
    // Row 65541 (16-bit id 5) replaces row 5's entry.
    EXPECT_EQ(r->size(), 3u);
    EXPECT_EQ(r->at(5), 9u);
    EXPECT_EQ(r->at(7), 3u);
    EXPECT_EQ(r->at(8), 0xFFFFu);
    EXPECT_FALSE(r->contains(0));
    EXPECT_FALSE(r->contains(6));
    Tables none;
    EXPECT_FALSE(load_animation_data(none.open()).ok());
}

}  // namespace
