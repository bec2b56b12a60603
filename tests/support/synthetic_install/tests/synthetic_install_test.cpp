/*
 * Writes a synthetic client install into a test folder, opens it through the engine's own
 * configuration, storage and game-data readers, and checks what comes back. Most tests take the
 * manifest returned by the writer as the expected side and the parsed files as the actual side, so
 * a file that was promised but cannot be read shows up as a mismatch. Configuration is loaded
 * without a path, so the working directory has to move into the install before it is opened. The
 * remaining tests cover repeatable output, the tile arithmetic alone, and the command-line tool
 * run as a child process.
 */
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <iterator>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "atmosphere/fireworks.hpp"
#include "engine/embedded.hpp"
#include "lobby/lobby.hpp"
#include "minigame/floors.hpp"
#include "minigame/setup.hpp"
#include "quorvex_casc/config.hpp"
#include "quorvex_data/characters.hpp"
#include "quorvex_data/creatures.hpp"
#include "quorvex_data/customisation.hpp"
#include "quorvex_data/item_visuals.hpp"
#include "quorvex_data/items.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_data/light.hpp"
#include "quorvex_data/maps.hpp"
#include "quorvex_data/sounds.hpp"
#include "quorvex_data/spell_visual.hpp"
#include "quorvex_formats/adt.hpp"
#include "quorvex_formats/blp.hpp"
#include "quorvex_formats/skin.hpp"
#include "quorvex_formats/m2.hpp"
#include "quorvex_formats/wmo.hpp"
#include "quorvex_formats/wdt.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/model/character.hpp"
#include "quorvex_render/model/textures.hpp"
#include "rules/board.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/synthetic_install.hpp"
#include "support/workdir.hpp"
#include "platform/os/process.hpp"
#include "world/heroes.hpp"

namespace {

namespace fs = std::filesystem;
using support::install::write_install;

// Reads a whole file without newline translation, so comparisons are exact. A file that cannot be
// opened yields an empty vector, not an error.
std::vector<std::uint8_t> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below a folder with its bytes, by relative path.
std::map<std::string, std::vector<std::uint8_t>> tree(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> out;
    // Keys are relative and use forward slashes, so two installs under different parents compare
    // equal. The ordered map also removes any dependence on directory iteration order. Empty
    // folders leave no entry.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).generic_string()] = bytes_of(e.path());
    return out;
}

// Parses the embedded board afresh on each call. The checks inside are EXPECT because ASSERT
// expands to a plain return, which a function with a result cannot use.
vakle::rules::board::BoardModel built_in_board() {
    const auto text = engine::embedded::find("boards/dunkelmond.toml");
    EXPECT_TRUE(text.has_value());
    auto board = vakle::rules::board::read_board(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    EXPECT_TRUE(board.ok());
    return board.value();
}

// Fixture shared by the storage tests. A test either calls open_install() and then uses manifest,
// data and read(), or writes an install itself and leaves those members untouched.
class SyntheticInstall : public support::workdir::IsolatedFolder {
protected:
    // Writes an install into the test's folder and opens it from there, as the game does.
    void open_install() {
        // The target is built from the working directory before that directory changes below, so
        // the install lands inside the test's own folder.
        auto written = write_install(fs::current_path() / "run");
        ASSERT_TRUE(written.ok()) << written.error();
        manifest = written.value().manifest;
        // Must come before Config::load(), which takes no path and finds the settings from the
        // current directory. Afterwards fs::current_path() in a test means the install folder.
        fs::current_path(written.value().folder);
        auto config = quorvex_casc::config::Config::load();
        ASSERT_TRUE(config.ok()) << config.error().message;
        auto opened = quorvex_data::GameData::open(config.value());
        ASSERT_TRUE(opened.ok()) << opened.error().to_string();
        data = opened.value();
    }
    // Records a failure naming the id and returns an empty vector, so callers can hand the result
    // straight to a parser and the test goes on to report further files. Needs data to be set.
    std::vector<std::uint8_t> read(std::uint32_t id) const {
        auto bytes = data->storage().read(id);
        EXPECT_TRUE(bytes.ok()) << id;
        return bytes.ok() ? bytes.value() : std::vector<std::uint8_t>{};
    }

    support::install::Manifest manifest;
    // Null until open_install() has run to its end. An ASSERT inside that helper leaves only the
    // helper, not the test, which is why callers follow it with ASSERT_TRUE(data).
    std::shared_ptr<quorvex_data::GameData> data;
};

TEST_F(SyntheticInstall, OpensAndEveryWrittenFileReads) {
    auto written = write_install(fs::current_path() / "run");
    ASSERT_TRUE(written.ok()) << written.error();
    const auto& m = written.value().manifest;

    // The settings file is found from the install's folder and names everything.
    fs::current_path(written.value().folder);
    auto config = quorvex_casc::config::Config::load();
    ASSERT_TRUE(config.ok()) << config.error().message;
    // The two inputs needed besides the storage: the list that maps paths to ids, and a folder of
    // table definitions that must hold at least one entry.
    EXPECT_TRUE(fs::is_regular_file(config.value().listfile));
    EXPECT_FALSE(fs::is_empty(config.value().dbd_dir));
    auto data = quorvex_data::GameData::open(config.value());
    ASSERT_TRUE(data.ok()) << data.error().to_string();
    const auto& storage = data.value()->storage();
    for (const auto& [id, path] : m.files) {
        // Checks both directions: the path resolves to the id the manifest recorded, and that id
        // delivers bytes. The next loop compares the row count of each table in the same way.
        EXPECT_EQ(storage.file_data_id(path), id) << path;
        EXPECT_TRUE(storage.read(id).ok()) << path;
    }
    for (const auto& [name, rows] : m.tables) {
        auto table = data.value()->table(name);
        ASSERT_TRUE(table.ok()) << name << ": " << table.error().to_string();
        EXPECT_EQ(table.value()->len(), rows) << name;
    }

    // The map by its directory and its lights with their keys.
    auto map_id = quorvex_data::map_id(*data.value(), m.map);
    ASSERT_TRUE(map_id.ok());
    EXPECT_EQ(map_id.value(), m.map_id);
    auto lights = quorvex_data::light::load_lights(*data.value(), m.map_id);
    ASSERT_TRUE(lights.ok());
    // The map's own global light, so the fallback row 1 stays out.
    ASSERT_EQ(lights.value().lights.size(), 1u);
    EXPECT_EQ(lights.value().lights[0].id, 2u);
    for (const auto& [id, entry] : lights.value().params) EXPECT_EQ(entry.keys.size(), 4u) << id;

    // The zone's music and ambience, and every fixed sound kit with a file that reads.
    auto zone = quorvex_data::load_zone_music(*data.value(), 5001);
    ASSERT_TRUE(zone.ok());
    EXPECT_NE(zone.value().music.first, 0u);
    EXPECT_NE(zone.value().ambience.first, 0u);
    // The fixed ids are joined by the kit the zone itself refers to, so the chain from zone to kit
    // to file is followed to the end. Only the first file of each kit is read.
    for (const std::uint32_t id : {850u, 852u, 878u, 888u, 8960u, 18019u, vakle::lobby::SOUND_JOIN, zone.value().music.first}) {
        auto kit = quorvex_data::sound_kit(*data.value(), id);
        ASSERT_TRUE(kit.ok()) << id;
        ASSERT_FALSE(kit.value().files.empty()) << id;
        EXPECT_TRUE(storage.read(kit.value().files[0].file_data_id).ok()) << id;
    }

    // A model behind every creature the board's ambient life shows.
    for (const auto& life : built_in_board().ambient)
        for (const std::uint32_t display : life.displays) {
            // Follows the display id to its model file and parses that, so a display row pointing
            // at a missing or malformed model fails here.
            auto creature = quorvex_data::creature_display(*data.value(), display);
            ASSERT_TRUE(creature.ok()) << display;
            auto body = storage.read(creature.value().model_file);
            ASSERT_TRUE(body.ok()) << display;
            EXPECT_TRUE(quorvex_formats::m2::M2::parse(body.value()).ok()) << display;
        }
    EXPECT_TRUE(quorvex_data::load_animation_data(*data.value()).ok());

    // The WDT lists exactly the written tiles, and each tile's files parse.
    const std::string wdt_path = "world/maps/" + m.map + "/" + m.map + ".wdt";
    auto wdt_bytes = storage.read_path(wdt_path);
    ASSERT_TRUE(wdt_bytes.ok());
    auto wdt = quorvex_formats::wdt::Wdt::parse(wdt_bytes.value());
    ASSERT_TRUE(wdt.ok());
    EXPECT_NE(wdt.value().flags & quorvex_formats::wdt::BIG_ALPHA_FLAGS, 0u);
    // Comparing the two sets fails both for a written tile absent from the WDT and for a listed
    // tile that was never written. The WDT is a flat 64-wide grid: index 2450 is 38 * 64 + 18,
    // giving x 18 and y 38.
    std::set<std::pair<int, int>> listed, want;
    for (std::size_t i = 0; i < wdt.value().tiles.size(); ++i)
        if (wdt.value().tiles[i].root != 0) listed.emplace(static_cast<int>(i % 64), static_cast<int>(i / 64));
    for (const auto& t : m.tiles) want.emplace(t.x, t.y);
    EXPECT_EQ(listed, want);
    // These gather over all tiles and are judged after the loop, since a hole, a house or a prop
    // need not be in each tile.
    bool hole_seen = false;
    std::uint32_t props = 0, kept = 0;
    std::vector<quorvex_formats::adt::Placement> houses;
    const auto board = built_in_board();
    for (const auto& t : m.tiles) {
        auto root = quorvex_formats::adt::AdtRoot::parse(storage.read(t.root).value());
        ASSERT_TRUE(root.ok()) << t.x << "_" << t.y;
        EXPECT_EQ(root.value().chunks.size(), 256u);
        for (const auto& c : root.value().chunks) hole_seen |= c.holes != 0;
        auto tex = quorvex_formats::adt::AdtTex::parse(storage.read(t.tex0).value(), true);
        ASSERT_TRUE(tex.ok());
        // The lambda turns names stored in the object file into file ids through the storage's own
        // path lookup. An empty missing list then means that each name resolved.
        auto obj = quorvex_formats::adt::AdtObj::parse(
            storage.read(t.obj0).value(), [&](std::string_view path) { return storage.file_data_id(path); });
        ASSERT_TRUE(obj.ok());
        EXPECT_TRUE(obj.value().missing.empty());
        houses.insert(houses.end(), obj.value().map_objects.begin(), obj.value().map_objects.end());
        for (const auto& d : obj.value().doodads) {
            ++props;
            auto model = quorvex_formats::m2::M2::parse(storage.read(d.file_data_id).value());
            ASSERT_TRUE(model.ok()) << d.file_data_id;
            // A box the wall-box test sees: taller than a quarter yard.
            EXPECT_GT(model.value().bounds_max[2] - model.value().bounds_min[2], 0.25f) << d.file_data_id;
            // Inside the board rectangle and its 10-yard band, in world axes.
            const float x = d.position[0] - 17066.666f, z = d.position[2] - 17066.666f;
            const auto& f = board.frame;
            // World x is minus client y and world z is minus client x, so the frame's second value
            // bounds x and its first bounds z. A frame of {-3400, 6950, 1300, 1250} gives x from
            // -6960 to -5640 and z from 3390 to 4660, band included.
            if (x >= -f[1] - 10.0f && x <= f[2] - f[1] + 10.0f && z >= -f[0] - 10.0f && z <= f[3] - f[0] + 10.0f)
                ++kept;
        }
    }
    EXPECT_TRUE(hole_seen);
    // The house twice at one place (two tiles), its root and group parsing.
    ASSERT_EQ(houses.size(), 2u);
    // Position and file id must agree on both entries, because the same building is recorded once
    // in each of two tiles and has to be recognisable as one.
    EXPECT_EQ(houses[0].position, houses[1].position);
    EXPECT_EQ(houses[0].file_data_id, houses[1].file_data_id);
    auto house = quorvex_formats::wmo::WmoRoot::parse(storage.read(houses[0].file_data_id).value());
    ASSERT_TRUE(house.ok());
    ASSERT_EQ(house.value().group_file_ids.size(), 1u);
    auto group = quorvex_formats::wmo::WmoGroup::parse(storage.read(house.value().group_file_ids[0]).value());
    ASSERT_TRUE(group.ok());
    // 36 indices are twelve triangles.
    EXPECT_EQ(group.value().indices.size(), 36u);
    // Counts each doodad placed in the tiles, inside the band or not. One of the four lies
    // outside, which leaves three for the kept count and shows that the band does exclude
    // something.
    EXPECT_EQ(props, 4u);
    // The logged count: the kept props and the house's one doodad.
    EXPECT_EQ(kept, 3u);
    // This is also four, but not the same four as props: three kept doodads plus the one inside
    // the house. Adding a prop outside the band changes props and leaves this number alone.
    EXPECT_EQ(m.props, kept + 1);
}

TEST_F(SyntheticInstall, TilesCoverTheBoardFrameWithARingAndTheGroundSitsAtTheFloor) {
    const auto board = built_in_board();
    auto written = write_install(fs::current_path() / "run");
    ASSERT_TRUE(written.ok()) << written.error();
    const auto& m = written.value().manifest;
    EXPECT_EQ(m.map, board.map);
    EXPECT_EQ(m.board, board.id);
    // Every space lies in a written tile that is not on the outer ring.
    std::set<std::pair<int, int>> tiles;
    // Stored as (row, column), so y comes first. The other tests keep (x, y) pairs; mixing the two
    // orders would look up the mirrored tile.
    for (const auto& t : m.tiles) tiles.emplace(t.y, t.x);
    constexpr float TILE = 533.33333f;
    for (const auto& space : board.spaces) {
        // Board points are client (x, y) pairs.
        const int row = static_cast<int>(std::floor(32.0f - space.pos[0] / TILE));
        const int col = static_cast<int>(std::floor(32.0f - space.pos[1] / TILE));
        // Asking for all nine tiles around a space proves that the space is not on the outer ring:
        // a space on the edge would have at least one neighbour absent.
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) EXPECT_TRUE(tiles.count({row + dr, col + dc})) << row << "," << col;
    }
    // The ground: the floor height, the ridge at most RIDGE_HEIGHT above it.
    fs::current_path(written.value().folder);
    auto config = quorvex_casc::config::Config::load();
    ASSERT_TRUE(config.ok());
    auto data = quorvex_data::GameData::open(config.value());
    ASSERT_TRUE(data.ok());
    // Start values beyond any expected height, so the first vertex replaces both.
    float lowest = 1e9f, highest = -1e9f;
    for (const auto& t : m.tiles) {
        auto root = quorvex_formats::adt::AdtRoot::parse(data.value()->storage().read(t.root).value());
        ASSERT_TRUE(root.ok());
        for (const auto& c : root.value().chunks)
            for (float h : c.heights) {
                // Vertex heights are relative to their chunk, so the chunk's own height has to be
                // added before comparing with the board's floor.
                lowest = std::min(lowest, c.position[2] + h);
                highest = std::max(highest, c.position[2] + h);
            }
    }
    EXPECT_FLOAT_EQ(lowest, board.floor);
    // Rules out wholly flat ground, which the other two bounds alone would accept. The small
    // allowance in the next check absorbs float rounding in the sum of chunk height and vertex
    // height.
    EXPECT_GT(highest, board.floor);
    EXPECT_LE(highest, board.floor + support::install::RIDGE_HEIGHT + 1e-4f);
}

TEST_F(SyntheticInstall, TwoWritesGiveTheSameBytes) {
    auto a = write_install(fs::current_path() / "a");
    auto b = write_install(fs::current_path() / "b");
    // Both results are checked before either value is taken. The writes go to sibling folders, so
    // neither can reuse the other's files.
    ASSERT_TRUE(a.ok() && b.ok());
    const auto ta = tree(a.value().folder), tb = tree(b.value().folder);
    EXPECT_EQ(ta.size(), tb.size());
    // Compares names and contents together. A timestamp, a random value or an unordered container
    // leaking into any written file would make this fail, as would an absolute path, since the two
    // folders differ.
    EXPECT_TRUE(ta == tb);
    EXPECT_TRUE(ta.count("quorvex.toml"));
    // The manifest beside it says what was written, and why anything was left out.
    ASSERT_TRUE(ta.count("manifest.json"));
    const auto& json_bytes = ta.at("manifest.json");
    const auto json = nlohmann::json::parse(std::string(json_bytes.begin(), json_bytes.end()));
    const auto& m = a.value().manifest;
    ASSERT_EQ(json["tables"].size(), m.tables.size());
    // Compared by position, so the JSON must keep the manifest's order as well as its content. The
    // size check before the loop keeps the indexing within both lists.
    for (std::size_t i = 0; i < m.tables.size(); ++i) {
        EXPECT_EQ(json["tables"][i]["name"], m.tables[i].first);
        EXPECT_EQ(json["tables"][i]["rows"], m.tables[i].second);
    }
    EXPECT_EQ(json["files"].size(), m.files.size());
    EXPECT_EQ(json["minigame"], m.minigame);
    // Each kind with its place and what it spawns by id.
    ASSERT_EQ(json["minigames"].size(), m.minigames.size());
    for (std::size_t i = 0; i < m.minigames.size(); ++i) {
        const auto& kind = json["minigames"][i];
        EXPECT_EQ(kind["id"], m.minigames[i].id);
        EXPECT_EQ(kind["map"], m.minigames[i].map);
        EXPECT_EQ(kind["tiles"].size(), m.minigames[i].tiles.size());
        EXPECT_EQ(kind["kits"].get<std::vector<std::uint32_t>>(), m.minigames[i].kits);
        EXPECT_EQ(kind["models"].get<std::vector<std::uint32_t>>(), m.minigames[i].models);
    }
    EXPECT_EQ(json["storage_label"], "wow 0.7.3.101 (SYNTH-101patch0.7.3_Retail)");
    ASSERT_FALSE(json["left_out"].empty());
    // Each omission has to carry a reason; an entry with an empty one fails.
    for (const auto& entry : json["left_out"]) EXPECT_FALSE(entry["why"].get<std::string>().empty());
}

TEST_F(SyntheticInstall, EveryWrittenFileParsesAsItsKind) {
    open_install();
    ASSERT_TRUE(data);
    // By the path's ending; tiles and buildings are checked with their placements above.
    using Check = bool (*)(std::span<const std::uint8_t>);
    const std::vector<std::pair<std::string, Check>> kinds{
        {".m2", [](std::span<const std::uint8_t> b) { return quorvex_formats::m2::M2::parse(b).ok(); }},
        {".skin", [](std::span<const std::uint8_t> b) { return quorvex_formats::skin::Skin::parse(b).ok(); }},
        {".blp", [](std::span<const std::uint8_t> b) { return quorvex_formats::blp::Blp::parse(b).ok(); }},
        {".wav", [](std::span<const std::uint8_t> b) {
             // The size test comes first and short-circuits, so the slices up to byte 12 are
             // within the buffer. A failed read arrives here as an empty span and is simply
             // rejected.
             return b.size() > 44 && std::string(b.begin(), b.begin() + 4) == "RIFF" &&
                    std::string(b.begin() + 8, b.begin() + 12) == "WAVE";
         }},
    };
    std::map<std::string, std::size_t> seen;
    for (const auto& [id, path] : manifest.files)
        for (const auto& [ending, parses] : kinds)
            if (path.ends_with(ending)) {
                EXPECT_TRUE(parses(read(id))) << path;
                // Counts files for each ending, whether or not they parsed. Without the final
                // loop, an install that wrote no file of some kind would pass because nothing of
                // that kind was ever checked.
                ++seen[ending];
            }
    for (const auto& [ending, parses] : kinds) EXPECT_GT(seen[ending], 0u) << ending;
}

// The runs look for the decoded terrain texture in the texture cache, and not for the other.
TEST_F(SyntheticInstall, OneTerrainTextureKeepsItsBlocksTheOtherIsDecodedIntoTheCache) {
    open_install();
    ASSERT_TRUE(data);
    const fs::path cache = fs::current_path() / "texture-cache";
    struct Case {
        std::uint32_t id;
        std::uint8_t format;  // as it reaches the renderer: 1 DXT1, 0 RGBA8
        bool cached;
    };
    // The two textures must take different paths: the first reaches the renderer still
    // block-compressed and leaves nothing on disk, while the second is decoded and stored.
    const Case cases[] = {{manifest.block_terrain_texture, 1, false}, {manifest.decoded_terrain_texture, 0, true}};
    for (const Case& c : cases) {
        auto texture = quorvex_render::model::texture_by_file(data->storage(), cache, c.id);
        ASSERT_TRUE(texture.ok()) << c.id;
        EXPECT_EQ(texture.value().format, c.format) << c.id;
        // The cached name is built from the file id, for example textures/123.rgba for id 123.
        // Checking for absence matters as much as presence, because a cache file for the block
        // texture would mean it had been decoded.
        EXPECT_EQ(fs::is_regular_file(cache / "textures" / (std::to_string(c.id) + ".rgba")), c.cached) << c.id;
    }
    // The manifest names the folder the game opens the cache in.
    const auto config = quorvex_casc::config::Config::load();
    ASSERT_TRUE(config.ok());
    const auto folder = quorvex_render::loading::build_cache_dir(config.value().cache_dir, data->storage().product(),
                                                                 data->storage().version());
    ASSERT_TRUE(folder.ok()) << folder.error();
    // The manifest's path is relative to the install folder, which is the current directory after
    // open_install(). Both sides are normalised, and weakly_canonical accepts paths whose last
    // parts do not exist yet.
    EXPECT_EQ(fs::weakly_canonical(folder.value()), fs::weakly_canonical(fs::current_path() / manifest.texture_cache));
}

TEST_F(SyntheticInstall, EveryHeroLoadsDressedInItsItems) {
    open_install();
    ASSERT_TRUE(data);
    const std::set<std::uint16_t> animations(support::install::ANIMATION_IDS.begin(),
                                             support::install::ANIMATION_IDS.end());
    for (const auto& hero : vakle::world::HEROES) {
        SCOPED_TRACE(std::string(hero.key));
        // Every item is known and wearable, in the order of the row.
        const auto request = vakle::world::hero_gear(hero, *data);
        // get_if returns null when the request holds another alternative, so the assertion below
        // guards the dereference after it.
        const auto* character = std::get_if<quorvex_render::loading::ModelRequest::Character>(&request.value);
        ASSERT_NE(character, nullptr);
        const auto* key = &character->key;
        // An item that could not be resolved would shorten the list, so equal sizes mean that none
        // was dropped.
        ASSERT_EQ(key->items.size(), hero.items.size());

        auto race = quorvex_data::character::race_model(*data, hero.race, hero.sex);
        ASSERT_TRUE(race.ok()) << race.error().to_string();
        // Uses the default choice of each customisation option, which here must produce at least
        // one geoset and exactly one material.
        auto parts = quorvex_data::character::customization_parts(
            *data, quorvex_data::character::default_choices(race.value().options));
        ASSERT_TRUE(parts.ok());
        EXPECT_FALSE(parts.value().geosets.empty());
        ASSERT_EQ(parts.value().materials.size(), 1u);  // the skin, read from the storage
        EXPECT_FALSE(read(parts.value().materials[0].second).empty());

        // Totals over all worn items of one hero. They are declared inside the hero loop so each
        // hero is judged alone, and exact equality catches a visual that appears twice as well as
        // one that is lost.
        std::size_t models = 0, painted = 0, hidden = 0, shown = 0;
        for (const auto& [slot, display] : key->items) {
            auto worn = quorvex_data::character::item_visuals(*data, static_cast<std::uint8_t>(slot), display,
                                                              hero.race, hero.sex);
            ASSERT_TRUE(worn.ok()) << display;
            models += worn.value().attached_models.size();
            painted += worn.value().component_textures.size();
            hidden += worn.value().hidden_groups.size();
            shown += worn.value().geosets.size();
        }
        EXPECT_EQ(models, 3u);   // the head piece and both shoulders
        EXPECT_EQ(painted, 6u);  // the other six pieces
        EXPECT_EQ(hidden, 1u);   // the helmet hides a group on every hero race
        EXPECT_EQ(shown, 1u);    // the chest's sleeves

        // Builds the whole character in one call from the same key that was examined item by item
        // above, so the three models counted there must turn up as three attached items.
        auto body = quorvex_render::character::load_character(*data, std::nullopt, *key);
        ASSERT_TRUE(body.ok()) << body.error().to_string();
        EXPECT_EQ(body.value().attached_items.size(), 3u);
        // The shoulders' item visual hangs one piece on each.
        std::size_t pieces = 0;
        for (const auto& item : body.value().attached_items) pieces += item.pieces.size();
        EXPECT_EQ(pieces, 2u);
        // Reaches the body model from the race's display id through the creature table, the same
        // file the items are hung on.
        auto file = quorvex_formats::m2::M2::parse(read(quorvex_data::creature_display(*data, race.value().display_id)
                                                            .value()
                                                            .model_file));
        ASSERT_TRUE(file.ok());
        std::set<std::uint16_t> played;
        for (const auto& sequence : file.value().sequences) played.insert(sequence.animation_id);
        // Set equality: a missing animation fails and so does an unexpected one. Several sequences
        // sharing an animation id count once.
        EXPECT_EQ(played, animations);
        // Every attachment point the worn models hang on.
        std::set<std::uint32_t> points;
        for (const auto& a : file.value().attachments) points.insert(a.id);
        // An item whose point is absent from the body model would have nowhere to hang.
        for (const auto& item : body.value().attached_items) EXPECT_TRUE(points.count(item.point)) << item.point;
    }
}

// Every minigame kind stands on its place: the map's row, the tiles around the arena middle (flat
// at the middle where the terrain is its floor, far below it where the game builds the floor), and
// every file its play asks for by id, read through the game data as the game reads it.
TEST_F(SyntheticInstall, EveryMinigameHasItsPlaceAndItsFiles) {
    open_install();
    ASSERT_TRUE(data);
    // The manifest's list is indexed by the numeric kind from here on, so its length must match
    // before the loop, and its order is confirmed by the id check inside.
    ASSERT_EQ(manifest.minigames.size(), vakle::minigame::KIND_COUNT);
    const auto parses_m2 = [&](std::uint32_t id) { return quorvex_formats::m2::M2::parse(read(id)).ok(); };
    for (std::size_t k = 0; k < vakle::minigame::KIND_COUNT; ++k) {
        const auto kind = static_cast<vakle::minigame::MgKind>(k);
        const auto& info = vakle::minigame::kind_info(kind);
        const auto& place = manifest.minigames[k];
        SCOPED_TRACE(place.id);
        EXPECT_EQ(place.id, vakle::minigame::kind_id(kind));
        EXPECT_EQ(place.map, info.map);
        auto map_id = quorvex_data::map_id(*data, place.map);
        ASSERT_TRUE(map_id.ok());
        EXPECT_EQ(map_id.value(), place.map_id);

        // The map's WDT lists the place's tiles; they hold the middle and every point 60 yards
        // around it (engine x = -client y, z = -client x), flat at the ground's height.
        auto wdt = quorvex_formats::wdt::Wdt::parse(
            data->storage().read_path("world/maps/" + place.map + "/" + place.map + ".wdt").value());
        ASSERT_TRUE(wdt.ok());
        std::set<std::pair<int, int>> listed, tiles;
        for (std::size_t i = 0; i < wdt.value().tiles.size(); ++i)
            if (wdt.value().tiles[i].root != 0) listed.emplace(static_cast<int>(i % 64), static_cast<int>(i / 64));
        for (const auto& t : place.tiles) tiles.emplace(t.x, t.y);
        // Only requires that the place's tiles are among those listed. The map may list others, so
        // equality would be too strict here.
        for (const auto& t : tiles) EXPECT_TRUE(listed.count(t)) << t.first << "_" << t.second;
        constexpr float TILE = 533.33333f;
        for (const float dx : {-60.0f, 0.0f, 60.0f})
            for (const float dz : {-60.0f, 0.0f, 60.0f}) {
                // The sign is plus where the board test has minus, because engine x is already
                // minus client y. The nine offsets test the middle, the corners and the edges of a
                // 120-yard square, so an arena near a tile border needs the neighbouring tile too.
                const int col = static_cast<int>(std::floor(32.0f + (info.middle.x + dx) / TILE));
                const int row = static_cast<int>(std::floor(32.0f + (info.middle.z + dz) / TILE));
                EXPECT_TRUE(tiles.count({col, row})) << dx << "," << dz;
            }
        const bool terrain = vakle::minigame::floor_rule(kind).terrain_counts;
        EXPECT_EQ(place.terrain_floor, terrain);
        // Off a floor the game builds, a pawn falls out of play: more than 4 yards down.
        if (terrain) EXPECT_FLOAT_EQ(place.ground, info.middle.y);
        else EXPECT_LT(place.ground, info.middle.y - 4.0f);
        for (const auto& t : place.tiles) {
            auto root = quorvex_formats::adt::AdtRoot::parse(read(t.root));
            ASSERT_TRUE(root.ok());
            ASSERT_EQ(root.value().chunks.size(), 256u);
            // Each vertex of each tile must be level, not just those near the middle. ASSERT stops
            // at the first deviation, which avoids thousands of repeated messages.
            for (const auto& c : root.value().chunks)
                for (float h : c.heights) ASSERT_FLOAT_EQ(c.position[2] + h, place.ground);
            auto tex = quorvex_formats::adt::AdtTex::parse(read(t.tex0), true);
            ASSERT_TRUE(tex.ok());
        }

        // What the play spawns by id.
        for (const std::uint32_t id : place.models) EXPECT_TRUE(parses_m2(id)) << id;
        for (const std::uint32_t id : place.textures)
            EXPECT_TRUE(quorvex_formats::blp::Blp::parse(read(id)).ok()) << id;
        for (const std::uint32_t id : place.map_objects) {
            auto root = quorvex_formats::wmo::WmoRoot::parse(read(id));
            ASSERT_TRUE(root.ok()) << id;
            for (const std::uint32_t group : root.value().group_file_ids)
                EXPECT_TRUE(quorvex_formats::wmo::WmoGroup::parse(read(group)).ok()) << group;
        }
        for (const std::uint32_t kit : place.kits) {
            auto sound = quorvex_data::sound_kit(*data, kit);
            ASSERT_TRUE(sound.ok()) << kit;
            ASSERT_FALSE(sound.value().files.empty()) << kit;
            EXPECT_FALSE(read(sound.value().files[0].file_data_id).empty()) << kit;
        }
        for (const std::uint32_t display : place.displays) {
            auto creature = quorvex_data::creature_display(*data, display);
            ASSERT_TRUE(creature.ok()) << display;
            EXPECT_TRUE(parses_m2(creature.value().model_file)) << display;
        }
        for (const std::uint32_t item : place.items) {
            // An item leads to a display id, taken from the second half of the returned pair, and
            // that display leads to the models. Each step is asserted since the next one uses its
            // value.
            auto display = quorvex_data::item_display_info_id(*data, item);
            ASSERT_TRUE(display.ok()) << item << ": " << display.error().to_string();
            auto model = quorvex_data::item_display_model(*data, display.value().second);
            ASSERT_TRUE(model.ok()) << item;
            ASSERT_FALSE(model.value().models.empty()) << item;
            EXPECT_TRUE(parses_m2(model.value().models[0].model)) << item;
        }
        for (const std::uint32_t spell : place.spells) {
            auto visual = quorvex_data::spell_visual::visual_for_spell(*data, spell);
            ASSERT_TRUE(visual.ok()) << spell;
            auto loaded = quorvex_data::spell_visual::load_visuals(*data, visual.value());
            ASSERT_TRUE(loaded.ok()) << spell;
            ASSERT_FALSE(loaded.value().events.empty()) << spell;
            // A spell resolves to a visual, the visual to events, and each event to a kit. A break
            // anywhere in that chain would leave the spell without effect, so each stage is
            // checked.
            for (const auto& event : loaded.value().events) {
                auto kit = quorvex_data::spell_visual::load_kits(*data, event.spell_visual_kit_id);
                ASSERT_TRUE(kit.ok()) << kit.error().to_string();
                // A kit may have only models or only sounds, but one with neither would show and
                // play nothing.
                EXPECT_FALSE(kit.value().attaches.empty() && kit.value().sounds.empty());
                for (const auto& attach : kit.value().attaches) EXPECT_TRUE(parses_m2(attach.model));
                for (const std::uint32_t sound : kit.value().sounds) EXPECT_TRUE(quorvex_data::sound_kit(*data, sound).ok());
            }
        }
    }
    // The pinned kind's fields name its place.
    const auto& pinned = manifest.minigames[vakle::minigame::kind_byte(support::install::PINNED_KIND)];
    EXPECT_EQ(manifest.minigame, pinned.id);
    EXPECT_EQ(manifest.minigame_map, pinned.map);
    EXPECT_EQ(manifest.minigame_tiles, pinned.tiles);

    // The fire platform's top is the floor at the fireball's arena middle, as the set-up places it.
    auto platform = quorvex_formats::wmo::WmoRoot::parse(read(vakle::minigame::PLATFORM_WMO));
    ASSERT_TRUE(platform.ok());
    ASSERT_EQ(platform.value().group_file_ids.size(), 1u);
    auto top = quorvex_formats::wmo::WmoGroup::parse(read(platform.value().group_file_ids[0]));
    ASSERT_TRUE(top.ok());
    float highest = -1e9f;
    for (const auto& p : top.value().positions) highest = std::max(highest, p[2]);
    const float middle = vakle::minigame::kind_info(vakle::minigame::MgKind::Feuerball).middle.y;
    // Converts the highest local vertex to world height by scaling with 0.6 and then lifting by
    // 38.456; a local top of 10 would end at 44.456. These two numbers must change together with
    // the platform's placement.
    EXPECT_NEAR(38.456f + 0.6f * highest, middle, 0.01f);
    // Its top faces up: counter-clockwise seen from above, or the renderer culls it from the camera.
    const auto& at = top.value().positions;
    const auto& index = top.value().indices;
    std::size_t up = 0;
    for (std::size_t i = 0; i + 2 < index.size(); i += 3) {
        const auto &a = at[index[i]], &b = at[index[i + 1]], &c = at[index[i + 2]];
        // Skips sides and underside. Exact comparison works because highest was copied from these
        // very positions, with no arithmetic in between.
        if (a[2] != highest || b[2] != highest || c[2] != highest) continue;
        // The vertical part of the cross product, positive for counter-clockwise corners. For
        // (0,0), (1,0), (0,1) it is 1; swapping the last two corners gives -1.
        const float turn = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_GT(turn, 0.0f) << "top triangle " << i / 3 << " faces down";
        ++up;
    }
    // Makes sure at least one top triangle was examined, as the loop would otherwise pass by
    // skipping them all.
    EXPECT_GT(up, 0u);

    // The atmosphere's fireworks.
    ASSERT_EQ(manifest.firework_models.size(), 2 * vakle::atmosphere::PALETTE.size());
    for (const auto& row : vakle::atmosphere::PALETTE)
        for (const std::uint32_t id : {row.shape0, row.other}) EXPECT_TRUE(parses_m2(id)) << id;
}

TEST(SyntheticInstallTiles, FrameRangeWithItsRing) {
    // Rows from floor(32 - x / 533.33) to floor(32 + (h - x) / 533.33), columns likewise from y
    // and w, one more on each side, clamped to the grid.
    const auto tiles = support::install::tiles_around({-3400.0f, 6950.0f, 1300.0f, 1250.0f});
    ASSERT_FALSE(tiles.empty());
    EXPECT_EQ(tiles.front(), (std::pair{37, 17}));
    EXPECT_EQ(tiles.back(), (std::pair{41, 22}));
    EXPECT_EQ(tiles.size(), 5u * 6u);
    // A frame near the grid's corner: 32 - 17000 / 533.33 is 0.125, so the first row and column
    // are 0 and the ring would reach -1 without clamping.
    const auto edge = support::install::tiles_around({17000.0f, 17000.0f, 10.0f, 10.0f});
    for (const auto& [row, col] : edge) {
        EXPECT_GE(row, 0);
        EXPECT_GE(col, 0);
    }
}

}  // namespace

namespace {

// The tool itself, on a folder it cannot make: one line with the path and the reason, code 1.
TEST_F(SyntheticInstall, ToolNamesAFolderItCannotWrite) {
    // Kept in the test's own folder, apart from the target the tool is given. The tool reports
    // errors on stderr, so the captured output has to include that stream.
    const fs::path out = fs::current_path() / "tool-output.txt";
    platform::os::SpawnOptions options;
    options.program = SYNTHETIC_INSTALL_TOOL;
    // On Linux, /proc accepts no new folders even from root, so the failure does not depend on the
    // user who runs the tests.
    options.args = {"/proc/x"};
    options.output = out;
    auto child = platform::os::spawn(options);
    ASSERT_TRUE(child.ok()) << child.error().message();
    std::optional<int> code;
    // Polls up to 3000 times with 10 ms pauses, roughly 30 seconds, so a hanging tool fails the
    // test and does not block it. An empty optional means the child is still running.
    for (int i = 0; i < 3000 && !code; ++i) {
        code = child.value().try_wait();
        if (!code) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(code.has_value()) << "the tool did not end";
    // Code 1 is the tool's answer to a failed write; a wrong argument count gives 2, so this also
    // shows that the folder argument arrived.
    EXPECT_EQ(*code, 1);
    std::ifstream in(out);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(text.starts_with("synthetic_install: cannot write /proc/x")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    // With an empty reason the message would have exactly this length, so being strictly longer
    // proves that some reason was printed.
    EXPECT_GT(text.size(), std::string("synthetic_install: cannot write /proc/x: \n").size()) << "the reason: " << text;
}

}  // namespace
