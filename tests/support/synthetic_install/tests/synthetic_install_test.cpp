#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "engine/embedded.hpp"
#include "quorvex_casc/config.hpp"
#include "quorvex_data/creatures.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_data/light.hpp"
#include "quorvex_data/maps.hpp"
#include "quorvex_data/sounds.hpp"
#include "quorvex_formats/adt.hpp"
#include "quorvex_formats/m2.hpp"
#include "quorvex_formats/wmo.hpp"
#include "quorvex_formats/wdt.hpp"
#include "rules/board.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/synthetic_install.hpp"
#include "support/workdir.hpp"

namespace {

namespace fs = std::filesystem;
using support::install::write_install;

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below a folder with its bytes, by relative path.
std::map<std::string, std::vector<std::uint8_t>> tree(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).generic_string()] = bytes_of(e.path());
    return out;
}

vakle::rules::board::BoardModel built_in_board() {
    const auto text = engine::embedded::find("boards/dunkelmond.toml");
    EXPECT_TRUE(text.has_value());
    auto board = vakle::rules::board::read_board(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    EXPECT_TRUE(board.ok());
    return board.value();
}

class SyntheticInstall : public support::workdir::IsolatedFolder {};

TEST_F(SyntheticInstall, OpensAndEveryWrittenFileReads) {
    auto written = write_install(fs::current_path() / "run");
    ASSERT_TRUE(written.ok()) << written.error();
    const auto& m = written.value().manifest;

    // The settings file is found from the install's folder and names everything.
    fs::current_path(written.value().folder);
    auto config = quorvex_casc::config::Config::load();
    ASSERT_TRUE(config.ok()) << config.error().message;
    EXPECT_TRUE(fs::is_regular_file(config.value().listfile));
    EXPECT_FALSE(fs::is_empty(config.value().dbd_dir));
    auto data = quorvex_data::GameData::open(config.value());
    ASSERT_TRUE(data.ok()) << data.error().to_string();
    const auto& storage = data.value()->storage();
    for (const auto& [id, path] : m.files) {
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
    for (const std::uint32_t id : {850u, 852u, 878u, 888u, 8960u, 18019u, zone.value().music.first}) {
        auto kit = quorvex_data::sound_kit(*data.value(), id);
        ASSERT_TRUE(kit.ok()) << id;
        ASSERT_FALSE(kit.value().files.empty()) << id;
        EXPECT_TRUE(storage.read(kit.value().files[0].file_data_id).ok()) << id;
    }

    // A model behind every creature the board's ambient life shows.
    for (const auto& life : built_in_board().ambient)
        for (const std::uint32_t display : life.displays) {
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
    std::set<std::pair<int, int>> listed, want;
    for (std::size_t i = 0; i < wdt.value().tiles.size(); ++i)
        if (wdt.value().tiles[i].root != 0) listed.emplace(static_cast<int>(i % 64), static_cast<int>(i / 64));
    for (const auto& t : m.tiles) want.emplace(t.x, t.y);
    EXPECT_EQ(listed, want);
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
            if (x >= -f[1] - 10.0f && x <= f[2] - f[1] + 10.0f && z >= -f[0] - 10.0f && z <= f[3] - f[0] + 10.0f)
                ++kept;
        }
    }
    EXPECT_TRUE(hole_seen);
    // The house twice at one place (two tiles), its root and group parsing.
    ASSERT_EQ(houses.size(), 2u);
    EXPECT_EQ(houses[0].position, houses[1].position);
    EXPECT_EQ(houses[0].file_data_id, houses[1].file_data_id);
    auto house = quorvex_formats::wmo::WmoRoot::parse(storage.read(houses[0].file_data_id).value());
    ASSERT_TRUE(house.ok());
    ASSERT_EQ(house.value().group_file_ids.size(), 1u);
    auto group = quorvex_formats::wmo::WmoGroup::parse(storage.read(house.value().group_file_ids[0]).value());
    ASSERT_TRUE(group.ok());
    EXPECT_EQ(group.value().indices.size(), 36u);
    EXPECT_EQ(props, 4u);
    // The logged count: the kept props and the house's one doodad.
    EXPECT_EQ(kept, 3u);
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
    for (const auto& t : m.tiles) tiles.emplace(t.y, t.x);
    constexpr float TILE = 533.33333f;
    for (const auto& space : board.spaces) {
        // Board points are client (x, y) pairs.
        const int row = static_cast<int>(std::floor(32.0f - space.pos[0] / TILE));
        const int col = static_cast<int>(std::floor(32.0f - space.pos[1] / TILE));
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) EXPECT_TRUE(tiles.count({row + dr, col + dc})) << row << "," << col;
    }
    // The ground: the floor height, the ridge at most RIDGE_HEIGHT above it.
    fs::current_path(written.value().folder);
    auto config = quorvex_casc::config::Config::load();
    ASSERT_TRUE(config.ok());
    auto data = quorvex_data::GameData::open(config.value());
    ASSERT_TRUE(data.ok());
    float lowest = 1e9f, highest = -1e9f;
    for (const auto& t : m.tiles) {
        auto root = quorvex_formats::adt::AdtRoot::parse(data.value()->storage().read(t.root).value());
        ASSERT_TRUE(root.ok());
        for (const auto& c : root.value().chunks)
            for (float h : c.heights) {
                lowest = std::min(lowest, c.position[2] + h);
                highest = std::max(highest, c.position[2] + h);
            }
    }
    EXPECT_FLOAT_EQ(lowest, board.floor);
    EXPECT_GT(highest, board.floor);
    EXPECT_LE(highest, board.floor + support::install::RIDGE_HEIGHT + 1e-4f);
}

TEST_F(SyntheticInstall, TwoWritesGiveTheSameBytes) {
    auto a = write_install(fs::current_path() / "a");
    auto b = write_install(fs::current_path() / "b");
    ASSERT_TRUE(a.ok() && b.ok());
    const auto ta = tree(a.value().folder), tb = tree(b.value().folder);
    EXPECT_EQ(ta.size(), tb.size());
    EXPECT_TRUE(ta == tb);
    EXPECT_TRUE(ta.count("manifest.json"));
    EXPECT_TRUE(ta.count("quorvex.toml"));
}

TEST(SyntheticInstallTiles, FrameRangeWithItsRing) {
    // Rows from floor(32 - x / 533.33) to floor(32 + (h - x) / 533.33), columns likewise from y
    // and w, one more on each side, clamped to the grid.
    const auto tiles = support::install::tiles_around({-3400.0f, 6950.0f, 1300.0f, 1250.0f});
    ASSERT_FALSE(tiles.empty());
    EXPECT_EQ(tiles.front(), (std::pair{37, 17}));
    EXPECT_EQ(tiles.back(), (std::pair{41, 22}));
    EXPECT_EQ(tiles.size(), 5u * 6u);
    const auto edge = support::install::tiles_around({17000.0f, 17000.0f, 10.0f, 10.0f});
    for (const auto& [row, col] : edge) {
        EXPECT_GE(row, 0);
        EXPECT_GE(col, 0);
    }
}

}  // namespace
