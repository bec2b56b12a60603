/*
 * Checks how a character is put together from data tables: the order in which worn items apply,
 * the point where a sheathed item hangs, the levelling of a rotation, and the load of a body with
 * its geosets, items and collections. The first three run plain functions over lists of cases. The
 * loading tests share a small storage whose rows link to one another by id, so a changed id has to
 * change in the linked tables and the expected results too. Some of its links lead nowhere:
 * depending on the link, the load warns and goes on, or fails.
 */
#include "quorvex_render/model/character.hpp"

#include "quorvex_render/model/load.hpp"
#include "quorvex_render/model/textures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "quorvex_data/characters.hpp"
#include "quorvex_data/creatures.hpp"
#include "support/data.hpp"
#include "support/db2.hpp"
#include "support/model_files.hpp"
#include "support/models.hpp"
#include "support/world.hpp"

using namespace quorvex_render;
using namespace quorvex_render::character;

// A later item replaces an earlier one in the same geoset group, so the chest (4) wins over the
// shirt (0) in the loading test. The slots after the tabard share rank 8, so the rank does not
// order them among themselves.
TEST(Character, SlotOrderSortsItems) {
    const std::vector<std::pair<ItemSlot, uint8_t>> ranks = {
        {ItemSlot::Shirt, 0},  {ItemSlot::Legs, 1},  {ItemSlot::Feet, 2},      {ItemSlot::Wrists, 3},
        {ItemSlot::Chest, 4},  {ItemSlot::Hands, 5}, {ItemSlot::Waist, 6},     {ItemSlot::Tabard, 7},
        {ItemSlot::Head, 8},   {ItemSlot::Shoulders, 8}, {ItemSlot::Back, 8},  {ItemSlot::MainHand, 8},
        {ItemSlot::OffHand, 8}, {ItemSlot::Shield, 8}};
    for (const auto& [slot, rank] : ranks) EXPECT_EQ(slot_order(slot), rank) << slot_name(slot);
}

TEST(Character, SheathTable) {
    struct Case {
        uint8_t style;
        uint32_t point;
        std::optional<uint32_t> expected;
    };
    // Points 0 and 2 give the same result, while point 1 gives a different one for styles 1 to 3
    // and the same 28 for style 4. Styles 0, 5 and 255 and points 3 and 11 give no value.
    const std::vector<Case> cases = {
        {1, 1, 26}, {1, 0, 27}, {1, 2, 27}, {2, 1, 31}, {2, 0, 30}, {2, 2, 30}, {3, 1, 33}, {3, 0, 32},
        {3, 2, 32}, {4, 1, 28}, {4, 0, 28}, {4, 2, 28}, {0, 1, std::nullopt}, {5, 1, std::nullopt},
        {255, 2, std::nullopt}, {1, 3, std::nullopt}, {4, 11, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheath_point(c.style, c.point), c.expected) << int(c.style) << " at " << c.point;
}

TEST(Character, YawTowardsLevelsARotation) {
    const glm::vec3 up(0, 1, 0);
    // q and -q are the same rotation but differ in their numbers. Stopping at 179 degrees keeps w
    // above zero, so the components can be compared directly.
    for (float deg : {-179.0f, -90.0f, -30.0f, 0.0f, 45.0f, 120.0f, 179.0f}) {
        const glm::quat q = glm::angleAxis(glm::radians(deg), up);
        const glm::quat r = yaw_towards(q);
        EXPECT_NEAR(r.x, 0.0f, 1e-6f);
        EXPECT_NEAR(r.z, 0.0f, 1e-6f);
        EXPECT_NEAR(r.y, q.y, 1e-5f) << deg;
        EXPECT_NEAR(r.w, q.w, 1e-5f) << deg;
    }
    for (float deg : {-80.0f, -10.0f, 30.0f, 89.0f}) {
        const glm::quat r = yaw_towards(glm::angleAxis(glm::radians(deg), glm::vec3(1, 0, 0)));
        EXPECT_NEAR(r.w, 1.0f, 1e-6f) << deg;
        EXPECT_NEAR(std::abs(r.y), 0.0f, 1e-6f) << deg;
    }
    // A pitched and turned rotation keeps only its heading.
    const glm::quat turned = glm::angleAxis(glm::radians(60.0f), up) * glm::angleAxis(glm::radians(40.0f), glm::vec3(1, 0, 0));
    const glm::quat r = yaw_towards(turned);
    const glm::quat expected = glm::angleAxis(glm::radians(60.0f), up);
    EXPECT_NEAR(r.y, expected.y, 1e-5f);
    EXPECT_NEAR(r.w, expected.w, 1e-5f);
}

namespace {

using support::db2::TableBuilder;
using support::db2::Type;
using support::db2::Value;

// Race 2 sex 0: ChrModel 7, display 900 (body 1000). Sex 1: display 901, which has no row.
// Race 2 sex 2: display 902, whose model file is not in the storage.
struct CharacterTables {
    support::data::DataFixture fx;
    std::shared_ptr<quorvex_data::GameData> data;

    CharacterTables() {
        support::models::ModelFile body;
        body.vertices = {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}};
        body.skins = {2000};
        // The same triangle stands behind four ids, so the id tells which path through the tables
        // led to it: 1000 is the body, 1100 the customisation collection, 1200 the chest's
        // collection and 1300 the main hand item.
        for (uint32_t id : {1000u, 1100u, 1200u, 1300u})
            fx.writer.add(id, support::models::model_file(body));
        fx.writer.add(2000, support::models::skin({0, 1, 2}, {0, 1, 2}, {support::models::SkinSubmesh{}}, {}));
        fx.writer.add(100, support::world::solid_dxt1_blp(4, 4, 255, 0, 0));

        TableBuilder x("ChrRaceXChrModel");
        x.id().column("ChrRacesID", Type::Int).column("Sex", Type::Int).column("ChrModelID", Type::Int);
        x.row(1, {2, 0, 7}).row(2, {2, 1, 8}).row(3, {2, 2, 9});
        TableBuilder model("ChrModel");
        model.id().column("CharComponentTextureLayoutID", Type::Int).column("DisplayID", Type::Int);
        model.row(7, {3, 900}).row(8, {3, 901}).row(9, {3, 902});
        TableBuilder layouts("CharComponentTextureLayouts");
        layouts.id().column("Width", Type::Int).column("Height", Type::Int).row(3, {64, 32});
        TableBuilder sections("CharComponentTextureSections");
        sections.id().column("CharComponentTextureLayoutID", Type::Int).column("SectionType", Type::Int)
            .column("X", Type::Int).column("Y", Type::Int).column("Width", Type::Int).column("Height", Type::Int);
        sections.row(1, {3, 0, 0, 0, 32, 32});
        TableBuilder layers("ChrModelTextureLayer");
        layers.id().column("CharComponentTextureLayoutsID", Type::Int)
            .column("ChrModelTextureTargetID", Type::Int, {.array = 2})
            .column("TextureType", Type::Int).column("Layer", Type::Int).column("BlendMode", Type::Int);
        layers.row(1, {3, Value::ints({1, 0}), 6, 0, 0});
        TableBuilder choices("ChrCustomizationChoice");
        choices.id().column("ChrCustomizationOptionID", Type::Int).column("Name_lang", Type::String)
            .column("OrderIndex", Type::Int);
        // An option missing from the key takes a default choice, here Short for option 20. Choice
        // 101 would bring geoset (9, 9), so the absence of group 9 in the result shows that the
        // key's choice 100 was used for option 30.
        choices.row(100, {30, "Dark", 2}).row(101, {30, "Light", 1}).row(102, {20, "Short", 0});
        TableBuilder options("ChrCustomizationOption");
        options.id().column("ChrModelID", Type::Int).column("Name_lang", Type::String).column("OrderIndex", Type::Int);
        options.row(30, {7, "Skin", 5}).row(20, {7, "Hair", 2}).row(10, {7, "Face", 1});

        TableBuilder elements("ChrCustomizationElement");
        elements.id().column("ChrCustomizationChoiceID", Type::Int).column("RelatedChrCustomizationChoiceID", Type::Int)
            .column("ChrCustomizationGeosetID", Type::Int).column("ChrCustomizationMaterialID", Type::Int)
            .column("ChrCustomizationSkinnedModelID", Type::Int);
        // Choice 102 brings geoset 1, material 7 and skinned model 60; choice 100 brings geoset 2
        // and model 61. Choice 555 has no row in the choice table, yet its elements still apply
        // when the key names it. They lead to a missing row (62), a row with no file (63) and a
        // file that is not stored (64).
        elements.row(1, {102, 0, 1, 7, 60}).row(2, {100, 0, 2, 0, 61}).row(3, {101, 0, 3, 0, 0})
            .row(4, {555, 0, 0, 0, 62}).row(5, {555, 0, 0, 0, 63}).row(6, {555, 0, 0, 0, 64});
        TableBuilder geosets("ChrCustomizationGeoset");
        geosets.id().column("GeosetType", Type::Int).column("GeosetID", Type::Int);
        geosets.row(1, {5, 1}).row(2, {8, 1}).row(3, {9, 9});
        TableBuilder materials("ChrCustomizationMaterial");
        materials.id().column("ChrModelTextureTargetID", Type::Int).column("MaterialResourcesID", Type::Int);
        materials.row(7, {1, 70});
        TableBuilder textures("TextureFileData");
        textures.id().column("MaterialResourcesID", Type::Int);
        textures.row(100, {9}).row(4242, {70});  // the skin texture 4242 is not in the storage
        TableBuilder skinned("ChrCustomizationSkinnedModel");
        skinned.id().column("CollectionsFileDataID", Type::Int).column("GeosetType", Type::Int)
            .column("GeosetID", Type::Int);
        // Rows 60 and 61 name the same file, so their parts join in one collection. A part's
        // number is type x 100 + id: 20 and 3 give 2003, 21 and 2 give 2102.
        skinned.row(60, {1100, 20, 3}).row(61, {1100, 21, 2}).row(63, {0, 1, 1}).row(64, {4343, 1, 1});

        TableBuilder items("ItemDisplayInfo");
        items.id().column("GeosetGroup", Type::Int, {.array = 4}).column("ModelResourcesID", Type::Int, {.array = 2})
            .column("ModelMaterialResourcesID", Type::Int, {.array = 2}).column("ModelType", Type::Int, {.array = 2})
            .column("AttachmentGeosetGroup", Type::Int, {.array = 4});
        const auto none = Value::ints({0, 0});
        // A geoset value v other than 0 becomes v + 1 in the group of its position: position 0 is
        // group 8, position 2 is group 13. The shirt alone would give (8, 2); the chest's {3, 0,
        // 2, 0} gives (8, 4) and (13, 3).
        items.row(2, {Value::ints({1, 0, 0, 0}), none, none, none, Value::ints({0, 0, 0, 0})})   // shirt
            .row(3, {Value::ints({3, 0, 2, 0}), Value::ints({57, 0}), none, Value::ints({1, 0}),
                     Value::ints({0, 1, 0, 0})})                                                  // chest
            .row(11, {Value::ints({0, 0, 0, 0}), Value::ints({56, 0}), none, none, Value::ints({0, 0, 0, 0})})
            .row(9, {Value::ints({0, 0, 0, 0}), none, Value::ints({9, 0}), none, Value::ints({0, 0, 0, 0})});
        TableBuilder model_files("ModelFileData");
        model_files.id().column("ModelResourcesID", Type::Int).row(1300, {56}).row(1200, {57});
        TableBuilder component_models("ComponentModelFileData");
        component_models.id().column("RaceID", Type::Int).column("GenderIndex", Type::Int).row(1, {0, 2});
        TableBuilder component_textures("ComponentTextureFileData");
        component_textures.id().column("RaceID", Type::Int).column("GenderIndex", Type::Int).row(1, {0, 2});
        TableBuilder material_res("ItemDisplayInfoMaterialRes");
        material_res.id().column("ItemDisplayInfoID", Type::Int).column("ComponentSection", Type::Int)
            .column("MaterialResourcesID", Type::Int);
        material_res.row(1, {9999, 0, 0});

        TableBuilder display("CreatureDisplayInfo");
        display.id().column("ModelID", Type::Int).column("TextureVariationFileDataID", Type::Int, {.array = 4})
            .column("CreatureModelScale", Type::Float);
        display.row(900, {10, Value::ints({0, 0, 0, 0}), 1.25f}).row(902, {11, Value::ints({0, 0, 0, 0}), 1.0f});
        TableBuilder creature_models("CreatureModelData");
        creature_models.id().column("FileDataID", Type::Int).row(10, {1000}).row(11, {4444});
        TableBuilder display_geosets("CreatureDisplayInfoGeosetData");
        display_geosets.id().column("CreatureDisplayInfoID", Type::Int).column("GeosetIndex", Type::Int)
            .column("GeosetValue", Type::Int);
        display_geosets.row(1, {1, 1, 1});

        // A table reaches the storage only through this list, so a new builder has to be added
        // here too.
        for (const TableBuilder* t :
             {&x, &model, &layouts, &sections, &layers, &choices, &options, &elements, &geosets, &materials, &textures,
              &skinned, &items, &model_files, &component_models, &component_textures, &material_res, &display,
              &creature_models, &display_geosets})
            fx.add_table(*t);
        auto opened = fx.open();
        // ASSERT returns from its function, which a constructor does not allow. When opening
        // fails, data stays null and the tests stop at their own check of it.
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
        if (opened) data = *opened;
    }
};

}  // namespace

TEST(Character, LoadAssemblesTheBody) {
    CharacterTables t;
    ASSERT_TRUE(t.data);
    support::data::LogCapture log{"quorvex_render::character"};
    CharacterKey key;
    key.race = 2;
    key.sex = 0;
    key.choices = {{30, 100}, {55, 555}};
    // Chest stands before Shirt, so the expected geosets hold only if the loader sorts the items.
    // Display 77 has no row, which must cost a warning and not the character.
    key.items = {{ItemSlot::Chest, 3}, {ItemSlot::Shirt, 2}, {ItemSlot::MainHand, 11}, {ItemSlot::Head, 77},
                 {ItemSlot::Back, 9}};
    // Two entries name MainHand. Style 4 at point 1 gives 28, while the later style 1 would give
    // 26.
    key.sheaths = {{ItemSlot::Head, 1}, {ItemSlot::MainHand, 4}, {ItemSlot::MainHand, 1}};
    auto m = load_character(*t.data, std::nullopt, key);
    ASSERT_TRUE(m.ok()) << m.error().to_string();

    EXPECT_EQ(m->file_data_id, 1000u);
    EXPECT_EQ(m->creature_display, 900u);
    EXPECT_EQ(m->scale, 1.25f);
    // Customisation (hair default, skin overridden), then shirt, then the chest replacing group 8.
    ASSERT_TRUE(m->character_geosets);
    EXPECT_EQ(*m->character_geosets, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}, {8, 4}, {13, 3}}));
    ASSERT_EQ(m->attached_items.size(), 1u);
    EXPECT_EQ(m->attached_items[0].model, 1300u);
    EXPECT_EQ(m->attached_items[0].point, 1u);
    EXPECT_EQ(m->attached_items[0].sheath_point, 28u);  // the first MainHand sheath entry
    // The chest's collection, then one customisation collection with both submeshes.
    ASSERT_EQ(m->sub_models.size(), 2u);
    EXPECT_EQ(m->sub_models[0]->file_data_id, 1200u);
    // The chest's second list {0, 1, 0, 0} covers groups 8, 10, 13 and 22. Here zeros count as
    // well, so value + 1 gives 801, 1002, 1301 and 2201.
    EXPECT_EQ(m->sub_models[0]->only_submeshes, (std::vector<uint16_t>{801, 1002, 1301, 2201}));
    EXPECT_TRUE(m->sub_models[0]->force_animated);
    EXPECT_EQ(m->sub_models[1]->file_data_id, 1100u);
    EXPECT_EQ(m->sub_models[1]->only_submeshes, (std::vector<uint16_t>{2003, 2102}));
    EXPECT_TRUE(m->sub_models[1]->force_animated);
    EXPECT_FALSE(m->force_animated);

    // The lines are copied before the two loads below, so nothing those write can enter the
    // comparison. Their errors supply the expected texts, which leaves the prefix and the order of
    // the warnings to be checked here. Skinned model 63 adds no line.
    const auto lines = log.lines();
    auto texture_error = model::cached_texture(t.data->storage(), std::nullopt, 4242);
    ASSERT_FALSE(texture_error.ok());
    auto collection_error = model::load_m2(t.data->storage(), std::nullopt, 4343, {});
    ASSERT_FALSE(collection_error.ok());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "warning character race 2 sex 0: Head item display 77: ItemDisplayInfo has no row 77",
                         "warning character race 2 sex 0: " + texture_error.error().to_string(),
                         "warning character race 2 sex 0: ChrCustomizationSkinnedModel has no row 62",
                         "warning character race 2 sex 0: collection 4343: " + collection_error.error().to_string()}));
}

TEST(Character, LoadFailures) {
    CharacterTables t;
    ASSERT_TRUE(t.data);
    const auto& data = *t.data;
    struct Case {
        uint32_t race, sex;
        std::string expected;
    };
    // The cases stop at successive links: no row for race 9, no row for display 901, no stored
    // file 4444. The first two errors get the character prefix, while the model loader's error
    // passes through unchanged.
    const std::vector<Case> cases = {
        {9, 0, "character race 9 sex 0: " + quorvex_data::character::race_model(data, 9, 0).error().to_string()},
        {2, 1, "character race 2 sex 1: display 901: " + quorvex_data::creature_display(data, 901).error().to_string()},
        {2, 2, model::load_m2(data.storage(), std::nullopt, 4444, {}).error().to_string()},
    };
    for (const Case& c : cases) {
        CharacterKey key;
        key.race = c.race;
        key.sex = c.sex;
        auto m = load_character(data, std::nullopt, key);
        ASSERT_FALSE(m.ok()) << c.race << " " << c.sex;
        EXPECT_EQ(m.error().to_string(), c.expected);
    }
}
