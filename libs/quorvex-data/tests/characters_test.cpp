/*
 * Checks the character lookups against small hand-made tables: race models, customisation parts,
 * geoset visibility and worn item visuals. The helper functions fill a Tables fixture with rows,
 * and the tests open it as GameData and compare the results. Many rows exist only to be rejected,
 * such as rows of another layout, dangling ids or duplicates, so changing one row can shift
 * expectations in several tests. Some tests delete or damage a table before opening the fixture to
 * see which calls depend on it.
 */
#include "quorvex_data/characters.hpp"

#include "lookup_fixture.hpp"
#include "quorvex_data/customisation.hpp"
#include "quorvex_data/geosets.hpp"
#include "quorvex_data/item_visuals.hpp"

using namespace quorvex_data;
using namespace quorvex_data::character;
using namespace lookup_test;

namespace {

// Race 2 sex 0 -> ChrModel 7 (layout 3, display 900); race 2 sex 1 -> ChrModel 8 (no layout column value).
void add_race_tables(Tables& t, bool layout_row = true) {
    // Rows 1 and 2 share race and sex, so a lookup must settle on the first, model 7. Row 4 points
    // to model 55, which has no ChrModel row.
    TableBuilder x("ChrRaceXChrModel");
    x.id().column("ChrRacesID", Type::Int).column("Sex", Type::Int).column("ChrModelID", Type::Int);
    x.row(1, {2, 0, 7}).row(2, {2, 0, 99}).row(3, {2, 1, 8}).row(4, {10, 1, 55});
    TableBuilder model("ChrModel");
    model.id().column("CharComponentTextureLayoutID", Type::Int).column("DisplayID", Type::Int);
    model.row(7, {3, 900}).row(8, {0, 901});
    TableBuilder layouts("CharComponentTextureLayouts");
    // Height is left out on purpose of the expectations below: the width comes from the row, the
    // height from the fallback of 512.
    layouts.id().column("Width", Type::Int);
    if (layout_row) layouts.row(3, {2048});
    TableBuilder sections("CharComponentTextureSections");
    sections.id().column("CharComponentTextureLayoutID", Type::Int).column("SectionType", Type::Int)
        .column("X", Type::Int).column("Y", Type::Int).column("Width", Type::Int).column("Height", Type::Int);
    // Section type 1 appears twice in layout 3, so the later row must win. Row 3 belongs to layout
    // 4 and must not show up.
    sections.row(1, {3, 0, 0, 0, 256, 128}).row(2, {3, 1, 256, 0, 256, 128}).row(3, {4, 0, 9, 9, 9, 9})
        .row(4, {3, 1, 512, 64, 128, 64});
    TableBuilder layers("ChrModelTextureLayer");
    layers.id().column("CharComponentTextureLayoutsID", Type::Int).column("ChrModelTextureTargetID", Type::Int, {.array = 2})
        .column("TextureType", Type::Int).column("Layer", Type::Int).column("BlendMode", Type::Int);
    // Rows 1 and 4 tie on layer 3 and row 2 has the lower layer -1, which exercises sorting and
    // tie order. Row 3 belongs to layout 0 and is seen only by model 8.
    layers.row(1, {3, ints({1, 2}), 5, 3, 0}).row(2, {3, ints({3, 0}), 6, -1, 1}).row(3, {0, ints({9, 9}), 7, 0, 0})
        .row(4, {3, ints({4, 0}), 8, 3, 2});
    TableBuilder choices("ChrCustomizationChoice");
    choices.id().column("ChrCustomizationOptionID", Type::Int).column("Name_lang", Type::String)
        .column("OrderIndex", Type::Int);
    // Option 30 has orders 2, 1 and 1, so its choices sort to 101, 104, 100. Choice 103 names
    // option 99, which has no row.
    choices.row(100, {30, "Dark", 2}).row(101, {30, "Light", 1}).row(102, {20, "Short", 0}).row(103, {99, "X", 0})
        .row(104, {30, "Pale", 1});
    TableBuilder options("ChrCustomizationOption");
    options.id().column("ChrModelID", Type::Int).column("Name_lang", Type::String).column("OrderIndex", Type::Int);
    // Options 20 and 10 tie on order 2 and are added with the higher id first, while the expected
    // result puts 10 ahead of 20.
    options.row(30, {7, "Skin", 5}).row(20, {7, "Hair", 2}).row(10, {7, "Face", 2}).row(40, {8, "Other", 0});
    t.add(x).add(model).add(layouts).add(sections).add(layers).add(choices).add(options);
}

TEST(Characters, RaceModelReadsTheBodyChain) {
    Tables t;
    add_race_tables(t);
    const GameData& data = t.open();
    auto m = race_model(data, 2, 0);
    ASSERT_TRUE(m.ok()) << error_text(m);
    EXPECT_EQ(m->chr_model_id, 7u);  // the first matching row
    EXPECT_EQ(m->race, 2u);
    EXPECT_EQ(m->sex, 0u);
    EXPECT_EQ(m->display_id, 900u);
    EXPECT_EQ(m->width, 2048u);
    EXPECT_EQ(m->height, 512u);  // no Height column
    ASSERT_EQ(m->sections.size(), 2u);
    EXPECT_EQ(m->sections.at(0).width, 256u);
    EXPECT_EQ(m->sections.at(1).x, 512u);  // the later row of section type 1
    EXPECT_EQ(m->sections.at(1).height, 64u);
    ASSERT_EQ(m->layers.size(), 3u);
    EXPECT_EQ(m->layers[0].layer, -1);
    EXPECT_EQ(m->layers[1].texture_type, 5u);  // the two layer-3 rows in table order
    EXPECT_EQ(m->layers[2].texture_type, 8u);
    EXPECT_EQ(m->layers[1].texture_targets, (std::array<uint32_t, 2>{1, 2}));
    EXPECT_EQ(m->layers[2].blend_mode, 2u);
    EXPECT_EQ(m->layers[0].section_mask, -1);  // no TextureSectionTypeBitMask column

    ASSERT_EQ(m->options.size(), 3u);
    EXPECT_EQ(m->options[0].id, 10u);
    EXPECT_EQ(m->options[1].id, 20u);
    EXPECT_EQ(m->options[2].id, 30u);
    EXPECT_EQ(m->options[2].name, "Skin");
    EXPECT_EQ(m->options[2].order_index, 5);
    EXPECT_TRUE(m->options[0].choices.empty());
    ASSERT_EQ(m->options[2].choices.size(), 3u);
    EXPECT_EQ(m->options[2].choices[0].id, 101u);
    EXPECT_EQ(m->options[2].choices[1].id, 104u);
    EXPECT_EQ(m->options[2].choices[2].id, 100u);
    EXPECT_EQ(m->options[2].choices[2].name, "Dark");

    // The default is the first choice after sorting. Option 10 has no choices and is left out,
    // option 20 gives 102 and option 30 gives 101.
    EXPECT_EQ(default_choices(m->options), (std::vector<std::pair<uint32_t, uint32_t>>{{20, 102}, {30, 101}}));

    // Layout 0 has no row: 1024 x 512 and the rows of layout 0.
    auto f = race_model(data, 2, 1);
    ASSERT_TRUE(f.ok()) << error_text(f);
    EXPECT_EQ(f->width, 1024u);
    EXPECT_EQ(f->height, 512u);
    ASSERT_EQ(f->layers.size(), 1u);
    EXPECT_EQ(f->layers[0].texture_type, 7u);
    EXPECT_TRUE(f->sections.empty());
    ASSERT_EQ(f->options.size(), 1u);
    EXPECT_EQ(f->options[0].id, 40u);

    // The race row is found here and only its model is missing, so the error names the second
    // table of the chain.
    EXPECT_EQ(error_text(race_model(data, 10, 1)), "ChrModel has no row 55");
    // When no race row matches, the reported number is race and sex run together: 3 and 1 give 31,
    // 10 and 0 give 100.
    EXPECT_EQ(error_text(race_model(data, 3, 1)), "ChrRaceXChrModel has no row 31");
    EXPECT_EQ(error_text(race_model(data, 10, 0)), "ChrRaceXChrModel has no row 100");
}

TEST(Characters, LayoutSizeAndTableOrder) {
    EXPECT_EQ(texture_layout_size(std::nullopt), (std::pair<uint32_t, uint32_t>{1024, 512}));
    const std::vector<std::string> order = {"ChrRaceXChrModel", "ChrModel", "CharComponentTextureLayouts",
                                            "CharComponentTextureSections", "ChrModelTextureLayer",
                                            "ChrCustomizationChoice", "ChrCustomizationOption"};
    // Dropping one table at a time reports exactly that table.
    for (size_t missing = 1; missing < order.size(); ++missing) {
        // A new fixture per pass means that only one table is missing at a time. The loop starts
        // at 1, so the race table itself is not dropped.
        Tables t;
        add_race_tables(t);
        // The definition must be removed before open is called, so that the lookup meets the gap.
        std::filesystem::remove(t.fx.dbd_dir() / (order[missing] + ".dbd"));
        auto r = race_model(t.open(), 2, 0);
        ASSERT_FALSE(r.ok()) << order[missing];
        // The leading slash matters: without it, ChrModel.dbd would also match a message about
        // ChrRaceXChrModel.dbd.
        EXPECT_NE(r.error().to_string().find("/" + order[missing] + ".dbd"), std::string::npos) << r.error();
    }
}

// Links choices to geosets, materials and skinned models through the element rows, with some links
// that lead nowhere. Choices 11 and 21 cover the plain cases and 31 is used to test repeats.
void add_customisation_tables(Tables& t) {
    TableBuilder elements("ChrCustomizationElement");
    elements.id().column("ChrCustomizationChoiceID", Type::Int).column("RelatedChrCustomizationChoiceID", Type::Int)
        .column("ChrCustomizationGeosetID", Type::Int).column("ChrCustomizationMaterialID", Type::Int)
        .column("ChrCustomizationSkinnedModelID", Type::Int);
    elements.row(1, {11, 0, 1, 7, 0})      // geoset 1, material 7 (files A, B)
        .row(2, {11, 500, 2, 8, 60})       // only with choice 500
        .row(3, {21, 0, 3, 9, 61})         // material 9 has no files
        .row(4, {21, 0, 99, 98, 0})        // missing geoset and material rows
        .row(5, {31, 0, 2, 0, 0});
    TableBuilder geosets("ChrCustomizationGeoset");
    geosets.id().column("GeosetType", Type::Int).column("GeosetID", Type::Int);
    geosets.row(1, {4, 2}).row(2, {13, 1}).row(3, {17, 1});
    TableBuilder materials("ChrCustomizationMaterial");
    materials.id().column("ChrModelTextureTargetID", Type::Int).column("MaterialResourcesID", Type::Int);
    materials.row(7, {2, 70}).row(8, {3, 80}).row(9, {4, 90});
    TableBuilder textures("TextureFileData");
    textures.id().column("MaterialResourcesID", Type::Int);
    // Resource 70 has two files and the first is expected. Resource 90, used by material 9, has
    // none.
    textures.row(4001, {70}).row(4002, {70}).row(4003, {80});
    TableBuilder skinned("ChrCustomizationSkinnedModel");
    skinned.id().column("CollectionsFileDataID", Type::Int).column("GeosetType", Type::Int);
    // Only 60 has a row, although element 3 also refers to 61.
    skinned.row(60, {5555, 20});
    t.add(elements).add(geosets).add(materials).add(textures).add(skinned);
}

TEST(Customisation, PartsOfChosenChoices) {
    Tables t;
    add_customisation_tables(t);
    const GameData& data = t.open();
    // The pairs hold an option id and a choice id; the elements are matched on the second number.
    const std::vector<std::pair<uint32_t, uint32_t>> plain = {{1, 11}, {2, 21}};
    auto parts = customization_parts(data, plain);
    ASSERT_TRUE(parts.ok()) << error_text(parts);
    const CustomisationElementIndex* index = data.customisation_element_index.get();
    ASSERT_NE(index, nullptr);
    // Both rows of choice 11 are in the index, including the one tied to choice 500. The related
    // choice is therefore tested at lookup time and not when the index is built.
    EXPECT_EQ(index->at(11).size(), 2u);
    // Element 1 gives {4, 2} and element 3 gives {17, 1}. Element 2 is skipped because 500 is not
    // chosen, and the missing geoset 99 adds nothing.
    EXPECT_EQ(parts->geosets, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 2}, {17, 1}}));
    // Material 7 has target 2 and resource 70, hence {2, 4001}. Material 9 has no file and
    // material 98 no row, so both vanish.
    EXPECT_EQ(parts->materials, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 4001}}));
    // Skinned model ids are passed on without a check that the row exists; asking for 61 below is
    // what fails.
    EXPECT_EQ(parts->skinned_models, (std::vector<uint32_t>{61}));

    const std::vector<std::pair<uint32_t, uint32_t>> related = {{1, 11}, {5, 500}, {3, 31}, {3, 31}};
    auto with = customization_parts(data, related);
    ASSERT_TRUE(with.ok());
    // Choosing 500 switches on element 2, which adds {13, 1} once. Choice 31 is listed twice and
    // adds it twice more, so duplicates are kept.
    EXPECT_EQ(with->geosets, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 2}, {13, 1}, {13, 1}, {13, 1}}));
    EXPECT_EQ(with->materials, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 4001}, {3, 4003}}));
    EXPECT_EQ(with->skinned_models, (std::vector<uint32_t>{60}));

    auto empty = customization_parts(data, {});
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->geosets.empty() && empty->materials.empty() && empty->skinned_models.empty());
    // Later calls use the index built by the first.
    EXPECT_EQ(data.customisation_element_index.get(), index);

    auto sm = skinned_model(data, 60);
    ASSERT_TRUE(sm.ok());
    EXPECT_EQ(sm->collections_file_data_id, 5555u);
    EXPECT_EQ(sm->geoset_type, 20u);
    // The table has no GeosetID column, so the field reads as 0.
    EXPECT_EQ(sm->geoset_id, 0u);
    EXPECT_EQ(error_text(skinned_model(data, 61)), "ChrCustomizationSkinnedModel has no row 61");
}

// Even an empty list of choices must fail when one of these four tables is missing, and the error
// must name that table. A shortcut for empty input would break this.
TEST(Customisation, TablesOfStepTwoAreAlwaysFetched) {
    for (const char* missing : {"ChrCustomizationElement", "ChrCustomizationGeoset", "ChrCustomizationMaterial",
                                "TextureFileData"}) {
        Tables t;
        add_customisation_tables(t);
        std::filesystem::remove(t.fx.dbd_dir() / (std::string(missing) + ".dbd"));
        auto r = customization_parts(t.open(), {});
        ASSERT_FALSE(r.ok()) << missing;
        EXPECT_NE(r.error().to_string().find(std::string("/") + missing + ".dbd"), std::string::npos) << r.error();
    }
}

TEST(Geosets, Visibility) {
    using Chosen = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        Chosen chosen;
        uint16_t id;
        bool visible;
    };
    // An id is group * 100 + value, so 401 is group 4, value 1. With nothing chosen, 401 and 3202
    // show but 1701 does not. A choice replaces its group's default, even with value 0, and leaves
    // other groups alone. Two choices in one group both show. Id 0 stays visible with or without a
    // group 0 choice, while id 5 needs one.
    const std::vector<Case> cases = {
        {{}, 0, true},         {{}, 5, false},          {{{0, 5}}, 5, true},     {{}, 401, true},
        {{{4, 3}}, 401, false}, {{{4, 3}}, 403, true},  {{}, 3202, true},        {{}, 3201, false},
        {{}, 1701, false},     {{{17, 1}}, 1701, true}, {{{13, 2}, {13, 1}}, 1301, true},
        {{{13, 2}, {13, 1}}, 1302, true},               {{{4, 0}}, 400, true},   {{{4, 0}}, 401, false},
        {{{4, 0}}, 499, false}, {{{5, 2}}, 401, true},  {{}, 400, false},        {{{0, 5}}, 0, true},
    };
    // The message prints only the id, and several ids occur in more than one case, so a failure
    // may need the chosen list to be looked up.
    for (const auto& c : cases) EXPECT_EQ(geoset_visible(c.chosen, c.id), c.visible) << c.id;
}

// A worn-item world: displays for several slots, resources and component files.
void add_item_tables(Tables& t, bool broken_component_textures = false) {
    TableBuilder display("ItemDisplayInfo");
    display.id().column("GeosetGroup", Type::Int, {.array = 3}).column("AttachmentGeosetGroup", Type::Int, {.array = 2})
        .column("ItemVisual", Type::Int).column("ModelResourcesID", Type::Int, {.array = 2})
        .column("ModelMaterialResourcesID", Type::Int, {.array = 2}).column("ModelType", Type::Int, {.array = 2})
        .column("HelmetGeosetVis", Type::Int, {.array = 2});
    // Display 1 carries geosets, 2 a pair of models with effects, 3 a collection model beside a
    // normal one, 4 the cape texture and helmet data, and 5 a single model whose effects use the
    // fallback.
    display.row(1, {ints({1, 0, 2}), ints({0, 0}), 0, ints({0, 0}), ints({0, 0}), ints({0, 0}), ints({0, 0})})
        .row(2, {ints({0, 0, 0}), ints({0, 0}), 5, ints({30, 31}), ints({40, 0}), ints({0, 0}), ints({0, 0})})
        .row(3, {ints({0, 0, 0}), ints({3, -1}), 0, ints({32, 30}), ints({40, 0}), ints({1, 0}), ints({0, 0})})
        .row(4, {ints({0, 0, 0}), ints({0, 0}), 0, ints({0, 0}), ints({41, 0}), ints({0, 0}), ints({0, 7})})
        .row(5, {ints({3, 3, 3}), ints({0, 0}), 6, ints({33, 0}), ints({0, 0}), ints({0, 0}), ints({0, 0})});
    TableBuilder models("ModelFileData");
    models.id().column("ModelResourcesID", Type::Int);
    // Resource 30 has two files. The PositionIndex values in the next table, 0 for 5001 and 1 for
    // 5002, decide between them.
    models.row(5001, {30}).row(5002, {30}).row(5003, {31}).row(5004, {32}).row(5005, {33});
    TableBuilder component_models("ComponentModelFileData");
    component_models.id().column("RaceID", Type::Int).column("GenderIndex", Type::Int).column("PositionIndex", Type::Int);
    component_models.row(5001, {0, 2, 0}).row(5002, {0, 2, 1});
    TableBuilder textures("TextureFileData");
    textures.id().column("MaterialResourcesID", Type::Int);
    textures.row(6001, {40}).row(6002, {41}).row(6003, {42});
    TableBuilder material_res("ItemDisplayInfoMaterialRes");
    material_res.id().column("ItemDisplayInfoID", Type::Int).column("ComponentSection", Type::Int)
        .column("MaterialResourcesID", Type::Int);
    // Resource 77 has no texture file and row 3 belongs to display 9, so display 1 ends up with
    // one component texture.
    material_res.row(1, {1, 3, 42}).row(2, {1, 4, 77}).row(3, {9, 5, 42});
    TableBuilder x_effects("ItemVisualsXEffect");
    x_effects.id().column("ItemVisualsID", Type::Int).column("DisplayWeaponSubclassID", Type::Int)
        .column("AttachmentID", Type::Int).column("AttachmentModelFileID", Type::Int).column("Scale", Type::Float);
    // For visual 5 only rows 1 and 2 should survive: row 3 names a weapon subclass and row 4 has
    // attachment 0. The one row of visual 6 is rejected too, which triggers the fallback to
    // ItemVisuals.
    x_effects.row(1, {5, -1, 1, 7001, 0.0f}).row(2, {5, -1, 3, 7002, 2.0f}).row(3, {5, 2, 4, 7003, 1.0f})
        .row(4, {5, -1, 0, 7004, 1.0f}).row(5, {6, 0, 1, 7005, 1.0f});
    TableBuilder visuals("ItemVisuals");
    visuals.id().column("ModelFileID", Type::Int, {.array = 5});
    // Only the positive entries, at positions 1 and 3, count as models; 0 and -2 are ignored.
    visuals.row(6, {ints({0, 8001, 0, 8003, -2})});
    TableBuilder helmet("HelmetGeosetData");
    helmet.id().column("HelmetGeosetVisDataID", Type::Int).column("RaceID", Type::Int)
        .column("RaceBitSelection", Type::Int).column("HideGeosetGroup", Type::Int);
    helmet.row(1, {7, 2, 0, 1})        // race 2 only
        .row(2, {7, 0, 0b110, 3})      // a race mask: every race, its bits untested
        .row(3, {7, 0, 0, 7})          // no race: applies to none
        .row(4, {8, 2, 0, 16})         // another visibility entry
        .row(5, {7, 0, 0b1000, 21});   // another mask: every race
    t.add(display).add(models).add(component_models).add(textures).add(material_res).add(x_effects).add(visuals)
        .add(helmet);
    TableBuilder ctf("ComponentTextureFileData");
    ctf.id().column("RaceID", Type::Int).row(6001, {0});
    if (broken_component_textures) {
        // The data file holds just its four signature bytes, so it exists but cannot be read. A
        // valid definition is written next to it, which leaves the data file as the sole cause of
        // the error.
        t.fx.add_db2("ComponentTextureFileData", {'W', 'D', 'C', '4'});
        support::data::write_file(t.fx.dbd_dir() / "ComponentTextureFileData.dbd", ctf.dbd());
    } else {
        t.add(ctf);
    }
}

TEST(ItemVisuals, GeosetsAndComponentTextures) {
    Tables t;
    add_item_tables(t);
    const GameData& data = t.open();
    // The arguments after data are slot, display, race and sex.
    auto chest = item_visuals(data, 3, 1, 2, 0);
    ASSERT_TRUE(chest.ok()) << error_text(chest);
    // Nonzero geoset entries are raised by one: 1 becomes {8, 2} and 2 becomes {13, 3}. The zero
    // in the middle adds nothing.
    EXPECT_EQ(chest->geosets, (std::vector<std::pair<uint32_t, uint32_t>>{{8, 2}, {13, 3}}));
    EXPECT_EQ(chest->component_textures, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 6003}}));
    EXPECT_TRUE(chest->attached_models.empty() && chest->collection_models.empty());
    EXPECT_FALSE(chest->cape_texture);
    EXPECT_TRUE(chest->hidden_groups.empty());
    // The slot decides which geoset entries apply. Slot 7 uses none of the same display, and slot
    // 4 below takes only the first entry, as {18, 2}.
    auto wrist = item_visuals(data, 7, 1, 2, 0);
    ASSERT_TRUE(wrist.ok());
    EXPECT_TRUE(wrist->geosets.empty());
    auto waist = item_visuals(data, 4, 1, 2, 0);
    EXPECT_EQ(waist->geosets, (std::vector<std::pair<uint32_t, uint32_t>>{{18, 2}}));
    EXPECT_EQ(error_text(item_visuals(data, 3, 99, 2, 0)), "ItemDisplayInfo has no row 99");
}

TEST(ItemVisuals, ShoulderModelsWithEffects) {
    Tables t;
    add_item_tables(t);
    const GameData& data = t.open();
    // Both model slots of display 2 are used, the first at attachment point 6 and the second at 5.
    // Each has its own texture entry, and the second is 0, so the right model has no texture.
    auto shoulders = item_visuals(data, 1, 2, 2, 0);
    ASSERT_TRUE(shoulders.ok()) << error_text(shoulders);
    ASSERT_EQ(shoulders->attached_models.size(), 2u);
    const AttachedItemModel& left = shoulders->attached_models[0];
    EXPECT_EQ(left.attachment_point, 6u);
    EXPECT_EQ(left.model, 5001u);  // position 0
    EXPECT_EQ(left.texture, 6001u);
    ASSERT_EQ(left.effects.size(), 2u);
    // Attachment ids 1 and 3 in the rows become points 0 and 2, and the stored scale of 0 is read
    // as 1.
    EXPECT_EQ(left.effects[0].attachment_point, 0u);
    EXPECT_EQ(left.effects[0].model, 7001u);
    EXPECT_EQ(left.effects[0].scale, 1.0f);
    EXPECT_EQ(left.effects[1].attachment_point, 2u);
    EXPECT_EQ(left.effects[1].scale, 2.0f);
    const AttachedItemModel& right = shoulders->attached_models[1];
    EXPECT_EQ(right.attachment_point, 5u);
    EXPECT_EQ(right.model, 5003u);
    EXPECT_FALSE(right.texture);
    // The effects belong to the display's visual, so both shoulder models carry the same two.
    EXPECT_EQ(right.effects.size(), 2u);

    // A collection model in model slot 0; resource 30 in model slot 1 scores for position 1.
    auto chest = item_visuals(data, 3, 3, 2, 0);
    ASSERT_TRUE(chest.ok()) << error_text(chest);
    // ModelType {1, 0} sends the first model to the collection list and leaves the second as an
    // attached model.
    ASSERT_EQ(chest->attached_models.size(), 1u);
    EXPECT_EQ(chest->attached_models[0].model, 5002u);
    EXPECT_EQ(chest->attached_models[0].attachment_point, 1u);
    ASSERT_EQ(chest->collection_models.size(), 1u);
    const CollectionItemModel& c = chest->collection_models[0];
    EXPECT_EQ(c.model, 5004u);
    EXPECT_EQ(c.texture, 6001u);
    // 804 is group 8 with the attachment value 3 raised by one. The other groups end at value 1,
    // the -1 entry included.
    EXPECT_EQ(c.geoset_ids, (std::vector<uint16_t>{804, 1001, 1301, 2201}));
}

TEST(ItemVisuals, EffectsFallBackToItemVisuals) {
    Tables t;
    add_item_tables(t);
    const GameData& data = t.open();
    auto effects = item_visual_effects(data, 6);
    ASSERT_TRUE(effects.ok()) << error_text(effects);
    ASSERT_EQ(effects->size(), 2u);
    // In the fallback the array position is the attachment point itself, without the shift by one
    // applied to ItemVisualsXEffect rows.
    EXPECT_EQ((*effects)[0].attachment_point, 1u);
    EXPECT_EQ((*effects)[0].model, 8001u);
    EXPECT_EQ((*effects)[1].attachment_point, 3u);
    EXPECT_EQ((*effects)[1].scale, 1.0f);
    // A visual that neither table knows is an empty list and not an error.
    EXPECT_TRUE(item_visual_effects(data, 9)->empty());
    Tables none;
    // Visual 0 must return before a table is opened, since this fixture has none. Visual 5 on the
    // same empty fixture fails.
    EXPECT_TRUE(item_visual_effects(none.open(), 0)->empty());
    EXPECT_FALSE(item_visual_effects(none.open(), 5).ok());
    // A main-hand item with visual 6: its model carries the fallback effects.
    auto weapon = item_visuals(data, 11, 5, 2, 0);
    ASSERT_TRUE(weapon.ok());
    ASSERT_EQ(weapon->attached_models.size(), 1u);
    EXPECT_EQ(weapon->attached_models[0].attachment_point, 1u);
    EXPECT_EQ(weapon->attached_models[0].effects.size(), 2u);
    // Display 5 has geoset values 3, 3, 3, but slot 11 makes no use of them.
    EXPECT_TRUE(weapon->geosets.empty());
}

TEST(ItemVisuals, HelmetHidesGroupsByRaceAndSex) {
    Tables t;
    add_item_tables(t);
    const GameData& data = t.open();
    struct Case {
        uint32_t race, sex;
        std::vector<uint32_t> hidden;
    };
    // Sex picks the element of HelmetGeosetVis {0, 7}, so sex 1 selects entry 7 and sex 0 nothing.
    // Race 2 gets groups 1, 3 and 21; other races lose group 1, which is tied to race 2.
    const std::vector<Case> cases = {
        {2, 1, {1, 3, 21}},
        {3, 1, {3, 21}},
        {4, 1, {3, 21}},
        {9, 1, {3, 21}},  // a race no mask bit would name
        {2, 0, {}},       // HelmetGeosetVis element 0 is 0
    };
    for (const auto& c : cases) {
        auto head = item_visuals(data, 0, 4, c.race, c.sex);
        ASSERT_TRUE(head.ok()) << error_text(head);
        EXPECT_EQ(head->hidden_groups, c.hidden) << "race " << c.race << " sex " << c.sex;
        EXPECT_FALSE(head->cape_texture);
    }
    // The same display worn on the back gives its cape texture.
    auto cape = item_visuals(data, 9, 4, 2, 1);
    ASSERT_TRUE(cape.ok());
    // Slot 9 reads material 41 as the cape, file 6002. Sex 1 would select helmet entry 7, yet no
    // groups are hidden because the item is not in the head slot.
    EXPECT_EQ(cape->cape_texture, 6002u);
    EXPECT_TRUE(cape->hidden_groups.empty());
}

TEST(ItemVisuals, BrokenComponentTexturesFailOnlyWithMaterialRows) {
    Tables t;
    add_item_tables(t, true);
    const GameData& data = t.open();
    // Display 1 has material rows, so the unreadable table is needed and its error must reach the
    // caller.
    auto with_rows = item_visuals(data, 3, 1, 2, 0);
    ASSERT_FALSE(with_rows.ok());
    EXPECT_TRUE(with_rows.error().to_string().starts_with("dbfilesclient/componenttexturefiledata.db2: "))
        << with_rows.error();
    // Display 2 has no material rows, so the same damage must not fail the call. The models still
    // load, but the left one loses the texture 6001 that it has with a readable table.
    auto shoulders = item_visuals(data, 1, 2, 2, 0);
    ASSERT_TRUE(shoulders.ok()) << error_text(shoulders);
    ASSERT_EQ(shoulders->attached_models.size(), 2u);
    EXPECT_FALSE(shoulders->attached_models[0].texture);
}

}  // namespace
