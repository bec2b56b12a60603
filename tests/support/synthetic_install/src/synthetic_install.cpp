#include "support/synthetic_install.hpp"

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
#include "minigame/kinds.hpp"
#include "minigame/setup.hpp"
#include "podium/podium.hpp"
#include "show/figures.hpp"
#include "show/rides.hpp"
#include "world/heroes.hpp"

namespace support::install {

namespace {

namespace fs = std::filesystem;
using support::db2::TableBuilder;
using support::db2::Type;
using support::db2::Value;

constexpr float TILE = 533.33333f;
constexpr float CHUNK = TILE / 16.0f;
constexpr std::uint32_t CHUNK_VERTICES = 145;
constexpr int GRID = 64;

// File ids of this install, by kind; far from the ids the game fixes.
constexpr std::uint32_t WDT_ID = 7'100'000;
constexpr std::uint32_t GROUND_TEXTURE_ID = 7'101'000;
constexpr std::uint32_t PATH_TEXTURE_ID = 7'101'001;
constexpr std::uint32_t FIRST_TABLE_ID = 7'200'000;
constexpr std::uint32_t CRATE_MODEL_ID = 7'102'000;  // and its skin after it
constexpr std::uint32_t BARREL_MODEL_ID = 7'102'002;
constexpr std::uint32_t HOUSE_ROOT_ID = 7'103'000;  // and its group after it
constexpr const char* HOUSE_PATH = "world/wmo/synthetic/house.wmo";
constexpr std::uint32_t AREA_ID = 5001;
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
// The pinned minigame's map row and files. Its map is the Eastern Kingdoms continent, whose row is
// 0 in every client: the place picture of a minigame there finds the map's name by that row.
constexpr std::uint32_t MINIGAME_MAP_ID = 0;
constexpr std::uint32_t MINIGAME_WDT_ID = 7'110'000;
constexpr std::uint32_t GNOLL_BARREL_SKIN_ID = 7'110'500;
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
// The body's geosets: the whole body, two choices of group 1 and the sleeves a chest item shows.
constexpr std::array<std::uint16_t, 4> BODY_GEOSETS{0, 101, 102, 802};
// The sound kits the game plays by their fixed ids.
constexpr std::array<std::uint32_t, 6> FIXED_KITS{850, 852, 878, 888, 8960, 18019};
constexpr float PLACEMENT_ORIGIN = 17066.666f;  // world x = p0 - origin, z = p2 - origin

// Light green grass and a sandy path: clearly different colours.
constexpr std::array<std::uint8_t, 3> GROUND_COLOUR{72, 140, 48};
constexpr std::array<std::uint8_t, 3> PATH_COLOUR{196, 168, 104};

// The water table ids of the MH2O strip.
constexpr std::uint32_t WATER_TYPE = 1;
constexpr std::uint32_t WATER_MATERIAL = 1;
constexpr std::uint32_t WATER_OBJECT = 1;

void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

struct Builder {
    support::casc::StorageWriter storage;
    fs::path dbd_dir;
    Manifest manifest;
    std::uint32_t next_table_id = FIRST_TABLE_ID;

    support::casc::File& file(std::uint32_t id, std::vector<std::uint8_t> bytes, std::string path) {
        manifest.files.emplace_back(id, path);
        return storage.add(id, std::move(bytes), std::move(path));
    }
    void table(const TableBuilder& t, std::size_t rows) {
        write_text(dbd_dir / (t.name() + ".dbd"), t.dbd());
        file(next_table_id++, t.db2(), "dbfilesclient/" + lower(t.name()) + ".db2");
        manifest.tables.emplace_back(t.name(), rows);
    }
};

// The twelve triangles of a box of eight corners (corner i has bit 0 for +x, 1 for +y, 2 for up).
const std::vector<std::uint16_t> BOX_INDICES{0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                             2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};

// The eight corners of a box of half extents (hx, hy) and height h standing on its origin.
std::vector<support::models::ModelVertex> box_corners(float hx, float hy, float h) {
    std::vector<support::models::ModelVertex> out;
    for (int i = 0; i < 8; ++i) {
        support::models::ModelVertex v;
        v.position = {(i & 1) ? hx : -hx, (i & 2) ? hy : -hy, (i & 4) ? h : 0.0f};
        v.normal = {0.0f, 0.0f, (i & 4) ? 1.0f : -1.0f};
        out.push_back(v);
    }
    return out;
}

// A box-shaped model with its skin of one submesh; `texture_id` 0 leaves it untextured.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> box_model(
    float hx, float hy, float h, std::uint32_t skin_id, std::uint32_t texture_id = 0,
    std::vector<std::pair<std::uint32_t, std::array<float, 3>>> attachments = {}) {
    support::models::ModelFile f;
    if (texture_id != 0) {
        f.textures = {texture_id};
        f.materials = {{0, 0}};
        f.texture_lookup = {0};
    }
    f.vertices = box_corners(hx, hy, h);
    f.sequences = 0;
    f.vertex_bounds = true;
    f.skins = {skin_id};
    f.attachments = std::move(attachments);
    auto skin = support::models::skin({0, 1, 2, 3, 4, 5, 6, 7}, BOX_INDICES,
                                      {support::models::SkinSubmesh{.vertex_count = 8, .index_count = 36}}, {{}});
    return {support::models::model_file(f), std::move(skin)};
}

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

// A tiny sound: 0.1 s of a quiet tone, 8 kHz mono 16-bit PCM in a RIFF WAVE file; the pitch
// tells the sounds apart.
std::vector<std::uint8_t> tiny_wav(std::uint32_t pitch) {
    constexpr std::uint32_t rate = 8000, samples = 800;
    support::ByteWriter w;
    w.str("RIFF").u32(36 + samples * 2).str("WAVE");
    w.str("fmt ").u32(16).u16(1).u16(1).u32(rate).u32(rate * 2).u16(2).u16(16);
    w.str("data").u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double phase = 6.283185307179586 * (200.0 + static_cast<double>(pitch % 600)) * i / rate;
        w.i16(static_cast<std::int16_t>(std::lround(1200.0 * std::sin(phase))));
    }
    return w.take();
}

// The row and column of the tile holding a world point (x = -client y, z = -client x).
std::pair<int, int> tile_of(float world_x, float world_z) {
    return {static_cast<int>(std::floor(32.0f + world_z / TILE)), static_cast<int>(std::floor(32.0f + world_x / TILE))};
}

// The height of the ground at a client point: the base with one low ridge running north-south.
float ground_at(float base, float client_y, float ridge_y) {
    const float d = std::abs(client_y - ridge_y);
    return d < 20.0f ? base + RIDGE_HEIGHT * (1.0f - d / 20.0f) : base;
}

// The 145 heights of a chunk (9 x 9 outer and 8 x 8 inner vertices, row by row) relative to `base`;
// the ridge runs north-south, so only the client y matters.
std::vector<float> chunk_heights(float corner_y, float base, float ridge_y) {
    std::vector<float> out;
    out.reserve(CHUNK_VERTICES);
    const float step = CHUNK / 8.0f;
    for (int row = 0; row < 17; ++row) {
        const bool inner = row % 2 == 1;
        const int count = inner ? 8 : 9;
        for (int col = 0; col < count; ++col) {
            const float y = corner_y - (static_cast<float>(col) + (inner ? 0.5f : 0.0f)) * step;
            out.push_back(ground_at(base, y, ridge_y) - base);
        }
    }
    return out;
}

// The zone's light: the global row 1 (on no map) and one light over the whole map, each with
// keys at midnight, morning, noon and evening (times in half minutes).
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
    std::int64_t id = 1;
    for (const std::int64_t params_id : {1, 2}) {
        for (const Key& k : keys) {
            std::vector<Value> row{params_id, k.time};
            for (std::int64_t c : k.colours) row.emplace_back(c);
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
void write_sounds(Builder& b, const vakle::rules::board::BoardModel& model) {
    std::vector<std::uint32_t> kits(FIXED_KITS.begin(), FIXED_KITS.end());
    kits.insert(kits.end(), GNOLL_KITS.begin(), GNOLL_KITS.end());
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
void write_creatures(Builder& b, const vakle::rules::board::BoardModel& model) {
    auto [body, skin] = box_model(0.4f, 0.4f, 1.0f, CREATURE_MODEL_ID + 1, CREATURE_MODEL_ID + 2);
    b.file(CREATURE_MODEL_ID, std::move(body), "creature/synthetic/critter.m2");
    b.file(CREATURE_MODEL_ID + 1, std::move(skin), "creature/synthetic/critter00.skin");
    b.file(CREATURE_MODEL_ID + 2, support::world::solid_dxt1_blp(32, 32, 150, 110, 80), "creature/synthetic/critter.blp");

    std::vector<std::uint32_t> displays(GNOLL_DISPLAYS.begin(), GNOLL_DISPLAYS.end());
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

// How the ground of a map's tiles is shaped: flat at `base`, with the ridge and the water strip
// where their client y is a number, and the hole in the first chunk of one tile.
struct TileShape {
    float base = 0.0f;
    float ridge_y = std::numeric_limits<float>::quiet_NaN();
    float water_y = std::numeric_limits<float>::quiet_NaN();
    std::pair<int, int> hole_tile{-1, -1};  // x (column), y (row)
};

// The WDT and the three files of each tile (rows and columns) of a map directory; the tiles' ids
// run from `first_id`. `objects(row, col)` gives each tile's _obj0.
template <class Objects>
std::vector<TileRef> write_map(Builder& b, const std::string& directory, const std::vector<std::pair<int, int>>& tiles,
                               const TileShape& shape, std::uint32_t first_id, const Objects& objects) {
    std::vector<support::world::WdtTile> wdt_tiles(static_cast<std::size_t>(GRID) * GRID);
    std::vector<TileRef> refs;
    std::uint32_t next_id = first_id + 10;  // three files a tile
    std::vector<std::uint8_t> alpha(4096);
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint8_t>((i % 64) < 32 ? 0 : 255);
    const auto rle = support::world::rle_alpha(alpha);
    for (const auto& [row, col] : tiles) {
        TileRef ref{col, row, next_id, next_id + 1, next_id + 2};
        next_id += 3;
        std::vector<support::world::McnkSpec> chunks;
        std::vector<support::world::LiquidSpec> liquids;
        std::vector<std::vector<support::world::LayerSpec>> layers;
        const bool hole_tile = std::pair{col, row} == shape.hole_tile;
        for (std::uint32_t iy = 0; iy < 16; ++iy) {
            for (std::uint32_t ix = 0; ix < 16; ++ix) {
                support::world::McnkSpec m;
                m.index_x = ix;
                m.index_y = iy;
                const float corner_x = (32.0f - static_cast<float>(row)) * TILE - static_cast<float>(iy) * CHUNK;
                const float corner_y = (32.0f - static_cast<float>(col)) * TILE - static_cast<float>(ix) * CHUNK;
                m.position = {corner_x, corner_y, shape.base};
                m.area_id = AREA_ID;
                m.heights = chunk_heights(corner_y, shape.base, shape.ridge_y);
                if (hole_tile && ix == 0 && iy == 0) m.holes_low = 0x0001;
                chunks.push_back(std::move(m));
                std::vector<support::world::LayerSpec> chunk_layers{{0, 0, {}}};
                if ((ix + iy) % 4 == 0) chunk_layers.push_back({1, 0x100 | 0x200, rle});
                layers.push_back(std::move(chunk_layers));
                const bool wet = shape.water_y <= corner_y && shape.water_y > corner_y - CHUNK;
                if (wet) {
                    support::world::LiquidSpec l;
                    l.chunk = iy * 16 + ix;
                    l.liquid_type = static_cast<std::uint16_t>(WATER_TYPE);
                    l.liquid_object = static_cast<std::uint16_t>(WATER_OBJECT);
                    l.min_height = l.max_height = shape.base - 0.3f;
                    liquids.push_back(l);
                }
            }
        }
        const std::string base =
            "world/maps/" + directory + "/" + directory + "_" + std::to_string(col) + "_" + std::to_string(row);
        b.file(ref.root, support::world::adt_root(chunks, liquids), base + ".adt");
        b.file(ref.tex0, support::world::adt_tex({GROUND_TEXTURE_ID, PATH_TEXTURE_ID}, {}, {}, layers), base + "_tex0.adt");
        b.file(ref.obj0, objects(row, col), base + "_obj0.adt");
        wdt_tiles[static_cast<std::size_t>(row) * GRID + col] = {ref.root, ref.obj0, ref.tex0};
        refs.push_back(ref);
    }
    // Big alpha maps (4096 values a layer); stored in several zlib blocks.
    b.file(first_id, support::world::wdt(0x4, wdt_tiles), "world/maps/" + directory + "/" + directory + ".wdt")
        .blte.chunks = {support::casc::chunk(support::casc::Mode::Z, 4096), support::casc::chunk(support::casc::Mode::Z)};
    return refs;
}

// The pinned minigame, whack-a-gnoll: its floor is the terrain and its own objects are a barrel
// model, three gnoll displays and three sound kits. Its map gets a row and the tiles under the
// arena middle and the start points (within 12 yards of the middle), flat at the middle's height.
void write_minigame(Builder& b) {
    const auto& info = vakle::minigame::kind_info(PINNED_KIND);
    Manifest& m = b.manifest;
    m.minigame = std::string(vakle::minigame::kind_id(PINNED_KIND));
    m.minigame_map = std::string(info.map);
    m.minigame_map_id = MINIGAME_MAP_ID;
    std::vector<std::pair<int, int>> tiles;
    for (const float dx : {-12.0f, 12.0f})
        for (const float dz : {-12.0f, 12.0f}) tiles.push_back(tile_of(info.middle.x + dx, info.middle.z + dz));
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    TileShape shape;
    shape.base = info.middle.y;
    m.minigame_tiles = write_map(b, m.minigame_map, tiles, shape, MINIGAME_WDT_ID,
                                 [](int, int) { return support::world::adt_obj({}, {}, {}, {}); });
    auto [barrel, barrel_skin] = box_model(0.5f, 0.5f, 1.0f, GNOLL_BARREL_SKIN_ID);
    b.file(GNOLL_BARREL_MODEL, std::move(barrel), "world/generic/synthetic/gnoll_barrel.m2");
    b.file(GNOLL_BARREL_SKIN_ID, std::move(barrel_skin), "world/generic/synthetic/gnoll_barrel00.skin");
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

void write_heroes(Builder& b, const vakle::rules::board::BoardModel& model) {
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
    // the worn model. Their component rows fit every race and sex.
    TableBuilder textures("TextureFileData");
    textures.id().column("MaterialResourcesID", Type::Int);
    textures.row(BODY_TEXTURE_ID, {1}).row(GEAR_TEXTURE_ID, {2}).row(ARMOUR_TEXTURE_ID, {3});
    b.table(textures, 3);
    TableBuilder model_files("ModelFileData");
    model_files.id().column("ModelResourcesID", Type::Int).row(GEAR_MODEL_ID, {1});
    b.table(model_files, 1);
    TableBuilder component_models("ComponentModelFileData");
    component_models.id().column("RaceID", Type::Int).column("GenderIndex", Type::Int).column("PositionIndex", Type::Int);
    component_models.row(GEAR_MODEL_ID, {0, 2, -1});
    b.table(component_models, 1);
    TableBuilder component_textures("ComponentTextureFileData");
    component_textures.id().column("RaceID", Type::Int).column("GenderIndex", Type::Int);
    component_textures.row(GEAR_TEXTURE_ID, {0, 2}).row(ARMOUR_TEXTURE_ID, {0, 2});
    b.table(component_textures, 2);

    // One display per place in the row (ids 1 to 8); each item its own appearance.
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
    b.table(item_table, items.size());
    b.table(modified, items.size());
    b.table(appearances, items.size());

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
    b.table(displays, 8);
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
    maps.row(MINIGAME_MAP_ID, {std::string(vakle::minigame::kind_info(PINNED_KIND).map), "Arena"});
    b.table(maps, 2);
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
    write_sounds(b, model);
    write_creatures(b, model);
    write_heroes(b, model);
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
    b.manifest.tiles = write_map(b, model.map, tiles, shape, WDT_ID, [&](int row, int col) {
        const auto placed = doodads_of.find({row, col});
        const auto housed = houses_of.find({row, col});
        const std::vector<support::world::DoodadSpec> none_placed;
        const std::vector<support::world::MapObjectSpec> none_housed;
        return support::world::adt_obj({"world/generic/synthetic/crate.m2"},
                                       placed == doodads_of.end() ? none_placed : placed->second, {HOUSE_PATH},
                                       housed == houses_of.end() ? none_housed : housed->second);
    });
    write_minigame(b);

    b.manifest.left_out = {
        {"sky models (LightSkybox rows)", "the zone has no sky model"},
        {"ChrCustomizationSkinnedModel rows", "the heroes' body holds its whole mesh in one file"},
        {"ItemVisualsXEffect rows", "the shoulders' item visual names its model in ItemVisuals"},
        {"spell visual tables (SpellXSpellVisual, SpellVisual*, Curve, CurvePoint)", "the game plays no spell yet"},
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
