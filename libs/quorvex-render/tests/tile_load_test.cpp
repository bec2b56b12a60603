// Loading a tile from the client storage: the WDT entry or the path, the failures of each file,
// the object file's warnings, textures with their average colours, and the liquid look-ups.
#include <set>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvex_render/tile.hpp"
#include "tile_fixture.hpp"

namespace quorvex_render::terrain {
namespace {

using namespace tile_test;

// The chunk count doubles as a mark of which file was loaded: the tests give each root its own
// number of chunks and compare it with `chunks.size()`. A liquid's chunk index has to stay below
// `chunks` to point at a record that exists.
std::vector<uint8_t> root_with(int chunks, const std::vector<sw::LiquidSpec>& liquids = {}) {
    std::vector<sw::McnkSpec> mcnk;
    for (int i = 0; i < chunks; ++i) mcnk.push_back(flat_mcnk(static_cast<uint32_t>(i), 0));
    return sw::adt_root(mcnk, liquids);
}

std::vector<uint8_t> plain_tex() { return sw::adt_tex({}, {}, {}, {}); }
// Not empty on purpose: `tile_files` swaps an empty object vector for a valid object file, so a
// broken one has to carry some bytes.
std::vector<uint8_t> garbage() { return {'n', 'o', 'p', 'e', 0, 0, 0, 0}; }

// Gives an empty string for a tile that loaded, so it can be streamed into an assertion message
// without first checking which side the result holds.
std::string load_error(const model::LoadResult<LoadedTile>& r) { return r ? std::string() : r.error().to_string(); }

// Searching backwards from position 0 can match at the start and nowhere else, so the rest of a
// long string is not scanned. An empty prefix matches every string.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Each failing case breaks one file of one tile and leaves the files read before it valid, so the
// error text tells which step stopped the load.
TEST(LoadTile, FilesByEntryOrPathAndTheirFailures) {
    TileWorld w;
    // Tile (1, 1) and tile (0, 1) are named by FileDataID only; the others are found by path.
    std::vector<sw::WdtTile> tiles(66);
    // Entries are stored row by row, 64 to a row: tile (1, 1) is 1 * 64 + 1 = 65 and tile (0, 1)
    // is 64, which is why the vector needs 66 of them. The ids stand in the order root, object,
    // texture, as the files added below show.
    tiles[65] = {2001, 2003, 2002};
    tiles[64] = {3001, 3003, 3002};
    w.wdt("alpha", 0, tiles);
    w.file(2001, root_with(2)).file(2002, plain_tex()).file(2003, sw::adt_obj({}, {}, {}, {}));
    // Three chunks here against two for tile (1, 1), so an index that wrapped round to the wrong
    // entry would show up as a load with a telling chunk count.
    w.file(3001, root_with(3)).file(3002, plain_tex()).file(3003, sw::adt_obj({}, {}, {}, {}));
    // Its WDT entry is left at the defaults, so the load has to fall back to the path.
    tile_files(w, "alpha", 2, 0, 2100, root_with(1), plain_tex());
    w.file(2200, root_with(1), "world/maps/alpha/alpha_3_0.adt");  // no _tex0
    tile_files(w, "alpha", 4, 0, 2300, garbage(), plain_tex());
    tile_files(w, "alpha", 5, 0, 2400, root_with(1), garbage());
    tile_files(w, "alpha", 6, 0, 2500, root_with(1), plain_tex(), garbage());
    w.file(2600, garbage(), "world/maps/broken/broken.wdt");
    auto data = w.open();

    // An empty `error` marks a case that must load; `chunks` is compared in that branch alone.
    struct Case {
        const char* map;
        int32_t x, y;
        std::size_t chunks;    // when it loads
        std::string error;     // prefix of the error text otherwise
    };
    const std::string missing = "path not in listfile: ";
    const std::string root_path = "world/maps/alpha/alpha_";
    // A file that can't be found is reported by its full path with the extension, while a root
    // that can't be parsed is reported by the tile's base name, hence "4_0: " without ".adt".
    // Without a range check, x = 64 would give 0 * 64 + 64 = 64 and (-63, 2) would give 2 * 64 -
    // 63 = 65, both of them filled entries.
    const Case cases[] = {
        {"alpha", 1, 1, 2, ""},
        {"alpha", 2, 0, 1, ""},
        // Outside 0..63 there is no entry: x = 64 is not tile (0, 1), nor (-63, 2) tile (1, 1).
        {"alpha", 64, 0, 0, root_path + "64_0.adt: " + missing + root_path + "64_0.adt"},
        {"alpha", -63, 2, 0, root_path + "-63_2.adt: " + missing + root_path + "-63_2.adt"},
        {"alpha", 3, 0, 0, root_path + "3_0_tex0.adt: " + missing + root_path + "3_0_tex0.adt"},
        {"alpha", 4, 0, 0, root_path + "4_0: "},
        {"alpha", 5, 0, 0, "tex0: "},
        {"alpha", 6, 0, 0, "obj0: "},
        {"none", 0, 0, 0, "world/maps/none/none.wdt: " + missing + "world/maps/none/none.wdt"},
        {"broken", 0, 0, 0, "WDT: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " " + std::to_string(c.x) + " " + std::to_string(c.y));
        auto tile = load_tile(*data, std::nullopt, c.map, c.x, c.y);
        if (c.error.empty()) {
            ASSERT_TRUE(tile.ok()) << load_error(tile);
            EXPECT_EQ(tile->root.chunks.size(), c.chunks);
            EXPECT_EQ(tile->map, c.map);
            EXPECT_EQ(tile->x, c.x);
            EXPECT_EQ(tile->y, c.y);
        } else {
            ASSERT_FALSE(tile.ok());
            // A prefix is enough because the parser's own detail follows the part that names the
            // file.
            EXPECT_TRUE(starts_with(load_error(tile), c.error)) << load_error(tile);
            // The task's text is the error's display text.
            auto text = tile_task(data, std::nullopt, c.map, c.x, c.y);
            ASSERT_FALSE(text.ok());
            EXPECT_EQ(text.error(), load_error(tile));
        }
    }
}

TEST(LoadTile, ObjectFileWarningsAndPlacements) {
    TileWorld w;
    w.wdt("beta", 0, {});
    // Three bytes that are no model are enough, since loading the tile resolves the placement to a
    // FileDataID and does not parse the model.
    w.file(7777, {1, 2, 3}, "world/m2/tree.m2");
    sw::DoodadSpec by_id;
    by_id.name_id = 4242;
    // With this flag `name_id` is itself a FileDataID. No file 4242 is added to the storage, yet
    // the placement is kept and not counted as missing.
    by_id.flags = 0x40;
    sw::DoodadSpec by_name;
    // Without the flag `name_id` is an index into the name list. Entry 0 is written with capitals
    // and backslashes and still has to find "world/m2/tree.m2", id 7777.
    by_name.name_id = 0;
    // Scale is stored in units of 1/1024, so 512 reads back as 0.5.
    by_name.scale = 512;
    sw::MapObjectSpec lost;
    lost.name_id = 0;
    sw::DoodadSpec lost_doodad;
    lost_doodad.name_id = 1;
    tile_files(w, "beta", 0, 0, 100, root_with(1), plain_tex(),
               sw::adt_obj({"WORLD\\M2\\Tree.m2", "world/m2/gone.m2"}, {by_id, by_name, lost_doodad},
                           {"world/wmo/gone.wmo"}, {lost}));
    // `std::nullopt` leaves the object file out altogether, unlike the default argument, which
    // writes a valid one without placements.
    tile_files(w, "beta", 1, 0, 200, root_with(1), plain_tex(), std::nullopt);
    auto data = w.open();

    {
        // Each load gets a capture in its own scope, so the line counts below belong to one tile.
        support::data::LogCapture log("quorvex_render::terrain");
        auto tile = load_tile(*data, std::nullopt, "beta", 0, 0);
        ASSERT_TRUE(tile.ok()) << load_error(tile);
        ASSERT_EQ(tile->obj.doodads.size(), 2u);
        EXPECT_EQ(tile->obj.doodads[0].file_data_id, 4242u);
        EXPECT_EQ(tile->obj.doodads[1].file_data_id, 7777u);
        EXPECT_FLOAT_EQ(tile->obj.doodads[1].scale, 0.5f);
        EXPECT_TRUE(tile->obj.map_objects.empty());
        // The lost doodad and the lost map object are summed into one warning, and both are
        // dropped from the placement lists.
        EXPECT_EQ(log.count_prefix("warning world/maps/beta/beta_0_0: 2 placements name files missing from the listfile"),
                  1u)
            << log.joined();
        EXPECT_EQ(log.lines().size(), 1u) << log.joined();
    }
    {
        support::data::LogCapture log("quorvex_render::terrain");
        auto tile = load_tile(*data, std::nullopt, "beta", 1, 0);
        // A tile without its object file still loads, with empty placements and one warning; a
        // missing _tex0 file makes the load fail.
        ASSERT_TRUE(tile.ok()) << load_error(tile);
        EXPECT_TRUE(tile->obj.doodads.empty());
        EXPECT_TRUE(tile->obj.map_objects.empty());
        EXPECT_TRUE(tile->obj.missing.empty());
        const std::string path = "world/maps/beta/beta_1_0_obj0.adt";
        EXPECT_EQ(log.lines(), std::vector<std::string>{"warning " + path + ": path not in listfile: " + path});
    }
}

TEST(LoadTile, TexturesDecodedOnceWithTheirColours) {
    TileWorld w;
    // The maps differ in flag 0x80, which turns height texturing on. Each WDT gets an id of its
    // own because `wdt` uses 900 when none is passed.
    w.wdt("flat", 0, {}, 901).wdt("high", 0x80, {}, 902);
    w.file(4001, solid_blp(32, 32, 200, 100, 50)).file(4002, solid_blp(1, 1, 10, 20, 30));
    w.file(4003, solid_blp(16, 16, 1, 2, 3));
    // 4009 does not exist; it and 4001 are listed as diffuse and as height textures.
    const auto tex = sw::adt_tex({4001, 4002, 0, 4009, 4001}, {4003, 4009, 4001, 0}, {}, {});
    tile_files(w, "flat", 0, 0, 300, root_with(1), tex);
    tile_files(w, "high", 0, 0, 400, root_with(1), tex);
    auto data = w.open();
    struct Case {
        const char* map;
        std::vector<uint32_t> textures;
        bool height_texturing;
    };
    for (const Case& c : {Case{"flat", {4001, 4002}, false}, Case{"high", {4001, 4002, 4003}, true}}) {
        SCOPED_TRACE(c.map);
        support::data::LogCapture log("quorvex_render::terrain");
        auto tile = load_tile(*data, std::nullopt, c.map, 0, 0);
        ASSERT_TRUE(tile.ok()) << load_error(tile);
        EXPECT_EQ(tile->height_texturing, c.height_texturing);
        // The size check rules out extra entries: neither id 0, which stands for no texture, nor
        // the absent 4009 may leave one behind.
        EXPECT_EQ(tile->textures.size(), c.textures.size());
        for (uint32_t id : c.textures) {
            ASSERT_TRUE(tile->textures.contains(id)) << id;
            EXPECT_TRUE(tile->textures.at(id).wrap_s);
            EXPECT_TRUE(tile->textures.at(id).wrap_t);
        }
        EXPECT_EQ(tile->colors.at(4001), (Colour{200, 100, 50}));
        EXPECT_EQ(tile->colors.at(4002), (Colour{10, 20, 30}));
        // 4003 is listed as a height texture alone, so it is neither loaded nor averaged when the
        // map has no height texturing.
        EXPECT_EQ(tile->colors.contains(4003), c.height_texturing);
        // 4009 is in both lists, yet the high map must warn once, so a failed load has to be
        // remembered just like a successful one.
        EXPECT_EQ(log.count_prefix("warning " + std::string("world/maps/") + c.map + "/" + c.map +
                                   "_0_0: texture 4009: "),
                  1u)
            << log.joined();
        EXPECT_EQ(log.lines().size(), 1u) << log.joined();
    }
}

// Sizes and levels are taken as given and not checked against each other, which lets the cases
// build textures with missing, empty or torn levels.
model::ModelTexture rgba(uint32_t w, uint32_t h, std::vector<std::vector<uint8_t>> mips) {
    model::ModelTexture t;
    t.width = w;
    t.height = h;
    t.mips = std::move(mips);
    return t;
}

std::vector<uint8_t> pixels(std::size_t n, std::array<uint8_t, 4> p) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A DXT block of two RGB565 endpoints, the colour part at byte 0 (DXT1) or 8 (DXT3, DXT5).
std::vector<uint8_t> block(uint16_t a, uint16_t b, bool sixteen) {
    // The filler in front of a 16-byte block is not zero, so reading the endpoints at byte 0
    // instead of 8 would give a visibly different colour. The endpoints are little-endian, and the
    // four zero bytes at the end are the pixel indices.
    std::vector<uint8_t> out(sixteen ? 8 : 0, 0xEE);
    out.insert(out.end(), {uint8_t(a), uint8_t(a >> 8), uint8_t(b), uint8_t(b >> 8), 0, 0, 0, 0});
    return out;
}

TEST(AverageColour, LevelAndSamples) {
    // The formats used below are 1 for DXT1, 2 for DXT3 and 3 for DXT5.
    auto dxt = [](uint8_t format, uint32_t side, std::vector<uint8_t> level) {
        model::ModelTexture t = rgba(side, side, {std::move(level)});
        t.format = format;
        return t;
    };
    // All pixel indices are zero, so a full decode would give pure red; the expected 127.5 comes
    // from the midpoint of the two endpoints, with the indices ignored.
    std::vector<uint8_t> two_blocks = block(0xF800, 0x0000, false);  // red and black: (127.5, 0, 0)
    auto white = block(0xFFFF, 0xFFFF, false);
    two_blocks.insert(two_blocks.end(), white.begin(), white.end());
    struct Case {
        const char* name;
        model::ModelTexture texture;
        // Empty when the chosen level holds not even one whole pixel or block.
        std::optional<Colour> colour;
    };
    // 64 halved twice is 16, hence level 2, while 31 would halve to 15 and so stays at level 0.
    // Means are cut, not rounded: (0 + 255) / 2 gives 127. The DXT1 case averages its two blocks:
    // red is (127.5 + 255) / 2 = 191.25, so 191, and the others are (0 + 255) / 2, so 127. Alpha
    // does not weigh in: pixels with alpha 0 count in full.
    const Case cases[] = {
        {"one 1x1 level", rgba(1, 1, {{9, 8, 7, 0}}), Colour{9, 8, 7}},
        {"no levels", rgba(64, 64, {}), std::nullopt},
        {"an empty level", rgba(4, 4, {{}}), std::nullopt},
        // 64 wide: the level of 16 pixels, level 2.
        {"64 takes level 2",
         rgba(64, 64, {pixels(4096, {0, 0, 0, 255}), pixels(1024, {1, 1, 1, 255}), pixels(256, {50, 60, 70, 255}),
                       pixels(64, {3, 3, 3, 255})}),
         Colour{50, 60, 70}},
        {"fewer levels than wanted", rgba(64, 64, {pixels(4096, {4, 5, 6, 255})}), Colour{4, 5, 6}},
        {"31 wide takes level 0", rgba(31, 1, {pixels(31, {30, 31, 32, 0}), pixels(15, {0, 0, 0, 0})}), Colour{30, 31, 32}},
        {"the mean truncates", rgba(2, 1, {{1, 0, 0, 0, 2, 0, 255, 0}}), Colour{1, 0, 127}},
        {"a torn pixel is left out", rgba(2, 1, {{10, 10, 10, 0, 99, 99}}), Colour{10, 10, 10}},
        {"DXT1 endpoint midpoints", dxt(1, 8, two_blocks), Colour{191, 127, 127}},
        {"DXT5 endpoints at byte 8", dxt(3, 4, block(0x07E0, 0x07E0, true)), Colour{0, 255, 0}},
        {"DXT3 torn block", dxt(2, 4, std::vector<uint8_t>(15, 0)), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(average_colour(c.texture), c.colour);
    }
    // Red goes into the lowest byte: 1 + (2 << 8) + (3 << 16).
    EXPECT_EQ(pack_colour({1, 2, 3}), 0x030201u);
}

TEST(LoadTile, AlphaFormatFollowsTheWdtFlags) {
    TileWorld w;
    sw::LayerSpec base;
    sw::LayerSpec painted;
    painted.texture = 0;
    painted.flags = 0x100;
    // 4096 bytes are one byte for each texel of a 64 x 64 map. Read as 4-bit values, the first
    // byte splits into 2 and 1, so the first texel can't come out as 0x12.
    painted.alpha = std::vector<uint8_t>(4096, 0x12);
    const auto tex = sw::adt_tex({}, {}, {}, {{base, painted}});
    // Either of 0x04 and 0x80 selects 8-bit alpha, alone or together; 0x01 checks that an
    // unrelated flag does not.
    const uint32_t flags[] = {0, 0x04, 0x80, 0x84, 0x01};
    for (uint32_t i = 0; i < 5; ++i) {
        const std::string map = "a" + std::to_string(i);
        w.wdt(map, flags[i], {}, 910 + i);
        // `tile_files` uses three ids from the first one on, so steps of 10 keep the maps apart.
        tile_files(w, map, 0, 0, 1000 + 10 * i, root_with(1), tex);
    }
    auto data = w.open();
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(flags[i]);
        auto tile = load_tile(*data, std::nullopt, "a" + std::to_string(i), 0, 0);
        ASSERT_TRUE(tile.ok()) << load_error(tile);
        ASSERT_EQ(tile->tex.chunks.size(), 1u);
        ASSERT_EQ(tile->tex.chunks[0].size(), 2u);
        ASSERT_TRUE(tile->tex.chunks[0][1].alpha);
        const bool big = (flags[i] & 0x84) != 0;
        EXPECT_EQ((*tile->tex.chunks[0][1].alpha)[0] == 0x12, big);
    }
}

TEST(LoadTile, LiquidTypesAndObjectsLookedUpOnce) {
    TileWorld w;
    w.liquid_type(1, "", 1, 0, 4).liquid_type(2, "", 1, 0, 5);
    // Type 1 leads through material 4 to vertex format 3, and type 2 through material 5 to format
    // 1. Object 42 points at type 2.
    w.materials.row(4, {3}).row(5, {1});
    w.objects.row(42, {2});
    w.wdt("wet", 0, {});
    auto instance = [](uint32_t chunk, uint16_t type, uint16_t object) {
        sw::LiquidSpec s;
        s.chunk = chunk;
        s.liquid_type = type;
        s.liquid_object = object;
        return s;
    };
    // The four instances take the four ways to a format: an object with a row, an object and type
    // both without rows, a small object number that is the format itself, and an object without a
    // row whose type has one.
    tile_files(w, "wet", 0, 0, 500, root_with(4, {instance(0, 1, 42), instance(1, 9, 99), instance(2, 9, 5), instance(3, 1, 98)}),
               plain_tex());
    auto data = w.open();
    support::data::LogCapture log("quorvex_render::terrain");
    auto tile = load_tile(*data, std::nullopt, "wet", 0, 0);
    ASSERT_TRUE(tile.ok()) << load_error(tile);
    ASSERT_EQ(tile->root.liquids.size(), 4u);
    // Type 2 is reached through object 42 but named by no instance, so it gets no entry; type 9
    // has no row to store.
    EXPECT_EQ(tile->liquid_types.size(), 1u);
    ASSERT_TRUE(tile->liquid_types.contains(1));
    EXPECT_EQ(tile->liquid_types.at(1).vertex_format, 3u);
    // Keys are (object, type). Object 42 wins over its instance's type 1 and gives 1, not 3; (99,
    // 9) finds nothing and falls back to 0; object 5 is taken as format 5; object 98 has no row,
    // so type 1 supplies 3.
    const water::LiquidFormats formats{{{42, 1}, 1}, {{99, 9}, 0}, {{5, 9}, 5}, {{98, 1}, 3}};
    EXPECT_EQ(tile->liquid_formats, formats);
    const std::string name = "world/maps/wet/wet_0_0: ";
    // Two instances name type 9, but the missing row is reported once.
    EXPECT_EQ(log.count_prefix("warning " + name + "LiquidType has no row 9"), 1u) << log.joined();
    EXPECT_EQ(log.count_prefix("debug " + name + "LiquidObject has no row 99"), 1u) << log.joined();
    EXPECT_EQ(log.count_prefix("debug " + name + "LiquidObject has no row 98"), 1u) << log.joined();
    // A fourth line would mean that object 5 had been looked up in the table.
    EXPECT_EQ(log.lines().size(), 3u) << log.joined();
}

// One liquid object without its row in two instances of other liquid types: each reads its
// heights in its own type's layout (format 2 has no heights: the water stands at the minimum).
TEST(LoadTile, AnObjectWithoutItsRowTakesTheLayoutOfEachInstancesType) {
    TileWorld w;
    w.liquid_type(1, "", 1, 0, 4).liquid_type(3, "", 1, 0, 6);
    // Type 1 ends at format 0 and type 3 at format 2. With formats kept by object alone, both
    // instances would share whichever was found first.
    w.materials.row(4, {0}).row(6, {2});
    w.wdt("wet", 0, {});
    auto instance = [](uint32_t chunk, uint16_t type) {
        sw::LiquidSpec s;
        s.chunk = chunk;
        s.liquid_type = type;
        s.liquid_object = 98;
        // Minimum 1, maximum 6 and vertex heights of 5 all differ, so the resulting level tells
        // which of them was used. A 1 x 1 instance has 2 x 2 corners, hence four heights.
        s.min_height = 1.0f;
        s.max_height = 6.0f;
        s.width = s.height = 1;
        s.vertex_heights = std::vector<float>(4, 5.0f);
        return s;
    };
    tile_files(w, "wet", 0, 0, 500, root_with(2, {instance(0, 1), instance(1, 3)}), plain_tex());
    auto data = w.open();
    auto tile = load_tile(*data, std::nullopt, "wet", 0, 0);
    ASSERT_TRUE(tile.ok()) << load_error(tile);
    ASSERT_EQ(tile->root.liquids.size(), 2u);
    EXPECT_EQ(water::liquid_format(tile->liquid_formats, tile->root.liquids[0]), 0u);
    EXPECT_EQ(water::liquid_format(tile->liquid_formats, tile->root.liquids[1]), 2u);

    water::WaterLevels levels;
    water::add_tile_water(levels, 7, tile->root, tile->liquid_formats);
    // A surface is entered in every table cell it touches; the set reduces those repeats to the
    // distinct levels.
    std::set<float> heights;
    for (const auto& [cell, surfaces] : levels.table->cells)
        for (const water::Surface& surface : surfaces) heights.insert(surface.height);
    EXPECT_EQ(heights, (std::set<float>{1.0f, 5.0f})) << "the first at its heights, the second at its minimum";
}

}  // namespace
}  // namespace quorvex_render::terrain
