// Loading one player-race character with four worn items and two 512 x 512 composited canvases
// (time per character; four heroes load at game start).
#include <benchmark/benchmark.h>

#include "quorvex_render/model/character.hpp"
#include "support/data.hpp"
#include "support/db2.hpp"
#include "support/model_files.hpp"
#include "support/models.hpp"
#include "support/world.hpp"

namespace {
using namespace quorvex_render;
using support::db2::TableBuilder;
using support::db2::Type;
using support::db2::Value;

// Race 1 sex 0 on a 512 x 512 layout: skin (type 1, whole canvas, then two sections) and hair
// (type 6); shirt, chest, legs and feet each paint one 256 x 128 section of the body canvas.
std::shared_ptr<quorvex_data::GameData> hero_tables(support::data::DataFixture& fx) {
    support::models::ModelFile body;
    // Lays the 300 vertices out as a grid 10 wide and 30 high: i = 123 lands at (3, 12, 0).
    for (int i = 0; i < 300; ++i) body.vertices.push_back({{float(i % 10), float(i / 10), 0.0f}});
    body.bones = 80;
    // Names the skin by its file id, so it must match the id under which the skin is added below.
    body.skins = {2000};
    fx.writer.add(1000, support::models::model_file(body));
    std::vector<uint16_t> lookup, indices;
    for (uint16_t i = 0; i < 300; ++i) lookup.push_back(i);
    // Each vertex starts a triangle with the two after it, up to i = 297, which makes 298
    // triangles and 894 indices. The lookup maps each index to itself, so these are also the
    // vertex numbers.
    for (uint16_t i = 0; i + 2 < 300; ++i) indices.insert(indices.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
    fx.writer.add(2000, support::models::skin(lookup, indices, {support::models::SkinSubmesh{}}, {}));
    for (uint32_t t = 0; t < 8; ++t)
        fx.writer.add(100 + t, support::world::solid_dxt1_blp(256, 256, uint8_t(30 * t), 80, 160));

    TableBuilder x("ChrRaceXChrModel");
    // The first link of the chain that load_character follows from the key: race 1 and sex 0 lead
    // to model 7, whose row names layout 3 and display 900. Display 900 leads to creature model 10
    // and that to file 1000, the body added above. Changing one id breaks the chain unless its
    // partner changes too.
    x.id().column("ChrRacesID", Type::Int).column("Sex", Type::Int).column("ChrModelID", Type::Int).row(1, {1, 0, 7});
    TableBuilder model("ChrModel");
    model.id().column("CharComponentTextureLayoutID", Type::Int).column("DisplayID", Type::Int).row(7, {3, 900});
    TableBuilder layouts("CharComponentTextureLayouts");
    layouts.id().column("Width", Type::Int).column("Height", Type::Int).row(3, {512, 512});
    TableBuilder sections("CharComponentTextureSections");
    sections.id().column("CharComponentTextureLayoutID", Type::Int).column("SectionType", Type::Int)
        .column("X", Type::Int).column("Y", Type::Int).column("Width", Type::Int).column("Height", Type::Int);
    // Stacks the four section types in the right half of the canvas: type s starts at x 256, y 128
    // * s, so type 3 covers y 384 to 512 and ends exactly at the canvas edge.
    for (int s = 0; s < 4; ++s) sections.row(s + 1, {3, s, 256, 128 * s, 256, 128});
    TableBuilder layers("ChrModelTextureLayer");
    layers.id().column("CharComponentTextureLayoutsID", Type::Int)
        .column("ChrModelTextureTargetID", Type::Int, {.array = 2}).column("TextureType", Type::Int)
        .column("Layer", Type::Int).column("BlendMode", Type::Int)
        .column("TextureSectionTypeBitMask", Type::Int);
    // Targets 1 to 3 are the keys that the material rows below refer to. The mask 0b11 has bits 0
    // and 1 set, which limits the second skin layer to section types 0 and 1, the upper half of
    // the right column; -1 has all bits set.
    layers.row(1, {3, Value::ints({1, 0}), 1, 0, 0, -1})
        .row(2, {3, Value::ints({2, 0}), 1, 1, 4, 0b11})
        .row(3, {3, Value::ints({3, 0}), 6, 0, 0, -1});
    TableBuilder choices("ChrCustomizationChoice");
    choices.id().column("ChrCustomizationOptionID", Type::Int).column("Name_lang", Type::String)
        .column("OrderIndex", Type::Int);
    // Choice 100 belongs to option 30 and choice 101 to option 20, and both options belong to
    // model 7.
    choices.row(100, {30, "Skin", 0}).row(101, {20, "Hair", 0});
    TableBuilder options("ChrCustomizationOption");
    options.id().column("ChrModelID", Type::Int).column("Name_lang", Type::String).column("OrderIndex", Type::Int);
    options.row(30, {7, "Skin", 0}).row(20, {7, "Hair", 1});
    TableBuilder elements("ChrCustomizationElement");
    elements.id().column("ChrCustomizationChoiceID", Type::Int).column("RelatedChrCustomizationChoiceID", Type::Int)
        .column("ChrCustomizationGeosetID", Type::Int).column("ChrCustomizationMaterialID", Type::Int)
        .column("ChrCustomizationSkinnedModelID", Type::Int);
    // Choice 100 has two elements and so brings materials 1 and 2, one for each skin layer. Choice
    // 101 has one element, which brings both geoset 1 and material 3.
    elements.row(1, {100, 0, 0, 1, 0}).row(2, {100, 0, 0, 2, 0}).row(3, {101, 0, 1, 3, 0});
    TableBuilder geosets("ChrCustomizationGeoset");
    geosets.id().column("GeosetType", Type::Int).column("GeosetID", Type::Int).row(1, {0, 5});
    TableBuilder materials("ChrCustomizationMaterial");
    materials.id().column("ChrModelTextureTargetID", Type::Int).column("MaterialResourcesID", Type::Int);
    // Material m paints target m from resource 69 + m, so the hair material 3 leads to resource
    // 72.
    materials.row(1, {1, 70}).row(2, {2, 71}).row(3, {3, 72});
    TableBuilder textures("TextureFileData");
    textures.id().column("MaterialResourcesID", Type::Int);
    // Resource 70 + t is file 100 + t, one of the solid textures written above: resource 72 is
    // file 102.
    for (uint32_t t = 0; t < 7; ++t) textures.row(100 + t, {70 + t});
    TableBuilder skinned("ChrCustomizationSkinnedModel");
    // The row holds a zero, and the elements above carry 0 in their skinned model column, so
    // nothing in these tables points at row 1.
    skinned.id().column("CollectionsFileDataID", Type::Int).row(1, {0});

    TableBuilder items("ItemDisplayInfo");
    items.id().column("GeosetGroup", Type::Int, {.array = 4});
    // Displays 10 to 13 are the ids that the character key below gives to its four worn items.
    for (int d = 0; d < 4; ++d) items.row(10 + d, {Value::ints({1, 0, 0, 0})});
    TableBuilder model_files("ModelFileData");
    model_files.id().column("ModelResourcesID", Type::Int).row(1, {0});
    TableBuilder component_models("ComponentModelFileData");
    component_models.id().column("RaceID", Type::Int).row(1, {0});
    TableBuilder component_textures("ComponentTextureFileData");
    component_textures.id().column("RaceID", Type::Int).row(1, {0});
    TableBuilder material_res("ItemDisplayInfoMaterialRes");
    material_res.id().column("ItemDisplayInfoID", Type::Int).column("ComponentSection", Type::Int)
        .column("MaterialResourcesID", Type::Int);
    // Gives each item its own section, so no two items paint over each other. The resources run
    // 73, 74, 75 and 73 again, so displays 10 and 13 share texture file 103 in different sections.
    for (int d = 0; d < 4; ++d) material_res.row(d + 1, {10 + d, d, 73 + (d % 3)});

    TableBuilder display("CreatureDisplayInfo");
    display.id().column("ModelID", Type::Int).column("CreatureModelScale", Type::Float).row(900, {10, 1.0f});
    TableBuilder creature_models("CreatureModelData");
    creature_models.id().column("FileDataID", Type::Int).row(10, {1000});
    TableBuilder display_geosets("CreatureDisplayInfoGeosetData");
    display_geosets.id().column("CreatureDisplayInfoID", Type::Int).row(1, {1});

    // The list holds pointers to the local builders, which live until the function returns. A new
    // table must be listed here as well as built, or the opened data will lack it.
    for (const TableBuilder* t :
         {&x, &model, &layouts, &sections, &layers, &choices, &options, &elements, &geosets, &materials, &textures,
          &skinned, &items, &model_files, &component_models, &component_textures, &material_res, &display,
          &creature_models, &display_geosets})
        fx.add_table(*t);
    // Opening comes last, after the files and tables have been added to the fixture. A failure
    // becomes a null pointer, which the caller has to test.
    auto opened = fx.open();
    return opened ? *opened : nullptr;
}

void BM_LoadCharacter(benchmark::State& state) {
    // Declared before the data opened from it, so it is destroyed after it.
    support::data::DataFixture fx;
    auto data = hero_tables(fx);
    if (!data) {
        state.SkipWithError("the hero tables did not open");
        return;
    }
    character::CharacterKey key;
    key.race = 1;
    // The order of the items does not decide the sections: display 10, the chest, has section 0 in
    // the tables, the shirt 1, the legs 2 and the feet 3.
    key.items = {{character::ItemSlot::Chest, 10}, {character::ItemSlot::Shirt, 11}, {character::ItemSlot::Legs, 12},
                 {character::ItemSlot::Feet, 13}};
    // The game data is opened once outside the loop, so a pass times the character load alone. The
    // loaded model goes out of scope at the end of the pass, which puts its release into the
    // measured time too.
    for (auto _ : state) {
        auto m = character::load_character(*data, std::nullopt, key);
        if (!m) {
            state.SkipWithError(m.error().to_string().c_str());
            return;
        }
        benchmark::DoNotOptimize(m->bones.data());
    }
}
BENCHMARK(BM_LoadCharacter)->Unit(benchmark::kMillisecond);

}  // namespace
