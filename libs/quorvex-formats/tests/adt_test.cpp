/*
 * Checks the ADT readers on small inputs made in memory: terrain chunks, liquid, alpha maps,
 * texture layers and object placements, along with the height and triangle queries on a chunk. A
 * parsing case typically fills a spec, lets the support writers turn it into bytes, parses those
 * and compares fields. The geometry and alpha map cases call the functions directly on hand-made
 * values. Many inputs sit on or just beside a limit, so that caps, fallbacks and error texts are
 * fixed by an expected value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "quorvex_formats/adt.hpp"
#include "support/world.hpp"

using namespace quorvex_formats;
using namespace quorvex_formats::adt;
using support::ByteWriter;
using support::ChunkWriter;
namespace w = support::world;

namespace {
// A chunk has 145 vertices: nine rows of 9 with eight rows of 8 between them, 81 + 64. Each height
// equals its vertex index, so a height read back tells which vertex was used.
std::vector<float> ramp_heights() {
    std::vector<float> h(145);
    for (size_t i = 0; i < h.size(); ++i) h[i] = float(i);
    return h;
}
// Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
// that returns a Chunk. On an empty list at(0) throws instead of reading past the end.
Chunk parse_one(const w::McnkSpec& shape) {
    auto root = AdtRoot::parse(w::adt_root({shape}));
    EXPECT_TRUE(root.ok()) << root.error().to_string();
    EXPECT_EQ(root->chunks.size(), 1u);
    return root->chunks.at(0);
}
}  // namespace

TEST(AdtRoot, ReadsChunkHeaderHeightsAndNormals) {
    w::McnkSpec shape;
    shape.flags = 0x40;
    shape.index_x = 3;
    shape.index_y = 4;
    shape.area_id = 1519;
    shape.position = {100, 200, 50};
    shape.heights = ramp_heights();
    // A normal is three signed bytes on a scale where 127 is 1.0, so -127 comes out as exactly
    // -1.0.
    shape.normals = std::vector<std::array<int8_t, 3>>{{127, -127, 0}};
    Chunk c = parse_one(shape);
    EXPECT_EQ(c.flags, 0x40u);
    EXPECT_EQ(c.index_x, 3u);
    EXPECT_EQ(c.index_y, 4u);
    EXPECT_EQ(c.area_id, 1519u);
    EXPECT_EQ(c.position, (std::array<float, 3>{100, 200, 50}));
    EXPECT_EQ(c.heights.size(), 145u);
    ASSERT_EQ(c.normals.size(), 1u);
    EXPECT_EQ(c.normals[0], (std::array<float, 3>{1.0f, -1.0f, 0.0f}));
}

TEST(AdtRoot, SubChunkCounts) {
    struct Case {
        size_t mcvt_bytes, mcnr_bytes, heights, normals;
    };
    // Heights take 4 bytes and normals 3, and partial ones are dropped: 583 / 4 = 145 and 2 / 3 =
    // 0. Normals stop at 145 although 448 bytes would hold 149, while heights are not capped
    // there, so 600 bytes give 150.
    for (const Case& k : {Case{580, 448, 145, 145}, Case{583, 3, 145, 1}, Case{600, 2, 150, 0}}) {
        ByteWriter mcnk = w::mcnk_payload(w::McnkSpec{});
        ChunkWriter sub;
        // Written as raw bytes, because a size such as 583 cannot come from a list of whole
        // floats.
        sub.chunk("MCVT", ByteWriter().zeros(k.mcvt_bytes));
        sub.chunk("MCNR", ByteWriter().zeros(k.mcnr_bytes));
        mcnk.bytes(sub.view());
        ChunkWriter file;
        w::mver(file);
        file.chunk("MCNK", mcnk);
        auto root = AdtRoot::parse(file.view());
        ASSERT_TRUE(root.ok());
        EXPECT_EQ(root->chunks[0].heights.size(), k.heights) << k.mcvt_bytes;
        EXPECT_EQ(root->chunks[0].normals.size(), k.normals) << k.mcnr_bytes;
    }
}

TEST(AdtRoot, HoleMasks) {
    struct Case {
        uint32_t flags;
        uint64_t high;
        uint16_t low;
        uint64_t holes;
    };
    // Bit b of the 16-bit mask covers 2 x 2 quads of the 8 x 8 grid, starting at row 2 * (b / 4)
    // and column 2 * (b % 4). Bit 0 thus sets bits 0, 1, 8 and 9, which is 0x0303, and bit 15 sets
    // bits 54, 55, 62 and 63.
    const Case cases[] = {
        {0, 0, 0x0001, 0x0303},
        {0, 0, 0x8000, 0xC0C0000000000000ull},
        {0, 0, 0x0100, 0x0000030300000000ull},
        {0x10000, 0x8000000000000001ull, 0xFFFF, 0x8000000000000001ull},  // high-res mask, u16 ignored
    };
    for (const Case& k : cases) {
        w::McnkSpec shape;
        shape.flags = k.flags;
        shape.holes_high = k.high;
        shape.holes_low = k.low;
        EXPECT_EQ(parse_one(shape).holes, k.holes) << std::hex << k.low;
    }
}

TEST(AdtRoot, Failures) {
    // Tags are stored reversed, so one in reading order is refused, and the error carries the tag
    // that was found.
    auto reading_order = AdtRoot::parse(std::vector<uint8_t>{'M', 'V', 'E', 'R', 0, 0, 0, 0});
    ASSERT_FALSE(reading_order.ok());
    EXPECT_EQ(reading_order.error().found, "MVER");

    ChunkWriter file;
    w::mver(file);
    // An MCNK header is 128 bytes, so 127 is the longest payload that has to fail.
    file.chunk("MCNK", ByteWriter().zeros(127));
    auto short_header = AdtRoot::parse(file.view());
    ASSERT_FALSE(short_header.ok());
    EXPECT_EQ(short_header.error().to_string(), "ADT: truncated while reading MCNK header");
}

TEST(AdtRoot, LiquidInstances) {
    w::LiquidSpec a;
    a.chunk = 5;
    a.liquid_type = 2;
    a.liquid_object = 42;
    a.min_height = 10;
    a.max_height = 12;
    a.x = 9;  // clamped to 7, width to 1
    a.width = 8;
    a.y = 0;
    a.height = 2;
    // After the clamp the layer is 1 x 2 tiles. The bitmap has one bit per tile from the lowest
    // up, so 0b10 means tile 0 is absent and tile 1 present. The vertex grid is one larger each
    // way, (1 + 1) * (2 + 1) = 6 heights.
    a.exists_bitmap = std::vector<uint8_t>{0b10};
    a.vertex_heights = std::vector<float>{10, 11, 12, 11, 10, 11};
    w::LiquidSpec b;
    b.chunk = 5;
    // A layer without width has no tiles but is still returned, and its grid holds (0 + 1) * (3 +
    // 1) = 4 heights.
    b.width = 0;
    b.height = 3;
    auto root = AdtRoot::parse(w::adt_root({}, {a, b}));
    ASSERT_TRUE(root.ok());
    ASSERT_EQ(root->liquids.size(), 2u);
    const LiquidInstance& l = root->liquids[0];
    EXPECT_EQ(l.chunk, 5u);
    EXPECT_EQ(l.liquid_object, 42);
    EXPECT_EQ(l.x, 7);
    EXPECT_EQ(l.width, 1);
    EXPECT_EQ(l.height, 2);
    EXPECT_EQ(l.exists, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(l.heights(0), *a.vertex_heights);
    // Flat means min_height at all 6 vertices, although other heights are stored.
    EXPECT_EQ(l.heights(2), std::vector<float>(6, 10.0f));  // format 2 is always flat
    EXPECT_TRUE(root->liquids[1].exists.empty());
    EXPECT_EQ(root->liquids[1].heights(0).size(), 4u);
}

TEST(AdtRoot, UnusableVertexHeightsFallBackToFlat) {
    // NaN needs its own case, because a check written as h < low || h > high lets it pass.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), 13.5f, 8.5f}) {
        LiquidInstance l;
        l.min_height = 10;
        l.max_height = 12;
        l.width = 1;
        l.height = 1;
        l.vertex_heights = std::vector<float>{9.0f, 13.0f, 11.0f, bad};
        // The fallback replaces the whole grid: 11.0 lies between the bounds 10 and 12, yet it
        // gives way to min_height as well.
        EXPECT_EQ(l.heights(0), std::vector<float>(4, 10.0f)) << bad;
    }
}

TEST(AdtRoot, LayerCountCappedAtSixteen) {
    // All twenty layers sit on one chunk. The surplus is dropped and the parse still succeeds.
    std::vector<w::LiquidSpec> many(20);
    for (auto& l : many) l.chunk = 1;
    auto root = AdtRoot::parse(w::adt_root({}, many));
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(root->liquids.size(), 16u);
}

TEST(ChunkGeometry, TriangleIndices) {
    Chunk c;
    auto full = c.triangle_indices();
    // 8 * 8 quads, 4 triangles around the centre of each, 3 indices per triangle.
    ASSERT_EQ(full.size(), 768u);
    // The first quad has centre 9 and corners 0, 1, 17 and 18, because one outer row and the inner
    // row after it span 9 + 8 = 17 indices.
    EXPECT_EQ(std::vector<uint32_t>(full.begin(), full.begin() + 12),
              (std::vector<uint32_t>{9, 1, 0, 9, 18, 1, 9, 17, 18, 9, 0, 17}));
    // Bit 0 removes the first quad with its 12 indices, so the list now begins with the next quad,
    // whose centre is 10.
    c.holes = 1;
    auto holed = c.triangle_indices();
    ASSERT_EQ(holed.size(), 756u);
    EXPECT_EQ(std::vector<uint32_t>(holed.begin(), holed.begin() + 3), (std::vector<uint32_t>{10, 2, 1}));
    c.holes = ~uint64_t(0);
    EXPECT_TRUE(c.triangle_indices().empty());
}

TEST(ChunkGeometry, HeightAt) {
    Chunk c;
    c.position = {0, 0, 100};
    c.heights = ramp_heights();
    EXPECT_EQ(c.height_at(0, 0), std::optional<float>(100.0f + 0));
    // Rows run along falling x and columns along falling y from the chunk position. Here both
    // reach 8, which is the last vertex, 8 * 17 + 8 = 144, so the far edge still belongs to the
    // chunk.
    EXPECT_EQ(c.height_at(-33.333332f, -33.333332f), std::optional<float>(100.0f + 144));
    // Centre of quad (2, 3): the inner vertex 17 * 2 + 9 + 3.
    const float centre = -(2.5f * UNIT_SIZE);
    EXPECT_FLOAT_EQ(*c.height_at(centre, -(3.5f * UNIT_SIZE)), 100.0f + 46);
    EXPECT_FALSE(c.height_at(0.01f, -1).has_value());  // north of the first row
    EXPECT_FALSE(c.height_at(std::numeric_limits<float>::quiet_NaN(), -1).has_value());
    // Hole bits count quads row by row, here 8 * 2 + 3 = 19. A hole hides only its own quad, so
    // column 4.5 next to it still has a height.
    c.holes = uint64_t(1) << (8 * 2 + 3);
    EXPECT_FALSE(c.height_at(centre, -(3.5f * UNIT_SIZE)).has_value());
    EXPECT_TRUE(c.height_at(centre, -(4.5f * UNIT_SIZE)).has_value());
}

TEST(ChunkGeometry, HeightMatchesTriangleSurface) {
    // Random-looking heights; the height at any point is the plane of the triangle that holds it.
    Chunk c;
    c.position = {10, 20, 5};
    c.heights.resize(145);
    // Gives whole heights from -5 to 5 that differ between neighbouring vertices, so that using
    // the wrong triangle can show up as a wrong height.
    for (size_t i = 0; i < 145; ++i) c.heights[i] = float((i * 37) % 11) - 5.0f;
    // Rebuilds a vertex position from its index without calling the code under test. In a row of
    // 17, columns 0 to 8 are outer vertices and 9 to 16 inner ones, half a unit further both ways:
    // index 26 is row 1, column 9, so r = 1.5 and cc = 0.5.
    auto vertex = [&](uint32_t idx) {
        const uint32_t row = idx / 17, col = idx % 17;
        float r = float(row), cc = float(col);
        if (col >= 9) cc = float(col - 9) + 0.5f, r += 0.5f;
        return std::array<float, 3>{c.position[0] - UNIT_SIZE * r, c.position[1] - UNIT_SIZE * cc,
                                    c.position[2] + c.heights[idx]};
    };
    auto idx = c.triangle_indices();
    for (size_t t = 0; t < idx.size(); t += 3) {
        auto a = vertex(idx[t]), b = vertex(idx[t + 1]), d = vertex(idx[t + 2]);
        // Centroid of each triangle lies inside it.
        float x = (a[0] + b[0] + d[0]) / 3, y = (a[1] + b[1] + d[1]) / 3, z = (a[2] + b[2] + d[2]) / 3;
        auto h = c.height_at(x, y);
        ASSERT_TRUE(h.has_value());
        // At the centroid the height of the plane is the mean of the three corner heights, so z
        // needs no interpolation of its own. The tolerance leaves room for float rounding.
        EXPECT_NEAR(*h, z, 1e-3) << "triangle " << t / 3;
    }
}

// A map has 64 * 64 = 4096 values. Flag 0x200 selects the run-length form; without it the last
// argument chooses 8-bit values when true and 4-bit values when false.
TEST(AlphaMaps, Decoding) {
    std::vector<uint8_t> fill_pairs;
    // Control byte 0xFF is the fill bit 0x80 plus a count of 127. 32 pairs give 4064 values and 33
    // give 4191, so the last run has to be cut at 4096.
    for (int i = 0; i < 33; ++i) fill_pairs.insert(fill_pairs.end(), {0xFF, 0x80});
    EXPECT_EQ(decode_alpha_map(fill_pairs, 0x300, false), std::vector<uint8_t>(4096, 0x80));

    auto one_pair = decode_alpha_map(std::vector<uint8_t>{0xFF, 0x80}, 0x200, false);
    EXPECT_EQ(std::count(one_pair.begin(), one_pair.end(), 0x80), 127);
    EXPECT_EQ(one_pair[126], 0x80);
    EXPECT_EQ(one_pair[127], 0);

    // 0x05 asks for 5 literal bytes but only 3 follow, and those are kept. The 0x81 among them is
    // data here, not a control byte.
    auto short_copy = decode_alpha_map(std::vector<uint8_t>{0x05, 1, 2, 0x81}, 0x200, false);
    EXPECT_EQ(std::vector<uint8_t>(short_copy.begin(), short_copy.begin() + 6),
              (std::vector<uint8_t>{1, 2, 0x81, 0, 0, 0}));
    // 0x01 copies the 9. 0x83 asks for a fill of 3, but its value byte is absent, so the zeros
    // stay.
    auto last_fill = decode_alpha_map(std::vector<uint8_t>{0x01, 9, 0x83}, 0x200, false);
    EXPECT_EQ(std::vector<uint8_t>(last_fill.begin(), last_fill.begin() + 5), (std::vector<uint8_t>{9, 0, 0, 0, 0}));

    // The low nibble comes first and each is multiplied by 17 to span 0 to 255: 0x21 gives 17,
    // then 34.
    auto nibbles = decode_alpha_map(std::vector<uint8_t>{0xF0, 0x21}, 0, false);
    EXPECT_EQ(std::vector<uint8_t>(nibbles.begin(), nibbles.begin() + 4), (std::vector<uint8_t>{0, 255, 17, 34}));
    // 2048 bytes already hold 4096 nibbles, and the surplus is ignored.
    EXPECT_EQ(decode_alpha_map(std::vector<uint8_t>(3000, 0x11), 0, false), std::vector<uint8_t>(4096, 17));

    auto big = decode_alpha_map(std::vector<uint8_t>(5000, 7), 0, true);
    EXPECT_EQ(big, std::vector<uint8_t>(4096, 7));
    // Absent bytes come out as 0: 4096 - 100 = 3996.
    auto big_short = decode_alpha_map(std::vector<uint8_t>(100, 7), 0, true);
    EXPECT_EQ(std::count(big_short.begin(), big_short.end(), 0), 3996);
}

TEST(AlphaMaps, RunLengthWriterRoundTrips) {
    std::vector<uint8_t> values(4096);
    // Blocks of 300 alternate between a constant 200 and counting bytes, which suits both fills
    // and copies. Each block is longer than the 127 values one control byte can cover, so runs
    // have to be split.
    for (size_t i = 0; i < values.size(); ++i) values[i] = (i / 300) % 2 ? uint8_t(i) : 200;
    EXPECT_EQ(decode_alpha_map(w::rle_alpha(values), 0x200, false), values);
}

TEST(AdtTex, LayersTexturesAndParameters) {
    std::vector<uint8_t> values(4096, 255);
    // Flag 0x100 marks a layer as having an alpha map and 0x200 marks that map as run-length
    // coded.
    const std::vector<w::LayerSpec> layers = {
        {10, 0x100, {0x7F, 1}},       // first layer never has an alpha map
        {11, 0x300, w::rle_alpha(values)},
        {12, 0x000, {}},
    };
    // 0x35 comes back as scale 3, its high nibble. The second chunk has no layers and must still
    // appear as an empty entry, so that later positions would not shift.
    auto file = w::adt_tex({100, 101}, {200, 201}, {{0x35, 2.0f, 0.5f}}, {layers, {}});
    auto tex = AdtTex::parse(file, false);
    ASSERT_TRUE(tex.ok());
    EXPECT_EQ(tex->diffuse_textures, (std::vector<uint32_t>{100, 101}));
    EXPECT_EQ(tex->height_textures, (std::vector<uint32_t>{200, 201}));
    EXPECT_EQ(tex->texture_scales, (std::vector<uint32_t>{3}));
    EXPECT_EQ(tex->height_params, (std::vector<std::pair<float, float>>{{2.0f, 0.5f}}));
    ASSERT_EQ(tex->chunks.size(), 2u);
    ASSERT_EQ(tex->chunks[0].size(), 3u);
    EXPECT_FALSE(tex->chunks[0][0].alpha.has_value());
    ASSERT_TRUE(tex->chunks[0][1].alpha.has_value());
    EXPECT_EQ(*tex->chunks[0][1].alpha, values);
    EXPECT_FALSE(tex->chunks[0][2].alpha.has_value());
    // The texture index is passed on as stored, even though this file lists only two diffuse
    // textures.
    EXPECT_EQ(tex->chunks[0][2].texture, 12u);
    EXPECT_TRUE(tex->chunks[1].empty());
}

// Only the layers the terrain draws get alpha maps, and one file holds at most a tile's worth:
// a file of many flagged layers or many chunks cannot hold 4096 bytes for every 16 it has.
TEST(AdtTex, AlphaMapsOnlyForDrawnLayersWithinTheBudgetOfATile) {
    // These layers carry flag 0x100 but no alpha bytes. A map is still made for each drawn one, so
    // it is the decoded size that counts towards the budget.
    const std::vector<w::LayerSpec> six(6, w::LayerSpec{7, 0x100, {}});
    struct Case {
        const char* name;
        size_t chunks;
        const std::vector<w::LayerSpec>* layers;
        size_t alpha_maps;  // every chunk's; none when refused
        bool refused;
    };
    const std::vector<w::LayerSpec> four(six.begin(), six.begin() + 4);
    // Layer 0 gets no map, so four layers give 3 maps, and 256 * 3 * 4096 = 3145728 bytes fill the
    // budget exactly. The next chunk, number 256 counted from 0, goes past it.
    const Case cases[] = {
        {"six layers: the fifth and sixth have none", 1, &six, 3, false},
        {"a whole tile of four layers", 256, &four, 3, false},
        {"one chunk more than a tile", 257, &four, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = w::adt_tex({1}, {}, {}, std::vector<std::vector<w::LayerSpec>>(c.chunks, *c.layers));
        auto tex = AdtTex::parse(file, true);
        if (c.refused) {
            ASSERT_FALSE(tex.ok());
            EXPECT_EQ(tex.error().to_string(),
                      "ADT: texture file: alpha maps past 3145728 bytes, the budget of one tile (chunk 256)");
            continue;
        }
        ASSERT_TRUE(tex.ok()) << tex.error().to_string();
        ASSERT_EQ(tex->chunks.size(), c.chunks);
        for (const auto& layers : tex->chunks) {
            ASSERT_EQ(layers.size(), c.layers->size());
            for (size_t k = 0; k < layers.size(); ++k) {
                EXPECT_EQ(layers[k].alpha.has_value(), k >= 1 && k < 1 + c.alpha_maps) << "layer " << k;
                EXPECT_EQ(layers[k].texture, 7u);
                EXPECT_EQ(layers[k].flags, 0x100u);
            }
        }
    }
}

TEST(AdtObj, ResolvesPlacements) {
    const std::map<std::string, uint32_t> listfile = {{"world/tree.m2", 500}, {"world/house.wmo", 600}};
    // Matches exact keys, so the tree is found only if the parser lower-cases the name and turns
    // backslashes into slashes before it asks.
    FileIdLookup lookup = [&](std::string_view p) -> std::optional<uint32_t> {
        auto it = listfile.find(std::string(p));
        return it == listfile.end() ? std::nullopt : std::optional<uint32_t>(it->second);
    };
    // Scales are in steps of 1/1024, so 2048 is 2.0. Flag 0x40 makes the first number a FileDataID
    // instead of an index into the names.
    std::vector<w::DoodadSpec> doodads(5);
    doodads[0] = {0, {1, 2, 3}, {0, 90, 0}, 2048, 0};  // by name
    doodads[1] = {1, {}, {}, 0, 0};                    // name unknown to the listfile: missing
    doodads[2] = {9, {}, {}, 1024, 0};                 // index past the offsets: dropped silently
    doodads[3] = {777, {}, {}, 512, 0x40};             // FileDataID
    doodads[4] = {0, {}, {}, 0, 0};                    // scale 0 stays 0
    // Map objects use flag 0x8 for a direct id and index their own name list, so 0 means the house
    // here, not the tree.
    std::vector<w::MapObjectSpec> objects(2);
    objects[0] = {0, {4, 5, 6}, {}, 0, 3, 0};   // scale 0 means 1.0
    objects[1] = {888, {}, {}, 0x8, 1, 2048};
    auto file = w::adt_obj({"World\\Tree.M2", "World\\Gone.m2"}, doodads, {"WORLD\\HOUSE.WMO"}, objects);
    auto obj = AdtObj::parse(file, lookup);
    ASSERT_TRUE(obj.ok());
    // Specs 0, 3 and 4 survive in that order, so result 1 is spec 3 and result 2 is spec 4.
    ASSERT_EQ(obj->doodads.size(), 3u);
    EXPECT_EQ(obj->doodads[0].file_data_id, 500u);
    EXPECT_EQ(obj->doodads[0].position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(obj->doodads[0].rotation, (std::array<float, 3>{0, 90, 0}));
    EXPECT_FLOAT_EQ(obj->doodads[0].scale, 2.0f);
    EXPECT_EQ(obj->doodads[1].file_data_id, 777u);
    EXPECT_FLOAT_EQ(obj->doodads[1].scale, 0.5f);
    EXPECT_FLOAT_EQ(obj->doodads[2].scale, 0.0f);
    ASSERT_EQ(obj->map_objects.size(), 2u);
    EXPECT_EQ(obj->map_objects[0].file_data_id, 600u);
    EXPECT_FLOAT_EQ(obj->map_objects[0].scale, 1.0f);
    EXPECT_EQ(obj->map_objects[0].doodad_set, 3);
    EXPECT_EQ(obj->map_objects[1].file_data_id, 888u);
    EXPECT_FLOAT_EQ(obj->map_objects[1].scale, 2.0f);
    // Only the name that the lookup did not know is listed, in its normalised form; index 9 has no
    // name to report.
    EXPECT_EQ(obj->missing, (std::vector<MissingName>{{false, "world/gone.m2"}}));
}
