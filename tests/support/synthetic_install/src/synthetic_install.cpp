#include "support/synthetic_install.hpp"

#include "builder.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/embedded.hpp"
#include "quorvex_render/celestial.hpp"
#include "rules/board.hpp"
#include "support/bytes.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/data.hpp"
#include "support/model_files.hpp"
#include "support/models.hpp"
#include "support/db2.hpp"
#include "support/world.hpp"
#include "atmosphere/fireworks.hpp"
#include "lobby/lobby.hpp"
#include "minigame/kinds.hpp"
#include "minigame/setup.hpp"
#include "podium/podium.hpp"
#include "show/figures.hpp"
#include "show/rides.hpp"
#include "world/heroes.hpp"

namespace support::install {

namespace {

using namespace detail;
namespace fs = std::filesystem;
using support::db2::TableBuilder;
using support::db2::Type;
using support::db2::Value;

// File ids of this install, by kind; far from the ids the game fixes.
constexpr std::uint32_t WDT_ID = 7'100'000;
constexpr std::uint32_t FIRST_TABLE_ID = 7'200'000;
constexpr std::uint32_t CRATE_MODEL_ID = 7'102'000;  // and its skin after it
constexpr std::uint32_t BARREL_MODEL_ID = 7'102'002;
constexpr std::uint32_t HOUSE_ROOT_ID = 7'103'000;  // and its group after it
constexpr const char* HOUSE_PATH = "world/wmo/synthetic/house.wmo";
constexpr std::uint32_t CREATURE_MODEL_ID = 7'105'000;  // model, skin, texture
constexpr std::uint32_t FIRST_SOUND_FILE_ID = 7'104'000;
// The show's effect and ride models, with their skins after them from SHOW_SKINS.
constexpr std::array<std::uint32_t, 4> SHOW_MODELS{vakle::show::VANISH_MODEL, vakle::show::ARRIVAL_MODEL,
                                                   vakle::show::ride::CANNON_MODEL, vakle::show::ride::BOAT_MODEL};
constexpr std::uint32_t SHOW_SKINS = 7'107'000;
constexpr std::uint32_t STALL_SKINS = 7'107'500;
// Kits and files the show, the podium ceremony and the minigame start play by their ids.
constexpr std::array<std::uint32_t, 2> SHOW_KITS{vakle::show::POOF_KIT, vakle::minigame::START_SOUND};
constexpr std::array<std::uint32_t, 4> SHOW_FILES{vakle::show::ride::SHOT_FILE, vakle::show::ride::TAKE_OFF_FILE,
                                                  vakle::podium::FANFARE_FILE, vakle::podium::CHEER_FILE};
// The atmosphere's firework models, with their skins after them from FIREWORK_SKINS.
constexpr std::uint32_t FIREWORK_SKINS = 7'107'600;
// The heroes' files: body model, its skin, the skin texture; the worn model, its skin, its
// texture; the armour texture painted onto the body.
constexpr std::uint32_t BODY_MODEL_ID = 7'106'000;
constexpr std::uint32_t BODY_TEXTURE_ID = BODY_MODEL_ID + 2;
constexpr std::uint32_t GEAR_MODEL_ID = BODY_MODEL_ID + 3;
constexpr std::uint32_t GEAR_TEXTURE_ID = BODY_MODEL_ID + 5;
constexpr std::uint32_t ARMOUR_TEXTURE_ID = BODY_MODEL_ID + 6;
// The heroes' creature displays and their model row, apart from the ambient creatures' ids.
constexpr std::uint32_t FIRST_HERO_DISPLAY = 900'001;
constexpr std::uint32_t BODY_MODEL_DATA = 2;
// The inventory type of a hero's item by its place in the row: head, shoulders, chest, waist,
// legs, feet, wrists, hands.
constexpr std::array<std::int64_t, 8> HERO_INVENTORY_TYPES{1, 3, 5, 6, 7, 8, 9, 10};
// The net's inventory type (main hand) and display.
constexpr std::int64_t NET_INVENTORY_TYPE = 21;
constexpr std::uint32_t NET_DISPLAY = 9;
// The body's geosets: the whole body, two choices of group 1 and the sleeves a chest item shows.
constexpr std::array<std::uint16_t, 4> BODY_GEOSETS{0, 101, 102, 802};
// The sound kits the game plays by their fixed ids (the minigames' come from their part).
constexpr std::array<std::uint32_t, 7> FIXED_KITS{850, 852, 878, 888, 8960, 18019, vakle::lobby::SOUND_JOIN};

// Light green grass and a sandy path: clearly different colours.
constexpr std::array<std::uint8_t, 3> GROUND_COLOUR{72, 140, 48};
constexpr std::array<std::uint8_t, 3> PATH_COLOUR{196, 168, 104};

// A closed 6 x 6 x 3 house (floor, four walls, roof, all colliding) with the crate as the one
// doodad of set 0.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> house_files() {
    constexpr float h = 3.0f, w = 3.0f;
    support::world::WmoGroupSpec g;
    for (int i = 0; i < 8; ++i) g.positions.push_back({(i & 1) ? w : -w, (i & 2) ? w : -w, (i & 4) ? h : 0.0f});
    for (int i = 0; i < 8; ++i) g.normals.push_back({0.0f, 0.0f, (i & 4) ? 1.0f : -1.0f});
    g.uv_sets = {std::vector<std::array<float, 2>>(8, {0.0f, 0.0f})};
    g.indices = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5, 2, 3, 6, 3, 7, 6, 0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7};
    g.triangle_materials.assign(g.indices.size() / 3, {0x20, 0});
    g.batches = {support::world::WmoBatchSpec{0, 0, static_cast<std::uint16_t>(g.indices.size()), 0, 0}};
    support::world::WmoRootSpec r;
    r.group_count = 1;
    r.group_file_ids = std::vector<std::uint32_t>{HOUSE_ROOT_ID + 1};
    r.bounds_min = {-w, -w, 0.0f};
    r.bounds_max = {w, w, h};
    r.materials = {support::world::WmoMaterialSpec{}};
    r.groups = {support::world::WmoGroupInfoSpec{0, {-w, -w, 0.0f}, {w, w, h}}};
    r.doodad_sets = {{"Set_$DefaultGlobal", 0, 1}};
    r.doodad_ids = {CRATE_MODEL_ID};
    r.doodads = {support::world::WmoDoodadSpec{0, {1.5f, 1.5f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f}};
    return {support::world::wmo_root(r), support::world::wmo_group(g)};
}

// The zone's light: the global row 1 (on no map) and one light over the whole map, each with
// keys at midnight, morning, noon and evening (times in half minutes). Row 1 lights the
// minigames' places (their maps have no light of their own): a plain day at every hour, so their
// pictures show the floors' own colours.
void write_lights(Builder& b, std::uint32_t map_id) {
    TableBuilder light("Light");
    light.id()
        .column("GameCoords", Type::Float, {.array = 3})
        .column("GameFalloffStart", Type::Float)
        .column("GameFalloffEnd", Type::Float)
        .column("ContinentID", Type::Int)
        .column("LightParamsID", Type::Int, {.array = 8});
    light.row(1, {Value::floats({0.0f, 0.0f, 0.0f}), 0.0f, 0.0f, 0, Value::ints({1, 0, 0, 0, 0, 0, 0, 0})});
    light.row(2, {Value::floats({0.0f, 0.0f, 0.0f}), 0.0f, 0.0f, static_cast<std::int64_t>(map_id),
                  Value::ints({2, 0, 0, 0, 0, 0, 0, 0})});
    b.table(light, 2);

    TableBuilder params("LightParams");
    params.id()
        .column("Glow", Type::Float)
        .column("WaterShallowAlpha", Type::Float)
        .column("WaterDeepAlpha", Type::Float)
        .column("OceanShallowAlpha", Type::Float)
        .column("OceanDeepAlpha", Type::Float)
        .column("LightSkyboxID", Type::Int);
    params.row(1, {0.5f, 0.5f, 1.0f, 0.75f, 1.0f, 0});
    params.row(2, {0.4f, 0.45f, 0.9f, 0.7f, 1.0f, 0});
    b.table(params, 2);

    TableBuilder skyboxes("LightSkybox");
    skyboxes.id().column("SkyboxFileDataID", Type::Int).column("Flags", Type::Int);
    b.table(skyboxes, 0);

    TableBuilder data("LightData");
    data.id().column("LightParamID", Type::Int).column("Time", Type::Int);
    const char* colours[] = {"DirectColor",    "AmbientColor",    "SkyTopColor", "SkyMiddleColor", "SkyBand1Color",
                             "SkyBand2Color",  "SkySmogColor",    "SkyFogColor", "SunColor",       "OceanCloseColor",
                             "OceanFarColor",  "RiverCloseColor", "RiverFarColor"};
    for (const char* c : colours) data.column(c, Type::Int);
    data.column("FogEnd", Type::Float).column("FogScaler", Type::Float).column("FogDensity", Type::Float);
    // Night, morning, day and evening: direct, ambient, sky top, middle, bands, smog, fog, sun,
    // ocean and river colours as 0xRRGGBB.
    struct Key {
        std::int64_t time;
        std::array<std::int64_t, 13> colours;
        float fog_end;
    };
    const Key keys[] = {
        {0, {0x1c2440, 0x202a48, 0x05081a, 0x0c1430, 0x182040, 0x202a48, 0x283050, 0x1c2440, 0x404860, 0x0a1a2a,
             0x081420, 0x102030, 0x0c1828}, 9000.0f},
        {720, {0xb08060, 0x506070, 0x3060a0, 0x6090c0, 0x90b0d0, 0xc0c8d0, 0xd0b090, 0xc0a080, 0xffd0a0, 0x204858,
               0x183848, 0x305868, 0x284858}, 12000.0f},
        {1440, {0xfff0d8, 0x707880, 0x2a70c8, 0x5a98d8, 0x8ab8e0, 0xb0d0e8, 0xc8d8e8, 0xb8cce0, 0xfffff0, 0x2a6a80,
                0x1c4c60, 0x3a7a90, 0x2c5c70}, 14000.0f},
        {2160, {0xd07040, 0x504858, 0x283878, 0x705080, 0xc07050, 0xd09060, 0xb07050, 0xa06050, 0xff9050, 0x204050,
                0x183040, 0x305060, 0x284050}, 11000.0f},
    };
    const Key& day = keys[2];
    std::int64_t id = 1;
    for (const std::int64_t params_id : {1, 2}) {
        for (const Key& k : keys) {
            std::vector<Value> row{params_id, k.time};
            for (std::int64_t c : params_id == 1 ? day.colours : k.colours) row.emplace_back(c);
            row.emplace_back(k.fog_end);
            row.emplace_back(0.3f);
            row.emplace_back(0.5f);
            data.row(static_cast<std::uint32_t>(id++), row);
        }
    }
    b.table(data, 8);
}

// Sound kits with one WAV entry each (the fixed kits and every kit the board names), the files
// the board names directly, and the zone's area with its music and ambience.
void write_sounds(Builder& b, const vakle::rules::board::BoardModel& model, const MinigameNeeds& minigames) {
    std::vector<std::uint32_t> kits(FIXED_KITS.begin(), FIXED_KITS.end());
    kits.insert(kits.end(), minigames.kits.begin(), minigames.kits.end());
    kits.insert(kits.end(), SHOW_KITS.begin(), SHOW_KITS.end());
    std::vector<std::uint32_t> files(SHOW_FILES.begin(), SHOW_FILES.end());
    const auto& a = model.atmosphere;
    for (const auto* tunes : {&a.music, &a.ambience, &a.sounds, &a.bangs})
        for (const auto& t : *tunes) {
            if (t.kit != 0) kits.push_back(t.kit);
            if (t.file != 0) files.push_back(t.file);
        }
    std::sort(kits.begin(), kits.end());
    kits.erase(std::unique(kits.begin(), kits.end()), kits.end());
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (std::uint32_t file : files) b.file(file, tiny_wav(file), "sound/synthetic/file_" + std::to_string(file) + ".wav");

    TableBuilder kit_table("SoundKit");
    kit_table.id()
        .column("SoundType", Type::Int)
        .column("VolumeFloat", Type::Float)
        .column("Flags", Type::Int)
        .column("MinDistance", Type::Float)
        .column("DistanceCutoff", Type::Float);
    TableBuilder entries("SoundKitEntry");
    entries.id()
        .column("SoundKitID", Type::Int)
        .column("FileDataID", Type::Int)
        .column("Frequency", Type::Int)
        .column("Volume", Type::Float);
    std::uint32_t next_file = FIRST_SOUND_FILE_ID;
    for (std::size_t i = 0; i < kits.size(); ++i) {
        kit_table.row(kits[i], {0, 1.0f, 0, 8.0f, 45.0f});
        b.file(next_file, tiny_wav(kits[i]), "sound/synthetic/kit_" + std::to_string(kits[i]) + ".wav");
        entries.row(static_cast<std::uint32_t>(i + 1),
                    {static_cast<std::int64_t>(kits[i]), static_cast<std::int64_t>(next_file), 1, 1.0f});
        ++next_file;
    }
    b.table(kit_table, kits.size());
    b.table(entries, kits.size());

    // The zone: its music and ambience from the board's first kits of each.
    const auto first_kit = [](const std::vector<vakle::files::Tune>& tunes) -> std::int64_t {
        for (const auto& t : tunes)
            if (t.kit != 0) return t.kit;
        return 0;
    };
    TableBuilder areas("AreaTable");
    areas.id().column("ContinentID", Type::Int).column("ParentAreaID", Type::Int).column("ZoneMusic", Type::Int)
        .column("AmbienceID", Type::Int);
    areas.row(AREA_ID, {static_cast<std::int64_t>(b.manifest.map_id), 0, 1, 1});
    b.table(areas, 1);
    TableBuilder music("ZoneMusic");
    music.id()
        .column("SilenceIntervalMin", Type::Int, {.array = 2})
        .column("SilenceIntervalMax", Type::Int, {.array = 2})
        .column("Sounds", Type::Int, {.array = 2});
    const std::int64_t tune = first_kit(a.music);
    music.row(1, {Value::ints({60000, 60000}), Value::ints({180000, 180000}), Value::ints({tune, tune})});
    b.table(music, 1);
    TableBuilder ambience("SoundAmbience");
    ambience.id().column("AmbienceID", Type::Int, {.array = 2});
    const std::int64_t air = first_kit(a.ambience);
    ambience.row(1, {Value::ints({air, air})});
    b.table(ambience, 1);
}

// One small textured creature model behind every creature display the board names, and the
// animation table with every animation the game plays.
void write_creatures(Builder& b, const vakle::rules::board::BoardModel& model, const MinigameNeeds& minigames) {
    auto [body, skin] = box_model(0.4f, 0.4f, 1.0f, CREATURE_MODEL_ID + 1, CREATURE_MODEL_ID + 2);
    b.file(CREATURE_MODEL_ID, std::move(body), "creature/synthetic/critter.m2");
    b.file(CREATURE_MODEL_ID + 1, std::move(skin), "creature/synthetic/critter00.skin");
    b.file(CREATURE_MODEL_ID + 2, support::world::solid_dxt1_blp(32, 32, 150, 110, 80), "creature/synthetic/critter.blp");

    std::vector<std::uint32_t> displays(minigames.displays.begin(), minigames.displays.end());
    displays.push_back(vakle::show::ride::GRYPHON);
    for (const auto& a : model.ambient) displays.insert(displays.end(), a.displays.begin(), a.displays.end());
    std::sort(displays.begin(), displays.end());
    displays.erase(std::unique(displays.begin(), displays.end()), displays.end());
    TableBuilder infos("CreatureDisplayInfo");
    infos.id()
        .column("ModelID", Type::Int)
        .column("CreatureModelScale", Type::Float)
        .column("TextureVariationFileDataID", Type::Int, {.array = 4});
    for (std::uint32_t d : displays)
        infos.row(d, {1, 1.0f, Value::ints({static_cast<std::int64_t>(CREATURE_MODEL_ID + 2), 0, 0, 0})});
    for (std::uint32_t i = 0; i < vakle::world::HEROES.size(); ++i)
        infos.row(FIRST_HERO_DISPLAY + i, {BODY_MODEL_DATA, 1.0f, Value::ints({0, 0, 0, 0})});
    b.table(infos, displays.size() + vakle::world::HEROES.size());
    TableBuilder models("CreatureModelData");
    models.id().column("FileDataID", Type::Int);
    models.row(1, {static_cast<std::int64_t>(CREATURE_MODEL_ID)});
    models.row(BODY_MODEL_DATA, {static_cast<std::int64_t>(BODY_MODEL_ID)});
    b.table(models, 2);
    TableBuilder geosets("CreatureDisplayInfoGeosetData");
    geosets.id().column("CreatureDisplayInfoID", Type::Int).column("GeosetIndex", Type::Int).column("GeosetValue", Type::Int);
    b.table(geosets, 0);
    TableBuilder anims("AnimationData");
    anims.id().column("Fallback", Type::Int);
    std::vector<std::uint32_t> animations(ANIMATION_IDS.begin(), ANIMATION_IDS.end());
    for (const auto& a : model.ambient) animations.insert(animations.end(), a.rest.begin(), a.rest.end());
    std::sort(animations.begin(), animations.end());
    animations.erase(std::unique(animations.begin(), animations.end()), animations.end());
    for (std::uint32_t id : animations) anims.row(id, {0});
    b.table(anims, animations.size());
}

// The heroes' body: a small skinned box with three bones, the body geosets, every animation the
// game plays and the attachment points worn items hang on; its one texture is the composited skin.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> body_files() {
    support::models::ModelFile f;
    f.vertices = box_corners(0.3f, 0.2f, 1.8f);
    for (std::size_t i = 0; i < f.vertices.size(); ++i) {
        f.vertices[i].bones = {static_cast<std::uint8_t>((i & 4) ? 2 : 0), 0, 0, 0};
        f.vertices[i].uv = {(i & 1) ? 1.0f : 0.0f, (i & 4) ? 0.0f : 1.0f};
    }
    f.bones = 3;
    f.animations.assign(ANIMATION_IDS.begin(), ANIMATION_IDS.end());
    f.attachments = {{0, {0.35f, 0.0f, 1.0f}}, {1, {-0.35f, 0.0f, 1.0f}}, {5, {0.3f, 0.0f, 1.6f}},
                     {6, {-0.3f, 0.0f, 1.6f}}, {11, {0.0f, 0.0f, 1.8f}}};
    f.textures = {0};
    f.texture_types = {1};
    f.materials = {{0, 0}};
    f.texture_lookup = {0};
    f.vertex_bounds = true;
    f.skins = {BODY_MODEL_ID + 1};
    const std::vector<std::uint16_t>& box = BOX_INDICES;
    // The body is the box; each other geoset one of its faces.
    std::vector<std::uint16_t> indices = box;
    std::vector<support::models::SkinSubmesh> submeshes;
    std::vector<support::models::SkinBatch> batches;
    for (std::size_t g = 0; g < BODY_GEOSETS.size(); ++g) {
        const auto start = static_cast<std::uint16_t>(g == 0 ? 0 : indices.size());
        const auto count = static_cast<std::uint16_t>(g == 0 ? box.size() : 6);
        if (g != 0) indices.insert(indices.end(), box.begin() + static_cast<std::ptrdiff_t>(6 * g), box.begin() + static_cast<std::ptrdiff_t>(6 * g + 6));
        submeshes.push_back({.id = BODY_GEOSETS[g], .vertex_count = 8, .index_start = start, .index_count = count,
                             .bone_count = 3});
        batches.push_back({.submesh = static_cast<std::uint16_t>(g), .geoset = static_cast<std::uint16_t>(g)});
    }
    auto skin = support::models::skin({0, 1, 2, 3, 4, 5, 6, 7}, indices, submeshes, batches);
    return {support::models::model_file(f), std::move(skin)};
}

// The sixteen heroes: the character tables of each race and sex (one texture layout with ten
// sections, one skin option with one choice), one body behind every hero's display, and the
// item tables for every item a hero wears. Heads and shoulders hang a small model on the body
// (the shoulders with an item visual), the other pieces paint the armour texture into their
// body section, chest pieces show the sleeves.
// The stand vendors' stall parts: a box of the stall's size for each model the board names.
void write_stalls(Builder& b, const vakle::rules::board::BoardModel& model) {
    if (!model.vendor) return;
    std::map<std::uint32_t, std::array<float, 2>> parts;  // model, the size of the first stall naming it
    for (const auto& stall : model.vendor->stalls)
        for (const auto& part : stall.parts) parts.emplace(part.model, stall.size);
    std::uint32_t skin_id = STALL_SKINS;
    for (const auto& [file, size] : parts) {
        auto [shape, skin] = box_model(0.5f * size[0], 0.5f * size[1], 2.5f, skin_id);
        b.file(file, std::move(shape), "world/generic/synthetic/stall_" + std::to_string(file) + ".m2");
        b.file(skin_id, std::move(skin), "world/generic/synthetic/stall_" + std::to_string(file) + "00.skin");
        ++skin_id;
    }
}

void write_heroes(Builder& b, const vakle::rules::board::BoardModel& model, const MinigameNeeds& minigames) {
    const auto& heroes = vakle::world::HEROES;
    {
        auto [body, skin] = body_files();
        b.file(BODY_MODEL_ID, std::move(body), "character/synthetic/hero.m2");
        b.file(BODY_MODEL_ID + 1, std::move(skin), "character/synthetic/hero00.skin");
        b.file(BODY_TEXTURE_ID, support::world::solid_dxt1_blp(64, 64, 210, 160, 120), "character/synthetic/hero_skin.blp");
        auto [gear, gear_skin] = box_model(0.15f, 0.15f, 0.2f, GEAR_MODEL_ID + 1, GEAR_TEXTURE_ID, {{0, {0.0f, 0.0f, 0.2f}}});
        b.file(GEAR_MODEL_ID, std::move(gear), "item/objectcomponents/synthetic/gear.m2");
        b.file(GEAR_MODEL_ID + 1, std::move(gear_skin), "item/objectcomponents/synthetic/gear00.skin");
        b.file(GEAR_TEXTURE_ID, support::world::solid_dxt1_blp(16, 16, 180, 150, 40), "item/objectcomponents/synthetic/gear.blp");
        b.file(ARMOUR_TEXTURE_ID, support::world::solid_dxt1_blp(32, 16, 90, 90, 140),
               "item/texturecomponents/synthetic/armour.blp");
    }

    TableBuilder race_models("ChrRaceXChrModel");
    race_models.id().column("ChrRacesID", Type::Int).column("Sex", Type::Int).column("ChrModelID", Type::Int);
    TableBuilder chr_models("ChrModel");
    chr_models.id().column("CharComponentTextureLayoutID", Type::Int).column("DisplayID", Type::Int);
    TableBuilder options("ChrCustomizationOption");
    options.id().column("ChrModelID", Type::Int).column("Name_lang", Type::String).column("OrderIndex", Type::Int);
    TableBuilder choices("ChrCustomizationChoice");
    choices.id().column("ChrCustomizationOptionID", Type::Int).column("Name_lang", Type::String)
        .column("OrderIndex", Type::Int);
    TableBuilder elements("ChrCustomizationElement");
    elements.id().column("ChrCustomizationChoiceID", Type::Int).column("RelatedChrCustomizationChoiceID", Type::Int)
        .column("ChrCustomizationGeosetID", Type::Int).column("ChrCustomizationMaterialID", Type::Int)
        .column("ChrCustomizationSkinnedModelID", Type::Int);
    for (std::uint32_t i = 0; i < heroes.size(); ++i) {
        const std::uint32_t id = i + 1;
        race_models.row(id, {static_cast<std::int64_t>(heroes[i].race), static_cast<std::int64_t>(heroes[i].sex),
                             static_cast<std::int64_t>(id)});
        chr_models.row(id, {1, static_cast<std::int64_t>(FIRST_HERO_DISPLAY + i)});
        options.row(id, {static_cast<std::int64_t>(id), "Skin", 0});
        choices.row(id, {static_cast<std::int64_t>(id), "Default", 0});
        elements.row(id, {static_cast<std::int64_t>(id), 0, 1, 1, 0});
    }
    // The stand vendors' looks that no hero has wear the first hero's body.
    std::size_t race_rows = heroes.size();
    if (model.vendor)
        for (const auto& look : model.vendor->looks) {
            const bool hero = std::any_of(heroes.begin(), heroes.end(),
                                          [&](const auto& h) { return h.race == look[0] && h.sex == look[1]; });
            if (hero) continue;
            ++race_rows;
            race_models.row(static_cast<std::uint32_t>(race_rows),
                            {static_cast<std::int64_t>(look[0]), static_cast<std::int64_t>(look[1]), 1});
        }
    b.table(race_models, race_rows);
    b.table(chr_models, heroes.size());
    b.table(options, heroes.size());
    b.table(choices, heroes.size());
    b.table(elements, heroes.size());

    TableBuilder layouts("CharComponentTextureLayouts");
    layouts.id().column("Width", Type::Int).column("Height", Type::Int).row(1, {256, 256});
    b.table(layouts, 1);
    TableBuilder sections("CharComponentTextureSections");
    sections.id().column("CharComponentTextureLayoutID", Type::Int).column("SectionType", Type::Int)
        .column("X", Type::Int).column("Y", Type::Int).column("Width", Type::Int).column("Height", Type::Int);
    constexpr std::int64_t SECTIONS = 10;
    for (std::int64_t k = 0; k < SECTIONS; ++k)
        sections.row(static_cast<std::uint32_t>(k + 1), {1, k, (k % 2) * 128, (k / 2) * 51, 128, 51});
    b.table(sections, SECTIONS);
    TableBuilder layers("ChrModelTextureLayer");
    layers.id().column("CharComponentTextureLayoutsID", Type::Int)
        .column("ChrModelTextureTargetID", Type::Int, {.array = 2})
        .column("TextureType", Type::Int).column("Layer", Type::Int).column("BlendMode", Type::Int)
        .column("TextureSectionTypeBitMask", Type::Int);
    layers.row(1, {1, Value::ints({1, 0}), 1, 0, 0, -1});
    b.table(layers, 1);
    TableBuilder geosets("ChrCustomizationGeoset");
    geosets.id().column("GeosetType", Type::Int).column("GeosetID", Type::Int).row(1, {1, 2});
    b.table(geosets, 1);
    TableBuilder materials("ChrCustomizationMaterial");
    materials.id().column("ChrModelTextureTargetID", Type::Int).column("MaterialResourcesID", Type::Int).row(1, {1, 1});
    b.table(materials, 1);
    // No customisation element names a skinned model: the body has its whole mesh in one file.
    TableBuilder skinned("ChrCustomizationSkinnedModel");
    skinned.id().column("CollectionsFileDataID", Type::Int).column("GeosetType", Type::Int).column("GeosetID", Type::Int);
    b.table(skinned, 0);

    // Material resources: 1 the skin, 2 the worn model's texture, 3 the armour; model resource 1
    // the worn model, 2 the minigames' net. Their component rows fit every race and sex.
    TableBuilder textures("TextureFileData");
    textures.id().column("MaterialResourcesID", Type::Int);
    textures.row(BODY_TEXTURE_ID, {1}).row(GEAR_TEXTURE_ID, {2}).row(ARMOUR_TEXTURE_ID, {3});
    b.table(textures, 3);
    TableBuilder model_files("ModelFileData");
    model_files.id().column("ModelResourcesID", Type::Int).row(GEAR_MODEL_ID, {1}).row(minigames.net_model, {2});
    b.table(model_files, 2);
    TableBuilder component_models("ComponentModelFileData");
    component_models.id().column("RaceID", Type::Int).column("GenderIndex", Type::Int).column("PositionIndex", Type::Int);
    component_models.row(GEAR_MODEL_ID, {0, 2, -1});
    b.table(component_models, 1);
    TableBuilder component_textures("ComponentTextureFileData");
    component_textures.id().column("RaceID", Type::Int).column("GenderIndex", Type::Int);
    component_textures.row(GEAR_TEXTURE_ID, {0, 2}).row(ARMOUR_TEXTURE_ID, {0, 2});
    b.table(component_textures, 2);

    // One display per place in the row (ids 1 to 8); each item its own appearance. The net, held in
    // the main hand, has display 9.
    std::vector<std::pair<std::uint32_t, std::size_t>> items;  // item, place
    for (const auto& h : heroes)
        for (std::size_t k = 0; k < h.items.size(); ++k)
            if (std::find_if(items.begin(), items.end(), [&](const auto& e) { return e.first == h.items[k]; }) ==
                items.end())
                items.emplace_back(h.items[k], k);
    std::sort(items.begin(), items.end());
    TableBuilder item_table("Item");
    item_table.id().column("InventoryType", Type::Int);
    TableBuilder modified("ItemModifiedAppearance");
    modified.id().column("ItemID", Type::Int).column("ItemAppearanceID", Type::Int).column("OrderIndex", Type::Int);
    TableBuilder appearances("ItemAppearance");
    appearances.id().column("ItemDisplayInfoID", Type::Int);
    for (std::size_t n = 0; n < items.size(); ++n) {
        const auto [item, place] = items[n];
        const auto row = static_cast<std::uint32_t>(n + 1);
        item_table.row(item, {HERO_INVENTORY_TYPES[place]});
        modified.row(row, {static_cast<std::int64_t>(item), static_cast<std::int64_t>(row), 0});
        appearances.row(row, {static_cast<std::int64_t>(place + 1)});
    }
    const auto net_row = static_cast<std::uint32_t>(items.size() + 1);
    item_table.row(minigames.net_item, {NET_INVENTORY_TYPE});
    modified.row(net_row, {static_cast<std::int64_t>(minigames.net_item), static_cast<std::int64_t>(net_row), 0});
    appearances.row(net_row, {static_cast<std::int64_t>(NET_DISPLAY)});
    b.table(item_table, items.size() + 1);
    b.table(modified, items.size() + 1);
    b.table(appearances, items.size() + 1);

    TableBuilder displays("ItemDisplayInfo");
    displays.id()
        .column("GeosetGroup", Type::Int, {.array = 4})
        .column("ModelResourcesID", Type::Int, {.array = 2})
        .column("ModelMaterialResourcesID", Type::Int, {.array = 2})
        .column("ModelType", Type::Int, {.array = 2})
        .column("AttachmentGeosetGroup", Type::Int, {.array = 4})
        .column("ItemVisual", Type::Int)
        .column("HelmetGeosetVis", Type::Int, {.array = 2});
    TableBuilder material_res("ItemDisplayInfoMaterialRes");
    material_res.id().column("ItemDisplayInfoID", Type::Int).column("MaterialResourcesID", Type::Int)
        .column("ComponentSection", Type::Int);
    const auto zeros = [](std::size_t n) { return Value::ints(std::vector<std::int64_t>(n, 0)); };
    std::uint32_t painted = 0;
    for (std::uint32_t d = 1; d <= 8; ++d) {
        if (d == 1) {  // head: one model, hides group 1 for every hero race
            displays.row(d, {zeros(4), Value::ints({1, 0}), Value::ints({2, 0}), zeros(2), zeros(4), 0, Value::ints({1, 1})});
        } else if (d == 2) {  // shoulders: a model on each side, with the item visual
            displays.row(d, {zeros(4), Value::ints({1, 1}), Value::ints({2, 2}), zeros(2), zeros(4), 1, zeros(2)});
        } else {
            displays.row(d, {Value::ints({d == 3 ? 1 : 0, 0, 0, 0}), zeros(2), zeros(2), zeros(2), zeros(4), 0, zeros(2)});
            material_res.row(++painted, {static_cast<std::int64_t>(d), 3, static_cast<std::int64_t>(d)});
        }
    }
    displays.row(NET_DISPLAY, {zeros(4), Value::ints({2, 0}), zeros(2), zeros(2), zeros(4), 0, zeros(2)});
    b.table(displays, 9);
    b.table(material_res, painted);

    TableBuilder helmets("HelmetGeosetData");
    helmets.id().column("HelmetGeosetVisDataID", Type::Int).column("HideGeosetGroup", Type::Int)
        .column("RaceID", Type::Int).column("RaceBitSelection", Type::Int);
    for (std::uint32_t i = 0; i < heroes.size(); ++i)
        helmets.row(i + 1, {1, 1, static_cast<std::int64_t>(heroes[i].race), 0});
    b.table(helmets, heroes.size());
    TableBuilder visuals("ItemVisuals");
    visuals.id().column("ModelFileID", Type::Int, {.array = 5});
    visuals.row(1, {Value::ints({static_cast<std::int64_t>(GEAR_MODEL_ID), 0, 0, 0, 0})});
    b.table(visuals, 1);
    TableBuilder effects("ItemVisualsXEffect");
    effects.id().column("ItemVisualsID", Type::Int).column("DisplayWeaponSubclassID", Type::Int)
        .column("AttachmentID", Type::Int).column("AttachmentModelFileID", Type::Int).column("Scale", Type::Float);
    b.table(effects, 0);
}

}  // namespace

std::vector<std::pair<int, int>> tiles_around(const std::array<float, 4>& frame) {
    const float x = frame[0], y = frame[1], width = frame[2], height = frame[3];
    const int row_lo = static_cast<int>(std::floor(32.0f - x / TILE)) - 1;
    const int row_hi = static_cast<int>(std::floor(32.0f + (height - x) / TILE)) + 1;
    const int col_lo = static_cast<int>(std::floor(32.0f - y / TILE)) - 1;
    const int col_hi = static_cast<int>(std::floor(32.0f + (width - y) / TILE)) + 1;
    std::vector<std::pair<int, int>> out;
    for (int row = std::max(row_lo, 0); row <= std::min(row_hi, GRID - 1); ++row)
        for (int col = std::max(col_lo, 0); col <= std::min(col_hi, GRID - 1); ++col) out.emplace_back(row, col);
    return out;
}

std::string Manifest::to_json() const {
    nlohmann::ordered_json j;
    j["board"] = board;
    j["map"] = map;
    j["map_id"] = map_id;
    j["ground"] = ground;
    for (const TileRef& t : tiles) j["tiles"].push_back({{"x", t.x}, {"y", t.y}, {"root", t.root}, {"tex0", t.tex0}, {"obj0", t.obj0}});
    for (const auto& [name, rows] : tables) j["tables"].push_back({{"name", name}, {"rows", rows}});
    for (const auto& [id, path] : files) j["files"].push_back({{"id", id}, {"path", path}});
    for (const auto& c : terrain_colours) j["terrain_colours"].push_back({c[0], c[1], c[2]});
    j["block_terrain_texture"] = block_terrain_texture;
    j["decoded_terrain_texture"] = decoded_terrain_texture;
    j["texture_cache"] = texture_cache;
    j["hole_tile"] = {hole_tile.first, hole_tile.second};
    j["minigame"] = minigame;
    j["minigame_map"] = minigame_map;
    j["minigame_map_id"] = minigame_map_id;
    for (const TileRef& t : minigame_tiles)
        j["minigame_tiles"].push_back({{"x", t.x}, {"y", t.y}, {"root", t.root}, {"tex0", t.tex0}, {"obj0", t.obj0}});
    for (const MinigamePlace& p : minigames) {
        nlohmann::ordered_json k;
        k["id"] = p.id;
        k["map"] = p.map;
        k["map_id"] = p.map_id;
        k["middle"] = p.middle;
        for (const TileRef& t : p.tiles)
            k["tiles"].push_back({{"x", t.x}, {"y", t.y}, {"root", t.root}, {"tex0", t.tex0}, {"obj0", t.obj0}});
        k["ground"] = p.ground;
        k["terrain_floor"] = p.terrain_floor;
        k["floor_colour"] = p.floor_colour;
        k["models"] = p.models;
        k["textures"] = p.textures;
        k["map_objects"] = p.map_objects;
        k["kits"] = p.kits;
        k["displays"] = p.displays;
        k["items"] = p.items;
        k["spells"] = p.spells;
        j["minigames"].push_back(std::move(k));
    }
    j["firework_models"] = firework_models;
    j["storage_label"] = storage_label;
    j["props"] = props;
    j["buildings"] = buildings;
    for (const auto& [what, why] : left_out) j["left_out"].push_back({{"what", what}, {"why", why}});
    return j.dump(2) + "\n";
}

platform::Result<Written, std::string> write_install(const fs::path& folder) {
    const auto text = engine::embedded::find("boards/dunkelmond.toml");
    if (!text) return platform::err(std::string("the built-in board is not in the program"));
    auto board = vakle::rules::board::read_board(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!board.ok()) return platform::err("the built-in board does not read: " + board.error().to_string());
    const auto& model = board.value();

    Builder b;
    b.dbd_dir = folder / "dbd";
    b.next_table_id = FIRST_TABLE_ID;
    const MinigameNeeds minigames = minigame_needs();
    std::error_code ec;
    fs::remove_all(b.dbd_dir, ec);
    b.manifest.board = model.id;
    b.manifest.map = model.map;
    b.manifest.ground = model.floor;
    b.manifest.terrain_colours = {GROUND_COLOUR, PATH_COLOUR};
    b.manifest.block_terrain_texture = GROUND_TEXTURE_ID;
    b.manifest.decoded_terrain_texture = PATH_TEXTURE_ID;
    b.storage.version = "0.7.3.101";  // four numbers, unlike any client build
    b.storage.build_name = "SYNTH-101patch0.7.3_Retail";
    b.manifest.storage_label = "wow " + b.storage.version + " (" + b.storage.build_name + ")";
    b.manifest.texture_cache = "cache/wow/" + b.storage.version;  // cache_dir / product / version

    // The map and its water tables.
    constexpr std::uint32_t map_id = 3001;
    b.manifest.map_id = map_id;
    TableBuilder maps("Map");
    maps.id().column("Directory", Type::String).column("MapName_lang", Type::String);
    maps.row(map_id, {model.map, model.name});
    for (const auto& [id, directory, name] : minigames.maps) maps.row(id, {directory, name});
    b.table(maps, 1 + minigames.maps.size());
    TableBuilder types("LiquidType");
    types.id()
        .column("Name", Type::String)
        .column("Texture", Type::String, {.array = 6})
        .column("FrameCountTexture", Type::Int, {.array = 6})
        .column("SoundBank", Type::Int)
        .column("MaterialID", Type::Int);
    types.row(WATER_TYPE, {"Water", "xtextures/river/lake_a.%d.blp", Value::ints({30, 0, 0, 0, 0, 0}), 0,
                           static_cast<std::int64_t>(WATER_MATERIAL)});
    b.table(types, 1);
    TableBuilder materials("LiquidMaterial");
    materials.id().column("LVF", Type::Int);
    materials.row(WATER_MATERIAL, {0});
    b.table(materials, 1);
    TableBuilder objects("LiquidObject");
    objects.id().column("LiquidTypeID", Type::Int);
    objects.row(WATER_OBJECT, {static_cast<std::int64_t>(WATER_TYPE)});
    b.table(objects, 1);

    write_lights(b, map_id);
    // The sun's and the moon's discs and glows.
    for (const auto& body : quorvex_render::celestial::BODIES)
        b.file(body.texture, support::world::solid_dxt1_blp(16, 16, 255, 244, 214),
               "environments/stars/synthetic/body_" + std::to_string(body.texture) + ".blp");
    write_sounds(b, model, minigames);
    write_creatures(b, model, minigames);
    write_heroes(b, model, minigames);
    write_stalls(b, model);

    // The two ground textures: solid DXT1 pictures, the path's with sides that are no multiple of 4.
    // This one stored in LZ4.
    b.file(GROUND_TEXTURE_ID, support::world::solid_dxt1_blp(64, 64, GROUND_COLOUR[0], GROUND_COLOUR[1], GROUND_COLOUR[2]),
           "tileset/synthetic/ground.blp")
        .blte.chunks = {support::casc::chunk(support::casc::Mode::Lz4)};
    b.file(PATH_TEXTURE_ID, support::world::solid_dxt1_blp(62, 62, PATH_COLOUR[0], PATH_COLOUR[1], PATH_COLOUR[2]),
           "tileset/synthetic/path.blp");

    // Two box props: a crate named through the listfile and a barrel placed by its file id.
    {
        auto [crate, crate_skin] = box_model(0.75f, 0.75f, 1.5f, CRATE_MODEL_ID + 1);
        b.file(CRATE_MODEL_ID, std::move(crate), "world/generic/synthetic/crate.m2");
        b.file(CRATE_MODEL_ID + 1, std::move(crate_skin), "world/generic/synthetic/crate00.skin");
        auto [barrel, barrel_skin] = box_model(0.5f, 0.5f, 1.2f, BARREL_MODEL_ID + 1);
        b.file(BARREL_MODEL_ID, std::move(barrel), "world/generic/synthetic/barrel.m2");
        b.file(BARREL_MODEL_ID + 1, std::move(barrel_skin), "world/generic/synthetic/barrel00.skin");
    }
    // In world axes the board rectangle runs from (-y, -x) to (width - y, height - x) of its frame.
    const float west = -model.frame[1], north = -model.frame[0];
    const float east = model.frame[2] - model.frame[1], south = model.frame[3] - model.frame[0];
    struct Prop {
        float x, z;
        bool by_id;
        bool inside_keep;
    };
    const Prop props[] = {
        {west + 0.3f * (east - west), north + 0.3f * (south - north), false, true},
        {west + 0.7f * (east - west), north + 0.6f * (south - north), false, true},
        {west + 0.5f * (east - west), north + 0.8f * (south - north), true, true},
        {west - 40.0f, north + 0.5f * (south - north), false, false},  // beyond the 10-yard keep band
    };
    std::map<std::pair<int, int>, std::vector<support::world::DoodadSpec>> doodads_of;
    std::uint32_t kept_props = 0;
    for (const Prop& p : props) {
        support::world::DoodadSpec d;
        d.name_id = p.by_id ? BARREL_MODEL_ID : 0;
        d.flags = p.by_id ? 0x40 : 0;
        d.position = {p.x + PLACEMENT_ORIGIN, model.floor, p.z + PLACEMENT_ORIGIN};
        doodads_of[tile_of(p.x, p.z)].push_back(d);
        if (p.inside_keep) ++kept_props;
    }
    b.manifest.props = kept_props + 1;  // and the crate inside the house (below), which stands in the frame

    // The show's effects and rides: small boxes.
    for (std::size_t i = 0; i < SHOW_MODELS.size(); ++i) {
        const auto skin_id = static_cast<std::uint32_t>(SHOW_SKINS + i);
        auto [shape, skin] = box_model(0.6f, 0.6f, 0.8f, skin_id);
        b.file(SHOW_MODELS[i], std::move(shape), "spells/synthetic/show_" + std::to_string(SHOW_MODELS[i]) + ".m2");
        b.file(skin_id, std::move(skin), "spells/synthetic/show_" + std::to_string(SHOW_MODELS[i]) + "00.skin");
    }
    // The fireworks of the atmosphere: small boxes with the firework's animation.
    std::uint32_t firework_skin = FIREWORK_SKINS;
    for (const auto& row : vakle::atmosphere::PALETTE)
        for (const std::uint32_t file : {row.shape0, row.other}) {
            auto [shape, skin] = box_model(0.3f, 0.3f, 0.6f, firework_skin, 0, {}, {0, vakle::atmosphere::FIREWORK_ANIMATION});
            const std::string path = "spells/synthetic/firework_" + std::to_string(file);
            b.file(file, std::move(shape), path + ".m2");
            b.file(firework_skin++, std::move(skin), path + "00.skin");
            b.manifest.firework_models.push_back(file);
        }

    // The house, placed twice at one position on the border of two tiles.
    {
        auto [root, group] = house_files();
        b.file(HOUSE_ROOT_ID, std::move(root), HOUSE_PATH);
        b.file(HOUSE_ROOT_ID + 1, std::move(group), "world/wmo/synthetic/house_000.wmo");
    }
    const float house_z = north + 0.45f * (south - north);
    const auto [house_row, house_col] = tile_of(west + 0.5f * (east - west), house_z);
    const float house_x = static_cast<float>(house_col - 32) * TILE + 1.0f;  // just inside its tile
    std::map<std::pair<int, int>, std::vector<support::world::MapObjectSpec>> houses_of;
    for (const int col : {house_col - 1, house_col}) {
        support::world::MapObjectSpec o;
        o.position = {house_x + PLACEMENT_ORIGIN, model.floor, house_z + PLACEMENT_ORIGIN};
        houses_of[{house_row, col}].push_back(o);
    }
    b.manifest.buildings = 1;

    // Tiles over the frame and one ring around it; the ridge runs through the frame's middle,
    // the water along its west edge, the hole in a corner tile away from every space.
    const auto tiles = tiles_around(model.frame);
    const float ridge_y = model.frame[1] - model.frame[2] * 0.5f;
    const float water_y = model.frame[1] + 40.0f;
    b.manifest.hole_tile = {tiles.front().second, tiles.front().first};
    const TileShape shape{model.floor, ridge_y, water_y, b.manifest.hole_tile};
    b.manifest.tiles = write_map(b, model.map, tiles, [&](int, int) { return shape; }, WDT_ID, [&](int row, int col) {
        const auto placed = doodads_of.find({row, col});
        const auto housed = houses_of.find({row, col});
        const std::vector<support::world::DoodadSpec> none_placed;
        const std::vector<support::world::MapObjectSpec> none_housed;
        return support::world::adt_obj({"world/generic/synthetic/crate.m2"},
                                       placed == doodads_of.end() ? none_placed : placed->second, {HOUSE_PATH},
                                       housed == houses_of.end() ? none_housed : housed->second);
    });
    if (auto done = write_minigames(b); !done.ok()) return platform::err(done.error());

    b.manifest.left_out = {
        {"sky models (LightSkybox rows)", "the zone has no sky model"},
        {"ChrCustomizationSkinnedModel rows", "the heroes' body holds its whole mesh in one file"},
        {"ItemVisualsXEffect rows", "the shoulders' item visual names its model in ItemVisuals"},
        {"Curve, CurvePoint and Positioner* tables", "the one spell visual, the polymorph's, moves no kit model"},
    };

    auto written = b.storage.write(folder / "wow");
    if (!written.ok()) return platform::err(written.error());
    const fs::path retail = written.value().retail;
    write_text(folder / "quorvex.toml",
               "wow_dir = \"wow/_retail_\"\nkey_file = \"wow/keys.txt\"\nlistfile = \"wow/listfile.csv\"\n"
               "dbd_dir = \"dbd\"\ncache_dir = \"cache\"\n");
    write_text(folder / "manifest.json", b.manifest.to_json());
    return Written{folder, folder / "quorvex.toml", retail, std::move(b.manifest)};
}

}  // namespace support::install
