/*
 * Builds small chunked files in memory, runs them through the Wdt and Lgt parsers, and checks
 * which malformed input is tolerated and which is an error. Each test writes chunks with
 * ChunkWriter or a support::world builder, parses the bytes, and asserts ok() before looking
 * inside the result. The Lgt tests share the light and records helpers, so one set of sample
 * values feeds both point and spot lights. Order of chunks matters in several tests, since a later
 * chunk may replace, extend or be ignored after an earlier one.
 */
#include <gtest/gtest.h>

#include "quorvex_formats/lgt.hpp"
#include "quorvex_formats/wdt.hpp"
#include "support/world.hpp"

using namespace quorvex_formats;
using support::ByteWriter;
using support::ChunkWriter;

TEST(Wdt, ReadsFlagsAndTileTable) {
    // The all-zero middle entry must stay in the table. Tiles are identified by position, so
    // dropping it would move {21, 22, 23} from index 2 to index 1.
    auto file = support::world::wdt(0x84, {{11, 12, 13}, {0, 0, 0}, {21, 22, 23}});
    // The variable may share the namespace's name because lookup before :: considers only
    // namespaces and types. That is also why wdt::TileFiles still works below.
    auto wdt = wdt::Wdt::parse(file);
    ASSERT_TRUE(wdt.ok()) << wdt.error().to_string();
    EXPECT_EQ(wdt->flags, 0x84u);
    ASSERT_EQ(wdt->tiles.size(), 3u);
    EXPECT_EQ(wdt->tiles[0], (wdt::TileFiles{11, 12, 13}));  // bytes 8..11 and 16..31 ignored
    EXPECT_EQ(wdt->tiles[2], (wdt::TileFiles{21, 22, 23}));
}

TEST(Wdt, ToleratesShortAndRepeatedChunks) {
    ChunkWriter c;
    support::world::mver(c);
    c.chunk("MPHD", ByteWriter().u16(7));                   // too short for flags
    c.chunk("MAID", ByteWriter().zeros(32).u32(5).zeros(28));  // replaced below
    // At 32 bytes a record, 100 bytes give three whole records and 4 left over, which are dropped.
    // A result of 5 tiles would mean the two records of the earlier MAID had been kept.
    c.chunk("MAID", ByteWriter().u32(1).u32(2).u32(0).u32(3).zeros(16).zeros(32).zeros(36));  // 100 bytes
    auto wdt = wdt::Wdt::parse(c.view());
    ASSERT_TRUE(wdt.ok());
    EXPECT_EQ(wdt->flags, 0u);
    ASSERT_EQ(wdt->tiles.size(), 3u);
    EXPECT_EQ(wdt->tiles[0], (wdt::TileFiles{1, 2, 3}));

    // Six bytes cannot hold even the 8-byte chunk header of tag and size, and still parse as an
    // empty map.
    const uint8_t only_mver[] = {'R', 'E', 'V', 'M', 4, 0};
    auto bare = wdt::Wdt::parse(only_mver);
    ASSERT_TRUE(bare.ok());
    EXPECT_TRUE(bare->tiles.empty());
}

TEST(Wdt, ReadingOrderTagIsBadMagic) {
    // Tags are stored reversed, so a valid file begins with the bytes REVM. The same letters in
    // reading order must be refused.
    const uint8_t file[] = {'M', 'V', 'E', 'R', 4, 0, 0, 0, 18, 0, 0, 0};
    auto wdt = wdt::Wdt::parse(file);
    ASSERT_FALSE(wdt.ok());
    EXPECT_EQ(wdt.error().to_string(), "WDT: bad magic \"MVER\", expected \"MVER (REVM)\"");
}

namespace {
support::world::LightSpec light(uint32_t id) {
    support::world::LightSpec l;
    l.id = id;
    // Stored as blue, green, red, but read as red first: 0 gives 0.0, 128 / 255 gives about
    // 0.50196, and 255 gives 1.0.
    l.bgra = {255, 128, 0, 7};
    l.position = {1, 2, 3};
    l.attenuation_start = 4;
    l.attenuation_end = 10;
    l.intensity = 2;
    l.tile_x = 31;
    l.tile_y = 32;
    return l;
}
// The record size selects the layout: 52 bytes for MPL2, 56 for MPL3 and 64 for MSLT.
ByteWriter records(std::initializer_list<support::world::LightSpec> lights, size_t size) {
    ByteWriter w;
    for (const auto& l : lights) w.bytes(support::world::light_record(l, size));
    return w;
}
}  // namespace

TEST(Lgt, ReadsLightRecords) {
    auto spot = light(9);
    spot.spot_values = {1, 2, 3, 4, 5, 6};
    spot.link_index = 0x7FFF;
    ChunkWriter c;
    c.chunk("MPL3", records({light(1), light(2)}, 56));
    c.chunk("MSLT", records({spot}, 64));
    c.chunk("MLTA", ByteWriter().u32(1).u32(2).u32(3));
    c.chunk("MTEX", ByteWriter().u32(77).u32(78));
    auto lgt = lgt::Lgt::parse(c.view());
    ASSERT_TRUE(lgt.ok()) << lgt.error().to_string();
    ASSERT_EQ(lgt->point_lights.size(), 2u);
    const auto& p = lgt->point_lights[0];
    EXPECT_EQ(p.id, 1u);
    EXPECT_FLOAT_EQ(p.colour[0], 0.0f);
    EXPECT_NEAR(p.colour[1], 0.50196f, 1e-5);
    EXPECT_FLOAT_EQ(p.colour[2], 1.0f);
    EXPECT_EQ(p.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(p.tile_x, 31);
    EXPECT_EQ(p.tile_y, 32);
    EXPECT_FALSE(p.link_index.has_value());
    ASSERT_EQ(lgt->spot_lights.size(), 1u);
    EXPECT_EQ(lgt->spot_lights[0].spot_values, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(lgt->spot_lights[0].link_index, std::optional<uint16_t>(32767));
    EXPECT_EQ(lgt->light_params, (std::vector<std::array<uint32_t, 3>>{{1, 2, 3}}));
    EXPECT_EQ(lgt->textures, (std::vector<uint32_t>{77, 78}));
}

TEST(Lgt, OlderPointLightsOnlyFillAnEmptyList) {
    struct Case {
        const char* first;
        const char* second;
        size_t first_bytes;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        {"MPL3", "MPL2", 56, {1}},      // MPL2 after MPL3 ignored
        {"MPL2", "MPL3", 52, {1, 2}},   // both, older first
        {"MPL2", "MPL2", 52, {1}},      // second ignored: first held a record
        {"MPL2", "MPL2", 51, {2}},      // first held no whole record
    };
    for (const Case& k : cases) {
        ChunkWriter c;
        ByteWriter first = records({light(1)}, std::string(k.first) == "MPL3" ? 56 : 52);
        // Cutting to 51 bytes leaves the first MPL2 one byte short of a record, so the list is
        // still empty and the second MPL2 may fill it.
        first.truncate(k.first_bytes);
        c.chunk(k.first, first);
        c.chunk(k.second, records({light(2)}, std::string(k.second) == "MPL3" ? 56 : 52));
        auto lgt = lgt::Lgt::parse(c.view());
        ASSERT_TRUE(lgt.ok());
        std::vector<uint32_t> ids;
        for (const auto& l : lgt->point_lights) ids.push_back(l.id);
        EXPECT_EQ(ids, k.ids) << k.first << " then " << k.second << " (" << k.first_bytes << " bytes)";
    }
}

TEST(Lgt, ChunkPastTheEndFailsWholeFile) {
    ChunkWriter c;
    c.chunk("MTEX", ByteWriter().u32(1));
    ByteWriter short_payload;
    short_payload.zeros(99);
    // The header announces 100 bytes and 99 follow. The error discards the whole result, including
    // the good MTEX before it.
    c.chunk_sized("MPL3", short_payload.view(), 100);
    auto lgt = lgt::Lgt::parse(c.view());
    ASSERT_FALSE(lgt.ok());
    EXPECT_EQ(lgt.error().to_string(), "lgt.wdt: truncated while reading a chunk");

    const uint8_t seven[7] = {};
    auto empty = lgt::Lgt::parse(seven);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->point_lights.empty() && empty->textures.empty());
}
