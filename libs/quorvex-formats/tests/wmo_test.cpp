/*
 * Feeds generated map-object files to the WmoRoot and WmoGroup parsers and checks both the decoded
 * fields and the handling of short, inconsistent or unsupported input. A spec struct describes the
 * wanted content, a support::world builder turns it into bytes, and the parser reads them back.
 * Where a builder cannot produce the damage needed, the test assembles the chunks by hand. The
 * last test skips parsing and calls WmoGroup::liquid_type on groups filled in directly, with the
 * root's flags passed separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorvex_formats/wmo.hpp"
#include "support/world.hpp"

using namespace quorvex_formats;
using namespace quorvex_formats::wmo;
using support::ByteWriter;
using support::ChunkWriter;
namespace w = support::world;

TEST(WmoRoot, ReadsHeaderAndRecords) {
    w::WmoRootSpec s;
    s.group_count = 2;
    s.ambient_colour = 0xFF102030;
    s.bounds_min = {-1, -2, -3};
    s.bounds_max = {1, 2, 3};
    s.flags = 0x4;
    s.materials = {{1, 2, 3, 1001, 0xAABBCCDD, 1002, 1003}};
    s.groups = {{0x8, {0, 0, 0}, {5, 5, 5}}, {0x2000, {1, 1, 1}, {2, 2, 2}}};
    // The second name fills all 20 characters, leaving no room for a terminator, so the reader
    // must not depend on finding one. The third has a zero byte inside and must come back with all
    // three characters. It needs the explicit length because building a std::string from the bare
    // literal would stop at that zero.
    s.doodad_sets = {{"Set_$DefaultGlobal", 0, 2}, {"exactly-twenty-chars", 2, 0}, {std::string("a\0b", 3), 0, 0}};
    s.doodad_ids = {0, 0, 0, 0, 0, 9005};
    // The low 24 bits of the first word index doodad_ids: 0x01000005 gives index 5, hence 9005.
    // Index 77 lies past the six ids, and the doodad is kept with id 0 instead of being dropped.
    // The rotation of length 2 must come back scaled to unit length.
    s.doodads = {{0x01000005, {1, 2, 3}, {0, 0, 0, 2}, 1.5f}, {77, {}, {0, 0, 0, 1}, 1}};
    s.group_file_ids = std::vector<uint32_t>{3001, 3002};
    auto root = WmoRoot::parse(w::wmo_root(s));
    ASSERT_TRUE(root.ok()) << root.error().to_string();
    EXPECT_EQ(root->group_count, 2u);
    EXPECT_EQ(root->ambient_colour, 0xFF102030u);
    EXPECT_EQ(root->bounds_max, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(root->flags, 0x4);
    ASSERT_EQ(root->materials.size(), 1u);
    EXPECT_EQ(root->materials[0].texture_1, 1001u);
    EXPECT_EQ(root->materials[0].texture_2, 1002u);
    EXPECT_EQ(root->materials[0].texture_3, 1003u);
    EXPECT_EQ(root->materials[0].colour, 0xAABBCCDDu);
    ASSERT_EQ(root->groups.size(), 2u);
    EXPECT_EQ(root->groups[1].flags, 0x2000u);
    ASSERT_EQ(root->doodad_sets.size(), 3u);
    EXPECT_EQ(root->doodad_sets[0].name, "Set_$DefaultGlobal");
    EXPECT_EQ(root->doodad_sets[1].name, "exactly-twenty-chars");
    EXPECT_EQ(root->doodad_sets[2].name, std::string("a\0b", 3));
    EXPECT_EQ(root->doodad_sets[0].count, 2u);
    ASSERT_EQ(root->doodads.size(), 2u);
    EXPECT_EQ(root->doodads[0].file_data_id, 9005u);  // high 8 bits are flags
    EXPECT_EQ(root->doodads[0].rotation, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(root->doodads[0].scale, 1.5f);
    EXPECT_EQ(root->doodads[1].file_data_id, 0u);  // index outside MODI
    EXPECT_EQ(root->group_file_ids, (std::vector<uint32_t>{3001, 3002}));
}

TEST(WmoRoot, DegenerateQuaternionsBecomeIdentity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Neither input can be normalised: the first has length 0, and a NaN component makes the
    // length NaN. Dividing anyway would spread NaN into the rotation, and NaN compares unequal
    // even to itself.
    for (std::array<float, 4> q : {std::array<float, 4>{0, 0, 0, 0}, std::array<float, 4>{nan, 0, 0, 1}}) {
        w::WmoRootSpec s;
        s.doodad_ids = {1};
        s.doodads = {{0, {}, q, 1}};
        auto root = WmoRoot::parse(w::wmo_root(s));
        ASSERT_TRUE(root.ok());
        EXPECT_EQ(root->doodads[0].rotation, (std::array<float, 4>{0, 0, 0, 1}));
    }
}

TEST(WmoRoot, GroupFileIdsCutToGroupCount) {
    struct Case {
        uint32_t mohd_groups;
        size_t infos;
        size_t kept;
    };
    // The limit is the larger of the header's count and the number of group info records, applied
    // to five ids. So 3 and 2 keep 3, 0 and 2 keep 2, and 9 and 1 keep all 5, since ids are not
    // padded up to the count.
    for (const Case& k : {Case{3, 2, 3}, Case{0, 2, 2}, Case{9, 1, 5}}) {
        w::WmoRootSpec s;
        s.group_count = k.mohd_groups;
        s.groups.resize(k.infos);
        s.group_file_ids = std::vector<uint32_t>{1, 2, 3, 4, 5};
        auto root = WmoRoot::parse(w::wmo_root(s));
        ASSERT_TRUE(root.ok());
        EXPECT_EQ(root->group_file_ids.size(), k.kept) << k.mohd_groups << "/" << k.infos;
    }
}

TEST(WmoRoot, ShortHeaderFieldsReadZero) {
    w::WmoRootSpec s;
    s.bounds_min = {7, 8, 9};
    s.bounds_max = {1, 1, 1};
    s.flags = 3;
    // Forty bytes end right after the first float of bounds_min. That float survives as 7, and
    // every later field reads as zero although the spec sets it.
    s.mohd_size = 40;
    auto root = WmoRoot::parse(w::wmo_root(s));
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(root->bounds_min, (std::array<float, 3>{7, 0, 0}));
    EXPECT_EQ(root->bounds_max, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(root->flags, 0);
}

TEST(WmoRoot, Refusals) {
    w::WmoRootSpec v16;
    v16.version = 16;
    auto old = WmoRoot::parse(w::wmo_root(v16));
    ASSERT_FALSE(old.ok());
    EXPECT_EQ(old.error().to_string(), "WMO: unsupported version 16 (supported: 17)");

    // The chunk announces four version bytes but only two are present. The version then reads as
    // 0, not as the 17 visible in the partial bytes.
    const uint8_t ten[10] = {'R', 'E', 'V', 'M', 4, 0, 0, 0, 17, 0};
    auto short_file = WmoRoot::parse(ten);
    ASSERT_FALSE(short_file.ok());
    EXPECT_EQ(short_file.error().to_string(), "WMO: unsupported version 0 (supported: 17)");

    w::WmoRootSpec no_gfid;
    no_gfid.groups.resize(1);
    auto missing = WmoRoot::parse(w::wmo_root(no_gfid));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().to_string(), "WMO: no GFID chunk: group files cannot be located by FileDataID");
    // A root without groups needs no GFID, since there are no group files to locate. The chunk is
    // demanded only once groups are present, as in the case above.
    EXPECT_TRUE(WmoRoot::parse(w::wmo_root(w::WmoRootSpec{})).ok());
}

TEST(WmoGroup, ReadsGeometryAndBatches) {
    w::WmoGroupSpec s;
    s.flags = 0x4;
    s.group_liquid = 3;
    s.triangle_materials = {{0x20, 1}};
    s.indices = {0, 1, 2};
    s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    s.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    // Repeated UV chunks fill uv_1 and then uv_2 in file order. The third set must not overwrite
    // the second, so uv_2 stays {5, 5}.
    s.uv_sets = {{{0, 0}, {1, 0}, {0, 1}}, {{5, 5}}, {{9, 9}}};
    s.colour_sets = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};  // second ignored without 0x1000000
    // Each batch carries two material numbers, and flag 0x2 picks between them. The first batch
    // has it and yields 300, which would not fit in one byte; the second lacks it and yields 7.
    s.batches = {{300, 0, 3, 0x2, 7}, {300, 3, 6, 0, 7}};
    auto g = WmoGroup::parse(w::wmo_group(s));
    ASSERT_TRUE(g.ok()) << g.error().to_string();
    EXPECT_EQ(g->flags, 0x4u);
    EXPECT_EQ(g->group_liquid, 3u);
    EXPECT_EQ(g->indices, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(g->positions.size(), 3u);
    EXPECT_EQ(g->uv_1.size(), 3u);
    EXPECT_EQ(g->uv_2, (std::vector<std::array<float, 2>>{{5, 5}}));
    EXPECT_EQ(g->colours_1, (std::vector<std::array<uint8_t, 4>>{{1, 2, 3, 4}}));
    EXPECT_TRUE(g->colours_2.empty());
    ASSERT_EQ(g->batches.size(), 2u);
    EXPECT_EQ(g->batches[0].material, 300);
    EXPECT_EQ(g->batches[1].material, 7);
    EXPECT_EQ(g->batches[1].first_index, 3u);
    EXPECT_EQ(g->batches[1].index_count, 6);
    EXPECT_EQ(g->triangle_materials, (std::vector<std::array<uint8_t, 2>>{{0x20, 1}}));
    EXPECT_FALSE(g->liquid.has_value());
}

TEST(WmoGroup, VertexColourSets) {
    struct Case {
        uint32_t flags;
        size_t sets;
        bool first, second;
    };
    // Group flag 0x4 announces the first colour set and 0x1000000 the second, and chunks are
    // matched to the announced sets in order. With only 0x1000000 set, the single chunk therefore
    // belongs in colours_2, not colours_1.
    for (const Case& k : {Case{0x1000000, 1, false, true}, Case{0x1000004, 2, true, true}, Case{0x4, 2, true, false}}) {
        w::WmoGroupSpec s;
        s.flags = k.flags;
        for (size_t i = 0; i < k.sets; ++i) s.colour_sets.push_back({{uint8_t(i), 0, 0, 0}});
        auto g = WmoGroup::parse(w::wmo_group(s));
        ASSERT_TRUE(g.ok());
        EXPECT_EQ(!g->colours_1.empty(), k.first) << std::hex << k.flags;
        EXPECT_EQ(!g->colours_2.empty(), k.second) << std::hex << k.flags;
    }
}

TEST(WmoGroup, LiquidNeedsItsWholeStructure) {
    w::WmoLiquidSpec l{2, 2, 1, 1, {10, 20, 30}, {1, 2, 3, 4}, {0x02}};
    w::WmoGroupSpec s;
    s.liquid = l;
    auto g = WmoGroup::parse(w::wmo_group(s));
    ASSERT_TRUE(g.ok());
    ASSERT_TRUE(g->liquid.has_value());
    EXPECT_EQ(g->liquid->heights, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(g->liquid->tiles, (std::vector<uint8_t>{0x02}));
    EXPECT_EQ(g->liquid->base, (std::array<float, 3>{10, 20, 30}));

    // 63 bytes are needed; cut the payload to 62 inside an otherwise valid group.
    ByteWriter mogp = w::mogp_payload(w::WmoGroupSpec{});
    ByteWriter mliq = w::mliq_payload(l);
    ASSERT_EQ(mliq.size(), 63u);
    mliq.truncate(62);
    ChunkWriter sub;
    sub.chunk("MLIQ", w::mliq_payload(l)).chunk("MLIQ", mliq);  // a later broken MLIQ removes the good one
    // Sub-chunks live inside the MOGP payload, after its header. Appending them before the chunk
    // is written makes the outer size cover them, so only the MLIQ is short and the group itself
    // still parses.
    mogp.bytes(sub.view());
    ChunkWriter file;
    w::mver(file, 17);
    file.chunk("MOGP", mogp);
    auto broken = WmoGroup::parse(file.view());
    ASSERT_TRUE(broken.ok());
    EXPECT_FALSE(broken->liquid.has_value());

    // Huge vertex counts must not overflow the size check.
    w::WmoLiquidSpec huge{0x80000000u, 0x80000000u, 0, 0, {}, {}, {}};
    // The two counts multiply to 2 to the power 62, which wraps to 0 in 32 bits; times four bytes
    // it also wraps to 0 in 64 bits. A wrapped size would let this tiny payload pass as complete.
    s.liquid = huge;
    auto g2 = WmoGroup::parse(w::wmo_group(s));
    ASSERT_TRUE(g2.ok());
    EXPECT_FALSE(g2->liquid.has_value());
}

TEST(WmoGroup, ShortHeaderAndMissingGroup) {
    ChunkWriter file;
    w::mver(file, 17);
    // The flags sit at offset 8 and group_liquid at offset 52, so both fit in these 56 bytes and
    // must be read even though the header is cut short.
    file.chunk("MOGP", ByteWriter().zeros(8).u32(0x80000).zeros(40).u32(9));  // 56 bytes: no sub-chunks
    auto g = WmoGroup::parse(file.view());
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g->flags, 0x80000u);
    EXPECT_EQ(g->group_liquid, 9u);

    ChunkWriter none;
    w::mver(none, 17);
    none.chunk("MOTX", ByteWriter().u32(0));
    auto missing = WmoGroup::parse(none.view());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().to_string(), "WMO: group file without MOGP");
}

TEST(WmoGroup, LiquidTypeRule) {
    struct Case {
        uint32_t group_liquid;
        uint32_t flags;
        uint16_t root_flags;
        std::optional<std::vector<uint8_t>> tiles;
        uint32_t expected;
    };
    // The expected values follow the low two bits of the liquid number: 0 gives 13, or 14 with
    // group flag 0x80000; 1 gives 14, 2 gives 19 and 3 gives 20. Root flag 0x4 first takes one
    // off, so 5 becomes 4 and gives 13. From 21 up the number is used directly with that flag and
    // plus one without it. When group_liquid is 0 and the root flag is clear, the first tile other
    // than 0x0F decides.
    const Case cases[] = {
        {0, 0x80000, 0, std::nullopt, 14},
        {0, 0, 0, std::nullopt, 13},
        {0, 0, 0, std::vector<uint8_t>{0x0F, 0x0F, 0x02}, 19},
        {0, 0, 0, std::vector<uint8_t>{0x0F}, 13},
        {0, 0, 0, std::vector<uint8_t>{0x03}, 20},
        {5, 0, 0, std::nullopt, 14},
        {5, 0, 0x4, std::nullopt, 13},
        {5, 0x80000, 0x4, std::nullopt, 14},
        {20, 0, 0, std::nullopt, 13},
        {21, 0, 0, std::nullopt, 22},
        {21, 0, 0x4, std::nullopt, 21},
        {2, 0, 0, std::nullopt, 19},
    };
    for (const Case& k : cases) {
        WmoGroup g;
        g.group_liquid = k.group_liquid;
        g.flags = k.flags;
        // Liquid is created only for cases that list tiles, because a group with no liquid at all
        // is a separate input from one whose tiles are all 0x0F. Both end at 13 here.
        if (k.tiles) {
            g.liquid = WmoLiquid{};
            g.liquid->tiles = *k.tiles;
        }
        EXPECT_EQ(WmoGroup::liquid_type(k.root_flags, g), k.expected)
            << "g=" << k.group_liquid << " flags=" << k.flags << " root=" << k.root_flags;
    }
}
