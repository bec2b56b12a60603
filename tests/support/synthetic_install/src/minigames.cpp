// The fifteen minigames in the synthetic install: each kind's place (its map with flat tiles
// around the arena middle, the murloc arena's wall, the fire platform) and every model, texture,
// creature, item, sound kit and spell visual its play spawns by id, as small stand-ins.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "builder.hpp"
#include "minigame/barrels/barrels.hpp"
#include "minigame/beam/beam.hpp"
#include "minigame/bomb/bomb.hpp"
#include "minigame/cannon/cannon.hpp"
#include "minigame/coins/coins.hpp"
#include "minigame/fireball.hpp"
#include "minigame/floe/floe.hpp"
#include "minigame/floors.hpp"
#include "minigame/flow.hpp"
#include "minigame/formula/formula.hpp"
#include "minigame/giant/giant.hpp"
#include "minigame/kinds.hpp"
#include "minigame/mash/mash.hpp"
#include "minigame/murloc.hpp"
#include "minigame/places.hpp"
#include "minigame/setup.hpp"
#include "minigame/sheep/sheep.hpp"
#include "minigame/snow/snow.hpp"
#include "minigame/sync/sync.hpp"
#include "minigame/tiles/tiles.hpp"
#include "minigame/whack/whack.hpp"
#include "support/world.hpp"

namespace support::install::detail {

namespace {

namespace mg = vakle::minigame;
using mg::MgKind;
using support::db2::TableBuilder;
using support::db2::Type;
using support::db2::Value;
using Colour = std::array<std::uint8_t, 3>;
using Ids = std::vector<std::uint32_t>;

// The minigames' maps: the two continents keep the rows every client gives them.
struct MapRow {
    std::string_view directory;
    std::uint32_t id;
    std::string_view name;
    std::uint32_t wdt;  // its WDT; its tiles' files follow
};
constexpr MapRow MAPS[] = {
    {"azeroth", 0, "Eastern Kingdoms", 7'110'000},
    {"kalimdor", 1, "Kalimdor", 7'111'000},
    {"Firelands1", 3101, "Firelands", 7'112'000},
    {"troll raid", 3102, "Troll Raid", 7'113'000},
};

// The ground around a place reaches this far from the arena middle, in both axes; the footrace's
// start and finish lie 35 yards behind and ahead of it.
constexpr float REACH = 60.0f;
// Where the arena floor is no terrain (the floe, the platform, the tiles, the raft), the ground
// lies this far below it: a pawn falling off drops out of play.
constexpr float DROP = 12.0f;

// The stand-ins' own files, far from the ids the game fixes.
constexpr std::uint32_t FIRST_SKIN = 7'114'000;
constexpr std::uint32_t FIRST_GROUND_TEXTURE = 7'115'000;  // one a kind
constexpr std::uint32_t PLATFORM_TEXTURE = 7'115'100;
constexpr std::uint32_t ARENA_WALL_ROOT = 7'116'000;  // and its group after it
constexpr std::uint32_t PLATFORM_GROUP = 7'116'010;
constexpr std::uint32_t NET_MODEL = 7'117'000;
constexpr std::uint32_t POLYMORPH_MODEL = 7'117'010;
constexpr const char* ARENA_WALL_PATH = "world/wmo/synthetic/arena_wall.wmo";

// The polymorph's visual: one event on the target starting one kit with a model and a sound.
constexpr std::uint32_t POLYMORPH_VISUAL = 9001, POLYMORPH_KIT = 9002, POLYMORPH_EFFECT_NAME = 9003,
                        POLYMORPH_ATTACH = 9004, POLYMORPH_SOUND = 9005;
// StartEvent 3: the impact of a visual without a missile.
constexpr std::uint32_t IMPACT_EVENT = 3;
constexpr std::uint32_t TARGET_OF_EVENT = 2;

// The murloc arena's wall: a ring of this radius and height round the arena middle.
constexpr float WALL_RADIUS = 16.0f, WALL_HEIGHT = 5.0f;
constexpr int WALL_SIDES = 24;
// The fire platform, in the map object's own units (the set-up scales it by 0.6): a disc whose
// top stands at the arena's floor.
constexpr float PLATFORM_RADIUS = 27.0f;
constexpr int PLATFORM_SIDES = 32;

// What one kind reads from the client beside its map.
struct KindNeeds {
    Ids models;       // M2 files
    Ids textures;     // textures loaded by id
    Ids map_objects;  // map objects spawned by id
    Ids kits;
    Ids displays;     // creature displays
    Ids items;
    Ids spells;       // spells whose visual it plays
};

// The sounds every minigame plays: the start, the countdown's beeps and go, the winner's sound
// and the knock of a kick or a fall.
Ids common_kits() { return {mg::START_SOUND, mg::BEEP_SOUND, mg::GO_SOUND, mg::WIN_SOUND, mg::HIT_KIT}; }

KindNeeds needs_of(MgKind kind) {
    KindNeeds n;
    switch (kind) {
        case MgKind::Kloppe:
            n.textures = {mg::floe::TOP_TEXTURE, mg::floe::SIDE_TEXTURE};
            n.kits = {mg::floe::WARNING_KIT, mg::floe::CRACK_KIT};
            break;
        case MgKind::Feuerball:
            n.map_objects = {mg::PLATFORM_WMO};
            n.models = {mg::TOTEM_M2, mg::FIREBALL_MODEL, mg::BURST_MODEL};
            n.kits = {mg::FIRE_KIT, mg::HIT_KIT};
            break;
        case MgKind::Murloc:
            n.displays = {mg::PREY_DISPLAY};
            n.items = {mg::NET_ITEM};
            n.kits = {mg::CATCH_KIT};
            break;
        case MgKind::Gnoll:
            n.models = {mg::whack::BARREL_M2};
            n.displays.assign(mg::whack::FIGURE_DISPLAYS.begin(), mg::whack::FIGURE_DISPLAYS.end());
            n.kits = {120, 847, 888};  // a hit on a gnoll, a baby and the chieftain
            break;
        case MgKind::Schaf:
            n.models = {mg::sheep::TUFT_M2, mg::sheep::GOLDEN_TUFT_M2};
            n.displays = {mg::sheep::SHEEP_DISPLAY};
            n.spells = {mg::sheep::POLYMORPH_SPELL};
            n.kits = {mg::sheep::PICK_KIT};
            break;
        case MgKind::Boden:
            n.textures = {mg::tiles::TILE_TEXTURE};
            n.kits = {mg::tiles::FALL_KIT};
            break;
        case MgKind::Bombe:
            n.models = {mg::bomb::BOMB_MODEL, mg::bomb::BLAST_MODEL};
            n.kits = {mg::bomb::TICK_KIT, mg::bomb::OUT_KIT};
            break;
        case MgKind::Walze:
            n.map_objects = {mg::PLATFORM_WMO};
            n.textures = {mg::beam::BAR_TEXTURE};
            n.models = {mg::beam::FLAME_MODEL, mg::beam::BURN_MODEL};
            n.kits = {mg::beam::HIT_KIT};
            break;
        case MgKind::Schnee:
            n.models = {mg::snow::BALL_M2, mg::snow::SPLASH_M2};
            n.kits = {mg::snow::THROW_KIT, mg::snow::HIT_KIT};
            break;
        case MgKind::Riese:
            n.displays = {mg::giant::GIANT_DISPLAY};
            n.models = {mg::giant::CAUGHT_EFFECT};
            n.kits = {mg::giant::TURN_KIT, mg::giant::TURN_AWAY_KIT, mg::giant::CAUGHT_KIT, mg::giant::FINISH_KIT};
            break;
        case MgKind::Sprint:
            n.models = {mg::mash::FINISH_M2, mg::mash::FENCE_M2};
            n.kits = {mg::mash::HIT_KIT, mg::mash::FINISH_KIT};
            break;
        case MgKind::Formel:
            n.kits = {mg::formula::KEY_KIT, mg::formula::WRONG_KIT, mg::formula::DONE_KIT};
            break;
        case MgKind::Muenzen:
            n.models.assign(mg::coins::PART_M2.begin(), mg::coins::PART_M2.end());
            n.models.push_back(mg::coins::EXPLOSION_M2);
            n.kits = {mg::coins::BOMB_KIT, mg::coins::CATCH_KIT};
            break;
        case MgKind::Faesser:
            n.models = {mg::barrels::GOAL_M2, mg::barrels::BARREL_M2};
            n.kits = {mg::barrels::HIT_KIT, mg::barrels::FINISH_KIT};
            break;
        case MgKind::Kanone:
            n.textures = {mg::cannon::RAFT_TEXTURE};
            n.models = {mg::cannon::CANNON_M2, mg::cannon::BALL_M2, mg::cannon::TARGET_M2, mg::cannon::SPLASH_M2};
            n.kits = {mg::cannon::FIRE_KIT, mg::cannon::MISS_KIT, mg::cannon::HIT_KIT};
            break;
    }
    // The mirror of an online minigame plays the first place's and a pick's sound.
    const Ids shared = common_kits();
    n.kits.insert(n.kits.end(), shared.begin(), shared.end());
    n.kits.insert(n.kits.end(), {mg::sync::FIRST_PLACE_KIT, mg::sync::PICK_KIT});
    for (Ids* list : {&n.models, &n.textures, &n.map_objects, &n.kits, &n.displays, &n.items, &n.spells}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return n;
}

std::vector<MgKind> all_kinds() {
    std::vector<MgKind> out;
    for (std::size_t k = 0; k < mg::KIND_COUNT; ++k) out.push_back(static_cast<MgKind>(k));
    return out;
}

const MapRow& map_row(std::string_view directory) {
    for (const MapRow& m : MAPS)
        if (m.directory == directory) return m;
    return MAPS[0];
}

// The ground's colour at each kind's place (where its tiles are first claimed), and the colour of
// the arena floor the game builds where the terrain is no floor.
Colour ground_colour(MgKind kind) {
    switch (kind) {
        case MgKind::Kloppe: case MgKind::Kanone: return {60, 70, 90};        // the sea's bed
        case MgKind::Feuerball: case MgKind::Walze: return {120, 40, 20};     // lava rock
        case MgKind::Murloc: case MgKind::Bombe: return {210, 180, 120};      // the arena's sand
        case MgKind::Gnoll: case MgKind::Sprint: return {150, 110, 170};      // heather by the farm
        case MgKind::Schaf: case MgKind::Faesser: return {150, 170, 70};      // prairie
        case MgKind::Boden: return {60, 90, 50};                              // the forest floor
        case MgKind::Schnee: case MgKind::Riese: return {230, 220, 240};      // snow
        case MgKind::Formel: return {170, 150, 130};                          // paving
        case MgKind::Muenzen: return {220, 190, 130};                         // desert sand
    }
    return {128, 128, 128};
}
Colour texture_colour(std::uint32_t texture) {
    if (texture == mg::floe::TOP_TEXTURE) return {200, 225, 140};
    if (texture == mg::floe::SIDE_TEXTURE) return {90, 150, 170};
    if (texture == mg::tiles::TILE_TEXTURE) return {170, 150, 200};
    if (texture == mg::cannon::RAFT_TEXTURE) return {150, 100, 60};
    if (texture == mg::beam::BAR_TEXTURE) return {230, 120, 40};
    if (texture == PLATFORM_TEXTURE) return {130, 150, 70};
    return {128, 128, 128};
}
// The texture the arena floor shows: the floe's top, the platform's, the tiles', the raft's; none
// where the floor is the terrain.
std::uint32_t floor_texture(MgKind kind) {
    switch (kind) {
        case MgKind::Kloppe: return mg::floe::TOP_TEXTURE;
        case MgKind::Feuerball: case MgKind::Walze: return PLATFORM_TEXTURE;
        case MgKind::Boden: return mg::tiles::TILE_TEXTURE;
        case MgKind::Kanone: return mg::cannon::RAFT_TEXTURE;
        default: return 0;
    }
}

// A four-by-four texture of one colour.
Bytes tiny_texture(Colour c) { return support::world::solid_dxt1_blp(4, 4, c[0], c[1], c[2]); }

// The tiles of a place: those under the arena middle and every point within REACH of it.
std::vector<std::pair<int, int>> place_tiles(glm::vec3 middle) {
    std::set<std::pair<int, int>> out;
    for (const float dx : {-REACH, 0.0f, REACH})
        for (const float dz : {-REACH, 0.0f, REACH}) out.insert(tile_of(middle.x + dx, middle.z + dz));
    return {out.begin(), out.end()};
}

// A WMO of one colliding group from its triangles (positions in the object's own units, z up).
std::pair<Bytes, Bytes> wmo_files(std::uint32_t group_id, std::vector<std::array<float, 3>> positions,
                                  std::vector<std::array<float, 3>> normals, std::vector<std::array<float, 2>> uvs,
                                  std::vector<std::uint16_t> indices, std::uint32_t texture) {
    support::world::WmoGroupSpec g;
    std::array<float, 3> lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const auto& p : positions)
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    g.positions = std::move(positions);
    g.normals = std::move(normals);
    g.uv_sets = {std::move(uvs)};
    g.indices = std::move(indices);
    g.triangle_materials.assign(g.indices.size() / 3, {0x20, 0});
    g.batches = {support::world::WmoBatchSpec{0, 0, static_cast<std::uint16_t>(g.indices.size()), 0, 0}};
    support::world::WmoRootSpec r;
    r.group_count = 1;
    r.group_file_ids = std::vector<std::uint32_t>{group_id};
    r.bounds_min = lo;
    r.bounds_max = hi;
    support::world::WmoMaterialSpec material;
    material.texture_1 = texture;
    r.materials = {material};
    r.groups = {support::world::WmoGroupInfoSpec{0, lo, hi}};
    r.doodad_sets = {{"Set_$DefaultGlobal", 0, 0}};
    return {support::world::wmo_root(r), support::world::wmo_group(g)};
}

// The murloc arena's wall: a ring of quads facing both ways, standing on the sand.
std::pair<Bytes, Bytes> arena_wall() {
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::uint16_t> indices;
    for (int i = 0; i < WALL_SIDES; ++i) {
        const float a = 6.2831855f * static_cast<float>(i) / WALL_SIDES;
        const float x = WALL_RADIUS * std::cos(a), y = WALL_RADIUS * std::sin(a);
        for (const float z : {0.0f, WALL_HEIGHT}) {
            positions.push_back({x, y, z});
            normals.push_back({-std::cos(a), -std::sin(a), 0.0f});
            uvs.push_back({static_cast<float>(i), z / WALL_HEIGHT});
        }
    }
    for (int i = 0; i < WALL_SIDES; ++i) {
        const auto b0 = static_cast<std::uint16_t>(2 * i), t0 = static_cast<std::uint16_t>(2 * i + 1);
        const auto b1 = static_cast<std::uint16_t>(2 * ((i + 1) % WALL_SIDES)), t1 = static_cast<std::uint16_t>(b1 + 1);
        indices.insert(indices.end(), {b0, b1, t0, t0, b1, t1, b0, t0, b1, t0, t1, b1});
    }
    return wmo_files(ARENA_WALL_ROOT + 1, std::move(positions), std::move(normals), std::move(uvs), std::move(indices), 0);
}

// The fire platform: a disc whose top lies at the arena floor (the set-up places it 2.544 below,
// scaled by 0.6), with its rim down to the object's origin.
std::pair<Bytes, Bytes> fire_platform() {
    const float top = (mg::kind_info(MgKind::Feuerball).middle.y - 38.456f) / 0.6f;
    std::vector<std::array<float, 3>> positions{{0.0f, 0.0f, top}}, normals{{0.0f, 0.0f, 1.0f}};
    std::vector<std::array<float, 2>> uvs{{0.5f, 0.5f}};
    std::vector<std::uint16_t> indices;
    for (int i = 0; i < PLATFORM_SIDES; ++i) {
        const float a = 6.2831855f * static_cast<float>(i) / PLATFORM_SIDES;
        const float c = std::cos(a), s = std::sin(a);
        positions.push_back({PLATFORM_RADIUS * c, PLATFORM_RADIUS * s, top});
        normals.push_back({0.0f, 0.0f, 1.0f});
        uvs.push_back({0.5f + 0.5f * c, 0.5f + 0.5f * s});
        positions.push_back({PLATFORM_RADIUS * c, PLATFORM_RADIUS * s, 0.0f});
        normals.push_back({c, s, 0.0f});
        uvs.push_back({0.5f + 0.5f * c, 0.5f + 0.5f * s});
    }
    for (int i = 0; i < PLATFORM_SIDES; ++i) {
        const auto t0 = static_cast<std::uint16_t>(1 + 2 * i), b0 = static_cast<std::uint16_t>(t0 + 1);
        const auto t1 = static_cast<std::uint16_t>(1 + 2 * ((i + 1) % PLATFORM_SIDES)), b1 = static_cast<std::uint16_t>(t1 + 1);
        // The top turns counter-clockwise seen from above, so it faces up (the renderer culls back
        // faces); the rim faces both ways.
        indices.insert(indices.end(), {0, t0, t1, t0, b0, t1, t1, b0, b1, t0, t1, b0, t1, b1, b0});
    }
    return wmo_files(PLATFORM_GROUP, std::move(positions), std::move(normals), std::move(uvs), std::move(indices),
                     PLATFORM_TEXTURE);
}

// The spell visual tables with the polymorph's visual.
void write_spell_visuals(Builder& b) {
    TableBuilder spells("SpellXSpellVisual");
    spells.id().column("SpellID", Type::Int).column("SpellVisualID", Type::Int).column("DifficultyID", Type::Int)
        .column("Priority", Type::Int);
    spells.row(1, {static_cast<std::int64_t>(mg::sheep::POLYMORPH_SPELL), static_cast<std::int64_t>(POLYMORPH_VISUAL), 0, 0});
    b.table(spells, 1);
    TableBuilder visuals("SpellVisual");
    visuals.id().column("SpellVisualMissileSetID", Type::Int);
    visuals.row(POLYMORPH_VISUAL, {0});
    b.table(visuals, 1);
    TableBuilder events("SpellVisualEvent");
    events.id().column("StartEvent", Type::Int).column("EndEvent", Type::Int).column("TargetType", Type::Int)
        .column("SpellVisualKitID", Type::Int).column("SpellVisualID", Type::Int);
    events.row(1, {static_cast<std::int64_t>(IMPACT_EVENT), 0, static_cast<std::int64_t>(TARGET_OF_EVENT),
                   static_cast<std::int64_t>(POLYMORPH_KIT), static_cast<std::int64_t>(POLYMORPH_VISUAL)});
    b.table(events, 1);
    TableBuilder missiles("SpellVisualMissile");
    missiles.id().column("SpellVisualEffectNameID", Type::Int).column("SpellVisualMissileSetID", Type::Int)
        .column("Attachment", Type::Int).column("DestinationAttachment", Type::Int).column("SoundEntriesID", Type::Int);
    b.table(missiles, 0);
    TableBuilder kit_effects("SpellVisualKitEffect");
    kit_effects.id().column("EffectType", Type::Int).column("Effect", Type::Int).column("ParentSpellVisualKitID", Type::Int);
    kit_effects.row(1, {2, static_cast<std::int64_t>(POLYMORPH_ATTACH), static_cast<std::int64_t>(POLYMORPH_KIT)});
    kit_effects.row(2, {5, static_cast<std::int64_t>(POLYMORPH_SOUND), static_cast<std::int64_t>(POLYMORPH_KIT)});
    b.table(kit_effects, 2);
    TableBuilder attaches("SpellVisualKitModelAttach");
    attaches.id()
        .column("Offset", Type::Float, {.array = 3})
        .column("SpellVisualEffectNameID", Type::Int)
        .column("AttachmentID", Type::Int)
        .column("PositionerID", Type::Int)
        .column("Yaw", Type::Float)
        .column("Pitch", Type::Float)
        .column("Roll", Type::Float)
        .column("Scale", Type::Float)
        .column("StartAnimID", Type::Int)
        .column("AnimID", Type::Int)
        .column("StartDelay", Type::Float);
    attaches.row(POLYMORPH_ATTACH, {Value::floats({0.0f, 0.0f, 0.0f}), static_cast<std::int64_t>(POLYMORPH_EFFECT_NAME),
                                    -1, 0, 0.0f, 0.0f, 0.0f, 1.0f, -1, -1, 0.0f});
    b.table(attaches, 1);
    TableBuilder names("SpellVisualEffectName");
    names.id().column("ModelFileDataID", Type::Int).column("TextureFileDataID", Type::Int)
        .column("BaseMissileSpeed", Type::Float);
    names.row(POLYMORPH_EFFECT_NAME, {static_cast<std::int64_t>(POLYMORPH_MODEL), 0, 0.0f});
    b.table(names, 1);
    TableBuilder anims("SpellVisualAnim");
    anims.id().column("InitialAnimID", Type::Int).column("LoopAnimID", Type::Int).column("AnimKitID", Type::Int);
    b.table(anims, 0);
    TableBuilder segments("AnimKitSegment");
    segments.id().column("ParentAnimKitID", Type::Int).column("OrderIndex", Type::Int).column("AnimID", Type::Int);
    b.table(segments, 0);
}

}  // namespace

MinigameNeeds minigame_needs() {
    MinigameNeeds out;
    std::set<std::uint32_t> kits, displays;
    for (const MgKind kind : all_kinds()) {
        const KindNeeds n = needs_of(kind);
        kits.insert(n.kits.begin(), n.kits.end());
        displays.insert(n.displays.begin(), n.displays.end());
    }
    kits.insert(POLYMORPH_SOUND);
    out.kits.assign(kits.begin(), kits.end());
    out.displays.assign(displays.begin(), displays.end());
    out.net_item = mg::NET_ITEM;
    out.net_model = NET_MODEL;
    for (const MapRow& m : MAPS) out.maps.emplace_back(m.id, std::string(m.directory), std::string(m.name));
    return out;
}

platform::Result<void, std::string> write_minigames(Builder& b) {
    Manifest& manifest = b.manifest;

    // The tiles of every map, each with the ground of the first kind whose place claims it.
    struct Claim {
        MgKind kind;
        TileShape shape;
    };
    std::map<std::string_view, std::map<std::pair<int, int>, Claim>> claims;
    std::map<MgKind, std::uint32_t> ground_textures;
    std::uint32_t next_ground = FIRST_GROUND_TEXTURE;
    for (const MgKind kind : all_kinds()) {
        const auto& info = mg::kind_info(kind);
        const bool terrain = mg::floor_rule(kind).terrain_counts;
        const float base = terrain ? info.middle.y : info.middle.y - DROP;
        for (const auto& [row, col] : place_tiles(info.middle)) {
            auto& on_map = claims[info.map];
            const auto found = on_map.find({row, col});
            if (found == on_map.end()) {
                if (!ground_textures.contains(kind)) ground_textures[kind] = next_ground++;
                TileShape shape;
                shape.base = base;
                shape.texture = ground_textures[kind];
                on_map.emplace(std::pair{row, col}, Claim{kind, shape});
            } else if (found->second.shape.base != base) {
                return platform::err("the places of " + std::string(mg::kind_id(found->second.kind)) + " and " +
                                     std::string(mg::kind_id(kind)) + " share a tile at different heights");
            }
        }
    }
    for (const auto& [kind, texture] : ground_textures)
        b.file(texture, tiny_texture(ground_colour(kind)),
               "tileset/synthetic/" + std::string(mg::kind_id(kind)) + "_ground.blp");

    // The murloc arena's wall stands on the sand of its tile.
    {
        auto [root, group] = arena_wall();
        b.file(ARENA_WALL_ROOT, std::move(root), ARENA_WALL_PATH);
        b.file(ARENA_WALL_ROOT + 1, std::move(group), "world/wmo/synthetic/arena_wall_000.wmo");
    }
    const glm::vec3 arena = mg::kind_info(MgKind::Murloc).middle;
    const auto arena_tile = tile_of(arena.x, arena.z);
    const std::string_view arena_map = mg::kind_info(MgKind::Murloc).map;

    std::map<std::string_view, std::vector<TileRef>> written;
    for (const auto& [map, tiles] : claims) {
        std::vector<std::pair<int, int>> list;
        for (const auto& [tile, claim] : tiles) list.push_back(tile);
        written[map] = write_map(
            b, std::string(map), list, [&tiles = tiles](int row, int col) { return tiles.at({row, col}).shape; },
            map_row(map).wdt, [&, map = map](int row, int col) {
                std::vector<support::world::MapObjectSpec> walls;
                if (map == arena_map && std::pair{row, col} == arena_tile) {
                    support::world::MapObjectSpec o;
                    o.position = {arena.x + PLACEMENT_ORIGIN, arena.y, arena.z + PLACEMENT_ORIGIN};
                    walls.push_back(o);
                }
                return support::world::adt_obj({}, {}, walls.empty() ? std::vector<std::string>{}
                                                                     : std::vector<std::string>{ARENA_WALL_PATH},
                                               walls);
            });
    }

    // The files the kinds spawn by id: small boxes, four-by-four textures, the platform.
    std::set<std::uint32_t> models, textures;
    for (const MgKind kind : all_kinds()) {
        const KindNeeds n = needs_of(kind);
        models.insert(n.models.begin(), n.models.end());
        textures.insert(n.textures.begin(), n.textures.end());
    }
    std::uint32_t skin = FIRST_SKIN;
    const auto box = [&](std::uint32_t id, const std::string& path, float size) {
        auto [shape, skin_file] = box_model(size, size, 2.0f * size, skin);
        b.file(id, std::move(shape), path + ".m2");
        b.file(skin++, std::move(skin_file), path + "00.skin");
    };
    for (const std::uint32_t id : models) box(id, "world/generic/synthetic/minigame_" + std::to_string(id), 0.5f);
    box(NET_MODEL, "item/objectcomponents/synthetic/net", 0.15f);
    box(POLYMORPH_MODEL, "spells/synthetic/polymorph", 0.6f);
    textures.insert(PLATFORM_TEXTURE);
    for (const std::uint32_t id : textures)
        b.file(id, tiny_texture(texture_colour(id)), "world/generic/synthetic/minigame_" + std::to_string(id) + ".blp");
    {
        auto [root, group] = fire_platform();
        b.file(mg::PLATFORM_WMO, std::move(root), "world/wmo/synthetic/fire_platform.wmo");
        b.file(PLATFORM_GROUP, std::move(group), "world/wmo/synthetic/fire_platform_000.wmo");
    }
    write_spell_visuals(b);

    // Each kind's place and files in the manifest; the pinned kind's place as before.
    for (const MgKind kind : all_kinds()) {
        const auto& info = mg::kind_info(kind);
        const KindNeeds n = needs_of(kind);
        MinigamePlace p;
        p.id = std::string(mg::kind_id(kind));
        p.map = std::string(info.map);
        p.map_id = map_row(info.map).id;
        p.middle = {info.middle.x, info.middle.y, info.middle.z};
        const auto& on_map = claims.at(info.map);
        for (const auto& tile : place_tiles(info.middle))
            for (const TileRef& t : written.at(info.map))
                if (t.x == tile.second && t.y == tile.first) p.tiles.push_back(t);
        const Claim& under = on_map.at(tile_of(info.middle.x, info.middle.z));
        p.ground = under.shape.base;
        p.terrain_floor = mg::floor_rule(kind).terrain_counts;
        p.floor_colour = p.terrain_floor ? ground_colour(under.kind) : texture_colour(floor_texture(kind));
        p.models = n.models;
        p.textures = n.textures;
        p.map_objects = n.map_objects;
        if (kind == MgKind::Murloc || kind == MgKind::Bombe) p.map_objects.push_back(ARENA_WALL_ROOT);
        p.kits = n.kits;
        p.displays = n.displays;
        p.items = n.items;
        p.spells = n.spells;
        manifest.minigames.push_back(std::move(p));
    }
    const MinigamePlace& pinned = manifest.minigames.at(mg::kind_byte(PINNED_KIND));
    manifest.minigame = pinned.id;
    manifest.minigame_map = pinned.map;
    manifest.minigame_map_id = pinned.map_id;
    manifest.minigame_tiles = pinned.tiles;
    return {};
}

}  // namespace support::install::detail
