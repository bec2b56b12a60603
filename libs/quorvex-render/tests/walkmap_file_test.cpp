/*
 * Checks WalkMap's node lookup, links, binary file and BMP picture, and the sorting of ground
 * textures and colours. Nodes sit in one array ordered by cell, and offsets[c] to offsets[c + 1]
 * bounds those of cell c = cz * width + cx. The file and picture tests share sample_map, and their
 * expected numbers follow from its sizes and node values.
 */
#include <bit>
#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include <gtest/gtest.h>

#include "quorvex_render/walkmap.hpp"

using namespace quorvex_render::walkmap;
namespace fs = std::filesystem;

namespace {

// A 3 x 2 map: cell 0 has two nodes, cell 4 none, the others one each.
WalkMap sample_map() {
    WalkMap m;
    m.width = 3;
    m.height = 2;
    m.origin_x = -1.5f;
    m.origin_z = 10.0f;
    // Six cells need seven entries. Cell 4, which is (1, 1), is empty because entries 4 and 5 are
    // both 5; the last entry equals the node count.
    m.offsets = {0, 2, 3, 4, 5, 5, 6};
    for (int i = 0; i < 6; ++i) {
        WalkNode n;
        n.y = static_cast<float>(i);
        n.clearance = 0.5f * static_cast<float>(i);
        n.roughness = 0.01f * static_cast<float>(i);
        n.surface = static_cast<uint8_t>(i % 4);
        n.links = static_cast<uint8_t>(0x11 * i);
        n.step = static_cast<uint8_t>(i % 4);
        n.kind = static_cast<uint8_t>(i);
        n.colour = 0x01000000u + static_cast<uint32_t>(i);
        m.nodes.push_back(n);
    }
    return m;
}

// The process id keeps parallel runs apart, and leftovers are deleted. The folder is not created
// here: a caller must do that or use a writer that does.
fs::path temp_dir(const char* name) {
    fs::path p = fs::temp_directory_path() / (std::string("qvx-walk-") + name + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    return p;
}

// Overwrites four bytes in little-endian order; at + 4 must not exceed the size.
void put_u32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_f32(std::vector<uint8_t>& b, std::size_t at, float v) { put_u32(b, at, std::bit_cast<uint32_t>(v)); }

}  // namespace

TEST(WalkMapLookup, CellsTolerancesAndTies) {
    WalkMap m;
    m.width = 2;
    m.height = 2;
    m.origin_x = 0;
    m.origin_z = 0;
    // Cell (0, 0) holds nodes 0 and 1, cell (1, 1) holds node 2, and the other two are empty.
    m.offsets = {0, 2, 2, 2, 3};
    m.nodes = {WalkNode{.y = 1}, WalkNode{.y = 2}, WalkNode{.y = 5}};
    // y 1.5 is exactly 0.5 from both nodes, so the tolerance includes its end.
    EXPECT_EQ(m.node_index_at({0.0f, 1.5f, 0.0f}, 0.5f), 0u);     // low edge, tie: first stored
    EXPECT_EQ(m.node_index_at({0.5f, 1.5f, 0.99f}, 0.6f), 0u);
    EXPECT_EQ(m.node_index_at({1.0f, 5.0f, 1.0f}, 0.1f), 2u);     // high edge belongs to the next cell
    EXPECT_EQ(m.node_index_at({0.5f, 2.5f, 0.5f}, 0.5f), 1u);     // 0.5 above a node
    EXPECT_FALSE(m.node_index_at({0.5f, 2.51f, 0.5f}, 0.5f));
    // The cell has to come from rounding down: truncating -0.01 would give cell 0.
    EXPECT_FALSE(m.node_index_at({-0.01f, 1, 0.5f}, 1));          // x below the origin
    EXPECT_FALSE(m.node_index_at({0.5f, 1, 2.0f}, 1));            // z at origin + height
    EXPECT_EQ(m.node_index_at({NAN, 1, 0.5f}, 1), 0u);  // not a number: cell 0
    EXPECT_EQ(m.node_at({1.5f, 4.0f, 1.5f}, 1.0f), &m.nodes[2]);
    EXPECT_EQ(m.node_cells(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 0}, {1, 1}}));
    // The step across a link: only with the link bit, inside the map and within 1.1.
    m.nodes[0].links = 0xFF;
    EXPECT_FALSE(m.neighbour(0, 0, 0, 0));  // cell (1, 0) is empty
    m.nodes[1].links = 1u << 4;
    m.nodes[1].y = 4.0f;
    // The arguments are the node index, its cell and the direction bit, here 4 for +x +z. Heights
    // 4 and 5 differ by 1.0, within 1.1; at 3.8 the gap is 1.2 and the step is refused although
    // the bit is still set.
    const auto n = m.neighbour(1, 0, 0, 4);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->first, (std::pair<int32_t, int32_t>{1, 1}));
    EXPECT_EQ(n->second, 2u);
    m.nodes[1].y = 3.8f;
    EXPECT_FALSE(m.neighbour(1, 0, 0, 4));
    EXPECT_FALSE(m.neighbour(2, 1, 1, 0));
}

TEST(WalkMapFile, RoundTripThroughTempFile) {
    const fs::path dir = temp_dir("round");
    const fs::path file = dir / "cache" / "vakle" / "walk-test.bin";
    const WalkMap m = sample_map();
    // temp_dir leaves the folder absent, so write has to create the whole path.
    ASSERT_TRUE(m.write(file).ok());
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    // A 28-byte header, 7 offsets of 4 bytes and 6 nodes of 20 bytes: 28 + 28 + 120 = 176.
    EXPECT_EQ(fs::file_size(file), 28u + 4 * 7 + 20 * 6);
    const auto back = WalkMap::read(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->offsets, m.offsets);
    EXPECT_EQ(back->nodes, m.nodes);
    EXPECT_EQ(back->origin_x, m.origin_x);
    EXPECT_EQ(back->origin_z, m.origin_z);
    EXPECT_EQ(back->width, m.width);
    EXPECT_EQ(back->height, m.height);
    // Writing again replaces the file.
    WalkMap other = m;
    other.origin_x = 99;
    ASSERT_TRUE(other.write(file).ok());
    EXPECT_EQ(WalkMap::read(file)->origin_x, 99.0f);
    // A folder in the way is an I/O error and leaves nothing behind.
    const fs::path blocked = dir / "blocked";
    fs::create_directories(blocked);
    EXPECT_FALSE(m.write(blocked).ok());
    EXPECT_FALSE(fs::exists(blocked.string() + ".tmp"));
    EXPECT_FALSE(WalkMap::read(dir / "missing.bin"));
    fs::remove_all(dir);
}

TEST(WalkMapFile, RefusesBrokenFiles) {
    const std::vector<uint8_t> good = sample_map().to_bytes();
    ASSERT_TRUE(WalkMap::parse(good));
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> edit;
        bool reads;
    };
    const std::size_t table = 28, nodes = 28 + 4 * 7;
    // In the header the origin starts at byte 8, width and height are at 16 and 20, the node count
    // at 24. Two sides of 0xFFFFFFFF multiply to 1 in 32 bits, so the table size needs wider
    // arithmetic. Offsets must start at 0, never decrease and end at the node count; setting entry
    // 2 to 1 breaks the order because entry 1 is 2.
    const Case cases[] = {
        {"exact size", [](auto&) {}, true},
        {"trailing bytes ignored", [](auto& b) { b.push_back(7); }, true},
        {"one byte short", [](auto& b) { b.pop_back(); }, false},
        {"27 bytes", [](auto& b) { b.resize(27); }, false},
        {"7 bytes", [](auto& b) { b.resize(7); }, false},
        {"empty", [](auto& b) { b.clear(); }, false},
        {"last offset not N", [&](auto& b) { put_u32(b, table + 4 * 6, 5); }, false},
        {"node count too large", [](auto& b) { put_u32(b, 24, 7); }, false},
        {"offsets decrease", [&](auto& b) { put_u32(b, table + 4 * 2, 1); }, false},
        {"first offset not 0", [&](auto& b) { put_u32(b, table, 1); }, false},
        {"offset beyond N", [&](auto& b) { put_u32(b, table + 4 * 3, 9); }, false},
        {"table larger than the file", [](auto& b) { put_u32(b, 16, 0xFFFFFFFF); put_u32(b, 20, 0xFFFFFFFF); }, false},
        {"node records cut", [&](auto& b) { b.resize(nodes + 20 * 5 + 19); }, false},
        // Node values the route costs and spot checks take as they are; node 2's y, clearance,
        // roughness at +0, +4, +8.
        {"negative roughness", [&](auto& b) { put_f32(b, nodes + 40 + 8, -1.0f); }, false},
        {"roughness not a number", [&](auto& b) { put_f32(b, nodes + 40 + 8, NAN); }, false},
        {"infinite roughness", [&](auto& b) { put_f32(b, nodes + 40 + 8, INFINITY); }, false},
        {"negative clearance", [&](auto& b) { put_f32(b, nodes + 40 + 4, -0.5f); }, false},
        {"clearance not a number", [&](auto& b) { put_f32(b, nodes + 40 + 4, NAN); }, false},
        {"height not a number", [&](auto& b) { put_f32(b, nodes + 40, NAN); }, false},
        {"infinite origin", [](auto& b) { put_f32(b, 8, -INFINITY); }, false},
        {"zero roughness and clearance", [&](auto& b) { put_f32(b, nodes + 40 + 4, 0.0f); put_f32(b, nodes + 40 + 8, 0.0f); }, true},
        {"large values", [&](auto& b) { put_f32(b, nodes + 40 + 8, std::numeric_limits<float>::max()); }, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        c.edit(b);
        EXPECT_EQ(WalkMap::parse(b).has_value(), c.reads) << c.name;
    }
    // Changing one bit in each byte in turn shows that all eight magic bytes are compared.
    for (std::size_t i = 0; i < 8; ++i) {
        std::vector<uint8_t> b = good;
        b[i] ^= 0x20;
        EXPECT_FALSE(WalkMap::parse(b)) << "magic byte " << i;
    }
    // A header with width 0 has a one-entry offsets table that must equal N.
    std::vector<uint8_t> zero(32, 0);
    // 32 bytes are the header and one offset, as 0 cells still need 0 + 1 entries. That entry is
    // 0, so a node count of 0 parses and a count of 1 does not.
    std::memcpy(zero.data(), MAGIC, 8);
    EXPECT_TRUE(WalkMap::parse(zero));
    put_u32(zero, 24, 1);
    EXPECT_FALSE(WalkMap::parse(zero));
}

TEST(WalkMapFile, DebugPicture) {
    const WalkMap m = sample_map();
    const auto bmp = m.debug_bmp();
    // 54 header bytes and two rows of 12 make 78.
    ASSERT_EQ(bmp.size(), 78u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // The top byte is widened first, because as an int a value of 128 or more shifted by 24 would
    // reach the sign bit.
    auto u32 = [&](std::size_t at) { return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | uint32_t{bmp[at + 3]} << 24; };
    EXPECT_EQ(u32(2), 78u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u);
    // Row cz = 0 is the last pixel row: stride 12 (9 bytes and 3 padding).
    auto pixel = [&](int cx, int cz) {
        // With a positive height BMP stores the bottom row first, so cz = 0 is the top of the
        // picture. The bytes of a pixel are blue, green, red.
        const std::size_t at = 54 + (1 - cz) * 12 + cx * 3;
        return std::array<uint8_t, 3>{bmp[at], bmp[at + 1], bmp[at + 2]};
    };
    // Cell 0: two nodes, the top one step 1 clearance 0.5 roughness 0.01: halved, blue 200.
    {
        // u is 0.5 / 4. Green is 0.125 * 255 * 0.9833 * 0.5 = 15.67, cut to 15; red is 0.875 * 255
        // * 0.9833 * 0.5 = 109.7, cut to 109.
        const float u = 0.125f, v = 1.0f - 0.01f / 0.6f;
        EXPECT_EQ(pixel(0, 0), (std::array<uint8_t, 3>{200, static_cast<uint8_t>(u * 255 * v * 0.5f),
                                                      static_cast<uint8_t>((1 - u) * 255 * v * 0.5f)}));
    }
    EXPECT_EQ(pixel(1, 0), (std::array<uint8_t, 3>{0, 230, 255}));  // step class 2
    EXPECT_EQ(pixel(2, 0), (std::array<uint8_t, 3>{0, 140, 255}));  // step class 3
    EXPECT_EQ(pixel(1, 1), (std::array<uint8_t, 3>{0, 0, 0}));      // empty cell
    // The first padding byte after the 9 pixel bytes of the first stored row.
    EXPECT_EQ(bmp[54 + 9], 0);
    const fs::path dir = temp_dir("bmp");
    // Unlike write, write_debug_bmp does not create folders, as the failing call below shows.
    fs::create_directories(dir);
    ASSERT_TRUE(m.write_debug_bmp(dir / "walk.bmp").ok());
    EXPECT_EQ(fs::file_size(dir / "walk.bmp"), 78u);
    EXPECT_FALSE(m.write_debug_bmp(dir / "no" / "folder.bmp").ok());
    fs::remove_all(dir);
}

TEST(GroundWords, KindsAndLikeColours) {
    struct Case {
        const char* path;
        uint8_t kind;
    };
    // Only the file name counts, so grass/plain.blp is 0 while grassy.blp is 3. Case is ignored, a
    // word may sit inside a longer one, and no extension is needed.
    const Case cases[] = {
        {"tileset/elwynn/elwynnflagstone.blp", 7}, {"x/StonePath01.blp", 1}, {"x/dirtroad.blp", 1},
        {"a/b/muddy.blp", 2},                       {"grassy.blp", 3},        {"Beach_Sand.BLP", 4},
        {"cliffrock.blp", 5},                       {"grass/plain.blp", 0},   {"", 0},
        {"marblestone", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(ground_kind_of_texture(c.path), c.kind) << c.path;
    const std::string_view words[] = {"ab", ""};
    EXPECT_TRUE(mentions_any(words, "zzz"));  // the empty word is always found
    // The span holds only "ab"; the text has both letters, but not side by side.
    EXPECT_FALSE(mentions_any(std::span<const std::string_view>(words, 1), "a b"));

    struct Like {
        uint32_t a, b;
        bool alike;
    };
    // The limit acts on the squared distance over the three channels: 33 * 33 = 1089 and 3 * 19 *
    // 19 = 1083 pass, 34 * 34 = 1156 and 3 * 20 * 20 = 1200 fail. Neither the sum nor the largest
    // difference would split these cases this way. A colour of 0 matches whatever it is paired
    // with here.
    const Like likes[] = {
        {0, 0xFFFFFFFF, true},         {0x01102030, 0, true},          {0xFFFFFFFF, 0xFFFFFFFF, true},
        {0x01102030, 0xFFFFFFFF, false}, {0x01102030, 0x01102051, true}, {0x01102030, 0x01102052, false},
        {0x01000000, 0x01131313, true},  {0x01000000, 0x01141414, false},
    };
    for (const Like& l : likes) EXPECT_EQ(colours_alike(l.a, l.b), l.alike) << std::hex << l.a << " " << l.b;
}
